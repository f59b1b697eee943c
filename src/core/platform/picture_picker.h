#pragma once

#include "base/live_instance.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// The platform's camera and picture picker. The application's start-up makes
// the camera dialog and keeps it, a test makes its own; while none lives (no
// camera, no screen) a capture reads as cancelled.
class PicturePicker : public LiveInstance<PicturePicker> {
public:
    virtual ~PicturePicker() = default;
    // A photo taken with the camera at the JPEG quality (percent); the path
    // of the photo file, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> takePhoto(int imageQuality) = 0;

protected:
    PicturePicker() = default;
};
