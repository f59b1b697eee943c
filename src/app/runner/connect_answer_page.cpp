/*
 * Lets the user join entries of two columns by tapping badges or dragging from one to another. The
 * badges only report taps and drops; the page passes them to its ConnectLinks, which holds the
 * pairs and the current pick. When a call there returns true, the pairs are copied into the
 * question's answer state at once, and after every action refresh() brings badges, legends and
 * lines up to date. The dashed line of a running drag is the board's own and never touches the
 * links.
 */
#include "app/runner/connect_answer_page.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/pair.h"
#include "runner/answer_states/point_answer.h"
#include "runner/answer_states/question_exec_result.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace connect_page {

const QColor leftLinked(0x00, 0x7A, 0xFF);
const QColor leftFree(0xC0, 0xDE, 0xFF);
const QColor rightLinked(0x1B, 0xDA, 0x3C);
const QColor rightFree(0xAB, 0xE8, 0xBA);

// Badge size, and its margin on the board.
constexpr int badgeSize = 26;
constexpr int badgeMargin = 10;
constexpr int boardWidth = 250;

// The left badge gets half its size as radius, 26 / 2 = 13, and so becomes a circle; the right one
// stays a square with slightly rounded corners.
QString legendStyle(bool left, bool linked, bool picked)
{
    const QColor fill = left ? (linked ? leftLinked : leftFree) : (linked ? rightLinked : rightFree);
    return QStringLiteral("background:%1;color:%2;border-radius:%3px;font-size:15px;font-weight:500;")
        .arg(fill.name(), picked ? QStringLiteral("white") : QStringLiteral("black"))
        .arg(left ? badgeSize / 2 : 3);
}

QFrame *legendBox()
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("connectLegend"));
    box->setStyleSheet(QStringLiteral("#connectLegend{background:white;border-radius:12px;}"));
    return box;
}

} // namespace connect_page

// ---------------------------------------------------------------- badge

ConnectBadge::ConnectBadge(const QString &key, const QString &label, bool left, QWidget *parent)
    : QAbstractButton(parent), _key(key), _left(left)
{
    setObjectName(left ? QStringLiteral("connectLeftBadge") : QStringLiteral("connectRightBadge"));
    setText(label);
    setFixedSize(connect_page::badgeSize, connect_page::badgeSize);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
}

// Only stores the flags and schedules a repaint; the links are not changed from here.
void ConnectBadge::setState(bool linked, bool picked)
{
    _linked = linked;
    _picked = picked;
    update();
}

// QAbstractButton already handles Space. Return and Enter are sent through click(), so they reach
// the page by the same clicked signal as a tap.
void ConnectBadge::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

namespace connect_page {
// Relies on each badge being a direct child of its board; with another parent the result is null
// and dragging is off.
ConnectBoard *boardOf(QWidget *badge) { return qobject_cast<ConnectBoard *>(badge->parentWidget()); }
// Where a drag starts: the middle of the badge's edge that faces the
// other column.
QPoint dragStart(const ConnectBadge *badge)
{
    // QRect::right() is the last column inside the box, hence the + 1. A left badge at x 10, 26
    // wide, has right() 35, and its drag line starts at 36.
    const QRect box = badge->geometry();
    return badge->isLeft() ? QPoint(box.right() + 1, box.center().y()) : QPoint(box.left(), box.center().y());
}
} // namespace connect_page

// Qt keeps sending moves to the pressed badge after the pointer has left it, so the whole drag is
// followed here. Over the badge itself no line is shown, as a release there would be a tap. The
// point is mapped to the board, which draws the line.
void ConnectBadge::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    ConnectBoard *board = connect_page::boardOf(this);
    if (!board || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (rect().contains(point))
        board->setDragLine(std::nullopt);
    else
        board->setDragLine(QLine(connect_page::dragStart(this), mapTo(board, point)));
}

