// A new message starts from the people picker in message mode and ends in the chosen person's
// conversation, ready to send; "Find GIFs" in a conversation opens the GIF picker and the chosen GIF
// goes out with the next message. Against the sandbox, through the makers the app registers.
#include "kit/graphics/ImageNamed.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TextField.h"
#include "compose/QMBRGifSearchViewController.h"
#include "messages/MessagesScreens.h"
#include "messages/QMBRDirectMessageViewController.h"
#include "model/QMBRUser.h"
#include "people/QMBRContactMenuViewController.h"
#include "people/QMBRContactsViewController.h"
#include "tests/messages/MessagesTestSupport.h"

namespace {

using namespace corvana::testing;

class NewMessageAndGif : public MessagesOnSandbox {
protected:
    void SetUp() override {
        MessagesOnSandbox::SetUp();
        // Comes after the base SetUp, which resets the screen factory as its last step.
        corvanaRegisterMessagesScreens();
    }
    // The screen presented over everything else, or null.
    std::shared_ptr<kit::ViewController> topPresented() {
        // Follows the chain of presented screens from the root. shown is set only when a step is
        // taken, so the root itself is never returned: with a root presenting A and A presenting B
        // the result is B, and with nothing presented it is null.
        std::shared_ptr<kit::ViewController> top = window ? window->rootViewController() : nullptr;
        std::shared_ptr<kit::ViewController> shown;
        while (top && top->presentedViewController()) shown = top = top->presentedViewController();
        return shown;
    }
    // The newest live message from alice to the user, as the service holds it: text and media.
    std::vector<std::string> newestTo(int64_t user) {
        // Sorting by id downwards with a limit of one picks the newest row. The result holds text
        // at 0 and media at 1, or is empty when there is no such message, so callers check it
        // before indexing.
        auto rows = m_sandbox->store().rows(
            "SELECT text, media FROM dms WHERE sender = ? AND recipient = ? AND deleted = 0 ORDER BY id DESC LIMIT 1",
            {alice, user});
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    std::shared_ptr<QMBRDMThreadViewController> sendText(const std::shared_ptr<QMBRDMThreadViewController>& t,
                                                         const std::string& text) {
        // Types and taps through the views as a user would. It does not wait for the send; callers
        // wait until pendingMessage() is null before they look at the store.
        EXPECT_TRUE(kit::testing::type(*t->inputField(), text));
        EXPECT_TRUE(kit::testing::tap(*t->sendButton()));
        return t;
    }
};

// The list and its folder view carry the timelines' compose button: on the list it starts a new
// message, on the folder view a tweet.
TEST_F(NewMessageAndGif, ComposeButtonsOnTheBarStartAMessageOrATweet) {
    loadAll();
    const auto compose = kit::imageNamed("1512-compose");
    ASSERT_TRUE(compose);
    auto item = list->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->image(), compose);
    ASSERT_TRUE(list->navigationItem().leftBarButtonItem());
    EXPECT_EQ(list->navigationItem().leftBarButtonItem()->title(), "Options");
    // Taps the button's view instead of calling the action, so the path from the touch to the menu
    // is covered too.
    ASSERT_TRUE(kit::testing::tap(*item->view()));
    settle();
    auto sheet = std::dynamic_pointer_cast<kit::NavigationController>(topPresented());
    ASSERT_TRUE(sheet) << "the people menu is presented";
    auto menu = std::dynamic_pointer_cast<QMBRContactMenuViewController>(sheet->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->dmMode());
    // The menu has to be gone before the folder view opens, or topPresented() would still find it.
    sheet->dismissViewControllerAnimated(false);
    settle();
    ASSERT_FALSE(topPresented());

    auto folders = list->viewByFolder();
    settle();
    auto tweet = folders->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(tweet);
    EXPECT_EQ(tweet->image(), compose);
    EXPECT_FALSE(folders->navigationItem().leftBarButtonItem()) << "the bar shows its back button";
    // Compared as a difference, so screens opened earlier in the test do not matter.
    const size_t before = CorvanaScreenFactory::opened().size();
    tweet->sendAction();
    settle();
    ASSERT_EQ(CorvanaScreenFactory::opened().size(), before + 1);
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "compose");
}

