/*
 * Lists access codes in a small box and hands the one picked back to the coroutine that opened it.
 * open() puts the popup in a PopupGroupRoute and waits; a tap emits chosen, the constructor's
 * connection closes the route with that value, and open() turns the value back into an optional.
 * Rows and box height are both derived from _codes, so a change to _codes has to be followed by
 * rebuild() and a new placement, as removeCode() does. Shared looks and mouse handling hang on
 * object names and a "code" property set on the row widgets.
 */
#include "app/sharing/access_code_list_popup.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/dialogs/popup_group_route.h"
#include "app/sharing/share_visuals.h"
#include "base/async.h"
#include "sharing/share_dialog_state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Room around the box for its shadow.
constexpr int popupShadow = 4;
// Width of the left cell. The mark and the delete button both take it, so the codes line up
// whichever of the two a row has.
constexpr int popupCell = 52;

// Makes a label that lets mouse events through to the row beneath, where the event filter waits
// for them. Plain text keeps a code that contains markup characters from being rendered as rich
// text.
QLabel *popupText(const QString &text, Qt::Alignment alignment, const QString &style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

AccessCodeListPopup::AccessCodeListPopup(QWidget *anchorContext, std::vector<AccessCodeBean> codes,
                                         std::optional<QString> currentCode, Remove remove, OtherBooks otherBooks,
                                         QWidget *parent)
    : QWidget(parent), _anchor(anchorContext), _codes(std::move(codes)), _current(std::move(currentCode)),
      _remove(std::move(remove)), _otherBooks(std::move(otherBooks))
{
    setObjectName(QStringLiteral("accessCodeList"));
    // The margin for the shadow and the rounded corners must let the page show through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(popupShadow, popupShadow, popupShadow, popupShadow);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("accessCodeRows"));
    _list->setStyleSheet(QStringLiteral("#accessCodeRows { background: transparent; }"));
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    scroll->setWidget(_list);
    // The viewport has to stay unfilled as well, or its background would cover the white box that
    // paintEvent() draws.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Needs _list and _rows, so it comes after both are set up.
    rebuild();
    // Shown in a popup route, a choice closes it.
    connect(this, &AccessCodeListPopup::chosen, this, [this](std::optional<QString> code) {
        // An invalid QVariant stands for "no code", which open() tells apart with isValid(). Under
        // any other parent nothing is closed and the signal only reaches its other listeners.
        if (auto *route = qobject_cast<PopupGroupRoute *>(parentWidget()))
            route->closeWith(code ? QVariant(*code) : QVariant());
    });
}

// A removeCode() still waiting for its answer holds a copy of this flag and learns from it that
// the members are gone.
AccessCodeListPopup::~AccessCodeListPopup() { *_alive = false; }

// Counts what rebuild() lays out: one line when there are no codes, otherwise the listed rows plus
// one for the "more" line, with a 1 pixel divider between neighbours. Three codes need 3 * 44 + 2
// = 134; six would need 269 and are cut to 260, after which the list scrolls.
int AccessCodeListPopup::boxHeight() const
{
    const int listed = int(std::min(_codes.size(), size_t(maxRows)));
    const int rows = _codes.empty() ? 1 : listed + (int(_codes.size()) > listed ? 1 : 0);
    // Rows and the dividers between them.
    return std::min(maxHeight, rows * rowHeight + std::max(0, rows - 1));
}

QRect AccessCodeListPopup::placement(QSize routeSize, QPoint routeOrigin) const
{
    QRect anchor(routeSize.width() - boxWidth, 0, boxWidth, 0);
    if (_anchor)
        anchor = QRect(_anchor->mapToGlobal(QPoint(0, 0)) - routeOrigin, _anchor->size());
    // With an anchor at left 300 and 400 wide, the box starts at 300 + 400 - 270 = 430.
    QRect box(anchor.left() + anchor.width() - 270, anchor.top() + 44, boxWidth, boxHeight());
    // Kept inside the route.
    box.moveLeft(std::clamp(box.left(), popupShadow, std::max(popupShadow, routeSize.width() - boxWidth - popupShadow)));
    // As for the left edge, the inner max keeps the upper bound from dropping below the lower one,
    // which std::clamp does not allow. In a route 100 high with a box of 134 the bound would be
    // -38; it becomes 4 and the box starts there.
    box.moveTop(std::clamp(box.top(), popupShadow, std::max(popupShadow, routeSize.height() - box.height() - popupShadow)));
    // The widget is larger than the box by the shadow on each side, 268 wide for a box of 260; the
    // layout margins take the same amount off again.
    return box.adjusted(-popupShadow, -popupShadow, popupShadow, popupShadow);
}

// Finds a row by the "code" property rebuild() gave it. If several rows carry the same code, the
// first one found is returned.
QWidget *AccessCodeListPopup::row(const QString &code) const
{
    for (QWidget *w : _list->findChildren<QWidget *>(QStringLiteral("accessCodeRow"), Qt::FindDirectChildrenOnly))
        if (w->property("code").toString() == code)
            return w;
    return nullptr;
}

QPushButton *AccessCodeListPopup::deleteButton(const QString &code) const
{
    QWidget *line = row(code);
    // Null both when the code has no row and when its row has the mark cell in place of the
    // button.
    return line ? line->findChild<QPushButton *>(QStringLiteral("deleteAccessCode")) : nullptr;
}

QWidget *AccessCodeListPopup::emptyLine() const
{
    return _list->findChild<QWidget *>(QStringLiteral("noAccessCode"), Qt::FindDirectChildrenOnly);
}

QWidget *AccessCodeListPopup::otherBooksNote(const QString &code) const
{
    QWidget *line = row(code);
    return line ? line->findChild<QWidget *>(QStringLiteral("otherBooks")) : nullptr;
}

QWidget *AccessCodeListPopup::moreLine() const
{
    return _list->findChild<QWidget *>(QStringLiteral("moreAccessCodes"), Qt::FindDirectChildrenOnly);
}

int AccessCodeListPopup::rowsShown() const
{
    return int(_list->findChildren<QWidget *>(QStringLiteral("accessCodeRow"), Qt::FindDirectChildrenOnly).size());
}

// Throws away the rows and lays them out again from _codes, _current and _otherBooks. It does not
// resize the popup; the caller has to do that when the number of codes changed.
void AccessCodeListPopup::rebuild()
{
    while (QLayoutItem *item = _rows->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget in it, so each is disposed of
        // separately; the stretch at the end has no widget. deleteLater() is needed because a
        // delete button may still be in the middle of its clicked signal when this runs, and
        // hide() takes the old row off screen until then.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_codes.empty()) {
        auto *line = popupText(ShareDialogState::noCodeText(), Qt::AlignCenter, QStringLiteral("font-size: 15px;"));
        line->setObjectName(QStringLiteral("noAccessCode"));
        // Undoes what popupText() set: here the label itself is the thing tapped, so it must
        // receive the mouse events its filter looks for.
        line->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        line->setFixedHeight(rowHeight);
        line->installEventFilter(this);
        _rows->addWidget(line);
    }
    // A reply of thousands of codes makes no more rows than a person reads.
    const size_t listed = std::min(_codes.size(), size_t(maxRows));
    for (size_t i = 0; i < listed; ++i) {
        const AccessCodeBean &bean = _codes[i];
        // A bean without a code is treated as having an empty one, the same way removeCode()
        // compares them.
        const QString code = bean.code.value_or(QString());
        if (i > 0)
            _rows->addWidget(shareDivider(popupCell));
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("accessCodeRow"));
        // row() and eventFilter() read the code back from here.
        line->setProperty("code", code);
        line->setFixedHeight(rowHeight);
        line->setCursor(Qt::PointingHandCursor);
        line->installEventFilter(this);
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 0, 4, 0);
        cells->setSpacing(0);
        const bool current = _current && *_current == code;
        const bool used = !bean.usedBy.isEmpty();
        // A code in use or currently chosen gets no delete button. Only the current one shows the
        // check; a code that is merely in use gets an empty cell of the same width.
        if (used || current) {
            auto *mark = new QLabel;
            mark->setObjectName(QStringLiteral("currentMark"));
            mark->setFixedWidth(popupCell);
            mark->setAlignment(Qt::AlignCenter);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (current)
                mark->setPixmap(controlIcon(QStringLiteral(":/icons/check.svg"), 20, QColor(0x0A, 0x7A, 0xFF)));
            cells->addWidget(mark);
        } else {
            auto *remove = new QPushButton;
            remove->setObjectName(QStringLiteral("deleteAccessCode"));
            remove->setFixedSize(popupCell, rowHeight);
            remove->setFlat(true);
            remove->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/delete.svg"), 18, QColor(0xE5, 0x39, 0x35))));
            remove->setToolTip(tr("Delete"));
            remove->setAccessibleName(tr("Delete"));
            // The code is captured by value because the bean it came from is erased once the
            // removal succeeds. A slot cannot await, so the task is started and left to run by
            // itself.
            connect(remove, &QPushButton::clicked, this, [this, code] { fireAndForget(removeCode(code)); });
            cells->addWidget(remove);
        }
        // A code missing from the hash gives 0 and so no note. Rows without a delete button skip
        // the lookup, since the note is only about deleting.
        const int others = used || current ? 0 : _otherBooks.value(code);
        if (others > 0) {
            // Deleting the code takes it off those books as well.
            auto *texts = new QVBoxLayout;
            texts->setContentsMargins(0, 2, 0, 2);
            texts->setSpacing(0);
            texts->addWidget(popupText(code, Qt::AlignCenter, QStringLiteral("font-size: 15px;")));
            auto *note = popupText(tr("Deleting it stops sharing %n other book(s)", nullptr, others), Qt::AlignCenter,
                                   QStringLiteral("color: #E53935; font-size: 11px;"));
            note->setObjectName(QStringLiteral("otherBooks"));
            texts->addWidget(note);
            cells->addLayout(texts, 1);
        } else {
            cells->addWidget(popupText(code, Qt::AlignCenter, QStringLiteral("font-size: 17px;")), 1);
        }
        if (used) {
            // The same word in every language.
            auto *using_ = popupText(QStringLiteral("%1 using").arg(bean.usedBy.size()), Qt::AlignRight | Qt::AlignVCenter,
                                     QStringLiteral("color: #8E8E93; font-size: 13px;"));
            using_->setObjectName(QStringLiteral("usedBy"));
            cells->addWidget(using_);
        }
        auto *arrow = new QToolButton;
        arrow->setObjectName(QStringLiteral("chooseAccessCode"));
        arrow->setAutoRaise(true);
        arrow->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/chevron_right.svg"), 16, QColor(0xC7, 0xC7, 0xCC))));
        arrow->setAccessibleName(code);
        // The button takes its own clicks, so they don't arrive at the row's event filter and the
        // signal is emitted here as well. For the same reason a click on the delete button doesn't
        // choose the row.
        connect(arrow, &QToolButton::clicked, this, [this, code] { emit chosen(code); });
        cells->addWidget(arrow);
        _rows->addWidget(line);
    }
    if (_codes.size() > listed) {
        _rows->addWidget(shareDivider(popupCell));
        // With 2500 codes, 100 have rows and this says 2400. No event filter is installed on it,
        // so tapping it chooses nothing.
        auto *more = popupText(tr("… and %n more", nullptr, int(_codes.size() - listed)), Qt::AlignCenter,
                               QStringLiteral("color: #8E8E93; font-size: 15px;"));
        more->setObjectName(QStringLiteral("moreAccessCodes"));
        more->setFixedHeight(rowHeight);
        _rows->addWidget(more);
    }
    // Takes up spare height so that the rows stay at the top.
    _rows->addStretch(1);
}

