#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

// The server's summary of the questionnaire results of one published book; the record
// comes with the server call that delivers it.
class QuestionnaireResult;

// The latest questionnaire results of the signed-in account, as the studio's results
// view lists them, in the server's order. The server answers for whoever is
// signed in, so the list has no user of its own.
class QuestionnaireResultList : public QObject {
    Q_OBJECT
public:
    using Entry = std::shared_ptr<const QuestionnaireResult>;

    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit QuestionnaireResultList(std::vector<Entry> initial = {}, QObject *parent = nullptr, bool reloadNow = true);

    const std::vector<Entry> &state() const { return _state; }

    // The server's latest results; an empty list when it does not answer
    // with success. Until the client speaks the server's result call
    // ("/api/getLastQuestionnaireResult") the list stays empty.
    QCoro::Task<> reload();

signals:
    void changed();

private:
    std::vector<Entry> _state;
};
