// src/app/session/media_widget_ports.h
#pragma once

#include <QString>

#include <functional>

class QWidget;

// How a screen outside the viewer shows an audio or video file: the shell
// makes the viewer's media page for it. Thumbnail mode shows a still and a
// play mark; otherwise the file plays with its controls. Without a maker the
// screen shows the file's name only.
struct MediaWidgetPorts {
    std::function<QWidget *(const QString &path, bool thumbnailMode, QWidget *parent)> make;
};
