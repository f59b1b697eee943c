#pragma once

#include <QImage>
#include <QObject>

#include <QCoroTask>

#include <memory>

// Renders a part of the screen off-screen into a picture. Core code cannot
// touch widgets: the application installs the renderer at start-up.
class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    // part: the screen part (a widget). Throws when it cannot be rendered.
    virtual QCoro::Task<QImage> render(QObject *part) = 0;

    static void install(std::shared_ptr<ScreenRenderer> renderer);
    // The installed renderer, or null.
    static std::shared_ptr<ScreenRenderer> installed();
};
