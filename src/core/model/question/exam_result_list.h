#pragma once

#include "model/question/question_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The latest exam results of the signed-in account, as the studio's results
// view lists them, in the server's order. The server answers for whoever is
// signed in, so the list has no user of its own.
class ExamResultList : public QObject {
    Q_OBJECT
public:
    using Entry = std::shared_ptr<const ExamResult>;

    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit ExamResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    const std::vector<Entry> &state() const { return _state; }
    // Why the last reload could not read the server's list (a malformed
    // reply); empty after a reload that could. The list is then empty.
    const QString &lastError() const { return _lastError; }

    // The server's latest results (ApiService::getLastExaminationResult); an
    // empty list when it does not answer with success or answers with a
    // list that cannot be read (lastError says why). A reload started later
    // wins.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    std::vector<Entry> _state;
    QString _lastError;
    quint64 _started = 0;
};
