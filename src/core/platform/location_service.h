#pragma once

#include "base/live_instance.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>

// A place as the geocoder names it.
struct Place {
    QString name;
    QString street;
    QString country;
    QString administrativeArea;
    QString locality;
    bool operator==(const Place &) const = default;
};

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always };

// The platform's location service and geocoder. Linux offers none to this
// program, so none lives and callers treat the service as switched off and
// take their fallback; a platform layer (or a test) that has one makes it
// and keeps it.
class LocationService : public LiveInstance<LocationService> {
public:
    virtual ~LocationService() = default;
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Medium accuracy, no distance filter; fails after timeLimit.
    virtual QCoro::Task<GeoPosition> getCurrentPosition(std::chrono::milliseconds timeLimit) = 0;
    virtual QCoro::Task<QList<Place>> placemarkFromCoordinates(double latitude, double longitude) = 0;

protected:
    LocationService() = default;
};
