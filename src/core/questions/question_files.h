#pragma once

#include <QString>

#include <functional>
#include <optional>

// The file rules shared by Question, Answer and QuestionBook: names taken
// from records are single safe path components resolved inside their folder,
// ids used as folders are UUIDs. Each refusal throws UnsafePathError.
namespace QuestionFiles {

// The extension of a file name with its dot ("a.tar.gz" -> ".gz"); none for
// a name without one or a name whose only dot leads (".png" -> "").
QString extensionOf(const QString &name);

// `name` inside `folder`, or UnsafePathError naming `what` and the name.
QString pathInside(const QString &folder, const QString &name, const char *what);

// Throws UnsafePathError unless `name` (when present and not empty) is one
// safe path component.
void checkName(const std::optional<QString> &name, const char *what);

// Whether the record names a file: present and not empty.
inline bool names(const std::optional<QString> &name) { return name && !name->isEmpty(); }

// Copies fromDir/fromName to toDir/toName (FileUtil::saveFileSync: nothing
// when the source is missing, the target's folders made). Both names must be
// safe; a source that is a symbolic link is refused.
void copyInto(const QString &fromDir, const QString &fromName, const QString &toDir, const QString &toName,
              const char *what);

// While one lives, the copies copyInto makes on this thread go through its
// function (given the checked source and target paths) instead: an import
// moves the files of an unpacked archive that nothing else reads.
class TransferOverride {
public:
    using Transfer = std::function<void(const QString &source, const QString &target)>;
    explicit TransferOverride(Transfer transfer);
    ~TransferOverride();
    TransferOverride(const TransferOverride &) = delete;
    TransferOverride &operator=(const TransferOverride &) = delete;

private:
    Transfer _previous;
};

} // namespace QuestionFiles
