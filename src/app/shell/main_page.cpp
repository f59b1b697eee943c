#include "app/shell/main_page.h"
#include "app/sharing/access_code_dialog.h"
#include "app/shell/wiring/share_page_wiring.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/sections/items/item_model.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_page.h"
#include "app/sections/items/item_page.h"
#include "app/sections/section_page.h"
#include "app/shell/wiring/aggregation_wiring.h"
#include "app/shell/wiring/feature_pages_wiring.h"
#include "app/shell/wiring/map_view_wiring.h"
#include "app/shell/wiring/messages_wiring.h"
#include "app/messages/messages_page.h"
#include "app/shell/wiring/question_book_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "app/shell/wiring/section_wiring.h"
#include "app/shell/wiring/transfer_wiring.h"
#include "app/shell/wiring/workgroup_wiring.h"
#include "app/workgroups/workgroup_page.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/kit/error_view.h"
#include "app/session/kiosk_lock.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "app/shell/deep_link_handler.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "app/shell/login_resume_check.h"
#include "app/shell/burger_menu.h"
#include "app/account/about_info_dialog.h"
#include "app/account/feedback_dialog.h"
#include "app/account/login_dialog.h"
#include "app/account/profile_dialog.h"
#include "app/account/settings_dialog.h"
#include "app/account/switch_account_dialog.h"
#include "app/viewer/file_viewer.h"
#include "app/shell/wiring/studio_wiring.h"
#include "app/studio/home/questions_home_page.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "base/error_capture.h"
#include "base/log.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcorosignal.h>
#include <QCoroTimer>

#include <chrono>

namespace {
const QString bookList = QStringLiteral("Folvane");
} // namespace

