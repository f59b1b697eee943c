#pragma once

#include "questions/answer.h"

#include <QString>

#include <optional>
#include <vector>

// One pin of the Point editor, its place as fractions 0..1 of the picture.
struct PointQuestionAnswer {
    QString id;
    double x = 0;
    double y = 0;
    QString title;
    // Taken from a stored answer and written back unchanged.
    QString tips;
    bool correct = false;
    // "A" for the first pin, "B" for the second, ...; not stored.
    QString label;
    bool operator==(const PointQuestionAnswer &) const = default;
};

// The pins of the Point editor: at most 6, lettered by their place.
class PointQuestionAnswerList {
public:
    static constexpr int maxPins = 6;

    std::vector<PointQuestionAnswer> pins;

    static PointQuestionAnswerList fromAnswers(const std::vector<Answer> *answers);
    static QString letter(int index);

    int count() const { return int(pins.size()); }
    // A tap at (x, y) of a picture shown w x h: a new pin at the fractions,
    // unless the list is full (the tap is then ignored). The new pin's id or
    // the empty text.
    QString tap(double x, double y, double shownWidth, double shownHeight);
    QString add(double fractionX, double fractionY);
    void edit(const QString &id, std::optional<bool> correct, std::optional<QString> title);
    // Removes the pin and letters the others again by their place.
    void remove(const QString &id);
    std::vector<Answer> toAnswerList() const;
};
