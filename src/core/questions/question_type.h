#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The nine question types and "None". Only the positions are
// fixed: stored records and archives rely on these indices.
enum class QuestionType {
    None = 0,
    FillBlank = 1,
    Order = 2,
    Point = 3,
    Connect = 4,
    SelPic = 5,
    Select = 6,
    FreeText = 7,
    Scale = 8,
    Selective = 9,
};

// Every QuestionType value in index order.
inline constexpr std::array<QuestionType, 10> allQuestionTypes{
    QuestionType::None,   QuestionType::FillBlank, QuestionType::Order,    QuestionType::Point,
    QuestionType::Connect, QuestionType::SelPic,   QuestionType::Select,   QuestionType::FreeText,
    QuestionType::Scale,  QuestionType::Selective,
};

// The studio's small enumerations. They are compared by value
// only; their names come from HandleEnum::enumToString.

// What the question studio page shows; initially view.
enum class QuestionsViewState { view, edit_view, books, edit_books, question_result };
// Which of the studio's three tab buttons is current.
enum class QuestionsTabState { questions, books, results };
// The page of the question dialog; initially templates.
enum class QuestionsEditState {
    templates,
    edit_order,
    edit_point,
    edit_select,
    edit_selpic,
    edit_freetext,
    edit_connect,
    edit_fill_blank,
    edit_scale,
    edit_selective,
};
// The kind of thing the open editor edits (the only value).
enum class QuestionEditorType { Question };
// The tab of the template picker; initially exam.
enum class QuestionsEditTabState { exam, questionnaire };
// The user's choice for one conflicting question or question book of an
// archive import; Skip is the initial choice. ImportQuestion marks a book of
// an archive whose questions the user chose to import.
enum class ImportBookExecState { Skip, Overwrite, Copy, ImportQuestion };

// The name conversions of the enumerations. A value's qualified
// name is its enumeration's name, ".", and its own name
// ("QuestionType.Select").
class HandleEnum {
public:
    // The qualified name split at "." and its second piece: the value's name
    // ("Select"). This is the stored type text of new questions.
    static QString enumToString(QuestionType value);
    static QString enumToString(QuestionsViewState value);
    static QString enumToString(QuestionsTabState value);
    static QString enumToString(QuestionsEditState value);
    static QString enumToString(QuestionEditorType value);
    static QString enumToString(QuestionsEditTabState value);
    static QString enumToString(ImportBookExecState value);

    static QString qualifiedName(QuestionType value);
    static QString qualifiedName(QuestionsViewState value);
    static QString qualifiedName(QuestionsTabState value);
    static QString qualifiedName(QuestionsEditState value);
    static QString qualifiedName(QuestionEditorType value);
    static QString qualifiedName(QuestionsEditTabState value);
    static QString qualifiedName(ImportBookExecState value);

    // The first QuestionType, in index order, whose qualified name without
    // everything up to its first "." equals `name` exactly; throws
    // NoSuchElementError when none does ("TextArea" and "freetext" match
    // nothing).
    static QuestionType fromStringEnum(const QString &name);
    // The same without throwing: none when no value matches.
    static std::optional<QuestionType> tryFromStringEnum(const QString &name);
};

// The stored type texts of each kind (exact, case-sensitive).
// Exam: FillBlank, Order, Point, Connect, SelPic, Select.
bool isExamTypeName(const QString &typeName);
// Questionnaire: Scale, Selective, FreeText and the legacy "TextArea".
bool isQuesTypeName(const QString &typeName);

// The editor page that picking a template of this type opens
// (FillBlank -> edit_fill_blank, ...); templates for None.
QuestionsEditState editStateForType(QuestionType type);
