#pragma once

#include "questions/question_book.h"

#include <QCoroTask>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuestionsHomeLogic;

// What the question books tab does: the grid's taps, the add menu (a new
// exam or questionnaire, the import), the edit view's select-all and Done,
// and its bottom bar (Publish, Editor, Export, Delete). Selection counts are
// taken over the shown books. A failure of a store, delete or publish is
// reported in an alert and the list is read again, so the grid never shows
// what was not stored.
class QuestionBooksTabLogic {
public:
    explicit QuestionBooksTabLogic(QuestionsHomeLogic &home);
    // An operation still under way (a dialog open, a publish) stops touching
    // the tab once it is gone.
    ~QuestionBooksTabLogic() { *_alive = false; }
    QuestionBooksTabLogic(const QuestionBooksTabLogic &) = delete;
    QuestionBooksTabLogic &operator=(const QuestionBooksTabLogic &) = delete;

    // ---- what the tab reaches outside itself (tests replace them) ----
    // The header dialog: edits `book` in place, or creates a book of `type`
    // when `book` is null; the saved book, or null after Cancel.
    std::function<QCoro::Task<QuestionBookPtr>(QuestionBookPtr book, QString type)> showHeaderDialog;
    // "Are you sure you want to delete the selected item?"; true for OK.
    std::function<QCoro::Task<bool>()> confirmDelete;
    // The publish prompt: whether to raise the revision, none after Cancel.
    std::function<QCoro::Task<std::optional<bool>>()> confirmPublish;
    // Opens the question book page over the studio (it reads the book from
    // currentQuestionBookProvider); completes when the page has closed.
    std::function<QCoro::Task<>()> openBookPage;
    // The question-book archive's export and import (the studio's archive
    // ports).
    std::function<QCoro::Task<>()> onExport;
    std::function<QCoro::Task<>()> onImport;
    // Tells the user that an operation failed (an alert by default).
    std::function<QCoro::Task<>(QString)> alert;

    // The add menu's values.
    static QString examType() { return QStringLiteral("Exam"); }
    // The toast after the selected books were published.
    static QString publishedText();
    static QString questionnaireType() { return QStringLiteral("Ques"); }
    static QString importValue() { return QStringLiteral("Import"); }

    // Rows of the book list shown by the grid, in list order.
    std::vector<int> shownRows() const;
    // Selected books among the shown ones.
    int selectedCount() const;
    bool publishApplies() const { return selectedCount() >= 1; }
    bool editorApplies() const { return selectedCount() == 1; }
    bool exportApplies() const { return selectedCount() >= 1; }
    bool deleteApplies() const { return selectedCount() >= 1; }
    bool editing() const;

    // ---- the grid view ----
    void enterEdit();
    // The add menu's entries: "Exam", "Ques", "Import".
    QCoro::Task<> addMenu(QString value);
    // A tap on a tile: in the edit view it toggles the mark, else the book
    // becomes the current question book and its page opens.
    QCoro::Task<> tapBook(QString id);
    // Pull to refresh: reads the list again; a failure is reported.
    QCoro::Task<> reload();

    // ---- the edit view ----
    void selectAllOrNone();
    // Back to the grid; the marks stay.
    void done();
    // Publish: asks the prompt (whatever the count) and publishes the
    // selected books with its answer.
    QCoro::Task<> publishSelected();
    // The header dialog for the one selected book; nothing otherwise.
    QCoro::Task<> editSelected();
    // The archive export, only with a book selected.
    QCoro::Task<> exportSelected();
    // Asks (whatever the count) and deletes the selected books.
    QCoro::Task<> deleteSelected();

    // A new exam ("Exam") or questionnaire ("Ques") through the header
    // dialog, stored for the signed-in user.
    QCoro::Task<> createBook(QString type);

    // ---- the grid's geometry ----
    // The width of the most whole tiles, 24 apart, that fit into the window
    // less 24; 160 when not even one does.
    static double gridWidth(double windowWidth, double tileWidth);
    // The least height of the grid in a window of that height (not below 0).
    static double gridMinHeight(double windowHeight);
    // A tile is 3/4 as high as it is wide.
    static QSizeF tileSize(double tileWidth) { return {tileWidth, tileWidth * 3 / 4}; }
    // Only wide tiles show the time and question count under the title.
    static bool showsDetailLine(double tileWidth) { return tileWidth > 290; }

private:
    // The list is read again after an operation that failed half-way, and
    // the failure is reported.
    QCoro::Task<> report(QString what, QString error);
    // Inserts (new) or updates the book, then reads the list again; a
    // failure is reported.
    QCoro::Task<> store(QuestionBook book, bool isNew);

    QuestionsHomeLogic &_home;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
