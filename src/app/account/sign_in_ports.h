#pragma once

#include "account/user_bean.h"
#include "app/account/sign_in_model.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

struct SignInPorts {
    // Shows a message and completes when it was dismissed; an empty
    // title is the alert's default one.
    std::function<QCoro::Task<>(QString title, QString message)> alert;
    // Closes the dialog after a sign-in.
    std::function<void()> close;
};
