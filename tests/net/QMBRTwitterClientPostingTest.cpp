// QMBRTwitterClient: media upload (one request and in segments), alt text and direct messages.
#include "kit/foundation/Json.h"
#include "kit/graphics/Image.h"
#include "kit/testing/VirtualClock.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

using Events = std::vector<std::string>;

// The value of a multipart field, or the bytes of the file part.
std::string multipartPart(const std::string& body, const std::string& name) {
    // The closing quote is part of the marker, so asking for "media" cannot stop at the "media_id"
    // field.
    const std::string marker = "name=\"" + name + "\"";
    size_t at = body.find(marker);
    if (at == std::string::npos) return "<missing>";
    size_t start = body.find("\r\n\r\n", at);
    // The line break before the boundary belongs to the delimiter and not to the value. For the
    // value "710" with the blank line found at offset s, the content starts at s + 4, the
    // delimiter is found at s + 7, and three bytes are returned.
    size_t end = body.find("\r\n--0194784892923", start);
    if (start == std::string::npos || end == std::string::npos) return "<malformed>";
    return body.substr(start + 4, end - start - 4);
}

// Returns the first value under the key. A key that is present but empty gives "", which stays
// distinct from "<missing>".
std::string formValue(const RecordedRequest& r, const std::string& key) {
    for (const auto& [k, v] : r.formParams()) {
        if (k == key) return v;
    }
    return "<missing>";
}

// Takes a three-segment upload through INIT, APPEND, FINALIZE and one STATUS question. The clock
// is virtual, so the test can stop in the middle of the processing wait and look at the state
// there before letting time pass.
TEST_F(TwitterClientTest, ChunkedUploadSendsEverySegmentReportsProgressAndWaitsForProcessing) {
    kit::testing::VirtualClock clock;
    std::string file;
    // The letters repeat every 26 bytes, which does not divide the segment size of 1000. The
    // segments therefore start with different letters (a, m and y), and swapped or repeated
    // segments would show up when the file is put together again.
    for (int i = 0; i < 2500; ++i) file += char('a' + i % 26);
    int statusPolls = 0;
    server.route(
        "POST", "/1.1/media/upload.json",
        [](const RecordedRequest& r) {
            // INIT and FINALIZE arrive as form bodies that begin with the command, while APPEND
            // arrives as multipart. The handler has to tell the two encodings apart before it can
            // read the command.
            const std::string command = r.body.starts_with("command=") ? formValue(r, "command")
                                                                       : multipartPart(r.body, "command");
            if (command == "INIT") return Reply::json(R"({"media_id":710,"media_id_string":"710"})", 202);
            if (command == "APPEND") return Reply::text(204, "", "text/plain");
            // Reached for FINALIZE. The "pending" state with check_after_secs is what makes the
            // client wait and ask for the status instead of reporting the media id straight away.
            return Reply::json(
                R"({"media_id_string":"710","processing_info":{"state":"pending","check_after_secs":5}})");
        },
        true);
    server.route(
        "GET", "/1.1/media/upload.json",
        [&statusPolls](const RecordedRequest&) {
            ++statusPolls;
            return Reply::json(R"({"media_id_string":"710","processing_info":{"state":"succeeded"}})");
        },
        true);

    auto client = borrow();
    client->setUploadChunkSize(1000);
    client->uploadChunked(file, "video/mp4", "tweet_video");
    // Processing: the next question waits for the service's interval.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return delegate->progress.size() == 3 && kit::RunLoop::main().nextDueTime().has_value(); }, 20));
    // INIT, three APPENDs and FINALIZE have gone out. The checks that follow pin the waiting
    // state: no status question yet, nothing told to the delegate but progress, and the client
    // still out of the pool.
    EXPECT_EQ(server.requestCount(), 5u);
    EXPECT_EQ(statusPolls, 0);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(lent(), 1);
    // Matches the five seconds announced in the FINALIZE reply, so the pending question becomes
    // due.
    clock.advance(5);
    ASSERT_TRUE(runUntilEnds(1));

    EXPECT_EQ(delegate->events, (Events{"media:710", "end"}));
    // Progress is cumulative and counts bytes of the file, so the last, shorter segment ends at
    // 2500 and not at 3000.
    EXPECT_EQ(delegate->progress,
              (std::vector<std::pair<int64_t, int64_t>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].body, "command=INIT&total_bytes=2500&media_type=video%2Fmp4&media_category=tweet_video");
    std::string reassembled;
    // Request 0 is INIT, so the segments are requests 1 to 3, while segment_index counts from
    // zero.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(multipartPart(requests[i].body, "media_id"), "710");
        EXPECT_EQ(multipartPart(requests[i].body, "segment_index"), std::to_string(i - 1));
        reassembled += multipartPart(requests[i].body, "media");
    }
    EXPECT_EQ(reassembled, file);
    EXPECT_EQ(requests[4].body, "command=FINALIZE&media_id=710");
    EXPECT_EQ(requests[5].query, "command=STATUS&media_id=710");
    // Form, multipart and query requests must all carry a valid signature. The body is cut to 40
    // characters to keep a failure message readable.
    for (const auto& r : requests) EXPECT_TRUE(server.verifyOAuth(r)) << r.method << " " << r.body.substr(0, 40);
    EXPECT_EQ(lent(), 0);
}