void ConnectBadge::mouseReleaseEvent(QMouseEvent *event)
{
    ConnectBoard *board = connect_page::boardOf(this);
    const QPoint point = event->position().toPoint();
    // Released on itself it is a tap, as the button does.
    if (!board || event->button() != Qt::LeftButton || rect().contains(point)) {
        if (board)
            board->setDragLine(std::nullopt);
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    // The base class still has to see the release to end its pressed state; outside the badge it
    // emits no click. Its signals may lead to the badge being deleted, so the badge is tested
    // before the board, its parent, is used again.
    QPointer<ConnectBadge> self(this);
    QAbstractButton::mouseReleaseEvent(event);
    if (!self)
        return;
    board->setDragLine(std::nullopt);
    // A drop on empty board finds no badge and changes nothing. Which badges may be joined is left
    // to the receiver of droppedOn().
    ConnectBadge *other = board->badgeAt(mapTo(board, point));
    if (other && other != this)
        emit droppedOn(other);
}

void ConnectBadge::paintEvent(QPaintEvent *)
{
    using namespace connect_page;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _left ? (_linked ? leftLinked : leftFree) : (_linked ? rightLinked : rightFree);
    // The 2 pixel outline is centred on the edge of the box, so one pixel of it lies outside; the
    // inset keeps that pixel within the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The outline of a picked badge wins over the focus outline, so a badge that is both shows
    // only the pick.
    if (_picked)
        painter.setPen(QPen(_left ? leftLinked : rightLinked, 2));
    else if (hasFocus())
        painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1, Qt::DotLine));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (_left)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 3, 3);
    QFont font = painter.font();
    // Labels of more than one character get a smaller font to fit the 26 pixel badge.
    font.setPixelSize(text().size() > 1 ? 11 : 15);
    painter.setFont(font);
    painter.setPen(_linked ? Qt::white : Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- board

ConnectBoard::ConnectBoard(const ConnectLinks &links, QWidget *parent) : QWidget(parent), _links(links)
{
    using namespace connect_page;
    setObjectName(QStringLiteral("connectBoard"));
    // One row takes 26 + 2 * 10 = 46 pixels. The longer column sets the height, so lists of 3 and
    // 2 entries give a board 138 high.
    const int step = badgeSize + 2 * badgeMargin;
    const size_t rows = std::max(links.left().size(), links.right().size());
    setFixedSize(boardWidth, int(rows) * step);
    for (size_t i = 0; i < links.left().size(); ++i) {
        auto *badge = new ConnectBadge(links.left()[i].key, ConnectLinks::leftLabel(int(i)), true, this);
        badge->move(badgeMargin, int(i) * step + badgeMargin);
        _leftBadges.push_back(badge);
    }
    for (size_t i = 0; i < links.right().size(); ++i) {
        auto *badge = new ConnectBadge(links.right()[i].key, ConnectLinks::rightLabel(int(i)), false, this);
        badge->move(boardWidth - badgeMargin - badgeSize, int(i) * step + badgeMargin);
        _rightBadges.push_back(badge);
    }
    // Tab goes down the left column, then down the right one.
    QWidget *before = nullptr;
    for (auto *column : {&_leftBadges, &_rightBadges})
        for (ConnectBadge *badge : *column) {
            if (before)
                setTabOrder(before, badge);
            before = badge;
        }
}

// Searches the left column first, so a key present in both columns yields the left badge.
ConnectBadge *ConnectBoard::badge(const QString &key) const
{
    for (auto *column : {&_leftBadges, &_rightBadges})
        for (ConnectBadge *badge : *column)
            if (badge->key() == key)
                return badge;
    return nullptr;
}

// Works the lines out anew from the pairs and the badge positions, so nothing has to be kept in
// step. A pair with an unknown key, or with a key on the wrong side, gets no line. Joining the two
// first rows goes from (36, 23) to (215, 23): 10 + 26 on the left, 250 - 10 - 26 + 1 on the right,
// 10 + 13 down.
std::vector<QLine> ConnectBoard::lines() const
{
    std::vector<QLine> out;
    for (const Pair &pair : _links.pairs()) {
        const ConnectBadge *left = badge(pair.leftKey);
        const ConnectBadge *right = badge(pair.rightKey);
        if (!left || !right || !left->isLeft() || right->isLeft())
            continue;
        const QRect from = left->geometry();
        const QRect to = right->geometry();
        out.emplace_back(QPoint(from.x() + from.width(), from.y() + from.height() / 2),
                         QPoint(to.x() + 1, to.y() + to.height() / 2));
    }
    return out;
}

// Takes board coordinates. Badges in a column are 20 pixels apart, and a point in such a gap gives
// null.
ConnectBadge *ConnectBoard::badgeAt(const QPoint &point) const
{
    for (auto *column : {&_leftBadges, &_rightBadges})
        for (ConnectBadge *badge : *column)
            if (badge->geometry().contains(point))
                return badge;
    return nullptr;
}

// No value removes the line. An unchanged line is dropped here, which spares a repaint on moves
// that make no difference.
void ConnectBoard::setDragLine(std::optional<QLine> line)
{
    if (line == _dragLine)
        return;
    _dragLine = line;
    update();
}

void ConnectBoard::paintEvent(QPaintEvent *)
{
    // Child widgets are painted after their parent, so the badges lie above the lines. The drag
    // line is drawn first and passes under the finished links.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_dragLine) {
        painter.setPen(QPen(QColor(0x8E, 0x8E, 0x93), 2, Qt::DashLine));
        painter.drawLine(*_dragLine);
    }
    for (const QLine &line : lines()) {
        const QRect span = QRect(line.p1(), line.p2()).normalized();
        QLinearGradient shade(span.topLeft(), span.bottomRight());
        shade.setColorAt(0, connect_page::leftLinked);
        shade.setColorAt(1, connect_page::rightLinked);
        painter.setPen(QPen(QBrush(shade), 2));
        painter.drawLine(line);
    }
}

