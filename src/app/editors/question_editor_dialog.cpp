/*
 * Runs the question dialog from choosing a type to closing. A stack holds the picker as its first
 * page; a pressed tile has a draft prepared and puts the editor page on top of it. Both pages end
 * the dialog through done(), with 1 for a saved question and 0 otherwise. The two static open
 * functions wrap this: they build the dialog, await it in the navigator and put the studio's state
 * back when it was dismissed. Since these steps suspend, the dialog and the scope are watched
 * through QPointers.
 */
#include "app/editors/question_editor_dialog.h"

#include "app/editors/question_editor_page.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "l10n/app_localizations.h"
#include "questions/question_dirs.h"
#include "questions/question_template.h"
#include "base/error_capture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

QuestionEditorDialog::QuestionEditorDialog(StateScope &scope, Options options, QWidget *parent)
    : BaseDialog(760, 780, QColor(greyBackground), true, parent), _scope(scope), _options(std::move(options))
{
    setObjectName(QStringLiteral("questionEditorDialog"));
    _pages = new QStackedWidget;
    _picker = buildPicker();
    _pages->addWidget(_picker);
    setContent(_pages);
}

// Delegates first because showEditor() needs the page stack and the options in place. The picker
// is therefore built here too, but stays hidden behind the editor.
QuestionEditorDialog::QuestionEditorDialog(StateScope &scope, QuestionEditorDraft draft, Options options,
                                           QWidget *parent)
    : QuestionEditorDialog(scope, std::move(options), parent)
{
    showEditor(std::move(draft));
}