// Segments are cut from the caller's shared bytes, which the caller may let go at once: one byte,
// exactly one segment, and a last segment that ends exactly at the file's end (no empty one after).
TEST_F(TwitterClientTest, ChunkedUploadSegmentsEndExactlyAtTheFilesEnd) {
    // FINALIZE answers without processing_info here, so the upload is complete at once and no
    // STATUS request may follow.
    server.route(
        "POST", "/1.1/media/upload.json",
        [](const RecordedRequest& r) {
            if (r.body.starts_with("command=INIT")) return Reply::json(R"({"media_id_string":"712"})", 202);
            if (r.body.starts_with("command=FINALIZE")) return Reply::json(R"({"media_id_string":"712"})", 201);
            return Reply::text(204, "", "text/plain");
        },
        true);
    struct Case {
        size_t size;
        size_t segments;
    } cases[] = {{1, 1}, {1000, 1}, {2000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A new delegate for each case lets events and progress start empty. The server keeps its
        // requests across cases, which is why the count taken next serves as an offset into the
        // list.
        delegate = std::make_shared<RecordingDelegate>();
        const size_t before = server.requestCount();
        auto bytes = std::make_shared<std::string>(c.size, '\0');
        // Stepping by 7 runs through all 256 byte values before repeating, so zero bytes and other
        // binary data are covered. A carriage return (13) is followed by 20 and not by a line
        // feed, so the content cannot imitate a multipart boundary. The second segment of the
        // 2000-byte case starts with byte 88 and so differs from the first.
        for (size_t i = 0; i < c.size; ++i) (*bytes)[i] = char(i * 7 % 256);
        // The copy has to be made before the shared bytes are moved into the upload, because the
        // pointer is empty afterwards.
        const std::string file = *bytes;
        auto client = borrow();
        client->setUploadChunkSize(1000);
        client->uploadChunked(std::move(bytes), "video/mp4");
        // The test gives up its own reference while the upload is still running, so the upload
        // must finish without the caller holding the client or the bytes.
        client.reset();
        ASSERT_TRUE(runUntilEnds(1));
        EXPECT_EQ(delegate->events, (Events{"media:712", "end"}));
        EXPECT_EQ(delegate->progress.back(), (std::pair<int64_t, int64_t>(int64_t(c.size), int64_t(c.size))));

        auto requests = server.requests();
        // The two extra requests are INIT and FINALIZE. For 2000 bytes that makes four in total,
        // and an empty third segment would make it five.
        ASSERT_EQ(requests.size(), before + c.segments + 2);
        std::string reassembled;
        for (size_t i = 0; i < c.segments; ++i) {
            const auto& append = requests[before + 1 + i];
            EXPECT_EQ(multipartPart(append.body, "segment_index"), std::to_string(i));
            EXPECT_EQ(append.header("Content-Length"), std::to_string(append.body.size()));
            EXPECT_TRUE(append.body.ends_with("\r\n--0194784892923--\r\n"));
            EXPECT_TRUE(server.verifyOAuth(append));
            reassembled += multipartPart(append.body, "media");
        }
        // Compared inside EXPECT_TRUE so that a mismatch does not print up to 2000 raw bytes.
        EXPECT_TRUE(reassembled == file);
        EXPECT_EQ(requests.back().body, "command=FINALIZE&media_id=712");
    }
}

// A "failed" state in the FINALIZE reply ends the upload with the service's own message, and no
// media id is reported.
TEST_F(TwitterClientTest, ChunkedUploadThatFailsProcessingReportsTheServicesReason) {
    server.route(
        "POST", "/1.1/media/upload.json",
        [](const RecordedRequest& r) {
            if (r.body.starts_with("command=INIT")) return Reply::json(R"({"media_id_string":"711"})");
            if (r.body.starts_with("command=FINALIZE")) {
                return Reply::json(R"({"media_id_string":"711","processing_info":{"state":"failed",)"
                                   R"("error":{"message":"Unsupported video"}}})");
            }
            return Reply::text(204, "", "text/plain");
        },
        true);
    std::string reason;
    // The recorded event says only that an error came, so this delegate also keeps the error text
    // and then forwards the call to let the event be recorded as usual. The string it points to
    // must outlive the delegate's use, and the pointer must be set before the upload starts.
    struct Reasons : RecordingDelegate {
        std::string* reason;
        void twitterClientFailedWithError(const Client& c, const std::string& e) override {
            *reason = e;
            RecordingDelegate::twitterClientFailedWithError(c, e);
        }
    };
    auto reasons = std::make_shared<Reasons>();
    reasons->reason = &reason;
    delegate = reasons;
    borrow()->uploadChunked(std::string(10, 'x'), "video/mp4");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"failedWithError", "end"}));
    EXPECT_EQ(reason, "Unsupported video");
    EXPECT_EQ(lent(), 0);
}

