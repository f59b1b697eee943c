/*
 * Two grey, centred notices stand in for a page's content. The first is a label whose text is
 * given at construction. The second keeps a path and a callback: a click on its button passes the
 * path to the callback as a file URL, and the answer picks the sentence its label then shows.
 */
#include "app/viewer/viewer_error_view.h"

#include "l10n/app_localizations.h"

#include <QPushButton>
#include <QVBoxLayout>

// Delegates to the constructor below, so that the default sentence gets the same name, font and
// colour as a given one.
ViewerErrorView::ViewerErrorView(QWidget *parent) : ViewerErrorView(cannotShowText(), parent) {}

ViewerErrorView::ViewerErrorView(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("viewerErrorView"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
    // A font or palette is changed on a copy; nothing shows until the copy is set back on the
    // widget.
    QFont font = this->font();
    font.setPointSize(16);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0x88, 0x88, 0x88));
    setPalette(colours);
}

QString ViewerErrorView::cannotShowText()
{
    return tr("This file cannot be shown.");
}

QString ViewerErrorView::emptyFileText()
{
    return tr("This file is empty: there is nothing to show.");
}

OfficeWithoutPreviewView::OfficeWithoutPreviewView(QString path, std::function<bool(const QUrl &)> open,
                                                   QWidget *parent)
    : QWidget(parent), _path(std::move(path)), _openUrl(std::move(open))
{
    setObjectName(QStringLiteral("officeWithoutPreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // This stretch and the equal one after the button share the spare height, which keeps text and
    // button in the middle.
    column->addStretch(1);
    _message = new QLabel(noServiceText(), this);
    _message->setObjectName(QStringLiteral("officeMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    QFont font = _message->font();
    font.setPointSize(16);
    _message->setFont(font);
    QPalette colours = _message->palette();
    colours.setColor(QPalette::WindowText, QColor(0x88, 0x88, 0x88));
    _message->setPalette(colours);
    column->addWidget(_message);
    _open = new QPushButton(tr("Open with the system's application"), this);
    _open->setObjectName(QStringLiteral("openWithSystem"));
    _open->setCursor(Qt::PointingHandCursor);
    column->addWidget(_open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(_open, &QPushButton::clicked, this, &OfficeWithoutPreviewView::openWithSystem);
}

void OfficeWithoutPreviewView::openWithSystem()
{
    // Calling an empty std::function would throw, so it is tested first; having no callback counts
    // as not opened.
    const bool opened = _openUrl && _openUrl(QUrl::fromLocalFile(_path));
    // The text is set on success too, so that a failure shown by an earlier click does not stay.
    _message->setText(opened ? noServiceText() : notOpenedText());
}

QString OfficeWithoutPreviewView::noServiceText()
{
    return tr("No document preview service is set, so this document cannot be shown here.");
}

QString OfficeWithoutPreviewView::notOpenedText()
{
    return tr("No application on this computer could open this document.");
}
