/*
 * Checks the requests that the external services client sends for push, sync, read-later,
 * translation, story, theme and look-up calls, and how it treats the replies. The fixture points
 * the service addresses at one fake server and fixes the account, device and keys, so requests can
 * be compared exactly. Most tests go through run(), which borrows a pooled client, starts one
 * request and runs the main loop until the client is back. The recorded callbacks and the server's
 * list of requests then tell what happened. Several calls depend on the syncType default, so it
 * has to be set before the request starts.
 */
#include "net/QMBRExternalServicesClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Url.h"
#include "kit/system/DeviceInfo.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// What the delegate saw, copied during the callback (the client is lent out again after it).
struct Callback {
    bool succeeded = false;
    int32_t status = 0;
    std::string translatedText, lastHomeId, lastStatusId, lastDMId, lastOtherId;
    std::string followCostAllTime, followCostRecently, followCostGoldenIndex, followCostReplyIndex;
    bool tweetBlocker = false, push = false, translation = false;
};

// Writes both outcomes to one list, so a test sees how many callbacks came as well as which. An
// empty list means the request ended in silence.
class RecordingDelegate : public QMBRExternalServicesClientDelegate {
public:
    std::vector<Callback> calls;
    void externalServicesClientSucceeded(QMBRExternalServicesClient& c) override { record(c, true); }
    void externalServicesClientFailed(QMBRExternalServicesClient& c) override { record(c, false); }

private:
    void record(QMBRExternalServicesClient& c, bool ok) {
        // The values are matched to Callback's fields by position. Many neighbours are strings, so
        // a field added or moved in one place and not the other would still compile and fill the
        // wrong one.
        calls.push_back({ok, c.statusCode(), c.translatedText(), c.lastHomeId(), c.lastStatusId(), c.lastDMId(),
                         c.lastOtherId(), c.followCostAllTime(), c.followCostRecently(), c.followCostGoldenIndex(),
                         c.followCostReplyIndex(), c.TweetBlocker(), c.Push(), c.Translation()});
    }
};

constexpr const char* kDevice = "dev/1 2";           // escaped: dev%2F1%202
constexpr const char* kDeviceEscaped = "dev%2F1%202";

// Gives each test a signed-in account, known keys and one server in the place of all the services.
// Requests to different services can therefore be told apart by method and path, not by host.
class ExternalServicesTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        for (const char* key : {"corvana.pushApiBase", "corvana.syncBase", "corvana.themeBase", "tweetmarker.base",
                                "instapaper.base", "translator.base", "favstar.base", "storify.base",
                                "tweetblocker.base", "followcost.base", "twitter.apiBase"}) {
            // An empty path gives the bare address of the server, to which the client adds each
            // service's own path.
            kit::deployment::setOverride(key, server.url(""));
        }
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("tweetmarker.apiKey", "TM-0123456789AB");
        kit::deployment::setOverride("translator.appId", "APPID");
        kit::deployment::setOverride("favstar.apiKey", "fav-key");
        kit::deployment::setOverride("storify.apiKey", "story+key");
        // Dropped after the overrides are set, so that the consumer is built anew from the test
        // keys at its next use.
        QMBROAuthConsumer::resetSharedInstance();
        // The token is stored before the account singleton is reset, so that the account made next
        // finds it. The slash in the secret lets the request bodies show escaping, as
        // current%2Fsecret.
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current/secret"}));
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("me");
        kit::DeviceInfo::current().setIdentifierForVendor(kDevice);
        defaults().setObject(kit::Value("abc123"), "deviceToken");
    }
    void TearDown() override {
        // The presenter is kept by the class and one test installs a lambda that refers to its own
        // local list. Left in place, it would point at a list that no longer exists.
        QMBRExternalServicesClient::setAlertPresenter({});
        NetTest::TearDown();
    }

    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
    static QMBRHttpClientPool& pool() { return QMBRHttpClientPool::sharedInstance(); }

    // Borrows a client as the callers do, starts one request and runs until it is back in the
    // pool. Returns the callbacks this request gave.
    std::vector<Callback> run(const std::function<void(QMBRExternalServicesClient&)>& start,
                              std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>()) {
        auto client = pool().idleClientWithType<QMBRExternalServicesClient>();
        EXPECT_TRUE(client);
        if (!client) return {};
        // Kept so that a test can read the client's fields when no callback came to copy them. The
        // client is already back in the pool by then, and a later run may borrow it again.
        lastClient = client;
        // The parameter keeps the delegate alive until run() returns, whether or not the client
        // holds on to it.
        client->setDelegate(delegate);
        start(*client);
        // Waits for the pool and not for a callback, because some requests are meant to end
        // without one. It also means the list of calls is complete when it is returned.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [] { return pool().activeClientCountWithType(QMBRExternalServicesClient::kPoolType) == 0; }, 20));
        return delegate->calls;
    }

    RecordedRequest onlyRequest() {
        auto requests = server.requests();
        // A wrong count is reported without stopping the test, so an empty request is returned
        // below when there is nothing to hand back.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.back();
    }

    // In an OAuth Echo the client signs a request to Twitter's credentials check and passes that
    // signature on in headers of its own. The service can confirm the account with it, so the
    // request itself carries no Authorization.
    static void expectEcho(const RecordedRequest& r) {
        EXPECT_FALSE(r.header("Authorization"));
        EXPECT_TRUE(r.header("X-Verify-Credentials-Authorization").value_or("").starts_with("OAuth realm="));
        EXPECT_NE(r.header("X-Verify-Credentials-Authorization").value_or("").find("oauth_token=\"current-token\""),
                  std::string::npos);
        // Compares just the end of the address, since the host in front of it is the fake server's
        // and changes with it.
        EXPECT_TRUE(r.header("X-Auth-Service-Provider").value_or("").ends_with("/1.1/account/verify_credentials.json"));
    }

    std::shared_ptr<QMBRExternalServicesClient> lastClient;
};

Reply plain(std::string body, int status = 200) { return Reply::text(status, std::move(body), "text/plain"); }

// ---- The push server ----

