#pragma once

#include "app/session/studio_ports.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;
class QuestionsHomeLogic;
class QuestionsTab;
class StateScope;
class QuestionBooksTab;
class QuestionResultsTab;

// The question studio, one of the main pages: the view the view state names
// (the question list and its edit view, the question books and their edit
// view, the results), redrawn whenever a holder it shows
// changes. Each drawing asks the studio model to take the global model,
// reload the lists when that is pending, and size itself to the window.
class QuestionsHomePage : public QWidget {
    Q_OBJECT
public:
    // scope: the window's root scope of named state holders; globalModel:
    // the global model the studio model observes; ports: what the studio
    // reaches outside itself (the shell's wiring hands them in).
    QuestionsHomePage(StateScope &scope, QObject *globalModel, StudioPorts ports, QWidget *parent = nullptr);
    ~QuestionsHomePage() override;

    QuestionsHomeLogic &logic() { return *_home; }
    QuestionsTab *questionsTab() const { return _questions; }
    QuestionBooksTab *booksTab() const { return _books; }
    QuestionResultsTab *resultsTab() const { return _results; }
    // The widget of the view shown now.
    QWidget *shownView() const;

signals:
    void menuRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Coalesces the redraws that one turn of the event loop asks for.
    void scheduleDraw();
    void draw();
    // Shows and draws the tab of the current view state; reads nothing.
    void showView();
    static void makeListsWithoutReload(StateScope &scope);

    std::unique_ptr<QuestionsHomeLogic> _home;
    QPointer<StateScope> _scope;
    QStackedLayout *_stack = nullptr;
    QuestionsTab *_questions = nullptr;
    QuestionBooksTab *_books = nullptr;
    QuestionResultsTab *_results = nullptr;
    bool _drawPending = false;
};
