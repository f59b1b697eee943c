#pragma once

#include "account/user_bean.h"
#include "questions/question_book.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The signed-in user's question books as the studio shows them. Like
// QuestionList: every change replaces the held list and emits changed(), and
// a reload starts with nothing selected.
class QuestionBookList : public QObject {
    Q_OBJECT
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false.
    explicit QuestionBookList(std::vector<QuestionBook> initial = {}, QObject *parent = nullptr,
                              bool reloadNow = true);

    const std::vector<QuestionBook> &state() const { return _state; }
    const UserBean &loginUser() const { return _loginUser; }
    void setLoginUser(const UserBean &user);

    // The login user's books; a reload started later wins.
    QCoro::Task<> reload();

    void toggle(const QString &id);
    void selectAll();
    void unselectAll();
    // Each selected book's folder, then its row; a published copy stays.
    // Then reloads.
    QCoro::Task<> deleteSelected();
    // Publishes every selected book in list order for the signed-in user
    // (QuestionBookPublisher), then reloads; nothing when nobody is signed
    // in. A failure reaches the caller without the reload; books published
    // before it stay published.
    QCoro::Task<> publishSelected(bool incrementRevision);
    // Writes the selected books, in list order, as a question-book archive
    // into the folder; false (logged) on failure.
    QCoro::Task<bool> exportSelected(QString dir);
    // The first book of the list with that id.
    std::optional<QuestionBook> get(const QString &id) const;

signals:
    void changed();

private:
    void publish(std::vector<QuestionBook> list);

    std::vector<QuestionBook> _state;
    UserBean _loginUser;
    quint64 _started = 0;
    quint64 _delivered = 0;
};
