// The received and sent timelines and the conversation list: loading from the sandbox, the archives
// per account, the one-row-per-partner rule, the section badge, and deleting a whole conversation.
#include <algorithm>
#include <filesystem>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/TableView.h"
#include "messages/MessagesScreens.h"
#include "messages/QMBRDirectMessageViewController.h"
#include "tests/messages/ThreadTestSupport.h"
#include "tools/sandbox/Faults.h"

namespace {

using namespace corvana::testing;

// The service fails the next destroy of one message.
void refuseDestroyOnceOn(sandbox::Sandbox& service, const std::string& id) {
    sandbox::Fault fault;
    fault.method = "POST";
    fault.path = "/1.1/direct_messages/destroy/" + id + ".json";
    fault.status = 500;
    fault.code = 131;
    fault.message = "Internal error";
    // One refusal only: the same request sent again gets through, which the swipe test uses for
    // its second attempt. The path holds the id, so destroys of other messages are not touched.
    fault.times = 1;
    service.faults().add(fault);
}

// Account 1 uses names without a number and other accounts add their id. The sent file does not
// follow the pattern of the received one: it is direct_message_sent.plist for account 1 but
// dm_sent_7.plist for account 7, so one name cannot be built from the other.
TEST(MessageArchives, NamesPerAccount) {
    EXPECT_EQ(QMBRDMInboxViewController::archiveFilenameForAccount("1"), "direct_message.plist");
    EXPECT_EQ(QMBRDMSentViewController::archiveFilenameForAccount("1"), "direct_message_sent.plist");
    EXPECT_EQ(QMBRDMInboxViewController::archiveFilenameForAccount("7"), "direct_message_7.plist");
    EXPECT_EQ(QMBRDMSentViewController::archiveFilenameForAccount("7"), "dm_sent_7.plist");
}

TEST_F(MessagesOnSandbox, LoadsBothFoldersAndReadsThemBackFromTheAccountsArchive) {
    loadAll();
    const auto received = ids(inbox->timeline());
    const auto sentIds = ids(sent->timeline());
    const auto serviceReceived = serviceMessages("recipient", alice);
    const auto serviceSent = serviceMessages("sender", alice);
    ASSERT_FALSE(received.empty());
    // Only as many of the service's messages as were loaded are compared. The load may therefore
    // be the first part of a longer folder, but it must begin with the same message and keep the
    // same order.
    EXPECT_EQ(received, std::vector<std::string>(serviceReceived.begin(), serviceReceived.begin() + long(received.size())));
    EXPECT_EQ(sentIds, std::vector<std::string>(serviceSent.begin(), serviceSent.begin() + long(sentIds.size())));
    // Every received row is a direct message to alice.
    for (const auto& r : inbox->timeline()->timeline()) {
        EXPECT_EQ(r->message()->screenNameRecipient(), "alice");
        EXPECT_EQ(r->message()->replyType(), 1);
    }

    inbox->timeline()->suspend();
    sent->timeline()->suspend();
    const std::string dir = QMBRCache::createArchiverCacheDirectory();
    EXPECT_TRUE(std::filesystem::exists(dir + "direct_message.plist"));
    EXPECT_TRUE(std::filesystem::exists(dir + "direct_message_sent.plist"));
    // New controllers are asked for their rows straight after init, with no wait for an answer
    // from the service, so the rows have to come from the archive.
    EXPECT_EQ(ids(QMBRDMInboxViewController::init()->timeline()), received);
    EXPECT_EQ(ids(QMBRDMSentViewController::init()->timeline()), sentIds);

    // Another account starts from its own (empty) files, and switching back restores alice's rows.
    auto& d = kit::UserDefaults::standardUserDefaults();
    // The account is taken from the user defaults. After the change and a reset the same
    // controller uses direct_message_7.plist and is empty; with "1" set again, a second reset
    // brings the old rows back from their own file.
    d.setObject(kit::Value(std::string("7")), "accountId");
    inbox->resetTimeline();
    EXPECT_EQ(inbox->inboxFileName(), "direct_message_7.plist");
    EXPECT_EQ(inbox->timeline()->count(), 0);
    d.setObject(kit::Value(std::string("1")), "accountId");
    inbox->resetTimeline();
    EXPECT_EQ(ids(inbox->timeline()), received);
}

// With no current account (the last one removed, or none signed in yet) the message screens keep
// files of no account: the first account's messages stay out of sight.
TEST_F(MessagesOnSandbox, NoCurrentAccountNeverOpensTheFirstAccountsMessages) {
    loadAll();
    inbox->timeline()->suspend();
    sent->timeline()->suspend();
    const std::string dir = QMBRCache::createArchiverCacheDirectory();
    // The first account's files must really exist at this point. Without them the empty timelines
    // below would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(dir + "direct_message.plist"));
    ASSERT_TRUE(std::filesystem::exists(dir + "direct_message_sent.plist"));

    kit::UserDefaults::standardUserDefaults().removeObjectForKey("accountId");
    auto received = QMBRDMInboxViewController::init();
    auto sentByMe = QMBRDMSentViewController::init();
    auto folders = QMBRDirectMessageViewController::init({});
    // The folder screen has a file name for each of its two folders, so there are four names. Each
    // is compared with both of the first account's files, which also catches a mix-up between
    // received and sent.
    for (const std::string& name :
         {received->inboxFileName(), sentByMe->inboxFileName(), folders->inboxFileName(), folders->sentFileName()}) {
        EXPECT_NE(name, "direct_message.plist");
        EXPECT_NE(name, "direct_message_sent.plist");
    }
    EXPECT_EQ(received->timeline()->count(), 0);
    EXPECT_EQ(sentByMe->timeline()->count(), 0);
    EXPECT_EQ(folders->timeline()->count(), 0);
    // The screen already open follows too once it is reset.
    inbox->resetTimeline();
    EXPECT_EQ(inbox->timeline()->count(), 0);
}

TEST_F(MessagesOnSandbox, ConversationsAreThePartnersNewestReceivedMessagesInOrder) {
    loadAll();
    // The rule is worked out a second time from the received timeline, which runs from newest to
    // oldest: the first row met for a sender is that partner's newest message, and later rows of
    // the same sender are passed over. The order of the partners follows from the same walk.
    std::vector<std::string> expectedPartners;
    std::vector<std::string> expectedRows;
    for (const auto& r : inbox->timeline()->timeline()) {
        const std::string name = r->message()->screenName();
        if (std::find(expectedPartners.begin(), expectedPartners.end(), name) != expectedPartners.end()) continue;
        expectedPartners.push_back(name);
        expectedRows.push_back(r->message()->statusId());
    }
    // Two partners are needed because the tap below goes to row 1.
    ASSERT_GE(expectedPartners.size(), 2u);
    EXPECT_EQ(list->usersArray(), expectedPartners);
    std::vector<std::string> rows;
    for (const auto& r : list->convoArray()) rows.push_back(r->message()->statusId());
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), int64_t(expectedPartners.size()));
    // The rows are the received timeline's own objects.
    EXPECT_EQ(list->convoArray().front(), inbox->timeline()->statusAtIndex(0));

    // A tap opens that partner's thread with the partner's id.
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), {0, 1});
    settle();
    const auto& opened = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(opened.kind, "conversation");
    EXPECT_EQ(opened.params["screen_name"].toString(), expectedPartners[1]);
    EXPECT_EQ(opened.params["user_id"].toInt(), list->convoArray()[1]->message()->userId());
}

