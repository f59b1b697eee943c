#pragma once

#include <QListView>

class QuestionCardDelegate;

// The scrolling list of question cards. A click on a card, or Enter or
// Space on the current one, reports the card's question id.
class QuestionListView : public QListView {
    Q_OBJECT
public:
    explicit QuestionListView(QWidget *parent = nullptr);

    QuestionCardDelegate *cardDelegate() const { return _delegate; }
    // The rectangle of a row's cell in the viewport (tests).
    QRect cellRect(int row) const;

signals:
    void cardTapped(const QString &questionId);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QuestionCardDelegate *_delegate;
};
