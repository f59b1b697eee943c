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
    // Whether `account` is the one signed in now: work bound to an account
    // (a request, a transfer, a write into its copy) goes on only while it
    // is. An empty id is never signed in.
    static bool isSignedIn(const QString &account);
};
