#pragma once

#include "storage/folder/app_data.h"

#include <QCoroTask>

// The roots of the question folder tree ("Folvane" in the roaming
// application-data folder). Unset until init has run; reading a handle
// before that throws.
class QuestionDirs {
public:
    // Finds or creates the nine folders, each awaited before the next.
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

    // Forgets the handles (tests).
    static void resetForTesting();
};
