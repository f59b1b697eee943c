/*
 * Puts a person's two names in the order asked for; the full text, the joined text and the
 * initials all rest on that one ordering.
 */
#include "account/person_name.h"

std::pair<QString, QString> PersonName::ordered(const QString &firstName, const QString &lastName, bool givenFirst)
{
    return givenFirst ? std::pair{firstName, lastName} : std::pair{lastName, firstName};
}

QString PersonName::full(const QString &firstName, const QString &lastName, bool givenFirst)
{
    const auto [shownFirst, shownSecond] = ordered(firstName, lastName, givenFirst);
    // The space stays even if a name is empty.
    return shownFirst + QLatin1Char(' ') + shownSecond;
}

QString PersonName::joined(const QString &firstName, const QString &lastName, bool givenFirst)
{
    const auto [shownFirst, shownSecond] = ordered(firstName, lastName, givenFirst);
    // At most one of the two has text here, so plain concatenation returns it alone.
    if (shownFirst.isEmpty() || shownSecond.isEmpty())
        return shownFirst + shownSecond;
    return shownFirst + QLatin1Char(' ') + shownSecond;
}

QString PersonName::initials(const QString &firstName, const QString &lastName, bool givenFirst)
{
    const auto [shownFirst, shownSecond] = ordered(firstName, lastName, givenFirst);
    // Ann Lee gives "AL" with the given name first, otherwise "LA".
    return shownFirst.left(1).toUpper() + shownSecond.left(1).toUpper();
}
