#pragma once

#include <QString>

#include <optional>

// The folder tree that holds the content of every book kept on the machine,
// under the application-support folder:
//
//   <book id>_book/                       the book folder
//     Cover.png                           the book's own cover picture
//     MapView.json                        the book's map view
//     <picture name>                      the map view's background picture
//     <section id>_section/               one folder per section with files
//       webpage-<digest>.png              a web section's page picture
//       <file id>_file/                   one folder per file item
//         <original file name>            the file
//         <stem>.pdf                      the PDF rendition of an Office file
//
// Ids and names come from records that may have come from the server or an
// archive. Every id must be a UUID and every name a single safe path
// component, and every path built here lies inside the application-support
// folder; anything else is refused (none).
class BookFolderTree {
public:
    static QString bookFolderName(const QString &bookId) { return bookId + QStringLiteral("_book"); }
    static QString sectionFolderName(const QString &sectionId) { return sectionId + QStringLiteral("_section"); }
    static QString fileFolderName(const QString &fileId) { return fileId + QStringLiteral("_file"); }

    // The relative file folder of a file item, with its closing "/":
    // "<book id>_book/<section id>_section/<file id>_file/".
    static std::optional<QString> attachmentPath(const QString &bookId, const QString &sectionId,
                                                 const QString &fileId);
    // The same text without checking the ids (every path built from it is
    // checked when it is used).
    static QString attachmentPathText(const QString &bookId, const QString &sectionId, const QString &fileId)
    {
        return bookFolderName(bookId) + QLatin1Char('/') + sectionFolderName(sectionId) + QLatin1Char('/')
            + fileFolderName(fileId) + QLatin1Char('/');
    }

    // Absolute folders.
    static std::optional<QString> bookFolder(const QString &bookId);
    static std::optional<QString> sectionFolder(const QString &bookId, const QString &sectionId);
    // The file folder named by a stored attachmentPath (which must have the
    // form above).
    static std::optional<QString> fileFolder(const QString &attachmentPath);
    // The file folder of an item by its own ids.
    static std::optional<QString> fileFolder(const QString &bookId, const QString &sectionId, const QString &fileId);

    // Absolute files.
    static std::optional<QString> filePath(const QString &attachmentPath, const QString &originalFileName);
    // The file of an item in its own folder, by the item's ids: the same
    // path as from the attachmentPath those ids make, without reading that
    // text back (a first synchronisation looks for every file of a library).
    static std::optional<QString> filePath(const QString &bookId, const QString &sectionId, const QString &fileId,
                                           const QString &originalFileName);
    // The PDF rendition of a Word, PowerPoint or Excel file, beside it.
    static std::optional<QString> pdfRenditionPath(const QString &attachmentPath, const QString &originalFileName);
    static std::optional<QString> coverPath(const QString &bookId);
    static std::optional<QString> mapViewFilePath(const QString &bookId);
    static std::optional<QString> mapViewPicturePath(const QString &bookId, const QString &pictureName);

    // The stem of a name (up to, not including, its last ".") and ".pdf":
    // "a.b.docx" -> "a.b.pdf".
    static QString pdfRenditionName(const QString &originalFileName);
    // The PDF rendition kept beside a file on disk, when it is there.
    static std::optional<QString> existingRendition(const QString &path);

    // The name of the picture kept of a web section's page in its section
    // folder: "webpage-" and the SHA-1 of the link in hexadecimal, ".png".
    // It is made from the link on each machine, so it never travels in an
    // archive.
    static QString webPagePictureName(const QString &link);
    static bool isWebPagePictureName(const QString &fileName);

    // The local place of content that the server addresses by folder path
    // and file name: a file folder ("<book>_book/<section>_section/<file>_file/"),
    // a book folder ("<book>_book") or the bare book id of a cover (which
    // lives in the book folder).
    static std::optional<QString> transferPath(const QString &filePath, const QString &fileName);

    // The folder "searchIndex" of the application-support folder, where the
    // search keeps the text caches of files (TextCache) in a tree that mirrors
    // this one. Removing a folder below removes its caches there too.
    static QString searchIndexFolder();

    // Removal, recursive; false when refused or when removing failed. A
    // folder that does not exist counts as removed.
    static bool removeBookFolder(const QString &bookId);
    static bool removeSectionFolder(const QString &bookId, const QString &sectionId);
    static bool removeFileFolder(const QString &attachmentPath);
    static bool removeFileFolder(const QString &bookId, const QString &sectionId, const QString &fileId);

private:
    static std::optional<QString> inside(const QString &relative);
    static bool removeFolder(const std::optional<QString> &folder);
};
