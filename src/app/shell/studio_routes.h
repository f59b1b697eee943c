#pragma once

#include <QString>

class Navigator;
class StateScope;

// The studio's pages that other pages open by name. The books tab opens the
// question book page with
//     scope.currentQuestionBookProvider.set(book);
//     Navigator::instance()->pushNamed(StudioRoutes::questionBookPage());
namespace StudioRoutes {

// The question book page over the book the root scope holds.
QString questionBookPage();

// Registers the routes on the navigator; the pages use the window's root
// scope, which outlives them.
void install(Navigator &navigator, StateScope &scope);

} // namespace StudioRoutes
