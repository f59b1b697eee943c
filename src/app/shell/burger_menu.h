#pragma once

#include "account/user_bean.h"
#include "aggregation/aggregation_tool_ports.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class GlobalModel;
class QScrollArea;
class QVBoxLayout;

// The menu drawer of the main window: a header with the signed-in user (or
// the sign-in button) and the entries that switch the page or open dialogs.
// It keeps no data: every build reads the global model and asks whether the
// network is reachable; entries that need the server appear only online.
class BurgerMenu : public QWidget {
    Q_OBJECT
public:
    // aggregation: the ports of the content aggregation tool's entry.
    BurgerMenu(GlobalModel *model, AggregationToolPorts aggregation, QWidget *parent = nullptr);

    // Rebuilds from the model; the list appears once the connection check
    // has answered.
    void rebuild();
    bool built() const { return _built; }

    // The badge text of an unread count: "" for 0, the number up to 99,
    // "99+" above.
    static QString badgeText(int count);
    // Its diameter: 4 px per character plus 20.
    static int badgeDiameter(const QString &text) { return 4 * int(text.size()) + 20; }
    // The initials: the first character of each name part, upper-cased, in
    // the locale's order (English: first name first).
    static QString initials(const std::optional<QString> &firstName, const std::optional<QString> &lastName,
                            bool english);
    // The full name in the locale's order.
    static QString fullName(const QString &firstName, const QString &lastName, bool english);

    // Titles of the entries shown, in order (tests).
    QStringList entryTitles() const;

signals:
    // The drawer closes.
    void closeRequested();
    // A dialog of the menu: "login", "profile", "accessCode", "accounts",
    // "settings", "feedback", "about".
    void dialogRequested(const QString &name);

private:
    void build(bool connected);
    QWidget *header();
    void addEntry(const QString &title, const QString &icon, const std::function<void()> &action,
                  const QString &badge = QString());

    QPointer<GlobalModel> _model;
    AggregationToolPorts _aggregation;
    QVBoxLayout *_layout = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    int _generation = 0;
    bool _built = false;
};