TEST_F(ExternalServicesTest, PushServerPostsCarryTheirFieldsInOrderEscapedAndUnsigned) {
    // These defaults feed the fields of the registration calls. Alerts are on and sound is off,
    // for instance, which the bodies show as pa=1 and ps=0, so two swapped switches would be
    // noticed.
    defaults().setInteger(3, "soundNotify");
    defaults().setInteger(3, "syncType");
    defaults().setBool(true, "enablePushAlert");
    defaults().setBool(false, "enablePushSound");
    defaults().setBool(true, "enablePush");
    defaults().setBool(true, "pushRT");
    defaults().setBool(true, "blockDefaultAvatars");
    struct Case {
        std::function<void(QMBRExternalServicesClient&)> start;
        const char* path;
        std::string body;
    };
    // The device id holds a slash and a space, so each body proves that both are escaped, as %2F
    // and %20.
    const std::string did = kDeviceEscaped;
    // Bodies are compared as whole strings, which fixes the order of the fields too. The last
    // argument of the update calls shows as f=1 when true and leaves the field out when false, and
    // an empty id still sends lid= with nothing after it.
    std::vector<Case> cases = {
        {[](auto& c) { c.updatePush("555", "a&b c", true); }, "/reg21ipad.php",
         "tk=abc123&u=a%26b%20c&sk=current%2Fsecret&t=current-token&lid=555&did=" + did + "&s=3&c=1&f=1&pa=1&ps=0&pb=1"},
        {[](auto& c) { c.updatePush("", "al", false); }, "/reg21ipad.php",
         "tk=abc123&u=al&sk=current%2Fsecret&t=current-token&lid=&did=" + did + "&s=3&c=1&pa=1&ps=0&pb=1"},
        {[](auto& c) { c.updatePushDM("77", "al", true); }, "/regdm2ipad.php",
         "tk=abc123&uid=al&did=" + did + "&lid=77&c=1&f=1"},
        {[](auto& c) { c.updateHome("88", "al", false); }, "/synchome.php", "did=" + did + "&uid=al&lid=88"},
        {[](auto& c) { c.updatePushPreferences("al"); }, "/regprefs.php",
         "tk=abc123&uid=al&did=" + did + "&&pa=1&ps=0&pb=1&tm=1&td=0&tr=1&tf=0&tfl=0&tl=0&bda=1"},
        {[](auto& c) { c.retrieveLastPushDate("al"); }, "/lastpush.php", "tk=abc123&uid=al&did=" + did},
        {[](auto& c) { c.testPush("al"); }, "/testpush.php", "tk=abc123&uid=al&did=" + did},
    };
    for (const auto& path : {"/reg21ipad.php", "/regdm2ipad.php", "/synchome.php", "/regprefs.php", "/lastpush.php",
                             "/testpush.php"}) {
        server.route("POST", path, Reply::text(200, "", "text/html"));
    }
    // The server keeps its requests from one case to the next. As each case sends exactly one,
    // request i belongs to case i, and the size check guards that before the index is used.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        auto calls = run(cases[i].start);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].succeeded);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), i + 1);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, cases[i].path);
        EXPECT_EQ(requests[i].query, "");
        EXPECT_EQ(requests[i].body, cases[i].body);
        // Neither kind of signature is expected on these posts; the calls that need to name the
        // account do so with fields in the body.
        EXPECT_FALSE(requests[i].header("Authorization"));
        EXPECT_FALSE(requests[i].header("X-Verify-Credentials-Authorization"));
    }
}

TEST_F(ExternalServicesTest, MentionPushTypeIsTranslatedForTheServer) {
    server.route("POST", "/regprefs.php", Reply::text(200, "", "text/html"));
    // nullopt: the key is absent.
    const std::vector<std::pair<std::optional<int>, std::string>> cases = {
        {std::nullopt, "1"}, {2, "1"}, {1, "2"}, {0, "0"}, {3, "0"}};
    // The stored number is not sent as it is: 2 becomes 1, 1 becomes 2, and 0 and 3 become 0. With
    // nothing stored the server gets 1, the same as for a stored 2.
    for (const auto& [stored, sent] : cases) {
        if (stored) {
            defaults().setInteger(*stored, "pushMentionType");
        } else {
            // Removed explicitly, because a missing key and a stored 0 lead to different values, 1
            // and 0.
            defaults().removeObjectForKey("pushMentionType");
        }
        run([](auto& c) { c.updatePushPreferences("al"); });
        auto fields = server.requests().back().formParams();
        auto tm = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "tm"; });
        // Stops here if the field is missing, since the next line would otherwise dereference the
        // end of the list.
        ASSERT_NE(tm, fields.end());
        EXPECT_EQ(tm->second, sent) << "pushMentionType " << (stored ? std::to_string(*stored) : "absent");
    }
}

