#pragma once

#include "books/book.h"

#include <QCoroTask>
#include <QString>

#include <vector>

class GlobalModel;

// What the program does on its global model: the main window's page and its
// drawer, the sign-in dialog when nobody is signed in, and the direct upload
// of books whose bookmarks changed. The account actions are AccountLogic's.
class GlobalLogic {
public:
    explicit GlobalLogic(GlobalModel *model) : _model(model) {}

    void showLogin();
    void setSelection(const QString &page);
    void openDrawer();
    // Books whose bookmarks changed: their sections are marked changed and
    // the books go through the synchronisation's upload run.
    QCoro::Task<> updateBooks(std::vector<BookPtr> books);

private:
    GlobalModel *_model;
};
