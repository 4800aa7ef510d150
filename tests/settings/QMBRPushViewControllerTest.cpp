// The push settings screen against a push server on loopback: every change made on the screen is
// sent at once, and one made while a request is out goes after its reply.
#include <gtest/gtest.h>

#include "browser/KWEImageViewControllerIndicators.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRHttpClientPool.h"
#include "services/CorvanaPushService.h"
#include "settings/QMBRPushSleepViewController.h"
#include "settings/QMBRPushViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/FakeServer.h"

// Runs the push settings screen against a local server and judges it by the requests that server
// records. A change on the screen goes out as a POST to /regprefs.php, and isBusy stays true until
// the replies are in, so tests call idle before they count or read bodies. The server address,
// screen name and device token are set before the screen is made, and other tests replace the
// token, the push service or the account to reach the remaining paths. The sleep test uses its own
// screen and a row in the accounts table.
class PushSettings : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        kit::deployment::setOverride("corvana.pushApiBase", server.url(""));
        QMBRAccount::sharedInstance().setScreenName("me");
        defaults().setObject(kit::Value("abc123"), "deviceToken");
        server.route("POST", "/regprefs.php", corvana::testing::Reply::text(200, "ok"));
        push = std::make_shared<QMBRPushViewController>();
        show(push);
        clock.advance(0);
    }
    void TearDown() override {
        // The override names this fixture's own server, so it must not outlive the test.
        kit::deployment::clearOverrides();
        SettingsTest::TearDown();
    }
    // Keeps the order in which the server recorded the requests, so index 0 is the first one sent
    // and back() the latest.
    std::vector<corvana::testing::RecordedRequest> preferences() const {
        std::vector<corvana::testing::RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == "/regprefs.php") out.push_back(r);
        return out;
    }
    bool idle() {
        // The replies come over a real loopback connection, so the main run loop is run for up to
        // 10 seconds instead of only moving the test clock. A timeout comes back as false, which
        // callers assert on.
        const bool ok = kit::RunLoop::main().runUntil([this] { return !push->isBusy(); }, 10);
        clock.advance(0);
        return ok;
    }
    void toggle(const std::string& title) {
        auto cell = cellFor(title);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(cell) << title;
        // The switch is found by title among the row prototypes and flipped through setValue, so
        // calling toggle twice restores the old value.
        for (int64_t s = 0; s < push->tableView()->numberOfSections(); ++s)
            for (int64_t r = 0; r < push->tableView()->numberOfRowsInSection(s); ++r)
                if (auto p = std::dynamic_pointer_cast<UICPrototypeTableCellSwitch>(push->prototypeAt({s, r}));
                    p && p->title() == title)
                    p->setValue(!p->value());
    }

    corvana::testing::FakeServer server;
    std::shared_ptr<QMBRPushViewController> push;
};

TEST_F(PushSettings, EachChangeIsSentAndAChangeDuringARequestFollowsItsReply) {
    toggle("Retweets");
    EXPECT_TRUE(push->isBusy());
    // A spinner turns in place of "Sync" while the request is out; no progress display for this.
    auto busy = push->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(busy);
    auto spinner = std::dynamic_pointer_cast<KWESpinnerView>(busy->customView());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());
    for (const auto& v : push->view()->subviews()) EXPECT_FALSE(std::dynamic_pointer_cast<kit::ProgressOverlay>(v));
    // Changed while the first request is out: not sent alongside it.
    toggle("Likes");
    ASSERT_TRUE(idle());
    auto sent = preferences();
    // Two changes give exactly two requests, and idle returns only after the second, so the screen
    // stays busy across the follow-up.
    ASSERT_EQ(sent.size(), 2u);
    // The first body was built before "Likes" was switched, so it has tr=1 and tf=0. The second
    // carries the whole state again, now with tf=1.
    EXPECT_NE(sent[0].body.find("&tr=1&tf=0&"), std::string::npos) << sent[0].body;
    EXPECT_NE(sent[1].body.find("&tr=1&tf=1&"), std::string::npos) << sent[1].body;

    // Nothing changed since: nothing more goes.
    clock.advance(1);
    EXPECT_EQ(preferences().size(), 2u);
    ASSERT_TRUE(push->navigationItem().rightBarButtonItem());
    EXPECT_EQ(push->navigationItem().rightBarButtonItem()->title(), "Sync");
}

