#include "platform/location_service.h"

#include "base/stack_trace.h"

namespace {
std::shared_ptr<LocationService> &slot()
{
    static std::shared_ptr<LocationService> service;
    return service;
}
} // namespace

void LocationService::install(std::shared_ptr<LocationService> service) { slot() = std::move(service); }

std::shared_ptr<LocationService> LocationService::current()
{
    if (!slot())
        slot() = std::make_shared<UnavailableLocationService>();
    return slot();
}

QCoro::Task<bool> UnavailableLocationService::isLocationServiceEnabled() { co_return false; }

QCoro::Task<LocationPermission> UnavailableLocationService::checkPermission()
{
    co_return LocationPermission::deniedForever;
}

QCoro::Task<LocationPermission> UnavailableLocationService::requestPermission()
{
    co_return LocationPermission::deniedForever;
}

QCoro::Task<GeoPosition> UnavailableLocationService::getCurrentPosition(std::chrono::milliseconds)
{
    // The co_return below is not reached, but it makes this function a coroutine, so the error is
    // kept in the task and surfaces when the caller awaits it.
    throw AppError(QStringLiteral("Location services are disabled."));
    co_return GeoPosition{};
}

QCoro::Task<QList<Place>> UnavailableLocationService::placemarkFromCoordinates(double, double)
{
    co_return QList<Place>();
}
