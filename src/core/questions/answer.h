#pragma once

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// One answer, candidate, pin or pair of a question. Which
// fields a type fills:
//   FillBlank          id, values (answer n belongs to the marker "((n))")
//   Order              id, value (the items in their right order)
//   Point              id, x, y, title, tips, correct
//   Connect            id, left, right
//   SelPic             id, value, imageFileName, imageUpdateTime,
//                      originalFileName, correct
//   Select, Selective  id, value, correct (Selective: initially selected)
//   FreeText, Scale    none
class Answer {
public:
    // Unique within the question; new answers get lower-case v4 UUIDs.
    QString id;
    std::optional<QStringList> values;
    std::optional<QString> value;
    // Point: the pin's position as fractions of the picture's size.
    std::optional<double> x;
    std::optional<double> y;
    std::optional<QString> title;
    std::optional<QString> tips;
    std::optional<bool> correct;
    std::optional<QString> left;
    std::optional<QString> right;
    // SelPic: the candidate's picture inside the question's folder.
    std::optional<QString> imageFileName;
    std::optional<QString> originalFileName;
    std::optional<QString> imageUpdateTime;

    // "id" always, then each present field in the order value, x, y, title,
    // tips, correct, left, right, imageFileName, imageUpdateTime,
    // originalFileName, values; x and y as floating-point numbers.
    Json toJson() const;
    // Throws RecordReadError for a missing or non-text "id", a value of the
    // wrong kind (a number for a text, an integer "x" or "y", a non-list
    // "values" or a non-text element, a non-bool "correct"). "correct" is
    // false when absent or null.
    static Answer fromJson(const Json &json);

    // A new answer with a new v4 UUID as id and the other fields taken over;
    // a picture gets the name <new id><old extension> and is copied from
    // fromPath to toPath. Throws UnsafePathError (copying nothing) when the
    // picture's name is no single safe component; a copy that fails throws.
    Answer duplicate(const QString &fromPath, const QString &toPath) const;
    // Copies the picture (when imageFileName is set) from one folder to the
    // other under its own name, creating toDirectory when missing. Throws
    // UnsafePathError when the name is no single safe component.
    void _copyFiles(const QString &fromDirectory, const QString &toDirectory) const;

    // The picture's path in `folder`; none when there is no picture or its
    // name would leave the folder.
    std::optional<QString> imageFilePath(const QString &folder) const;

    bool operator==(const Answer &other) const = default;
};
