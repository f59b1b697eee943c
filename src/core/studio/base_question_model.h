#pragma once

#include "account/user_bean.h"

#include <QObject>
#include <QPointer>

class QuestionStateAccess;

// The part of the studio's models that follows the global model: who is
// signed in, and when that calls for the lists to be read again.
class BaseQuestionModel : public QObject {
    Q_OBJECT
public:
    explicit BaseQuestionModel(QObject *parent = nullptr);

    // Only the first call counts: keeps the global model (any object with a
    // changed() signal, observed from then on) and the user signed in now,
    // asks for a reload, runs reloadQuestions and marks the model
    // initialised.
    void setContent(QuestionStateAccess &access, QObject *globalModel);

    // The signed-in user, or the guest ("-1") when nobody is.
    UserBean userInfo() const;

    // Reads the lists again for the current user when a reload is pending.
    virtual void reloadQuestions(QuestionStateAccess &access);

    bool initialized = false;
    // The user seen at the last change of the global model.
    UserBean lastUserInfo;

public slots:
    // On every change of the global model: while someone is signed in, a
    // reload is asked for each time; while nobody is, only the first change
    // after a sign-out asks for one.
    void refreshUserInfo();

signals:
    void changed();

protected:
    // A reload of the lists is wanted.
    virtual void requestReload() {}

    QPointer<QObject> _globalModel;
};
