#pragma once

#include <QCoroTask>
#include <QString>

class Navigator;
class StateScope;

// The studio's pages that other pages open by name. The books tab opens the
// question book page with
//     scope.currentQuestionBookProvider.set(book);
//     StudioRoutes::open(StudioRoutes::questionBookPage());
namespace StudioRoutes {

// The question book page: it draws the book held by the root scope's
// currentQuestionBookProvider.
QString questionBookPage();

// Pushes the page of the named route and completes once it has closed; says
// "This function is not available yet." when no page is registered for it.
QCoro::Task<> open(QString name);

// Registers the routes on the navigator; the pages use the window's root
// scope, which outlives them.
void install(Navigator &navigator, StateScope &scope);

} // namespace StudioRoutes
