#pragma once

#include "app/session/media_widget_port.h"

namespace MediaWidgetWiring {

// The viewer's media page for screens outside the viewer.
MediaWidgetPort port();

} // namespace MediaWidgetWiring
