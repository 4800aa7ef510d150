// What a tap in the tweet detail opens in the app: the screens its page links, header, menu
// choices and pictures reach through the routes and screen makers the app installs at launch,
// for a tweet served by the sandbox; and the block and spam requests of its menu, checked on the
// sandbox's side.
#include <gtest/gtest.h>

#include <functional>

#include "app/CorvanaScreenMakers.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/ui/Application.h"
#include "kit/web/WebView.h"
#include "model/QMBRMessage.h"
#include "people/QMBRListTimelineViewController.h"
#include "people/QMBRRetweetsOfTweetViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "search/QMBRSearchViewController.h"
#include "tests/people/ProfileTestSupport.h"
#include "timelines/QMBRUserTimelineViewController.h"

using namespace corvana::testing;

namespace {

class DetailRoutes : public ProfileSandboxTest {
protected:
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        saved = QMBRTweetShowViewController::routes();
        corvanaInstallScreenMakers();
        showWindow();
    }
    void TearDown() override {
        kit::UserDefaults::standardUserDefaults().setInteger(0, "browserMode");
        QMBRTweetShowViewController::setRoutes(saved);
        ProfileSandboxTest::TearDown();
    }

    // Bob's tweet mentioning carol and bob's list, with a hashtag, a web link and three photos,
    // opened by id as a link to it would.
    std::shared_ptr<QMBRTweetShowViewController> openTweet() {
        auto& store = sb->store();
        sandbox::Tweet t;
        t.id = store.nextTweetId();
        t.userId = userId("bob");
        t.text = "@carol try #coffee with @bob/friends https://news.example/story https://t.co/M" + std::to_string(t.id);
        t.createdAt = kit::Clock::current().now() - 60;
        t.media = "photo:3";
        store.insertTweet(t);
        statusId = std::to_string(t.id);
        auto screen = std::dynamic_pointer_cast<QMBRTweetShowViewController>(
            CorvanaScreenFactory::push(*root, "detail", kit::Value(kit::Value::Dictionary{{"status_id", kit::Value(statusId)}})));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        EXPECT_TRUE(waitFor([&] { return screen->message() && screen->avatarView() && idle(); }));
        return screen;
    }
    // What the user sees on top: a presented screen, else the navigation stack's top.
    std::shared_ptr<kit::ViewController> top() {
        std::shared_ptr<kit::ViewController> vc = nav;
        while (vc->presentedViewController()) vc = vc->presentedViewController();
        if (auto n = std::dynamic_pointer_cast<kit::NavigationController>(vc)) return n->topViewController();
        return vc;
    }

    QMBRTweetShowRoutes saved;
    std::string statusId;
};

