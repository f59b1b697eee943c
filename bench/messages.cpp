// The messages over a local server holding 50,000 received messages of one
// user. Prints, each as figure, baseline, ratio, goal and whether it is met:
//   - the first merge into an empty messages.db beside the sqlite3 program
//     inserting the same rows in one transaction (goal: within 3x);
//   - a second, unchanged merge beside a bare select of the user's rows
//     (goal: within 1.5x);
//   - the unread count (goal: 5 ms);
//   - one keystroke of a filter over the 50,000 messages until painted
//     (goal: 16 ms);
//   - the longest event-loop block of a whole merge (fetch included), of the
//     page's opening and of a scroll through the list (goal: 50 ms each).
#include "app/messages/messages_page.h"
#include "app/session/global_config.h"
#include "bench_core.h"
#include "event_loop_meter.h"
#include "messages/message_logic.h"
#include "messages/messages_db.h"
#include "server/folvanex_server.h"
#include "sqlite/sqlite_database.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "report.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QScrollBar>

#include <cstdio>

namespace {

// One figure to print. With ratioGoal set, goal is a multiple of the baseline (3 beside a baseline
// of 400 ms allows 1200 ms), so such a row needs a baseline; otherwise goal is an absolute limit
// in the row's unit.
struct Row {
    QString figure;
    double value;
    double baseline; // < 0: none
    double goal;
    QString unit;
    bool ratioGoal;
    QString baselineName = QStringLiteral("baseline");
};

void report(const Row &row)
{
    std::optional<benchreport::Baseline> base;
    if (row.baseline >= 0)
        base = benchreport::Baseline{row.baselineName, row.baseline};
    benchreport::report(row.figure, row.value, row.unit,
                        row.ratioGoal ? benchreport::ratioAtMost(row.goal) : benchreport::atMost(row.goal), base);
}

void block(const QString &what, qint64 ns)
{
    report(Row{QStringLiteral("longest event-loop block, ") + what, ns / 1e6, -1, 50, QStringLiteral("ms"), false});
}

// Makes an SQL text literal for the sqlite3 script. A single quote is doubled, so O'Neil becomes
// 'O''Neil' and does not end the literal early; a missing text becomes the bare word NULL, which
// is not the same as an empty string.
QString quoted(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("NULL");
    QString out = *text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    // Set only when the caller has not chosen a platform, so the bench can also run on a real
    // display. It has to happen before QApplication is constructed, which picks the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    BenchCore core;
    const int count = 50000;

    // The server answers on a thread of its own, as a real one would: its
    // work is not the client's event loop's.
    ServerThread serverThread;
    // These three are filled in by the setup function below, which holds references to them, and
    // are read only once start() has reported success.
    QString ann;
    QString bob;
    QByteArray cookie;
    if (!serverThread.start([&](FolvanexServer &server) {
            server.setRecordBodies(false);
            ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("Ann"),
                                 QStringLiteral("Lee"));
            bob = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"), QStringLiteral("Bob"),
                                 QStringLiteral("Berg"));
            cookie = server.issueCookie(ann);
            const QDateTime start = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < count; ++i) {
                // Each message is a minute older than the one before, so message 0 is the newest,
                // the last is almost 35 days old and no two share a time.
                const QString created = start.addSecs(-60LL * i).toString(Qt::ISODateWithMs);
                server.putMessage(Json{
                    {"messageId", QStringLiteral("m-%1").arg(i).toStdString()},
                    {"title", QStringLiteral("Message %1 about the training plan").arg(i).toStdString()},
                    {"content", QStringLiteral("Hello Ann, this is message %1. Shall we meet on Friday at 10:00 "
                                               "in the small room to go through the handbook?")
                                    .arg(i)
                                    .toStdString()},
                    {"senderId", bob.toStdString()},
                    {"senderUsername", "bob@example.com"},
                    {"senderFirstName", "Bob"},
                    {"senderLastName", "Berg"},
                    {"createdAt", created.toStdString()},
                    {"receivers", Json::array({{{"id", "ann@example.com"},
                                                {"groupName", nullptr},
                                                {"userName", "ann@example.com"},
                                                {"receiverFirstName", "Ann"},
                                                {"receiverLastName", "Lee"}}})},
                    {"recipientIds", Json::array({ann.toStdString()})},
                    {"senderDeleted", false}});
            }
        })) {
        std::printf("the server did not start\n");
        return 1;
    }
    connectClient(cookie, serverThread.server().baseUrl());
    UserBean user;
    user.userId = ann;
    user.userName = QStringLiteral("ann@example.com");
    core.user = user;
    std::printf("%d messages on the server\n", count);

    const QString folder = home.path() + QStringLiteral("/bench-messages");
    QDir().mkpath(folder);
    QElapsedTimer clock;

    // ---- the server's inbox, fetched once for the local merges ----
    clock.start();
    const auto fetched = runTask(ApiService::_getInstance().getReceivedMessages(false), 600000);
    std::printf("fetch and parse of the inbox: %.1f ms\n", clock.nsecsElapsed() / 1e6);
    // The figures below are meant for exactly 50,000 rows, so a failed or partial fetch ends the
    // run instead of giving numbers that look too good.
    if (!fetched || fetched->size() != size_t(count)) {
        std::printf("the inbox did not arrive whole\n");
        return 1;
    }

    // ---- the sqlite3 program inserting the same rows in one transaction ----
    const QString scriptPath = folder + QStringLiteral("/insert.sql");
    {
        // The block closes the file when it ends, which writes out what is still buffered. Without
        // that, the sqlite3 program started below could read a script that is cut short.
        QFile script(scriptPath);
        script.open(QIODevice::WriteOnly);
        // The primary key makes the sqlite3 program keep a unique index while it inserts, so the
        // baseline is more than appending rows.
        QByteArray text = "CREATE TABLE ReceivedMessages(userId TEXT, messageId TEXT, title TEXT, content TEXT, senderId TEXT, "
                          "senderUsername TEXT, senderFirstName TEXT, senderLastName TEXT, createdAt TEXT, receivers TEXT, "
                          "isRead BOOLEAN, PRIMARY KEY(messageId, userId));\nBEGIN;\n";
        // Each message is copied, since its userId is set here and the fetched list must stay as
        // it arrived for the merges below.
        for (ReceivedMessage message : *fetched) {
            message.userId = ann;
            const DbRow row = message.toDBJson();
            QStringList values;
            for (const QString &column : ReceivedMessage::dbColumns()) {
                const QVariant v = row.value(column);
                // Integers go into the script bare, nulls as NULL and the rest as quoted text.
                values << (v.typeId() == QMetaType::Int ? v.toString() : quoted(v.isNull() ? std::nullopt : std::optional<QString>(v.toString())));
            }
            text += "INSERT INTO ReceivedMessages(" + ReceivedMessage::dbColumns().join(QLatin1Char(',')).toUtf8()
                + ") VALUES(" + values.join(QLatin1Char(',')).toUtf8() + ");\n";
        }
        text += "COMMIT;\n";
        script.write(text);
    }
    QProcess sqlite;
    sqlite.setStandardInputFile(scriptPath);
    // Started once the script is on disk, so the baseline holds the program's start, its parsing
    // and the inserts, but not the writing of the script.
    clock.start();
    sqlite.start(QStringLiteral("sqlite3"), {folder + QStringLiteral("/bare.db")});
    sqlite.waitForFinished(600000);
    const double bareInsert = clock.nsecsElapsed() / 1e6;

    MessagesDB store(folder);
    clock.start();
    runTask(store.mergeFetched(ann, *fetched), 600000);
    report({QStringLiteral("first merge of 50,000 messages"), clock.nsecsElapsed() / 1e6, bareInsert, 3,
            QStringLiteral("ms"), true, QStringLiteral("sqlite3 program")});

    {
        // Opens the file the first merge has just filled, so this has to come after it. The select
        // reads the user's whole rows, and the merge timed next gets the same list again and so
        // finds nothing new.
        const auto db = SqliteDatabase::openForReading(store.path());
        clock.start();
        const QList<DbRow> rows = db->query(QStringLiteral("SELECT * FROM ReceivedMessages WHERE userId = ?"), {ann});
        const double bareSelect = clock.nsecsElapsed() / 1e6;
        clock.start();
        runTask(store.mergeFetched(ann, *fetched), 600000);
        report({QStringLiteral("second, unchanged merge"), clock.nsecsElapsed() / 1e6, bareSelect, 1.5,
                QStringLiteral("ms"), true, QStringLiteral("bare select")});
        if (rows.size() != count)
            std::printf("the bare select read %lld rows\n", qlonglong(rows.size()));
    }

    clock.start();
    const int unread = runTask(store.getUnreadMessageCount(ann));
    report({QStringLiteral("unread count"), clock.nsecsElapsed() / 1e6, -1, 5, QStringLiteral("ms"), false});
    {
        // The same count on a store opened anew: nothing counted yet.
        MessagesDB cold(folder);
        // The clock starts after the store object is constructed, so only the count itself is
        // timed.
        clock.start();
        runTask(cold.getUnreadMessageCount(ann));
        report({QStringLiteral("unread count, first after opening"), clock.nsecsElapsed() / 1e6, -1, 5,
                QStringLiteral("ms"), false});
    }
    // No message has been marked as read, so the count should be all 50,000. Another number is
    // printed but does not end the run.
    if (unread != count)
        std::printf("unread: %d\n", unread);

    EventLoopMeter meter;
    meter.start();
    // merge() gets the messages from the server itself, unlike mergeFetched() above. The table
    // already holds them all, so this shows the cost of fetching and comparing, not of inserting.
    runTask(store.merge(ann), 600000);
    block(QStringLiteral("whole merge with its fetch"), meter.stop());

    // ---- the page ----
    // The program's window is up before the page opens: the toolkit's
    // first-use costs (fonts, styles) are paid by a window shown first.
    {
        QWidget warm;
        auto *label = new QLabel(QStringLiteral("Messages"), &warm);
        auto *view = new QListView(&warm);
        label->move(0, 0);
        view->move(0, 20);
        warm.resize(400, 300);
        warm.show();
        QApplication::processEvents();
        // grab() renders the window into a pixmap, so the first painting is paid for here even if
        // no paint event has come yet. The window and its children are gone before the page is
        // built.
        warm.grab();
    }
    GlobalConfig config;
    config.clearAllQueues = [] {};
    config.assignUser(user);
    MessagePorts ports;
    // The page gets the address of the store, which is declared earlier in main() and is therefore
    // destroyed after the page.
    ports.store = &store;
    EventLoopMeter opening;
    // Started before the page is constructed, so that building it belongs to the opening too.
    opening.start();
    MessagesPage page(ports);
    page.resize(1200, 800);
    page.show();
    // Both conditions count: the user id alone does not show that the messages are in, and
    // loading() alone could be false before the loading has begun.
    waitUntil([&] { return page.model().userId == ann && !page.model().logic().loading(); }, 600000);
    QApplication::processEvents();
    page.grab();
    block(QStringLiteral("opening the page"), opening.stop());

    // Typed one character at a time, 12 keystrokes in all. The first prefix, "m", occurs in every
    // message; the whole text occurs only in the contents of message 4999 and of 49990 to 49999,
    // so both broad and narrow filters are timed.
    const QString typed = QStringLiteral("message 4999");
    double longest = 0;
    for (int i = 1; i <= typed.size(); ++i) {
        clock.start();
        page.setSearchText(typed.left(i));
        QApplication::processEvents();
        page.grab();
        longest = std::max(longest, clock.nsecsElapsed() / 1e6);
    }
    report({QStringLiteral("filter keystroke until painted (slowest)"), longest, -1, 16, QStringLiteral("ms"), false});
    // Takes the filter off again, so that the scroll below goes through the full list.
    page.setSearchText(QString());

    // Found by its object name, so a new name for the list in the page has to be changed here as
    // well.
    auto *list = page.findChild<QListView *>(QStringLiteral("receivedList"));
    EventLoopMeter scrolling;
    scrolling.start();
    QScrollBar *bar = list->verticalScrollBar();
    // Goes from the top (step 0) to the very bottom (step 200). With a maximum of 50,000 each step
    // moves by 250. The product is an int, so the maximum has to stay below about 10.7 million.
    for (int step = 0; step <= 200; ++step) {
        bar->setValue(bar->maximum() * step / 200);
        QApplication::processEvents();
        list->viewport()->grab();
    }
    block(QStringLiteral("scrolling through the list"), scrolling.stop());
    return 0;
}