TEST_F(MessagesOnSandbox, BadgeCountsUnreadReceivedMessagesAndMarkAllClearsIt) {
    loadAll();
    // Read tracking is on: every received row starts unread.
    const int32_t unread = inbox->timeline()->badgeCount();
    // More than one unread message is needed, so that a number is still left on the badge after
    // one row is marked as read. At zero the badge is empty text, not "0".
    ASSERT_GT(unread, 1);
    list->copyBadge();
    // The same count goes to two tab bar items, the navigation controller's and the list's own.
    EXPECT_EQ(nav->tabBarItem().badgeValue, std::to_string(unread));
    EXPECT_EQ(list->tabBarItem().badgeValue, std::to_string(unread));

    // The newest row of a partner read, an older one unread: the badge still counts the older one.
    list->convoArray().front()->markAsRead();
    list->copyBadge();
    // The badge counts messages and not conversations: one row read lowers it by exactly one, even
    // when its partner has other unread messages.
    EXPECT_EQ(nav->tabBarItem().badgeValue, std::to_string(unread - 1));

    list->clearButton();
    settle();
    EXPECT_EQ(nav->tabBarItem().badgeValue, "");
    EXPECT_EQ(inbox->timeline()->badgeCount(), 0);
    // The read state was written: a new timeline from the archive has nothing unread.
    EXPECT_EQ(QMBRDMInboxViewController::init()->timeline()->badgeCount(), 0);
}

