#pragma once

#include <QLabel>
#include <QString>

#include <functional>

// What stands in the place of a screen part whose building failed: "Error! "
// and the error's text, in yellow, centred, written left to right. The rest
// of the window goes on working.
//
// Start-up installs it once; from then on build() answers a part that throws
// while it is made with an ErrorView. Before that (tests that never install
// it) the error goes on to the caller as it came.
class ErrorView : public QLabel {
    Q_OBJECT
public:
    explicit ErrorView(const QString &error, QWidget *parent = nullptr);

    // "Error! " followed by the error.
    static QString textFor(const QString &error);

    static void install();
    static bool installed();
    // Forgets the installation (tests).
    static void resetForTest();

    // Makes a screen part with `make`; once installed, a part that throws
    // is replaced by an ErrorView with `parent` (the error is also logged).
    static QWidget *build(const std::function<QWidget *()> &make, QWidget *parent = nullptr);
};
