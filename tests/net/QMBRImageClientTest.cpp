/*
 * Checks the photo upload client from end to end against a local server that stands in for the
 * photo hosts and the Twitter API. User defaults choose the host, an upload builds the multipart
 * body and the Echo headers, and the reply becomes a page address or an error message that lands
 * in the delegate. Meanwhile the fixture's observer collects written and total byte counts from
 * the upload notification. Results, requests and sizes pile up over a test, so the loops find case
 * i at index i.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "model/QMBRAccount.h"
#include "net/QMBRImageClient.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

struct Result {
    bool succeeded;
    std::string text;
};

class Delegate : public QMBRImageClientDelegate {
public:
    std::vector<Result> results;
    void imageClientSucceededWithURL(QMBRImageClient&, const std::string& url) override {
        results.push_back({true, url});
    }
    void imageClientFailedWithError(QMBRImageClient&, const std::string& message) override {
        results.push_back({false, message});
    }
};

// The order is consumer secret, token secret, consumer key, token. The values must agree with what
// SetUp stores, since the server checks signatures against these.
const OAuthCredentials kCurrent{"consumer-secret", "current-secret", "consumer-key", "current-token"};

// Builds one text field with bare LF line ends, where multipart normally has CRLF; the expected
// bodies are compared byte for byte, so this matters. The value goes in as given, so a caller
// expecting an escaped value passes it escaped.
std::string lfField(const std::string& name, const std::string& value) {
    return "--0194784892923\nContent-Disposition: form-data; name=\"" + name + "\"\n\n" + value + "\n";
}

class ImageClientTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        kit::deployment::setOverride("twitter.consumerKey", "consumer-key");
        kit::deployment::setOverride("twitter.consumerSecret", "consumer-secret");
        kit::deployment::setOverride("twitter.apiBase", server.url(""));
        // The hosts all lead to the one server, so the tests tell providers apart by path and
        // body.
        for (const char* key : {"yfrog.base", "twitrpix.base", "imgly.base", "twitpic.base"}) {
            kit::deployment::setOverride(key, server.url(""));
        }
        kit::deployment::setOverride("yfrog.apiKey", "YF");
        kit::deployment::setOverride("twitrpix.apiKey", "TR");
        kit::deployment::setOverride("twitpic.apiKey", "tp/key+1");
        EXPECT_TRUE(QMBRAccount::storeToken({"current-token", "current-secret"}));
        QMBRAccount::resetSharedInstance();
        // adjustMessage gives an empty string while this default is off, and the message fields in
        // the expected bodies would then be wrong.
        kit::UserDefaults::standardUserDefaults().setBool(true, "externalMessage");
        image = kit::Image::blank(40, 30);
        // The expected bodies embed these bytes, so the quality has to be the one the client
        // encodes with.
        auto bytes = image->jpegData(0.9);
        jpeg.assign(bytes.begin(), bytes.end());
        sizeToken = kit::NotificationCenter::defaultCenter().addObserver(
            this, "IMAGE_UPLOAD_SIZE_UPDATE", [this](const kit::Notification& n) {
                auto client = n.object.getObject<QMBRImageClient>();
                // Inside a lambda ASSERT_TRUE leaves only the lambda: a wrong object records a
                // failure and skips the sample, but the test goes on.
                ASSERT_TRUE(client);
                sizes.emplace_back(client->bytesWritten(), client->totalBytes());
            });
    }
    void TearDown() override {
        // The observer's callback writes to members of this fixture, so it is cancelled before
        // anything is torn down.
        sizeToken.cancel();
        NetTest::TearDown();
    }
    std::shared_ptr<QMBRImageClient> lend() {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRImageClient>();
        client->setDelegate(delegate);
        return client;
    }
    // The count n runs from the start of the test, not from the last upload, which is why loops
    // pass i + 1.
    bool runUntilResults(size_t n) {
        return kit::RunLoop::main().runUntil([&] { return delegate->results.size() >= n; }, 20);
    }

    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<kit::Image> image;
    std::string jpeg;
    kit::Token sizeToken;
    std::vector<std::pair<int32_t, int32_t>> sizes;
};

TEST_F(ImageClientTest, EachProviderSendsItsEchoMultipartBody) {
    const std::string lfHeader =
        "--0194784892923\nContent-Disposition: form-data; name=\"media\";filename=\"image.jpg\"\n"
        "Content-Type: image/jpeg\n\n";
    const std::string lfEnd = "\n--0194784892923--\n";
    // An empty custom means that no upload address of the user's own is set. xmlEcho picks the XML
    // form of the verify_credentials address over the JSON one.
    struct Case {
        int64_t provider;
        std::string custom;
        std::string path;
        bool xmlEcho;
        std::string body;
    };
    // Field order, line ends and escaping are all part of the check. Provider 1 sends no message
    // and provider 3 alone uses CRLF. Providers 1 and 2 send their keys as they are, but for 4 and
    // 7 "tp/key+1" becomes "tp%2Fkey%2B1". Provider 4 without a custom address sends the same
    // request as 7; with one, the message moves ahead of the key.
    const std::vector<Case> cases = {
        {1, "", "/api/xauth_upload", true, lfField("key", "YF") + lfField("source", "Corvana") + lfHeader + jpeg + lfEnd},
        {2, "", "/2/upload.xml", false, lfField("message", "hi & bye") + lfField("api_key", "TR") + lfHeader + jpeg + lfEnd},
        {3, "", "/api/2/upload.xml", false,
         "--0194784892923\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi & bye\r\n"
         "--0194784892923\r\nContent-Disposition: form-data; name=\"media\"; filename=\"image.jpg\"\r\n"
         "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n" + jpeg + "\r\n--0194784892923--\r\n"},
        {4, server.url("/my/upload"), "/my/upload", false,
         lfField("message", "hi & bye") + lfField("key", "my%20key%2F1") + lfHeader + jpeg + lfEnd},
        {4, "", "/2/upload.xml", false, lfField("key", "tp%2Fkey%2B1") + lfField("message", "hi & bye") + lfHeader + jpeg + lfEnd},
        {7, "", "/2/upload.xml", false, lfField("key", "tp%2Fkey%2B1") + lfField("message", "hi & bye") + lfHeader + jpeg + lfEnd},
    };
    // One twitpic reply does for all cases: the address is accepted whichever provider is set.
    for (const char* path : {"/api/xauth_upload", "/2/upload.xml", "/api/2/upload.xml", "/my/upload"}) {
        server.route("POST", path, Reply::text(200, "<image><url>http://twitpic.com/abc1</url></image>", "text/xml"));
    }
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // This stays set for all cases, yet only the one with a custom address carries it, escaped as
    // "my%20key%2F1".
    defaults.setObject(kit::Value("my key/1"), "imageCustomKey");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("provider " + std::to_string(cases[i].provider) + " case " + std::to_string(i));
        defaults.setInteger(cases[i].provider, "imageProvider");
        defaults.setObject(kit::Value(cases[i].custom), "imageCustom");
        lend()->upload(*image, "hi & bye");
        ASSERT_TRUE(runUntilResults(i + 1));
        EXPECT_TRUE(delegate->results[i].succeeded);
        auto request = server.requests().at(i);
        EXPECT_EQ(request.path, cases[i].path);
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=0194784892923");
        EXPECT_EQ(request.header("Content-Length"), std::to_string(cases[i].body.size()));
        EXPECT_EQ(request.header("X-Auth-Service-Provider"),
                  server.url(cases[i].xmlEcho ? "/1.1/account/verify_credentials.xml"
                                              : "/1.1/account/verify_credentials.json"));
        // The photo host gets a signed verify_credentials header that it can replay to Twitter.
        // The upload itself is not signed, so Authorization has to be absent.
        EXPECT_TRUE(request.header("X-Verify-Credentials-Authorization").value_or("").starts_with("OAuth realm="));
        EXPECT_FALSE(request.header("Authorization").has_value());
        // Compared as a bool so that a mismatch prints the first 300 bytes instead of two whole
        // bodies with JPEG data in them.
        EXPECT_TRUE(request.body == cases[i].body) << request.body.substr(0, 300);
        // Announced once as the upload starts: nothing written yet, the JPEG's size in all.
        ASSERT_EQ(sizes.size(), i + 1);
        EXPECT_EQ(sizes[i], (std::pair<int32_t, int32_t>{0, static_cast<int32_t>(jpeg.size())}));
    }
}

TEST_F(ImageClientTest, MessageAdjustment) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // With externalMessage on, "d bob hi", the form of a direct message, comes back empty, while
    // "d " with nobody named passes unchanged.
    EXPECT_EQ(QMBRImageClient::adjustMessage("d bob hi"), "");
    EXPECT_EQ(QMBRImageClient::adjustMessage("d "), "d ");
    EXPECT_EQ(QMBRImageClient::adjustMessage("hello"), "hello");
    defaults.setBool(false, "externalMessage");
    EXPECT_EQ(QMBRImageClient::adjustMessage("hello"), "");
    // Removing the key tests an unset default apart from one stored as false; both empty the
    // message.
    defaults.removeObjectForKey("externalMessage");
    EXPECT_EQ(QMBRImageClient::adjustMessage("hello"), "");

    // TwitrPix still gets an empty message field.
    defaults.setInteger(2, "imageProvider");
    server.route("POST", "/2/upload.xml", Reply::text(200, "<response><url>http://twitrpix.com/x1</url></response>"));
    lend()->upload(*image, "hello");
    ASSERT_TRUE(runUntilResults(1));
    EXPECT_NE(server.requests().at(0).body.find(lfField("message", "")), std::string::npos);
    EXPECT_EQ(delegate->results[0].text, "http://twitrpix.com/x1");
}

TEST(ImageClientReplies, PageAddressByMarker) {
    // A reply needs a known wrapper and an address that fits it. The response form takes
    // twitrpix.com but not other.com, the image form takes even an unrelated http host but no
    // javascript: address, and the result form counts only with code 0. Spaces around the equals
    // sign of status make no difference.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"<image><url>http://twitpic.com/abc1</url></image>", "http://twitpic.com/abc1"},
        {"<image><url>http://post.ly/Zz9</url></image>", "http://post.ly/Zz9"},
        {"<image><url>http://img.ly/q</url></image>", "http://img.ly/q"},
        {"<image><url>http://pics.example.org/a/b-1.jpg</url></image>", "http://pics.example.org/a/b-1.jpg"},
        {"<image><url>javascript:alert(1)</url></image>", std::nullopt},
        {"<response><url>http://twitrpix.com/r2</url></response>", "http://twitrpix.com/r2"},
        {"<response><url>http://other.com/r2</url></response>", std::nullopt},
        {"<rsp stat=\"ok\"><mediaurl>http://yfrog.com/y3</mediaurl></rsp>", "http://yfrog.com/y3"},
        {"<rsp stat=\"ok\"><mediaurl>http://yfrog.us/v/1</mediaurl></rsp>", "http://yfrog.us/v/1"},
        {"<rsp status = \"ok\"><mediaurl>http://twitgoo.com/g4</mediaurl></rsp>", "http://twitgoo.com/g4"},
        {"<rsp status=\"ok\"><mediaurl>http://pic.gd/p5</mediaurl></rsp>", "http://pic.gd/p5"},
        {"<result code=\"0\"><url>http://moby.to/m6</url></result>", "http://moby.to/m6"},
        {"<result code=\"1\"><url>http://moby.to/m6</url></result>", std::nullopt},
        {"<PlixiResponse><MediaUrl>http://plixi.com/p/7</MediaUrl></PlixiResponse>", "http://plixi.com/p/7"},
        {"{\"id\":1}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [reply, expected] : cases) {
        EXPECT_EQ(QMBRImageClient::pageAddressFromReply(reply), expected) << reply;
    }
}

TEST_F(ImageClientTest, StatusesAndTransportFailures) {
    kit::UserDefaults::standardUserDefaults().setInteger(1, "imageProvider");
    const std::string ok = "<rsp stat=\"ok\"><mediaurl>http://yfrog.com/y3</mediaurl></rsp>";
    Reply cut = Reply::text(200, ok);
    // The connection ends after five bytes of the reply, so a status of 200 does not save it: a
    // truncated reply counts as a transport failure.
    cut.dropAfterBytes = 5;
    // The same body succeeds with 201 and fails with 202, so the status is judged before the text.
    // Unknown content is reported only for an accepted status.
    const std::vector<std::pair<Reply, Result>> cases = {
        {Reply::text(201, ok), {true, "http://yfrog.com/y3"}},
        {Reply::text(202, ok), {false, "Authentication error"}},
        {Reply::text(200, "<html>busy</html>"), {false, "Provider responded with unknown content"}},
        {cut, {false, "Failed to upload"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Routing the same path again replaces the reply of the case before.
        server.route("POST", "/api/xauth_upload", cases[i].first);
        lend()->upload(*image, "");
        ASSERT_TRUE(runUntilResults(i + 1));
        EXPECT_EQ(delegate->results[i].succeeded, cases[i].second.succeeded);
        EXPECT_EQ(delegate->results[i].text, cases[i].second.text);
        // The client has to be back in the pool after failures as well as after the success.
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(QMBRImageClient::kPoolType), 0);
    }
}

TEST_F(ImageClientTest, ACustomHostOverPlainHttpNeverSeesTheEcho) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(4, "imageProvider");
    defaults.setObject(kit::Value("http://photos.example/upload"), "imageCustom");
    lend()->upload(*image, "x");
    ASSERT_TRUE(runUntilResults(1));
    // The refusal reaches the delegate as the general upload error, the same text a broken
    // connection gives.
    EXPECT_EQ(delegate->results[0].text, "Failed to upload");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ImageClientTest, AvatarUploadIsSignedAndReportsProgress) {
    server.setOAuthCredentials(kCurrent);
    server.route("POST", "/1.1/account/update_profile_image.json", Reply::json(R"({"id":1})"), true);
    auto big = kit::Image::blank(600, 600);
    // Neighbouring pixels differ strongly, which JPEG compresses badly, so the body is much larger
    // than a blank image's. The sum can outgrow 24 bits, and the mask keeps it out of the alpha
    // byte: x = 1, y = 0 gives 7919, so the pixel is 0xFF001EEF.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x) big->setPixel(x, y, 0xFF000000u | uint32_t((x * 7919 + y * 104729) & 0xFFFFFF));
    lend()->uploadAvatar(*big);
    ASSERT_TRUE(runUntilResults(1));
    // Twitter's JSON reply is none of the photo hosts' forms.
    EXPECT_EQ(delegate->results[0].text, "Provider responded with unknown content");
    auto request = server.requests().at(0);
    EXPECT_TRUE(server.verifyOAuth(request));
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=0194784892923");
    EXPECT_TRUE(request.body.starts_with(
        "--0194784892923\r\nContent-Disposition: form-data; name=\"image\"; filename=\"avatar.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n"));
    EXPECT_TRUE(request.body.ends_with("\r\n--0194784892923--\r\n"));
    // Calling back() on an empty vector is undefined, so the test stops here if no progress was
    // announced.
    ASSERT_FALSE(sizes.empty());
    // The written count may repeat from one notification to the next but must not fall.
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_GE(sizes[i].first, sizes[i - 1].first);
    // The total here is the whole multipart body, wrapping included, whereas the photo host
    // uploads announce the size of the JPEG alone. Both numbers meet at the end.
    EXPECT_EQ(sizes.back(), (std::pair<int32_t, int32_t>{static_cast<int32_t>(request.body.size()),
                                                         static_cast<int32_t>(request.body.size())}));
}

TEST(ImageClientHelpers, UrlencodeReplacesTheListedCharacters) {
    // Space and percent sign are not on the list and pass through, so the output is not fully
    // escaped, and a %20 already in the text is not escaped a second time.
    EXPECT_EQ(QMBRImageClient::urlencode(";/?:@&=+$,[]#!'()* a%"),
              "%3B%2F%3F%3A%40%26%3D%2B%24%2C%5B%5D%23%21%27%28%29%2A a%");
}

}  // namespace