TEST_F(MessagesOnSandbox, DeleteThreadSendsOneDestroyPerMessageAndKeepsRowsWhoseDeleteFailed) {
    loadAll();
    const std::string partner = list->convoArray().front()->message()->screenName();
    // A message belongs to the conversation when the partner is its sender or its recipient, so
    // one helper serves both the received and the sent timeline. It reads the timeline anew at
    // each call and can be used before and after the delete.
    auto conversation = [&](const std::shared_ptr<QMBRTimeline>& t) {
        std::vector<std::string> out;
        for (const auto& r : t->timeline()) {
            const auto& m = r->message();
            if (m->screenName() == partner || m->screenNameRecipient() == partner) out.push_back(m->statusId());
        }
        return out;
    };
    auto received = conversation(inbox->timeline());
    auto sentRows = conversation(sent->timeline());
    // Both directions must have messages, or the test would not show that one delete reaches both
    // folders.
    ASSERT_FALSE(received.empty());
    ASSERT_FALSE(sentRows.empty());
    // The service refuses to delete one of the received messages.
    const std::string refused = received.back();
    refuseDestroyOnceOn(*m_sandbox, refused);

    list->deleteDMThread({0, 0});
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Yes"));
    // The requests are still on their way after the answer "Yes". The counter drops for a refused
    // delete as well as for a successful one, so waiting for zero covers both outcomes.
    EXPECT_GT(list->pendingDeletes(), 0u);
    ASSERT_TRUE(waitFor([&] { return list->pendingDeletes() == 0; }));

    // Everything but the refused message is gone here and on the service.
    EXPECT_EQ(conversation(inbox->timeline()), std::vector<std::string>{refused});
    EXPECT_TRUE(conversation(sent->timeline()).empty());
    // The service keeps a deleted message in its table and marks it, so the check reads the
    // deleted column instead of looking for a missing row.
    for (const auto& id : sentRows) {
        EXPECT_EQ(m_sandbox->store().scalar("SELECT deleted FROM dms WHERE id = ?", {std::atoll(id.c_str())}, -1), 1) << id;
    }
    EXPECT_EQ(m_sandbox->store().scalar("SELECT deleted FROM dms WHERE id = ?", {std::atoll(refused.c_str())}, -1), 0);
    // The failure is reported once.
    ASSERT_FALSE(toasts->errors.empty());
    // The message gives the number of failed deletes, here 1, and not the number of messages in
    // the conversation.
    EXPECT_EQ(toasts->errors.back(), (std::pair<std::string, std::string>{"Delete Thread", "1 message could not be deleted"}));
    // The partner still has a conversation: the refused message.
    EXPECT_EQ(list->convoArray().front()->message()->statusId(), refused);

    // The archives were written: the deleted messages do not come back at the next launch.
    EXPECT_EQ(conversation(QMBRDMInboxViewController::init()->timeline()), std::vector<std::string>{refused});
    EXPECT_TRUE(conversation(QMBRDMSentViewController::init()->timeline()).empty());
}

