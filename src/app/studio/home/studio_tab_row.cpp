/*
 * Lays out one button per studio tab in a bordered box and reports a tap through a callback. The
 * highlight is fixed when the row is built: a tap changes neither the current tab nor the styles,
 * so showing another tab as current takes a new row.
 */
#include "app/studio/home/studio_tab_row.h"

#include "app/studio/home/studio_focus_ring.h"
#include "app/studio/home/studio_style.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QPushButton>

StudioTabRow::StudioTabRow(QuestionsTabState current, std::function<void(QuestionsTabState)> onTap, QWidget *parent)
    : QWidget(parent), _current(current)
{
    setObjectName(QStringLiteral("studioTabRow"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 0);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("studioTabBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box by its id, so the border does not spread to the buttons inside.
    box->setStyleSheet(QStringLiteral("#studioTabBox { border: 1px solid #C8CBD0; border-radius: 5px; background: white; }"));
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    // One pixel on each side leaves the box's border uncovered by the buttons.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    // Buttons are stored by position here but looked up by the enum's value in button(), so this
    // order has to match the values of QuestionsTabState.
    const std::array<QuestionsTabState, 3> tabs{QuestionsTabState::questions, QuestionsTabState::books,
                                                QuestionsTabState::results};
    for (size_t i = 0; i < tabs.size(); ++i) {
        const QuestionsTabState tab = tabs[i];
        auto *button = new WithFocusRing<QPushButton>(label(tab), box);
        button->setObjectName(QStringLiteral("studioTab%1").arg(i));
        button->setFont(StudioStyle::font(13));
        button->setMinimumHeight(34);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(false);
        const bool highlighted = tab == current;
        // Only the outer corners are rounded, at 4: the box's radius of 5 less its border of 1.
        QString radius;
        if (i == 0)
            radius = QStringLiteral("border-top-left-radius: 4px; border-bottom-left-radius: 4px;");
        else if (i == tabs.size() - 1)
            radius = QStringLiteral("border-top-right-radius: 4px; border-bottom-right-radius: 4px;");
        // Of the three buttons, the first two draw a line on their right; the last has the box's
        // own border there.
        const QString separator = i + 1 < tabs.size() ? QStringLiteral("border-right: 1px solid #C8CBD0;") : QString();
        button->setStyleSheet(QStringLiteral("QPushButton { color: black; border: none; %1 %2 background: %3; padding: 0 6px; }")
                                  .arg(radius, separator,
                                       highlighted ? QStringLiteral("white") : QStringLiteral("#EEEFF2")));
        button->setAccessibleName(label(tab));
        connect(button, &QPushButton::clicked, this, [onTap, tab] {
            if (onTap)
                onTap(tab);
        });
        // Equal stretch factors share the width evenly among the tabs.
        row->addWidget(button, 1);
        _buttons[i] = button;
    }
}

QString StudioTabRow::label(QuestionsTabState tab)
{
    switch (tab) {
    case QuestionsTabState::questions:
        return tr("Question");
    case QuestionsTabState::books:
        return tr("Books");
    case QuestionsTabState::results:
        // Leaves the switch for the return below, which gives every path through the function a
        // label.
        break;
    }
    return tr("Question Result");
}
