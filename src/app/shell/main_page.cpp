#include "app/shell/main_page.h"

#include "app/kit/alert_util.h"
#include "app/sections/item_model.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_page.h"
#include "app/sections/item_page.h"
#include "app/sections/section_page.h"
#include "app/shell/section_wiring.h"
#include "app/kit/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/shell/global_config.h"
#include "l10n/app_localizations.h"
#include "app/shell/deep_link_handler.h"
#include "app/shell/global_logic.h"
#include "app/shell/global_model.h"
#include "app/shell/login_resume_check.h"
#include "app/shell/burger_menu.h"
#include "app/shell/placeholder_page.h"
#include "app/account/about_info_dialog.h"
#include "app/account/feedback_dialog.h"
#include "app/account/login_dialog.h"
#include "app/account/profile_dialog.h"
#include "app/account/settings_dialog.h"
#include "app/account/switch_account_dialog.h"
#include "app/viewer/file_viewer.h"
#include "app/shell/state_scope.h"
#include "util/async.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcorosignal.h>

namespace {
const QString bookList = QStringLiteral("Folvane");

QString pageTitle(const QString &page)
{
    if (page == QLatin1String("Questions Studio"))
        return tr2("Question Studio", "クエスチョン スタジオ");
    if (page == QLatin1String("Workgroup"))
        return tr2("Workgroup", "ワークグループ");
    if (page == QLatin1String("Sharing"))
        return tr2("Sharing", "共有");
    if (page == QLatin1String("Messages"))
        return tr2("Messages", "メッセージ");
    return tr2("Folvane", "フォルヴェイン");
}

QString pageNote(const QString &page)
{
    if (page == QLatin1String("Questions Studio"))
        return tr2("Questions, question books and results will be listed here.",
                   "ここに質問、クエスチョンブック、結果が表示されます。");
    if (page == QLatin1String("Workgroup"))
        return tr2("Your workgroups and their members will be listed here.", "ここにワークグループとメンバーが表示されます。");
    if (page == QLatin1String("Sharing"))
        return tr2("Books you share and books shared with you will be listed here.",
                   "ここに共有しているブックと共有されたブックが表示されます。");
    if (page == QLatin1String("Messages"))
        return tr2("Received and sent messages will be listed here.", "ここに受信・送信メッセージが表示されます。");
    return tr2("Your books will be listed here.", "ここにブックが表示されます。");
}

} // namespace