// Swiping a row: on the list it deletes the conversation after the question; in the folder view it
// deletes that one message, which leaves the folder, the run's timeline and the archive only once the
// service deleted it.
TEST_F(MessagesOnSandbox, SwipedRowsDeleteTheirConversationOrTheirOneMessage) {
    loadAll();
    // Gives the titles of the buttons a swipe uncovered, in order. The list offers "Delete Thread"
    // where the folder view offers "Delete", so the titles tell the two kinds of delete apart.
    auto titles = [](kit::TableView& table) {
        std::vector<std::string> out;
        for (const auto& a : table.shownRowActions()) out.push_back(a.title);
        return out;
    };
    const std::string partner = list->convoArray().front()->message()->screenName();
    auto table = list->tableView();
    ASSERT_TRUE(table->beginSwipeEditingRowAtIndexPath({0, 0}));
    EXPECT_EQ(titles(*table), (std::vector<std::string>{"More", "Delete Thread", "Reply"}));
    ASSERT_TRUE(table->performRowAction("Delete Thread"));
    settle();
    // The swipe button on the list only brings up the question. Nothing is deleted before "Yes" is
    // chosen.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Yes"));
    ASSERT_TRUE(waitFor([&] { return list->pendingDeletes() == 0; }));
    // No refusal has been set up yet, so every received message of the partner must be gone, not
    // just the swiped row.
    for (const auto& r : inbox->timeline()->timeline()) EXPECT_NE(r->message()->screenName(), partner);

    auto folders = list->viewByFolder();
    settle();
    // Both conditions are needed: the folder can already show rows from the archive while its load
    // is running, so rows alone do not mean that it has finished.
    ASSERT_TRUE(waitFor([&] { return folders->timeline()->count() > 0 && !folders->showsSpinner(); }));
    const std::string first = folders->timeline()->timeline().front()->message()->statusId();
    // The message must also be in the inbox timeline beforehand, or its absence there at the end
    // would mean nothing.
    ASSERT_GE(inbox->timeline()->indexFromStatusId(first), 0);
    refuseDestroyOnceOn(*m_sandbox, first);
    auto folderTable = folders->tableView();
    // The same row is deleted twice. The first request meets the single refusal and the row has to
    // stay at the top; the second goes through. Unlike on the list, no question is asked in
    // between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(folderTable->beginSwipeEditingRowAtIndexPath({0, 0}));
        EXPECT_EQ(titles(*folderTable), (std::vector<std::string>{"More", "Delete", "Reply"}));
        ASSERT_TRUE(folderTable->performRowAction("Delete"));
        ASSERT_TRUE(waitFor([&] { return folders->pendingDeletes() == 0; }));
        if (attempt == 0) {
            // Refused: reported, and the message stays everywhere.
            ASSERT_FALSE(toasts->errors.empty());
            EXPECT_EQ(toasts->errors.back(), (std::pair<std::string, std::string>{"Delete", "The message could not be deleted"}));
            EXPECT_EQ(ids(folders->timeline()).front(), first);
            EXPECT_GE(inbox->timeline()->indexFromStatusId(first), 0);
        }
    }
    // A negative index means that the timeline does not hold the message. Deleting it in the
    // folder view must remove it from the inbox timeline as well, although that belongs to another
    // screen.
    EXPECT_LT(folders->timeline()->indexFromStatusId(first), 0);
    EXPECT_LT(inbox->timeline()->indexFromStatusId(first), 0);
    EXPECT_EQ(m_sandbox->store().scalar("SELECT deleted FROM dms WHERE id = ?", {std::atoll(first.c_str())}, -1), 1);
    // Read through a new controller, so this checks the archive on disk and not the timeline that
    // has just been changed.
    const auto reread = ids(QMBRDMInboxViewController::init()->timeline());
    EXPECT_EQ(std::find(reread.begin(), reread.end(), first), reread.end());
}

