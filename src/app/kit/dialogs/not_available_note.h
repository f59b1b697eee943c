#pragma once

class QLabel;
class QWidget;

// The centred grey note of a screen that is not built yet: "This function is
// not available yet." (object name "note").
QLabel *notAvailableNote(QWidget *parent);
