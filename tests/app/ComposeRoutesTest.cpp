// What the compose screen's autocomplete bar and reply title open in the app, with the screen
// makers the app installs at launch and the sandbox answering: the contacts refresh that fills the
// autocomplete, the people finder, and the chooser of the people a reply leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRTweetPostView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "people/QMBRContactMenuViewController.h"
#include "people/QMBRContactsViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "tests/people/ProfileTestSupport.h"
#include "tools/sandbox/Faults.h"

using namespace corvana::testing;

namespace {

class ComposeRoutes : public ProfileSandboxTest {
protected:
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        saved = QMBRTweetShowViewController::routes();
        corvanaInstallScreenMakers();
        showWindow();
        QMBRTwitterPost::shardInstance()->updateText("");
    }
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        settle();
        // The avatars of the bar and the chooser end before the next test.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return QMBRIconRepository::instance().queuedDownloadCount() == 0;
        }, 10);
        QMBRIconRepository::resetInstance();
        QMBRTweetShowViewController::setRoutes(saved);
        ProfileSandboxTest::TearDown();
    }
    // The composer the app's "compose" kind presents, after the request has prepared the state.
    std::shared_ptr<QMBRTweetPostViewController> openComposer(const QMBRComposeRequest& request) {
        root->presentViewController(makeComposeScreen(request), false);
        settle();
        auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(root->presentedViewController());
        composerNav = navigation;
        return navigation ? std::dynamic_pointer_cast<QMBRTweetPostViewController>(navigation->topViewController()) : nullptr;
    }
    std::vector<std::string> barLabels(QMBRComposeAutocomplete& ac) {
        std::vector<std::string> out;
        if (ac.autoCompeteView())
            for (const auto& label : kit::testing::allLabels(*ac.autoCompeteView())) out.push_back(label->text());
        return out;
    }
    std::vector<std::string> following(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& row : sb->store().rows("SELECT u.screen_name FROM follows f JOIN users u ON u.id = f.dst "
                                                "WHERE f.src = ? ORDER BY u.screen_name",
                                                {userId(name)}))
            out.push_back(row[0]);
        return out;
    }

    QMBRTweetShowRoutes saved;
    std::shared_ptr<kit::NavigationController> composerNav;
};

TEST_F(ComposeRoutes, TheReloadBarRefreshesTheFollowingListIntoTheAutocomplete) {
    const auto expected = following("alice");
    ASSERT_FALSE(expected.empty()) << "the sandbox's alice follows no one";
    const std::string archive = QMBRContactsViewController::archivePathForAccount(std::to_string(aliceAccount));
    ASSERT_FALSE(std::filesystem::exists(archive));
    // The composer asks for the following list by itself as it opens with no contacts; that first
    // answer fails, so "@" finds nobody to offer.
    ASSERT_TRUE(sb->faults().load(R"({"method": "GET", "path": "/1.1/friends/list.json", "status": 503, "times": 1})"));

    auto composer = openComposer({});
    ASSERT_TRUE(composer);
    auto ac = composer->tweetPostView()->autocomplete();
    settleNetwork();
    ASSERT_TRUE(sb->faults().list().empty()) << "no following list was asked for";
    ASSERT_TRUE(kit::testing::type(*composer->textView(), "@"));
    EXPECT_EQ(barLabels(*ac), (std::vector<std::string>{QMBRComposeAutocomplete::kReloadText}));

    // Cancel leaves the pool as it was.
    auto reload = kit::testing::findLabel(*ac->autoCompeteView(), QMBRComposeAutocomplete::kReloadText);
    ASSERT_TRUE(reload);
    ASSERT_TRUE(kit::testing::tap(*reload->superview()));
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Contact Autocomplete");
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Refresh Following", "Cancel"}));
    ASSERT_TRUE(choose("Cancel"));
    settleNetwork();
    EXPECT_TRUE(ac->users().empty());

    ASSERT_TRUE(kit::testing::tap(*reload->superview()));
    settle();
    ASSERT_TRUE(choose("Refresh Following"));
    ASSERT_TRUE(waitFor([&] { return !ac->users().empty() && idle(); }));
    EXPECT_TRUE(std::filesystem::exists(archive));
    std::vector<std::string> names;
    for (const auto& u : ac->users()) names.push_back(u->screen_name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);

    // The next mention offers them as it is typed, each with its button, then "Find User...".
    const std::string first = expected.front();
    ASSERT_TRUE(kit::testing::type(*composer->textView(), " @" + first.substr(0, 1)));
    const auto labels = barLabels(*ac);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), "Find User...");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "@" + first), labels.end());
}

