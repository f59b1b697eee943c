/*
 * Builds the records that repository tests share. One function makes a server-side item whose
 * metadata is a whole book written as text, and the other turns such an item into the JSON that a
 * listing gives one user. Both need the same user id for the granted permission to appear in the
 * listing.
 */
#pragma once

#include "server/folvanex_server.h"

#include <QString>

// Repository items for the loopback server: a book item whose metadata is a
// book with `sections` sections of about `sectionText` characters each.
inline FolvanexServer::Item bookItem(const QString &uuid, const QString &userId, int permission = 15, int sections = 2,
                                 int sectionText = 40)
{
    Json book = Json::object();
    book["id"] = toStd(uuid);
    book["title"] = "Book " + toStd(uuid.left(8));
    book["bookDescription"] = "A book of the test repository";
    book["updateTime"] = "2024-01-02T03:04:05.678000Z";
    Json list = Json::array();
    for (int i = 0; i < sections; ++i) {
        Json section = Json::object();
        // Ids come from the book id and the index, so book "A" gets A-S0 and A-S1, unique within
        // the book.
        section["id"] = toStd(QStringLiteral("%1-S%2").arg(uuid).arg(i));
        section["bookId"] = toStd(uuid);
        section["title"] = "Section " + std::to_string(i);
        section["sectionDescription"] = std::string(std::size_t(sectionText), 'd');
        section["createTime"] = "2024-01-02T03:04:05.678000Z";
        section["updateTime"] = "2024-01-02T03:04:05.678000Z";
        section["manualOrder"] = i;
        list.push_back(section);
    }
    book["sections"] = list;

    FolvanexServer::Item item;
    item.uuid = uuid;
    item.ownerId = userId;
    item.permissions.insert(userId, permission);
    item.revision = 3;
    // The book is stored as text, so in a listing it is JSON inside a JSON string and has to be
    // parsed a second time.
    item.metadata = fromStd(book.dump());
    item.createTime = QStringLiteral("2024-01-01T00:00:00.000000Z");
    item.updateTime = QStringLiteral("2024-01-02T03:04:05.678000Z");
    return item;
}

// The listing form of an item as the server sends it to `userId`.
inline Json listedJson(const FolvanexServer::Item &item, const QString &userId)
{
    // A user without an entry in `permissions` gets 0, and a missing access code is written as
    // null, not left out.
    return Json{{"uuid", toStd(item.uuid)},
                {"deleted", item.deleted},
                {"createTime", toStd(item.createTime)},
                {"updateTime", toStd(item.updateTime)},
                {"ownerId", toStd(item.ownerId)},
                {"permission", item.permissions.value(userId, 0)},
                {"baseRevision", item.revision},
                {"metatype", item.metatype},
                {"children", Json::array()},
                {"accessCode", item.accessCode ? Json(toStd(*item.accessCode)) : Json(nullptr)},
                {"metadata", toStd(item.metadata)}};
}