// The list's partner rule over hand-made received rows (no network).
TEST(ConversationRows, OnePerExactSenderNameNewestFirstSkippingOwnAndSentOnly) {
    kit::testing::VirtualClock clock;
    TempHome home;
    QMBRRegisterArchiveClasses();
    // The account is one shared object. It is reset here and again at the end so that the name
    // "me" does not reach other tests.
    QMBRAccount::resetSharedInstance();
    QMBRAccount::sharedInstance().setScreenName("me");
    auto inbox = QMBRDMInboxViewController::init();
    auto sent = QMBRDMSentViewController::init();
    auto list = QMBRDMCombinedViewController::init(inbox, sent);
    // Going down the rows: 90 from ann and 80 from bob are kept, 70 is skipped because ann already
    // has a row, 60 is the account's own message, and 50 is kept because "Bob" and "bob" are
    // different names. That leaves 90, 80 and 50.
    inbox->timeline()->mergePage({dmFrom("90", "ann", "me"), dmFrom("80", "bob", "me"), dmFrom("70", "ann", "me"),
                                  dmFrom("60", "me", "me"), dmFrom("50", "Bob", "me")});
    // Message 95 went to cat, who never wrote, so it lands in sentArray. Message 85 went to ann,
    // who already has a conversation, and is left out.
    sent->timeline()->mergePage({dmFrom("95", "me", "cat"), dmFrom("85", "me", "ann")});
    clock.runUntilIdle();
    list->insertStatuses();
    EXPECT_EQ(list->usersArray(), (std::vector<std::string>{"ann", "bob", "Bob"}));
    std::vector<std::string> rows;
    for (const auto& r : list->convoArray()) rows.push_back(r->message()->statusId());
    EXPECT_EQ(rows, (std::vector<std::string>{"90", "80", "50"}));
    // Written to but never written back: kept out of the conversations.
    ASSERT_EQ(list->sentArray().size(), 1u);
    EXPECT_EQ(list->sentArray().front()->message()->screenNameRecipient(), "cat");
    QMBRAccount::resetSharedInstance();
}

TEST(ConversationRows, PickedContactOpensTheThreadWithoutItsAtSign) {
    kit::testing::VirtualClock clock;
    TempHome home;
    // The record of opened screens is shared between tests, so it is cleared on the way in and on
    // the way out.
    CorvanaScreenFactory::reset();
    // The list is made without a received or a sent screen; handling a picked contact must work
    // all the same.
    auto list = QMBRDMCombinedViewController::init(nullptr, nullptr);
    auto nav = kit::NavigationController::initWithRootViewController(list);
    struct Case {
        const char* name;
        const char* id;
        const char* opened;  // empty: nothing opens
        int64_t userId;
    };
    // "@ann" loses its at sign and keeps the id 42. "x7" is not a number, so bob's thread opens
    // with the id 0. An empty name opens nothing, even with a usable id.
    const Case cases[] = {{"@ann", "42", "ann", 42}, {"bob", "x7", "bob", 0}, {"", "5", "", 0}};
    for (const auto& c : cases) {
        const size_t before = CorvanaScreenFactory::opened().size();
        list->contactViewControllerDidDisappear(c.name, c.id);
        if (!*c.opened) {
            EXPECT_EQ(CorvanaScreenFactory::opened().size(), before);
            continue;
        }
        ASSERT_EQ(CorvanaScreenFactory::opened().size(), before + 1);
        EXPECT_EQ(CorvanaScreenFactory::opened().back().params["screen_name"].toString(), c.opened);
        EXPECT_EQ(CorvanaScreenFactory::opened().back().params["user_id"].toInt(), c.userId);
    }
    CorvanaScreenFactory::reset();
}

TEST_F(ThreadTest, DeletingTheOnlyConversationLeavesEmptyArchivesBehind) {
    receive({dmFrom("30", "ann", "me"), dmFrom("10", "ann", "me")});
    sendRows({dmFrom("20", "me", "ann")});
    // Each of the three messages has its own destroy address, two of them received and one sent.
    // The count of 3 requests below therefore means one request for each message and no repeats.
    for (const char* id : {"10", "20", "30"}) {
        signedIn.server.route("POST", std::string("/1.1/direct_messages/destroy/") + id + ".json",
                              Reply::json(R"({"id_str":")" + std::string(id) + R"("})"), true);
    }
    // The archives are written while they still have rows. Empty timelines at the end then show
    // that the delete wrote the files again, not that there was never anything in them.
    inbox->timeline()->saveArchiveActive();
    sent->timeline()->saveArchiveActive();
    list->insertStatuses();
    ASSERT_EQ(list->convoArray().size(), 1u);
    // Called by row, this deletes at once without the question that deleteDMThread asks first.
    list->deleteThreadAtRow(0);
    ASSERT_TRUE(waitFor([&] { return list->pendingDeletes() == 0; }));
    EXPECT_EQ(signedIn.server.requestCount(), 3u);
    EXPECT_TRUE(list->convoArray().empty());
    EXPECT_EQ(QMBRDMInboxViewController::init()->timeline()->count(), 0);
    EXPECT_EQ(QMBRDMSentViewController::init()->timeline()->count(), 0);
}

