#pragma once

#include <QString>

#include <utility>

// The order of a person's two names where the program shows them: the given
// name first (as in English) or the family name first (as in Japanese).
// Which of the two a screen uses is decided by that screen.
namespace PersonName {
// The given and the family name in the order shown.
std::pair<QString, QString> ordered(const QString &firstName, const QString &lastName, bool givenFirst);
// Both names in that order, with a space between.
QString full(const QString &firstName, const QString &lastName, bool givenFirst);
// The same with the space only when both are there: a missing name leaves
// no stray blank.
QString joined(const QString &firstName, const QString &lastName, bool givenFirst);
// The initials of an avatar without a picture: the first character of
// each name, upper-cased, in the order shown; an empty name gives none.
QString initials(const QString &firstName, const QString &lastName, bool givenFirst);
} // namespace PersonName
