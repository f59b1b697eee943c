#pragma once

#include <QString>

#include <functional>

class QToolButton;

// The flat 40-pixel tool button of the page bars: a dark 24-pixel icon, the
// tip as its tool tip and accessible name.
QToolButton *actionButton(const QString &icon, const QString &tip);

// The small copy button beside a shown value (a 14-pixel copy icon, "Copy"
// as its tip): a click puts what `text` gives at that moment on the
// clipboard.
QToolButton *copyButton(const QString &objectName, std::function<QString()> text);
