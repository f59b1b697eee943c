/*
 * Builds an alert with a logo above centred lines of text and an OK button that closes it as
 * accepted. Logo and lines share one scroll area, so a long list scrolls instead of stretching the
 * dialog; the line labels are also kept in _lines.
 */
#include "app/studio/archives/import_count_dialog.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

ImportCountDialog::ImportCountDialog(const QStringList &lines, QWidget *parent) : AlertDialogFrame(QString(), parent)
{
    titleLabel()->hide();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *logo = new QLabel;
    logo->setPixmap(QIcon(QStringLiteral(":/logo/logo.svg")).pixmap(QSize(100, 100)));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    for (const QString &text : lines) {
        auto *line = new QLabel(text);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        column->addWidget(line);
        _lines << line;
    }

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the area's width, which the wrapped lines need as sideways scrolling
    // is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Content taller than 60 pixels asks for no more than 60, so the area can shrink and scroll.
    scroll->setMinimumHeight(qMin(content->sizeHint().height(), 60));
    body()->addWidget(scroll);

    _ok = addAction(tr("OK"));
    _ok->setDefault(true);
    connect(_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}