TEST_F(MessagesOnSandbox, FolderViewSwitchesBetweenInboxAndSentAndMarksTheListForARebuild) {
    loadAll();
    auto folders = list->viewByFolder();
    settle();
    ASSERT_EQ(nav->topViewController(), folders);
    // Opening the folder view is enough to set this request. The separate refreshCache flag is
    // checked after the folder has loaded, and again once the list is back on screen.
    EXPECT_TRUE(list->refreshRequested());
    // The Inbox folder starts from the received archive's rows.
    inbox->timeline()->suspend();
    sent->timeline()->suspend();
    EXPECT_TRUE(folders->inbox());

    // Choosing a segment is done in two steps: the index is set, then the ValueChanged event is
    // sent by hand, as a tap would send it.
    folders->buttonBarSegmentedControl()->setSelectedSegmentIndex(1);
    folders->buttonBarSegmentedControl()->sendActionsForControlEvents(kit::ControlEventValueChanged);
    // The folder and the spinner change at once, before the new rows are there. The rows may be
    // read only after the spinner has gone.
    EXPECT_TRUE(folders->showsSpinner());
    EXPECT_FALSE(folders->inbox());
    ASSERT_TRUE(waitFor([&] { return !folders->showsSpinner(); }));
    const auto sentRows = ids(folders->timeline());
    ASSERT_FALSE(sentRows.empty());
    // The sender tells the folders apart: each sent row is from alice, while the rows of the
    // inbox, checked further down, are addressed to her.
    for (const auto& r : folders->timeline()->timeline()) EXPECT_EQ(r->message()->screenName(), "alice");
    EXPECT_EQ(sentRows.front(), serviceMessages("sender", alice).front());
    EXPECT_TRUE(list->refreshCache());

    folders->buttonBarSegmentedControl()->setSelectedSegmentIndex(0);
    folders->buttonBarSegmentedControl()->sendActionsForControlEvents(kit::ControlEventValueChanged);
    ASSERT_TRUE(waitFor([&] { return !folders->showsSpinner(); }));
    EXPECT_TRUE(folders->inbox());
    for (const auto& r : folders->timeline()->timeline()) EXPECT_EQ(r->message()->screenNameRecipient(), "alice");

    // A memory warning while Sent is shown keeps the sent folder.
    folders->buttonBarSegmentedControl()->setSelectedSegmentIndex(1);
    folders->buttonBarSegmentedControl()->sendActionsForControlEvents(kit::ControlEventValueChanged);
    ASSERT_TRUE(waitFor([&] { return !folders->showsSpinner(); }));
    folders->didReceiveMemoryWarning();
    EXPECT_FALSE(folders->inbox());
    // The rows are compared right after the warning, with no wait for a new load, so the folder
    // must have them available at once. The comparison uses the rows of the first visit to Sent.
    EXPECT_EQ(ids(folders->timeline()), sentRows);

    // Back on the list: the flag from the folder's load rebuilds it.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(list->refreshCache());
}

}  // namespace

