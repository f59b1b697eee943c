#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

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
// program, so the default service reports itself switched off and callers
// take their fallback; a platform layer may install a real one.
class LocationService {
public:
    virtual ~LocationService() = default;
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Medium accuracy, no distance filter; fails after timeLimit.
    virtual QCoro::Task<GeoPosition> getCurrentPosition(std::chrono::milliseconds timeLimit) = 0;
    virtual QCoro::Task<QList<Place>> placemarkFromCoordinates(double latitude, double longitude) = 0;

    static void install(std::shared_ptr<LocationService> service);
    // The installed service, or the switched-off default.
    static std::shared_ptr<LocationService> current();
};

// The default: no location service on this platform.
class UnavailableLocationService : public LocationService {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<GeoPosition> getCurrentPosition(std::chrono::milliseconds timeLimit) override;
    QCoro::Task<QList<Place>> placemarkFromCoordinates(double latitude, double longitude) override;
};
