/*
 * Turns the studio's enumerations into text and question type names back into values. Each
 * enumeration with several values has a private switch that yields the bare name; qualifiedName
 * puts the enumeration's name and a dot before it, and enumToString cuts that prefix off again.
 * Lookup by name builds the qualified name of one QuestionType after another and compares what
 * follows the dot, so both directions rest on the same switch. The remaining functions sort stored
 * type texts into exam and questionnaire kinds and choose an editor page for a type.
 */
#include "questions/question_type.h"

#include "questions/question_errors.h"

namespace {

// These texts must stay as they are: enumToString gives the type text stored with new questions
// and tryFromStringEnum matches stored text against it, so after a renamed literal older records
// would no longer be found. The lists in isExamTypeName and isQuesTypeName repeat the literals and
// have to change with them.
QString typeName(QuestionType value)
{
    switch (value) {
    case QuestionType::None: return QStringLiteral("None");
    case QuestionType::FillBlank: return QStringLiteral("FillBlank");
    case QuestionType::Order: return QStringLiteral("Order");
    case QuestionType::Point: return QStringLiteral("Point");
    case QuestionType::Connect: return QStringLiteral("Connect");
    case QuestionType::SelPic: return QStringLiteral("SelPic");
    case QuestionType::Select: return QStringLiteral("Select");
    case QuestionType::FreeText: return QStringLiteral("FreeText");
    case QuestionType::Scale: return QStringLiteral("Scale");
    case QuestionType::Selective: return QStringLiteral("Selective");
    }
    // Reached only by a number cast to the enumeration that no enumerator has, such as
    // QuestionType(42); qualifiedName then gives "QuestionType." and enumToString an empty text.
    return QString();
}

QString viewName(QuestionsViewState value)
{
    switch (value) {
    case QuestionsViewState::view: return QStringLiteral("view");
    case QuestionsViewState::edit_view: return QStringLiteral("edit_view");
    case QuestionsViewState::books: return QStringLiteral("books");
    case QuestionsViewState::edit_books: return QStringLiteral("edit_books");
    case QuestionsViewState::question_result: return QStringLiteral("question_result");
    }
    return QString();
}

QString tabName(QuestionsTabState value)
{
    switch (value) {
    case QuestionsTabState::questions: return QStringLiteral("questions");
    case QuestionsTabState::books: return QStringLiteral("books");
    case QuestionsTabState::results: return QStringLiteral("results");
    }
    return QString();
}

QString editName(QuestionsEditState value)
{
    switch (value) {
    case QuestionsEditState::templates: return QStringLiteral("templates");
    case QuestionsEditState::edit_order: return QStringLiteral("edit_order");
    case QuestionsEditState::edit_point: return QStringLiteral("edit_point");
    case QuestionsEditState::edit_select: return QStringLiteral("edit_select");
    case QuestionsEditState::edit_selpic: return QStringLiteral("edit_selpic");
    case QuestionsEditState::edit_freetext: return QStringLiteral("edit_freetext");
    case QuestionsEditState::edit_connect: return QStringLiteral("edit_connect");
    case QuestionsEditState::edit_fill_blank: return QStringLiteral("edit_fill_blank");
    case QuestionsEditState::edit_scale: return QStringLiteral("edit_scale");
    case QuestionsEditState::edit_selective: return QStringLiteral("edit_selective");
    }
    return QString();
}

QString editTabName(QuestionsEditTabState value)
{
    switch (value) {
    case QuestionsEditTabState::exam: return QStringLiteral("exam");
    case QuestionsEditTabState::questionnaire: return QStringLiteral("questionnaire");
    }
    return QString();
}

QString execName(ImportBookExecState value)
{
    switch (value) {
    case ImportBookExecState::Skip: return QStringLiteral("Skip");
    case ImportBookExecState::Overwrite: return QStringLiteral("Overwrite");
    case ImportBookExecState::Copy: return QStringLiteral("Copy");
    case ImportBookExecState::ImportQuestion: return QStringLiteral("ImportQuestion");
    }
    return QString();
}

// enumToString: the qualified name split at "." and its
// second piece.
QString secondPiece(const QString &qualified) { return qualified.section(QLatin1Char('.'), 1, 1); }

} // namespace