// The screen a case expects, described by one field: empty when the top screen is of another class.
template <class Screen>
std::function<std::string(kit::ViewController*)> field(std::function<std::string(Screen&)> get) {
    return [get](kit::ViewController* vc) {
        auto* s = dynamic_cast<Screen*>(vc);
        return s ? get(*s) : std::string("<another screen>");
    };
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

TEST_F(DetailRoutes, PageLinksHeaderAndMenuChoicesOpenTheirScreens) {
    struct Case {
        const char* what;
        std::function<void(QMBRTweetShowViewController&)> tap;
        std::function<std::string(kit::ViewController*)> shown;
        std::string expected;
    };
    auto link = [](std::string url) {
        return [url](QMBRTweetShowViewController& s) { kit::RecordingWebEngine::of(*s.webView())->navigate(url); };
    };
    auto menu = [](std::string sheet, std::string choice) {
        return [sheet, choice](QMBRTweetShowViewController& s) { s.actionSheetChoice(sheet, choice); };
    };
    const auto search = field<QMBRSearchViewController>([](auto& s) { return s.keyword(); });
    const auto profile = field<QMBRUserViewController>([](auto& s) { return s.chosenScreenName(); });
    const auto list = field<QMBRListTimelineViewController>([](auto& s) { return s.screenName() + "/" + s.listName(); });
    const auto mentioned = field<QMBRUserLookupViewController>([](auto& s) { return joined(s.lookupScreenNames()); });
    const auto timeline = field<QMBRUserTimelineViewController>([](auto& s) {
        return s.screenNames().empty() ? s.screenName() : joined(s.screenNames());
    });
    const auto retweeters = field<QMBRRetweetsOfTweetViewController>([](auto& s) { return s.statusId(); });
    const auto browser = field<QMBRWebKitBrowserViewController>([](auto& s) { return s.url() + " " + s.statusId(); });

    auto screen = openTweet();
    ASSERT_TRUE(screen);
    const Case cases[] = {
        {"#hashtag", link("http://CorvanaParser/Hash/%23coffee"), search, "#coffee"},
        {"@mention", link("http://CorvanaParser/User/carol"), profile, "carol"},
        {"list", link("http://CorvanaParser/List/bob/friends"), list, "bob/friends"},
        {"in reply to line", link("http://CorvanaParser/MentionedUsers/"), mentioned, "carol,bob"},
        {"web link", link("https://news.example/story"), browser, "https://news.example/story " + statusId},
        {"avatar", [](QMBRTweetShowViewController& s) { kit::testing::tap(*s.avatarView()); }, profile, "bob"},
        {"Recent Tweets", menu("Tweet Options", "Recent Tweets"), timeline, "bob"},
        {"Merged Timelines", menu("Merged Timelines", "@carol"), timeline, "bob,carol"},
        {"Find Retweets", menu("Tweet Options", "Find Retweets"), retweeters, statusId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.tap(*screen);
        settle();
        clock.advance(0.6);  // menu choices run after the sheet has gone
        settle();
        auto shown = top();
        ASSERT_TRUE(shown.get() != screen.get()) << "nothing opened";
        EXPECT_EQ(c.shown(shown.get()), c.expected);
        nav->popToViewController(screen, false);
        settleNetwork();
    }
}

TEST_F(DetailRoutes, APictureOpensTheViewerAmongTheTweetsPhotos) {
    auto screen = openTweet();
    ASSERT_TRUE(screen);
    const auto media = screen->message()->media();
    ASSERT_EQ(media.size(), 3u);
    screen->handleSingleTap(media[1]);
    settle();
    auto viewer = std::dynamic_pointer_cast<KWEImageViewController>(top());
    ASSERT_TRUE(viewer) << media[1] << " " << (top() ? top()->className() : "-");
    EXPECT_EQ(viewer->imageInfo().imageURL, media[1]);
    EXPECT_EQ(viewer->photoArray(), media);
    EXPECT_EQ(viewer->selectedIndex(), 1);
    EXPECT_EQ(viewer->message(), screen->message());
    ASSERT_TRUE(viewer->nextButton());
    EXPECT_TRUE(viewer->nextButton()->isEnabled());

    // Next closes this viewer and, half a second later, shows the third photo.
    kit::testing::tap(*viewer->nextButton());
    settle();
    clock.advance(0.6);
    settle();
    auto third = std::dynamic_pointer_cast<KWEImageViewController>(top());
    ASSERT_TRUE(third);
    ASSERT_NE(third, viewer);
    EXPECT_EQ(third->imageInfo().imageURL, media[2]);
    EXPECT_EQ(third->selectedIndex(), 2);
    settleNetwork();
}

TEST_F(DetailRoutes, WebLinksFollowTheBrowserSetting) {
    auto screen = openTweet();
    ASSERT_TRUE(screen);
    kit::UserDefaults::standardUserDefaults().setInteger(1, "browserMode");
    auto& app = kit::Application::sharedApplication();
    const size_t before = app.openedURLs().size();
    kit::RecordingWebEngine::of(*screen->webView())->navigate("https://news.example/story");
    settle();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(top().get() == screen.get()) << "the link opened in the app";
    ASSERT_EQ(app.openedURLs().size(), before + 1);
    EXPECT_EQ(app.openedURLs().back(), "https://news.example/story");
}

TEST_F(DetailRoutes, BlockAndSpamChoicesReachTheService) {
    struct Case {
        const char* choice;
        const char* recorded;  // the sandbox's record of the request, or null
    };
    for (const Case& c : {Case{"Block @bob", nullptr}, Case{"Report for Spam", "report_spam"}}) {
        SCOPED_TRACE(c.choice);
        sb->store().exec("DELETE FROM blocks");
        auto screen = openTweet();
        ASSERT_TRUE(screen);
        screen->actionSheetChoice("Block, mute or report tweet", c.choice);
        ASSERT_TRUE(waitFor([&] { return inTable("blocks", "alice", "bob") && idle(); }));
        if (c.recorded) {
            EXPECT_FALSE(sb->store().rows("SELECT 1 FROM recorded WHERE service = ? AND body = ?", {std::string(c.recorded), std::string("bob")}).empty());
        }
        nav->popToRootViewControllerAnimated(false);
        settleNetwork();
    }
}

}  // namespace