TEST_F(NewMessageAndGif, NewMessagePicksAPersonAndOpensTheirConversationReadyToSend) {
    loadAll();
    list->postButton();
    settle();
    auto sheet = std::dynamic_pointer_cast<kit::NavigationController>(topPresented());
    ASSERT_TRUE(sheet) << "the people menu is presented";
    auto menu = std::dynamic_pointer_cast<QMBRContactMenuViewController>(sheet->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->dmMode());

    menu->tableView()->userSelectRowAtIndexPath({0, 0});  // Following
    settle();
    auto picker = std::dynamic_pointer_cast<QMBRContactsViewController>(sheet->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->dmMode());
    // Waits for paging to end as well as for the first users, so the row selected below is still
    // the user read from the front.
    ASSERT_TRUE(waitFor([&] { return !picker->users().empty() && !picker->paging(); }));
    // Read before the selection, which closes the menu along with the picker.
    const auto chosen = picker->users().front();
    picker->tableView()->userSelectRowAtIndexPath({0, 0});
    settle();

    EXPECT_EQ(topPresented(), nullptr) << "the menu closed";
    auto thread = std::dynamic_pointer_cast<QMBRDMThreadViewController>(nav->topViewController());
    ASSERT_TRUE(thread) << "the chosen person's conversation is pushed";
    EXPECT_EQ(thread->passedUser(), chosen->screen_name());
    // The thread holds the id as a number and the picked user as text, so one side is converted.
    EXPECT_EQ(std::to_string(thread->passedUserId()), chosen->user_id());
    ASSERT_TRUE(thread->canSend());
    sendText(thread, "hello from a new message");
    // The store is read only after the pending message has cleared, when the send is over.
    ASSERT_TRUE(waitFor([&] { return thread->pendingMessage() == nullptr; }));
    const auto stored = newestTo(std::stoll(chosen->user_id()));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored[0], "hello from a new message");
}

TEST_F(NewMessageAndGif, FindGifsAttachesTheChosenGifToTheNextMessage) {
    loadAll();
    const auto& partnerRow = list->convoArray().front()->message();
    auto t = QMBRDMThreadViewController::messagesViewController();
    // The partner and the message screens are set before the push puts the thread on screen.
    t->setPassedUser(partnerRow->screenName());
    t->setPassedUserId(partnerRow->userId());
    t->setMessageScreens(inbox, sent, list);
    nav->pushViewController(t, false);
    settle();

    t->didPressAccessoryButton(*t->accessoryButton());
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Find GIFs"));
    settle();
    // The picker appears only after a delay on the test's clock, which moves when the test
    // advances it; without this step nothing would be presented.
    clock.advance(QMBRDMThreadViewController::kPickerDelay);
    settle();
    auto sheet = std::dynamic_pointer_cast<kit::NavigationController>(topPresented());
    ASSERT_TRUE(sheet) << "the GIF picker is presented";
    auto gifs = std::dynamic_pointer_cast<QMBRGifSearchViewController>(sheet->topViewController());
    ASSERT_TRUE(gifs);
    ASSERT_TRUE(gifs->isIndex());
    // The same call does two things: while the index is showing it opens a category, and once
    // results are there it chooses a GIF.
    gifs->selectImage(0);  // trending
    ASSERT_TRUE(waitFor([&] { return !gifs->results().empty(); }));
    // Kept before the choice closes the picker; it only serves the failure message at the end.
    const std::string url = gifs->results().front().gif;
    gifs->selectImage(0);
    settle();
    EXPECT_EQ(topPresented(), nullptr) << "the picker closed";
    clock.advance(QMBRDMThreadViewController::kPickerDelay);
    ASSERT_TRUE(waitFor([&] { return t->gifData().has_value(); }));
    // Both GIF87a and GIF89a files begin with these four bytes, so this shows that image data
    // arrived and not an error page.
    EXPECT_TRUE(t->gifData()->starts_with("GIF8"));
    EXPECT_EQ(t->accessoryButton()->currentTitle(), "GIF");

    sendText(t, "a moving picture");
    clock.advance(QMBRDMThreadViewController::kUploadDelay);
    // The clock advances on each poll because the delay before the send starts only after the
    // upload's replies are in. A single advance could come before that delay begins and leave the
    // message pending.
    ASSERT_TRUE(waitFor([&] {
        clock.advance(QMBRDMThreadViewController::kSendAfterFinalize);
        return t->pendingMessage() == nullptr;
    }));
    const auto stored = newestTo(partnerRow->userId());
    // An empty result means no message was stored, so the size is checked before text and media
    // are read.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "a moving picture");
    EXPECT_FALSE(stored[1].empty()) << "the message carries the uploaded GIF (" << url << ")";
}

}  // namespace
