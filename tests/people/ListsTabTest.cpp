// The Lists section's screen against the sandbox: segments, archives, merging, deleting and creating.
#include <gtest/gtest.h>

#include "services/CorvanaHomeScreen.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "model/QMBRUser.h"
#include "people/QMBRListCreateViewController.h"
#include "people/QMBRListMineViewController.h"
#include "people/QMBRListTimelineViewController.h"
#include "tests/people/ListTestSupport.h"
#include "tools/sandbox/Faults.h"

using namespace peopletest;

namespace {

// Holds one lists screen in `tab` and compares three views of it: the rows on screen, the archive
// file on disk and the sandbox's own database. `tab` is null until `open()` or a test assigns it,
// so `rowNames()` and `select()` may only be called after that.
class ListsTab : public SandboxTest {
protected:
    // Returns once the lists traffic has gone idle, so callers can treat the first page as loaded.
    // The check is an EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    std::shared_ptr<QMBRListMineViewController> open() {
        tab = QMBRListMineViewController::initWithStyle();
        show(tab);
        EXPECT_TRUE(listsIdle());
        return tab;
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> out;
        for (const auto& l : tab->lists()) out.push_back(l->list_name());
        return out;
    }
    // Reads the file back from disk instead of asking the screen, so it shows what was really
    // stored for account "1". The tests take an empty result to mean that the segment was not
    // archived.
    std::vector<std::string> archivedNames(int32_t segment) const {
        std::vector<std::string> out;
        for (const auto& l : kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRList>(
                 QMBRListMineViewController::archivePathForSegment("1", segment))) {
            out.push_back(l->list_name());
        }
        return out;
    }
    // Sends the value-changed event explicitly after setting the index, as a tap by the user
    // would, so that the screen's handler runs. It doesn't wait for the reply: a test that needs
    // the new segment's rows must call `listsIdle()` afterwards.
    void select(int64_t segment) {
        tab->buttonBarSegmentedControl()->setSelectedSegmentIndex(segment);
        tab->buttonBarSegmentedControl()->sendActionsForControlEvents(kit::ControlEventValueChanged);
    }
    std::shared_ptr<QMBRListMineViewController> tab;
};

// The names are picked so that plain byte order gives a different result: it would put "Zed"
// before "beta", because capitals sort first, while the case-blind order is Alpha, beta, Zed.
TEST_F(ListsTab, FirstPageIsSortedByNameIgnoringCaseAndArchivedForTheAccount) {
    addList(alice, "beta", "beta");
    addList(alice, "Alpha", "alpha");
    addList(alice, "Zed", "zed");
    ASSERT_TRUE(archivedNames(0).empty());
    open();
    const auto names = rowNames();
    // The expected count comes from the database, not from the three lists added here, so the test
    // doesn't depend on how many lists alice starts with.
    ASSERT_EQ(int64_t(names.size()), scalar("SELECT COUNT(*) FROM lists WHERE owner = ?", {alice}));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return kit::text::compare(a, b, kit::text::CaseInsensitive) < 0;
    }));
    const auto alpha = std::find(names.begin(), names.end(), "Alpha");
    const auto beta = std::find(names.begin(), names.end(), "beta");
    ASSERT_NE(alpha, names.end());
    EXPECT_LT(alpha, beta);
    EXPECT_EQ(tab->tableView()->numberOfRowsInSection(0), int64_t(names.size()));
    EXPECT_EQ(archivedNames(0), names);
    // A cursor of "0" is the service's sign that no page follows, so after this one page the
    // screen must have stopped paging.
    EXPECT_EQ(tab->currentCursor(), "0");
    EXPECT_FALSE(tab->paging());
}

