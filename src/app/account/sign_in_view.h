#pragma once

#include <QCoroTask>
#include <QString>

// What the sign-in actions ask of the dialog that shows them: a message over
// it, which completes when dismissed, and its closing after a sign-in. The
// dialog is the one view; tests hand a recorder. The view owns the model the
// actions work on, so an action still running when the model is gone asks
// the view nothing more.
class SignInView {
public:
    virtual ~SignInView() = default;
    // A message with its title (empty: the alert's default one).
    virtual QCoro::Task<> showSignInAlert(QString title, QString message) = 0;
    // The dialog closes after a sign-in.
    virtual void closeSignIn() = 0;
};
