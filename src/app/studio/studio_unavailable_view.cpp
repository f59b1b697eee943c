/*
 * Stacks the bar, the tab row and a note in one column; a menu press leaves as the view's own
 * signal, and a tab press goes to the home logic.
 */
#include "app/studio/studio_unavailable_view.h"

#include "app/kit/not_available_note.h"
#include "app/studio/questions_home_logic.h"
#include "app/studio/studio_app_bar.h"
#include "app/studio/studio_style.h"
#include "app/studio/studio_tab_row.h"

#include <QLabel>
#include <QVBoxLayout>

StudioUnavailableView::StudioUnavailableView(QuestionsHomeLogic &home, QuestionsTabState tab, const QString &title,
                                             QWidget *parent)
    : QWidget(parent)
{
    StudioStyle::fillPage(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new StudioAppBar(this);
    _bar->addMenuButton();
    connect(_bar, &StudioAppBar::menuRequested, this, &StudioUnavailableView::menuRequested);
    _bar->setTitle(title);
    layout->addWidget(_bar);
    layout->addSpacing(10);
    // The lambda holds a reference to home, so home must outlive the tab row.
    _tabs = new StudioTabRow(tab, [&home](QuestionsTabState tapped) { home.tapTab(tapped); }, this);
    layout->addWidget(_tabs);
    // Stretch 1 gives the note the height left over.
    layout->addWidget(notAvailableNote(this), 1);
}
