#include "app/session/global_logic.h"

#include "app/session/global_model.h"
#include "app/session/shell_ui.h"
#include "books/store/sqlite_service.h"
#include "sync/synchronization_service.h"

#include <QPointer>

namespace {
SQLIteService &store() { return SQLIteService::getInstance(); }
} // namespace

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
    QPointer<GlobalModel> model(_model);
    std::vector<BookUploadRequest> requests;
    for (const BookPtr &book : books) {
        if (!book || !book->id)
            continue;
        // Marked changed, so that a failed upload is retried by the next
        // synchronisation instead of being lost.
        if (book->sections)
            for (const SectionsPtr &section : *book->sections)
                if (section && section->status == 0) {
                    section->status = 1;
                    co_await store().updateSection(section);
                }
        const qint64 base = co_await store().getBaseRevisionById(*book->id);
        requests.push_back(SynchronizationService::requestFor(*book, base, book->updateTime));
    }
    if (!requests.empty())
        co_await SynchronizationService::getInstance().uploadBooks(requests);
    if (model)
        model->refresh();
}
