// Push permission, categories and the device token; received pushes recorded and shown; opening a
// push and its quick actions. The platform's push service is the scriptable kit stand-in.
#include <gtest/gtest.h>

#include "app/CorvanaAppDelegate.h"
#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "app/VRSideBarController.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/SystemSound.h"
#include "kit/system/PushNotifications.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRHttpClientPool.h"
#include "tests/support/SignedInFixture.h"

using namespace corvana::testing;

namespace {

// Plays the platform's side of push: tokens, payloads and user responses go into the shared push
// service, which passes them to the delegate the fixture has registered there. Results are read
// from user defaults, the notifications table, spoken announcements, opened screens and requests
// at a local fake server. Many of these are shared by the whole process, so the fixture resets
// them around each test. Permission answers and opened pushes take effect once the clock is run,
// while HTTP replies need the main run loop to be turned.
kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// The extra keys sit at the top level next to "aps", which holds the alert body and the category.
// An empty category leaves its key out altogether, and an "aps" passed in top would be replaced.
kit::Value payload(std::initializer_list<std::pair<const std::string, kit::Value>> top, const std::string& category,
                   const std::string& body = "@ann mentioned you") {
    kit::Value::Dictionary d(top);
    kit::Value::Dictionary aps{{"alert", kit::Value(kit::Value::Dictionary{{"body", body}})}};
    if (!category.empty()) aps["category"] = category;
    d["aps"] = kit::Value(std::move(aps));
    return kit::Value(std::move(d));
}

// Folds the flags into the title, as in "Reply (text)" or "View Profile (front)", so one
// comparison covers the titles, their order and how each action behaves.
std::vector<std::string> titles(const std::vector<kit::NotificationAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.title + (a.textInput ? " (text)" : "") + (a.foreground ? " (front)" : ""));
    return out;
}

class CorvanaPush : public ::testing::Test {
protected:
    CorvanaPush() {
        QMBRRegisterArchiveClasses();
        kit::PushNotifications::shared().reset();
        CorvanaScreenFactory::reset();
        kit::AccessibilityAnnouncer::reset();
        window = kit::Window::make({0, 0, 1024, 768});
        window->makeKeyAndVisible();
        QMBRAccount::resetSharedInstance();
        EXPECT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        account = QMBRDatabase::insertAccount(SignedInFixture::kScreenName,
                                              {SignedInFixture::kToken, SignedInFixture::kTokenSecret});
        delegate = CorvanaAppDelegate::init();
        CorvanaAppDelegate::setAppDelegate(delegate);
        // Being the app delegate is not enough to receive pushes; this second registration
        // connects the delegate to the push service that the tests deliver through.
        delegate->setupUserNotificationCenterDelegate();
        // Replies for the two requests the quick actions send; 77 is the tweet id used in their
        // payloads.
        signedIn.server.route("POST", "/1.1/statuses/update.json", Reply::json("{}"));
        signedIn.server.route("POST", "/1.1/statuses/retweet/77.json", Reply::json("{}"));
    }
    ~CorvanaPush() override {
        // A screen the test showed may still wait for a reply (Search asks for the saved searches):
        // its client, and the screen it reports to, live until the reply came.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            // Looks at each client type, as a screen may use any of them. The wait is limited to
            // 10 seconds and its result is not checked, so a client that never finishes delays the
            // teardown but cannot hang it.
            for (QMBRHttpClientType type = 0; type < QMBRHttpClientPool::kTypeCount; ++type)
                if (pool.activeClientCountWithType(type) > 0) return false;
            return true;
        }, 10);
        // The shared pointer is cleared before the fixture's own reference is dropped, so the
        // delegate cannot be looked up while it is going away.
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        kit::PushNotifications::shared().reset();
        CorvanaScreenFactory::reset();
        clock.runUntilIdle();
        QMBRHttpClientPool::resetSharedInstance();
    }
    // The answer is copied into the query and stays in force until the next call or a reset of the
    // push service.
    void inFront(bool front) {
        kit::PushNotifications::shared().setInFrontQuery([front] { return front; });
    }
    // Reads the table with its own connection, in order of insertion, as type/user/tweet. A push
    // without a tweet id leaves the last part empty, as in "follow/cy/".
    std::vector<std::string> recordedRows() {
        std::vector<std::string> out;
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        auto st = db->prepare("SELECT notificationtype, fromuser, tweetid FROM notifications ORDER BY id");
        while (st->step() == kit::sqlite::Statement::Step::Row) out.push_back(st->text(0) + "/" + st->text(1) + "/" + st->text(2));
        return out;
    }
    // Turns the loop until the request reached the server and its client is back in the pool.
    bool sentAndDone(const std::string& path) {
        return kit::RunLoop::main().runUntil(
            [&] {
                // Both halves are needed: an idle pool is also what one sees before the request
                // has started, and a request at the server may still be waiting for its reply.
                return !requestsTo(path).empty() && QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0;
            },
            20);
    }
    std::vector<RecordedRequest> requestsTo(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    // Members are destroyed in reverse order, so the delegate, the window and the clock go before
    // the server and the signed-in setup they work with.
    SignedInFixture signedIn;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<CorvanaAppDelegate> delegate;
    std::optional<int64_t> account;
};

