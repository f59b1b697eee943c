/*
 * Turns a purpose into a list of extensions and asks the live FilePicker for files or a folder.
 * The list is used twice: it goes to the dialog as a filter, then the answer is checked against
 * it, since a dialog may return other files. Files that fail the check are reported in one error
 * and the rest go back to the caller.
 */
#include "platform/file_picking.h"

#include "base/loading_manager.h"

#include <QCoreApplication>
#include <initializer_list>
#include <memory>

namespace {
QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromLatin1(i);
    return out;
}
} // namespace

// Keys are matched exactly, and entries must be lower case without a dot because pickFile compares
// them with a lower-cased ending.
const std::map<std::optional<QString>, QStringList> FilePicking::allowance = {
    {QStringLiteral("pdf"), list({"pdf"})},
    {QStringLiteral("video"), list({"mp4"})},
    {QStringLiteral("image"), list({"jpeg", "jpg", "png"})},
    {QStringLiteral("import"), list({"fvz", "fvx"})},
    {QStringLiteral("importSection"), list({"fvz", "fvs"})},
    {QStringLiteral("media"), list({"mp4", "jpg", "jpeg", "png"})},
    {QStringLiteral("importQuestion"), list({"fvz", "fvx", "qbz", "fqz"})},
    {QStringLiteral("importQuestionBook"), list({"fqz"})},
    {std::nullopt,
     list({"jpeg", "jpg", "png", "mp4", "pdf", "doc", "xls", "docx", "xlsx", "ppt", "pptx", "mp3", "txt"})},
};

QCoro::Task<std::optional<QString>> FilePicking::getDirectoryPath()
{
    FilePicker *picker = FilePicker::live();
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker->getDirectoryPath();
}

QCoro::Task<QList<PickedFile>> FilePicking::pickFile(std::optional<QString> type, bool allowMultiple)
{
    // Stays unset for a purpose the table lacks, which means an unfiltered dialog and no check
    // afterwards. An absent type is different: it finds the general list.
    std::optional<QStringList> extensions;
    if (const auto it = allowance.find(type); it != allowance.end())
        extensions = it->second;
    FilePicker *picker = FilePicker::live();
    if (!picker)
        co_return QList<PickedFile>();
    const std::optional<QList<PickedFile>> picked = co_await picker->pickFiles(extensions, allowMultiple);
    if (!picked)
        co_return QList<PickedFile>();

    if (!extensions)
        co_return *picked;
    QList<PickedFile> kept;
    QStringList left;
    for (const PickedFile &file : *picked) {
        // Takes the text after the last dot, so "Scan.v2.PDF" is tested as "pdf". A name without a
        // dot is tested whole.
        const QString last = file.name.split(QLatin1Char('.')).last().toLower();
        if (extensions->contains(last))
            kept << file;
        else
            left << file.name;
    }
    // A file the dialog let through (typed by name, or "all files") but that
    // this purpose does not take is named, so it never vanishes unseen.
    if (!left.isEmpty())
        LoadingManager::showErrorSync(QCoreApplication::translate("FilePicking",
                                                                  "Not added, this kind of file cannot be added here: %1")
                                          .arg(left.join(QStringLiteral(", "))));
    co_return kept;
}