// ---------------------------------------------------------------- page

namespace {
// Called while the page's members are being initialised, which works because the base class has
// already set state(). A state that is null or of another kind gives empty links, and the page
// then shows no entries.
ConnectLinks linksOf(const QuestionResultPtr &state)
{
    auto connect = std::dynamic_pointer_cast<ConnectQuestionExecResult>(state);
    if (!connect)
        return ConnectLinks({}, {});
    ConnectLinks links(connect->leftAnswers, connect->rightAnswers);
    links.restore(connect->pairs);
    // What the page shows is what counts: links dropped here are not kept.
    connect->pairs = links.pairs();
    return links;
}
} // namespace

ExecConnectQuestionsPage::ExecConnectQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent), _links(linksOf(state()))
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Fills one column's legend. The labels are stored in the order of the links' entries, and
    // refresh() depends on that match when it pairs them by index.
    auto legend = [&](bool left) {
        QFrame *box = connect_page::legendBox();
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(14, 10, 14, 10);
        rows->setSpacing(8);
        const std::vector<PointAnswer> &items = left ? _links.left() : _links.right();
        for (size_t i = 0; i < items.size(); ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *badge = new QLabel(left ? ConnectLinks::leftLabel(int(i)) : ConnectLinks::rightLabel(int(i)));
            badge->setObjectName(left ? QStringLiteral("connectLeftLegendBadge")
                                      : QStringLiteral("connectRightLegendBadge"));
            badge->setFixedSize(connect_page::badgeSize, connect_page::badgeSize);
            badge->setAlignment(Qt::AlignCenter);
            row->addWidget(badge, 0, Qt::AlignTop);
            auto *text = new QLabel(items[i].text);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color:black;font-size:17px;"));
            row->addWidget(text, 1);
            rows->addLayout(row);
            (left ? _leftLegend : _rightLegend).push_back(badge);
        }
        column->addWidget(box);
    };
    legend(true);
    legend(false);
    _board = new ConnectBoard(_links);
    column->addWidget(_board, 0, Qt::AlignHCenter);
    for (ConnectBadge *badge : _board->leftBadges())
        connect(badge, &QAbstractButton::clicked, this, [this, key = badge->key()] { tapLeft(key); });
    for (ConnectBadge *badge : _board->rightBadges())
        connect(badge, &QAbstractButton::clicked, this, [this, key = badge->key()] { tapRight(key); });
    // Both columns are connected, so a drag may start on either side; join() gets the keys in the
    // direction of the drag.
    for (auto *column : {&_board->leftBadges(), &_board->rightBadges()})
        for (ConnectBadge *badge : *column)
            connect(badge, &ConnectBadge::droppedOn, this,
                    [this, key = badge->key()](ConnectBadge *other) { join(key, other->key()); });
    setAnswerArea(area);
    // Has to come last, since it needs the board and both legends and gives the legend badges
    // their first colours.
    refresh();
}

// The pairs are stored only when the links return true, but the page is redrawn in any case,
// because a tap can also change just the pick. Storing at once means that Next finds the pairs in
// the state.
void ExecConnectQuestionsPage::tapLeft(const QString &key)
{
    if (_links.tapLeft(key))
        if (auto connect = std::dynamic_pointer_cast<ConnectQuestionExecResult>(state()))
            connect->pairs = _links.pairs();
    refresh();
}

void ExecConnectQuestionsPage::tapRight(const QString &key)
{
    if (_links.tapRight(key))
        if (auto connect = std::dynamic_pointer_cast<ConnectQuestionExecResult>(state()))
            connect->pairs = _links.pairs();
    refresh();
}

void ExecConnectQuestionsPage::join(const QString &from, const QString &to)
{
    if (_links.join(from, to))
        if (auto connect = std::dynamic_pointer_cast<ConnectQuestionExecResult>(state()))
            connect->pairs = _links.pairs();
    refresh();
}

// Derives all colours from the links and keeps no display state of its own, so calling it again
// does no harm. The lines need the final update() of the board, as setState() repaints only the
// badges.
void ExecConnectQuestionsPage::refresh()
{
    auto picked = [this](const QString &key) {
        return _links.selectedLeft() == key || _links.selectedRight() == key;
    };
    for (auto *column : {&_board->leftBadges(), &_board->rightBadges()})
        for (ConnectBadge *badge : *column)
            badge->setState(_links.linked(badge->key()), picked(badge->key()));
    for (size_t i = 0; i < _leftLegend.size(); ++i) {
        const QString &key = _links.left()[i].key;
        _leftLegend[i]->setStyleSheet(connect_page::legendStyle(true, _links.linked(key), picked(key)));
    }
    for (size_t i = 0; i < _rightLegend.size(); ++i) {
        const QString &key = _links.right()[i].key;
        _rightLegend[i]->setStyleSheet(connect_page::legendStyle(false, _links.linked(key), picked(key)));
    }
    _board->update();
}