TEST_F(TwitterClientTest, ChunkedUploadRefusedByTheServiceShowsTheToast) {
    // The error list is empty, so the event carries 0 in the place where the service's error code
    // would be.
    server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"errors":[]})", 400), true);
    borrow()->uploadChunked("abc", "image/gif");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"status:400:0", "end"}));
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].first, "Bad request");
    // The refusal of INIT stops the upload: no segment and no FINALIZE are sent.
    EXPECT_EQ(server.requestCount(), 1u);
}

// Uploads a GIF and then sends a message that refers to the returned media id. Both requests must
// be signed for account "2" and not for the current one.
TEST_F(TwitterClientTest, DirectMessageWithAnUploadedGifSendsTheEventSignedForTheChosenAccount) {
    server.setOAuthCredentials(kTwitterOther);
    server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"media_id":9,"media_id_string":"9"})"), true);
    server.route("POST", "/1.1/direct_messages/events/new.json",
                 Reply::json(R"({"event":{"type":"message_create","id":"5"}})"), true);
    // The length is given because the data holds zero bytes; without it the string would end after
    // 7 of its 12 bytes.
    const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\xff", 12);

    auto client = borrow();
    client->setUserId("2");
    client->uploadData(gif);
    ASSERT_TRUE(runUntilEnds(1));
    ASSERT_EQ(delegate->events, (Events{"media:9", "end"}));

    // The event is built from the inside out, since each dictionary is wrapped as a value of the
    // next one.
    kit::Value::Dictionary media{{"id", kit::Value("9")}};
    kit::Value::Dictionary attachment{{"type", kit::Value("media")}, {"media", kit::Value(media)}};
    kit::Value::Dictionary data{{"text", kit::Value("look ☺")}, {"attachment", kit::Value(attachment)}};
    kit::Value::Dictionary target{{"recipient_id", kit::Value("783214")}};
    kit::Value::Dictionary create{{"target", kit::Value(target)}, {"message_data", kit::Value(data)}};
    kit::Value::Dictionary event{{"type", kit::Value("message_create")}, {"message_create", kit::Value(create)}};
    client = borrow();
    // The account is chosen again because it is set for each borrowed client and is not carried
    // over from the upload.
    client->setUserId("2");
    client->postDM(kit::Value(kit::Value::Dictionary{{"event", kit::Value(event)}}));
    // The events have not been cleared, so the upload's end still counts and the message's end is
    // the second.
    ASSERT_TRUE(runUntilEnds(2));

    EXPECT_EQ(delegate->events, (Events{"media:9", "end", "messages:0", "end"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(multipartPart(requests[0].body, "media"), gif);
    // uploadData receives bytes alone, so the client itself has to supply the file name and the
    // content type.
    EXPECT_NE(requests[0].body.find("filename=\"image.gif\"\r\nContent-Type: image/gif\r\n"), std::string::npos);
    const auto& dm = requests[1];
    EXPECT_EQ(dm.header("Content-Type"), "application/json");
    EXPECT_EQ(dm.header("Content-Length"), std::to_string(dm.body.size()));
    // The body is parsed and not compared as text, so key order and the escaping of ☺ do not
    // matter.
    auto sent = kit::Json::parse(dm.body);
    ASSERT_TRUE(sent);
    auto messageData = sent->root()["event"]["message_create"]["message_data"];
    EXPECT_EQ(messageData["attachment"]["media"]["id"].getStringOrDefault(), "9");
    EXPECT_EQ(messageData["text"].getStringOrDefault(), "look ☺");
    for (const auto& r : requests) EXPECT_TRUE(FakeServer::verifyOAuth(r, kTwitterOther));
    EXPECT_EQ(lent(), 0);
}

// The reply has an empty body, so the id in the "metadata" event can only come from the request.
// The quotes in the text check that it is escaped as a JSON string and reads back unchanged.
TEST_F(TwitterClientTest, AltTextIsSentAsJsonAndAnsweredWithItsMediaId) {
    server.route("POST", "/1.1/media/metadata/create.json", Reply::text(200, "", "text/plain"), true);
    borrow()->imageAddMetadata("710", "A \"quoted\" cat");
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"metadata:710", "end"}));
    auto sent = kit::Json::parse(server.requests().at(0).body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->root()["media_id"].getStringOrDefault(), "710");
    EXPECT_EQ(sent->root()["alt_text"]["text"].getStringOrDefault(), "A \"quoted\" cat");
}

