/*
 * Applies the screen's edits to one draft and tells the screen about them. Simple edits change the
 * draft and finish in touch(), which emits the signals. Picking a file and saving are coroutines:
 * they may outlive the editor, so they hold QPointers and check them after suspending before they
 * use members again. Picked files share one path, pickAndTake(), where the slow work yields a
 * function that changes the draft in a single step. Saving goes in a fixed order: pending titles,
 * refusal check, store, list reload, then leaving.
 */
#include "app/editors/question_editor_logic.h"

#include "app/session/state_scope.h"
#include "base/async.h"
#include "base/format_util.h"
#include "base/log.h"
#include "l10n/app_localizations.h"
#include "questions/question_dirs.h"
#include "base/error_capture.h"

#include <QPointer>

#include <memory>

QuestionEditorLogic::QuestionEditorLogic(StateScope &scope, QuestionEditorDraft draft, QuestionEditorPorts hooks, QObject *parent)
    : QObject(parent), _scope(scope), _draft(std::move(draft)), _hooks(std::move(hooks))
{
}

QCoro::Task<QuestionEditorDraft> QuestionEditorLogic::prepare(QuestionType type, std::optional<Question> question)
{
    QuestionEditorDraft draft = co_await QuestionEditorDraft::prepareAsync(type, std::move(question));
    co_return draft;
}

QString QuestionEditorLogic::title() const
{
    const QString name = L10n::get().questionType(HandleEnum::enumToString(_draft.type));
    return _draft.isEditing() ? tr("Edit Question [ %1 ]").arg(name) : tr("Create Question [ %1 ]").arg(name);
}

// rowsChanged() goes first so that the screen has made its new row widgets by the time changed()
// asks it to refresh them.
void QuestionEditorLogic::touch(bool rows)
{
    if (rows)
        emit rowsChanged();
    emit changed();
}

QCoro::Task<> QuestionEditorLogic::alert(QString message, std::optional<QString> title)
{
    // A local copy belongs to the coroutine, so the function object outlives this editor if that
    // is destroyed while the alert is open.
    auto show = _hooks.alert;
    co_await show(std::move(message), std::move(title));
}

void QuestionEditorLogic::setDescription(const QString &text)
{
    // Ends an echo: when a field writes the same text back in answer to changed(), no further
    // signal follows.
    if (_draft.description == text)
        return;
    _draft.description = text;
    touch();
}

void QuestionEditorLogic::setAnswerRequired(bool value)
{
    _draft.answerRequired = value;
    touch();
}

