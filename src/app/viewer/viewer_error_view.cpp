#include "app/viewer/viewer_error_view.h"

#include "l10n/app_localizations.h"

ViewerErrorView::ViewerErrorView(QWidget *parent) : ViewerErrorView(cannotShowText(), parent) {}

ViewerErrorView::ViewerErrorView(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("viewerErrorView"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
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
