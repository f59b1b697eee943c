/*
 * Collects a free comment and sends it through AccountLogic, with the loading indicator up during
 * the request. The constructor builds the title bar, prompt, text field and notice, and the Send
 * button starts send() as a detached task. That task may outlive the dialog, so after each wait it
 * reaches the dialog through a guarded pointer. Success closes the dialog after the thanks; a
 * failure leaves it open with its text.
 */
#include "app/account/feedback_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "app/account/account_logic.h"
#include "app/session/global_model.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

FeedbackDialog::FeedbackDialog(Navigator *navigator, QWidget *parent)
    : BaseDialog(540, 620, QColor(systemGrey), true, parent), _navigator(navigator ? navigator : Navigator::instance())
{
    setObjectName(QStringLiteral("feedbackDialog"));
    const QString body = QStringLiteral("color: black; font-size: 17px; font-weight: 400;");
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(body);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    _send = new QPushButton(tr("Send"));
    _send->setObjectName(QStringLiteral("sendButton"));
    _send->setFlat(true);
    _send->setStyleSheet(body);
    connect(_send, &QPushButton::clicked, this, [this] { fireAndForget(send()); });
    TitleBarLook look;
    look.margins.reset();
    look.titleStyle = QStringLiteral("color: black; font-size: 17px; font-weight: 500;");
    look.barStyle = QStringLiteral("#feedbackHeader { background: rgba(248,248,248,209); }");
    auto *header = dialogTitleBar(cancel, new QLabel(tr("Feedback")), _send, look);
    // The bar's style sheet selects by this object name, so the name and the selector in barStyle
    // have to change together.
    header->setObjectName(QStringLiteral("feedbackHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(header);
    column->addWidget(dialogTitleLine(QStringLiteral("#D1D1D6")));

    auto *prompt = new QLabel(tr("Please send us your comments on Folvane X"));
    prompt->setStyleSheet(body);
    prompt->setWordWrap(true);
    prompt->setContentsMargins(16, 16, 16, 16);
    column->addWidget(prompt);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("commentHolder"));
    holder->setAttribute(Qt::WA_StyledBackground);
    // Naming the holder in the selector keeps the white background from being applied to the child
    // widgets as well.
    holder->setStyleSheet(QStringLiteral("#commentHolder { background: white; }"));
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 16, 16, 16);
    _comment = new QPlainTextEdit;
    _comment->setObjectName(QStringLiteral("commentField"));
    _comment->setFrameShape(QFrame::NoFrame);
    _comment->setStyleSheet(body);
    _comment->setMinimumHeight(160);
    // Tab moves on to the next widget instead of typing a tab character, so the keyboard can reach
    // the buttons.
    _comment->setTabChangesFocus(true);
    holderLayout->addWidget(_comment);
    // The stretch of 1 hands spare height to the comment area; the prompt and the notice keep
    // theirs.
    column->addWidget(holder, 1);
    auto *notice = new QLabel(tr(" Thank you for using Folvane X.\n Your comments, enhancement suggestions, and problem reports will help us "
        "improve this product.\n This form submits your comments, device type and OS version without any personal "
        "information.\n We can not respond to every comment."));
    notice->setWordWrap(true);
    notice->setStyleSheet(QStringLiteral("color: black; font-size: 13px;"));
    notice->setContentsMargins(16, 16, 16, 16);
    column->addWidget(notice);
    setContent(content);
    // Focus given to the dialog itself lands in the comment field.
    setFocusProxy(_comment);
}

FeedbackDialog *FeedbackDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new FeedbackDialog(nav);
    nav->openDialog(dialog, dialog->routeOptions());
    return dialog;
}

QCoro::Task<> FeedbackDialog::send()
{
    // The text is copied before the wait, so later typing doesn't change what is sent. It isn't
    // trimmed: a single space counts as text.
    const QString text = _comment->toPlainText();
    if (text.isEmpty() || _sending || !GlobalConfig::exists())
        co_return;
    QPointer<FeedbackDialog> self(this);
    QPointer<Navigator> nav = _navigator;
    // From here until the answer, another click on Send returns at the check above.
    _sending = true;
    LoadingManager::show();
    bool sent = false;
    // Each way out of the request dismisses the indicator once and clears the flag. The exception
    // is passed on to whoever awaits the task after that cleanup.
    try {
        sent = co_await AccountLogic::of(GlobalConfig::getInitilazedInstance().getGlobal()).feedback(text);
    } catch (...) {
        LoadingManager::dismiss();
        if (self)
            self->_sending = false;
        throw;
    }
    LoadingManager::dismiss();
    if (self)
        self->_sending = false;
    if (sent) {
        const QString message = tr("We appreciate your feedback with your help, we will continue to improve our product.");
        const std::optional<QString> title = tr("Thank you for your comments.");
        co_await AlertUtil::show(message, title, nav);
        // The dialog closes only when the alert's task has finished, and may have been destroyed
        // by then.
        if (self)
            self->done(QDialog::Accepted);
    } else {
        const QString message = tr("Failed to send feedback.");
        const std::optional<QString> title = QString();
        co_await AlertUtil::show(message, title, nav);
    }
}
