#pragma once

#include <QCoroTask>
#include <QString>

// The studio's pages that other pages open by name. The books tab opens the
// question book page with
//     scope.currentQuestionBookProvider.set(book);
//     StudioRoutes::open(StudioRoutes::questionBookPage());
// The shell registers the pages behind the names (StudioWiring).
namespace StudioRoutes {

// The question book page: it draws the book held by the root scope's
// currentQuestionBookProvider.
QString questionBookPage();

// Pushes the page of the named route and completes once it has closed; says
// "This function is not available yet." when no page is registered for it.
QCoro::Task<> open(QString name);

} // namespace StudioRoutes