// Asks the callback to delete the code and changes the list only after it answered true. The code
// is taken by value so that it lives in the coroutine while that is suspended.
QCoro::Task<> AccessCodeListPopup::removeCode(QString code)
{
    // Both copies are made before the wait, as the popup can be closed during it. The flag tells
    // whether members may still be touched, and the copied callback keeps its captures alive while
    // its own task runs.
    const std::shared_ptr<bool> alive = _alive;
    const Remove remove = _remove;
    if (!remove)
        co_return;
    const bool removed = co_await remove(code);
    // A refused deletion leaves the row as it was.
    if (!*alive || !removed)
        co_return;
    // Takes out every entry with this code, duplicates included.
    std::erase_if(_codes, [&](const AccessCodeBean &bean) { return bean.code.value_or(QString()) == code; });
    rebuild();
    // The box shrinks with its rows: going from four codes to three takes it from 179 to 134. The
    // position is worked out again too, as it depends on the height.
    if (QWidget *route = parentWidget())
        setGeometry(placement(route->size(), route->mapToGlobal(QPoint(0, 0))));
}

// Turns a left-button release on a row or on the empty line into chosen, and consumes the event.
// Everything else goes on to the base class.
bool AccessCodeListPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->objectName() == QLatin1String("noAccessCode")) {
            emit chosen(std::nullopt);
            return true;
        }
        if (w && w->objectName() == QLatin1String("accessCodeRow")) {
            emit chosen(w->property("code").toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AccessCodeListPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(popupShadow, popupShadow, -popupShadow, -popupShadow);
    // A soft grey shadow, then the white box with its thin border.
    for (int i = popupShadow; i > 0; --i) {
        // The rings shrink from 4 pixels beyond the box to 1. Being nearly transparent, they add
        // up where they overlap, so the shadow is darkest at the box and fades outwards.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x80, 0x80, 0x80, 12));
        painter.drawRoundedRect(box.adjusted(-i, -i + 1, i, i + 1), 4 + i, 4 + i);
    }
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
    painter.drawRoundedRect(box, 4, 4);
}

QCoro::Task<std::optional<QString>> AccessCodeListPopup::open(QWidget *anchorContext, std::vector<AccessCodeBean> codes,
                                                              std::optional<QString> currentCode, Remove remove,
                                                              Navigator *navigator, OtherBooks otherBooks)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    // Without a navigator there is nowhere to show the list, and the caller gets the same answer
    // as for a list closed without a choice.
    if (!nav)
        co_return std::nullopt;
    auto *popup = new AccessCodeListPopup(anchorContext, std::move(codes), std::move(currentCode), std::move(remove),
                                          std::move(otherBooks));
    // The placement callback keeps a guarded pointer and falls back to the origin (0, 0) if the
    // navigator is gone when it is called.
    QPointer<Navigator> host = nav;
    const auto place = [popup, host](QSize size) {
        return popup->placement(size, host ? host->mapToGlobal(QPoint(0, 0)) : QPoint());
    };
    const QVariant value = co_await PopupGroupRoute::open(popup, place, nav);
    // Validity decides, not emptiness, so a tapped row whose code is empty still counts as a
    // choice.
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}
