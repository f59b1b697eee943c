#pragma once

#include "base/live_instance.h"
#include "platform/app_data.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The roots of the question folder tree ("Folvane" in the roaming
// application-data folder), held by the one live QuestionDirs (CoreServices
// owns it). Unset until init has run on it; reading a handle before that, or
// while none lives, throws.
class QuestionDirs : public LiveInstance<QuestionDirs> {
public:
    QuestionDirs();
    ~QuestionDirs();

    // Finds or creates the nine folders, each awaited before the next, and
    // hands them to the live QuestionDirs.
    static QCoro::Task<> init();

    static const AppData &rootDir();            // <roaming>/Folvane
    static const AppData &questionsDir();       // <root>/questions
    static const AppData &publishedDir();       // <root>/published
    static const AppData &publishedDbDir();     // <root>/published/db
    static const AppData &publishedResultDir(); // <root>/published/result
    static const AppData &questionDbDir();      // <root>/questions/db
    static const AppData &questionTempDir();    // <root>/questions/temp
    static const AppData &questionImportDir();  // <root>/questions/import
    static const AppData &questionExportDir();  // <root>/questions/export

    // Whether init has run on the live QuestionDirs.
    static bool isInitialised();
    // Empties the question editor's temporary folder when init has run.
    // Never throws: what cannot be deleted does no harm, the next editor
    // empties the folder again.
    static QCoro::Task<> emptyQuestionTempDir();
    // The published folder's path once init has run, else the empty text.
    static QString publishedRoot();

    // The layout below the handles. Every path is built from
    // checked parts: a user id must be one safe path component, a question
    // id or book id a UUID; otherwise UnsafePathError is thrown and no path
    // is given. <userId> is the signed-in user's id, "-1" for nobody.
    //
    // <questions>/<userId>
    static QString userQuestionsPath(const QString &userId);
    // <questions>/<userId>/<questionId>: a question of the user's library.
    static QString questionDirPath(const QString &userId, const QString &questionId);
    // <questions>/<userId>/<bookId>_qbook: a question book of the studio.
    static QString questionBookDirPath(const QString &userId, const QString &bookId);
    // <book folder>/<questionId>: a book's copy of a question's files.
    static QString bookQuestionDirPath(const QString &bookDir, const QString &questionId);
    // <published>/<userId>
    static QString publishedUserPath(const QString &userId);
    // <published>/<userId>/<publishedId>
    static QString publishedBookDirPath(const QString &userId, const QString &publishedId);
    // <published>/result/<userId>
    static QString publishedResultUserPath(const QString &userId);
    // <questions>/db/QUESTION.db and QUESTION_BOOK.db, <published>/db/
    // PUBLISHED_QUESTION_BOOK.db.
    static QString questionDbPath();
    static QString questionBookDbPath();
    static QString publishedQuestionBookDbPath();

    // `name` inside `folder` when it is one safe path component resolved
    // inside the folder; otherwise UnsafePathError naming `what`.
    static QString fileInside(const QString &folder, const QString &name, const char *what);

private:
    struct Handles;
    static const AppData &read(std::optional<AppData> Handles::*member);
    std::unique_ptr<Handles> m_handles;
};