TEST_F(ExternalServicesTest, QuietHoursGoAsUtcTimesWithAnEchoOfTheAccount) {
    // Berlin is an hour ahead of UTC at this date, so a local time sent by mistake would read
    // 23:13 where 22:13 is expected.
    kit::ScopedLocale berlin({.timeZone = "Europe/Berlin"});
    server.route("POST", "/sleep.php", Reply::text(200, "", "text/html"));
    const kit::Date start(1700000000);         // 22:13 UTC, 23:13 in Berlin
    const kit::Date end(1700000000 + 8 * 3600);  // 06:13 UTC
    EXPECT_EQ(QMBRExternalServicesClient::getUTCFormatTime(start), "22:13");
    EXPECT_EQ(QMBRExternalServicesClient::getLocalFormatTime(start), "23:13");

    auto calls = run([&](auto& c) { c.updateSleep(true, start, end, "al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/sleep.php");
    // The colon is escaped, so 22:13 travels as 22%3A13. The end lies 8 hours later, past
    // midnight, and is sent as 06:13 with no date.
    EXPECT_EQ(r.body, std::string("tk=abc123&uid=al&did=") + kDeviceEscaped + "&start=22%3A13&end=06%3A13&enable=true");
    expectEcho(r);

    // A time never set is no time of day: midnight UTC would be a real choice.
    run([&](auto& c) { c.updateSleep(false, std::nullopt, end, "al"); });
    // The start that was never set goes as an empty field while the end keeps its time, so the
    // server gets the same set of fields as before.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().back().body, std::string("tk=abc123&uid=al&did=") + kDeviceEscaped + "&start=&end=06%3A13&enable=false");
}

TEST_F(ExternalServicesTest, TrackingAsksWithTheCurrentAccountAndKeepsTheReplyText) {
    server.route("GET", "/track.php", plain("1"));
    server.route("GET", "/tracking.php", Reply::json(R"([{"screen_name":"bob"}])"));

    // A name that tries to smuggle in another mode stays one value.
    auto calls = run([](auto& c) { c.trackUser("bo&m=remove", "42"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    // The reply's text is kept in translatedText here as well; the field serves more requests than
    // translations.
    EXPECT_EQ(calls[0].translatedText, "1");
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "GET");
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The parameters are compared after decoding. Had the name gone out unescaped, "bo&m=remove"
    // would have split into t=bo and a second m, and the list would have five entries.
    EXPECT_EQ(r.queryParams(), (Items{{"u", "me"}, {"m", "add"}, {"t", "bo&m=remove"}, {"ti", "42"}}));

    run([](auto& c) { c.untrackUser("bob", "42"); });
    // Stopping uses the same page and fields as starting; m alone tells the two apart.
    EXPECT_EQ(server.requests().back().queryParams(), (Items{{"u", "me"}, {"m", "remove"}, {"t", "bob"}, {"ti", "42"}}));
    calls = run([](auto& c) { c.checkTrack("bob"); });
    EXPECT_EQ(server.requests().back().queryParams(), (Items{{"u", "me"}, {"m", "view"}, {"t", "bob"}}));
    EXPECT_EQ(calls.at(0).translatedText, "1");

    calls = run([](auto& c) { c.trackList(); });
    // The list comes from a page of its own, /tracking.php, and needs nothing but the account's
    // name.
    EXPECT_EQ(server.requests().back().path, "/tracking.php");
    EXPECT_EQ(server.requests().back().queryParams(), (Items{{"u", "me"}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].translatedText, R"([{"screen_name":"bob"}])");
}

// ---- Reply handling ----

TEST_F(ExternalServicesTest, RepliesEndInSuccessFailureOrSilenceByStatusTypeAndMode) {
    // None means that neither callback is made. It is an outcome of its own, and the client must
    // return to the pool in that case too.
    enum Expect { Ok, Fail, None };
    struct Case {
        const char* name;
        std::function<void(QMBRExternalServicesClient&)> start;
        const char* method;
        const char* path;
        Reply reply;
        Expect expect;
        std::string kept;  // translatedText on success
    };
    // Each of these starts a request of a different kind, because the same status can mean
    // different things: a 201 is a success for a read-later add and silence for a registration.
    auto dm = [](auto& c) { c.updatePushDM("1", "al", false); };
    auto award = [](auto& c) { c.awardTweetOfDay("9"); };
    auto lastPush = [](auto& c) { c.retrieveLastPushDate("al"); };
    auto test = [](auto& c) { c.testPush("al"); };
    auto instapaper = [](auto& c) { c.sendToInstapaper("https://x.example/a", "A"); };
    auto translate = [](auto& c) { c.getTranslation("hola"); };
    const std::string refusal = R"({"message":"Upgrade to award"})";
    // A 402 to an award counts as a success when it is JSON, since the message in it is meant for
    // the user, and as a failure when it is HTML. In the same way a 200 succeeds for a
    // registration in plain text or XML but stays silent for JSON or JavaScript, while a
    // read-later add takes any type.
    std::vector<Case> cases = {
        {"201 without TweetBlocker is silent", dm, "POST", "/regdm2ipad.php", plain("", 201), None, ""},
        {"201 to a translation is silent", translate, "GET", "/v2/Http.svc/Translate", plain("x", 201), None, ""},
        {"201 read-later add succeeds", instapaper, "POST", "/api/add", plain("", 201), Ok, ""},
        {"201 award succeeds keeping nothing", award, "POST", "/tweets/9/record_tweet_of_the_day", plain("x", 201), Ok, ""},
        {"404 fails", lastPush, "POST", "/lastpush.php", plain("gone", 404), Fail, ""},
        {"500 fails", dm, "POST", "/regdm2ipad.php", plain("oops", 500), Fail, ""},
        {"read-later 403 fails", instapaper, "POST", "/api/add", plain("", 403), Fail, ""},
        {"402 JSON award carries its message", award, "POST", "/tweets/9/record_tweet_of_the_day",
         Reply::json(refusal, 402), Ok, refusal},
        {"402 HTML award fails", award, "POST", "/tweets/9/record_tweet_of_the_day",
         Reply::text(402, "<p>no</p>", "text/html"), Fail, ""},
        {"JSON 500 to a registration fails", dm, "POST", "/regdm2ipad.php", Reply::json("{}", 500), Fail, ""},
        {"200 last push keeps the date", lastPush, "POST", "/lastpush.php", plain("2024-01-02 03:04"), Ok,
         "2024-01-02 03:04"},
        {"200 test push reads nothing", test, "POST", "/testpush.php", plain("sent"), Ok, ""},
        {"200 JSON registration is silent", dm, "POST", "/regdm2ipad.php", Reply::json("{}"), None, ""},
        {"200 JavaScript registration is silent", dm, "POST", "/regdm2ipad.php",
         Reply::text(200, "x()", "text/javascript"), None, ""},
        {"200 XML registration succeeds", dm, "POST", "/regdm2ipad.php", Reply::text(200, "<a/>", "text/xml"), Ok, ""},
        {"200 read-later of any type succeeds", instapaper, "POST", "/api/add", Reply::json("{}"), Ok, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(c.method, c.path, c.reply);
        // The count is taken before the request because the server goes on adding. One more
        // afterwards shows that a silent case really was sent and answered.
        size_t before = server.requestCount();
        auto calls = run(c.start);
        EXPECT_EQ(server.requestCount(), before + 1);
        // run() has already waited for the client to come back, so an empty list is the final
        // result and not a look taken too early.
        if (c.expect == None) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].succeeded, c.expect == Ok);
        EXPECT_EQ(calls[0].status, c.reply.status);
        // What is left in translatedText after a failure is not checked here; the table's text
        // applies to successes.
        if (c.expect == Ok) {
            EXPECT_EQ(calls[0].translatedText, c.kept);
        }
    }
    // Each request ended with the client back in the pool, however it ended.
    EXPECT_EQ(pool().activeClientCountWithType(QMBRExternalServicesClient::kPoolType), 0);
    // The cases ran one after another, so each borrowed the client that the one before had
    // returned, and the pool ends with a single idle client.
    EXPECT_EQ(pool().idleClientCount(), 1u);
}

TEST_F(ExternalServicesTest, RegistrationRepliesCarryThePositionOnlyWhenSyncingThroughThePushServer) {
    struct Case {
        std::function<void(QMBRExternalServicesClient&)> start;
        const char* path;
        // Points at the member of Callback that this kind of registration fills, which lets one
        // loop check three different fields.
        std::string Callback::*field;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.updatePush("1", "al", false); }, "/reg21ipad.php", &Callback::lastStatusId},
        {[](auto& c) { c.updatePushDM("1", "al", false); }, "/regdm2ipad.php", &Callback::lastDMId},
        {[](auto& c) { c.updateHome("1", "al", false); }, "/synchome.php", &Callback::lastHomeId},
    };
    // (syncType, reply body, stored)
    const std::vector<std::tuple<int, std::string, std::string>> replies = {
        {3, "123456789012345678\n", "123456789012345678"}, {3, "not a number", ""}, {1, "42", ""}, {0, "42", ""}};
    for (const auto& c : cases) {
        for (const auto& [sync, body, stored] : replies) {
            SCOPED_TRACE(std::string(c.path) + " syncType " + std::to_string(sync) + " body " + body);
            // With syncType 3 the reply "123456789012345678\n" is stored without its line break
            // and "not a number" stores nothing. With 1 or 0 even a proper number such as 42 is
            // ignored, though the request still succeeds.
            defaults().setInteger(sync, "syncType");
            server.route("POST", c.path, plain(body));
            auto calls = run(c.start);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_TRUE(calls[0].succeeded);
            EXPECT_EQ(calls[0].*(c.field), stored);
        }
    }
}

TEST_F(ExternalServicesTest, TransferFailureAndMissingDelegateStillReturnTheClient) {
    Reply dropped = plain("12345678");
    // Two of the eight bytes arrive before the connection drops. The part that came is not passed
    // on as if it were the reply.
    dropped.dropAfterBytes = 2;
    server.route("POST", "/lastpush.php", dropped);
    auto calls = run([](auto& c) { c.retrieveLastPushDate("al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
    EXPECT_EQ(calls[0].translatedText, "");

    // No delegate: nothing to call, yet the client comes back after a reply and after a failure.
    server.route("POST", "/testpush.php", plain(""));
    // Done without run(), which would install a delegate.
    auto client = pool().idleClientWithType<QMBRExternalServicesClient>();
    ASSERT_TRUE(client);
    client->setDelegate(nullptr);
    client->testPush("al");
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [] { return pool().activeClientCountWithType(QMBRExternalServicesClient::kPoolType) == 0; }, 20));
    client = pool().idleClientWithType<QMBRExternalServicesClient>();
    client->setDelegate(nullptr);
    // The route for this path still holds the reply that breaks off, so this second request takes
    // the failure path without a delegate, where the first one took the success path.
    client->retrieveLastPushDate("al");
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [] { return pool().activeClientCountWithType(QMBRExternalServicesClient::kPoolType) == 0; }, 20));
}

TEST_F(ExternalServicesTest, SecretsAndEchoesAreNotSentToAPlainHttpHost) {
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("ann"), "instaPaperUser");
    QMBRExternalServicesClient::setInstapaperPassword("pw");
    // Each of these calls would carry something private: the account's token secret, the
    // read-later password, or an Echo signature.
    const std::vector<std::pair<const char*, std::function<void(QMBRExternalServicesClient&)>>> cases = {
        {"corvana.pushApiBase", [](auto& c) { c.updatePush("1", "al", false); }},
        {"corvana.pushApiBase", [](auto& c) { c.updateSleep(false, kit::Date(0), kit::Date(0), "al"); }},
        {"instapaper.base", [](auto& c) { c.sendToInstapaper("https://x.example", ""); }},
        {"favstar.base", [](auto& c) { c.awardTweetOfDay("1"); }},
        {"corvana.themeBase", [](auto& c) { c.uploadTheme("", "t", "u"); }},
    };
    for (const auto& [key, start] : cases) {
        SCOPED_TRACE(key);
        // The name under .invalid is reserved and never resolves, so no real host can be reached.
        // The address is put back at the end of the loop because two cases use the same key.
        kit::deployment::setOverride(key, "http://services.invalid");
        auto calls = run(start);
        ASSERT_EQ(calls.size(), 1u);
        // The refusal still reaches the delegate as a failure, so a caller is not left waiting for
        // an answer.
        EXPECT_FALSE(calls[0].succeeded);
        kit::deployment::setOverride(key, server.url(""));
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---- Read positions ----

TEST_F(ExternalServicesTest, PositionRequestsTakeTheFormOfTheChosenService) {
    // Both services are routed at once, so a request in the form of the wrong one is answered as
    // well and shows up in the comparison of path and query.
    server.route("GET", "/getSync.php", plain("1,2,3"));
    server.route("GET", "/setSync.php", plain("ok"));
    server.route("GET", "/v1/lastread", plain("1,2,3"));
    server.route("POST", "/v1/lastread", plain("ok"));
    using Items = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        int sync;
        std::function<void(QMBRExternalServicesClient&)> start;
        const char* method;
        const char* path;
        Items query;
        std::string body;
    };
    // Service 1 works by GET alone, even for saving, and takes the three positions apart:
    // "10,20,30" becomes h=10, n=20 and d=30. Service 2 uses one path for both, fetches by GET and
    // saves by POST, with the list kept whole in the body as 10%2C20%2C30.
    const std::vector<Case> cases = {
        {1, [](auto& c) { c.tweetMarkerGetPositionForTimeline("timeline,mentions,messages", "al"); }, "GET",
         "/getSync.php", {{"tl", "timeline,mentions,messages"}, {"did", kDevice}, {"u", "al"}}, ""},
        {1, [](auto& c) { c.tweetMarkerGetPositionForAnyTimeline("lists.7", "al"); }, "GET", "/getSync.php",
         {{"did", kDevice}, {"u", "al"}, {"tl", "lists.7"}}, ""},
        {1, [](auto& c) { c.tweetMarkerUpdatePosition("timeline,mentions,messages", "10,20,30", "al"); }, "GET",
         "/setSync.php", {{"did", kDevice}, {"u", "al"}, {"h", "10"}, {"n", "20"}, {"d", "30"}}, ""},
        {1, [](auto& c) { c.tweetMarkerUpdatePositionForAnyTimeline("searches.5", "40", "al"); }, "GET",
         "/setSync.php", {{"did", kDevice}, {"u", "al"}, {"tl", "searches.5"}, {"tlv", "40"}}, ""},
        {2, [](auto& c) { c.tweetMarkerGetPositionForTimeline("timeline,mentions,messages", "al"); }, "GET",
         "/v1/lastread",
         {{"collection", "timeline,mentions,messages"}, {"username", "al"}, {"api_key", "TM-0123456789AB"}}, ""},
        {2, [](auto& c) { c.tweetMarkerGetPositionForAnyTimeline("lists.7", "al"); }, "GET", "/v1/lastread",
         {{"collection", "lists.7"}, {"username", "al"}, {"api_key", "TM-0123456789AB"}}, ""},
        {2, [](auto& c) { c.tweetMarkerUpdatePosition("timeline,mentions,messages", "10,20,30", "al"); }, "POST",
         "/v1/lastread",
         {{"collection", "timeline,mentions,messages"}, {"username", "al"}, {"api_key", "TM-0123456789AB"}},
         "10%2C20%2C30"},
        {2, [](auto& c) { c.tweetMarkerUpdatePositionForAnyTimeline("timeline", "40", "al"); }, "POST",
         "/v1/lastread", {{"collection", "timeline"}, {"username", "al"}, {"api_key", "TM-0123456789AB"}}, "40"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + " " + c.path);
        defaults().setInteger(c.sync, "syncType");
        auto calls = run(c.start);
        EXPECT_EQ(calls.size(), 1u);
        // One request is sent per case, so the index of the case is also that of its request; at()
        // throws if a case sent none.
        auto r = server.requests().at(i);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.queryParams(), c.query);
        EXPECT_EQ(r.body, c.body);
        if (std::string(c.method) == "POST") {
            // The sync service checks who saves through an Echo.
            expectEcho(r);
            // The length is that of the escaped body: "10%2C20%2C30" counts 12 although the list
            // itself has 8 characters.
            EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size()));
            EXPECT_FALSE(r.header("Content-Type").value_or("").starts_with("multipart"));
        } else {
            // The fetches and the saves of service 1 go without any signature; the POST above is
            // the one form that carries the Echo.
            EXPECT_FALSE(r.header("Authorization"));
            EXPECT_FALSE(r.header("X-Verify-Credentials-Authorization"));
        }
    }
}

