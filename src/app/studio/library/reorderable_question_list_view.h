#pragma once

#include <QListView>

class QuestionBookDialogModel;
class ReorderableQuestionPicker;

// The list of a dialog that ticks questions (add-questions, export): one
// painted row per offered question the filter lets through. A click, Space
// or Enter on a row flips its tick.
class ReorderableQuestionListView : public QListView {
    Q_OBJECT
public:
    ReorderableQuestionListView(ReorderableQuestionPicker &picker, const QColor &background,
                                QWidget *parent = nullptr);

    QuestionBookDialogModel *questionModel() const { return _model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggle(const QModelIndex &index);

    ReorderableQuestionPicker &_picker;
    QuestionBookDialogModel *_model;
};
