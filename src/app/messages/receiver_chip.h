#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// One receiver as a chip: a chosen receiver is light blue with a blue
// border, a candidate of the receiver search white with a grey border. A
// workgroup carries the group picture before its name. The name is cut with
// an ellipsis when the chip is narrower than it.
class ReceiverChip : public QWidget {
    Q_OBJECT
public:
    enum class Kind { chosen, candidate };

    ReceiverChip(Kind kind, const QString &name, bool group, QWidget *parent = nullptr);

    // The chip's remove mark (chosen chips in the compose view); a tap on it
    // emits removeRequested.
    void addRemoveMark();
    // Draws every occurrence of `part` in the name in bold and larger
    // (case-sensitive), as the receiver search marks what was typed.
    void markPart(const QString &part);

    QString name() const { return _name; }
    bool isGroup() const { return _group; }
    QLabel *label() const { return _label; }
    QToolButton *removeMark() const { return _remove; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void removeRequested();
    // A tap anywhere on a candidate chip.
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showName();

    Kind _kind;
    QString _name;
    QString _marked;
    bool _group;
    QLabel *_icon = nullptr;
    QLabel *_label = nullptr;
    QToolButton *_remove = nullptr;
};
