#pragma once

#include "app/booklist/book_page_ports.h"
#include "app/shell/navigation_logic.h"
#include "app/session/shell_ui.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class BurgerMenu;
class DeepLinkHandler;
class GlobalModel;
class LoginResumeCheck;
class Navigator;
class QStackedLayout;
class SectionHost;
class StateScope;

// The main page: one page at a time chosen by the global model's selection
// (book list, question studio, workgroups, sharing, messages), the menu
// drawer over it, and the window side of the account actions, the deep
// links and navigation by id.
class MainPage : public QWidget, public ShellUi, public PageOpener {
    Q_OBJECT
public:
    MainPage(GlobalModel *model, Navigator *navigator, QWidget *parent = nullptr);
    ~MainPage() override;

    // The page names of the selection; any other value shows the book list.
    static QString pageFor(const std::optional<QString> &selection);
    QString shownPage() const { return _shown; }
    QWidget *currentPageWidget() const;
    BurgerMenu *menu() const { return _menu; }
    bool drawerOpen() const;
    void closeDrawer();

    // A link handed to the program (at start or by a later start).
    void dealUri(const QUrl &uri);

    // ---- ShellUi ----
    bool popToLoginOrRoot() override;
    void popToRoot() override;
    void showLoginDialog(const LoginRequest &request) override;
    QCoro::Task<bool> confirm(QString title, QString text) override;
    void openDrawer() override;
    void reloadBooks() override;

    // ---- PageOpener ----
    bool bookListShown() override;
    QCoro::Task<> openQuestionBook(PublishedQuestionBookPtr book) override;
    QCoro::Task<> openBook(BookPtr book) override;
    QCoro::Task<> openItemPage(BookPtr book, SectionsPtr section) override;
    QCoro::Task<> openViewer(BookPtr book, std::vector<FileOrWebSection> items, int initial) override;

    NavigationLogic &navigation() { return *_navigation; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshPage();
    // The page of a selection, made anew.
    QWidget *buildPage(const QString &page);
    void showMenuDialog(const QString &name);
    // Loads the book list while it is shown; a request made during a load
    // (of this page or another's) runs once that load has ended, so the last
    // word is always a load made after the request.
    QCoro::Task<> loadBooks();
    // The signed-in account changed (restored at start, signed in, out).
    void userChanged();

    QPointer<GlobalModel> _model;
    QPointer<Navigator> _navigator;
    QStackedLayout *_stack = nullptr;
    QWidget *_backdrop = nullptr;
    BurgerMenu *_menu = nullptr;
    QString _shown;
    QPointer<QWidget> _page;
    // The named state holders, as long as the window.
    StateScope *_scope = nullptr;
    std::unique_ptr<NavigationLogic> _navigation;
    // The section and item pages' ports, handed to each one made here.
    std::shared_ptr<SectionHost> _sections;
    // The book list page's dialogs of other features, handed to each one
    // made here.
    BookPagePorts _bookDialogs;
    std::unique_ptr<DeepLinkHandler> _links;
    LoginResumeCheck *_resume = nullptr;
    bool _booksWanted = false;
    bool _booksLoading = false;
    std::optional<QString> _shownUserId;
};
