#pragma once

// The aggregation tool's models over the stand-in tool: the signed-in user's
// books (two writable, one read-only) and the ports the program hands the
// feature, with the browser's answer recorded.

#include "net/aggregation_fixture.h"

#include "aggregation/aggregation_settings_model.h"
#include "aggregation/aggregation_tool_ports.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QLocale>
#include <QUrl>

class AggregationModels : public AggregationTest {
protected:
    std::vector<BookPtr> books;

    void SetUp() override
    {
        AggregationTest::SetUp();
        L10n::load(QLocale(QStringLiteral("en")));
        books = {book(QStringLiteral("Scans"), 15, {QStringLiteral("Inbox"), QStringLiteral("Archive")}),
                 book(QStringLiteral("Minutes"), 3)};
    }

    AggregationToolPorts ports()
    {
        AggregationToolPorts p;
        p.tool = client;
        p.programVersion = [] { return QStringLiteral("1.0.0"); };
        p.userId = []() -> std::optional<QString> { return me; };
        std::vector<BookPtr> all = books;
        // Shared with the user without the edit bit.
        for (const int permission : {1, 0, 4, 5}) {
            all.push_back(book(QStringLiteral("Read only %1").arg(permission), permission));
            all.back()->ownerId = QStringLiteral("someone-else");
        }
        p.writableBooks = [all]() -> QCoro::Task<std::vector<BookPtr>> { co_return writableOnly(all, me); };
        p.openUrl = [this](QUrl url) {
            opened << url;
            return browserStarts;
        };
        p.installerUrl = QStringLiteral("https://www.folvanex.example/downloads/tool");
        return p;
    }

    AggregationSettingsModel *model()
    {
        auto *m = new AggregationSettingsModel(client, books, me);
        runTask(m->init());
        return m;
    }

    QList<QUrl> opened;
    // Whether the browser could be started.
    bool browserStarts = true;
};
