/*
 * Keeps one process-wide shared renderer: install replaces it, and a copy obtained from installed
 * keeps the earlier renderer alive after a replacement.
 */
#include "platform/screen_renderer.h"

namespace {
std::shared_ptr<ScreenRenderer> &slot()
{
    static std::shared_ptr<ScreenRenderer> renderer;
    return renderer;
}
} // namespace

void ScreenRenderer::install(std::shared_ptr<ScreenRenderer> renderer) { slot() = std::move(renderer); }

std::shared_ptr<ScreenRenderer> ScreenRenderer::installed() { return slot(); }
