#pragma once

#include <QListView>

#include <functional>

class QuestionBookCardDelegate;

// The list of the question book page. In edit mode a row moves when it is
// dragged by its handle, or with Ctrl+Up and Ctrl+Down on the current row;
// exam rows carry their points fields.
class QuestionBookQuestionView : public QListView {
    Q_OBJECT
public:
    explicit QuestionBookQuestionView(QWidget *parent = nullptr);

    QuestionBookCardDelegate *cardDelegate() const { return _delegate; }
    // Moves a row of the edit list (from, to: positions in the list).
    std::function<void(int from, int to)> onReorder;

    void setEditMode(bool edit);
    bool editMode() const { return _edit; }
    bool dragging() const { return _dragRow >= 0; }
    QRect cellRect(int row) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The points fields of the exam rows (edit mode), opened anew after the
    // rows were reset.
    void openFields();
    void moveRow(int from, int to);

    QuestionBookCardDelegate *_delegate;
    bool _edit = false;
    int _dragRow = -1;
};
