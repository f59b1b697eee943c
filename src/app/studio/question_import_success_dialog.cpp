/*
 * Builds a frame without a title whose logo and count sit in a scroll area, with the OK button
 * outside it so that it stays reachable when the content scrolls.
 */
#include "app/studio/question_import_success_dialog.h"

#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

QString QuestionImportSuccessDialog::countText(int count)
{
    // The marker is replaced as plain text, since QString::arg() doesn't know %i; a count of 12
    // puts "12" in its place.
    return tr2("%i question loaded", "%i問読み込みました").replace(QStringLiteral("%i"), QString::number(count));
}

QuestionImportSuccessDialog::QuestionImportSuccessDialog(int count, QWidget *parent)
    : AlertDialogFrame(QString(), parent)
{
    setObjectName(QStringLiteral("questionImportSuccessDialog"));
    titleLabel()->hide();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *logo = new QLabel;
    logo->setPixmap(QIcon(QStringLiteral(":/logo/logo.svg")).pixmap(QSize(100, 100)));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    _count = new QLabel(countText(count));
    _count->setObjectName(QStringLiteral("importCount"));
    _count->setAlignment(Qt::AlignCenter);
    _count->setWordWrap(true);
    column->addWidget(_count);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the area's width, so the count wraps instead of running out of view
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Read after the content is filled, as the hint depends on it. A logo 100 pixels high exceeds
    // 60, so the minimum becomes 60 and the dialog can shrink below its content.
    scroll->setMinimumHeight(qMin(content->sizeHint().height(), 60));
    body()->addWidget(scroll);

    _ok = addAction(QStringLiteral("OK"));
    _ok->setDefault(true);
    connect(_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}
