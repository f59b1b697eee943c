/*
 * Binds the question book route to a builder that makes a new page on the root scope, or gives
 * null once that scope is gone.
 */
#include "app/shell/studio_wiring.h"

#include "app/kit/navigator.h"
#include "app/session/state_scope.h"
#include "app/session/studio_routes.h"
#include "app/studio/bookpage/question_book_page.h"

#include <QPointer>

void StudioWiring::installRoutes(Navigator &navigator, StateScope &scope)
{
    QPointer<StateScope> guard(&scope);
    navigator.registerRoute(StudioRoutes::questionBookPage(), [guard]() -> QWidget * {
        if (!guard)
            return nullptr;
        return new QuestionBookPage(*guard);
    });
}
