#pragma once

#include "app/studio/results/question_results_tab_logic.h"

#include <QWidget>

class QToolButton;
class QuestionResultListBox;
class QuestionsHomeLogic;
class StudioAppBar;
class StudioTabRow;

// The results tab of the studio: the latest result summaries of the user's
// published exams and questionnaires, each row with a button that downloads
// that book's results; a refresh button asks the server again. Each list is
// drawn anew whenever its holder changes.
class QuestionResultsTab : public QWidget {
    Q_OBJECT
public:
    explicit QuestionResultsTab(QuestionsHomeLogic &home, QWidget *parent = nullptr);

    QuestionResultsTabLogic &logic() { return _logic; }
    void refresh();

    StudioAppBar *appBar() const { return _bar; }
    StudioTabRow *tabRow() const { return _tabs; }
    QToolButton *refreshButton() const { return _refresh; }
    QuestionResultListBox *examList() const { return _exams; }
    QuestionResultListBox *questionnaireList() const { return _questionnaires; }

signals:
    void menuRequested();

private:
    QuestionResultsTabLogic _logic;
    StudioAppBar *_bar = nullptr;
    StudioTabRow *_tabs = nullptr;
    QToolButton *_refresh = nullptr;
    QuestionResultListBox *_exams = nullptr;
    QuestionResultListBox *_questionnaires = nullptr;
};