TEST_F(PushSettings, TheBusySpinnerStandsOutFromTheBar) {
    for (const bool dark : {true, false}) {
        // The palette is set before the screen is built, so that the spinner is created under the
        // theme being tested.
        QMBRColors::instance().setupColors(dark ? QMBRColors::Dark : QMBRColors::Light);
        ASSERT_EQ(QMBRColors::instance().themeIsDark(), dark);
        auto screen = std::make_shared<QMBRPushViewController>();
        show(screen);
        clock.advance(0);
        // Calling syncSettings starts a request without any change on the screen, which is enough
        // to bring up the spinner.
        screen->syncSettings();
        auto item = screen->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(item);
        auto spinner = std::dynamic_pointer_cast<KWESpinnerView>(item->customView());
        ASSERT_TRUE(spinner) << dark;
        EXPECT_EQ(spinner->spokeColor(), dark ? kit::Color::whiteColor() : kit::Color::grayColor());
        // Each round waits for its own reply, so the next theme does not start with a request
        // still out.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isBusy(); }, 10));
        clock.advance(1);
    }
}

TEST_F(PushSettings, MentionsFromPeopleYouFollowAreStoredAsOneAndSentAsTwo) {
    tapRow("Mentions");
    clock.advance(0);
    tapRow("People You Follow");
    clock.advance(0);
    // The chooser stores 1 for this choice, while the request carries tm=2, so the stored number
    // must not be put into the body as it is.
    EXPECT_EQ(defaults().integerForKey("pushMentionType"), 1);
    // Chosen on the chooser the screen pushed: sent once the screen is back.
    goBack();
    ASSERT_TRUE(idle());
    ASSERT_FALSE(preferences().empty());
    EXPECT_NE(preferences().back().body.find("&tm=2&"), std::string::npos) << preferences().back().body;
}

