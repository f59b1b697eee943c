/*
 * Shoots the workgroup page and its dialogs against the test's local server, mostly as Ann and
 * once as Bob. SetUp() stores five workgroups on the server before a page asks for them. In each
 * page shot makePage() builds a model and pushes the page, and the function made by settled() then
 * lets the loading come to rest before the picture is taken.
 */
#include "gallery/gallery_fixture.h"

#include "workgroups/workgroup_fixture.h"

#include "app/shell/wiring/workgroup_wiring.h"
#include "app/workgroups/workgroup_card.h"
#include "app/workgroups/workgroup_dialogs.h"
#include "app/workgroups/workgroup_page.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace WorkgroupFixture;

// The workgroup page and its dialogs, against the local server with a
// workgroup of every kind of member.
class WorkgroupGallery : public GalleryTest, public WorkgroupEnv {
protected:
    // The page made last. QPointer turns null when the page is deleted, so settled() can test it
    // instead of reaching a dead page.
    QPointer<WorkgroupPage> page;

    void SetUp() override
    {
        // Besides the owner, Ann, the group has an administrator, an editor and four readers, one
        // in each of the states inviting, joining, expired and rejected.
        server.putWorkgroup(group("A", ann,
                                  Json::array({person(bob, "admin"), person(carl, "editor"),
                                               person(QStringLiteral("dora@example.com"), "reader", "inviting"),
                                               person(QStringLiteral("eve@example.com"), "reader", "joining"),
                                               person(QStringLiteral("finn@example.com"), "reader", "expired"),
                                               person(QStringLiteral("gus@example.com"), "reader", "rejected")}),
                                  true));
        // A second group of Ann's and Carl's group have names of their own.
        Json walk = group("A2", ann, Json::array({person(carl, "reader")}));
        walk["name"] = "Walk Team";
        server.putWorkgroup(walk);
        // Ann belongs to the groups of others in three ways: editor in B, invited reader in C and
        // reader with the state joining in D.
        server.putWorkgroup(group("B", bob, Json::array({person(ann, "editor")})));
        Json bike = group("C", carl, Json::array({person(ann, "reader", "inviting")}));
        bike["name"] = "Bike Club";
        server.putWorkgroup(bike);
        server.putWorkgroup(group("D", QStringLiteral("dora@example.com"), Json::array({person(ann, "reader", "joining")})));
    }

    WorkgroupPage *makePage(Navigator *nav, WorkgroupState tab)
    {
        // The tab is set before the model is moved into the page; afterwards the model can only be
        // reached through the page.
        auto model = std::make_unique<WorkgroupModel>(WorkgroupWiring::ports());
        model->tab = tab;
        WorkgroupPagePorts ports;
        ports.dedicatedServer = [] { return false; };
        page = new WorkgroupPage(std::move(model), ports);
        nav->push(page);
        return page;
    }

    std::function<void()> settled()
    {
        // `page` is read when the function runs, not when it is made: settled() is evaluated as an
        // argument, before makePage() has been called.
        return [this] {
            // Five rounds, because events handled in the 30 ms of one round can start new work,
            // which the next round then awaits. Without a page the rounds only let time pass.
            for (int i = 0; i < 5; ++i) {
                if (page)
                    runTask(page->model().logic().settled());
                QTest::qWait(30);
            }
        };
    }
};

TEST_F(WorkgroupGallery, Page)
{
    shootNavigator(QStringLiteral("workgroup-owned"), [this](Navigator *nav) { makePage(nav, WorkgroupState::owned); },
                   settled());
    // At the window's usual width too: the owner's header is tightest there
    // above the threshold.
    Gallery::inEachLanguage([&] {
        // Built by hand instead of through shootNavigator(), as the width of 850 is chosen here.
        const auto navigator = std::make_unique<Navigator>();
        const LoadingManager loading;
        navigator->resize(850, galleryHeight);
        BusyOverlay::install(navigator.get());
        makePage(navigator.get(), WorkgroupState::owned);
        navigator->show();
        // The first pair of brackets makes the function, the second runs it.
        settled()();
        Gallery::shoot(*navigator, QStringLiteral("workgroup-owned"), 850, galleryHeight);
    });
    shootNavigator(QStringLiteral("workgroup-joined"), [this](Navigator *nav) { makePage(nav, WorkgroupState::joined); },
                   settled());
    // Bob administers Ann's workgroup: its card among his own, with the
    // invite button and the rows an administrator may change.
    actAs(bob);
    // Stays last in this test, since nothing switches back from Bob.
    shootNavigator(QStringLiteral("workgroup-owned-admin"),
                   [this](Navigator *nav) { makePage(nav, WorkgroupState::owned); }, settled());
}

TEST_F(WorkgroupGallery, Dialogs)
{
    shootNavigator(QStringLiteral("workgroup-add"), [this](Navigator *nav) {
        WorkgroupPage *p = makePage(nav, WorkgroupState::owned);
        // The task is not awaited, so the popup is still open when the shot is taken.
        fireAndForget(WorkgroupPopupMenu::open(WorkgroupState::owned, &p->model(), nav));
    }, settled());
    shootNavigator(QStringLiteral("workgroup-join"), [this](Navigator *nav) {
        WorkgroupPage *p = makePage(nav, WorkgroupState::joined);
        fireAndForget(WorkgroupPopupMenu::open(WorkgroupState::joined, &p->model(), nav));
        // The popup has to be the top dialog as soon as open() returns; if it is not, ASSERT
        // leaves the lambda before the null pointer is used.
        auto *popup = qobject_cast<WorkgroupPopupMenu *>(nav->topDialog());
        ASSERT_TRUE(popup);
        // The link names group B and Bob, with the @ written as %40, as it is part of a query.
        popup->urlField()->setText(server.baseUrl() + QStringLiteral("/join/workgroup?id=B&name=bob%40example.com"));
        popup->actionButton()->click();
    }, settled());
    shootNavigator(QStringLiteral("workgroup-invite"), [this](Navigator *nav) {
        WorkgroupPage *p = makePage(nav, WorkgroupState::owned);
        fireAndForget(InviteUserDialog::open(&p->model(), QStringLiteral("A"), nav));
    }, settled());
    // This dialog and the next need no workgroup page, so nothing is pushed and no settling is
    // asked for.
    shootNavigator(QStringLiteral("workgroup-invitation-code"), [](Navigator *nav) {
        fireAndForget(InvitationDialog::ask(nav));
    });
    shootNavigator(QStringLiteral("workgroup-delete"), [](Navigator *nav) {
        fireAndForget(DeleteWorkgroupDialog::ask(ann, nav));
    });
}

} // namespace
