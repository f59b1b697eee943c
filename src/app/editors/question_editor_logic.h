#pragma once

#include "app/editors/question_editor_ports.h"
#include "app/session/media_widget_ports.h"
#include "platform/file_picker.h"
#include "questions/question.h"
#include "questions/question_type.h"
#include "studio/editors/question_editor_draft.h"
#include "studio/editors/question_editor_save.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class StateScope;

// What an editor does with its question: holds the draft the screen draws,
// applies the screen's changes, picks files and runs the save. Every change
// emits changed(); rowsChanged() only when rows come or go (the screen then
// makes its row widgets again). Plain C++ over the core's draft and save, so
// it is tested without the screens.
class QuestionEditorLogic : public QObject {
    Q_OBJECT
public:
    QuestionEditorLogic(StateScope &scope, QuestionEditorDraft draft, QuestionEditorPorts hooks, QObject *parent = nullptr);

    // The editor of the type for a new question, or the stored question to
    // change (a Point question's picture read off the event loop). Throws
    // what refused it (a stored picture that does not decode).
    static QCoro::Task<QuestionEditorDraft> prepare(QuestionType type, std::optional<Question> question);

    QuestionEditorDraft &draft() { return _draft; }
    const QuestionEditorDraft &draft() const { return _draft; }
    QuestionType type() const { return _draft.type; }
    bool saving() const { return _saving; }
    // A save or a file copy is under way: the editor may not go yet (the
    // copy writes into the draft when it ends).
    bool busy() const { return _saving || _picking > 0; }

    // The editor's title: "Create Question [ %1 ]" or "Edit Question [ %1 ]".
    QString title() const;

    // ---- the frame ----
    void setDescription(const QString &text);
    void setAnswerRequired(bool value);
    QCoro::Task<> pickMedia();
    void removeMedia();

    // ---- rows (each type's own) ----
    void addTextRow();
    void editTextRow(const QString &id, const QString &text);
    // Select: flips the mark; Selective: by the subtype's rule.
    void pressTextRowMark(const QString &id);
    void removeTextRow(const QString &id);
    void reorderTextRow(int oldIndex, int newIndex);
    // One place up (step < 0) or down; nothing at either end.
    void moveTextRow(const QString &id, int step);
    void setSubtype(const QString &subtype);

    void addPair();
    void editPair(const QString &id, const QString &left, const QString &right);
    void removePair(const QString &id);

    // The marker to append to the text, empty at the limit.
    QString addBlank();
    void addBlankValue(const QString &blankId);
    void editBlankValue(const QString &blankId, const QString &valueId, const QString &text);

    QCoro::Task<> addPicture();
    void editPicture(const QString &id, const QString &text);
    void setPictureCorrect(const QString &id, bool correct);
    void removePicture(const QString &id);

    QCoro::Task<> pickPointPicture();
    void tapPicture(double x, double y, double shownWidth, double shownHeight);
    void editPin(const QString &id, std::optional<bool> correct, std::optional<QString> title);
    void removePin(const QString &id);
    // Titles typed but not yet written back (focus still in the field):
    // the screen hands them over before a save.
    std::function<void()> commitPending;

    // Refuses with an alert and keeps everything, or stores the question,
    // reloads the studio's list and leaves: true when stored. A failed store
    // shows its error and keeps the editor open.
    QCoro::Task<bool> save();
    // Every way out: the studio back on its question list, the temporary
    // folder emptied (not awaited).
    void leavePage();
    // The same for an editor that went without its page (a dismissed
    // dialog).
    static void leave(StateScope &scope);

signals:
    void changed();
    void rowsChanged();

private:
    // What a picked file became, written into the draft once it is ready.
    using TakePicked = std::function<QCoro::Task<std::function<void(QuestionEditorDraft &)>>(PickedFile picked)>;
    // Picks one file of `purpose` and has `take` copy or read it off the
    // event loop; the editor counts as busy until then. A failure is shown
    // and changes nothing; `rows` as for touch().
    QCoro::Task<> pickAndTake(QString purpose, TakePicked take, bool rows);
    void touch(bool rows = false);
    // title: none gives the standard "Alert", empty gives no title.
    QCoro::Task<> alert(QString message, std::optional<QString> title = QString());

    StateScope &_scope;
    QuestionEditorDraft _draft;
    QuestionEditorPorts _hooks;
    bool _saving = false;
    int _picking = 0;
};
