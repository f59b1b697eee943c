#include "app/kit/dialogs/input_dialog.h"

#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

InputDialog::InputDialog(const QString &title, const QString &initialText, QWidget *parent)
    : AlertDialogFrame(title, parent)
{
    QFont titleFont = titleLabel()->font();
    titleFont.setPointSize(16);
    titleFont.setWeight(QFont::Normal);
    titleLabel()->setFont(titleFont);

    // The field in a thin rounded frame, its clear button at the right end.
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("inputFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral(
        "#inputFrame{border:1px solid #B0B6BA;border-radius:4px;background:white;}"));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    _field = new QLineEdit(initialText);
    _field->setFrame(false);
    _field->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;}"));
    // The field asks for little width: the dialog keeps the width its title
    // and buttons give it, however long the text typed.
    _field->setMinimumWidth(100);
    _field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _field->setCursorPosition(int(initialText.size()));
    row->addWidget(_field, 1);

    _clear = new QToolButton;
    _clear->setObjectName(QStringLiteral("clearButton"));
    _clear->setIcon(QIcon(QStringLiteral(":/icons/icon_deletion.png")));
    _clear->setIconSize(QSize(15, 15));
    _clear->setMaximumSize(30, 15);
    _clear->setAutoRaise(true);
    _clear->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;margin:0;}"));
    _clear->setFocusPolicy(Qt::NoFocus);
    _clear->setCursor(Qt::PointingHandCursor);
    connect(_clear, &QToolButton::clicked, _field, &QLineEdit::clear);
    row->addWidget(_clear);
    body()->addWidget(frame);

    _cancel = addAction(tr("Cancel"));
    _save = addAction(tr("Save"));
    connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_save, &QPushButton::clicked, this, [this] {
        _saved = _field->text();
        emit saved(*_saved);
        done(QDialog::Accepted);
    });
    setFocusProxy(_field);
}

QCoro::Task<std::optional<QString>> InputDialog::ask(QString title, QString initialText,
                                                    Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new InputDialog(title, initialText);
    // The text is kept outside the dialog: the dialog is deleted once closed.
    auto text = std::make_shared<std::optional<QString>>();
    QObject::connect(dialog, &InputDialog::saved, dialog, [text](const QString &t) { *text = t; });
    Navigator::DialogOptions options;
    options.margin = 0; // it may reach the window's edges on a narrow window
    const int code = co_await nav->showDialog(dialog, options);
    if (code == QDialog::Accepted && text->has_value())
        co_return **text;
    co_return std::nullopt;
}
