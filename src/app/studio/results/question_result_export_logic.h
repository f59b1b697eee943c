#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The rules of the result download dialog apart from its widgets: the date
// range, the texts sent for it, the file name, and the download with what
// the user is told about it. A download is reported as saved only when the
// server's file was written; every other outcome says why, and the dialog
// stays open for another try.
class QuestionResultExportLogic {
public:
    enum class Outcome { Cancelled, Saved, Refused, Failed };

    QuestionResultExportLogic(QString bookId, QString bookName);

    const QString bookId;
    const QString bookName;
    // From the first date a result may have to today, until the user picks.
    QDate startDate;
    QDate endDate;

    // The dates a date button offers: from 1 January 2016 to 360 days from
    // `now`.
    static QDate firstDate() { return QDate(2016, 1, 1); }
    static QDate lastDate(const QDateTime &now = QDateTime::currentDateTime()) { return now.addDays(360).date(); }

    // The start of the start date and the last microsecond of the end date,
    // local times with their offset.
    QString fromText() const;
    QString toText() const;
    // The book name without the characters a file name may not hold, with
    // the extension; a name left empty gets a fallback, never a hidden file.
    QString fileName(const QString &extension) const;

    // ---- what the download reaches (tests replace them) ----
    // The folder chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // The server call: (saved, the path written or the reason).
    std::function<QCoro::Task<std::pair<bool, QString>>(QString from, QString to, QString bookId, QString fileName,
                                                        QString folder, bool csv)>
        download;

    // The overlay's toasts: an error and a success, each for as long as
    // given (tests replace them).
    std::function<void(QString text, int durationMs)> showError;
    std::function<void(QString text, int durationMs)> showSuccess;

    // Asks for a folder and downloads into it with the busy overlay shown:
    // Saved shows "Saved to <path>" (backslashes) for 5 s; Refused shows the
    // server's message for 3 s; Failed shows "Failed to download" for 3 s.
    QCoro::Task<Outcome> downloadResult(bool csv, QString extension);
    // The text shown after the last download.
    QString lastMessage() const { return _message; }
    // "Saved to %s" with the path in this platform's own form.
    static QString savedText(QString path);

private:
    QString _message;
};
