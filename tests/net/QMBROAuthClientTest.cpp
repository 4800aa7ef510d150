/*
 * Checks how requests to Twitter are signed and where those signatures may go, by running the
 * client against a local server whose helper can verify OAuth headers. A client signs with the
 * token of the account row set through setUserId, or else with the current account's, and the
 * recording subclass keeps each outcome for the test to read once the run loop has turned. Further
 * tests cover the Echo headers for photo hosts, unsigned requests, loans from the shared pool and
 * a separate signer that only produces header text. The token source belongs to the class, not to
 * one client, so the fixture sets it before each test and clears it after.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Url.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRSessionRequestSigner.h"
#include "net/QMBRTwitterClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

const OAuthCredentials kCurrent{"consumer-secret", "current-secret", "consumer-key", "current-token"};
// Only the token half differs from kCurrent, so a signature that verifies with one and not the
// other shows which account signed.
const OAuthCredentials kOther{"consumer-secret", "other-secret", "consumer-key", "other-token"};

using RecordingOAuthClient = Recording<QMBROAuthClient>;

class OAuthTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        QMBRAccount::storeToken({"current-token", "current-secret"});
        QMBRAccount::resetSharedInstance();
        // Other accounts by row id; the account model's table lookup is tested with the model.
        QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                             return rowId == "2" ? kit::OAuthToken{"other-token", "other-secret"}
                                                                 : kit::OAuthToken{};
                                         }});
    }
    void TearDown() override {
        // Without this the fixture's lambda would go on answering in whatever test runs next.
        QMBROAuthClient::setTokenSource({});
        NetTest::TearDown();
    }
    std::shared_ptr<RecordingOAuthClient> client = std::make_shared<RecordingOAuthClient>();
};

Reply ok() { return Reply::text(200, "{}", "application/json"); }

TEST_F(OAuthTest, SignedGetWithQueryAndPostWithFormBodyVerifyWithTheCurrentAccountsToken) {
    server.setOAuthCredentials(kCurrent);
    server.route("GET", "/1.1/statuses/home_timeline.json", ok(), true);
    server.route("POST", "/1.1/statuses/update.json", ok(), true);

    // Query parameters are part of an OAuth signature. They are decoded and encoded again for it,
    // so the "1%202" here would expose an escape handled once too often or not at all.
    client->requestGET(server.url("/1.1/statuses/home_timeline.json?count=200&since_id=1%202"));
    ASSERT_TRUE(client->runUntilFinished());
    // The parameters of a form body are signed too. An unescaped & would end the status value
    // early, and a bare % would read as the start of an escape.
    client->requestPOST(server.url("/1.1/statuses/update.json"),
                        std::string("status=") + kit::url::escapeComponent("Hello, wörld! 100% & more"));
    // Successes add up over the client's life, so the second wait counts to two.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return client->successes.size() == 2; }, 20));

    for (const auto& s : client->successes) EXPECT_EQ(s.status, 200);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].formParams().at(0).second, "Hello, wörld! 100% & more");
    // Signed requests do not carry the app's own User-Agent, unlike the unsigned GET tested
    // further down.
    for (const auto& r : requests) EXPECT_FALSE(r.header("User-Agent").value_or("").starts_with("Corvana/"));
}

TEST_F(OAuthTest, UserIdSignsOneRequestWithThatAccountsTokenThenTheCurrentOneAgain) {
    server.route("GET", "/1.1/favorites/create.json", ok());
    client->setUserId("2");
    client->requestGET(server.url("/1.1/favorites/create.json"));
    ASSERT_TRUE(client->runUntilFinished());
    // The row id is good for one request. It is empty again once that has finished, so the next
    // request falls back to the current account.
    EXPECT_EQ(client->userId(), "");
    client->requestGET(server.url("/1.1/favorites/create.json"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return client->successes.size() == 2; }, 20));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(FakeServer::verifyOAuth(requests[0], kOther));
    EXPECT_TRUE(FakeServer::verifyOAuth(requests[1], kCurrent));
    // The negative check shows that verification really tells the two accounts apart.
    EXPECT_FALSE(FakeServer::verifyOAuth(requests[1], kOther));
}

TEST_F(OAuthTest, AnotherAccountsRowInTheDatabaseSignsItsRequest) {
    // The real path: the accounts row and its keychain secret, looked up by row id.
    QMBROAuthClient::setTokenSource({});
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    auto row = QMBRDatabase::insertAccount("other", {"other-token", "other-secret"});
    ASSERT_TRUE(row);
    server.setOAuthCredentials(kOther);
    server.route("POST", "/1.1/statuses/retweet/5.json", ok(), true);

    // The row id comes back as a number, while setUserId takes text.
    client->setUserId(std::to_string(*row));
    client->requestPOST(server.url("/1.1/statuses/retweet/5.json"), "trim_user=1");
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->successes.size(), 1u);
    EXPECT_EQ(client->successes[0].status, 200);
    EXPECT_TRUE(FakeServer::verifyOAuth(server.requests().at(0), kOther));
}

TEST_F(OAuthTest, CancelEndsTheRequestForAnotherAccountToo) {
    client->setUserId("2");
    client->cancel();
    // A row id left behind by a cancelled request would sign the client's next one with the wrong
    // account.
    EXPECT_EQ(client->userId(), "");
    EXPECT_EQ(client->tokenForRequest().key, "current-token");
}

TEST_F(OAuthTest, CredentialsGoOnlyToTheTwitterHostsOverASecureTransport) {
    // Same server, but not the host the API base names: refused before anything is sent.
    std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/1.1/statuses/home_timeline.json";
    // The API base names the server by its numeric address and this URL says localhost, so the
    // check goes by the host as written and not by where it leads.
    client->requestGET(elsewhere);
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->failures.size(), 1u);
    ASSERT_TRUE(client->failures[0].has_value());
    EXPECT_EQ(server.requestCount(), 0u);

    EXPECT_FALSE(QMBRServiceHosts::mayCarryTwitterCredentials("http://api.twitter.com/1.1/x.json"));
    // A host that merely begins with api.twitter.com has to be refused.
    EXPECT_FALSE(QMBRServiceHosts::mayCarryTwitterCredentials("https://api.twitter.com.evil.example/1.1/x.json"));
    kit::deployment::setOverride("twitter.apiBase", "https://api.twitter.com");
    EXPECT_TRUE(QMBRServiceHosts::mayCarryTwitterCredentials("https://api.twitter.com/1.1/x.json"));
    // The allowed hosts follow the settings as they are at the time of the call, so a proxy counts
    // as a Twitter host as soon as it is stored.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("https://proxy.example/tw"), "proxyTwitter");
    EXPECT_TRUE(QMBRServiceHosts::mayCarryTwitterCredentials("https://proxy.example/tw/1.1/x.json"));
    // The same URL is asked about before and after proxySearch is set, so that setting alone turns
    // the answer from no to yes.
    EXPECT_FALSE(QMBRServiceHosts::mayCarryTwitterCredentials("https://search-proxy.example/1.1/search/tweets.json"));
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("https://search-proxy.example/"), "proxySearch");
    EXPECT_TRUE(QMBRServiceHosts::mayCarryTwitterCredentials("https://search-proxy.example/1.1/search/tweets.json"));

    auto echo = std::make_shared<RecordingOAuthClient>();
    // The Echo header is a credential as well, so a photo host over plain http is turned down like
    // any other.
    echo->requestPOSTEcho("http://photos.example/upload", std::string("a=1"));
    ASSERT_TRUE(echo->runUntilFinished());
    EXPECT_EQ(echo->failures.size(), 1u);
}

TEST_F(OAuthTest, EchoHeaderTextHasTheFieldsInOrderAndSignsVerifyCredentials) {
    std::string first = client->getCustomRequestSignature(server.url("/dm/photo.jpg"));
    std::string second = client->getCustomRequestSignature(server.url("/dm/photo.jpg"));
    // Each call draws a new nonce, so even two signatures for the same URL differ.
    EXPECT_NE(first, second);
    // The realm is the root of the server although the URL passed in has a path. Escaping it keeps
    // its dots literal in the pattern. The nonce has the shape of a UUID in capitals: 36
    // characters, hex digits and dashes.
    auto order = kit::Regex::compile(
        "^OAuth realm=\"" + kit::Regex::escapedPattern(server.url("/")) +
        "\", oauth_consumer_key=\"consumer-key\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_token=\"current-token\", oauth_timestamp=\"[0-9]+\", oauth_nonce=\"[0-9A-F-]{36}\", "
        "oauth_version=\"1.0\", oauth_signature=\"[A-Za-z0-9%]+\"$");
    ASSERT_TRUE(order);
    EXPECT_TRUE(order->matchesEntirely(first)) << first;

    server.route("POST", "/upload", ok());
    client->requestPOSTEcho(server.url("/upload"), std::string("media=x"));
    ASSERT_TRUE(client->runUntilFinished());
    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("X-Auth-Service-Provider"), QMBRServiceHosts::verifyCredentialsURL());
    EXPECT_FALSE(sent.header("Authorization").has_value());
    auto echo = sent.header("X-Verify-Credentials-Authorization");
    ASSERT_TRUE(echo);
    // What the service replays: a GET of verify_credentials carrying the Echo as its Authorization.
    RecordedRequest replay;
    replay.method = "GET";
    replay.target = replay.path = "/1.1/account/verify_credentials.json";
    // The signature covers the full URL, but the target holds only the path. The Host header
    // supplies the rest, and another host or port would fail the check.
    replay.headers = {{"Authorization", *echo}, {"Host", "127.0.0.1:" + std::to_string(server.port())}};
    EXPECT_TRUE(FakeServer::verifyOAuth(replay, kCurrent));
}

TEST_F(OAuthTest, MultipartAndUnsignedBuildersSetTheirHeaders) {
    server.route("POST", "/upload", ok());
    server.route("GET", "/a b", ok());
    // Each builder gets a client of its own and runs to its end before the next starts, so r[0] to
    // r[3] below follow the order of these calls.
    auto run = [&](const std::function<void(RecordingOAuthClient&)>& start) {
        auto c = std::make_shared<RecordingOAuthClient>();
        start(*c);
        EXPECT_TRUE(c->runUntilFinished());
    };
    run([&](RecordingOAuthClient& c) { c.requestPOSTEchoData(server.url("/upload"), std::string()); });
    run([&](RecordingOAuthClient& c) { c.requestPOSTEchoUnderscore(server.url("/upload"), std::string("xyz")); });
    run([&](RecordingOAuthClient& c) { c.requestPOSTNoSign(server.url("/upload"), std::string("--0194784892923--")); });
    run([&](RecordingOAuthClient& c) { c.requestGETNoSign(server.url("/a b")); });

    auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    const std::string multipart = "multipart/form-data; boundary=0194784892923";
    EXPECT_EQ(r[0].header("Content-Type"), multipart);
    // An empty body still announces its length.
    EXPECT_EQ(r[0].header("Content-Length"), "0");
    EXPECT_TRUE(r[0].header("X-Verify-Credentials-Authorization"));
    // This variant spells both Echo headers in lower case with underscores, for hosts that expect
    // them so.
    EXPECT_TRUE(r[1].header("x_verify_credentials_authorization"));
    EXPECT_EQ(r[1].header("x_auth_service_provider"), QMBRServiceHosts::verifyCredentialsURL());
    EXPECT_EQ(r[1].header("Content-Length"), "3");
    EXPECT_EQ(r[2].header("Content-Type"), multipart);
    EXPECT_FALSE(r[2].header("Authorization"));
    // The client escapes the bare space itself here, whereas the avatar downloader sends its URL
    // as given.
    EXPECT_EQ(r[3].target, "/a%20b");
    EXPECT_TRUE(r[3].header("User-Agent").value_or("").starts_with("Corvana/"));
    EXPECT_FALSE(r[3].header("Authorization"));
}

TEST_F(OAuthTest, PoolLendsTheStandardClientsWhichReturnThemselves) {
    server.setOAuthCredentials(kCurrent);
    server.route("GET", "/1.1/x.json", ok(), true);
    auto& pool = QMBRHttpClientPool::sharedInstance();
    auto twitter = pool.idleClientWithType<QMBRTwitterClient>(0);
    ASSERT_TRUE(twitter);
    EXPECT_EQ(pool.classFromType(0)->name, "QMBRTwitterClient");
    EXPECT_EQ(pool.idleClientWithType(3), nullptr);  // the avatar downloader registers itself
    twitter->requestGET(server.url("/1.1/x.json"));
    // A plain pooled client keeps no list of outcomes to wait on, so the active count falling to
    // zero marks the end.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return pool.activeClientCountWithType(0) == 0; }, 20));
    // The pool hands out the very same object again, so a returned client is reused and not
    // replaced.
    EXPECT_EQ(pool.idleClientWithType(0), twitter);
}

TEST_F(OAuthTest, SessionClientSigningReadsTheCurrentTokenAtEachSigning) {
    QMBRSessionRequestSigner signer("consumer-key", "consumer-secret");
    // With both values fixed, the header's text can be compared at either end. The signature in
    // between is left to verifyOAuth.
    signer.setFixedTimestampAndNonce("1767225600", "nonce");
    // OAuth sorts parameters by name before signing. These are given out of order, so the signer
    // has to do the sorting.
    const QMBRSessionRequestSigner::Parameters params = {{"media_id", "9"}, {"command", "FINALIZE"}};
    auto header = signer.authorizationHeader("POST", server.url("/1.1/media/upload.json"), params);
    ASSERT_TRUE(header);
    // The fields are in alphabetical order with no realm, unlike the Echo header above.
    EXPECT_TRUE(header->starts_with("OAuth oauth_consumer_key=\"consumer-key\", oauth_nonce=\"nonce\", "
                                    "oauth_signature=\""))
        << *header;
    EXPECT_TRUE(header->ends_with("oauth_timestamp=\"1767225600\", oauth_token=\"current-token\", oauth_version=\"1.0\""));

    RecordedRequest sent;
    sent.method = "POST";
    sent.target = sent.path = "/1.1/media/upload.json";
    sent.body = "media_id=9&command=FINALIZE";
    // Body parameters count towards an OAuth signature only with this form content type, so
    // leaving it out would fail the check. Authorization stays first because the second half of
    // the test replaces headers[0].
    sent.headers = {{"Authorization", *header},
                    {"Content-Type", "application/x-www-form-urlencoded"},
                    {"Host", "127.0.0.1:" + std::to_string(server.port())}};
    EXPECT_TRUE(FakeServer::verifyOAuth(sent, kCurrent));

    // The signer is the same object and the shared account is not reset, so the new token can only
    // come from a fresh read at signing.
    QMBRAccount::storeToken({"other-token", "other-secret"});
    auto switched = signer.authorizationHeader("POST", server.url("/1.1/media/upload.json"), params);
    sent.headers[0].second = *switched;
    EXPECT_TRUE(FakeServer::verifyOAuth(sent, kOther));
}

}  // namespace
