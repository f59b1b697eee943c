/*
 * Builds a page of fixed layout: a white bar with one visible button, above a note that fills the
 * rest. The page opens nothing itself; clicks go out as menuRequested or backRequested, for
 * whoever shows it to act on.
 */
#include "app/shell/placeholder_page.h"

#include "app/kit/dialogs/not_available_note.h"
#include "l10n/app_localizations.h"
#include "base/loading_manager.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QString PlaceholderPage::note() { return LoadingManager::notAvailableText(); }

PlaceholderPage::PlaceholderPage(QWidget *parent) : QWidget(parent)
{
    // Needed for the palette's Window colour to show: a plain child widget does not paint its own
    // background unless this is set.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF9));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    _menu = new QToolButton(bar);
    _menu->setIcon(QIcon(QStringLiteral(":/icons/menu.svg")));
    _menu->setIconSize(QSize(24, 24));
    _menu->setAutoRaise(true);
    _menu->setToolTip(tr("Menu"));
    _menu->setAccessibleName(tr("Menu"));
    connect(_menu, &QToolButton::clicked, this, &PlaceholderPage::menuRequested);
    _back = new QToolButton(bar);
    _back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
    _back->setIconSize(QSize(24, 24));
    _back->setAutoRaise(true);
    _back->setToolTip(tr("Back"));
    _back->setAccessibleName(tr("Back"));
    // Both buttons sit in the bar's layout; a hidden one takes no room, so the shown one stays at
    // the left edge.
    _back->hide();
    connect(_back, &QToolButton::clicked, this, &PlaceholderPage::backRequested);
    barLayout->addWidget(_menu);
    barLayout->addWidget(_back);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    QLabel *body = notAvailableNote(this);
    // The stretch gives the note all the height below the fixed bar.
    layout->addWidget(body, 1);
}

void PlaceholderPage::setBackButton(bool back)
{
    _menu->setVisible(!back);
    _back->setVisible(back);
}
