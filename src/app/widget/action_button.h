#pragma once

#include <QString>

class QToolButton;

// The flat 40-pixel tool button of the page bars: a dark 24-pixel icon, the
// tip as its tool tip and accessible name.
QToolButton *actionButton(const QString &icon, const QString &tip);
