#pragma once

#include "questions/hex_color.h"
#include "questions/question_type.h"

#include <QColor>
#include <QString>

#include <vector>

// The constant description of one question type: its name, its
// icon (36 x 36, tinted with `color` on the studio's tiles), its "add" icon
// for the template picker, and its opaque colour. Asset paths are written
// as "assets/images/questions/template/..."; resourcePath() gives the
// compiled-in resource of a path.
struct QuestionTemplate {
    QString name;
    QuestionType type = QuestionType::None;
    QString icon;
    QString addIcon;
    QColor color;

    // The template of a type name: "TextArea" counts as "FreeText"; a name
    // that is no type name throws NoSuchElementError (HandleEnum); "None"
    // throws UnimplementedError("None is not implemented.").
    static const QuestionTemplate &getTemplate(const QString &typeName);
    // The template of a type; None throws UnimplementedError.
    static const QuestionTemplate &of(QuestionType type);

    // ":/images/questions/template/icon_x.png" for
    // "assets/images/questions/template/icon_x.png" (the assets folder is
    // compiled in under ":/").
    static QString resourcePath(const QString &assetPath);
};

// FillBlank, Order, Point, Connect, SelPic, Select.
const std::vector<QuestionTemplate> &defaultExamTemplates();
// Selective, Scale, FreeText.
const std::vector<QuestionTemplate> &defaultQuestionnaireTemplates();
