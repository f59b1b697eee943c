#pragma once

#include <QCoroTask>
#include <QString>

// The studio's pages that live in features of their own, opened by route
// name through the navigator: the feature that builds a page registers its
// route at start-up. Until one has, opening it says that the function is not
// available yet.
namespace StudioRoutes {

// The question book page: it draws the book held by the root scope's
// currentQuestionBookProvider.
QString questionBookPage();

// Pushes the page of the named route and completes once it has closed; says
// "This function is not available yet." when no page is registered for it.
QCoro::Task<> open(QString name);

} // namespace StudioRoutes
