/*
 * Shows a bar with the owned and joined tabs over a scrolling list of workgroups, drawn from a
 * model the page owns. The model's changed signal runs rebuild(), which redoes the bar and the
 * body and then fetches where the tab has lists; listsApplied and a resize across a width limit
 * run buildBody() without a fetch. Owned groups are filled in by stages: the cards in view are
 * made before the body is shown, the rest in short timer slices. _bodyGeneration, _cardColumn,
 * _cardsBuilt and _cardsHeight tie those slices to their body.
 */
#include "app/workgroups/workgroup_page.h"

#include "app/kit/load_failure_bar.h"
#include "app/workgroups/member_row.h"
#include "app/workgroups/workgroup_dialogs.h"
#include "workgroups/workgroup_logic.h"
#include "workgroups/workgroup_rules.h"

#include "base/async.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How long one slice of the cards still to come may hold the event loop.
constexpr qint64 cardSliceNs = 5'000'000;

} // namespace

// The page takes the model out of its unique_ptr and becomes its Qt parent, which then deletes it.
// The model must not be null. The layout has to exist before buildBar(), which adds the bar to it,
// and rebuild() comes last because it uses the bar's buttons, _failure and _scroll.
WorkgroupPage::WorkgroupPage(std::unique_ptr<WorkgroupModel> model, WorkgroupPagePorts ports, QWidget *parent)
    : QWidget(parent), _model(model.release()), _ports(std::move(ports))
{
    _model->setParent(this);
    setObjectName(QStringLiteral("workgroupPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF9));
    setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildBar();
    _failure = new LoadFailureBar;
    column->addWidget(_failure);
    connect(_failure, &LoadFailureBar::retryRequested, _model, &WorkgroupModel::notify);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("workgroupList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(_scroll, 1);

    connect(_model, &WorkgroupModel::changed, this, &WorkgroupPage::rebuild);
    connect(_model, &WorkgroupModel::listsApplied, this, &WorkgroupPage::buildBody);
    rebuild();
}

void WorkgroupPage::buildBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#appBar { background: white; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    _menu = new QPushButton(QIcon(QStringLiteral(":/icons/menu.svg")), QString());
    _menu->setFlat(true);
    _menu->setIconSize(QSize(24, 24));
    _menu->setToolTip(tr("Menu"));
    _menu->setAccessibleName(tr("Menu"));
    connect(_menu, &QPushButton::clicked, this, &WorkgroupPage::menuRequested);

    auto *switcher = new QWidget;
    switcher->setObjectName(QStringLiteral("tabSwitch"));
    switcher->setFixedHeight(32);
    switcher->setAttribute(Qt::WA_StyledBackground);
    switcher->setStyleSheet(QStringLiteral("#tabSwitch { background: rgba(118,118,128,31); border-radius: 8px; }"));
    auto *tabs = new QHBoxLayout(switcher);
    tabs->setContentsMargins(2, 2, 2, 2);
    tabs->setSpacing(0);
    _ownedTab = new QPushButton;
    _ownedTab->setObjectName(QStringLiteral("ownedTab"));
    _joinedTab = new QPushButton;
    _joinedTab->setObjectName(QStringLiteral("joinedTab"));
    for (QPushButton *b : {_ownedTab, _joinedTab}) {
        b->setFlat(true);
        b->setFixedHeight(28);
        tabs->addWidget(b);
    }
    // A tab click only tells the logic. The page redraws when the model signals, not here.
    connect(_ownedTab, &QPushButton::clicked, this, [this] { _model->logic().setWorkgroupState(WorkgroupState::owned); });
    connect(_joinedTab, &QPushButton::clicked, this, [this] { _model->logic().setWorkgroupState(WorkgroupState::joined); });

    _refresh = new QPushButton(QIcon(QStringLiteral(":/icons/refresh.svg")), QString());
    _refresh->setObjectName(QStringLiteral("refresh"));
    _refresh->setFlat(true);
    _refresh->setIconSize(QSize(24, 24));
    _refresh->setToolTip(tr("Refresh"));
    _refresh->setAccessibleName(tr("Refresh"));
    if (_refresh->icon().isNull())
        _refresh->setText(QStringLiteral("⟳")); // not translated: a symbol
    connect(_refresh, &QPushButton::clicked, _model, &WorkgroupModel::notify);
    _add = new QPushButton;
    _add->setObjectName(QStringLiteral("addOrJoin"));
    _add->setFlat(true);
    _add->setStyleSheet(QStringLiteral("QPushButton { color: #0A7AFF; font-size: 17px; border: none; padding: 0 8px; }"));
    connect(_add, &QPushButton::clicked, this, [this] { fireAndForget(addOrJoin()); });
    _endGap = new QWidget;
    _endGap->setFixedWidth(16);

    row->addWidget(_menu);
    row->addStretch(1);
    row->addWidget(switcher);
    row->addStretch(1);
    row->addWidget(_refresh);
    row->addWidget(_add);
    row->addWidget(_endGap);
    layout()->addWidget(bar);
}

void WorkgroupPage::rebuild()
{
    // A notification: the page is built anew and the tab fetched again.
    _model->avatarCache.clear();
    _model->size = size();
    // An unset port counts as not dedicated.
    _model->isDedicatedServer = _ports.dedicatedServer ? _ports.dedicatedServer() : false;
    // Remembered so that resizeEvent() can tell when a width limit has been crossed.
    _builtWide = wide();
    _builtNarrow = width() < 600;

    const bool owned = _model->tab == WorkgroupState::owned;
    const QString suffix = _builtWide ? QStringLiteral(" ") + tr("Workgroup") : QString();
    _ownedTab->setText(tr("Owned") + suffix);
    _joinedTab->setText(tr("Joined") + suffix);
    const QString selected = QStringLiteral("QPushButton { background: white; border-radius: 7px; font-weight: 500; "
                                            "font-size: 14px; padding: 0 12px; border: none; }");
    const QString other = QStringLiteral("QPushButton { background: transparent; font-weight: 400; font-size: 13px; "
                                         "padding: 0 12px; border: none; }");
    _ownedTab->setStyleSheet(owned ? selected : other);
    _joinedTab->setStyleSheet(owned ? other : selected);
    if (owned)
        _add->setText(_builtWide ? tr("Add Workgroup") : tr("Add"));
    else
        _add->setText(_builtWide ? tr("Join Workgroup") : tr("Join"));
    _add->setVisible(!_model->isDedicatedServer);
    _endGap->setVisible(_builtWide);

    buildBody();
    // On a dedicated server the owned tab shows only a notice, so nothing is fetched for it.
    if (!(owned && _model->isDedicatedServer))
        _model->logic().fetch();
}

QList<WorkgroupItem *> WorkgroupPage::cards() const
{
    QWidget *content = _scroll->widget();
    return content ? content->findChildren<WorkgroupItem *>() : QList<WorkgroupItem *>();
}

// Builds the new content apart from the page and swaps it in at the end. The counters are reset
// first, so slices of the old body stop and the new one starts from card 0.
void WorkgroupPage::buildBody()
{
    ++_builds;
    // Cards still to come belong to the body being replaced.
    ++_bodyGeneration;
    _cardColumn = nullptr;
    _cardsBuilt = 0;
    _cardsHeight = 0;
    // Read first, as replacing the widget resets the scroll bar.
    const int scrolled = _scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("workgroupContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const bool narrow = width() < 600;
    // This state fetches nothing, so an earlier failure would otherwise stay in the bar.
    if (_model->tab == WorkgroupState::owned && _model->isDedicatedServer)
        _model->loadFailure.clear();
    _failure->setFailure(_model->loadFailure);

    if (_model->tab == WorkgroupState::owned && _model->isDedicatedServer) {
        auto *text = new QLabel(tr("This feature is not available for the current login account."));
        text->setObjectName(QStringLiteral("unavailable"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("font-size: 22px;"));
        column->addStretch(1);
        column->addWidget(text);
        column->addStretch(1);
        _unavailable = text;
    } else if (_model->tab == WorkgroupState::owned) {
        column->addStretch(1);
        // Set in this branch only: a null column tells cardsPending() that the body has no cards
        // to come.
        _cardColumn = column;
        // Kept for the later slices, so the cards of one body share a layout.
        _narrowCards = narrow;
    } else {
        auto *heading = new QLabel(tr("Participate Workgroups"));
        heading->setObjectName(QStringLiteral("joinedHeading"));
        heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(width() >= 600 ? 20 : 17));
        column->addWidget(heading);
        if (!_model->joinedUsers.empty()) {
            auto *card = new QWidget;
            card->setObjectName(QStringLiteral("joinedCard"));
            card->setAttribute(Qt::WA_StyledBackground);
            card->setStyleSheet(QStringLiteral("#joinedCard { background: white; border-radius: 10px; }"));
            auto *rows = new QVBoxLayout(card);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            bool first = true;
            // A reply naming the user in thousands of groups makes no more
            // rows than a person reads; a line tells how many are left out.
            const size_t listed = std::min(_model->joinedUsers.size(), size_t(maxJoinedRows));
            for (size_t i = 0; i < listed; ++i) {
                const ManagedUser &member = _model->joinedUsers[i];
                if (!first) {
                    auto *line = new QFrame;
                    line->setFixedHeight(1);
                    line->setStyleSheet(QStringLiteral("background: #E5E5EA;"));
                    rows->addWidget(line);
                }
                first = false;
                rows->addWidget(new ManagedUserItem(_model, member, 0, narrow));
            }
            if (_model->joinedUsers.size() > listed) {
                auto *more = new QLabel(tr("… and %n more", nullptr, int(_model->joinedUsers.size() - listed)));
                more->setObjectName(QStringLiteral("moreJoined"));
                more->setAlignment(Qt::AlignCenter);
                more->setFixedHeight(44);
                more->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 15px;"));
                rows->addWidget(more);
            }
            column->addWidget(card);
        }
        column->addStretch(1);
    }
    // The cards that stand in view (and where the page was scrolled to) are
    // made now, the others a slice at a time: a page of hundreds of owned
    // workgroups paints at once and keeps the event loop free.
    if (_cardColumn)
        addCards(scrolled + visibleHeight(), 0);
    // setWidget() deletes the widget it replaces at once. Taking the old one out first and using
    // deleteLater() keeps it alive until control returns to the event loop, in case this runs from
    // a handler inside it.
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(content);
    if (old)
        old->deleteLater();
    _scroll->verticalScrollBar()->setValue(scrolled);
    moreCardsLater();
}

// The viewport can still be small before the first layout, so the page's height is taken when
// larger. That includes the bar, which errs towards a card too many rather than a gap.
int WorkgroupPage::visibleHeight() const { return std::max(_scroll->viewport()->height(), height()); }

// _cardsBuilt is also the index of the next group, so reaching the list's size ends the work.
bool WorkgroupPage::cardsPending() const { return _cardColumn && _cardsBuilt < _model->ownedGroups.size(); }

// Makes cards until the height is filled and the time is used up. A budget of 0 leaves the height
// alone to decide, a height of 0 the time. With a scroll of 300 and a view of 700 the target is
// 1000; cards of 120 plus a spacing of 8 reach 896 after seven and 1024 after the eighth, where it
// stops. The clock is read between cards, so one slow card can overrun.
void WorkgroupPage::addCards(int untilHeight, qint64 budgetNs)
{
    if (!cardsPending())
        return;
    QElapsedTimer clock;
    clock.start();
    // The list ends with a stretch: cards go before it.
    while (cardsPending() && (_cardsHeight < untilHeight || (budgetNs > 0 && clock.nsecsElapsed() < budgetNs))) {
        auto *card = new WorkgroupItem(_model, _model->ownedGroups[_cardsBuilt], _narrowCards, _ports.card);
        // With three cards and the stretch the count is 4, so the next card goes in at index 3.
        _cardColumn->insertWidget(_cardColumn->count() - 1, card);
        // Shown here, within the slice's time, rather than all together in
        // a later turn (the layout would show the slice's cards at once).
        if (_cardColumn->parentWidget() && _cardColumn->parentWidget()->isVisible())
            card->show();
        ++_cardsBuilt;
        _cardsHeight += card->sizeHint().height() + _cardColumn->spacing();
    }
}

// Runs one slice of about 5 ms per timer shot and books the next until no card is left, so input
// and painting get their turn in between.
void WorkgroupPage::moreCardsLater()
{
    if (!cardsPending())
        return;
    QPointer<WorkgroupPage> self(this);
    // If the body is replaced before the timer fires, the numbers differ and this chain ends; the
    // new body starts its own. Without the test both would run side by side.
    const int generation = _bodyGeneration;
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || self->_bodyGeneration != generation)
            return;
        self->addCards(0, cardSliceNs);
        self->moreCardsLater();
    });
}

