#pragma once

class QImageReader;

#include "questions/question.h"
#include "questions/question_type.h"
#include "studio/editors/connect_answer_list.h"
#include "studio/editors/fill_blank_answer_list.h"
#include "studio/editors/point_answer_list.h"
#include "studio/editors/select_pic_answer_list.h"
#include "studio/editors/text_answer_list.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The media chosen for a question while it is edited.
struct EditorMediaModel {
    // The file to show and to store: the stored file when editing begins, a
    // copy in the temporary folder once one is picked, empty for none.
    QString path;
    // The stored file's path when the editor opened; empty when the question
    // had none or its media were removed.
    QString sourcePath;
    QString originalContentFileName;
    // Media were picked or removed since the editor opened.
    bool changed = false;
};

// The Point editor's picture.
struct PointPicture {
    // The stored picture's name; empty for a newly picked one.
    QString imageFileName;
    // The file shown; empty when there is none.
    QString imagePath;
    QString originalFileName;
    // Picked since the editor opened: still in the temporary folder.
    bool isNewImage = false;
    // In pixels; empty without a picture.
    QSize size;
    // Decoded no larger than previewBound, off the event loop.
    QImage preview;

    static constexpr int previewBound = 1600;
};

// Everything one editor holds of the question it edits, for each of the nine
// types: what the screens show and change, and what a save stores. Plain
// data plus the rules on it; the files picked wait in the questions'
// temporary folder until QuestionEditorSave moves them.
class QuestionEditorDraft {
public:
    QuestionType type = QuestionType::None;
    // The stored question being changed; none for a new one.
    std::optional<Question> editing;
    QString description;
    EditorMediaModel media;
    // Scale, FreeText, Selective.
    bool answerRequired = false;
    // Selective: "Radio", "CheckBox", "DropDown" or a stored other text.
    QString subtype;
    // Select, Selective, Order.
    TextAnswerList textRows;
    ConnectQuestionAnswerList pairs;
    FillBlankQuestionAnswerList blanks;
    PointQuestionAnswerList pins;
    SelectPicQuestionAnswerList pictures;
    PointPicture picture;

    // A new question of the type, or the stored one to change. A Point
    // question's picture is read by preparePoint. Throws UnimplementedError
    // for None.
    static QuestionEditorDraft prepare(QuestionType type, std::optional<Question> question);
    // prepare, then for a stored Point question its picture: its size and a
    // preview decoded on a worker. A named picture that is missing or does
    // not decode throws AppError; a question without one opens without.
    static QCoro::Task<QuestionEditorDraft> prepareAsync(QuestionType type, std::optional<Question> question);

    bool isEditing() const { return editing.has_value(); }
    // Whether the check box "Require the answer" is shown.
    bool hasRequiredSetting() const;

    // ---- files picked (copied into the temporary folder on a worker) ----
    // The two halves a screen uses, so that nothing writes into a draft
    // that went while a file was copied: the copy, named <id><extension>,
    // and what the draft takes of it.
    static QCoro::Task<QString> copyPicked(QString sourcePath, QString pickedName, QString id);
    void usePickedMedia(const QString &tempName, const QString &pickedName);
    // The copy read as the Point picture (AppError when it does not decode;
    // the copy is then deleted).
    static QCoro::Task<PointPicture> readPickedPicture(QString sourcePath, QString pickedName);

    // The same in one step each; the draft must outlive the call.
    // New media: the copy replaces what was chosen before.
    QCoro::Task<> pickMedia(QString sourcePath, QString pickedName);
    // No media; nothing is deleted until the save.
    void removeMedia();
    // SelPic: a new row for the picture; nothing at the limit.
    QCoro::Task<> addPicture(QString sourcePath, QString pickedName);
    // Point: the picture replaces the shown one, the pins stay. A file that
    // does not decode throws AppError and changes nothing.
    QCoro::Task<> pickPointPicture(QString sourcePath, QString pickedName);

    // Why a save is refused now (the empty detail, the blanks' problems),
    // the empty text when it may go ahead.
    QString refusal() const;
    // The question a save stores, before its files are moved: id, type,
    // text, answers and settings; for a stored question its row id, id and
    // creation time.
    Question build(const QString &userId) const;

    // Reads a picture's size and a preview no larger than previewBound; on
    // the calling thread. Throws AppError when it does not decode, naming
    // the file as `shownName` (the name the user picked; the path's own file
    // name when empty).
    static PointPicture readPicture(const QString &path, const QString &shownName = QString());
    // Decodes the reader's picture at `size` (the reader's own size when
    // empty). A 1-bit picture is decoded whole and scaled afterwards: Qt's
    // scaled decode of one drops its colour table and shows its colours as
    // black and white.
    static QImage readScaled(QImageReader &reader, QSize size);
};