MainPage::MainPage(GlobalModel *model, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _model(model), _navigator(navigator)
{
    setObjectName(QStringLiteral("mainPage"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _navigation = std::make_unique<NavigationLogic>(model, this);
    _sections = makeSectionHost(this, _navigation.get());
    installBookmarkList(this, _navigation.get(), _bookDialogs);
    installMapViewHooks(*_sections);
    installSearchWiring(this, this, *_sections, _bookDialogs);
    installTransfer(*_sections, _bookDialogs);
    installSharePageHooks(navigator, _bookDialogs);
    // A tile opens its entry the way every navigation does: the book's NEW
    // mark is cleared and the opening is logged.
    _bookDialogs.openEntry = [self = QPointer<MainPage>(this)](BookWrapperPtr entry) -> QCoro::Task<> {
        if (!self || !entry)
            co_return;
        co_await self->_navigation->navigatorToBook(std::move(entry));
    };
    installQuestionBookSync();
    // The named state holders live as long as the window.
    _scope = new StateScope(this);
    _navigation->setStateScope(_scope);
    _links = std::make_unique<DeepLinkHandler>(model, _navigation.get());

    _backdrop = new QWidget(this);
    _backdrop->setObjectName(QStringLiteral("drawerBackdrop"));
    _backdrop->setStyleSheet(QStringLiteral("#drawerBackdrop { background: rgba(0, 0, 0, 90); }"));
    _backdrop->installEventFilter(this);
    _backdrop->hide();
    _menu = new BurgerMenu(model, AggregationWiring::ports(), this);
    _menu->hide();
    connect(_menu, &BurgerMenu::closeRequested, this, &MainPage::closeDrawer);
    connect(_menu, &BurgerMenu::dialogRequested, this, &MainPage::showMenuDialog);

    if (_model) {
        _model->setUi(this);
        connect(_model, &GlobalModel::changed, this, &MainPage::refreshPage);
    }
    if (GlobalConfig::exists()) {
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        // The book list and the studio behind getBook and getQuestions.
        installFeaturePages(config);
        _shownUserId = config.user() ? config.user()->userId : std::nullopt;
        connect(&config, &GlobalConfig::userChanged, this, &MainPage::userChanged);
    }
    _resume = new LoginResumeCheck(true, this);
    connect(_resume, &LoginResumeCheck::renewed, this, &MainPage::refreshPage);
    refreshPage();
}

MainPage::~MainPage()
{
    if (_model && _model->ui() == this)
        _model->setUi(nullptr);
}

QString MainPage::pageFor(const std::optional<QString> &selection)
{
    static const QStringList pages = {QStringLiteral("Questions Studio"), QStringLiteral("Workgroup"),
                                      QStringLiteral("Sharing"), QStringLiteral("Messages")};
    if (selection && pages.contains(*selection))
        return *selection;
    return bookList;
}

QWidget *MainPage::currentPageWidget() const { return _page; }

void MainPage::refreshPage()
{
    const QString page = pageFor(_model ? _model->selection : std::nullopt);
    if (page == _shown && _page)
        return;
    // A page that throws while it is built shows the error in its place;
    // the menu and the other pages go on working. One that cannot be built
    // at all (logged) leaves the shown page as it is.
    QWidget *widget = ErrorView::build([&]() -> QWidget * { return buildPage(page); }, this);
    if (!widget)
        return;
    // The page's model goes with its page; a new one comes with the next.
    if (_page) {
        _stack->removeWidget(_page);
        _page->deleteLater();
    }
    if (_shown == bookList && page != bookList && GlobalConfig::exists())
        GlobalConfig::getInitilazedInstance().disposeBook();
    widget->setObjectName(QStringLiteral("page:") + page);
    _stack->addWidget(widget);
    _stack->setCurrentWidget(widget);
    _page = widget;
    _shown = page;
    _backdrop->raise();
    _menu->raise();
    if (_booksWanted)
        reloadBooks();
}

QWidget *MainPage::buildPage(const QString &page)
{
    QWidget *widget = nullptr;
    if (page == bookList && GlobalConfig::exists()) {
        BookModel &books = GlobalConfig::getInitilazedInstance().getBook();
        widget = new BookPage(&books, _bookDialogs, this);
        _booksWanted = true;
    } else if (page == QLatin1String("Questions Studio") && GlobalConfig::exists()) {
        auto *studio = new QuestionsHomePage(*_scope, &GlobalConfig::getInitilazedInstance().getGlobal(),
                                             StudioWiring::ports(*_scope), this);
        connect(studio, &QuestionsHomePage::menuRequested, this, &MainPage::openDrawer);
        widget = studio;
    } else if (page == QLatin1String("Sharing") && GlobalConfig::exists()) {
        QPointer<MainPage> self(this);
        widget = makeSharePage(
            [self] {
                if (self)
                    self->openDrawer();
            },
            this);
    } else if (page == QLatin1String("Workgroup")) {
        // A new model each time the page opens.
        WorkgroupPage *workgroups = WorkgroupWiring::makePage(this);
        connect(workgroups, &WorkgroupPage::menuRequested, this, &MainPage::openDrawer);
        widget = workgroups;
    } else if (page == QLatin1String("Messages") && GlobalConfig::exists()) {
        // A new model each time the page opens; leaving the page stores the
        // unread count for the menu's badge.
        auto *messages = new MessagesPage(MessagesWiring::ports(), this);
        connect(messages, &MessagesPage::menuRequested, this, &MainPage::openDrawer);
        widget = messages;
    } else {
        // Every page the menu offers is built above (pageFor names no
        // other): one that is not is a fault of the program, not the user's.
        Log::warning(QStringLiteral("no page is built for \"%1\"").arg(page));
    }
    return widget;
}

void MainPage::userChanged()
{
    if (!GlobalConfig::exists())
        return;
    const GlobalConfig &config = GlobalConfig::getInitilazedInstance();
    const std::optional<QString> id = config.user() ? config.user()->userId : std::nullopt;
    if (id == _shownUserId)
        return;
    // The page stays the same (the model's refresh does not rebuild it), but
    // its books are another account's: the stored account restored after
    // the page was built, a sign-in, a sign-out.
    _shownUserId = id;
    // Every other page holds what it read for the account that was signed
    // in (its shared books, workgroups, messages, question books): none of
    // it may stay on screen for the next one, so the home page comes back.
    if (_shown != bookList && _model)
        _model->logic().setSelection(QStringLiteral("Folvane"));
    // The former account's books go at once: reading the next one's takes
    // a moment, and its list must not be drawn over the former one's.
    if (config.hasBook())
        GlobalConfig::getInitilazedInstance().getBook().clearEntries();
    reloadBooks();
}

void MainPage::reloadBooks()
{
    _booksWanted = true;
    if (!_booksLoading)
        fireAndForget(loadBooks());
}

QCoro::Task<> MainPage::loadBooks()
{
    QPointer<MainPage> self(this);
    _booksLoading = true;
    while (self && self->_booksWanted) {
        self->_booksWanted = false;
        if (self->_shown != bookList || !GlobalConfig::exists())
            break;
        BookModel &books = GlobalConfig::getInitilazedInstance().getBook();
        QPointer<BookModel> model(&books);
        // A load already running (the page's own refresh) neither starts nor
        // queues another: wait for its end, then load with what is current.
        while (model && model->logic().busy)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!self || !model)
            co_return;
        try {
            co_await model->logic().getBookList();
        } catch (...) {
            ErrorCapture::report(std::current_exception());
        }
    }
    if (self)
        self->_booksLoading = false;
}

bool MainPage::drawerOpen() const { return _menu->isVisible(); }

void MainPage::openDrawer()
{
    _backdrop->setGeometry(rect());
    _menu->setGeometry(0, 0, _menu->width(), height());
    _backdrop->show();
    _backdrop->raise();
    _menu->show();
    _menu->raise();
    _menu->rebuild();
    _menu->setFocus();
}

void MainPage::closeDrawer()
{
    _menu->hide();
    _backdrop->hide();
}

void MainPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _backdrop->setGeometry(rect());
    _menu->setGeometry(0, 0, _menu->width(), height());
}

bool MainPage::eventFilter(QObject *watched, QEvent *event)
{
    // A click beside the open drawer closes it.
    if (watched == _backdrop && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && drawerOpen()) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainPage::dealUri(const QUrl &uri) { fireAndForget(_links->dealUri(uri)); }

bool MainPage::popToLoginOrRoot()
{
    if (!_navigator)
        return false;
    bool met = false;
    _navigator->popUntil([&met](const Navigator::Route &route) {
        if (route.name == Navigator::loginRoute()) {
            met = true;
            return true;
        }
        return route.name == Navigator::homeRoute();
    });
    return met;
}

void MainPage::popToRoot()
{
    // Whoever asks, a kiosk map view stays until its exit code is entered.
    if (KioskLock::held())
        return;
    closeDrawer();
    if (_navigator)
        _navigator->popUntil(Navigator::withName(Navigator::homeRoute()));
}

void MainPage::showLoginDialog(const LoginRequest &request)
{
    if (!_navigator)
        return;
    LoginDialog::open(request, _navigator);
}

QCoro::Task<bool> MainPage::confirm(QString title, QString text)
{
    // Chosen before the await: g++ 12 destroys the temporaries of a ?:
    // inside an awaited call whether or not they were made.
    const std::optional<QString> content = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    const std::optional<bool> answer = co_await AlertUtil::showChoiceDialog(title, content);
    co_return answer.value_or(false);
}

void MainPage::showMenuDialog(const QString &name)
{
    if (name == QLatin1String("login")) {
        showLoginDialog(LoginRequest{});
        return;
    }
    if (_navigator && name == QLatin1String("accounts")) {
        SwitchAccountDialog::open(_navigator);
        return;
    }
    if (_navigator && name == QLatin1String("about")) {
        AboutInfoDialog::open(_navigator);
        return;
    }
    if (_navigator && name == QLatin1String("profile") && GlobalConfig::exists()
        && GlobalConfig::getInitilazedInstance().user()) {
        ProfileDialog::open(_navigator);
        return;
    }
    if (_navigator && name == QLatin1String("settings")) {
        SettingsDialog::open(_navigator);
        return;
    }
    if (_navigator && name == QLatin1String("feedback")) {
        FeedbackDialog::open(_navigator);
        return;
    }
    if (_navigator && name == QLatin1String("accessCode")) {
        fireAndForget(AccessCodeDialog::open(_model, _navigator));
        return;
    }
    // Every entry the menu offers opens above: one that does not is a fault
    // of the program.
    Log::warning(QStringLiteral("no dialog opens for the menu entry \"%1\"").arg(name));
}

bool MainPage::bookListShown() { return _shown == bookList; }

QCoro::Task<> MainPage::openQuestionBook(PublishedQuestionBookPtr book)
{
    if (!_scope || !_navigator)
        co_return;
    if (book && _scope->currentPublishedQuestionBookProvider.value() != book)
        _scope->currentPublishedQuestionBookProvider.set(book);
    RunnerPorts context = RunnerWiring::context(*_scope, _navigator);
    co_await RunnerWiring::openPublishedStartPage(std::move(context));
}

QCoro::Task<> MainPage::openBook(BookPtr book)
{
    if (GlobalConfig::exists() && book)
        GlobalConfig::getInitilazedInstance().currentBookId = book->id;
    if (!_navigator)
        co_return;
    // The page owns its model; the model is made anew for every opening.
    QWidget *page = _navigator->pushBuilt([this]() -> QWidget * {
        auto model = std::make_unique<SectionModel>(_sections);
        auto *section = new SectionPage(model.get());
        model.release()->setParent(section);
        return section;
    });
    QPointer<QObject> guard(page);
    co_await untilDestroyed(guard);
}

QCoro::Task<> MainPage::openItemPage(BookPtr book, SectionsPtr section)
{
    if (GlobalConfig::exists() && book && section) {
        GlobalConfig::getInitilazedInstance().currentBookId = book->id;
        GlobalConfig::getInitilazedInstance().currentSectionId = section->id;
    }
    if (!_navigator)
        co_return;
    QWidget *page = _navigator->pushBuilt([this]() -> QWidget * {
        auto model = std::make_unique<ItemModel>(_sections);
        auto *items = new ItemPage(model.get());
        model.release()->setParent(items);
        return items;
    });
    QPointer<QObject> guard(page);
    co_await untilDestroyed(guard);
    // Back on the section page: its tile of this section shows the change.
    if (auto *sections = _sections->sectionModel)
        sections->refresh();
}

QCoro::Task<> MainPage::openViewer(BookPtr, std::vector<FileOrWebSection> items, int initial)
{
    if (!_navigator || items.empty())
        co_return;
    QWidget *viewer = _navigator->pushBuilt([&]() -> QWidget * {
        auto *fileViewer = new FileViewer(std::move(items), initial);
        connect(fileViewer, &FileViewer::closeRequested, _navigator, [nav = _navigator] {
            if (nav)
                nav->maybePop();
        });
        return fileViewer;
    });
    QPointer<QObject> guard(viewer);
    co_await untilDestroyed(guard);
}