TEST_F(ExternalServicesTest, FetchRepliesFillThePositionFieldsTheyCanRead) {
    defaults().setInteger(1, "syncType");
    struct Case {
        std::string reply;
        bool threeTimelines;
        std::string home, mentions, dms, other;
    };
    // A fetch for the three timelines empties their fields first and then fills those it can read,
    // so "100,x,300" loses the middle one alone and "1,2" fills none. A reply that is not three
    // parts goes to lastOtherId: "555" is stored there and "1,2" leaves it empty. A fetch for one
    // timeline touches lastOtherId and leaves the other three as they were.
    const std::vector<Case> cases = {
        {"100,200,300", true, "100", "200", "300", "kept"},
        {"100,x,300", true, "100", "", "300", "kept"},
        {"abc,200,300\n", true, "", "200", "300", "kept"},
        {"555", true, "", "", "", "555"},
        {"", true, "", "", "", ""},
        {"1,2", true, "", "", "", ""},
        {"777", false, "h", "s", "d", "777"},
        {"oops", false, "h", "s", "d", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("reply \"" + c.reply + "\"");
        server.route("GET", "/getSync.php", plain(c.reply));
        // The fields are set on the borrowed client before the request starts, since a pooled
        // client may still hold values from earlier. That way a field that was emptied can be told
        // from one that was never touched.
        auto calls = run([&](auto& client) {
            // What a previous request left behind.
            client.setLastHomeId("h");
            client.setLastStatusId("s");
            client.setLastDMId("d");
            client.setLastOtherId("kept");
            if (c.threeTimelines) {
                client.tweetMarkerGetPositionForTimeline("timeline,mentions,messages", "al");
            } else {
                client.tweetMarkerGetPositionForAnyTimeline("lists.1", "al");
            }
        });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].succeeded);
        EXPECT_EQ(calls[0].lastHomeId, c.home);
        EXPECT_EQ(calls[0].lastStatusId, c.mentions);
        EXPECT_EQ(calls[0].lastDMId, c.dms);
        EXPECT_EQ(calls[0].lastOtherId, c.other);
    }
    // With a failing status the request fails as a whole, whatever the text would have given.
    server.route("GET", "/getSync.php", plain("oops", 500));
    auto calls = run([](auto& c) { c.tweetMarkerGetPositionForTimeline("timeline", "al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
}

TEST_F(ExternalServicesTest, WithoutASyncServicePositionRequestsSendNothingButStillEmptyTheirFields) {
    // Syncing through the push server, 3, has no position requests of its own; it gets its
    // position from the replies to registrations. So 3 ends like 0 and like 9, which names no
    // service.
    for (int sync : {0, 3, 9}) {
        SCOPED_TRACE(sync);
        defaults().setInteger(sync, "syncType");
        std::shared_ptr<QMBRExternalServicesClient> client;
        auto calls = run([&](auto& c) {
            c.setLastHomeId("h");
            c.setLastOtherId("o");
            c.tweetMarkerGetPositionForTimeline("timeline,mentions,messages", "al");
        });
        // run() returning at all shows that the client went back to the pool although nothing was
        // sent and nobody was called.
        EXPECT_TRUE(calls.empty());
        // Each call empties its own fields and no others: the fetch for the three timelines clears
        // the home position and leaves lastOtherId, which the single-timeline call further down
        // clears.
        EXPECT_EQ(lastClient->lastHomeId(), "");
        EXPECT_EQ(lastClient->lastOtherId(), "o");
        calls = run([](auto& c) { c.tweetMarkerUpdatePositionForAnyTimeline("lists.1", "5", "al"); });
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(lastClient->lastOtherId(), "");
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ExternalServicesTest, SavingFewerThanThreePositionsOnTheMakersServerFailsUnsent) {
    defaults().setInteger(1, "syncType");
    // This service needs a value for each of h, n and d, and "10,20" gives two. The call reports a
    // failure instead of sending a request with a gap in it.
    auto calls = run([](auto& c) { c.tweetMarkerUpdatePosition("timeline,mentions,messages", "10,20", "al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
    EXPECT_EQ(server.requestCount(), 0u);
}

// A small stand-in for both sync services that keeps what is saved and answers fetches with it.
class PositionStore {
public:
    // The handlers keep a pointer to this store, so it has to live for as long as requests may
    // still arrive.
    void install(FakeServer& server) {
        server.route("GET", "/setSync.php", [this](const RecordedRequest& r) {
            // The handlers share the two maps, and the same lock in each keeps a save and a fetch
            // from running into each other.
            std::lock_guard lock(m_lock);
            // Each parameter is kept under its own name, the device and user included; the fetch
            // picks out h, n and d. A later save overwrites the values with the same names.
            for (const auto& [k, v] : r.queryParams()) m_makers[k] = v;
            return plain("1");
        });
        server.route("GET", "/getSync.php", [this](const RecordedRequest&) {
            std::lock_guard lock(m_lock);
            // Before anything is saved the missing names read as empty strings, and the answer is
            // ",,".
            return plain(m_makers["h"] + "," + m_makers["n"] + "," + m_makers["d"]);
        });
        server.route("POST", "/v1/lastread", [this](const RecordedRequest& r) {
            std::lock_guard lock(m_lock);
            // The body arrives escaped, so 1001%2C2002%2C3003 is decoded to 1001,2002,3003 before
            // it is kept. The fetch can then return it as it is.
            m_marker[collection(r)] = kit::url::percentDecode(r.body).value_or("");
            return plain("", 200);
        });
        server.route("GET", "/v1/lastread", [this](const RecordedRequest& r) {
            std::lock_guard lock(m_lock);
            // Finds the value by the exact collection text, so a fetch has to name the timelines
            // in the same order as the save did.
            return plain(m_marker[collection(r)]);
        });
    }

private:
    static std::string collection(const RecordedRequest& r) {
        for (const auto& [k, v] : r.queryParams()) {
            if (k == "collection") return v;
        }
        return {};
    }
    std::mutex m_lock;
    std::map<std::string, std::string> m_makers, m_marker;
};

TEST_F(ExternalServicesTest, PositionsSavedOnOneRunAreFetchedOnTheNext) {
    PositionStore store;
    store.install(server);
    // Both services go through the same save and fetch, so a difference in their formats must not
    // show in the fields the caller reads.
    for (int sync : {1, 2}) {
        SCOPED_TRACE(sync);
        defaults().setInteger(sync, "syncType");
        auto saved = run([](auto& c) {
            c.tweetMarkerUpdatePosition("timeline,mentions,messages", "1001,2002,3003", "al");
        });
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_TRUE(saved[0].succeeded);
        // Saving and fetching are separate requests, and the fetch clears the position fields
        // first. The numbers checked below must therefore have made the trip through the store.
        auto fetched = run([](auto& c) { c.tweetMarkerGetPositionForTimeline("timeline,mentions,messages", "al"); });
        ASSERT_EQ(fetched.size(), 1u);
        EXPECT_TRUE(fetched[0].succeeded);
        EXPECT_EQ(fetched[0].lastHomeId, "1001");
        EXPECT_EQ(fetched[0].lastStatusId, "2002");
        EXPECT_EQ(fetched[0].lastDMId, "3003");
    }
}

// ---- Read-later, translation, story, theme, look-ups ----

TEST_F(ExternalServicesTest, ReadLaterSendsThePasswordOnlyWhenThereIsOne) {
    server.route("POST", "/api/add", plain("", 201));
    defaults().setObject(kit::Value("ann@x.example"), "instaPaperUser");
    // The & and the space would break the form body if they were sent raw; the expected body has
    // p%26ss%20word.
    QMBRExternalServicesClient::setInstapaperPassword("p&ss word");
    run([](auto& c) { c.sendToInstapaper("https://x.example/a?b=1&c=2", "Title not sent"); });
    QMBRExternalServicesClient::setInstapaperPassword("");
    run([](auto& c) { c.sendToInstapaper("https://x.example/a", "T"); });

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/add");
    // The title given by the caller appears nowhere in the body. auto-title=1 goes in its place,
    // and the page address is escaped along with its own query.
    EXPECT_EQ(requests[0].body,
              "username=ann%40x.example&password=p%26ss%20word&auto-title=1&url=https%3A%2F%2Fx.example%2Fa%3Fb%3D1%26c%3D2");
    // The password field is left out altogether here, not sent with an empty value.
    EXPECT_EQ(requests[1].body, "username=ann%40x.example&auto-title=1&url=https%3A%2F%2Fx.example%2Fa");
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(ExternalServicesTest, ReadLaterPasswordLivesInTheKeychainAndLeavesTheDefaults) {
    defaults().setObject(kit::Value("old-pass"), "instaPaperPass");
    // The first read moves the password: it returns the value found in the defaults, stores it in
    // the keychain and removes it from the defaults. The checks below follow those steps.
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "old-pass");
    EXPECT_TRUE(defaults().objectForKey("instaPaperPass").isNull());
    EXPECT_EQ(kit::Keychain::shared().stringForKey("Corvana", "instaPaperPass"), "old-pass");
    // By now the defaults hold nothing, so this second read can only have been answered from the
    // keychain.
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), "old-pass");
    QMBRExternalServicesClient::setInstapaperPassword(std::nullopt);
    EXPECT_EQ(QMBRExternalServicesClient::instapaperPassword(), std::nullopt);
}

TEST_F(ExternalServicesTest, TranslationAsksForThePreferredLanguageWithTheWholeText) {
    server.route("GET", "/v2/Http.svc/Translate", plain("x"));
    // en-GB is cut to its language, en, while en-US is sent whole; a plain code such as de goes
    // unchanged.
    const std::vector<std::pair<std::optional<std::string>, std::string>> languages = {
        {"en-GB", "en"}, {"de", "de"}, {"en-US", "en-US"}};
    for (const auto& [stored, sent] : languages) {
        // French stands second in the list each time and is never sent, which shows that the first
        // preference decides.
        defaults().setObject(kit::Value(kit::Value::Array{kit::Value(*stored), kit::Value("fr")}), "AppleLanguages");
        run([](auto& c) { c.getTranslation("fish & chips #1 50%+"); });
        using Items = std::vector<std::pair<std::string, std::string>>;
        // The text holds characters with a meaning in a query, &, #, % and +. It has to come back
        // whole after decoding, in one parameter.
        EXPECT_EQ(server.requests().back().queryParams(), (Items{{"contentType", "text/plain"},
                                                                 {"appId", "APPID"},
                                                                 {"from", ""},
                                                                 {"to", sent},
                                                                 {"text", "fish & chips #1 50%+"}}));
    }
}

TEST_F(ExternalServicesTest, TranslationRepliesAreReadByTheirForm) {
    struct Case {
        const char* name;
        Reply reply;
        int expect;  // 1 success, 0 failure, -1 no callback
        std::string text;
    };
    // The service's own XML wrapper is taken off at both ends, while a different opening tag stays
    // and loses just its closing one. Entities such as &amp; are left as they are. The JavaScript
    // form is percent-decoded, so caf%C3%A9 becomes café. A body that does not begin with that
    // form, even by one leading space, ends in silence, but one that begins with it and gives no
    // complete text is a failure.
    const std::vector<Case> cases = {
        {"service's XML", Reply::text(200,
                                      "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">"
                                      "Fish &amp; chips</string>",
                                      "application/xml"),
         1, "Fish &amp; chips"},
        {"other XML tag stays", Reply::text(200, "<string>Hola</string>", "text/xml"), 1, "<string>Hola"},
        {"JavaScript form", Reply::text(200, R"({"responseData":{"translatedText":"caf%C3%A9%20au%20lait"}})",
                                         "text/javascript"),
         1, "café au lait"},
        {"JavaScript without the form", Reply::text(200, R"( {"responseData":{}})", "text/javascript"), -1, ""},
        {"JavaScript cut short", Reply::text(200, R"({"responseData":{"translatedText":"ab)", "text/javascript"), 0,
         ""},
        {"JavaScript without a text", Reply::text(200, R"({"responseData":null})", "text/javascript"), 0, ""},
        {"JSON", Reply::json(R"({"text":"x"})"), -1, ""},
        {"plain text", plain("Hola"), 1, ""},
        {"error status", Reply::text(503, "busy", "text/xml"), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("GET", "/v2/Http.svc/Translate", c.reply);
        auto calls = run([](auto& client) { client.getTranslation("hola"); });
        // Silence is a third outcome next to success and failure, and there is no callback whose
        // fields could be checked.
        if (c.expect < 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].succeeded, c.expect == 1);
        // The translation flag is still set on a failure, so a delegate can tell which kind of
        // request failed.
        EXPECT_TRUE(calls[0].translation);
        if (c.expect == 1) {
            EXPECT_EQ(calls[0].translatedText, c.text);
        }
    }
}

TEST_F(ExternalServicesTest, TweetOfTheDayPostsAnEchoWithTheServiceHeaders) {
    server.route("POST", "/tweets/123/record_tweet_of_the_day", Reply::json(R"({"message":"Awarded"})"));
    auto calls = run([](auto& c) { c.awardTweetOfDay("123"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    // An award is marked by both flags together, so a delegate has to look at the pair to
    // recognise it.
    EXPECT_TRUE(calls[0].tweetBlocker && calls[0].push);
    EXPECT_EQ(calls[0].translatedText, R"({"message":"Awarded"})");
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    // The body stays empty because the tweet is named in the path and the account and key in the
    // headers.
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(r.header("X-Twitter-User-ID"), "me");
    EXPECT_EQ(r.header("X-Favstar-API-Key"), "fav-key");
    expectEcho(r);
}

// Fills in just the screen name and the id, which are what the story's title, slug and links are
// made from.
std::shared_ptr<QMBRStatus> tweet(const std::string& screenName, const std::string& id) {
    auto message = std::make_shared<QMBRMessage>();
    message->setScreenName(screenName);
    message->setStatusId(id);
    return QMBRStatus::initWithMessage(message);
}

TEST_F(ExternalServicesTest, StoryNamesEachSpeakerOnceAndListsEveryTweet) {
    server.route("POST", "/v1/stories/me/create", Reply::json(R"({"content":{"permalink":"p","title":"t"}})"));
    // Alice speaks twice on purpose: she must appear once in the title but with both of her tweets
    // in the elements.
    auto calls = run([](auto& c) { c.createStory({tweet("Alice", "101"), tweet("bob", "102"), tweet("Alice", "103")}); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    EXPECT_EQ(calls[0].translatedText, R"({"content":{"permalink":"p","title":"t"}})");

    auto r = onlyRequest();
    expectEcho(r);
    auto fields = r.formParams();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"publish", "true"}));
    // The plus sign survives decoding, which shows that it was sent escaped; a raw one in a form
    // can be read as a space.
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"api_key", "story+key"}));
    ASSERT_EQ(fields[2].first, "story");
    auto story = kit::Json::parse(fields[2].second);
    ASSERT_TRUE(story);
    EXPECT_EQ((*story)["title"].getStringOrDefault(), "Conversation with @Alice @bob");
    // The slug is made of the speakers' names in lower case, each once, and the id of the first
    // tweet, 101.
    EXPECT_EQ((*story)["slug"].getStringOrDefault(), "conversation-with-alice-bob-101");
    const std::string host = QMBRAccount::twitterWebHost();
    // Checked before the elements are read by index below. They keep the order in which the tweets
    // were given.
    ASSERT_EQ((*story)["elements"].size(), 3u);
    EXPECT_EQ((*story)["elements"].at(0).getStringOrDefault(), "https://" + host + "/Alice/status/101");
    EXPECT_EQ((*story)["elements"].at(1).getStringOrDefault(), "https://" + host + "/bob/status/102");
    EXPECT_EQ((*story)["elements"].at(2).getStringOrDefault(), "https://" + host + "/Alice/status/103");

    // A story of nothing is not sent.
    calls = run([](auto& c) { c.createStory({}); });
    // The empty story is reported as a failure, and the server's count stays at the 1 request of
    // the story before it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].succeeded);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ExternalServicesTest, ThemeUploadSendsTheArchivedFileAsMultipartAndKeepsTheAddress) {
    // The length is given because the text has a zero byte in it. Without it the string would end
    // after the 8 characters of bplist00; with it, it has 15 bytes.
    const std::string file = std::string("bplist00\x00\x01theme", 15);
    std::string path = QMBRCache::createThemeCacheDirectory() + "themeToUpload.plist";
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before the upload reads it.
    std::ofstream(path, std::ios::binary) << file;
    server.route("POST", "/uploadTheme.php", plain("https://themes.example/t/9"));

    // A title beyond ASCII goes as UTF-8 rather than losing the fields.
    auto calls = run([&](auto& c) { c.uploadTheme(path, "Nuit étoilée", "al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    EXPECT_EQ(calls[0].translatedText, "https://themes.example/t/9");
    auto r = onlyRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=0194784892923");
    // The length counts bytes, not letters: each é of the title takes two in UTF-8.
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    expectEcho(r);
    // The body is compared byte for byte, with the zero byte of the file in the middle, so a file
    // treated as text and cut short there would be noticed.
    EXPECT_EQ(r.body,
              "--0194784892923\nContent-Disposition: form-data; name=\"screenName\"\n\nal\n"
              "--0194784892923\nContent-Disposition: form-data; name=\"title\"\n\nNuit étoilée\n"
              "--0194784892923\nContent-Disposition: form-data; name=\"theme\";filename=\"theme.plist\"\n"
              "Content-Type: application/x-plist\n\n" +
                  file + "\n--0194784892923--\n");

    // Without the file the fields still go, with an empty file part.
    std::remove(path.c_str());
    run([&](auto& c) { c.uploadTheme(path, "T", "al"); });
    // The last header's blank line is followed directly by the closing boundary, which is how an
    // empty file part looks.
    EXPECT_NE(server.requests().back().body.find("application/x-plist\n\n\n--0194784892923--\n"), std::string::npos);
}

TEST_F(ExternalServicesTest, UserLookUps) {
    // The route is given with a real space while the request line carries %20: the server matches
    // the decoded path and keeps the raw one in target.
    server.route("GET", "/api/username/a b.json", Reply::json(R"({"grade":"A"})"));
    auto calls = run([](auto& c) { c.getTweetBlockerStatusWithScreenName("a b"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    EXPECT_EQ(onlyRequest().target, "/api/username/a%20b.json");
    expectEcho(onlyRequest());

    std::vector<std::pair<std::string, std::string>> alerts;
    // Collects the alerts instead of showing them. The lambda refers to the local list, and
    // TearDown removes it when the test is over.
    QMBRExternalServicesClient::setAlertPresenter(
        [&](const std::string& title, const std::string& message) { alerts.emplace_back(title, message); });
    server.route("GET", "/al.json",
                 Reply::json(R"({"milliscobles_all_time":1,"average_tweets_per_day":12.5,)"
                             R"("average_tweets_per_day_recently":"3","political_index":0,"at_reply_index":40})"));
    calls = run([](auto& c) { c.getFollowCostStatusWithScreenName("al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    // The all-time figure is taken from average_tweets_per_day, 12.5, and not from
    // milliscobles_all_time, which is 1 here. The figures arrive as text whether the reply has
    // them as a number or, like "3", as a string.
    EXPECT_EQ(calls[0].followCostAllTime, "12.5");
    EXPECT_EQ(calls[0].followCostRecently, "3");
    EXPECT_EQ(calls[0].followCostGoldenIndex, "0");
    EXPECT_EQ(calls[0].followCostReplyIndex, "40");
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(server.requests().back().header("Authorization"));

    // The first reply is sound JSON without the figures and the second breaks off in the middle.
    // Both count as invalid and lead to a failure and an alert.
    for (const char* bad : {R"({"error":"none"})", R"({"milliscobles_all_time":1,)"}) {
        SCOPED_TRACE(bad);
        server.route("GET", "/al.json", Reply::json(bad));
        calls = run([](auto& c) { c.getFollowCostStatusWithScreenName("al"); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].succeeded);
    }
    // One alert for each of the two bad replies, and none from the good one before them.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].first, "Invalid JSON Response");
    EXPECT_EQ(alerts[0].second, "FollowCost did not respond with a valid response, please try again later.");

    server.route("GET", "/al.json", Reply::text(200, "<html/>", "text/html"));
    calls = run([](auto& c) { c.getFollowCostStatusWithScreenName("al"); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].succeeded);
    // A reply that is not JSON is a success without figures and raises no parse alert. The 12.5
    // read by the earlier request must not still be showing.
    EXPECT_EQ(calls[0].followCostAllTime, "");
}

}  // namespace
