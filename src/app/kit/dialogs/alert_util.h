#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;

// The two standard message dialogs, opened over the current page of the
// navigator (Navigator::instance() when none is given).
class AlertUtil {
public:
    // A notice with one OK button: true when OK was pressed, none when it was
    // dismissed (a tap beside it, Escape). The default title is "Alert".
    static QCoro::Task<std::optional<bool>> show(QString message,
                                                 std::optional<QString> title = std::nullopt,
                                                 Navigator *navigator = nullptr);

    // A choice with Cancel (false) and OK (true), Cancel first. A tap beside
    // it does not close it; Escape is Cancel.
    static QCoro::Task<std::optional<bool>> showChoiceDialog(
        std::optional<QString> title = std::nullopt,
        std::optional<QString> content = std::nullopt,
        std::optional<QString> sureButton = std::nullopt,
        std::optional<QString> cancelButton = std::nullopt, Navigator *navigator = nullptr);

    static QString defaultTitle();
};