TEST_F(ListsTab, ArchivedRowsShowAtOnceAndTheFirstPageMergesWithoutRepeats) {
    // The archive already holds one of alice's lists (same name and owner) and one that is gone.
    addList(alice, "Known", "known");
    // The archived record carries names and an owner but no id, so the merge has to recognise it
    // by those fields when the service returns the same list.
    auto known = QMBRList::init();
    known->setList_name("Known");
    known->setName("Known");
    known->setScreen_name("alice");
    auto gone = QMBRList::init();
    gone->setList_name("aaa gone");
    gone->setScreen_name("alice");
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector<std::shared_ptr<QMBRList>>{known, gone},
                                                      QMBRListMineViewController::archivePathForSegment("1", 0)));
    // Asking for the view loads the screen without running the event loop, so no reply can have
    // been handled when the rows are checked. The archive's own order is expected here: "Known"
    // comes before "aaa gone", which is not sorted.
    tab = QMBRListMineViewController::initWithStyle();
    (void)tab->view();
    // Before any reply: the archive's rows.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Known", "aaa gone"}));
    show(tab);
    ASSERT_TRUE(listsIdle());
    const auto names = rowNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Known"), 1);
    // The merge also sorts, which moves "aaa gone" to the front. The row stays although the
    // service doesn't return it, because the first page is added to the archived rows and doesn't
    // replace them.
    EXPECT_EQ(names.front(), "aaa gone");
    EXPECT_EQ(archivedNames(0), names);
}

TEST_F(ListsTab, SwitchingSegmentsDropsTheLateReplyOfTheOldOne) {
    // Holds back a single reply for the owned lists by half a second. That leaves time to change
    // segment while the request is still out, and with `times` at 1 later requests are not slowed.
    sandbox::Fault slow;
    slow.path = "/1.1/lists/ownerships.json";
    slow.delaySeconds = 0.5;
    slow.times = 1;
    server().faults().add(slow);
    tab = QMBRListMineViewController::initWithStyle();
    show(tab);
    select(QMBRListMineViewController::Subscribed);
    EXPECT_TRUE(tab->subs());
    ASSERT_TRUE(listsIdle());
    // Only the subscriptions are shown, and the owned lists' archive was never written.
    EXPECT_EQ(int64_t(tab->lists().size()), scalar("SELECT COUNT(*) FROM list_subscribers WHERE user_id = ?", {alice}));
    // Alice is the owner of the lists in the delayed reply, so a row with her screen name would
    // mean that the late reply had reached the new segment.
    for (const auto& l : tab->lists()) EXPECT_NE(l->screen_name(), "alice");
    EXPECT_TRUE(archivedNames(0).empty());
    EXPECT_EQ(archivedNames(1).size(), tab->lists().size());
}