// ---- Token ----

TEST_F(CorvanaPush, TokenBytesBecomeLowercaseHexOfAnyLength) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each byte gives two digits with its leading zero kept, so 0x05 becomes "05" and 0x00 becomes
    // "00". Thus 32 bytes make 64 characters and 40 make 80, with no padding or cutting.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{0x05, 0xab, 0x00, 0xff}, "05ab00ff"},
        {{}, ""},
        {std::vector<uint8_t>(32, 0x1f), repeat("1f", 32)},
        {std::vector<uint8_t>(40, 0xa0), repeat("a0", 40)},  // longer than usual: kept whole
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(CorvanaAppDelegate::formatDeviceToken(bytes), expected);
}

TEST_F(CorvanaPush, FirstTokenFillsThePreferencesAndLaterTokensKeepTheUsersChoices) {
    // No token is stored yet, and that is what makes this delivery fill in the preferences; the
    // second one below must only replace the token.
    kit::PushNotifications::shared().deliverToken(std::vector<uint8_t>(32, 0x05));
    const auto token = defaults().stringForKey("deviceToken");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 64u);
    EXPECT_EQ(token->substr(0, 4), "0505");
    for (const char* key : {"enablePush", "enablePushSound", "enablePushAlert", "pushDM", "pushRT", "pushFav", "pushFol"})
        EXPECT_TRUE(defaults().boolForKey(key)) << key;
    EXPECT_FALSE(defaults().boolForKey("pushList"));
    EXPECT_EQ(defaults().integerForKey("pushMentionType"), 2);

    // Changes values away from what the first token set, so a second filling would show. They
    // cover a push type, the mention type and the sound.
    defaults().setBool(false, "pushRT");
    defaults().setInteger(0, "pushMentionType");
    defaults().setBool(false, "enablePushSound");
    kit::PushNotifications::shared().deliverToken({0x01});
    EXPECT_FALSE(defaults().boolForKey("pushRT"));
    EXPECT_FALSE(defaults().boolForKey("enablePushSound"));
    EXPECT_EQ(defaults().integerForKey("pushMentionType"), 0);
    EXPECT_EQ(defaults().stringForKey("deviceToken"), "01");

    // A failed registration afterwards leaves the token.
    kit::PushNotifications::shared().failRegistration("no network");
    EXPECT_EQ(defaults().stringForKey("deviceToken"), "01");
}

TEST_F(CorvanaPush, OlderMentionPreferenceReplacesTheDefaultAndIsRemoved) {
    // The older yes/no setting: false has to turn into mention type 0 in place of the default 2.
    // The old key is gone afterwards, so a later token finds nothing to convert.
    defaults().setBool(false, "pushMentions");
    kit::PushNotifications::shared().deliverToken({0x01});
    EXPECT_EQ(defaults().integerForKey("pushMentionType"), 0);
    EXPECT_TRUE(defaults().objectForKey("pushMentions").isNull());
}