TEST_F(PushSettings, WithoutATokenNothingIsSentAndSyncSaysSo) {
    // The screen is already open when the token is removed, so the token has to be looked up when
    // sending and not remembered from the opening.
    defaults().removeObjectForKey("deviceToken");
    toggle("Retweets");
    push->doneButtonPushed();
    clock.advance(0);
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(push->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_TRUE(preferences().empty());
}

// The push service as the app installs it, counting what the screen asks of it.
struct PushRowsRecordingService : CorvanaPushService {
    std::vector<std::string> calls;
    // Neither override calls the base class, so a tap is only recorded and no real registration
    // starts.
    void registerForPush() override { calls.push_back("register"); }
    void unregisterForPush() override { calls.push_back("unregister"); }
};

// Each row that acts does its own thing: registration goes to the push service, the test to the push
// server, the status page and the sleep screen open over the settings.
TEST_F(PushSettings, EachActionRowDoesItsOwnThing) {
    auto service = std::make_shared<PushRowsRecordingService>();
    CorvanaPushService::setShared(service);
    // A local object puts the shared service back, so this also happens when a failed assertion
    // leaves the test early.
    struct Uninstall {
        ~Uninstall() { CorvanaPushService::setShared(nullptr); }
    } uninstall;
    server.route("POST", "/testpush.php", corvana::testing::Reply::text(200, "ok"));
    // All three push switches are off here, and the register row must still reach the service.
    for (const char* key : {"enablePush", "enablePushAlert", "enablePushSound"}) defaults().setBool(false, key);
    auto sentTo = [&](const std::string& path) {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    };

    tapRow("Register for Push Notifications");
    EXPECT_EQ(service->calls, std::vector<std::string>{"register"});
    tapRow("Un-register for Push Notifications");
    EXPECT_EQ(service->calls, (std::vector<std::string>{"register", "unregister"}));
    // Registering and un-registering go to the service alone, so the test route has seen nothing
    // yet.
    EXPECT_EQ(sentTo("/testpush.php"), 0u);

    tapRow("Send me a test");
    ASSERT_TRUE(idle());
    EXPECT_EQ(sentTo("/testpush.php"), 1u);
    // The test push adds one request but no third service call, and the settings screen stays on
    // top.
    EXPECT_EQ(service->calls.size(), 2u);
    EXPECT_EQ(nav->topViewController(), push);

    tapRow("Sleep time");
    clock.advance(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRPushSleepViewController>(nav->topViewController()));
    goBack();

    tapRow("Registration status");
    clock.advance(0);
    auto browser = std::dynamic_pointer_cast<QMBRWebKitBrowserViewController>(nav->topViewController());
    ASSERT_TRUE(browser);
    // Trailing slashes are cut from the server address so that the expected URL has exactly one
    // slash before the path.
    std::string base = server.url("");
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Only the start of the URL is compared; uid is the screen name from SetUp, and whatever
    // follows did= is left open.
    EXPECT_TRUE(browser->url().starts_with(base + "/lastpushipad.php?uid=me&did=")) << browser->url();
    EXPECT_EQ(sentTo("/testpush.php"), 1u);
    EXPECT_EQ(service->calls.size(), 2u);
}

TEST_F(PushSettings, SleepPeriodIsKeptInLocalTimeAndSentInUtc) {
    // Names in the Etc area have their sign reversed, so GMT-2 lies two hours ahead of UTC.
    kit::ScopedLocale zone{{.timeZone = "Etc/GMT-2"}};  // UTC+2
    QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
    // The sleep times are saved in the account's table row, so a signed-in account must exist and
    // accountId must point to it.
    const auto id = QMBRAccountsTable::storeSignedIn("me", "1", {"me-key", "me-secret"});
    ASSERT_TRUE(id);
    defaults().setObject(kit::Value(std::to_string(*id)), "accountId");
    kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
    kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
    // The shared consumer is reset after the two overrides so that the next one is made with these
    // keys.
    QMBROAuthConsumer::resetSharedInstance();
    ASSERT_TRUE(QMBRAccount::storeToken({"me-key", "me-secret"}));
    QMBRAccount::resetSharedInstance();
    // The reset gives a new shared account, so the screen name from SetUp is set again.
    QMBRAccount::sharedInstance().setScreenName("me");
    server.route("POST", "/sleep.php", corvana::testing::Reply::text(200, "ok"));

    // 1'700'000'000 is 80,000 seconds into its UTC day, so UTC midnight is 1'699'920'000. Two
    // hours less, 1'699'912'800, is midnight at UTC+2.
    const double midnight = 1'700'000'000 - 1'700'000'000 % 86400 - 2 * 3600;  // local midnight
    auto sleep = std::make_shared<QMBRPushSleepViewController>();
    nav->pushViewController(sleep, false);
    clock.advance(0);
    tapRow("Sleep period");
    clock.advance(0);
    defaults().setBool(true, "sleepEnable");
    // Both times are picked on the same date, so the end at 07:00 lies before the start at 23:00
    // and the period runs over midnight by time of day.
    for (const auto& [row, hour] : {std::pair{"Start time", 23}, std::pair{"End time", 7}}) {
        tapRow(row);
        clock.advance(0);
        auto pickerNav = std::dynamic_pointer_cast<kit::NavigationController>(nav->presentedViewController());
        ASSERT_TRUE(pickerNav) << row;
        auto picker = std::dynamic_pointer_cast<QMBRPushSleepSelectViewController>(pickerNav->topViewController());
        ASSERT_TRUE(picker);
        picker->datePickerView()->setDate(kit::Date(midnight + hour * 3600.0));
        picker->scheduleButtonPushed();
        clock.advance(0);
    }
    // Cancelling leaves the stored time.
    tapRow("Start time");
    clock.advance(0);
    std::dynamic_pointer_cast<QMBRPushSleepSelectViewController>(
        std::dynamic_pointer_cast<kit::NavigationController>(nav->presentedViewController())->topViewController())
        ->cancelButtonPushed();
    clock.advance(0);

    sleep->doneButtonPushed();
    ASSERT_TRUE(server.waitForRequests(1));
    kit::RunLoop::main().runUntil([&] {
        for (auto& r : server.requests())
            if (r.path == "/sleep.php") return true;
        return false;
    }, 10);
    std::string body;
    for (auto& r : server.requests())
        if (r.path == "/sleep.php") body = r.body;
    // 23:00 at UTC+2 is 21:00 UTC and 07:00 is 05:00; the colon is form-encoded as %3A.
    EXPECT_NE(body.find("start=21%3A00"), std::string::npos) << body;
    EXPECT_NE(body.find("end=05%3A00"), std::string::npos) << body;
    auto rows = QMBRAccountsTable::load();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sleep, "true");
    // The first 11 characters are the date and a space, so the comparison covers the local time
    // and its offset but not the day.
    EXPECT_EQ(rows[0].sleepStart.substr(11), "23:00:00 +0200");
    EXPECT_EQ(rows[0].sleepEnd.substr(11), "07:00:00 +0200");
    // Waits until the pool has no active client of this type, so that no request is left running
    // into the teardown.
    kit::RunLoop::main().runUntil([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(5) == 0; }, 10);
}
