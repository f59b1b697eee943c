/*
 * Drives the file and picture pickers through real Qt dialogs and checks the folder each one opens
 * in. A picker call returns a task while its dialog is up; the test finds that dialog among the
 * top-level widgets, answers it, and only then runs the task for its result. Both pickers hold one
 * PickerFolder, so a pick made in the first decides where the second opens.
 */
#include "app/shell/dialog_pickers.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Polls up to 500 times, 10 ms apart, so about five seconds; returns null if no file dialog
// becomes visible. qWait keeps the event loop running, which lets the dialog appear.
QFileDialog *openDialog()
{
    QFileDialog *found = nullptr;
    const auto visible = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                return d;
        return static_cast<QFileDialog *>(nullptr);
    };
    for (int i = 0; i < 500 && !(found = visible()); ++i)
        QTest::qWait(10);
    return found;
}

// Resolves links and relative parts so that two spellings of one folder compare equal. A path that
// doesn't exist gives an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The parent folder must exist already, since opening a file doesn't create it.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// The dialogs open in the user's own folders, never in the folder the program
// was started from, and then where the user last picked, while it exists.
TEST(DialogPickers, OpenInTheDocumentsOrLastUsedFolderNotTheStartFolder)
{
    QTemporaryDir started;
    QTemporaryDir chosen;
    ASSERT_TRUE(started.isValid() && chosen.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(started.path()));
    const QString picked = chosen.path() + QStringLiteral("/sub/notes.txt");
    ASSERT_TRUE(QDir().mkpath(chosen.path() + QStringLiteral("/sub")));
    touch(picked);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents folder on this machine, the home folder is expected.
    const QString expectedFirst = QFileInfo(documents).isDir() ? documents : QDir::homePath();

    auto folder = std::make_shared<PickerFolder>();
    DialogFilePicker files([] { return nullptr; }, folder);
    DialogPicturePicker pictures([] { return nullptr; }, folder);

    auto first = files.pickFiles(std::nullopt, true);
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(expectedFirst));
    EXPECT_NE(canonical(dialog->directory().absolutePath()), canonical(started.path()));
    dialog->selectFile(picked);
    // accept() is protected in QFileDialog, so it is invoked by name.
    QMetaObject::invokeMethod(dialog, "accept");
    const auto result = runTask(std::move(first));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(canonical(result->front().path), canonical(picked));

    // The next dialog, of either picker, opens where the last pick was.
    auto second = pictures.takePhoto(100);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(chosen.path() + QStringLiteral("/sub")));
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(second)).has_value());

    // A cancelled dialog changes nothing; a folder that is gone is not offered.
    ASSERT_TRUE(QDir(chosen.path() + QStringLiteral("/sub")).removeRecursively());
    auto third = files.getDirectoryPath();
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(expectedFirst));
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(third)).has_value());

    QDir::setCurrent(before);
}
