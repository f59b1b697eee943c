/*
 * Lays out a wrapping failure text beside a retry button and forwards the button's click as a
 * signal. The bar does not hide itself on a retry; its owner does that by passing an empty text.
 */
#include "app/kit/load_failure_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

LoadFailureBar::LoadFailureBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("loadFailureBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#loadFailureBar{background: #FDECEA;} #loadFailureBar QLabel{color: #B3261E;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("loadFailureText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _text->setMinimumWidth(1);
    // With the width hint ignored and a minimum of 1, a long reason wraps instead of forcing the
    // page wider.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _retry = new QPushButton(tr("Try again"));
    _retry->setObjectName(QStringLiteral("loadFailureRetry"));
    row->addWidget(_text, 1);
    row->addWidget(_retry);
    connect(_retry, &QPushButton::clicked, this, &LoadFailureBar::retryRequested);
    // Hidden explicitly, so showing the parent does not reveal an empty bar.
    hide();
}

void LoadFailureBar::showFailure(const QString &text)
{
    _text->setText(text);
    _text->setAccessibleName(text);
    show();
}

void LoadFailureBar::setFailure(const QString &text)
{
    // Hiding leaves the label alone, so text() still returns the last reason.
    if (text.isEmpty())
        hide();
    else
        showFailure(text);
}

QString LoadFailureBar::text() const { return _text->text(); }
