/*
 * Keeps one constant table of question templates and looks them up by type or by type name. Both
 * lookups refuse None and then index the table by the type's numeric value. The two default lists
 * are copies taken from it, so compare their entries by type and not by address.
 */
#include "questions/question_template.h"

#include "questions/question_errors.h"

namespace {

QuestionTemplate make(QuestionType type, const char *icon, const char *addIcon, quint32 argb)
{
    const QString base = QStringLiteral("assets/images/questions/template/");
    // The name is derived from the type, so the two cannot disagree. fromRgba keeps the top byte
    // as alpha: 0xFF1578E2 is opaque, with red 0x15, green 0x78 and blue 0xE2.
    return QuestionTemplate{HandleEnum::enumToString(type), type, base + QLatin1String(icon),
                            base + QLatin1String(addIcon), QColor::fromRgba(argb)};
}

// Indexed by QuestionType (None has no template).
const std::vector<QuestionTemplate> &all()
{
    // The order must match the values of QuestionType, with the blank first entry filling the slot
    // of None. Built on the first call and never changed, so references into it stay valid while
    // the program runs.
    static const std::vector<QuestionTemplate> templates{
        QuestionTemplate{},
        make(QuestionType::FillBlank, "icon_fill_in_blank.png", "icon_add_fill_in_blank.png", 0xFF1578E2),
        make(QuestionType::Order, "icon_ranking.png", "icon_add_ranking.png", 0xFF049EB1),
        make(QuestionType::Point, "icon_pin_point.png", "icon_add_pin_point.png", 0xFF387A12),
        make(QuestionType::Connect, "icon_connect.png", "icon_add_connect.png", 0xFF9C5493),
        make(QuestionType::SelPic, "icon_select_picture.png", "icon_add_select_picture.png", 0xFFF08F73),
        make(QuestionType::Select, "icon_multiple_choice.png", "icon_add_multiple_choice.png", 0xFF4D3353),
        make(QuestionType::FreeText, "icon_freetext.png", "icon_add_freetext.png", 0xFF6A5DFF),
        make(QuestionType::Scale, "icon_scale.png", "icon_add_scale.png", 0xFFE77446),
        make(QuestionType::Selective, "icon_selective.png", "icon_add_selective.png", 0xFFEDB637),
    };
    return templates;
}

} // namespace

const QuestionTemplate &QuestionTemplate::of(QuestionType type)
{
    // Without this test None would return the blank entry of slot 0.
    if (type == QuestionType::None)
        throw UnimplementedError(HandleEnum::enumToString(type) + QStringLiteral(" is not implemented."));
    // at() throws std::out_of_range for a type whose value lies beyond the table.
    return all().at(static_cast<size_t>(type));
}

const QuestionTemplate &QuestionTemplate::getTemplate(const QString &typeName)
{
    const QString name = typeName == QLatin1String("TextArea") ? QStringLiteral("FreeText") : typeName;
    // An unknown name throws here, so the test below only meets the real name of None.
    const QuestionType type = HandleEnum::fromStringEnum(name);
    if (type == QuestionType::None)
        throw UnimplementedError(typeName + QStringLiteral(" is not implemented."));
    return all().at(static_cast<size_t>(type));
}

QString QuestionTemplate::resourcePath(const QString &assetPath)
{
    const QString prefix = QStringLiteral("assets/");
    // Cuts the seven characters of "assets/"; a path without that prefix is kept whole, so
    // "images/x.png" becomes ":/images/x.png".
    return QStringLiteral(":/") + (assetPath.startsWith(prefix) ? assetPath.mid(prefix.size()) : assetPath);
}

const std::vector<QuestionTemplate> &defaultExamTemplates()
{
    static const std::vector<QuestionTemplate> list{
        QuestionTemplate::of(QuestionType::FillBlank), QuestionTemplate::of(QuestionType::Order),
        QuestionTemplate::of(QuestionType::Point),     QuestionTemplate::of(QuestionType::Connect),
        QuestionTemplate::of(QuestionType::SelPic),    QuestionTemplate::of(QuestionType::Select),
    };
    return list;
}

const std::vector<QuestionTemplate> &defaultQuestionnaireTemplates()
{
    // Together with the exam list this covers each type of the table except None exactly once.
    static const std::vector<QuestionTemplate> list{
        QuestionTemplate::of(QuestionType::Selective),
        QuestionTemplate::of(QuestionType::Scale),
        QuestionTemplate::of(QuestionType::FreeText),
    };
    return list;
}