// Waits for the user's choice, runs `take` on the file, then applies the function it returned to
// the draft. Cancelling changes nothing and emits nothing. The editor may be gone after each
// await, in which case the result is dropped.
QCoro::Task<> QuestionEditorLogic::pickAndTake(QString purpose, TakePicked take, bool rows)
{
    QPointer<QuestionEditorLogic> self(this);
    // Copied for the same reason as in alert(): the hook must last as long as the await, even if
    // the editor does not.
    auto pick = _hooks.pickFile;
    const std::optional<PickedFile> picked = co_await pick(purpose);
    if (!picked || !self)
        co_return;
    std::exception_ptr failure;
    // A counter, not a flag, because picks can overlap: with two copies running, the end of the
    // first leaves it at 1 and busy() stays true.
    ++self->_picking;
    try {
        // `take` gets no access to the draft and returns the change instead. Nothing is half
        // written if the copy fails, and the change is skipped if the editor has gone.
        const std::function<void(QuestionEditorDraft &)> apply = co_await take(*picked);
        if (self)
            apply(self->_draft);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Lowered before the alert and before touch(), so that whoever reacts to changed() reads an
    // up-to-date busy().
    --self->_picking;
    if (failure) {
        // A picked file that cannot be used: the standard alert, titled.
        co_await self->alert(ErrorCapture::describe(failure), std::nullopt);
        co_return;
    }
    self->touch(rows);
}

QCoro::Task<> QuestionEditorLogic::pickMedia()
{
    // The lambda captures nothing and takes the file by value: a coroutine's captures die with the
    // lambda object, while its parameters live in its own frame. The last argument is false
    // because the media is not a row.
    co_await pickAndTake(QStringLiteral("media"),
                         [](PickedFile picked) -> QCoro::Task<std::function<void(QuestionEditorDraft &)>> {
                             const QString name = co_await QuestionEditorDraft::copyPicked(
                                 picked.path, picked.name, UuidUtil::newV4UuidString());
                             co_return [name, original = picked.name](QuestionEditorDraft &draft) {
                                 draft.usePickedMedia(name, original);
                             };
                         },
                         false);
}

void QuestionEditorLogic::removeMedia()
{
    _draft.removeMedia();
    touch();
}

void QuestionEditorLogic::addTextRow()
{
    // An empty id means that no row was added, so the screen is left alone.
    if (!_draft.textRows.add().isEmpty())
        touch(true);
}

void QuestionEditorLogic::editTextRow(const QString &id, const QString &text)
{
    _draft.textRows.edit(id, text);
    touch();
}

void QuestionEditorLogic::pressTextRowMark(const QString &id)
{
    const TextAnswerRow *row = _draft.textRows.find(id);
    if (!row)
        return;
    // The new value is worked out before the rows are changed: an unmarked row gives true. An
    // unknown id has already returned above.
    const bool value = !row->correct;
    // For Selective the rule depends on the subtype: the second argument is true for all but
    // "CheckBox", the same test setSubtype() passes to reset(). Other types set the one row and
    // leave the rest to themselves.
    if (_draft.type == QuestionType::Selective)
        _draft.textRows.toggle(value, _draft.subtype != QStringLiteral("CheckBox"), id);
    else
        _draft.textRows.setCorrect(id, value);
    touch();
}

void QuestionEditorLogic::removeTextRow(const QString &id)
{
    _draft.textRows.remove(id);
    touch(true);
}

void QuestionEditorLogic::reorderTextRow(int oldIndex, int newIndex)
{
    _draft.textRows.reorder(oldIndex, newIndex);
    touch(true);
}

void QuestionEditorLogic::moveTextRow(const QString &id, int step)
{
    // Rows are rebuilt only after a real move; at either end the call changes nothing and stays
    // silent.
    if (_draft.textRows.moveBy(id, step))
        touch(true);
}

// There is no check for an unchanged subtype, so choosing the current one again also runs the
// reset.
void QuestionEditorLogic::setSubtype(const QString &subtype)
{
    _draft.subtype = subtype;
    _draft.textRows.reset(subtype != QStringLiteral("CheckBox"));
    // The marks change shape.
    touch(true);
}

void QuestionEditorLogic::addPair()
{
    if (!_draft.pairs.add().isEmpty())
        touch(true);
}

void QuestionEditorLogic::editPair(const QString &id, const QString &left, const QString &right)
{
    _draft.pairs.edit(id, left, right);
    touch();
}

void QuestionEditorLogic::removePair(const QString &id)
{
    _draft.pairs.remove(id);
    touch(true);
}

// Keeps the list of blanks and the text in step: each new blank has its marker appended to the
// description. At the limit both stay as they are and the empty marker is returned.
QString QuestionEditorLogic::addBlank()
{
    const QString marker = _draft.blanks.add();
    if (marker.isEmpty())
        return marker;
    // Appended directly, not through setDescription(), so that one touch(true) announces the blank
    // and the text together.
    _draft.description += marker;
    touch(true);
    return marker;
}

void QuestionEditorLogic::addBlankValue(const QString &blankId)
{
    _draft.blanks.addValue(blankId);
    touch(true);
}

void QuestionEditorLogic::editBlankValue(const QString &blankId, const QString &valueId, const QString &text)
{
    _draft.blanks.updateValue(blankId, valueId, text);
    touch();
}

QCoro::Task<> QuestionEditorLogic::addPicture()
{
    // Checked before the picker opens, so the user is not asked for a file that could not be
    // added.
    if (!_draft.pictures.canAdd())
        co_return;
    co_await pickAndTake(QStringLiteral("image"),
                         [](PickedFile picked) -> QCoro::Task<std::function<void(QuestionEditorDraft &)>> {
                             // One id serves both the file's copy and the picture's row, which
                             // ties the two together.
                             const QString id = UuidUtil::newV4UuidString();
                             const QString name = co_await QuestionEditorDraft::copyPicked(picked.path, picked.name, id);
                             co_return [id, name, original = picked.name](QuestionEditorDraft &draft) {
                                 draft.pictures.add(id, name, original);
                             };
                         },
                         true);
}

void QuestionEditorLogic::editPicture(const QString &id, const QString &text)
{
    _draft.pictures.edit(id, text);
    touch();
}

void QuestionEditorLogic::setPictureCorrect(const QString &id, bool correct)
{
    _draft.pictures.setCorrect(id, correct);
    touch();
}

void QuestionEditorLogic::removePicture(const QString &id)
{
    _draft.pictures.remove(id);
    touch(true);
}

QCoro::Task<> QuestionEditorLogic::pickPointPicture()
{
    co_await pickAndTake(QStringLiteral("image"),
                         [](PickedFile picked) -> QCoro::Task<std::function<void(QuestionEditorDraft &)>> {
                             PointPicture read = co_await QuestionEditorDraft::readPickedPicture(picked.path, picked.name);
                             // std::function needs a copyable callable. The shared pointer makes
                             // copies cheap and lets the picture be moved into the draft, so the
                             // returned function must run only once.
                             auto shared = std::make_shared<PointPicture>(std::move(read));
                             co_return [shared](QuestionEditorDraft &draft) { draft.picture = std::move(*shared); };
                         },
                         false);
}

// Takes pixels measured from the shown picture's corner, with its shown size. An empty id means no
// pin was placed, and nothing is emitted.
void QuestionEditorLogic::tapPicture(double x, double y, double shownWidth, double shownHeight)
{
    if (!_draft.pins.tap(x, y, shownWidth, shownHeight).isEmpty())
        touch(true);
}

void QuestionEditorLogic::editPin(const QString &id, std::optional<bool> correct, std::optional<QString> title)
{
    _draft.pins.edit(id, correct, std::move(title));
    touch();
}

void QuestionEditorLogic::removePin(const QString &id)
{
    _draft.pins.remove(id);
    touch(true);
}

// Returns true once the question is stored, even if reloading the list fails afterwards. A call
// made while a save is running returns false at once.
QCoro::Task<bool> QuestionEditorLogic::save()
{
    if (_saving)
        co_return false;
    // Must come before the refusal check and the copy of the draft, or titles still being typed
    // would be missing from both.
    if (commitPending)
        commitPending();
    QPointer<QuestionEditorLogic> self(this);
    QPointer<StateScope> scope(&_scope);
    const QString refusal = _draft.refusal();
    if (!refusal.isEmpty()) {
        co_await alert(refusal);
        co_return false;
    }
    // Set before touch() so that the screen already sees saving() as true, and before the first
    // await so that a second call is turned away.
    _saving = true;
    touch();
    // Without a user id the question is stored under "-1".
    const QString userId = _scope.questionModel().userInfo().userId.value_or(QStringLiteral("-1"));
    QuestionRowStore store = _hooks.store(userId);
    // The draft is copied: the screen may go while the save runs.
    const QuestionEditorDraft draft = _draft;
    std::exception_ptr failure;
    try {
        co_await QuestionEditorSave::save(draft, userId, std::move(store));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Logged before the check on the editor, so a failed save leaves a trace even when no one
        // is left to see the alert.
        Log::warning(QStringLiteral("The question was not saved: ") + ErrorCapture::describe(failure));
        if (!self)
            co_return false;
        self->_saving = false;
        self->touch();
        co_await self->alert(tr("The question could not be saved.") + QLatin1Char('\n') + ErrorCapture::describe(failure));
        co_return false;
    }
    // The list shows what is stored before the editor goes.
    if (!scope)
        co_return true;
    // A failed reload is only logged: the question is already stored, and an error here would
    // suggest that it was not.
    std::exception_ptr reloadFailure;
    try {
        co_await scope->questionList().reload();
    } catch (...) {
        reloadFailure = std::current_exception();
    }
    if (reloadFailure)
        Log::warning(QStringLiteral("The question list was not read again: ") + ErrorCapture::describe(reloadFailure));
    if (!self)
        co_return true;
    self->_saving = false;
    self->leavePage();
    co_return true;
}

void QuestionEditorLogic::leavePage()
{
    leave(_scope);
}

// Static so that the dialog's open functions can call it when the editor and its logic are already
// gone. The view state changes at once, while the folder is emptied in the background and may
// still hold files when this returns.
void QuestionEditorLogic::leave(StateScope &scope)
{
    scope.questionsViewStateProvider.set(QuestionsViewState::view);
    fireAndForget(QuestionDirs::emptyQuestionTempDir());
}