// ---- Permission and categories ----

TEST_F(CorvanaPush, PermissionGrantedRegistersTheCategoriesOfTheQuickReplySetting) {
    auto& push = kit::PushNotifications::shared();
    // Without quick reply a mention offers two buttons and a message none. With it, both offer a
    // single typed reply, and the follow actions stay the same.
    struct Case {
        bool quickReply;
        std::vector<std::string> mention, follow, dm;
    } cases[] = {
        {false, {"Retweet", "Reply (front)"}, {"View Profile (front)", "Tweet To (front)"}, {}},
        {true, {"Reply (text)"}, {"View Profile (front)", "Tweet To (front)"}, {"Reply (text)"}},
    };
    for (const auto& c : cases) {
        defaults().setBool(c.quickReply, "pushQuickReply");
        delegate->registerForPush();
        // The permission answer comes back later, so the clock has to run before registration and
        // categories can be checked.
        clock.runUntilIdle();
        EXPECT_TRUE(push.isRegisteredForRemoteNotifications());
        EXPECT_EQ(titles(push.actionsForCategory("mention")), c.mention);
        EXPECT_EQ(titles(push.actionsForCategory("quoted")), c.mention);
        EXPECT_EQ(titles(push.actionsForCategory("follow")), c.follow);
        EXPECT_EQ(titles(push.actionsForCategory("dmAction")), c.dm);
        // Searches each registered category, so a "Like" button would be found wherever it was
        // added.
        for (const auto& cat : push.categories())
            for (const auto& a : cat.actions) EXPECT_NE(a.title, "Like");
    }
    // Once the token arrives the newer set is in force whatever the setting says.
    defaults().setBool(false, "pushQuickReply");
    // The setting was just turned off, yet the mention category offers the typed reply: the
    // arriving token puts its own categories in force.
    push.deliverToken({1});
    EXPECT_EQ(titles(push.actionsForCategory("mention")), std::vector<std::string>{"Reply (text)"});
    EXPECT_TRUE(push.actionsForCategory("rt").empty());
}

TEST_F(CorvanaPush, PermissionErrorIsShownAndRefusalIsSilent) {
    auto& push = kit::PushNotifications::shared();
    // A refusal with a message stands for an error and is announced; the later one without a
    // message is an ordinary "no" from the user.
    push.setAuthorizationAnswer(false, std::string("Notifications are not allowed"));
    delegate->registerForPush();
    clock.runUntilIdle();
    EXPECT_FALSE(push.isRegisteredForRemoteNotifications());
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(),
              std::vector<std::string>{"Push Notification Error: Notifications are not allowed"});
    push.setAuthorizationAnswer(false);
    delegate->registerForPush();
    clock.runUntilIdle();
    EXPECT_FALSE(push.isRegisteredForRemoteNotifications());
    // Still one announcement after two requests: the second refusal added nothing, and the request
    // count below shows that it really was asked.
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements().size(), 1u);
    EXPECT_EQ(push.authorizationRequests(), 2);
}

// ---- Received pushes ----

