#pragma once

#include "questions/question.h"
#include "questions/question_book.h"
#include "questions/question_type.h"
#include "app/session/studio_ports.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class StateScope;

// The studio page's frame: which view the view state names, the tab row,
// the search filters, and what each drawing asks of the studio model. Plain
// C++ over the root scope's holders, so it is tested without the page.
class QuestionsHomeLogic {
public:
    // globalModel: the window's global model (observed by the studio model
    // from the first drawing on); may be null in tests of the frame alone.
    // ports: what the studio's tabs reach outside the studio.
    QuestionsHomeLogic(StateScope &scope, QObject *globalModel, StudioPorts ports);

    StateScope &scope() const { return _scope; }
    const StudioPorts &ports() const { return _ports; }
    QuestionsViewState viewState() const;

    // The tab a view highlights; none for the two edit views (no tab row).
    static std::optional<QuestionsTabState> tabFor(QuestionsViewState view);
    // The view a tab button shows.
    static QuestionsViewState viewFor(QuestionsTabState tab);
    // Another tab than the highlighted one switches the view; the
    // highlighted one does nothing.
    void tapTab(QuestionsTabState tab);

    // What every drawing of the page asks of the studio model: take the
    // global model (first time only), reload the lists when that is pending,
    // and size the book grid for the window.
    void draw(const QSizeF &window);

    // Case-sensitive substring test; an empty filter matches everything.
    static bool matches(const std::optional<QString> &text, const QString &filter);
    // The rows of the question list the question views show, in list order:
    // those whose description holds the question search text.
    std::vector<int> filteredQuestions() const;
    // The rows of the book list whose title holds the book search text.
    std::vector<int> filteredQuestionBooks() const;

private:
    StateScope &_scope;
    QPointer<QObject> _globalModel;
    StudioPorts _ports;
};
