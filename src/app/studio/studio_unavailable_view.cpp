#include "app/studio/studio_unavailable_view.h"

#include "app/studio/questions_home_logic.h"
#include "app/studio/studio_app_bar.h"
#include "app/studio/studio_style.h"
#include "app/studio/studio_tab_row.h"
#include "util/loading_manager.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

StudioUnavailableView::StudioUnavailableView(QuestionsHomeLogic &home, QuestionsTabState tab, const QString &title,
                                             QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, StudioStyle::pageBackground);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new StudioAppBar(this);
    QWidget *menu = StudioAppBar::menuButton(_bar);
    connect(qobject_cast<QToolButton *>(menu), &QToolButton::clicked, this, &StudioUnavailableView::menuRequested);
    _bar->setLeading(menu);
    _bar->setTitle(title);
    layout->addWidget(_bar);
    layout->addSpacing(10);
    _tabs = new StudioTabRow(tab, [&home](QuestionsTabState tapped) { home.tapTab(tapped); }, this);
    layout->addWidget(_tabs);
    auto *note = new QLabel(LoadingManager::notAvailableText(), this);
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(32, 32, 32, 32);
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, QColor(0x60, 0x64, 0x6C));
    note->setPalette(notePalette);
    layout->addWidget(note, 1);
}