TEST_F(CorvanaPush, PushesAreRecordedByCategoryAndShownOnTheDesktopOnlyInTheBackground) {
    auto& push = kit::PushNotifications::shared();
    // Set directly, since no token is delivered in this test and the shown notifications take
    // their buttons from the registered categories.
    push.setNotificationCategories(CorvanaAppDelegate::tokenCategories());
    std::vector<std::string> newDM;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "newDM", [&](const kit::Notification& n) {
        newDM.push_back(n.userInfo["dmid"].toString());
    });
    kit::Application::sharedApplication().setApplicationIconBadgeNumber(3);
    inFront(false);
    // Of these seven, four leave a row. "rt" is stored as "retweet", the null tweet id as an empty
    // one, and the unknown category "something" as a mention. "listed" leaves none, the message is
    // announced through newDM with its id instead, and the push without for_user is not recorded.
    push.deliver(payload({{"tweet_id", "10"}, {"screen_name", "ann"}, {"for_user", "me"}}, "mention"));
    push.deliver(payload({{"tweet_id", "11"}, {"screen_name", "bob"}, {"for_user", "me"}}, "rt"));
    push.deliver(payload({{"screen_name", "cy"}, {"for_user", "me"}, {"tweet_id", kit::Value()}}, "follow"));
    push.deliver(payload({{"tweet_id", "12"}, {"screen_name", "dee"}, {"for_user", "me"}}, "listed"));
    push.deliver(payload({{"tweet_id", "13"}, {"screen_name", "eve"}, {"for_user", "me"}}, "dmAction"));
    push.deliver(payload({{"tweet_id", "14"}, {"screen_name", "fay"}}, "favorite"));  // no for_user
    push.deliver(payload({{"tweet_id", "15"}, {"screen_name", "gus"}, {"for_user", "me"}}, "something"));
    EXPECT_EQ(recordedRows(), (std::vector<std::string>{"mention/ann/10", "retweet/bob/11", "follow/cy/",
                                                        "mention/gus/15"}));
    EXPECT_EQ(newDM, std::vector<std::string>{"13"});
    // All seven are shown although only four were recorded, so showing a push does not depend on
    // storing it.
    ASSERT_EQ(push.shown().size(), 7u);
    EXPECT_EQ(push.shown()[0].body, "@ann mentioned you");
    EXPECT_EQ(titles(push.shown()[0].actions), std::vector<std::string>{"Reply (text)"});
    EXPECT_TRUE(push.shown()[1].actions.empty());
    // In the background the badge keeps its 3 and no toast is announced; both change once the app
    // is in front.
    EXPECT_EQ(kit::Application::sharedApplication().applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(kit::AccessibilityAnnouncer::announcements().empty());

    // In front: a toast, with the alert sound when sounds are on (none with them off).
    std::vector<std::string> sounds;
    // Replaces the real player with one that notes the path. It refers to the local list, so it is
    // taken out again before the test ends.
    kit::SystemSound::setPlayer([&](const std::string& path) { sounds.push_back(path); });
    inFront(true);
    defaults().setBool(true, "soundFeedback");
    push.deliver(payload({{"tweet_id", "16"}, {"screen_name", "hal"}, {"for_user", "me"}}, "mention", "hello there"));
    // In this mode the toast must not give away the text: "secret" is replaced by a fixed
    // sentence, while the push before it showed its own body.
    defaults().setBool(true, "ninjaMode");
    defaults().setBool(false, "soundFeedback");
    push.deliver(payload({{"tweet_id", "17"}, {"screen_name", "ida"}, {"for_user", "me"}}, "mention", "secret"));
    kit::SystemSound::setPlayer(nullptr);
    EXPECT_EQ(sounds, std::vector<std::string>{kit::SystemSound::resourcePath("notify")});
    // Still the seven from the background: pushes that arrive in front do not go to the desktop.
    EXPECT_EQ(push.shown().size(), 7u);
    EXPECT_EQ(kit::AccessibilityAnnouncer::announcements(),
              (std::vector<std::string>{"Notification Received: hello there",
                                        "Notification Received: A new push notification was recieved"}));
    EXPECT_EQ(kit::Application::sharedApplication().applicationIconBadgeNumber(), 0);
}

// ---- Opening a push ----