QString HandleEnum::qualifiedName(QuestionType value) { return QStringLiteral("QuestionType.") + typeName(value); }
QString HandleEnum::qualifiedName(QuestionsViewState value) { return QStringLiteral("QuestionsViewState.") + viewName(value); }
QString HandleEnum::qualifiedName(QuestionsTabState value) { return QStringLiteral("QuestionsTabState.") + tabName(value); }
QString HandleEnum::qualifiedName(QuestionsEditState value) { return QStringLiteral("QuestionsEditState.") + editName(value); }
// The parameter is ignored because the enumeration has a single value; a second one would need a
// switch like the others.
QString HandleEnum::qualifiedName(QuestionEditorType) { return QStringLiteral("QuestionEditorType.Question"); }
QString HandleEnum::qualifiedName(QuestionsEditTabState value)
{
    return QStringLiteral("QuestionsEditTabState.") + editTabName(value);
}
QString HandleEnum::qualifiedName(ImportBookExecState value) { return QStringLiteral("ImportBookExecState.") + execName(value); }

QString HandleEnum::enumToString(QuestionType value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(QuestionsViewState value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(QuestionsTabState value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(QuestionsEditState value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(QuestionEditorType value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(QuestionsEditTabState value) { return secondPiece(qualifiedName(value)); }
QString HandleEnum::enumToString(ImportBookExecState value) { return secondPiece(qualifiedName(value)); }

// Tries the values in index order and stops at the first match. "None" is a name like the others,
// so it gives QuestionType::None and not nullopt; a caller that needs an answerable type must test
// for it, as QuestionResult::create does.
std::optional<QuestionType> HandleEnum::tryFromStringEnum(const QString &name)
{
    for (const QuestionType value : allQuestionTypes) {
        // For Select the text is "QuestionType.Select": the dot is at index 12, so mid(13) leaves
        // "Select".
        const QString qualified = qualifiedName(value);
        // Everything up to and including the first "." removed.
        if (qualified.mid(qualified.indexOf(QLatin1Char('.')) + 1) == name)
            return value;
    }
    return std::nullopt;
}

QuestionType HandleEnum::fromStringEnum(const QString &name)
{
    // Tests whether a value was found, not which one, so QuestionType::None with its index 0 is
    // returned and not taken for a failure.
    if (const auto value = tryFromStringEnum(name))
        return *value;
    throw NoSuchElementError(QStringLiteral("Bad state: No element (QuestionType \"%1\")").arg(name));
}

bool isExamTypeName(const QString &typeName)
{
    // Built once, on the first call, and then shared by later calls.
    static const QStringList exam{QStringLiteral("FillBlank"), QStringLiteral("Order"), QStringLiteral("Point"),
                                  QStringLiteral("Connect"),   QStringLiteral("SelPic"), QStringLiteral("Select")};
    return exam.contains(typeName, Qt::CaseSensitive);
}

// "TextArea" has no QuestionType, so a question stored with it counts as questionnaire here while
// tryFromStringEnum finds nothing for it. "None" is in neither list.
bool isQuesTypeName(const QString &typeName)
{
    static const QStringList ques{QStringLiteral("Scale"), QStringLiteral("Selective"), QStringLiteral("FreeText"),
                                  QStringLiteral("TextArea")};
    return ques.contains(typeName, Qt::CaseSensitive);
}

QuestionsEditState editStateForType(QuestionType type)
{
    // There is no default label, so compilers that check enumeration switches can report a type
    // that was added without a page.
    switch (type) {
    case QuestionType::FillBlank: return QuestionsEditState::edit_fill_blank;
    case QuestionType::Order: return QuestionsEditState::edit_order;
    case QuestionType::Point: return QuestionsEditState::edit_point;
    case QuestionType::Connect: return QuestionsEditState::edit_connect;
    case QuestionType::SelPic: return QuestionsEditState::edit_selpic;
    case QuestionType::Select: return QuestionsEditState::edit_select;
    case QuestionType::FreeText: return QuestionsEditState::edit_freetext;
    case QuestionType::Scale: return QuestionsEditState::edit_scale;
    case QuestionType::Selective: return QuestionsEditState::edit_selective;
    case QuestionType::None: break;
    }
    return QuestionsEditState::templates;
}
