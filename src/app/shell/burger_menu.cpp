/*
 * Builds the side menu: a header for the user, a scrolled list of entries, and the signals that
 * ask for the menu to close or a dialog to open. rebuild() throws the old content away and asks
 * for the connection state; when the answer arrives and no newer rebuild has begun, build() makes
 * the header and entries afresh from the model, the configuration and that answer. Page entries go
 * through the model's logic, dialog entries emit a name. The constructor makes only the frame, so
 * the menu stays empty until rebuild() has run and its check has finished.
 */
#include "app/shell/burger_menu.h"

#include "app/aggregation/aggregation_tool_entry.h"

#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "account/person_name.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "app/session/connectivity.h"
#include "base/async.h"

#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Decides how names and initials are put together. With no configuration yet, or no locale set in
// it, the answer is English; the configuration is asked for only once it exists.
bool englishLocale()
{
    if (!GlobalConfig::exists())
        return true;
    const auto locale = GlobalConfig::getInitilazedInstance().locale;
    return !locale || *locale == QLatin1String("en");
}

// The round avatar: the profile picture clipped to the circle, or the
// initials on a soft colour chosen by the user name.
class Avatar : public QWidget {
public:
    Avatar(std::optional<UserBean> user, QWidget *parent) : QWidget(parent), _user(std::move(user))
    {
        setFixedSize(52, 52);
        // The profile picture is Base64 text. If it cannot be decoded the pixmap stays null, and
        // paintEvent() draws the initials instead.
        if (_user && _user->profileImage)
            _picture.loadFromData(QByteArray::fromBase64(_user->profileImage->toLatin1()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A user without a user name gets the logo too, even when a picture was loaded. The colour
        // choice below depends on this test, as it dereferences the name.
        if (!_user || !_user->userName) {
            p.drawPixmap(rect(), QIcon(QStringLiteral(":/logo/logo.svg")).pixmap(size()));
            return;
        }
        static const QColor colours[] = {QColor(0xC8, 0xD8, 0xE8), QColor(0xE8, 0xD8, 0xC8), QColor(0xD0, 0xE4, 0xD0),
                                         QColor(0xE4, 0xD0, 0xE0)};
        // The hash is unsigned, so the remainder is 0 to 3, and the same user name gets the same
        // colour at every repaint.
        const QColor background = colours[qHash(*_user->userName) % 4];
        QPainterPath circle;
        // Half a pixel is taken off each side, 51 across in a widget of 52, so the outline drawn
        // last fits inside the widget.
        circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(circle, background);
        if (!_picture.isNull()) {
            p.setClipPath(circle);
            p.drawPixmap(rect(), _picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            // The clip has to go before the outline is drawn, or its outer half would be lost.
            p.setClipping(false);
        } else {
            QFont f = font();
            f.setPixelSize(17);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(rect(), Qt::AlignCenter,
                       BurgerMenu::initials(_user->firstName, _user->lastName, englishLocale()));
        }
        p.setPen(QPen(QColor(255, 255, 255, 230), 0.5));
        p.drawPath(circle);
    }

private:
    std::optional<UserBean> _user;
    QPixmap _picture;
};

// The header row: tappable while signed in (opens the profile).
class Header : public QWidget {
public:
    // Set by header() only for a signed-in user. While it is empty a click on the row does
    // nothing.
    std::function<void()> onTap;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

class Badge : public QLabel {
public:
    Badge(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        // The width depends on the text while the height stays 24. The corner radius of 12 in
        // paintEvent() is half that height, which gives fully round ends, and a circle when the
        // width is 24 as well.
        const int d = BurgerMenu::badgeDiameter(text);
        setFixedSize(d, 24);
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setPixelSize(14);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(rect(), 12, 12);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};
} // namespace

BurgerMenu::BurgerMenu(GlobalModel *model, AggregationToolPorts aggregation, QWidget *parent)
    : QWidget(parent), _model(model), _aggregation(std::move(aggregation))
{
    setObjectName(QStringLiteral("burgerMenu"));
    setFixedWidth(304);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // On a screen shorter than the menu the window is fitted to the screen:
    // the header and the entries then scroll rather than being cut.
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("drawerScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setBackgroundRole(QPalette::Window);
    _scroll->viewport()->setBackgroundRole(QPalette::Window);
    _layout->addWidget(_scroll);
    // The drawer builds its entries whenever it opens; a change of the model
    // while it is closed needs nothing. At start-up that spared the
    // connection check (a plugin and its libraries) and the entries before
    // the first frame.
    if (_model)
        connect(_model, &GlobalModel::changed, this, [this] {
            if (isVisible())
                rebuild();
        });
}

// Zero and negative counts give an empty text, which addEntry() takes as no badge. 99 is shown as
// it is, 100 becomes "99+".
QString BurgerMenu::badgeText(int count)
{
    if (count <= 0)
        return QString();
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

QString BurgerMenu::initials(const std::optional<QString> &firstName, const std::optional<QString> &lastName,
                             bool english)
{
    // A name that is not set counts as an empty one.
    return PersonName::initials(firstName.value_or(QString()), lastName.value_or(QString()), english);
}

QString BurgerMenu::fullName(const QString &firstName, const QString &lastName, bool english)
{
    return PersonName::full(firstName, lastName, english);
}

void BurgerMenu::rebuild()
{
    // Each call takes a new number, and only the latest may build. If two calls come close
    // together, numbered 1 and 2, the answer to the first finds 2 in _generation and is dropped,
    // so the entries are not built twice.
    const int generation = ++_generation;
    if (_content) {
        // Deleted later: the rebuild may come from a click on one of its
        // entries.
        _scroll->takeWidget();
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    // Stays false until build() is through. In between there is no content, and entryTitles()
    // gives an empty list.
    _built = false;
    // The menu and the number are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures would die with this temporary lambda at the first wait. The
    // QPointer turns null if the menu is destroyed meanwhile.
    fireAndForget([](QPointer<BurgerMenu> self, int generation) -> QCoro::Task<> {
        const bool connected = co_await Connectivity::check();
        if (self && self->_generation == generation)
            self->build(connected);
    }(this, generation));
}

QWidget *BurgerMenu::header()
{
    // The header is a child of _content, so build() must have created that first.
    auto *header = new Header(_content);
    header->setFixedHeight(112);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, QColor(0xF0, 0xEC, 0xE4));
    header->setPalette(palette);
    header->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    const std::optional<UserBean> user = _model ? _model->userInfo() : std::nullopt;
    row->addWidget(new Avatar(user, header));
    if (!user) {
        auto *login = new QPushButton(tr("Login"), header);
        login->setObjectName(QStringLiteral("loginButton"));
        login->setFixedSize(134, 34);
        login->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #202020; border-radius: 17px; "
                                            "background: transparent; color: black; }"
                                            "QPushButton:focus { border-width: 2px; }"));
        connect(login, &QPushButton::clicked, this, [this] {
            emit closeRequested();
            emit dialogRequested(QStringLiteral("login"));
        });
        row->addWidget(login);
    } else {
        auto *name = new QLabel(header);
        name->setObjectName(QStringLiteral("userName"));
        // A user was found, so _model cannot be null in this branch.
        const QString text = fullName(_model->firstName(), _model->lastName(), englishLocale());
        QFont f = name->font();
        f.setPixelSize(17);
        f.setBold(true);
        name->setFont(f);
        name->setMaximumWidth(180);
        // The name is cut to the label's greatest width of 180, and the tooltip keeps it whole.
        name->setText(QFontMetrics(f).elidedText(text, Qt::ElideRight, 180));
        name->setToolTip(text);
        row->addWidget(name);
        header->onTap = [this] {
            emit closeRequested();
            emit dialogRequested(QStringLiteral("profile"));
        };
    }
    row->addStretch(1);
    return header;
}

void BurgerMenu::addEntry(const QString &title, const QString &icon, const std::function<void()> &action,
                          const QString &badge)
{
    auto *button = new QPushButton(_content);
    button->setObjectName(QStringLiteral("menuEntry"));
    // The button has no text of its own, since the title sits in a child label. entryTitles()
    // reads this property, and the accessible name set below serves screen readers.
    button->setProperty("title", title);
    button->setFlat(true);
    button->setMinimumHeight(52);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-bottom: 1px solid #E4E4E4; "
                                         "padding-left: 14px; background: white; }"
                                         "QPushButton:hover, QPushButton:focus { background: #F2F4F7; }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(14, 0, 16, 0);
    row->setSpacing(12);
    auto *image = new QLabel(button);
    image->setFixedWidth(52);
    image->setPixmap(QIcon(icon).pixmap(24, 24));
    image->setAlignment(Qt::AlignCenter);
    auto *label = new QLabel(title, button);
    QFont f = label->font();
    f.setPixelSize(15);
    label->setFont(f);
    row->addWidget(image);
    row->addWidget(label, 1);
    if (!badge.isEmpty())
        row->addWidget(new Badge(badge, button));
    button->setAccessibleName(title);
    connect(button, &QPushButton::clicked, this, action);
    // Entries are appended, so the order of the calls in build() is the order on the screen.
    _content->layout()->addWidget(button);
}

void BurgerMenu::build(bool connected)
{
    // The content has no parent until the scroll area takes it at the end. header() and addEntry()
    // reach it through the member, and addEntry() also needs its layout, so both are set up before
    // the first call.
    _content = new QWidget;
    auto *list = new QVBoxLayout(_content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->addWidget(header());
    auto *divider = new QFrame(_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    list->addWidget(divider);

    const bool signedIn = _model && _model->userInfo();
    // Makes the click action of a page entry. With closeFirst the menu asks to be closed before
    // the page changes, otherwise after. The page and the flag are captured by value because the
    // action outlives build(). Without a model a click only closes the menu.
    auto select = [this](const QString &page, bool closeFirst) {
        return [this, page, closeFirst] {
            if (closeFirst)
                emit closeRequested();
            if (_model)
                _model->logic().setSelection(page);
            if (!closeFirst)
                emit closeRequested();
        };
    };
    auto dialog = [this](const QString &name) {
        return [this, name] {
            emit closeRequested();
            emit dialogRequested(name);
        };
    };
    // Read once per build, so the badge shows the count of that moment until the next rebuild.
    const int unread = GlobalConfig::exists() ? GlobalConfig::getInitilazedInstance().unreadMessageCount : 0;

    addEntry(tr("Folvane"), QStringLiteral(":/icons/folder.svg"), select(QStringLiteral("Folvane"), false));
    // These entries are left out while there is no connection. Offline the list has five entries;
    // online it has nine, and account management makes ten for a signed-in user, who also gets the
    // aggregation tool.
    if (connected) {
        addEntry(tr("Messages"), QStringLiteral(":/icons/mail.svg"), select(QStringLiteral("Messages"), true),
                 badgeText(unread));
        addEntry(tr("Sharing"), QStringLiteral(":/icons/share.svg"), select(QStringLiteral("Sharing"), false));
        addEntry(tr("Access Code"), QStringLiteral(":/icons/qr_code.svg"), dialog(QStringLiteral("accessCode")));
        addEntry(tr("Workgroup"), QStringLiteral(":/icons/user.svg"), select(QStringLiteral("Workgroup"), false));
        if (signedIn) {
            addEntry(tr("Account Management"), QStringLiteral(":/icons/user.svg"),
                     dialog(QStringLiteral("accounts")));
            // The tool's entry is a widget of its own, not made by addEntry(), so it is given a
            // callback with which to close the menu.
            list->addWidget(new AggregationToolEntry(_aggregation, [this] { emit closeRequested(); }, _content));
            auto *toolDivider = new QFrame(_content);
            toolDivider->setFrameShape(QFrame::HLine);
            toolDivider->setFixedHeight(1);
            list->addWidget(toolDivider);
        }
    }
    addEntry(tr("Settings"), QStringLiteral(":/icons/settings.svg"), dialog(QStringLiteral("settings")));
    // The page name is a fixed key, neither translated nor equal to the title: "Questions Studio"
    // here against "Question Studio".
    addEntry(tr("Question Studio"), QStringLiteral(":/icons/edit.svg"),
             select(QStringLiteral("Questions Studio"), false));
    addEntry(tr("Feedback"), QStringLiteral(":/icons/mail.svg"), dialog(QStringLiteral("feedback")));
    addEntry(tr("About"), QStringLiteral(":/icons/info.svg"), dialog(QStringLiteral("about")));
    // Takes up the spare height, so the entries stay together at the top of a tall window.
    list->addStretch(1);
    // From here the scroll area owns the content, until rebuild() takes it back.
    _scroll->setWidget(_content);
    _built = true;
}

QStringList BurgerMenu::entryTitles() const
{
    QStringList titles;
    if (!_content)
        return titles;
    // Searches by the object name that addEntry() sets, so other buttons, such as the login
    // button, are not listed.
    for (const QPushButton *button : _content->findChildren<QPushButton *>(QStringLiteral("menuEntry")))
        titles << button->property("title").toString();
    return titles;
}