namespace conversation_keys_test {

using namespace corvana::testing;

// Runs the list's key command for the key with Ctrl; false when there is none.
bool pressCtrl(kit::ViewController& screen, const std::string& key) {
    for (const auto& k : screen.keyCommands())
        if (k.matches(key, kit::KeyModifierCommand)) return k.action(), true;
    return false;
}

TEST_F(MessagesOnSandbox, KeyboardWalksSelectsRepliesAndDeletesConversations) {
    loadAll();
    // The walk goes to row 1 and back, so two conversations are needed.
    ASSERT_GE(list->convoArray().size(), 2u);
    const std::string second = list->convoArray()[1]->message()->screenName();

    // One step down gives row 1, so the selection starts at the first conversation.
    ASSERT_TRUE(pressCtrl(*list, kit::kKeyInputDownArrow));
    EXPECT_EQ(list->voSelectedRow(), 1);
    ASSERT_TRUE(pressCtrl(*list, "r"));
    settle();
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "conversation");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["screen_name"].toString(), second);
    // Replying opened a thread on top of the list. The list must be in front again before its next
    // command is tried.
    nav->popToRootViewControllerAnimated(false);
    settle();

    // Ctrl-D asks about the selected conversation; "No" keeps it.
    ASSERT_TRUE(pressCtrl(*list, "d"));
    settle();
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Are you sure you wish to delete this Direct Message thread?");
    // Only the answer matters here: the question was asked, and after "No" the conversation is
    // still in its place.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "No"));
    settle();
    EXPECT_EQ(list->convoArray()[1]->message()->screenName(), second);

    // Starting from row 1, the first step goes to 0 and the second has to stay there instead of
    // going to -1.
    ASSERT_TRUE(pressCtrl(*list, kit::kKeyInputUpArrow));
    ASSERT_TRUE(pressCtrl(*list, kit::kKeyInputUpArrow));
    EXPECT_EQ(list->voSelectedRow(), 0) << "the selection stops at the first conversation";

    // A selection past the rows (the list shrank since) asks nothing.
    list->setVoSelectedRow(int32_t(list->convoArray().size()) + 3);
    ASSERT_TRUE(pressCtrl(*list, "d"));
    settle();
    EXPECT_FALSE(kit::testing::presentedAlert(*window));

    ASSERT_TRUE(pressCtrl(*list, "f"));
    ASSERT_TRUE(list->searchBar());
    // Ctrl-F must give the search bar the keyboard as well, not just show it.
    EXPECT_TRUE(list->searchBar()->isFirstResponder());

    // Other screens were opened earlier in this test, so the count is taken first to show that
    // Ctrl-N opens exactly one more.
    const size_t before = CorvanaScreenFactory::opened().size();
    ASSERT_TRUE(pressCtrl(*list, "n"));
    settle();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), before + 1);
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, kMessagesPeopleScreen);
    // The people screen is handed this very list object as a parameter, not a copy of its
    // conversations.
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["conversations"].getObject<QMBRDMCombinedViewController>(), list);
}

}  // namespace conversation_keys_test

namespace {

using namespace corvana::testing;

// The list's spinner turns from the pull until the received messages are back, answered or refused.
TEST_F(MessagesOnSandbox, APullOnTheListTurnsItsSpinnerUntilTheReceivedMessagesAreBack) {
    loadAll();
    auto table = list->tableView();
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "answered");
        if (refused) {
            // Only the request for the received messages is refused, and only once. The refusal is
            // added in the second round, after the first has ended normally, so the test also
            // shows that a pull works again after an earlier one.
            sandbox::Fault fault;
            fault.method = "GET";
            fault.path = "/1.1/direct_messages.json";
            fault.status = 500;
            fault.code = 131;
            fault.message = "Internal error";
            fault.times = 1;
            m_sandbox->faults().add(fault);
        }
        ASSERT_TRUE(kit::testing::drag(*table, {300, 100}, {300, 500}, 8, true));
        // Both are checked straight after the drag, before any wait, so the spinner has to start
        // with the pull and not with the answer.
        EXPECT_TRUE(list->isRefreshing());
        EXPECT_TRUE(inbox->timeline()->isClientActive());
        // The wait covers the sent timeline as well, so that no request is still running when the
        // spinner is checked or the next round begins.
        ASSERT_TRUE(waitFor([&] { return !inbox->timeline()->isClientActive() && !sent->timeline()->isClientActive(); }));
        EXPECT_FALSE(list->isRefreshing());
        // The table must not keep the room it made for the spinner, nor stay pulled down below its
        // top, after a refusal just as after an answer.
        EXPECT_EQ(table->contentInset().top, 0);
        EXPECT_GE(table->contentOffset().y, 0);
    }
}

}  // namespace
