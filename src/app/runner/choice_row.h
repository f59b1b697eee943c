#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// One candidate of an answer page: a white rounded box 56 high with a state
// icon and the candidate's text on one line, cut with an ellipsis. A click,
// Space or Enter toggles it.
class ChoiceRow : public QFrame {
    Q_OBJECT
public:
    ChoiceRow(const QString &text, QWidget *parent = nullptr);
    void setIcon(const QString &asset);
    QString text() const { return _text; }
    // The text as drawn (with its ellipsis when cut).
    QString shownText() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString _text;
    QLabel *_icon;
    QLabel *_label;
};
