#pragma once

#include "app/editors/question_editor_ports.h"
#include "app/session/studio_ports.h"

class StateScope;

namespace StudioWiring {

// What the studio's pages over the window's root scope reach outside the
// studio: the question book page and the preview run's start page, pushed on
// the window's navigator, the question editors, shown as dialogs over it,
// and the archive imports and exports of the scope's lists, whose dialogs
// open over it.
StudioPorts ports(StateScope &scope);

// What the question editors reach outside themselves: the kit's alert, the
// platform's file picker and the signed-in user's question database.
QuestionEditorPorts editorPorts();

} // namespace StudioWiring
