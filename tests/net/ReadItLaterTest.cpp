/*
 * Checks the ReadItLater requests and the storage of its login against a local server. A static
 * call such as save starts a request and the delegate receives one reply text and one error text,
 * where an empty error means success. The tests hold the request object only weakly, which lets
 * them see that it goes away once its work is done. The last test leaves the network aside and
 * follows the password from the user defaults into the keychain.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/system/Keychain.h"
#include "net/ReadItLater.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/BlockedWrites.h"

using namespace corvana::testing;

namespace {

// One callback as received. The kind tells which of the three methods was called, since they share
// the same two string arguments.
struct Call {
    std::string kind;
    std::string reply;
    std::string error;
};

class Delegate : public ReadItLaterDelegate {
public:
    std::vector<Call> calls;
    void readItLaterLoginFinishedError(const std::string& r, const std::string& e) override {
        calls.push_back({"login", r, e});
    }
    void readItLaterSignupFinishedError(const std::string& r, const std::string& e) override {
        calls.push_back({"signup", r, e});
    }
    void readItLaterSaveFinishedError(const std::string& r, const std::string& e) override {
        calls.push_back({"save", r, e});
    }
};

// Answers only login: a save goes unheard.
class LoginOnly : public ReadItLaterDelegate {
public:
    int logins = 0;
    void readItLaterLoginFinishedError(const std::string&, const std::string&) override { ++logins; }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

class PocketTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("pocket.base", server.url(""));
        kit::deployment::setOverride("pocket.apiKey", "KEY");
    }
    // The overrides are set through free functions and are not held by the fixture, so they are
    // cleared here to keep them out of later tests.
    void TearDown() override {
        kit::deployment::clearOverrides();
        NetTest::TearDown();
    }
    // The number is the total since the test began, not the number of new calls, so successive
    // waits pass 1, 2, 3. It returns false when the limit of 20 runs out first.
    bool runUntilCalls(size_t n) {
        return kit::RunLoop::main().runUntil([&] { return delegate->calls.size() >= n; }, 20);
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(PocketTest, SaveSendsCredentialsThenExactlyTheParameterPairs) {
    server.route("POST", "/v2/add", Reply::text(200, "200 OK"));
    // The weak pointer keeps nothing alive, so the request has to survive until its callback
    // without help from the test. The arguments hold characters with a meaning in form bodies: a
    // bare & would split the password, and an unescaped %41 would be decoded to the letter A.
    std::weak_ptr<ReadItLater> object =
        ReadItLater::save("http://ex.com/a?b=1&c=2", "Fish & chips 38% #1 +é", delegate, "me+1", "p&ss%41");
    ASSERT_TRUE(runUntilCalls(1));
    EXPECT_EQ(delegate->calls[0].kind, "save");
    EXPECT_EQ(delegate->calls[0].reply, "200 OK");
    EXPECT_EQ(delegate->calls[0].error, "");
    // The callback may still be on its way out of the object when the wait ends, so the loop is
    // drained before the object is expected to be gone.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(object.expired());

    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("User-Agent"), "Corvana iPhone");
    EXPECT_EQ(request.formParams(), (Pairs{{"apikey", "KEY"},
                                           {"username", "me+1"},
                                           {"password", "p&ss%41"},
                                           {"url", "http://ex.com/a?b=1&c=2"},
                                           {"title", "Fish & chips 38% #1 +é"}}));
    // The service's escaping list: the digits 3 and 8 go as escapes too.
    EXPECT_NE(request.body.find("title=Fish%20%26%20chips%20%33%38%25%20%231%20%2B%C3%A9"), std::string::npos)
        << request.body;
}

TEST_F(PocketTest, StatusIdAddsARefIdAndMethodsPickTheirCallback) {
    server.route("POST", "/v2/add", Reply::text(200, "ok"));
    server.route("POST", "/v2/auth", Reply::text(200, "ok"));
    server.route("POST", "/v2/signup", Reply::text(200, "ok"));
    ReadItLater::save("http://ex.com/", "T", delegate, "u", "p", "12345");
    // Waiting after each call keeps one request in flight at a time, so the indexes of the calls
    // and of the recorded requests match the order below.
    ASSERT_TRUE(runUntilCalls(1));
    ReadItLater::authWithUsername("u", "p", delegate);
    ASSERT_TRUE(runUntilCalls(2));
    ReadItLater::signupWithUsername("u", "p", delegate);
    ASSERT_TRUE(runUntilCalls(3));
    EXPECT_EQ(delegate->calls[1].kind, "login");
    EXPECT_EQ(delegate->calls[2].kind, "signup");
    auto requests = server.requests();
    // The comparison covers order too: ref_id goes after the credentials and before the url.
    EXPECT_EQ(requests[0].formParams(), (Pairs{{"apikey", "KEY"},
                                               {"username", "u"},
                                               {"password", "p"},
                                               {"ref_id", "12345"},
                                               {"url", "http://ex.com/"},
                                               {"title", "T"}}));
    EXPECT_EQ(requests[1].path, "/v2/auth");
    EXPECT_EQ(requests[1].formParams(), (Pairs{{"apikey", "KEY"}, {"username", "u"}, {"password", "p"}}));
}

TEST_F(PocketTest, FailuresCarryAnErrorTextSoNoneReadsAsSuccess) {
    Reply withHeader = Reply::text(401, "denied");
    withHeader.headers = {{"X-Error", "Invalid username or password"}};
    Reply cut = Reply::text(200, "0123456789");
    cut.dropAfterBytes = 2;
    // The X-Error header supplies the text when there is one, ahead of the body "denied". Without
    // it the text is made from the status number.
    const std::vector<std::pair<Reply, std::string>> cases = {
        {withHeader, "Invalid username or password"},
        {Reply::text(503, ""), "The service answered with status 503"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        server.route("POST", "/v2/add", cases[i].first);
        ReadItLater::save("http://ex.com/", "T", delegate, "u", "p");
        ASSERT_TRUE(runUntilCalls(i + 1));
        EXPECT_EQ(delegate->calls[i].error, cases[i].second);
    }
    server.route("POST", "/v2/add", cut);
    ReadItLater::save("http://ex.com/", "T", delegate, "u", "p");
    ASSERT_TRUE(runUntilCalls(3));
    // The text of a broken connection comes from the transport, so the test asks only that it is
    // not empty.
    EXPECT_FALSE(delegate->calls[2].error.empty());
}

TEST_F(PocketTest, ADelegateWithoutTheCallbackHearsNothingAndTheObjectStillGoes) {
    server.route("POST", "/v2/add", Reply::text(200, "ok"));
    auto loginOnly = std::make_shared<LoginOnly>();
    std::weak_ptr<ReadItLater> object = ReadItLater::save("http://ex.com/", "T", loginOnly, "u", "p");
    // No callback will come to wait for, so the end of the object serves as the signal. The
    // request count below shows that the save was really sent.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return object.expired(); }, 20));
    EXPECT_EQ(loginOnly->logins, 0);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(PocketTest, StoredLoginKeepsThePasswordInTheKeychainAndMovesAnOldOne) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setObject(kit::Value("legacy-pw"), "ReadItLaterPassword");
    defaults.setObject(kit::Value("olduser"), "ReadItLaterUsername");
    // The first read returns the old password and removes it from the defaults. The second read
    // gives the same value, which by then can only come from its new place.
    EXPECT_EQ(ReadItLater::storedPassword(), "legacy-pw");
    EXPECT_FALSE(defaults.stringForKey("ReadItLaterPassword").has_value());
    EXPECT_EQ(ReadItLater::storedPassword(), "legacy-pw");

    EXPECT_TRUE(ReadItLater::storeCredentials("me", "new-pw"));
    EXPECT_FALSE(defaults.stringForKey("ReadItLaterPassword").has_value());
    server.route("POST", "/v2/add", Reply::text(200, "ok"));
    // Without a user name and password the stored login is used. In the form it takes positions 1
    // and 2, behind the apikey.
    ReadItLater::save("http://ex.com/", "T", delegate);
    ASSERT_TRUE(runUntilCalls(1));
    auto params = server.requests().at(0).formParams();
    EXPECT_EQ(params.at(1), (std::pair<std::string, std::string>{"username", "me"}));
    EXPECT_EQ(params.at(2), (std::pair<std::string, std::string>{"password", "new-pw"}));

    // A login that cannot be saved says so, and the saved one stays whole.
    blockWrites(defaults.filePath());
    // The defaults file can no longer be written. Storing must therefore leave the old password in
    // place too, or user "me" would be paired with the password of "other".
    EXPECT_FALSE(ReadItLater::storeCredentials("other", "other-pw"));
    EXPECT_EQ(ReadItLater::storedUsername(), "me");
    EXPECT_EQ(ReadItLater::storedPassword(), "new-pw");
}

}  // namespace
