#pragma once

class QKeyEvent;
class QWidget;

// Enter (Return or the keypad's Enter) on a focused button of `dialog` that
// nothing else took acts as Space does on it: it presses the button, a link
// or a toggle alike. The buttons of the dialogs do not take part in Qt's
// default-button handling (they are not auto-default), which otherwise
// leaves Enter dead on them. Returns true when the key was used.
bool enterPressesFocusedButton(QWidget *dialog, QKeyEvent *event);
