/*
 * Passes requests made on the global model to its window or turns them into a refresh; with no
 * model or no window attached, dialog and drawer requests do nothing.
 */
#include "app/session/global_logic.h"

#include "app/session/global_model.h"
#include "app/session/shell_ui.h"
#include "library/book_service.h"

#include <QPointer>

void GlobalLogic::showLogin()
{
    if (ShellUi *ui = _model ? _model->ui() : nullptr)
        ui->showLogin();
}

void GlobalLogic::setSelection(const QString &page)
{
    _model->selection = page;
    _model->refresh();
}

void GlobalLogic::openDrawer()
{
    if (ShellUi *ui = _model ? _model->ui() : nullptr)
        ui->openDrawer();
}

QCoro::Task<> GlobalLogic::updateBooks(std::vector<BookPtr> books)
{
    // The model can be destroyed while the send is awaited, so it is refreshed only if it still
    // exists.
    QPointer<GlobalModel> model(_model);
    co_await BookService::sendChanged(std::move(books));
    if (model)
        model->refresh();
}