TEST_F(ListsTab, AnAccountSwitchShowsTheNewAccountsListsNowOnScreenOrAtTheNextAppearance) {
    addList(alice, "Alice only", "alice-only");
    const int64_t bob = server().store().userByName("bob")->id;
    addList(bob, "Bob only", "bob-only");
    // Signs in the way the app would find it: stored token, fresh shared account, then name and
    // account id. The name is set after the reset because it has to land on the new instance. The
    // account id matters too, since the archive paths are built from it, "2" for bob and "1" for
    // alice.
    const auto signInAs = [&](int64_t id, const std::string& name, const std::string& accountId) {
        const auto token = sandbox::issueAccessToken(server(), id);
        ASSERT_TRUE(QMBRAccount::storeToken({token.key, token.secret}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName(name);
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(accountId), "accountId");
    };
    const auto shows = [&](const std::string& name) {
        const auto names = rowNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    open();
    // Starts from the subscriptions so that the account switch has to reset the segment as well as
    // the rows; from the first segment that reset would go unnoticed.
    select(QMBRListMineViewController::Subscribed);
    ASSERT_TRUE(listsIdle());
    // The application delegate finds the tab as a section screen at the root of its section.
    auto section = std::dynamic_pointer_cast<CorvanaTimelineSection>(nav->viewControllers().front());
    ASSERT_NE(section, nullptr);

    // On screen: bob's own lists replace alice's subscriptions at once, under bob's archive.
    signInAs(bob, "bob", "2");
    section->resetTimeline();
    ASSERT_TRUE(listsIdle());
    EXPECT_EQ(tab->selectedSegment(), QMBRListMineViewController::MyLists);
    EXPECT_FALSE(tab->subs());
    EXPECT_EQ(tab->screenName(), "bob");
    EXPECT_TRUE(shows("Bob only"));
    EXPECT_FALSE(shows("Alice only"));
    // Reads account "2" directly because `archivedNames()` is fixed to account "1".
    EXPECT_EQ(kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRList>(QMBRListMineViewController::archivePathForSegment("2", 0))
                  .size(),
              tab->lists().size());

    // Covered by another screen: nothing is asked for until the tab shows again.
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    settle();
    signInAs(alice, "alice", "1");
    // The reset arrives while the tab is covered. Bob's rows must still be there once everything
    // is idle, which shows that the reload was put off; popping the covering screen then triggers
    // it.
    section->resetTimeline();
    ASSERT_TRUE(listsIdle());
    EXPECT_TRUE(shows("Bob only"));
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(listsIdle());
    EXPECT_TRUE(shows("Alice only"));
    EXPECT_FALSE(shows("Bob only"));
}

TEST_F(ListsTab, OnlyOwnedListsOfferDelete) {
    open();
    auto& table = *tab->tableView();
    ASSERT_GT(table.numberOfRowsInSection(0), 0);
    EXPECT_EQ(tab->tableViewEditingStyleForRowAtIndexPath(table, {0, 0}), kit::TableViewCellEditingStyle::Delete);
    // The style is asked for straight after each switch, with no wait for the reply, so the answer
    // has to follow from the chosen segment and not from rows that have arrived.
    for (int64_t segment : {1, 2}) {
        select(segment);
        EXPECT_EQ(tab->tableViewEditingStyleForRowAtIndexPath(table, {0, 0}), kit::TableViewCellEditingStyle::None);
    }
}

TEST_F(ListsTab, SwipeDeleteRemovesTheListAndKeepsPagingOpen) {
    addList(alice, "doomed", "doomed");
    open();
    const auto before = rowNames();
    // The position is a distance from the start, so a missing name would give `before.size()`. The
    // assertion below stops the test before that value is used as a row.
    const auto at = std::find(before.begin(), before.end(), "doomed") - before.begin();
    ASSERT_LT(size_t(at), before.size());
    auto& table = *tab->tableView();
    ASSERT_TRUE(table.beginSwipeEditingRowAtIndexPath({0, at}));
    ASSERT_TRUE(table.performRowAction("Delete"));
    // Gone from the rows at once.
    EXPECT_EQ(tab->lists().size(), before.size() - 1);
    ASSERT_TRUE(listsIdle());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM lists WHERE owner = ? AND slug = 'doomed'", {alice}), 0);
    // Erasing one entry from the earlier names also fixes the order of the remaining rows, both on
    // screen and in the archive.
    auto after = before;
    after.erase(after.begin() + at);
    EXPECT_EQ(rowNames(), after);
    EXPECT_EQ(archivedNames(0), after);
    EXPECT_TRUE(toasts->errors.empty());
}

TEST_F(ListsTab, FailedDeletePutsTheRowBackAndSaysSo) {
    open();
    const auto before = rowNames();
    ASSERT_FALSE(before.empty());
    sandbox::Fault refuse;
    refuse.path = "/1.1/lists/destroy.json";
    refuse.status = 500;
    refuse.times = 1;
    server().faults().add(refuse);
    auto& table = *tab->tableView();
    ASSERT_TRUE(table.beginSwipeEditingRowAtIndexPath({0, 0}));
    ASSERT_TRUE(table.performRowAction("Delete"));
    // The row disappears first even though the request is going to fail; only after the 500 reply
    // does it come back. Comparing with `before` then demands the old position, here row 0, and
    // not just the same set of names.
    EXPECT_EQ(tab->lists().size(), before.size() - 1);
    ASSERT_TRUE(listsIdle());
    EXPECT_EQ(rowNames(), before);
    EXPECT_EQ(int64_t(before.size()), scalar("SELECT COUNT(*) FROM lists WHERE owner = ?", {alice}));
    ASSERT_EQ(toasts->errors.size(), 1u);
    // The second part of the error toast must name the list whose delete failed.
    EXPECT_EQ(toasts->errors[0].second, before[0]);
}

TEST_F(ListsTab, RowOpensTheListTimelineWithItsRecord) {
    open();
    ASSERT_FALSE(tab->lists().empty());
    const auto first = tab->lists()[0];
    tab->tableView()->userSelectRowAtIndexPath({0, 0});
    settle();
    auto top = std::dynamic_pointer_cast<QMBRListTimelineViewController>(nav->topViewController());
    ASSERT_NE(top, nullptr);
    // Comparing shared pointers checks identity: the timeline gets the very record behind the row,
    // not an equal copy.
    EXPECT_EQ(top->list(), first);
    // The timeline addresses the list by its slug together with the owner's screen name.
    EXPECT_EQ(top->listId(), first->slug());
    EXPECT_EQ(top->screenName(), "alice");
}

// ---- Creating ----

class ListCreation : public ListsTab {
protected:
    // The action button presents the form inside its own navigation controller, so the form has to
    // be taken from that controller's top. Returns null if nothing suitable was presented, which
    // is why each test asserts on the result first.
    std::shared_ptr<QMBRListCreateViewController> openForm() {
        open();
        tab->actionButtonAction();
        settle();
        auto shown = std::dynamic_pointer_cast<kit::NavigationController>(tab->presentedViewController());
        EXPECT_NE(shown, nullptr);
        return shown ? std::dynamic_pointer_cast<QMBRListCreateViewController>(shown->topViewController()) : nullptr;
    }
};

TEST_F(ListCreation, EmptyNameIsRefusedWithoutARequest) {
    auto form = openForm();
    ASSERT_NE(form, nullptr);
    const int64_t lists = scalar("SELECT COUNT(*) FROM lists");
    form->findButtonPushed();
    settle();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(form->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Please enter the name of your list first");
    // Two checks together rule out a request: no list client is in use now, and the table's row
    // count below hasn't changed, which a create that had already finished would have altered.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRTwitterListClient::kPoolType), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM lists"), lists);
}

TEST_F(ListCreation, PrivateListIsCreatedAndTheTabReloadsItsSegment) {
    auto form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isPrivate());
    form->textTitle()->setText("Night Owls");
    form->textDesc()->setText("x");
    form->privateSwitch()->setOn(true);
    // The switch is set from code, so its action is called by hand to carry the new value into the
    // form.
    form->switchAction();
    form->findButtonPushed();
    ASSERT_TRUE(listsIdle());
    // The first wait covers the create request; the second covers the reload that its success sets
    // off in the tab.
    ASSERT_TRUE(listsIdle());  // the tab's new first page
    auto rows = server().store().rows("SELECT mode, description FROM lists WHERE owner = ? AND name = 'Night Owls'", {alice});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "private");
    EXPECT_EQ(rows[0][1], "x");
    const auto names = rowNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Night Owls"), names.end());
    // The form closed; a new one starts with the switch off.
    EXPECT_EQ(tab->presentedViewController(), nullptr);
    // `openForm()` builds a new tab as well, so this form shares no screen object with the first
    // one, and private mode must not have carried over.
    auto again = openForm();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->privateSwitch()->isOn());
    EXPECT_FALSE(again->isPrivate());
}

TEST_F(ListCreation, FailedCreateKeepsTheFormAndItsText) {
    auto form = openForm();
    ASSERT_NE(form, nullptr);
    sandbox::Fault refuse;
    refuse.path = "/1.1/lists/create.json";
    refuse.status = 403;
    refuse.code = 131;
    refuse.message = "You are over the limit for lists.";
    // Only one create is refused, and the refusal carries a message so that the alert has a reason
    // to show.
    refuse.times = 1;
    server().faults().add(refuse);
    form->textTitle()->setText("Nope");
    form->findButtonPushed();
    ASSERT_TRUE(listsIdle());
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(form->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The service's reason follows the app's own words.
    EXPECT_EQ(alert->message(),
              std::string(QMBRListCreateViewController::kFailedMessage) + "\n\nYou are over the limit for lists.");
    EXPECT_EQ(form->textTitle()->text(), "Nope");
    // The tab is still presenting the form, so the user can change the text and try again.
    EXPECT_NE(tab->presentedViewController(), nullptr);
}

}  // namespace
