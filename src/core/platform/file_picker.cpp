/*
 * Keeps one process-wide shared picker: install replaces it, and installed hands out a shared
 * copy, null before the first install.
 */
#include "platform/file_picker.h"

namespace {
std::shared_ptr<FilePicker> &slot()
{
    static std::shared_ptr<FilePicker> picker;
    return picker;
}
} // namespace

void FilePicker::install(std::shared_ptr<FilePicker> picker) { slot() = std::move(picker); }

std::shared_ptr<FilePicker> FilePicker::installed() { return slot(); }