TEST_F(ComposeRoutes, FindUserOpensThePeopleMenuForAMention) {
    auto composer = openComposer({});
    ASSERT_TRUE(composer);
    auto ac = composer->tweetPostView()->autocomplete();
    auto someone = QMBRUser::init();
    someone->setScreen_name("bob");
    ac->setUsers({someone});
    ASSERT_TRUE(kit::testing::type(*composer->textView(), "@b"));
    ASSERT_TRUE(ac->autoCompeteView());
    auto find = kit::testing::findLabel(*ac->autoCompeteView(), "Find User...");
    ASSERT_TRUE(find);
    ASSERT_TRUE(kit::testing::tap(*find->superview()));
    clock.advance(0.6);
    settle();
    auto shown = composer->presentedViewController();
    auto menuNav = std::dynamic_pointer_cast<kit::NavigationController>(shown);
    ASSERT_TRUE(menuNav) << (shown ? shown->className() : "nothing presented");
    auto menu = std::dynamic_pointer_cast<QMBRContactMenuViewController>(menuNav->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->dmMode());
}

TEST_F(ComposeRoutes, TheReplyTitleOpensTheChooserOfWhomTheReplyLeavesOut) {
    auto replied = QMBRMessage::init();
    replied->setStatusId("77");
    replied->setScreenName("bob");
    replied->setText("@carol and @alice, lunch?");
    QMBRComposeRequest request;
    request.mode = QMBRComposeRequest::Mode::Reply;
    request.message = replied;
    request.text = "@bob";
    auto composer = openComposer(request);
    ASSERT_TRUE(composer);
    auto title = composer->tweetPostView()->replyTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->accessibilityLabel(), "Exclude mentioned users in reply");
    EXPECT_EQ(title->text(), "Replying to @bob and 1 other");

    ASSERT_TRUE(kit::testing::tap(*title));
    settle();
    auto chooser = std::dynamic_pointer_cast<QMBRUserLookupViewController>(composerNav->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->chooserMode());
    EXPECT_EQ(chooser->lookupScreenNames(), (std::vector<std::string>{"carol", "alice", "bob"}));
    ASSERT_TRUE(waitFor([&] { return chooser->users().size() == 3 && idle(); }));

    // Carol is unticked; the replied author and the own account cannot be.
    auto table = chooser->tableView();
    for (int64_t row = 0; row < int64_t(chooser->users().size()); ++row) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        ASSERT_TRUE(kit::testing::tap(*cell));
    }
    settle();
    ASSERT_TRUE(chooser->navigationItem().rightBarButtonItem());
    chooser->saveButton();
    settle();
    EXPECT_EQ(composerNav->topViewController(), composer);
    EXPECT_EQ(composer->excludeReplyUserIds(), (std::vector<std::string>{std::to_string(userId("carol"))}));
    EXPECT_EQ(title->text(), "Replying to @bob");

    // Opened again, carol comes back unticked.
    ASSERT_TRUE(kit::testing::tap(*title));
    settle();
    auto again = std::dynamic_pointer_cast<QMBRUserLookupViewController>(composerNav->topViewController());
    ASSERT_TRUE(again && again != chooser);
    ASSERT_TRUE(waitFor([&] { return again->users().size() == 3 && idle(); }));
    for (const auto& u : again->users()) EXPECT_EQ(u->selected(), u->screen_name() != "carol") << u->screen_name();
}

}  // namespace