// Opens the popup for the current tab and acts on its result: a join asks for a refresh, a typed
// name creates the group, and an empty result does nothing.
QCoro::Task<> WorkgroupPage::addOrJoin()
{
    // The model is the page's child, so this pointer turns null when the page goes. After the wait
    // only it and locals may be used, not the page's members.
    QPointer<WorkgroupModel> model(_model);
    const WorkgroupState tab = _model->tab;
    const WorkgroupPopupMenu::Result result = co_await WorkgroupPopupMenu::open(tab, _model);
    if (!model)
        co_return;
    if (result.joined) {
        model->notify();
    } else if (result.group) {
        const ManagedUserGroup group = *result.group;
        co_await model->logic().addWorkgroup(group);
    }
}

// A new size has two separate effects: more room to fill with cards, and perhaps another layout.
// Growing from 590 to 610 crosses the 600 line, so the labels are set again and the body is
// rebuilt at the same scroll position.
void WorkgroupPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A taller window shows cards that were still to come.
    addCards(_scroll->verticalScrollBar()->value() + visibleHeight(), 0);
    // Crossing the wide/narrow line changes labels and row layouts; the
    // lists stay as they are (no fetch).
    if (wide() != _builtWide || (width() < 600) != _builtNarrow) {
        _builtWide = wide();
        _builtNarrow = width() < 600;
        const QString suffix = _builtWide ? QStringLiteral(" ") + tr("Workgroup") : QString();
        _ownedTab->setText(tr("Owned") + suffix);
        _joinedTab->setText(tr("Joined") + suffix);
        const bool owned = _model->tab == WorkgroupState::owned;
        _add->setText(owned ? (_builtWide ? tr("Add Workgroup") : tr("Add"))
                            : (_builtWide ? tr("Join Workgroup") : tr("Join")));
        _endGap->setVisible(_builtWide);
        buildBody();
    }
}

void WorkgroupPage::keyPressEvent(QKeyEvent *event)
{
    // F5 stands in for pull-to-refresh.
    if (event->key() == Qt::Key_F5) {
        _model->notify();
        return;
    }
    // Other keys go on to QWidget, which leaves them to the parent.
    QWidget::keyPressEvent(event);
}
