#pragma once

#include "base/live_instance.h"

#include <QLabel>
#include <QString>

#include <functional>

// What stands in the place of a screen part whose building failed: "Error! "
// and the error's text, in yellow, centred, written left to right. The rest
// of the window goes on working.
//
// While an ErrorViewScope lives (start-up keeps one for the whole run),
// build() answers a part that throws while it is made with an ErrorView.
// Without one (tests that make none) the error goes on to the caller as it
// came.
class ErrorView : public QLabel {
    Q_OBJECT
public:
    explicit ErrorView(const QString &error, QWidget *parent = nullptr);

    // "Error! " followed by the error.
    static QString textFor(const QString &error);

    // Whether an ErrorViewScope lives.
    static bool installed();

    // Makes a screen part with `make`; once installed, a part that throws
    // is replaced by an ErrorView with `parent` (the error is also logged).
    static QWidget *build(const std::function<QWidget *()> &make, QWidget *parent = nullptr);
};

// Turns the error view on for as long as it lives; owned by whoever wants
// failing screen parts replaced (the program's start-up, or a test).
class ErrorViewScope : public LiveInstance<ErrorViewScope> {
public:
    ErrorViewScope() = default;
};