TEST_F(TwitterClientTest, PhotoUploadScalesLargePhotosAndNamesTheSharingAccountsFirst) {
    server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"media_id_string":"1"})"), true);
    struct Case {
        int w, h, sentW, sentH;
    };
    // The 2000x1000 photo is scaled by 0.75 on both sides to 1500x750, which keeps its
    // proportions. The 1000x1500 photo already has 1500 as its longer side and must keep its size.
    for (const Case& tc : {Case{2000, 1000, 1500, 750}, Case{1000, 1500, 1000, 1500}}) {
        SCOPED_TRACE(std::to_string(tc.w) + "x" + std::to_string(tc.h));
        // Ends add up over the loop, so each round waits for one more than were there before it.
        const size_t ends = delegate->ends();
        borrow()->uploadImage(*kit::Image::blank(tc.w, tc.h), std::vector<std::string>{"11", "12"});
        ASSERT_TRUE(runUntilEnds(ends + 1));
        const std::string body = server.requests().back().body;
        EXPECT_TRUE(body.starts_with("--0194784892923\r\nContent-Disposition: form-data; name=\"additional_owners\""
                                     "\r\n\r\n11,12\r\n--0194784892923\r\n"));
        // The uploaded bytes are decoded again, so the check covers the picture really sent and
        // not only the size the client computed.
        auto sent = kit::Image::decode(multipartPart(body, "media"));
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->pixelWidth(), tc.sentW);
        EXPECT_EQ(sent->pixelHeight(), tc.sentH);
    }
    EXPECT_EQ(delegate->events, (Events{"media:1", "end", "media:1", "end"}));
}

// With a plain http scheduler address on another host the request must end in an error to the
// delegate, and the client must still go back to the pool.
TEST_F(TwitterClientTest, ScheduledTweetIsRefusedOverPlainHttpToAnotherHost) {
    kit::deployment::setOverride("corvana.schedulerBase", "http://scheduler.example");
    borrow()->postWithSchedule("later", "", "", "", "", "2026-01-02 10:00", true);
    ASSERT_TRUE(runUntilEnds(1));
    EXPECT_EQ(delegate->events, (Events{"failedWithError", "end"}));
    EXPECT_EQ(lent(), 0);
}

TEST_F(TwitterClientTest, ScheduledTweetCarriesTheFieldsInOrderWithoutATwitterSignature) {
    kit::deployment::setOverride("corvana.schedulerBase", server.url(""));
    server.route("POST", "/addschedule2.php", Reply::text(200, "OK", "text/plain"));
    // The two empty arguments must leave no field behind, as the exact key list below shows.
    borrow()->postWithSchedule("later on", "", "", "51.5", "7", "2026-01-02 10:00", true);
    ASSERT_TRUE(runUntilEnds(1));
    const auto r = server.requests().at(0);
    EXPECT_EQ(delegate->events, (Events{"messages:nil", "end"})) << r.method << " " << r.target;
    // The comparison stops at "time=" because the form in which the time is sent is not fixed
    // here. The space in the status has to be sent as %20 and not as a plus sign.
    EXPECT_TRUE(r.body.starts_with("lat=51.5&long=7&status=later%20on&display_coordinates=true&source=Corvana&time="));
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.formParams()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"lat", "long", "status", "display_coordinates", "source", "time", "se",
                                              "tk", "u", "did"}));
    EXPECT_EQ(formValue(r, "tk"), "current-token");
    // The scheduler is not Twitter, so no signed Authorization header may go to it. The account is
    // named in the form fields instead.
    EXPECT_FALSE(r.header("Authorization"));
}

}  // namespace
