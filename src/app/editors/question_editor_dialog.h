#pragma once

#include "app/editors/question_editor_logic.h"
#include "app/editors/question_editor_page.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "app/session/media_widget_ports.h"
#include "questions/question.h"
#include "questions/question_type.h"

#include <QCoroTask>
#include <QPointer>

#include <vector>

class QPushButton;
class QStackedWidget;
class StateScope;

// The question dialog: the type picker (an examination and a questionnaire
// tab, one tile per type) or the editor of one question. Adding a question
// opens the picker on the examination tab; a tile opens that type's editor
// for a new question. Changing a stored question opens its editor at once.
// The editors close the dialog when they are saved or closed.
class QuestionEditorDialog : public BaseDialog {
    Q_OBJECT
public:
    // What the editors reach outside the dialog, every member filled.
    struct Options {
        MediaWidgetPorts media;
        QuestionEditorPorts hooks;
    };

    // The picker, on the examination tab.
    QuestionEditorDialog(StateScope &scope, Options options, QWidget *parent = nullptr);
    // The editor of the prepared draft.
    QuestionEditorDialog(StateScope &scope, QuestionEditorDraft draft, Options options, QWidget *parent = nullptr);

    // Opens the picker; completes once the dialog has closed (after a save,
    // once the studio's list has been read again).
    static QCoro::Task<> openNew(StateScope &scope, Options options, Navigator *navigator = nullptr);
    // Opens the editor of the stored question; a question that cannot be
    // edited (its picture does not decode) is refused with an alert.
    static QCoro::Task<> openStored(StateScope &scope, QuestionType type, Question question, Options options,
                                    Navigator *navigator = nullptr);

    QuestionsEditTabState tab() const { return _tab; }
    void setTab(QuestionsEditTabState tab);
    QPushButton *tabButton(QuestionsEditTabState tab) const;
    // The tiles of the tab shown, in order.
    std::vector<QPushButton *> tiles() const;
    QuestionType tileType(QPushButton *tile) const;
    // Null on the picker.
    QuestionEditorPage *editorPage() const { return _editor; }
    QWidget *pickerPage() const { return _picker; }

    // A tile pressed: the temporary folder emptied, then the type's editor.
    QCoro::Task<> chooseType(QuestionType type);

private:
    QWidget *buildPicker();
    void showEditor(QuestionEditorDraft draft);
    void fillTiles();

    StateScope &_scope;
    Options _options;
    QStackedWidget *_pages = nullptr;
    QWidget *_picker = nullptr;
    QWidget *_grid = nullptr;
    QPushButton *_exam = nullptr;
    QPushButton *_questionnaire = nullptr;
    QuestionsEditTabState _tab = QuestionsEditTabState::exam;
    std::vector<std::pair<QPushButton *, QuestionType>> _tiles;
    QPointer<QuestionEditorPage> _editor;
    bool _choosing = false;
};
