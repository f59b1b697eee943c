#include "app/shell/studio_routes.h"

#include "app/kit/navigator.h"
#include "app/shell/state_scope.h"
#include "app/studio/question_book_page.h"

#include <QPointer>

QString StudioRoutes::questionBookPage() { return QStringLiteral("/questionBook"); }

void StudioRoutes::install(Navigator &navigator, StateScope &scope)
{
    QPointer<StateScope> guard(&scope);
    navigator.registerRoute(questionBookPage(), [guard]() -> QWidget * {
        if (!guard)
            return nullptr;
        return new QuestionBookPage(*guard);
    });
}
