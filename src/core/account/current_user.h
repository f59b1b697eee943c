#pragma once

#include <QString>

#include <optional>

// The id of the signed-in user, read at the time of each call by the book
// store's operations that act for the current user: the live CoreHost's
// signedInId port; without one, the signed-in user of RecordContext counts.
// Whenever neither gives an id, nobody is signed in.
class CurrentUser {
public:
    // The signed-in user's id, none while nobody is signed in.
    static std::optional<QString> signedInId();
    // The id the queries compare with: the text "null" while nobody is
    // signed in, so that they find nothing.
    static QString id();
};
