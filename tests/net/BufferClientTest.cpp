/*
 * Tests posting an update in two requests: the client fetches the profile list, picks the Twitter
 * profile whose name matches the account's screen name, and posts the text with that profile's id.
 * A local fake server answers both, and the outcome reaches a delegate as one success or failure.
 * Clients are borrowed from a shared pool and must be back in it once the outcome is reported. The
 * access token is stored per account id, so signing in needs the id to be set first.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "net/BufferClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// Keeps the outcomes in order, so comparing with a one-element list also catches a client that
// reports twice.
class Delegate : public BufferClientDelegate {
public:
    std::vector<bool> results;  // true: succeeded
    void bufferClientSucceeded(BufferClient&) override { results.push_back(true); }
    void bufferClientFailed(BufferClient&) override { results.push_back(false); }
};

// The rows rule out simple mistakes: the right name on another service, another user's name, a
// match in different case, and a second match. The expected choice is p-alice, the first Twitter
// row equal to "Alice" when case is ignored.
const std::string kProfiles = R"([
  {"id":"p-fb","service":"facebook","service_username":"Alice"},
  {"id":"p-other","service":"twitter","service_username":"bob"},
  {"id":"p-alice","service":"twitter","service_username":"ALICE"},
  {"id":"p-late","service":"twitter","service_username":"alice"}
])";

class BufferTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Sends the client to the fake server, which must already exist, so the base SetUp runs
        // first. The account id "3" becomes the end of the keychain item name, "oAuth2Key-3".
        kit::deployment::setOverride("buffer.apiBase", server.url(""));
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("3"), "accountId");
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("Alice");
    }
    std::shared_ptr<BufferClient> lend() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<BufferClient>();
        client->setDelegate(delegate);
        return client;
    }
    // Runs the main loop until the first report or for 20 seconds, and returns false on a timeout;
    // callers assert on it before reading the results.
    bool runUntilReported() {
        return kit::RunLoop::main().runUntil([&] { return !delegate->results.empty(); }, 20);
    }
    // The slash and plus in the token have to be escaped when sent: a bare plus in a query or form
    // would be read back as a space.
    void signIn() { ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("tok/en+1")); }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(BufferTest, AuthenticationNamesTheAccountsKeychainItemAndService) {
    kit::deployment::setOverride("buffer.clientId", "0123456789abcdef01234567");
    auto auth = BufferClient::myCustomAuth();
    EXPECT_EQ(auth.serviceProvider, "BufferApp");
    EXPECT_EQ(auth.tokenURL, server.url("/1/oauth2/token.json"));
    EXPECT_EQ(auth.redirectURI, "urn:ietf:wg:oauth:2.0:oob");
    EXPECT_EQ(auth.clientID, "0123456789abcdef01234567");
    EXPECT_EQ(auth.keychainItemName, "oAuth2Key-3");
    EXPECT_FALSE(auth.canAuthorize());
    signIn();
    EXPECT_TRUE(BufferClient::myCustomAuth().canAuthorize());
    // Each Twitter account has its own sign-in.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("4"), "accountId");
    // The shared account is not reset after the id changes, so this call must pick up the new id
    // by itself.
    EXPECT_FALSE(BufferClient::myCustomAuth().canAuthorize());
}

TEST_F(BufferTest, WithoutATokenFailsAtOnceAndSendsNothing) {
    auto client = lend();
    client->listProfiles("hello");
    // The loop has not been run, so the failure arrives from inside listProfiles; a delegate must
    // be ready for that.
    ASSERT_EQ(delegate->results, std::vector<bool>{false});
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(BufferClient::kPoolType), 0);
}

TEST_F(BufferTest, FindsTheAccountsTwitterProfileIgnoringCaseThenPostsTheUpdate) {
    signIn();
    server.route("GET", "/1/profiles.json", Reply::json(kProfiles));
    server.route("POST", "/1/updates/create.json", Reply::json(R"({"success":true,"buffer_count":1})"));
    lend()->listProfiles("Tea & cake? 100% #yes");
    ASSERT_TRUE(runUntilReported());
    EXPECT_EQ(delegate->results, std::vector<bool>{true});

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].queryParams(), (std::vector<std::pair<std::string, std::string>>{{"access_token", "tok/en+1"}}));
    EXPECT_TRUE(requests[0].header("User-Agent").value_or("").starts_with("Corvana/"));
    EXPECT_EQ(requests[1].method, "POST");
    // Compares decoded pairs, so the ampersand, question mark, percent and hash in the text must
    // survive form encoding; the order of the fields is checked as well.
    EXPECT_EQ(requests[1].formParams(), (std::vector<std::pair<std::string, std::string>>{
                                            {"text", "Tea & cake? 100% #yes"},
                                            {"access_token", "tok/en+1"},
                                            {"profile_ids[]", "p-alice"}}));
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(BufferClient::kPoolType), 0);
}

TEST_F(BufferTest, EveryOtherOutcomeEndsInFailureWithTheClientBackInThePool) {
    signIn();
    struct Case {
        const char* name;
        Reply profiles;
        // Left empty when the client should stop after the profile list; it also decides whether
        // one or two requests are expected.
        std::optional<Reply> update;
    };
    Reply cut = Reply::json(kProfiles);
    // The connection drops after 10 bytes, so the list never arrives whole.
    cut.dropAfterBytes = 10;
    // The last case answers 404 with a body claiming success, so the status has to outweigh the
    // body.
    const std::vector<Case> cases = {
        {"another user's profile only", Reply::json(R"([{"id":"x","service":"twitter","service_username":"bob"}])"), {}},
        {"matching profile without id", Reply::json(R"([{"service":"twitter","service_username":"alice"}])"), {}},
        {"empty list", Reply::json("[]"), {}},
        {"not JSON", Reply::json("<html>"), {}},
        {"status 401", Reply::text(401, "{}", "application/json"), {}},
        {"dropped", cut, {}},
        {"update says no", Reply::json(kProfiles), Reply::json(R"({"success":false})")},
        {"update 404", Reply::json(kProfiles), Reply::text(404, R"({"success":true})", "application/json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->results.clear();
        server.route("GET", "/1/profiles.json", c.profiles);
        // Without an update of its own, a case gets a route that would succeed, so a client
        // wrongly going on to post would report true and send a second request.
        server.route("POST", "/1/updates/create.json", c.update.value_or(Reply::json(R"({"success":true})")));
        // The server's count runs on through all cases, so each one is judged by the difference.
        size_t before = server.requestCount();
        lend()->listProfiles("x");
        ASSERT_TRUE(runUntilReported());
        EXPECT_EQ(delegate->results, std::vector<bool>{false});
        EXPECT_EQ(server.requestCount() - before, c.update ? 2u : 1u);
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(BufferClient::kPoolType), 0);
    }
}

TEST_F(BufferTest, AnAuthorisationErrorFailsWithoutSending) {
    server.route("POST", "/1/updates/create.json", Reply::json(R"({"success":true})"));
    auto client = lend();
    kit::UrlRequest request;
    request.url = server.url("/1/updates/create.json");
    request.method = kit::HttpMethod::Post;
    // Calls the callback directly with a ready request and an error; the request must be dropped
    // and the failure reported before the call returns.
    client->authenticationRequestFinishedWithError(BufferClient::myCustomAuth(), request,
                                                   kit::UrlError{kit::UrlErrorCode::Other, "denied", 0});
    EXPECT_EQ(delegate->results, std::vector<bool>{false});
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
