#include "studio/base_question_model.h"

#include "account/record_context.h"

BaseQuestionModel::BaseQuestionModel(QObject *parent) : QObject(parent), lastUserInfo(*UserBean::guest()) {}

void BaseQuestionModel::setContent(QuestionStateAccess &access, QObject *globalModel)
{
    if (initialized)
        return;
    _globalModel = globalModel;
    // The user signed in now is the one the lists are first read for: a
    // sign-out before any other notification must still read them again,
    // or the studio would go on showing the former account's library.
    lastUserInfo = userInfo();
    if (globalModel)
        connect(globalModel, SIGNAL(changed()), this, SLOT(refreshUserInfo()));
    requestReload();
    reloadQuestions(access);
    initialized = true;
}

UserBean BaseQuestionModel::userInfo() const
{
    if (const std::optional<UserBean> user = RecordContext::signedInUser())
        return *user;
    return *UserBean::guest();
}

void BaseQuestionModel::reloadQuestions(QuestionStateAccess &) {}

void BaseQuestionModel::refreshUserInfo()
{
    if (const std::optional<UserBean> user = RecordContext::signedInUser()) {
        lastUserInfo = *user;
        requestReload();
        emit changed();
        return;
    }
    const bool wasSignedIn = lastUserInfo.userId.value_or(QStringLiteral("-1")) != QStringLiteral("-1");
    lastUserInfo = *UserBean::guest();
    if (wasSignedIn) {
        requestReload();
        emit changed();
    }
}
