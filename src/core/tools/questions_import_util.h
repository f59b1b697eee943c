#pragma once

#include "tools/imported_old_book_question.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class XmlNode;

// Questions taken from archives into the signed-in user's question library.
//
// Old book archives (".fvz") hold, beside their books, folders of question
// files: the overview names book files, a book its chapter files, a chapter
// its section files and a section its question files. Every question of a
// type the library knows becomes a new question of the user, its pictures
// copied into the question's own folder.
//
// An archive is outside input. It is unpacked by the checked extraction
// into a private work folder of its own, which is all the import ever
// removes. A reference that climbs ("..") or cannot be applied is refused,
// and so is a question that names its pictures by a path, carries a
// coordinate that is no finite number or a pair number out of range: those
// are left out and the others imported. Reading, copying and measuring run
// on a worker; the event loop only stores the questions, all in one
// transaction, so a failure stores none of them and leaves no files.
class QuestionsImportUtil {
public:
    // A question of the archive that is left out (an unknown or unsupported
    // type, a bad number, a picture named by a path).
    class QuestionRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Imports the questions of the old archive `dir` + `fileName` (`dir`
    // ends with a separator) and yields how many were imported. Throws when
    // the archive cannot be read (not ".fvz", not a zip, a file missing, XML
    // that does not parse), when nobody is signed in or when the signed-in
    // user changes during the import; then nothing is stored.
    static QCoro::Task<int> importQuestionsFromFVZ(QString dir, QString fileName);

    // One question file; throws QuestionRefused.
    static ImportedOldBookQuestion getQuestionFromXmlDoc(const XmlNode &document);
    // The text of the first element of that name at any depth; "" when
    // there is none.
    static QString getFirstValueOrDefaultFromXMLDocument(const XmlNode &document, const QString &name);
    // The answers of each type, in document order (Order: sorted by their
    // order texts); empty when the document has no "answer".
    static std::vector<ImportedOldBookAnswer> getSelectAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getSelPicAnswersFromXmlDoc(const XmlNode &document);
    // Throws QuestionRefused for an order that names no answer.
    static std::vector<ImportedOldBookAnswer> getConnectAnswersFromXmlDoc(const XmlNode &document);
    // Throws QuestionRefused for a coordinate that is not two finite numbers.
    static std::vector<ImportedOldBookAnswer> getPointAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getOrderAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getFillBlankAnswersFromXmlDoc(const XmlNode &document);

    // ---- the reading phase, on the calling thread (a worker) ----
    struct OldArchiveReading {
        std::vector<ImportedOldBookQuestion> questions;
        // What was left out and why, one line each.
        QStringList refused;
    };
    // The folder of the unpacked archive inside `work`: the folder named
    // by the archive (`fileName` up to its last ".fvz"), or by its NFKC form
    // when the first has no overview. Throws when the name has no ".fvz" or
    // cannot name a folder.
    static QString oldArchiveRoot(const QString &work, const QString &fileName);
    // Every question the overview of `root` leads to, in document order.
    // Throws when a file is missing or its XML cannot be read.
    static OldArchiveReading readOldArchive(const QString &root);
};
