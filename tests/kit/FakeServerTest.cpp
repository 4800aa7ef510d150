/*
 * Checks the fake server's OAuth 1.0 signature verification, first on hand-built requests and then
 * over real HTTP on loopback. Published examples with known signatures must verify, and altered
 * copies of one of them must not. The last test gives a running server its credentials and a
 * protected route, sends requests through an HTTP client, and then reads back what the server
 * recorded. Requests built by hand and requests recorded by the server have the same type, so both
 * go through the same verification.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/FakeServer.h"

using corvana::testing::FakeServer;
using corvana::testing::OAuthCredentials;
using corvana::testing::RecordedRequest;
using corvana::testing::Reply;

namespace {

// Builds a request in the form the server records, without any network. The target is kept whole
// and also split at the first question mark: "/photos?file=vacation.jpg&size=original" gives the
// path "/photos" and the query "file=vacation.jpg&size=original".
RecordedRequest signedRequest(std::string method, std::string scheme, std::string host, std::string target,
                              std::string authorization, std::string body = {}) {
    RecordedRequest r;
    r.method = std::move(method);
    r.scheme = std::move(scheme);
    r.target = std::move(target);
    size_t q = r.target.find('?');
    // Without a question mark q is npos, so substr takes the whole target as the path and the
    // query stays empty, as for "/token".
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    // The order matters to the tests below: the host change edits headers[0], and the content type
    // change edits the last header.
    r.headers = {{"Host", std::move(host)}, {"Authorization", std::move(authorization)}};
    // OAuth signs body parameters only when the body is form encoded, so without this header the
    // status text would be missing from the signature of the Twitter example.
    if (!body.empty()) r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    r.body = std::move(body);
    return r;
}

// The worked example of the Twitter API documentation ("Creating a signature").
RecordedRequest twitterExample() {
    return signedRequest(
        "POST", "https", "api.twitter.com", "/1.1/statuses/update.json?include_entities=true",
        "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\", "
        "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\", "
        "oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"1318622958\", oauth_token=\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\", "
        "oauth_version=\"1.0\"",
        "status=Hello%20Ladies%20%2b%20Gentlemen%2c%20a%20signed%20OAuth%20request%21");
}
// The order is consumer secret, token secret, consumer key, token. The two secrets form the
// signing key; the other two are compared with what the Authorization header names.
const OAuthCredentials twitterCredentials{"kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc",
                                          "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE", "xvz1evFS4wEEPTGEFPHBog",
                                          "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"};

// RFC 5849 section 1.2: the protected photo request.
const char* kPhotosAuthorization =
    "OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"nnpp935s01sl7vtp\", "
    "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", oauth_nonce=\"chapoH\", "
    "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"";
const OAuthCredentials photosCredentials{"kd24iq12o263ja94", "pfsferu6ol9j7j98", "dpx95u4j0o4d8s18",
                                         "nnpp935s01sl7vtp"};

// The parameters of the query, the header and the body are merged and sorted by name, so
// include_entities comes first and status last; oauth_signature itself is left out. Values are
// decoded and then encoded afresh: the body's "%2b" becomes "+", then "%2B", and "%252B" once the
// whole parameter string is encoded.
TEST(FakeServerOAuth, BaseStringOfTheDocumentedExample) {
    EXPECT_EQ(FakeServer::oauthSignatureBaseString(twitterExample()),
              "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%26"
              "oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26"
              "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26"
              "oauth_token%3D379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd%26oauth_version%3D1.0%26"
              "status%3DHello%2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521");
}

// The photo request names port 80, which is the default for http and must be dropped from the
// signed address. The realm is not signed either, while the token request's oauth_verifier is,
// although it belongs to no fixed set of parameters.
TEST(FakeServerOAuth, DocumentedSignaturesVerify) {
    struct Case {
        const char* name;
        RecordedRequest request;
        OAuthCredentials credentials;
    } cases[] = {
        {"twitter update", twitterExample(), twitterCredentials},
        {"rfc photos", signedRequest("GET", "http", "photos.example.net:80", "/photos?file=vacation.jpg&size=original",
                                     kPhotosAuthorization),
         photosCredentials},
        {"rfc token", signedRequest("POST", "https", "photos.example.net", "/token",
                                    "OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", "
                                    "oauth_token=\"hh8y41x9cueuliin\", oauth_signature_method=\"HMAC-SHA1\", "
                                    "oauth_timestamp=\"137131201\", oauth_nonce=\"walatlh\", "
                                    "oauth_verifier=\"hfdp7dh39dks9884\", "
                                    "oauth_signature=\"gKgrFCywp7rO0OXSjdot%2FIHF7IU%3D\""),
         {"kd24iq12o263ja94", "hdhd0244k9j7ao03", "", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FakeServer::verifyOAuth(c.request, c.credentials)) << c.name;
    }
}

// The cases with another expected token or consumer leave the request and both secrets intact, so
// the signature still matches; they fail only if the names in the header are compared with the
// credentials too.
TEST(FakeServerOAuth, AnyChangeToWhatWasSignedFails) {
    struct Case {
        const char* name;
        std::function<void(RecordedRequest&, OAuthCredentials&)> change;
    } cases[] = {
        {"body", [](RecordedRequest& r, OAuthCredentials&) { r.body += "x"; }},
        {"query", [](RecordedRequest& r, OAuthCredentials&) { r.target += "&extra=1"; r.query += "&extra=1"; }},
        {"method", [](RecordedRequest& r, OAuthCredentials&) { r.method = "PUT"; }},
        {"host", [](RecordedRequest& r, OAuthCredentials&) { r.headers[0].second = "api.example.com"; }},
        {"token secret", [](RecordedRequest&, OAuthCredentials& c) { c.tokenSecret = "other"; }},
        {"expected token", [](RecordedRequest&, OAuthCredentials& c) { c.token = "someone-else"; }},
        {"expected consumer", [](RecordedRequest&, OAuthCredentials& c) { c.consumerKey = "other-app"; }},
        {"unsigned", [](RecordedRequest& r, OAuthCredentials&) { r.headers.pop_back(); }},
        {"not form encoded", [](RecordedRequest& r, OAuthCredentials&) { r.headers.back().second = "text/plain"; }},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case keep one change from causing the failure of the next.
        RecordedRequest request = twitterExample();
        OAuthCredentials credentials = twitterCredentials;
        c.change(request, credentials);
        EXPECT_FALSE(FakeServer::verifyOAuth(request, credentials)) << c.name;
    }
}

TEST(FakeServerOAuth, RouteRejectsUnsignedRequestsWith401AndRecordsEverything) {
    FakeServer server;
    server.setOAuthCredentials(photosCredentials);
    // The last argument makes the route demand a valid signature, checked against the credentials
    // set above.
    server.route("GET", "/photos", Reply::json("{\"photo\":1}"), true);
    httplib::Client client("127.0.0.1", server.port());

    // The Host header is given explicitly because the signature covers the host. The client's own
    // value would name the loopback address and port, and the documented signature would not
    // match.
    auto good = client.Get("/photos?file=vacation.jpg&size=original",
                           {{"Host", "photos.example.net"}, {"Authorization", kPhotosAuthorization}});
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(good->body, "{\"photo\":1}");

    // The same request without its Authorization header gets 401 in place of the route's reply.
    auto unsigned_ = client.Get("/photos?file=vacation.jpg&size=original", {{"Host", "photos.example.net"}});
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 401);
    auto unknown = client.Get("/nowhere");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    // The client sends one request after another, so the indexes below follow that order: signed,
    // refused, unrouted. The refused and the unrouted request are recorded as well.
    ASSERT_TRUE(server.waitForRequests(3));
    auto seen = server.requests();
    // Called on the server, the check uses the credentials set on it, so a recorded request can be
    // verified again later.
    EXPECT_TRUE(server.verifyOAuth(seen[0]));
    EXPECT_FALSE(server.verifyOAuth(seen[1]));
    EXPECT_EQ(seen[0].queryParams(),
              (std::vector<std::pair<std::string, std::string>>{{"file", "vacation.jpg"}, {"size", "original"}}));
    EXPECT_EQ(seen[2].path, "/nowhere");
}

}  // namespace
