#pragma once

#include "base/live_instance.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class RouteLayer;

// The one navigator of the program: a stack of routes inside one host widget.
//
// A route is either a page (an opaque widget that fills the host) or a dialog
// (a QDialog drawn as a layer over whatever lies beneath, on a dimmed
// backdrop). Dialogs stay inside the window on purpose: the busy overlay and
// the toasts sit above every layer, so they cover dialogs too, and an
// offscreen grab of the host shows the dialog over its page.
//
// Use:
//   - Put the navigator in the window as the widget that holds everything the
//     dialogs and the busy overlay must cover (normally the central widget),
//     and install the overlay on it once:
//         auto *nav = new Navigator(window);   // Navigator::instance() while it lives
//         window->setCentralWidget(nav);
//         BusyOverlay::install(nav);            // app/widget/busy_overlay.h
//         nav->registerRoute(Navigator::homeRoute(), [] { return new MainPage; });
//         nav->pushNamed(Navigator::homeRoute());
//   - Register the page factories of the named routes ("/" and "/login") with
//     registerRoute(), then pushNamed("/").
//   - push(page, name) / pop() / popUntil(predicate) move through the stack;
//     the navigator owns every page and dialog handed to it and deletes them
//     when their route is removed.
//   - A dialog is awaited as a task:
//         const int result = co_await Navigator::instance()->showDialog(dialog);
//     The task completes when the dialog finishes: with the code it was
//     closed with (done(), accept(), reject()), or Navigator::Dismissed when
//     it was dismissed (a tap beside it, Escape, a pop). Never exec() a
//     dialog inside a coroutine. Read any value the dialog holds in a slot of
//     its finished() signal or before the task's caller returns to the event
//     loop: the dialog is deleted later on.
//   - openDialog() shows a dialog without awaiting it.
//   - Escape closes the top dialog when its route is dismissible and may be
//     popped (or with its escapeResult when one is set); keyboard focus
//     moves into the top layer when it opens and stays there (Tab cannot
//     leave it), and returns where it was when the layer closes.
//   - Overlays (the busy overlay, the toasts) are added with addOverlay():
//     they fill the host and always stay above every route.
//   - The navigator is owned by whoever makes it (the main window, or a test
//     that makes its own); while it lives it is Navigator::instance(), and
//     once it goes there is none (nothing to reset between tests).
class Navigator : public QWidget, public LiveInstance<Navigator> {
    Q_OBJECT
public:
    // The result of a dialog closed without one of its own buttons.
    static constexpr int Dismissed = -1;

    // How a dialog route behaves. Set the fields by name (o.canPop = false):
    // a partial brace list draws -Wmissing-field-initializers.
    struct DialogOptions {
        // A tap beside the dialog, and Escape, dismiss it.
        bool barrierDismissible = true;
        // Whether a pop request (Escape, maybePop()) may close it. When false
        // only the dialog's own buttons close it (popUntil still removes it).
        bool canPop = true;
        // The dialog fills the whole host instead of being centred at its
        // own size (frame dialogs lay themselves out in the window).
        bool fillHost = false;
        // Dim the page beneath the dialog.
        bool dimBackdrop = true;
        // When set, Escape closes the dialog with this result even where a
        // tap beside it does not (e.g. Cancel of a choice). Needs canPop.
        std::optional<int> escapeResult;
        // The least room kept between a centred dialog and the host's edges.
        int margin = 24;
    };

    // What a route predicate sees.
    struct Route {
        QString name; // empty for unnamed routes
        QWidget *widget = nullptr;
        bool isDialog = false;
    };
    using RoutePredicate = std::function<bool(const Route &)>;
    using PageFactory = std::function<QWidget *()>;

    // The two named routes the program registers at start-up.
    static QString homeRoute() { return QStringLiteral("/"); }
    static QString loginRoute() { return QStringLiteral("/login"); }

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that lives now (the one made last of those alive), or
    // null while there is none. Nothing is made here.
    static Navigator *instance() { return live(); }
    static bool hasInstance() { return live() != nullptr; }

    // Named routes.
    void registerRoute(const QString &name, PageFactory factory);
    bool hasRoute(const QString &name) const;
    // Builds the named page and pushes it; null when no such route exists.
    QWidget *pushNamed(const QString &name);

    // Pages.
    void push(QWidget *page, const QString &name = QString());
    // Builds a page with `make` and pushes it. A page that throws while it
    // is built is pushed as the error view in its place, as pushNamed()
    // does, so the user sees why nothing else opened. Returns what was
    // pushed (the page, or the error view).
    QWidget *pushBuilt(const std::function<QWidget *()> &make, const QString &name = QString());
    // Replaces every route with this page (e.g. "/" after sign-in).
    void pushAndRemoveAll(QWidget *page, const QString &name = QString());
    // Removes the top route (a dialog is dismissed). The last route stays.
    void pop();
    // A pop request from the user (back action): refused while the top
    // dialog may not be popped. Returns whether a route was removed.
    bool maybePop();
    // Removes routes from the top until the predicate holds for the top one
    // or only one route is left. Dialogs on the way are dismissed.
    void popUntil(const RoutePredicate &predicate);
    static RoutePredicate withName(const QString &name);

    // Dialogs. The navigator takes ownership of the dialog.
    void openDialog(QDialog *dialog, DialogOptions options, const QString &name = QString());
    void openDialog(QDialog *dialog) { openDialog(dialog, DialogOptions{}); }
    QCoro::Task<int> showDialog(QDialog *dialog, DialogOptions options, QString name = QString());
    QCoro::Task<int> showDialog(QDialog *dialog) { return showDialog(dialog, DialogOptions{}); }

    // Widgets that stay above every route and fill the host.
    void addOverlay(QWidget *overlay);

    int routeCount() const { return int(_routes.size()); }
    int dialogCount() const;
    Route topRoute() const;
    std::vector<Route> routes() const;
    QWidget *currentPage() const;
    QDialog *topDialog() const;

signals:
    // After every change of the stack.
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RouteLayer;
    struct Entry {
        QString name;
        RouteLayer *layer = nullptr;
        QPointer<QWidget> widget;
        QDialog *dialog = nullptr; // null for pages
        DialogOptions options;
        QPointer<QWidget> focusBefore;
    };

    void pushEntry(Entry entry);
    void removeEntry(RouteLayer *layer);
    void dismissTop();
    void relayout();
    void restack();
    void focusInto(QWidget *layer);
    void onFocusChanged(QWidget *old, QWidget *now);
    bool isInside(const QWidget *widget, const QWidget *ancestor) const;
    int indexOf(const RouteLayer *layer) const;

    std::vector<Entry> _routes;
    QHash<QString, PageFactory> _factories;
    std::vector<QPointer<QWidget>> _overlays;
    bool _tearingDown = false;
};
