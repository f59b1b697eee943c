#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The platform's camera and picture picker. The application installs the
// camera dialog; without one (no camera, no screen) a capture reads as
// cancelled.
class PicturePicker {
public:
    virtual ~PicturePicker() = default;
    // A photo taken with the camera at the JPEG quality (percent); the path
    // of the photo file, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> takePhoto(int imageQuality) = 0;

    static void install(std::shared_ptr<PicturePicker> picker);
    // The installed picker, or null.
    static std::shared_ptr<PicturePicker> installed();
};
