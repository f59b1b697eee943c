/*
 * Keeps one process-wide shared picture picker: install replaces it, and installed returns a
 * shared copy, null until one is set.
 */
#include "platform/picture_picker.h"

namespace {
std::shared_ptr<PicturePicker> &slot()
{
    static std::shared_ptr<PicturePicker> picker;
    return picker;
}
} // namespace

void PicturePicker::install(std::shared_ptr<PicturePicker> picker) { slot() = std::move(picker); }

std::shared_ptr<PicturePicker> PicturePicker::installed() { return slot(); }