MainPage::MainPage(GlobalModel *model, Navigator *navigator, QWidget *parent)
    : QWidget(parent), _model(model), _navigator(navigator)
{
    setObjectName(QStringLiteral("mainPage"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _navigation = std::make_unique<NavigationLogic>(model, this);
    installSectionHost(this, _navigation.get());
    // The named state holders live as long as the window.
    _navigation->setStateScope(new StateScope(this));
    _links = std::make_unique<DeepLinkHandler>(model, _navigation.get());

    _backdrop = new QWidget(this);
    _backdrop->setObjectName(QStringLiteral("drawerBackdrop"));
    _backdrop->setStyleSheet(QStringLiteral("#drawerBackdrop { background: rgba(0, 0, 0, 90); }"));
    _backdrop->installEventFilter(this);
    _backdrop->hide();
    _menu = new BurgerMenu(model, this);
    _menu->hide();
    connect(_menu, &BurgerMenu::closeRequested, this, &MainPage::closeDrawer);
    connect(_menu, &BurgerMenu::dialogRequested, this, &MainPage::showMenuDialog);

    if (_model) {
        _model->setUi(this);
        connect(_model, &GlobalModel::changed, this, &MainPage::refreshPage);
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
    // The page's model goes with its page; a new one comes with the next.
    if (_page) {
        _stack->removeWidget(_page);
        _page->deleteLater();
    }
    if (_shown == bookList && page != bookList && GlobalConfig::exists())
        GlobalConfig::getInitilazedInstance().disposeBook();
    QWidget *widget = nullptr;
    if (page == bookList && GlobalConfig::exists()) {
        BookModel &books = GlobalConfig::getInitilazedInstance().getBook();
        QPointer<MainPage> self(this);
        books.logic().services.openEntry = [self](BookWrapperPtr entry) -> QCoro::Task<> {
            if (!self || !entry)
                co_return;
            if (entry->isQuestionBook())
                co_await self->openQuestionBook(std::static_pointer_cast<QuestionBookWrapper>(entry)->book);
            else
                co_await self->openBook(std::static_pointer_cast<NormalBookWrapper>(entry)->book);
        };
        widget = new BookPage(&books, this);
        fireAndForget(books.logic().getBookList());
    } else {
        auto *placeholder = new PlaceholderPage(pageTitle(page), pageNote(page), this);
        connect(placeholder, &PlaceholderPage::menuRequested, this, &MainPage::openDrawer);
        widget = placeholder;
    }
    widget->setObjectName(QStringLiteral("page:") + page);
    _stack->addWidget(widget);
    _stack->setCurrentWidget(widget);
    _page = widget;
    _shown = page;
    _backdrop->raise();
    _menu->raise();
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
    const std::optional<bool> answer =
        co_await AlertUtil::showChoiceDialog(title, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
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
    // The dialogs of the account, settings, access-code and feedback screens
    // come with those screens.
    QString title;
    if (name == QLatin1String("about"))
        title = tr2("About", "Folvane Xについて");
    else if (name == QLatin1String("settings"))
        title = tr2("Settings", "設定");
    else if (name == QLatin1String("feedback"))
        title = tr2("Feedback", "フィードバック");
    else if (name == QLatin1String("accounts"))
        title = tr2("Account Management", "アカウント管理");
    else if (name == QLatin1String("accessCode"))
        title = tr2("Access Code", "アクセスコード");
    else
        title = tr2("Profile", "プロフィール");
    QString text = QStringLiteral("Folvane X");
    if (GlobalConfig::exists()) {
        const PackageInfo info = GlobalConfig::getInitilazedInstance().appInfo.packageInfo();
        text += QLatin1Char(' ') + info.version + QStringLiteral(" (") + info.buildNumber + QLatin1Char(')');
    }
    fireAndForget(AlertUtil::show(text, title, _navigator));
}

bool MainPage::bookListShown() { return _shown == bookList; }

QCoro::Task<> MainPage::pushAndWait(PlaceholderPage *page)
{
    if (!_navigator) {
        delete page;
        co_return;
    }
    QPointer<QObject> guard(page);
    page->setBackButton(true);
    connect(page, &PlaceholderPage::backRequested, _navigator, [nav = _navigator] {
        if (nav)
            nav->maybePop();
    });
    _navigator->push(page);
    co_await untilDestroyed(guard);
}

QCoro::Task<> MainPage::openQuestionBook(PublishedQuestionBookPtr book)
{
    const QString title = book ? book->title() : QString();
    co_await pushAndWait(new PlaceholderPage(title, tr2("The question book starts here.", "ここでクエスチョンブックを開始します。")));
}

QCoro::Task<> MainPage::openBook(BookPtr book)
{
    if (GlobalConfig::exists() && book)
        GlobalConfig::getInitilazedInstance().currentBookId = book->id;
    if (!_navigator)
        co_return;
    // The page owns its model; the model is made anew for every opening.
    auto *model = new SectionModel;
    auto *page = new SectionPage(model);
    model->setParent(page);
    QPointer<QObject> guard(page);
    _navigator->push(page);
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
    auto *model = new ItemModel;
    auto *page = new ItemPage(model);
    model->setParent(page);
    QPointer<QObject> guard(page);
    _navigator->push(page);
    co_await untilDestroyed(guard);
    // Back on the section page: its tile of this section shows the change.
    if (auto *sections = SectionHost::get().sectionModel)
        sections->refresh();
}

QCoro::Task<> MainPage::openViewer(BookPtr, std::vector<FileOrWebSection> items, int initial)
{
    if (!_navigator || items.empty())
        co_return;
    auto *viewer = new FileViewer(std::move(items), initial);
    connect(viewer, &FileViewer::closeRequested, _navigator, [nav = _navigator] {
        if (nav)
            nav->maybePop();
    });
    QPointer<QObject> guard(viewer);
    _navigator->push(viewer);
    co_await untilDestroyed(guard);
}
