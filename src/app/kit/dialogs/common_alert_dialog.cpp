/*
 * Builds a white rounded alert and its message variant. The frame's constructor lays out a title,
 * an empty body and an action row; CommonAlertDialog then fills the body and adds its buttons
 * through addAction(). Each button ends the dialog with a result code through done(), and
 * resultOf() turns such a code into yes, no or no answer.
 */
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/dialogs/enter_key.h"

#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The narrowest alert, as on every desktop toolkit.
constexpr int minimumDialogWidth = 280;

const char *textButtonStyle =
    "QPushButton{border:none;background:transparent;color:#3F5B66;padding:8px 12px;"
    "font-weight:500;border-radius:4px;}"
    "QPushButton:hover{background:rgba(63,91,102,0.08);}"
    "QPushButton:focus{background:rgba(63,91,102,0.14);}"
    "QPushButton:pressed{background:rgba(63,91,102,0.20);}"
    // A disabled action reads as such: greyed text, no hover or focus wash.
    "QPushButton:disabled{color:#AAB2B5;background:transparent;}";
} // namespace

AlertDialogFrame::AlertDialogFrame(const QString &title, QWidget *parent)
    : QDialog(parent)
{
    // Leaves the corners outside the rounded box see-through; paintEvent() has to draw the white
    // background itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(minimumDialogWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(16);

    _title = new QLabel(title);
    _title->setObjectName(QStringLiteral("alertTitle"));
    QFont titleFont = _title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::Medium);
    _title->setFont(titleFont);
    _title->setWordWrap(true);
    column->addWidget(_title);

    _body = new QVBoxLayout;
    _body->setSpacing(8);
    column->addLayout(_body, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The stretch comes first and takes the spare width, so buttons added later gather at the
    // right in the order of the calls.
    _actions->addStretch(1);
    column->addLayout(_actions);
}

QPushButton *AlertDialogFrame::addAction(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setStyleSheet(QString::fromLatin1(textButtonStyle));
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default unless told otherwise, which lets Enter pick one;
    // with this off, only a button made default explicitly has that role.
    button->setAutoDefault(false);
    _actions->addWidget(button);
    return button;
}

void AlertDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

CommonAlertDialog::CommonAlertDialog(const QString &title, const QString &content,
                                     const std::optional<QString> &okText,
                                     const std::optional<QString> &cancelText, bool showCancel,
                                     QWidget *parent)
    : AlertDialogFrame(title, parent)
{
    _content = new QLabel(content);
    _content->setObjectName(QStringLiteral("alertContent"));
    _content->setWordWrap(true);
    _content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Tags in a message show as typed instead of being read as rich text.
    _content->setTextFormat(Qt::PlainText);
    body()->addWidget(_content);

    if (showCancel) {
        _cancel = addAction(cancelText.value_or(tr("Cancel")));
        connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    }
    _ok = addAction(okText.value_or(QStringLiteral("OK")));
    _ok->setDefault(true);
    connect(_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

// Accepted (1) gives true and Rejected (0) gives false; any other code gives no value, which keeps
// a dismissal apart from Cancel.
std::optional<bool> CommonAlertDialog::resultOf(int code)
{
    if (code == QDialog::Accepted)
        return true;
    if (code == QDialog::Rejected)
        return false;
    return std::nullopt;
}

void AlertDialogFrame::keyPressEvent(QKeyEvent *event)
{
    // Keys the helper does not take go on to QDialog, which handles Escape and the default button.
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