TEST_F(CorvanaPush, OpeningAPushSelectsHomeAndShowsItsTweetOrItsSender) {
    corvanaInstallScreenMakers();
    delegate->createViews();
    auto bar = delegate->sideBarController();
    ASSERT_TRUE(bar);
    window->setRootViewController(bar);
    // Starts on another tab, so index 0 after the first response proves that opening a push
    // selects Home. The second case already starts there.
    bar->setSelectedIndex(3);
    kit::Application::sharedApplication().setApplicationIconBadgeNumber(2);
    struct Case {
        kit::Value payload;
        std::string kind, key, value;
    } cases[] = {
        {payload({{"tweet_id", "10"}, {"screen_name", "ann"}}, "mention"), "detail", "tweet_id", "10"},
        {payload({{"tweet_id", kit::Value()}, {"screen_name", "cy"}}, "follow"), "profile", "screen_name", "cy"},
    };
    for (const auto& c : cases) {
        // Forgets the screens opened so far, so the size check of 1 counts this case alone.
        CorvanaScreenFactory::reset();
        kit::NotificationResponse r;
        r.actionIdentifier = kit::NotificationResponse::kDefaultAction;
        r.payload = c.payload;
        kit::PushNotifications::shared().respond(r);
        clock.runUntilIdle();
        EXPECT_EQ(bar->selectedIndex(), 0u);
        ASSERT_EQ(CorvanaScreenFactory::opened().size(), 1u) << c.kind;
        EXPECT_EQ(CorvanaScreenFactory::opened()[0].kind, c.kind);
        EXPECT_EQ(CorvanaScreenFactory::opened()[0].params[c.key].toString(), c.value);
    }
    EXPECT_EQ(kit::Application::sharedApplication().applicationIconBadgeNumber(), 0);
    // Takes the side bar off the window before the fixture lets go of the delegate.
    window->setRootViewController(nullptr);
}

// ---- Quick actions ----

TEST_F(CorvanaPush, TypedReplyPostsExactlyTheTextAsTheAccountThePushWasFor) {
    ASSERT_TRUE(account);
    kit::NotificationResponse r;
    r.actionIdentifier = "replyAction";
    r.userText = "on my way";
    r.payload = payload({{"tweet_id", "77"}, {"screen_name", "ann"}, {"for_user", "me"}}, "mention");
    kit::PushNotifications::shared().respond(r);
    // Has to be an ASSERT: the next line takes the first recorded request, which does not exist if
    // nothing was sent.
    ASSERT_TRUE(sentAndDone("/1.1/statuses/update.json"));
    const auto sent = requestsTo("/1.1/statuses/update.json")[0].formParams();
    // A missing field gives a marker text instead of an empty string, so a failure tells "not
    // sent" from "sent empty".
    auto field = [&](const std::string& k) {
        for (const auto& [key, v] : sent)
            if (key == k) return v;
        return std::string("<absent>");
    };
    // No "@ann" is put in front of the typed words; the link to the tweet is carried by the reply
    // id alone.
    EXPECT_EQ(field("status"), "on my way");
    EXPECT_EQ(field("in_reply_to_status_id"), "77");
}

TEST_F(CorvanaPush, ActionsForAnAccountNotSignedInHereDoNothing) {
    // The payload names "stranger", who is not the signed-in account. It also carries what the
    // three actions could need, a tweet id, a user id and a text, so the account is the reason
    // nothing happens.
    for (const char* action : {"replyAction", "retweetAction", "dmReplyAction"}) {
        kit::NotificationResponse r;
        r.actionIdentifier = action;
        r.userText = "hi";
        r.payload = payload({{"tweet_id", "77"}, {"screen_name", "ann"}, {"for_user", "stranger"}, {"user_id", "5"}},
                            "mention");
        kit::PushNotifications::shared().respond(r);
    }
    // Checked at once, to show that no client was even taken, and then again at the server after
    // pending clock work has run.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0), 0);
    clock.runUntilIdle();
    EXPECT_TRUE(signedIn.server.requests().empty());
}

TEST_F(CorvanaPush, RetweetActionActsAsTheAccountThePushWasFor) {
    kit::NotificationResponse r;
    r.actionIdentifier = "retweetAction";
    r.payload = payload({{"tweet_id", "77"}, {"screen_name", "ann"}, {"for_user", "me"}}, "mention");
    kit::PushNotifications::shared().respond(r);
    // The tweet id from the payload is part of the path, so reaching this address also proves the
    // right tweet was used.
    ASSERT_TRUE(sentAndDone("/1.1/statuses/retweet/77.json"));
}

}  // namespace
