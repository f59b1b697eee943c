#pragma once

#include "app/session/media_widget_ports.h"

namespace MediaWidgetWiring {

// The viewer's video and audio page as the media widget of screens outside
// the viewer (the question editors' media, a question's media in a run).
MediaWidgetPorts port();

} // namespace MediaWidgetWiring