QWidget *QuestionEditorDialog::buildPicker()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("typePicker"));
    auto *column = new QVBoxLayout(page);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("pickerCloseButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("font-size: 20px; color: #007AFF;"));
    auto *title = new QLabel(tr("Add Question"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    column->addWidget(dialogTitleBar(close, title, nullptr));
    column->addWidget(dialogTitleLine());
    auto *heading = new QLabel(tr("Please select a question type."));
    heading->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; margin: 12px;"));
    column->addWidget(heading);

    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("pickerTabs"));
    tabs->setStyleSheet(QStringLiteral("#pickerTabs { border: 1px solid #C8C8C8; border-radius: 6px; }"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    _exam = new QPushButton(tr("EXAMINATION"));
    _exam->setObjectName(QStringLiteral("examTab"));
    _questionnaire = new QPushButton(tr("QUESTIONNAIRE"));
    _questionnaire->setObjectName(QStringLiteral("questionnaireTab"));
    for (QPushButton *button : {_exam, _questionnaire}) {
        button->setFlat(true);
        button->setMinimumHeight(40);
        tabRow->addWidget(button, 1);
    }
    column->addWidget(tabs);
    connect(_exam, &QPushButton::clicked, this, [this] { setTab(QuestionsEditTabState::exam); });
    connect(_questionnaire, &QPushButton::clicked, this, [this] { setTab(QuestionsEditTabState::questionnaire); });

    _grid = new QWidget;
    // A layout made with a widget as its parent installs itself there; fillTiles() fetches it
    // again through _grid->layout() and relies on it being a QGridLayout.
    new QGridLayout(_grid);
    column->addWidget(_grid, 1);
    connect(close, &QToolButton::clicked, this, [this] { done(0); });
    // Has to come after the tab buttons and the grid are made, since it styles the former and
    // fills the latter.
    fillTiles();
    return page;
}

// Choosing the tab already shown returns early, so its tiles are not torn down and rebuilt for
// nothing.
void QuestionEditorDialog::setTab(QuestionsEditTabState tab)
{
    if (tab == _tab)
        return;
    _tab = tab;
    fillTiles();
}

QPushButton *QuestionEditorDialog::tabButton(QuestionsEditTabState tab) const
{
    return tab == QuestionsEditTabState::exam ? _exam : _questionnaire;
}

// Rebuilds the tiles for the current tab and restyles both tab buttons, so _tab must be set before
// the call.
void QuestionEditorDialog::fillTiles()
{
    // The old tiles live on until the event loop deletes them. Clearing the list at once keeps
    // tiles() and tileType() from handing out buttons that are about to go.
    for (auto &[tile, type] : _tiles)
        tile->deleteLater();
    _tiles.clear();
    const QString on = QStringLiteral("background: white; font-weight: bold;");
    const QString off = QStringLiteral("background: #EEEEF0; color: #6E6E73;");
    _exam->setStyleSheet(_tab == QuestionsEditTabState::exam ? on : off);
    _questionnaire->setStyleSheet(_tab == QuestionsEditTabState::questionnaire ? on : off);
    const std::vector<QuestionTemplate> &templates =
        _tab == QuestionsEditTabState::exam ? defaultExamTemplates() : defaultQuestionnaireTemplates();
    auto *grid = static_cast<QGridLayout *>(_grid->layout());
    int index = 0;
    for (const QuestionTemplate &t : templates) {
        auto *tile = new QPushButton(L10n::get().questionType(t.name));
        tile->setObjectName(QStringLiteral("typeTile"));
        tile->setIcon(QIcon(QuestionTemplate::resourcePath(t.addIcon)));
        tile->setIconSize(QSize(80, 80));
        tile->setMinimumSize(220, 150);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                           "font-size: 17px; border-radius: 10px; }")
                                .arg(t.color.name()));
        // Copied so that the click handler holds the value itself and not a reference to the
        // loop's template.
        const QuestionType type = t.type;
        connect(tile, &QPushButton::clicked, this, [this, type] { fireAndForget(chooseType(type)); });
        // Three tiles to a row, filled from the left: index 4 lands in row 1, column 1, counting
        // from zero.
        grid->addWidget(tile, index / 3, index % 3);
        _tiles.emplace_back(tile, type);
        ++index;
    }
}

std::vector<QPushButton *> QuestionEditorDialog::tiles() const
{
    std::vector<QPushButton *> list;
    for (const auto &[tile, type] : _tiles)
        list.push_back(tile);
    return list;
}

// Compares pointers without following them. A button that is not among the current tiles, such as
// one from the other tab, gives None.
QuestionType QuestionEditorDialog::tileType(QPushButton *tile) const
{
    for (const auto &[candidate, type] : _tiles)
        if (candidate == tile)
            return type;
    return QuestionType::None;
}

QCoro::Task<> QuestionEditorDialog::chooseType(QuestionType type)
{
    // A second click can arrive while the first is still suspended below. _choosing covers that
    // time and _editor the time after, so only one editor page is made.
    if (_choosing || _editor)
        co_return;
    _choosing = true;
    // The dialog can be deleted during either await, so after them its members are reached only
    // through this pointer.
    QPointer<QuestionEditorDialog> self(this);
    // Emptied before the draft is prepared and the editor opens, so that this cleanup cannot take
    // away files belonging to the new question.
    co_await QuestionDirs::emptyQuestionTempDir();
    QuestionEditorDraft draft = co_await QuestionEditorLogic::prepare(type, std::nullopt);
    if (!self)
        co_return;
    self->_choosing = false;
    self->showEditor(std::move(draft));
}

// Expects the page stack to exist and takes over the draft. Setting _editor also makes
// chooseType() ignore further tiles.
void QuestionEditorDialog::showEditor(QuestionEditorDraft draft)
{
    auto *logic = new QuestionEditorLogic(_scope, std::move(draft), _options.hooks);
    _editor = new QuestionEditorPage(logic, _options.media);
    _pages->addWidget(_editor);
    _pages->setCurrentWidget(_editor);
    // The page reports only whether it saved; the dialog turns that into its result, 1 or 0.
    connect(_editor, &QuestionEditorPage::closed, this, [this](bool saved) { done(saved ? 1 : 0); });
}

QCoro::Task<> QuestionEditorDialog::openNew(StateScope &scope, Options options, Navigator *navigator)
{
    auto *dialog = new QuestionEditorDialog(scope, std::move(options));
    Navigator *nav = navigator ? navigator : Navigator::instance();
    if (!nav) {
        // No window to show it in (the program is closing).
        delete dialog;
        co_return;
    }
    Navigator::DialogOptions route = dialog->routeOptions();
    route.barrierDismissible = false;
    // The scope may go while the dialog is open, and the plain reference would not show it. The
    // guard is taken before the await for that reason.
    QPointer<StateScope> guard(&scope);
    const int result = co_await nav->showDialog(dialog, route);
    // Results 0 and 1 come from done(). A dismissed dialog went without its page, so the studio's
    // view and the temporary folder are reset here instead.
    if (result == Navigator::Dismissed && guard)
        QuestionEditorLogic::leave(*guard);
}

// Prepares the draft before building a dialog, so a refused question shows just the alert. The
// question is taken by value because the coroutine still needs it after the caller has moved on.
QCoro::Task<> QuestionEditorDialog::openStored(StateScope &scope, QuestionType type, Question question,
                                               Options options, Navigator *navigator)
{
    QPointer<StateScope> guard(&scope);
    std::optional<QuestionEditorDraft> draft;
    // C++ allows no co_await inside a catch block, so the exception is kept here and the alert is
    // shown after it.
    std::exception_ptr failure;
    try {
        draft = co_await QuestionEditorLogic::prepare(type, std::move(question));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString message = ErrorCapture::describe(failure);
        co_await AlertUtil::show(message, std::nullopt, navigator);
        co_return;
    }
    if (!guard)
        co_return;
    // The draft is certain to hold a value here: either prepare() filled it or the failure branch
    // has already returned. The scope is reached through the guard, as it was checked after the
    // await.
    auto *dialog = new QuestionEditorDialog(*guard, std::move(*draft), std::move(options));
    Navigator *nav = navigator ? navigator : Navigator::instance();
    if (!nav) {
        // No window to show it in (the program is closing).
        delete dialog;
        co_return;
    }
    Navigator::DialogOptions route = dialog->routeOptions();
    route.barrierDismissible = false;
    const int result = co_await nav->showDialog(dialog, route);
    // The guard is tested again because the scope may have gone while the dialog was open.
    if (result == Navigator::Dismissed && guard)
        QuestionEditorLogic::leave(*guard);
}
