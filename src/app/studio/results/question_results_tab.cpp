/*
 * Lays out the results page, an app bar and a tab row above a scroll area with two list boxes, and
 * ties it to the logic object. Data comes round in a circle: the refresh button has the logic ask
 * for a reload, the two holders in the state scope signal a change, and refresh() reads the rows
 * back into the boxes. A row's download button goes through a callback to the logic, which opens
 * the dialog.
 */
#include "app/studio/results/question_results_tab.h"

#include "app/session/state_scope.h"
#include "app/studio/results/question_result_list_box.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/studio/home/studio_app_bar.h"
#include "app/studio/home/studio_style.h"
#include "app/studio/home/studio_tab_row.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(StudioStyle::font(18, QFont::Bold));
    label->setContentsMargins(24, 10, 24, 0);
    return label;
}

} // namespace

// `home` is kept by reference, in _logic and in the tab row's callback, so it has to outlive this
// widget.
QuestionResultsTab::QuestionResultsTab(QuestionsHomeLogic &home, QWidget *parent) : QWidget(parent), _logic(home)
{
    setObjectName(QStringLiteral("questionResultView"));
    StudioStyle::fillPage(this);
    StateScope &scope = home.scope();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _bar = new StudioAppBar(this);
    _bar->addMenuButton();
    connect(_bar, &StudioAppBar::menuRequested, this, &QuestionResultsTab::menuRequested);
    _bar->setTitle(tr("Question Studio"));
    _refresh = StudioAppBar::iconButton(QStringLiteral(":/icons/refresh.svg"), tr("Refresh"), _bar);
    _refresh->setObjectName(QStringLiteral("refreshButton"));
    // The platform's refresh key acts as a click on the button, so it takes the same path.
    _refresh->setShortcut(QKeySequence::Refresh);
    _bar->addTrailing(_refresh);
    // This calls the logic's refresh(), not the widget's: it only starts the reload, and the lists
    // are redrawn by the signals connected at the end.
    connect(_refresh, &QToolButton::clicked, this, [this] { _logic.refresh(); });
    layout->addWidget(_bar);
    layout->addSpacing(10);
    _tabs = new StudioTabRow(QuestionsTabState::results, [&home](QuestionsTabState tab) { home.tapTab(tab); }, this);
    layout->addWidget(_tabs);
    layout->addSpacing(10);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the area, its viewport and `column` transparent, so that the page background set by
    // fillPage() shows between the boxes.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *column = new QWidget;
    auto *lists = new QVBoxLayout(column);
    lists->setContentsMargins(0, 0, 0, 10);
    lists->setSpacing(0);
    const auto download = [this](const QuestionResultsTabLogic::Row &row) {
        // download() takes both strings by value, so they stay valid when the lists are rebuilt
        // while the dialog is open.
        fireAndForget(_logic.download(row.bookId, row.bookName));
    };
    _exams = new QuestionResultListBox(true, download, column);
    _questionnaires = new QuestionResultListBox(false, download, column);
    lists->addWidget(heading(tr("EXAMINATION"), column));
    lists->addSpacing(10);
    auto *examBox = new QHBoxLayout;
    examBox->setContentsMargins(24, 0, 24, 0);
    examBox->addWidget(_exams);
    lists->addLayout(examBox);
    lists->addSpacing(15);
    lists->addWidget(heading(tr("QUESTIONNAIRE"), column));
    lists->addSpacing(10);
    auto *questionnaireBox = new QHBoxLayout;
    questionnaireBox->setContentsMargins(24, 0, 24, 0);
    questionnaireBox->addWidget(_questionnaires);
    lists->addLayout(questionnaireBox);
    // Takes up the spare height, so short lists stay at the top instead of being spread out.
    lists->addStretch(1);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    connect(&scope.examResultList(), &ExamResultList::changed, this, &QuestionResultsTab::refresh);
    connect(&scope.questionnaireResultList(), &QuestionnaireResultList::changed, this, &QuestionResultsTab::refresh);
    // The holders may already have results, and their signals tell only of later changes, so the
    // first fill is done by hand.
    refresh();
}

// Rebuilds both boxes whichever holder changed.
void QuestionResultsTab::refresh()
{
    _exams->setRows(_logic.examRows(), _logic.examError());
    _questionnaires->setRows(_logic.questionnaireRows(), _logic.questionnaireError());
}
