#pragma once

#include "questions/question.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

// Rebuilds the question folders of a question book without ever leaving
// them half-made. The new folder is built beside the book's folder (its
// loose files such as the cover, and one folder per question with that
// question's files), then swapped into place with the old folder kept aside
// until the caller has stored the book: restore() puts the old folder back,
// commit() lets it go. A question's file is taken from the library when the
// library has it and otherwise from the book's earlier copy, so a question
// deleted from the library since keeps its files.
//
// Every question id must be a UUID and every file name one safe path
// component; otherwise build() refuses (UnsafePathError) and nothing
// changes.
class QuestionBookFolderStage {
public:
    // bookFolder: the book's folder (QuestionBook::baseDirPath()); empty
    // when the book has none, which build() refuses.
    explicit QuestionBookFolderStage(QString bookFolder);
    // Removes what build() left when neither swapped nor committed.
    ~QuestionBookFolderStage();
    QuestionBookFolderStage(const QuestionBookFolderStage &) = delete;
    QuestionBookFolderStage &operator=(const QuestionBookFolderStage &) = delete;

    // The file names a question names: its picture, its media and its
    // answers' pictures (empty names left out).
    static QStringList namedFiles(const Question &question);

    // Builds the new folder for these questions (copied on a worker
    // thread). Throws on failure, with nothing left behind.
    QCoro::Task<> build(std::vector<Question> questions);
    // Puts the new folder in place; the old one is kept aside. Throws when
    // it cannot, with the old folder where it was.
    void swap();
    // After a failure of the caller: the old folder as it was, the new one
    // gone. Nothing when nothing was swapped.
    void restore();
    // The new folder stays; the old one is removed in the background.
    void commit();

    QString stagingFolder() const { return _staging; }

private:
    void dropStaging();

    QString _bookFolder;
    QString _staging;
    QString _aside;
    bool _built = false;
    bool _swapped = false;
    bool _done = false;
};
