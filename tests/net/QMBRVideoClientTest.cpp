/*
 * Drives QMBRVideoClient against a local server and compares the request bodies, headers and
 * delegate callbacks it produces. The fixture points the four provider hosts at that one server,
 * so a request's path and body layout show which provider was picked. A test sets a provider
 * number in the user defaults, then runOne borrows a client from the shared pool, starts one
 * request, spins the main run loop until the delegate records an event, and hands back the last
 * request the server saw. Both the events and the provider setting persist through a test, so the
 * order of the steps matters.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "model/QMBRAccount.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRVideoClient.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// A delegate callback flattened to a tag and its one string, so a test can check which callback
// fired and with what in a uniform way.
struct Event {
    std::string kind;  // video, audio, token, failed
    std::string text;
};

// The four callbacks append to one vector, and runOne takes its growth as the sign that a request
// has ended. A callback that recorded nothing would leave runOne waiting until its limit.
class Delegate : public QMBRVideoClientDelegate {
public:
    std::vector<Event> events;
    void videoClientSucceededWithURL(QMBRVideoClient&, const std::string& u) override { events.push_back({"video", u}); }
    void audioClientSucceededWithURL(QMBRVideoClient&, const std::string& u) override { events.push_back({"audio", u}); }
    void videoClientAuthSucceededWithToken(QMBRVideoClient&, const std::string& t) override {
        events.push_back({"token", t});
    }
    void videoClientFailedWithError(QMBRVideoClient&, const std::string& m) override { events.push_back({"failed", m}); }
};

// Builds one text part of a multipart body whose lines end in a bare LF. Expected bodies are
// compared byte for byte, so the blank line before the value and the single newline after it both
// count.
std::string lfField(const std::string& name, const std::string& value) {
    return "--0194784892923\nContent-Disposition: form-data; name=\"" + name + "\"\n\n" + value + "\n";
}
// The same part with CR LF line ends, as the Posterous body has them. Swapping it with lfField
// makes the comparison fail even though the fields are equal.
std::string crField(const std::string& name, const std::string& value) {
    return "--0194784892923\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}
bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

// The length is given because the literal holds a NUL at index 3: built from the pointer alone,
// the string would stop at "MOV". The count is 3 letters, 3 control bytes and 6 characters for "
// bytes", 12 in all.
const std::string kMovie = std::string("MOV\0\x01\x02 bytes", 12);
// SetUp installs this reply on each upload path, so a test that looks only at the request still
// ends with a video event carrying the media_url text.
const std::string kOk = "<rsp stat=\"ok\"><media_url>http://twitvid.com/V1</media_url></rsp>";

class VideoClientTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        // With one address for the four hosts, the path tells them apart: "/" is MobyPicture,
        // "/api/xauth_upload" is yfrog, "/api2/upload.xml" is Posterous and "/api/upload" is
        // TwitVid.
        for (const char* key : {"mobypicture.apiBase", "yfrog.base", "posterous.base", "twitvid.base"}) {
            kit::deployment::setOverride(key, server.url(""));
        }
        kit::deployment::setOverride("mobypicture.apiKey", "MOBYKEY");
        kit::deployment::setOverride("yfrog.apiKey", "YF");
        kit::deployment::setOverride("corvana.webBase", "http://maker.example");
        // The token is stored before the shared account is reset, so the account built afterwards
        // can pick it up. AuthenticatedUploadPair looks for current-token in the OAuth text.
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setBool(true, "externalMessage");
        // The token upload to yfrog sends this value as its username field.
        defaults.setObject(kit::Value("alice"), "userId");
        for (const char* path : {"/", "/api/xauth_upload", "/api2/upload.xml", "/api/upload", "/api/authenticate"}) {
            server.route("POST", path, Reply::text(200, kOk));
        }
    }
    // The delegate is set on each loan, since a pooled client may come back from an earlier
    // request. In runOne the returned pointer lasts only for the statement that starts the
    // request, so the test does not own the client while it runs.
    std::shared_ptr<QMBRVideoClient> lend() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRVideoClient>();
        client->setDelegate(delegate);
        return client;
    }
    // Counts the events before the start and waits for one more, which lets a test call it
    // repeatedly. The active count must be 0 afterwards, so a finished request has to give its
    // client back to the pool. When start sends nothing, the result is an earlier request, and
    // there must have been at least one.
    RecordedRequest runOne(const std::function<void(QMBRVideoClient&)>& start) {
        size_t n = delegate->events.size();
        start(*lend());
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return delegate->events.size() > n; }, 20));
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRVideoClient::kPoolType), 0);
        return server.requests().back();
    }
    // For an upload without a token, 1 picks MobyPicture, 2 yfrog, 3 Posterous, and 0, 4 or an
    // absent key TwitVid. The upload with a token reads the number differently, as
    // AuthenticatedUploadPair shows.
    void setVideo(int64_t v) { kit::UserDefaults::standardUserDefaults().setInteger(v, "videoProvider"); }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

// The movie bytes follow this blank line directly. MobyPicture cannot share it, because its file
// field is named "i" instead of "media".
const std::string kMovHeader =
    "--0194784892923\nContent-Disposition: form-data; name=\"media\";filename=\"video.mov\"\nContent-Type: "
    "video/quicktime\n\n";

TEST_F(VideoClientTest, MobyPictureAndYFrogSendTheirKeysButNoMessage) {
    setVideo(1);
    auto moby = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "my #video"); });
    EXPECT_EQ(moby.path, "/");
    // The whole body is compared, so the absence of the message "my #video" is proved as well: one
    // extra field would break the equality.
    EXPECT_TRUE(moby.body == lfField("k", "MOBYKEY") + lfField("s", "none") + lfField("format", "xml") +
                                 "--0194784892923\nContent-Disposition: form-data; name=\"i\";filename=\"video.mov\"\n"
                                 "Content-Type: video/quicktime\n\n" + kMovie + "\n--0194784892923--\n");
    EXPECT_EQ(moby.header("X-Auth-Service-Provider"), server.url("/1.1/account/verify_credentials.json"));

    setVideo(2);
    auto yfrog = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "my #video"); });
    EXPECT_EQ(yfrog.path, "/api/xauth_upload");
    EXPECT_TRUE(yfrog.body == lfField("key", "YF") + lfField("source", "Corvana") + kMovHeader + kMovie +
                                  "\n--0194784892923--\n");
    // yfrog is given the XML form of the credentials address, while MobyPicture above is given the
    // JSON one.
    EXPECT_EQ(yfrog.header("X-Auth-Service-Provider"), server.url("/1.1/account/verify_credentials.xml"));
    // Events pile up over both runs, so index 0 is the answer to the MobyPicture upload.
    EXPECT_EQ(delegate->events[0].kind, "video");
    EXPECT_EQ(delegate->events[0].text, "http://twitvid.com/V1");
}

TEST_F(VideoClientTest, PosterousGetsTheMessageWithItsTags) {
    setVideo(3);
    auto request = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "Look #cats and #dogs!"); });
    EXPECT_EQ(request.path, "/api2/upload.xml");
    // A tag runs from its # up to the next space or the end, so "#dogs!" keeps its exclamation
    // mark. The two tags are joined by a comma and appended in the "((tag:...))" suffix, while the
    // text before it stays unchanged.
    EXPECT_TRUE(request.body.starts_with(crField("message", "Look #cats and #dogs! ((tag:cats,dogs!))") +
                                         crField("source", "Corvana") +
                                         crField("sourceLink", "http://maker.example")));
    EXPECT_TRUE(has(request.body, "name=\"media\"; filename=\"video.mov\"\r\nContent-Type: video/quicktime\r\n"
                                  "Content-Transfer-Encoding: binary\r\n\r\n" + kMovie + "\r\n--0194784892923--\r\n"));
    EXPECT_EQ(QMBRVideoClient::posterousMessage("no tags here"), "no tags here");
}

TEST_F(VideoClientTest, TwitVidCarriesTheEchoInFieldsAndHeaders) {
    // Absent or 0: the underscore header names; 4: the ordinary ones, same address and fields.
    for (std::optional<int64_t> provider : {std::optional<int64_t>(), std::optional<int64_t>(0), std::optional<int64_t>(4)}) {
        SCOPED_TRACE(provider ? std::to_string(*provider) : "absent");
        if (provider) {
            setVideo(*provider);
        } else {
            // The key is removed to reach the absent case, as storing 0 would only repeat the
            // second one.
            kit::UserDefaults::standardUserDefaults().removeObjectForKey("videoProvider");
        }
        auto request = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "hello"); });
        EXPECT_EQ(request.path, "/api/upload");
        // The comparison stops at "OAuth realm=" because an OAuth header carries a nonce, a
        // timestamp and a signature that differ between requests.
        EXPECT_TRUE(request.body.starts_with(lfField("message", "hello") +
                                             "--0194784892923\nContent-Disposition: form-data; "
                                             "name=\"x_verify_credentials_authorization\"\n\nOAuth realm="));
        EXPECT_TRUE(has(request.body, lfField("x_auth_service_provider", server.url("/1.1/account/verify_credentials.json"))));
        bool underscore = !provider || *provider == 0;
        // The left side is true only when the underscore name is present and the hyphenated one is
        // not. It has to be true for absent and 0, and false for 4.
        EXPECT_EQ(request.header("x_verify_credentials_authorization").has_value() &&
                      !request.header("X-Verify-Credentials-Authorization").has_value(),
                  underscore);
        EXPECT_TRUE(request.header(underscore ? "x_auth_service_provider" : "X-Auth-Service-Provider").has_value());
    }
}

TEST_F(VideoClientTest, AudioGoesToMobyPictureOrPosterousAndReportsByReplyForm) {
    // No soundProvider is set yet, and that selects MobyPicture, recognisable by the file field
    // "i". The message is not sent there, hence the check that "secret" is missing.
    auto moby = runOne([](QMBRVideoClient& c) { c.uploadAudio("RIFF", "d bob secret"); });
    EXPECT_TRUE(has(moby.body, "name=\"i\";filename=\"audioTweet.wav\"\nContent-Type: audio/x-wav\n\nRIFF"));
    EXPECT_FALSE(has(moby.body, "secret"));
    // A TwitVid-form reply reports a video even for audio.
    EXPECT_EQ(delegate->events.back().kind, "video");

    kit::UserDefaults::standardUserDefaults().setInteger(1, "soundProvider");
    // Replaces the default reply with the image form. That form with a post.ly address is what
    // makes the client report audio below.
    server.route("POST", "/api2/upload.xml", Reply::text(200, "<image><url>http://post.ly/A1</url></image>"));
    auto post = runOne([](QMBRVideoClient& c) { c.uploadAudio("RIFF", "hi"); });
    EXPECT_TRUE(has(post.body, "filename=\"audioTweet.wav\"\r\nContent-Type: audio/x-wav\r\n"));
    EXPECT_EQ(delegate->events.back().kind, "audio");
    EXPECT_EQ(delegate->events.back().text, "http://post.ly/A1");
}

TEST_F(VideoClientTest, ReplyFormsAndFailures) {
    setVideo(3);
    Reply cut = Reply::text(200, kOk);
    cut.dropAfterBytes = 3;
    // The replies are served on the Posterous path whatever provider their form belongs to, so the
    // reading depends on the reply and not on the setting. An image reply naming elsewhere.com is
    // refused, though the audio test accepts one naming post.ly. Status 201 fails even with a good
    // body, and a connection cut after 3 bytes gets its own text.
    const std::vector<std::pair<Reply, Event>> cases = {
        {Reply::text(200, "<result code=\"0\"><url>http://moby.to/m1</url></result>"), {"video", "http://moby.to/m1"}},
        {Reply::text(200, "<rsp stat=\"ok\"><mediaurl>http://yfrog.us/v2</mediaurl></rsp>"), {"video", "http://yfrog.us/v2"}},
        {Reply::text(200, "<image><url>http://elsewhere.com/x</url></image>"), {"failed", "Provider responded with unknown content"}},
        {Reply::text(200, "<rsp stat=\"fail\"/>"), {"failed", "Provider responded with unknown content"}},
        {Reply::text(201, kOk), {"failed", "Authentication error"}},
        {cut, {"failed", "Failed to upload"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.route("POST", "/api2/upload.xml", cases[i].first);
        runOne([](QMBRVideoClient& c) { c.upload(kMovie, ""); });
        EXPECT_EQ(delegate->events.back().kind, cases[i].second.kind);
        EXPECT_EQ(delegate->events.back().text, cases[i].second.text);
    }
}

TEST_F(VideoClientTest, AuthenticatedUploadPair) {
    setVideo(0);
    // A token counts only inside an rsp element with stat ok. Without the token the provider is
    // said to have refused, and without the rsp the content is unknown.
    const std::vector<std::pair<std::string, Event>> cases = {
        {"<rsp stat=\"ok\"><token>T0k3n</token></rsp>", {"token", "T0k3n"}},
        {"<rsp stat=\"ok\"></rsp>", {"failed", "Could not authenticate with provider"}},
        {"<token>T0k3n</token>", {"failed", "Provider responded with unknown content"}},
    };
    for (const auto& [body, expected] : cases) {
        server.route("POST", "/api/authenticate", Reply::text(200, body));
        auto request = runOne([](QMBRVideoClient& c) { c.auth(); });
        EXPECT_EQ(delegate->events.back().kind, expected.kind);
        EXPECT_EQ(delegate->events.back().text, expected.text);
        auto form = request.formParams();
        // The OAuth text travels as the single form field, not next to other parameters.
        ASSERT_EQ(form.size(), 1u);
        EXPECT_EQ(form[0].first, "x_verify_credentials_authorization");
        EXPECT_TRUE(form[0].second.starts_with("OAuth realm=\"")) << form[0].second;
        EXPECT_TRUE(has(form[0].second, "oauth_token=\"current-token\""));
    }
    // No other host has an authentication address.
    setVideo(2);
    size_t before = server.requestCount();
    // Nothing is sent here, yet the delegate must still hear a failure or runOne would wait in
    // vain. Its return value would be an older request, so it is ignored.
    runOne([](QMBRVideoClient& c) { c.auth(); });
    EXPECT_EQ(delegate->events.back().kind, "failed");
    EXPECT_EQ(server.requestCount(), before);

    // The upload with a token carries no OAuth header at all.
    setVideo(1);
    // In the upload with a token, 1 means TwitVid and 0 means yfrog, unlike the plain upload where
    // 1 is MobyPicture and 0 is TwitVid.
    auto upload = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "T0k3n", "msg"); });
    EXPECT_EQ(upload.path, "/api/upload");
    EXPECT_TRUE(upload.body.starts_with(lfField("token", "T0k3n") + lfField("message", "msg") + kMovHeader));
    EXPECT_FALSE(upload.header("Authorization").has_value());
    EXPECT_FALSE(upload.header("X-Verify-Credentials-Authorization").has_value());
    setVideo(0);
    auto yfrog = runOne([](QMBRVideoClient& c) { c.upload(kMovie, "T0k3n", "msg"); });
    EXPECT_TRUE(yfrog.body.starts_with(lfField("username", "alice") + lfField("key", "YF") + lfField("source", "Corvana")));
}

}  // namespace
