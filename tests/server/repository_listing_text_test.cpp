// The listing the server sends is written straight into its reply buffer:
// it must be, byte for byte, the reply tree the repository describes,
// whatever the stored book texts hold and whoever asks.

#include "server/sync_repository.h"

#include "base/format_util.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The reply's time is taken at each call; everything else must match.
QByteArray withoutDate(QByteArray text)
{
    static const QRegularExpression date(QStringLiteral("\"date\":\"[^\"]*\""));
    return QString::fromUtf8(text).replace(date, QStringLiteral("\"date\":\"\"")).toUtf8();
}

SyncRepository::Item item(const QString &uuid, const QString &owner, std::string metadata)
{
    SyncRepository::Item i;
    i.uuid = uuid;
    i.ownerId = owner;
    i.metadata = std::move(metadata);
    i.baseRevision = 3;
    i.createTime = QStringLiteral("2026-01-02T03:04:05.678000Z");
    i.updateTime = i.createTime;
    i.changedAt = QDateTime::currentDateTimeUtc();
    return i;
}

} // namespace

TEST(RepositoryListingText, SameBytesAsTheReplyTree)
{
    SyncRepository repo;
    const QString ann = QStringLiteral("ann"), bob = QStringLiteral("bob");
    // Every character the escaping treats apart: quotes, backslashes, the
    // short escapes, other control characters, DEL and multi-byte UTF-8.
    repo.putItem(item(QStringLiteral("A"), ann,
                      "{\"title\":\"say \\\"hi\\\"\\\\ \\u0001\",\n\t\"raw\":\"\x01\x1f\x7f\b\f\r\"}"));
    repo.putItem(item(QStringLiteral("B"), bob, "{\"title\":\"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x9a\"}"));
    repo.share(QStringLiteral("B"), ann, 1);
    repo.putItem(item(QStringLiteral("C"), bob, "{\"title\":\"not shared with ann\"}"));
    repo.putItem(item(QStringLiteral("D"), ann, "")); // no text: listed with null
    repo.putItem(item(QStringLiteral("E"), ann, "{\"title\":\"gone\"}"));
    repo.deleteItem(QStringLiteral("E"));
    repo.putItem(item(QStringLiteral("F"), bob, "{\"title\":\"named, no right\"}"));
    repo.share(QStringLiteral("F"), ann, 0);

    const std::string later = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc().addDays(1)).toStdString();
    const struct {
        const char *name;
        QString user;
        Json body;
    } cases[] = {
        {"everything", ann, Json::object()},
        {"the other account", bob, Json{{"since", nullptr}}},
        {"since tomorrow: shared only", ann, Json{{"since", later}}},
        {"by id", ann, Json{{"uuids", Json::array({"B", "E", "C"})}}},
        {"nothing listed", QStringLiteral("carl"), Json::object()},
        {"bad request", ann, Json{{"uuids", "B"}}},
        {"not an object", ann, Json::array()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray tree = QByteArray::fromStdString(repo.downloadRepositoryItem(c.user, c.body).dump());
        const QByteArray text = repo.downloadRepositoryItemText(c.user, c.body);
        EXPECT_EQ(withoutDate(text), withoutDate(tree));
        EXPECT_FALSE(Json::parse(text.toStdString(), nullptr, false).is_discarded());
    }
}
