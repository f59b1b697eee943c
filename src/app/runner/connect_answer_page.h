#pragma once

#include "app/runner/abstract_exec_question_page.h"
#include "runner/exec_answer_rules.h"

#include <QAbstractButton>

#include <optional>

#include <vector>

class QLabel;
class ConnectBoard;

// A badge of the Connect board: a circle with the number of a left item or
// a rounded square with the letter of a right item, filled darker when the
// item is linked and bordered while it is picked. Tab reaches it; Space or
// Enter taps it.
class ConnectBadge : public QAbstractButton {
    Q_OBJECT
public:
    ConnectBadge(const QString &key, const QString &label, bool left, QWidget *parent = nullptr);
    QString key() const { return _key; }
    bool isLeft() const { return _left; }
    void setState(bool linked, bool picked);
    bool linked() const { return _linked; }
    bool picked() const { return _picked; }
    QSize sizeHint() const override { return {26, 26}; }

signals:
    // Pressed here and released over another badge of the board.
    void droppedOn(ConnectBadge *other);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _key;
    bool _left;
    bool _linked = false;
    bool _picked = false;
};

// The board: the left badges down its left edge, the right badges down its
// right edge, and a line under them for every link.
class ConnectBoard : public QWidget {
    Q_OBJECT
public:
    explicit ConnectBoard(const ConnectLinks &links, QWidget *parent = nullptr);
    const std::vector<ConnectBadge *> &leftBadges() const { return _leftBadges; }
    const std::vector<ConnectBadge *> &rightBadges() const { return _rightBadges; }
    ConnectBadge *badge(const QString &key) const;
    // The lines drawn: start at the middle of the left badge's right edge,
    // end one unit inside the middle of the right badge's left edge. A link
    // whose badge is missing draws nothing.
    std::vector<QLine> lines() const;
    // The badge under a point of the board; null where there is none.
    ConnectBadge *badgeAt(const QPoint &point) const;
    // The line that follows a drag from a badge to the pointer; none
    // after the drag.
    void setDragLine(std::optional<QLine> line);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ConnectLinks &_links;
    std::optional<QLine> _dragLine;
    std::vector<ConnectBadge *> _leftBadges;
    std::vector<ConnectBadge *> _rightBadges;
};

// Connect: the left texts numbered in stored order, the right texts lettered
// in the run's shuffled order, and the board on which a left badge and a
// right badge tapped in turn are linked. The picks belong to this question
// only; every link is written into the answer state at once.
class ExecConnectQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecConnectQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);

    const ConnectLinks &links() const { return _links; }
    ConnectBoard *board() const { return _board; }
    // The legend badges, in the legends' order.
    const std::vector<QLabel *> &leftLegend() const { return _leftLegend; }
    const std::vector<QLabel *> &rightLegend() const { return _rightLegend; }

    void tapLeft(const QString &key);
    void tapRight(const QString &key);
    // A drag from one badge to a badge of the other column links the two.
    void join(const QString &from, const QString &to);

private:
    void refresh();
    ConnectLinks _links;
    ConnectBoard *_board = nullptr;
    std::vector<QLabel *> _leftLegend;
    std::vector<QLabel *> _rightLegend;
};
