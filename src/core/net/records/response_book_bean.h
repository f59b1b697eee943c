#pragma once

#include "books/book.h"
#include "questions/published_question_book.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

class UserBean;

// One repository item as the server lists it: a book (metatype 1 or none)
// or a published question book (metatype 2).
class ResponseBookBean {
public:
    struct Args {
        std::optional<qint64> baseRevision{};
        std::optional<QString> createTime{};
        std::optional<QString> ownerId{};
        std::optional<int> permission{};
        std::optional<QString> updateTime{};
    };

    ResponseBookBean() = default;
    // The entry of a deleted item or of an item known only from the Item
    // table; children, metadata, metatype and questionBook stay null.
    ResponseBookBean(std::optional<bool> deleted, std::optional<QString> uuid);
    ResponseBookBean(std::optional<bool> deleted, std::optional<QString> uuid, const Args &args);

    std::optional<QString> uuid;
    std::optional<bool> deleted;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> ownerId;
    // The signed-in user's permission bits on the item.
    std::optional<int> permission;
    std::optional<qint64> baseRevision;
    std::optional<QStringList> children;
    // The book of a book item.
    BookPtr metadata;
    std::optional<int> metatype;
    // The published question book of a question-book item.
    PublishedQuestionBookPtr questionBook;
    // A book item listed at the revision this machine's index already holds:
    // its book text was not read, since the run keeps the local copy of an
    // unchanged book (metadata stays null).
    bool knownRevision = false;

    // Reads a listed item whose "metadata" is a JSON text. `user` (the
    // signed-in user, or none) gives the question book's user id and the
    // book's default creator names. Reads no process-wide state, so it may
    // run on a worker. Any wrong type, in the item or inside its metadata,
    // fails the read (no record, the reason in *error).
    static std::optional<ResponseBookBean> fromJson(const Json &json, const UserBean *user, QString *error = nullptr);
    static ResponseBookBean readJson(const Json &json, const UserBean *user);
    // The same for an item whose book text is given apart from its other
    // members (a listing read straight off the wire keeps the texts out of
    // its tree): `metadata` is that text, or none when the item's
    // "metadata" member (in `json`) is not a text. With `readText` false the
    // text is not read at all (knownRevision is set instead).
    static std::optional<ResponseBookBean> fromJson(const Json &json, std::optional<std::string_view> metadata,
                                                    bool readText, const UserBean *user, QString *error = nullptr);

    // uuid, deleted, createTime, updateTime, ownerId, children, metatype,
    // metadata (the book's server form or null), permission, baseRevision;
    // nulls included.
    Json toJson() const;
};
