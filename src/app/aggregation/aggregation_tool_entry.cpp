/*
 * Puts the tool's entry in the menu and decides where a tap on it leads. A new entry starts a ping
 * at once, and the answer sets the flags that both the title and tapped() go by. With the tool
 * running, openSettings() prepares a model and then shows the settings page, the update notice or
 * nothing; otherwise the install notice is shown. The work is done in coroutines that may outlast
 * the entry, so they check a guarded pointer after a wait or carry copies of what they need.
 */
#include "app/aggregation/aggregation_tool_entry.h"

#include "aggregation/aggregation_settings_model.h"
#include "aggregation/aggregation_tool_opening.h"
#include "app/aggregation/aggregation_settings_page.h"
#include "app/kit/navigator.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>

AggregationToolNotice::AggregationToolNotice(Kind kind, AggregationToolPorts ports, bool stopped, QWidget *parent)
    : AlertDialogFrame(kind == Kind::Install ? tr("Get Folvane X Content Aggregation Tool")
                                             : tr("Update Folvane X Content Aggregation Tool"),
                       parent)
{
    auto *content = new QWidget;
    // Fixes both the minimum and the maximum at 120; the link's handler lifts the maximum when a
    // failure needs more room.
    content->setFixedHeight(120);
    content->setMaximumWidth(480);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    _text = kind == Kind::Install
                ? tr("To use this function, please click the button below to install the Content Aggregation Tool.")
                : tr("You are running an old version of Content Aggregation Tool.") + QLatin1Char('\n')
                      + tr("To continue using this function, please click the button below to update your Content "
                           "Aggregation Tool.");
    // A user who has the tool but whose tool is stopped would otherwise only
    // be told to install it.
    if (kind == Kind::Install && stopped)
        _text = AggregationToolService::notRunningText() + QLatin1Char('\n') + _text;
    auto *label = new QLabel(_text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 15px;"));
    column->addWidget(label);
    _link = new QPushButton(kind == Kind::Install ? tr("Download Content Aggregation Tool")
                                                  : tr("Download the latest Content Aggregation Tool"));
    _link->setFlat(true);
    _link->setCursor(Qt::PointingHandCursor);
    _link->setStyleSheet(
        QStringLiteral("QPushButton { color: #007CFF; text-decoration: underline; text-align: left; border: none; "
                       "font-size: 15px; padding: 0; }"));
    column->addWidget(_link, 0, Qt::AlignLeft);
    // Without it a link that cannot start a browser would do nothing at all.
    _linkFailure = new QLabel;
    _linkFailure->setWordWrap(true);
    _linkFailure->setTextFormat(Qt::PlainText);
    // Selectable, so that the address in the message can be copied into a browser by hand.
    _linkFailure->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _linkFailure->setStyleSheet(QStringLiteral("font-size: 13px; color: #C0392B;"));
    _linkFailure->hide();
    column->addWidget(_linkFailure);
    column->addStretch(1);
    body()->addWidget(content);
    _ok = addAction(QStringLiteral("OK")); // not translated: the same in every language
    connect(_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    const QUrl installer(ports.installerUrl);
    // The handler keeps its own copies of the opener and the address, as ports is gone once the
    // constructor returns.
    connect(_link, &QPushButton::clicked, this, [this, content, open = ports.openUrl, installer] {
        QString failure;
        // The address is tested first, so the opener is not called without one. An empty opener is
        // tested before the call, because calling an empty std::function throws.
        if (!installer.isValid() || installer.isEmpty())
            failure = tr("No download address for the Content Aggregation Tool is set.");
        else if (!open || !open(installer))
            failure = tr("No web browser could be started. Open this address in a browser to download the "
                         "Content Aggregation Tool: %1")
                          .arg(installer.toString());
        if (failure.isEmpty()) {
            _linkFailure->hide();
            return;
        }
        _linkFailure->setText(failure);
        _linkFailure->show();
        // The notice grows to show the address in full.
        content->setMaximumHeight(QWIDGETSIZE_MAX);
        content->setMinimumHeight(120);
        adjustSize();
    });
}

QString AggregationToolNotice::linkFailure() const
{
    // isHidden() tells of the label's own hide() and show(); isVisible() would also be false while
    // the notice itself is not on screen.
    return _linkFailure->isHidden() ? QString() : _linkFailure->text();
}

AggregationToolEntry::AggregationToolEntry(AggregationToolPorts ports, std::function<void()> closeDrawer,
                                           QWidget *parent)
    : QPushButton(parent), _ports(std::move(ports)), _closeDrawer(std::move(closeDrawer))
{
    setObjectName(QStringLiteral("menuEntry"));
    setFlat(true);
    setMinimumHeight(52);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-bottom: 1px solid #E4E4E4; "
                                 "padding-left: 14px; background: white; }"
                                 "QPushButton:hover, QPushButton:focus { background: #F2F4F7; }"));
    // The text sits in a label because a QPushButton does not wrap its own. The button's text
    // stays empty, so showState() has to set the accessible name itself.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 16, 0);
    row->setSpacing(12);
    auto *image = new QLabel(this);
    image->setFixedWidth(52);
    image->setPixmap(QIcon(QStringLiteral(":/icons/import.svg")).pixmap(24, 24));
    image->setAlignment(Qt::AlignCenter);
    _label = new QLabel(this);
    QFont f = _label->font();
    f.setPixelSize(15);
    _label->setFont(f);
    _label->setWordWrap(true);
    row->addWidget(image);
    row->addWidget(_label, 1);
    showState();
    connect(this, &QPushButton::clicked, this, [this] { fireAndForget(tapped()); });
    fireAndForget(ping());
}

