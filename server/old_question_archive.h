#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

// An old-format book archive (".fvz") holding questions, written by code:
// a folder with "overview.xml", which names one book file, which names one
// chapter file, which names one section folder holding the section file and
// one file per question; the pictures lie in "attachments". The demo seed
// ships one; the tests and the bench build theirs with it.
class OldQuestionArchive {
public:
    // The elements of one "answer", in order (a name may repeat).
    using Answer = QList<QPair<QString, QString>>;

    // `folder`: the archive's top folder, which carries the archive's name.
    explicit OldQuestionArchive(QString folder);

    // A question file of the section, referenced in the order added;
    // returns its path below the folder.
    QString addQuestion(const QByteArray &xml);
    // A picture (or any file) in "attachments".
    void addAttachment(const QString &name, const QByteArray &bytes);
    // Any file below the folder, replacing what would be written there
    // ("overview.xml", "books/book0001.xml", "books/chap0001.xml",
    // "books/q1/section.xml", "books/q1/question0001.xml", ...).
    void setFile(const QString &path, const QByteArray &bytes);

    // Writes the zip at `archivePath` (which must not exist) with the
    // program's archive writer; throws FileSystemException.
    void write(const QString &archivePath) const;

    // A question file: its type, its description (written as character
    // data, so it may hold the old "<p>" markup), the answers and the
    // picture of a Point question.
    static QByteArray questionXml(const QString &type, const QString &description,
                                  const std::vector<Answer> &answers = {}, const QString &image = QString());

private:
    QString _folder;
    QList<QPair<QString, QByteArray>> _files;
    QStringList _questions;
};
