#pragma once

#include "app/runner/abstract_exec_question_page.h"

#include <vector>

class ChoiceRow;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;

// Select: any number of candidates, in stored order; every tap is written
// into the answer state at once.
class ExecSelectQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecSelectQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    const std::vector<ChoiceRow *> &rows() const { return _rows; }
    void toggle(int row);

private:
    void refresh();
    std::vector<ChoiceRow *> _rows;
};

// Scale: a slider of the whole numbers 1 to 10, starting at the value the
// answer state holds.
class ExecScaleQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecScaleQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    QSlider *slider() const { return _slider; }

protected:
    void writeAnswer() override;

private:
    void showValue(int value);
    QSlider *_slider = nullptr;
    std::vector<QLabel *> _numbers;
};

// Selective: the candidates as radio rows, check-box rows or a drop-down list
// by the question's subtype; the candidates preset in the editor start
// selected.
class ExecSelectiveQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecSelectiveQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    // The form shown: "Radio", "CheckBox" or "DropDown". An empty or unknown
    // subtype shows radio rows.
    QString form() const { return _form; }
    const std::vector<ChoiceRow *> &rows() const { return _rows; }
    QComboBox *dropDown() const { return _dropDown; }
    void toggle(int row);
    // Width of the drop-down field: 25 per character of the longest
    // candidate plus 54, or 200 when every candidate is empty.
    static int dropDownWidth(const Question &question);

private:
    void refresh();
    QString _form;
    std::vector<ChoiceRow *> _rows;
    QComboBox *_dropDown = nullptr;
};

// FreeText: a growing text field; every change, emptying it included, is
// written into the answer state.
class ExecFreeTextQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecFreeTextQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    QPlainTextEdit *field() const { return _field; }

protected:
    void writeAnswer() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    QPlainTextEdit *_field = nullptr;
};

// A question whose answer page this program does not have yet: says so and
// lets the user go on (the question counts as skipped).
class ExecUnavailableQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecUnavailableQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);

protected:
    bool answerable() const override { return false; }
};