QString AggregationToolEntry::title() const
{
    return _running ? tr("Content Aggregation Tool") : tr("Get Folvane X Content Aggregation Tool");
}

void AggregationToolEntry::showState()
{
    _label->setText(title());
    setAccessibleName(title());
    setProperty("title", title());
}

QCoro::Task<> AggregationToolEntry::ping()
{
    // The entry may be deleted while the ping is pending, so no member is touched after the wait
    // until this has been checked.
    QPointer<AggregationToolEntry> self(this);
    const bool running = co_await AggregationToolOpening::ping(_ports.tool);
    if (!self)
        co_return;
    _running = running;
    _pinged = true;
    showState();
    emit pinged();
}

QCoro::Task<> AggregationToolEntry::tapped()
{
    if (_running) {
        // The entry goes with the menu; the opening carries what it needs.
        const AggregationToolPorts ports = _ports;
        const std::function<void()> close = _closeDrawer;
        co_await openSettings(ports, close);
        co_return;
    }
    Navigator *nav = Navigator::instance();
    if (!nav)
        co_return;
    // _running is false here, so _pinged alone tells two cases apart: true means the ping has
    // failed, false means it is still pending and nothing is known of the tool yet.
    auto *notice = new AggregationToolNotice(AggregationToolNotice::Kind::Install, _ports, _pinged);
    co_await nav->showDialog(notice);
}

// Static and fed by value: both arguments live in the coroutine's own frame, so it can go on after
// the menu and its entry are gone.
QCoro::Task<> AggregationToolEntry::openSettings(AggregationToolPorts ports, std::function<void()> closeDrawer)
{
    LoadingManager::show();
    const AggregationToolOpening::Prepared prepared = co_await AggregationToolOpening::prepare(ports);
    // Stands before the branches, so that the overlay does not stay up over the update notice or
    // after a silent return.
    LoadingManager::dismiss();
    using Outcome = AggregationToolOpening::Prepared::Outcome;
    if (prepared.outcome == Outcome::nobody)
        co_return;
    if (prepared.outcome == Outcome::update) {
        Navigator *nav = Navigator::instance();
        if (!nav)
            co_return;
        auto *notice = new AggregationToolNotice(AggregationToolNotice::Kind::Update, ports);
        co_await nav->showDialog(notice);
        co_return;
    }
    // Until the page takes it, the model is this function's to delete. The pointer turns null
    // should the model be destroyed while the drawer closes or the page is built.
    QPointer<AggregationSettingsModel> alive = prepared.model;
    if (closeDrawer)
        closeDrawer();
    Navigator *nav = Navigator::instance();
    if (!nav || !alive) {
        // No page will take the model, so it goes here; if it is gone already, deleting null does
        // nothing.
        delete alive.data();
        co_return;
    }
    AggregationSettingsModel *model = alive.data();
    // The page becomes the model's parent. Afterwards the model is deleted only if it still lives,
    // no settings page came back and it has no parent; otherwise it is gone or belongs to someone.
    QWidget *shown = nav->pushBuilt([&]() -> QWidget * { return new AggregationSettingsPage(model, ports.chooseFolder); });
    // A page that failed to build took no model.
    if (alive && !qobject_cast<AggregationSettingsPage *>(shown) && !alive->parent())
        delete alive.data();
}
