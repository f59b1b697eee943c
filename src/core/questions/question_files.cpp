/*
 * Turns names taken from records into checked paths and copies files between folders by them.
 * copyInto sends both ends through pathInside, then hands the pair to this thread's transfer
 * function if one is set, or else to FileUtil.
 */
#include "questions/question_files.h"

#include "questions/question_errors.h"
#include "base/file_util.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>

namespace QuestionFiles {

QString extensionOf(const QString &name)
{
    const QString base = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1) and a leading dot (0). For "pics/a.tar.gz" the base is "a.tar.gz", the
    // last dot is at 5 and the result is ".gz".
    if (dot <= 0)
        return QString();
    return base.mid(dot);
}

QString pathInside(const QString &folder, const QString &name, const char *what)
{
    if (folder.isEmpty())
        throw UnsafePathError(QStringLiteral("Refused: no folder for the %1 \"%2\"").arg(QLatin1String(what), name));
    if (!PathSafety::isSafeName(name))
        throw UnsafePathError(
            QStringLiteral("Refused: the %1 \"%2\" is not a single safe file name").arg(QLatin1String(what), name));
    const auto resolved = PathSafety::resolveInside(folder, name);
    // A name that resolves to the folder itself is refused too, as the result must lie below it.
    if (!resolved || *resolved == QDir::cleanPath(folder))
        throw UnsafePathError(
            QStringLiteral("Refused: the %1 \"%2\" leads outside its folder").arg(QLatin1String(what), name));
    return *resolved;
}

void checkName(const std::optional<QString> &name, const char *what)
{
    if (names(name) && !PathSafety::isSafeName(*name))
        throw UnsafePathError(
            QStringLiteral("Refused: the %1 \"%2\" is not a single safe file name").arg(QLatin1String(what), *name));
}

namespace {
thread_local TransferOverride::Transfer currentTransfer;
} // namespace

// Keeps the function set before, so overrides can nest; they must end in reverse order, on the
// thread that made them.
TransferOverride::TransferOverride(Transfer transfer) : _previous(std::move(currentTransfer))
{
    currentTransfer = std::move(transfer);
}

TransferOverride::~TransferOverride() { currentTransfer = std::move(_previous); }

void copyInto(const QString &fromDir, const QString &fromName, const QString &toDir, const QString &toName,
              const char *what)
{
    const QString source = pathInside(fromDir, fromName, what);
    const QString target = pathInside(toDir, toName, what);
    if (QFileInfo(source).isSymLink())
        throw UnsafePathError(QStringLiteral("Refused: the %1 \"%2\" is a symbolic link").arg(QLatin1String(what), source));
    // The two take their paths in opposite order: the override source first, saveFileSync target
    // first.
    if (currentTransfer)
        currentTransfer(source, target);
    else
        FileUtil::saveFileSync(target, source);
}

} // namespace QuestionFiles
