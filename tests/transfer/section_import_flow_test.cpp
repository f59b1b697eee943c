// A section imported through the section page's save: the archive written
// from one book becomes an uploaded section of another.

#include "sections/section_env.h"

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "app/sections/section_model.h"
#include "app/transfer/section_import.h"
#include "l10n/app_localizations.h"
#include "archives/import_util.h"
#include "base/async.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

TEST(SectionImportFlow, AnArchivePickedOnTheSectionPageBecomesAnUploadedSection)
{
    SectionEnv env;
    L10n::load(QLocale(QStringLiteral("en")));
    auto navigator = std::make_unique<Navigator>();
    // The tree is built and torn down through this plain pointer's owner; the pointer itself
    // serves the alert lookup and the imports until the reset at the end.
    Navigator *nav = navigator.get();
    nav->show();
    BookPtr source = env.bookWithSections(QStringLiteral("Source"), 1);
    env.storeLocal(source);
    const QString out = env.home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    ASSERT_TRUE(runTask(ImportUtil::exportFVXSection(source->sections->front(), out, QStringLiteral("Part"))));

    BookPtr target = env.publish(env.bookWithSections(QStringLiteral("Target"), 2));
    SectionModel model(env.sections);
    // Holds the model by reference, so the model has to outlive both imports.
    ImportUtil::SaveSection save = [&model](SectionsPtr s) { return model.logic().saveSection(std::move(s)); };
    auto alertText = [nav]() -> QString {
        // Only a visible dialog counts, since a dismissed one may still be a child for a while.
        // With none showing the text is empty.
        for (CommonAlertDialog *d : nav->findChildren<CommonAlertDialog *>())
            if (d->isVisible())
                return d->contentLabel()->text();
        return QString();
    };

    // Not a section archive: the user is asked for one.
    fireAndForget(SectionImport::importPath(target, out + QStringLiteral("/Part.zip"), save, nav));
    ASSERT_TRUE(waitUntil([&] { return alertText() == QStringLiteral("Please pick a FVZ or FVS file"); }));
    nav->findChild<CommonAlertDialog *>()->okButton()->click();
    // The first alert must be gone before the next import, or the lookup could keep returning its
    // text instead of the new one.
    ASSERT_TRUE(waitUntil([&] { return alertText().isEmpty(); }));

    runTask(SectionImport::importPath(target, out + QStringLiteral("/Part.fvs"), save, nav));
    ASSERT_TRUE(waitUntil([&] { return alertText() == QStringLiteral("Import Complete"); }));
    env.settle();
    const BookPtr stored = env.local(*target->id);
    // The target began with 2 sections, so the single imported one makes 3, here and on the
    // server.
    ASSERT_EQ(stored->sections->size(), 3u);
    const Json onServer = env.repo.book(*target->id);
    EXPECT_EQ(onServer["sections"].size(), 3u);
    // The last alert is still open; the navigator goes now, while the model and the save it was
    // given still exist.
    navigator.reset();
}

} // namespace
