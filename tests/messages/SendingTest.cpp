// Sending from the thread: the message event, the one-chunk upload of a photo or GIF before it, the
// attachment menu, and what an upload failure leaves behind.
#include <algorithm>

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Json.h"
#include "kit/ui/ImageView.h"
#include "tests/messages/ThreadTestSupport.h"

namespace {

using namespace corvana::testing;

// Drives an open conversation against a scripted HTTP server and checks both what goes over the
// wire and what the screen keeps afterwards. A test scripts the replies, opens the thread, types
// and sends, then waits until the pending message or the active client is gone before it reads
// bubbles, input field or alerts. Uploads also hang on the test clock, so time has to be moved by
// hand between the steps. Results are read back from the server's request log and from the
// thread's cells. Replies must be routed before the action that needs them, and counts taken from
// the log run over the whole test unless a starting mark is given.
class SendingTest : public ThreadTest {
protected:
    // Gives "ann" one received message and lets the message POST succeed. Tests that need a
    // refusal, a delay or a richer reply route the same path again.
    void SetUp() override {
        receive({dmFrom("30", "ann", "me")});
        signedIn.server.route("POST", "/1.1/direct_messages/events/new.json", Reply::json(eventReply()), true);
    }
    // The upload service: INIT answers the next media id, APPEND nothing, FINALIZE the id it was given.
    void routeUploads() {
        // The three upload steps are POSTs to one path, so the handler tells them apart by the
        // "command" field of the multipart body.
        signedIn.server.route("POST", "/1.1/media/upload.json", [this](const RecordedRequest& r) {
            const auto parts = multipartParts(r);
            const std::string command = fieldOf(parts, "command");
            if (command == "INIT") {
                // The counter is raised before 700 is added: the first INIT answers 701 and the
                // second 702, the ids the photo test expects in APPEND, FINALIZE and the event.
                const std::string id = std::to_string(++m_mediaIds + 700);
                return Reply::json(R"({"media_id":)" + id + R"(,"media_id_string":")" + id + R"("})", 202);
            }
            if (command == "APPEND") return Reply::text(204, "");
            // Whatever is neither INIT nor APPEND is answered as FINALIZE, echoing the id from the
            // request. A different id here would count as a failed upload, as the table in the
            // last test shows.
            return Reply::json(R"({"media_id_string":")" + fieldOf(parts, "media_id") + R"("})", 201);
        }, true);
    }
    // The requests to a path, from the `from`th request on.
    std::vector<RecordedRequest> requestsTo(const std::string& path, size_t from = 0) {
        // `from` is a position in the log of requests to all paths, not in the filtered result, so
        // a mark taken with requestCount() leaves out whatever came before it. The log's order is
        // kept, which lets tests read an upload as INIT, APPEND, FINALIZE by index; a `from` past
        // the end gives an empty result.
        std::vector<RecordedRequest> out;
        const auto all = signedIn.server.requests();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].path == path) out.push_back(all[i]);
        return out;
    }
    // Comparing parsed values instead of text makes spacing and the way characters are escaped
    // irrelevant. Text that does not parse becomes an empty value, which then fails against the
    // expected object.
    static kit::Value json(const std::string& text) {
        auto doc = kit::Json::parse(text);
        return doc ? doc->root().toValue() : kit::Value();
    }
    // Sends with an attachment and runs the upload's delays until the event went out.
    void sendWithAttachment(const std::shared_ptr<QMBRDMThreadViewController>& t, const std::string& text, size_t events) {
        // `events` is the total of message POSTs expected in the test so far, not in this send: a
        // second call in the same test passes 2. The overlay is checked before the clock moves,
        // because it has to be up as soon as send is pressed.
        typeAndSend(t, text);
        ASSERT_TRUE(t->overlay() && t->overlay()->isShown());
        EXPECT_EQ(t->overlay()->text(), "Uploading attachment...");
        clock.advance(QMBRDMThreadViewController::kUploadDelay);
        // The event goes out 2 s after FINALIZE was answered: keep time moving until it has.
        ASSERT_TRUE(waitFor([&] {
            // FINALIZE is answered in real time while the wait after it runs on the test clock.
            // One advance made before the answer came in would be spent too early, so the clock
            // moves again at every poll.
            clock.advance(QMBRDMThreadViewController::kSendAfterFinalize);
            return requestsTo("/1.1/direct_messages/events/new.json").size() == events;
        }));
        // The event being in the server's log does not mean its reply was handled. Bubbles, input
        // field and attachment are settled once the pending message is gone.
        ASSERT_TRUE(waitFor([&] { return t->pendingMessage() == nullptr; }));
    }
    // The picture the bubble of an item shows, read from the thread's cells.
    static std::shared_ptr<kit::Image> photoInCell(const QMBRDMThreadViewController& t, size_t index) {
        // Gives null both for a cell without a media view and for an index that has no cell. The
        // image is the very object the view holds, so callers can compare pointers to tell the
        // sent picture from a loaded copy.
        for (const auto& cell : t.cells())
            if (cell->index == index) return cell->mediaView ? cell->mediaView->image() : nullptr;
        return nullptr;
    }
    // One solid colour, given as alpha, red, green, blue from the high byte down, so a single
    // pixel is enough to tell which picture is shown.
    static std::shared_ptr<kit::Image> filled(int w, int h, uint32_t argb) {
        auto image = kit::Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image->setPixel(x, y, argb);
        return image;
    }
    // GoogleTest builds a new fixture object for each test, so the media ids start at 701 again
    // every time.
    int m_mediaIds = 0;
};

// A sent message as the sent-messages page gives it: from "me" to "ann".
std::string sentDmJson(const std::string& id, const std::string& text) {
    auto user = [](const std::string& name, int uid) {
        return R"({"id":)" + std::to_string(uid) + R"(,"id_str":")" + std::to_string(uid) + R"(","screen_name":")" + name +
               R"(","name":")" + name + R"("})";
    };
    // The id is written both as a bare number and as a string, and the text is inserted without
    // escaping: pass digits for the one, and words without quotes or backslashes for the other.
    return R"({"id":)" + id + R"(,"id_str":")" + id + R"(","created_at":"Wed Aug 27 13:08:45 +0000 2025","text":")" + text +
           R"(","entities":{"hashtags":[],"user_mentions":[],"urls":[]},"sender":)" + user("me", 1) +
           R"(,"sender_id":1,"sender_screen_name":"me","recipient":)" + user("ann", 42) +
           R"(,"recipient_id":42,"recipient_screen_name":"ann"})";
}

TEST_F(SendingTest, TextGoesOutAsTheExactEventAndShowsAfterTheReply) {
    auto t = open("ann");
    const size_t before = t->numberOfItems();
    typeAndSend(t, "Hello \xF0\x9F\x91\x8B");
    EXPECT_EQ(t->numberOfItems(), before);  // not before the service confirmed it
    ASSERT_TRUE(waitFor([&] { return t->pendingMessage() == nullptr; }));
    const auto posts = requestsTo("/1.1/direct_messages/events/new.json");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
    EXPECT_EQ(json(posts[0].body),
              json(R"({"event":{"type":"message_create","message_create":{"target":{"recipient_id":"42"},)"
                   R"("message_data":{"text":"Hello \ud83d\udc4b"}}}})"));
    ASSERT_EQ(t->numberOfItems(), before + 1);
    // Items are numbered from zero, so the old count is the index of the bubble that was added.
    auto own = t->messageDataAt(before);
    EXPECT_EQ(own->textValue, "Hello \xF0\x9F\x91\x8B");
    EXPECT_EQ(own->senderId, "me");
    EXPECT_TRUE(t->bubbleImageDataAt(before).outgoing);
    EXPECT_EQ(t->inputField()->text(), "");
    EXPECT_FALSE(t->sendButton()->isEnabled());
    EXPECT_EQ(t->messageSentSoundCount(), 1u);
    EXPECT_TRUE(list->refreshRequested());
}

TEST_F(SendingTest, RefusedPostKeepsTheTextAndAddsNoBubble) {
    signedIn.server.route("POST", "/1.1/direct_messages/events/new.json",
                          Reply::json(R"({"errors":[{"code":150,"message":"not following"}]})", 403), true);
    auto t = open("ann");
    const size_t before = t->numberOfItems();
    typeAndSend(t, "anyone there?");
    // Both conditions are needed: the request is logged before its reply has been handled, and the
    // pool may be idle before the request has started.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/direct_messages/events/new.json").size() == 1 &&
                                      QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    EXPECT_EQ(t->numberOfItems(), before);
    EXPECT_EQ(t->inputField()->text(), "anyone there?");
    EXPECT_FALSE(toasts->errors.empty());  // the client reports the status
}

TEST_F(SendingTest, ClicksWhileAMessageIsOnItsWaySendNothingMore) {
    Reply slow = Reply::json(eventReply());
    // Half a second keeps the first message unanswered while the extra clicks below are made.
    slow.delaySeconds = 0.5;
    signedIn.server.route("POST", "/1.1/direct_messages/events/new.json", slow, true);
    auto t = open("ann");
    const size_t before = t->numberOfItems();
    typeAndSend(t, "just once");
    EXPECT_FALSE(t->sendButton()->isEnabled());
    // Clicks on the button, and presses that reach the screen however they come, are ignored.
    kit::testing::tap(*t->sendButton());
    // Calling the handler directly goes around the disabled button, so the thread itself has to
    // turn down a second send while one is under way.
    t->didPressSendButton("just once", "me", "@me", kit::Date::now());
    t->didPressSendButton("just once", "me", "@me", kit::Date::now());
    EXPECT_EQ(t->inputField()->text(), "just once") << "kept until the service confirmed";
    ASSERT_TRUE(waitFor([&] { return t->pendingMessage() == nullptr; }));
    // Lets any further request finish before the POSTs are counted; otherwise a late duplicate
    // could slip past the count.
    ASSERT_TRUE(waitFor([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    EXPECT_EQ(requestsTo("/1.1/direct_messages/events/new.json").size(), 1u);
    EXPECT_EQ(t->numberOfItems(), before + 1);
    EXPECT_EQ(t->inputField()->text(), "");
    EXPECT_EQ(t->sendState(), QMBRDMThreadViewController::SendState::Idle);
}

// What the user learns when the send's reply is refused, cut or never read, and whether the sent
// messages are read first so that a message the service kept is shown, not sent again.
TEST_F(SendingTest, AnUnclearReplyIsSettledByTheSentMessagesBeforeSendIsOfferedAgain) {
    struct Case {
        const char* what;
        Reply post;
        std::optional<Reply> sentPage;  // none: the sent messages are not to be asked
        bool shown;                     // the message joins the thread and the input empties
        const char* alert;              // the alert's title, or none
        // One request settles whether the message was kept. The unreadable page needs 2: that one,
        // and the reload of the conversation after it.
        size_t sentAsks = 1;            // requests for the sent messages when `sentPage` is given
    };
    // Twelve bytes end long before the id, so the client cannot tell from this reply whether the
    // service kept the message.
    auto cut = [] {
        Reply r = Reply::json(R"({"event":{"type":"message_create","id":"9000"}})");
        r.dropAfterBytes = 12;
        return r;
    };
    // A message counts as kept when the sent page holds its words under an id the thread does not
    // have yet: 9000 is new, while 31 is the row already on screen. A 504 is as unclear as a cut
    // reply and is looked up too, but a 403 is a plain refusal and the sent messages are not
    // asked. An empty alert title means that no alert may appear.
    const Case cases[] = {
        {"cut reply, the service kept it", cut(), Reply::json("[" + sentDmJson("9000", "are you there") + "]"), true, ""},
        {"cut reply, not kept", cut(), Reply::json("[]"), false, "Message Not Sent"},
        {"the same words sent before are not this message", cut(),
         Reply::json("[" + sentDmJson("31", "are you there") + "]"), false, "Message Not Sent"},
        {"gateway time-out, kept", Reply::json(R"({"errors":[]})", 504),
         Reply::json("[" + sentDmJson("9000", "are you there") + "]"), true, ""},
        // The conversation is reloaded for the user to look at: the sent messages are asked again.
        {"cut reply, sent messages unreadable", cut(), Reply::json("{}", 500), false, "Message May Have Been Sent", 2},
        {"refused", Reply::json(R"({"errors":[{"code":150,"message":"not following"}]})", 403), std::nullopt, false,
         "Message Not Sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The server and its log are shared by all cases of the loop, so requests are counted from
        // here on.
        const size_t mark = signedIn.server.requestCount();
        signedIn.server.route("POST", "/1.1/direct_messages/events/new.json", c.post, true);
        // Routed even when the case expects no such request, so that an unwanted one gets an
        // ordinary answer and shows up in the count below instead.
        signedIn.server.route("GET", "/1.1/direct_messages/sent.json", c.sentPage.value_or(Reply::json("[]")), true);
        // The thread already holds the same words under id 31 before the send, so matching by text
        // alone would take this old message for the new one.
        auto earlier = dmFrom("31", "me", "ann", "are you there");
        earlier->setUserId(1);
        sendRows({earlier});
        auto t = open("ann");
        const size_t before = t->numberOfItems();
        typeAndSend(t, "are you there");
        // Idle alone is not enough: the reload after an unreadable page may still be running, and
        // its request belongs in the count.
        ASSERT_TRUE(waitFor([&] {
            return t->sendState() == QMBRDMThreadViewController::SendState::Idle &&
                   QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0;
        }));
        EXPECT_EQ(requestsTo("/1.1/direct_messages/events/new.json", mark).size(), 1u) << "never sent again by itself";
        EXPECT_EQ(requestsTo("/1.1/direct_messages/sent.json", mark).size(), c.sentPage ? c.sentAsks : 0u);
        EXPECT_EQ(t->numberOfItems(), c.shown ? before + 1 : before);
        EXPECT_EQ(t->inputField()->text(), c.shown ? "" : "are you there");
        // Sending is offered again exactly when the text was left in the field; a kept message
        // empties the field and so disables the button.
        EXPECT_EQ(t->sendButton()->isEnabled(), !c.shown);
        auto alert = kit::testing::presentedAlert(*window);
        EXPECT_EQ(alert ? alert->title() : std::string(), c.alert);
        if (alert) alert->chooseAction("OK");
        settle();
        // A kept message asks the conversation list to reload when it shows again: not in this table.
        list->setRefreshRequested(false);
        // Takes this case's thread off the window so that the next case opens its own on an empty
        // one.
        window->setRootViewController(nullptr);
        settle();
    }
}

TEST_F(SendingTest, LargePhotoIsUploadedInOneChunkAt1500AndTheEventNamesItsMedia) {
    routeUploads();
    auto t = open("ann");
    // Twice the limit on its longer side: 3000 by 2000 is halved to 1500 by 1000, which keeps the
    // proportions.
    auto sentPhoto = kit::Image::blank(3000, 2000);
    t->attachImage(sentPhoto);
    sendWithAttachment(t, "a photo", 1);

    const auto uploads = requestsTo("/1.1/media/upload.json");
    ASSERT_EQ(uploads.size(), 3u);
    for (const auto& r : uploads) EXPECT_TRUE(r.header("Content-Type")->starts_with("multipart/form-data; boundary="));
    const auto init = multipartParts(uploads[0]);
    const auto append = multipartParts(uploads[1]);
    const auto finalize = multipartParts(uploads[2]);
    EXPECT_EQ(fieldOf(init, "command"), "INIT");
    EXPECT_EQ(fieldOf(init, "media_type"), "image/jpeg");
    EXPECT_EQ(fieldOf(init, "media_category"), "dm_image");
    EXPECT_EQ(fieldOf(append, "command"), "APPEND");
    EXPECT_EQ(fieldOf(append, "media_id"), "701");
    EXPECT_EQ(fieldOf(append, "segment_index"), "0");
    const MultipartPart* file = nullptr;
    for (const auto& p : append)
        if (p.name == "media") file = &p;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filename, "upload.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    // INIT has to state the size of the encoded JPEG, not of the attached picture, so scaling and
    // encoding must be finished before the first request goes out.
    EXPECT_EQ(fieldOf(init, "total_bytes"), std::to_string(file->data.size()));
    auto sentImage = kit::Image::decode(file->data);
    ASSERT_TRUE(sentImage);
    EXPECT_EQ(sentImage->pixelWidth(), 1500);
    EXPECT_EQ(sentImage->pixelHeight(), 1000);
    EXPECT_EQ(fieldOf(finalize, "command"), "FINALIZE");
    EXPECT_EQ(fieldOf(finalize, "media_id"), "701");

    const auto posts = requestsTo("/1.1/direct_messages/events/new.json");
    EXPECT_EQ(json(posts[0].body),
              json(R"({"event":{"type":"message_create","message_create":{"target":{"recipient_id":"42"},)"
                   R"("message_data":{"text":"a photo","attachment":{"type":"media","media":{"id":"701"}}}}}})"));
    EXPECT_FALSE(t->overlay()->isShown());
    EXPECT_FALSE(t->hasAttachment());
    // The reply names no copy of the picture: the bubble keeps the one that was sent, before its text.
    const auto items = texts(*t);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2], "[media]");
    EXPECT_EQ(items.back(), "a photo");
    // A pointer comparison: the bubble holds the attached 3000 by 2000 image itself, not the
    // reduced one that was uploaded.
    EXPECT_EQ(photoInCell(*t, items.size() - 2), sentPhoto);

    // The attachment went with that message only; the next photo is its own upload from segment 0.
    t->attachImage(kit::Image::blank(1000, 800));
    sendWithAttachment(t, "another", 2);
    const auto second = requestsTo("/1.1/media/upload.json");
    // Three requests for each photo: 0 to 2 belong to the first, 3 to 5 to the second, which puts
    // the second APPEND at index 4.
    ASSERT_EQ(second.size(), 6u);
    const auto append2 = multipartParts(second[4]);
    EXPECT_EQ(fieldOf(append2, "segment_index"), "0");
    EXPECT_EQ(fieldOf(append2, "media_id"), "702");
    for (const auto& p : append2) {
        if (p.name != "media") continue;
        auto small = kit::Image::decode(p.data);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->pixelWidth(), 1000);  // below the limit: sent at its size
    }
    const auto posts2 = requestsTo("/1.1/direct_messages/events/new.json");
    EXPECT_EQ(json(posts2[1].body)["event"]["message_create"]["message_data"]["attachment"]["media"]["id"].toString(), "702");
}

TEST_F(SendingTest, GifIsAnnouncedAsAGifAndSentUnchanged) {
    routeUploads();
    // The signature followed by 40 filler bytes: enough to be accepted as a GIF, but no picture
    // that can be decoded, which is what brings out the placeholder checked at the end.
    const std::string gif = std::string("GIF89a") + std::string(40, '\x01');
    signedIn.server.route("GET", "/gifs/cat.gif", Reply::text(200, gif, "image/gif"));
    auto t = open("ann");
    // The picker hands over the address as it closes. The download waits for kPickerDelay on the
    // test clock, so the advance has to come before the overlay is checked.
    t->gifViewControllerDidDisappear(signedIn.server.url("/gifs/cat.gif"));
    clock.advance(QMBRDMThreadViewController::kPickerDelay);
    EXPECT_EQ(t->overlay()->text(), "Downloading GIF...");
    ASSERT_TRUE(waitFor([&] { return t->gifData().has_value(); }));
    EXPECT_FALSE(t->overlay()->isShown());
    sendWithAttachment(t, "meow", 1);
    const auto uploads = requestsTo("/1.1/media/upload.json");
    ASSERT_EQ(uploads.size(), 3u);
    const auto init = multipartParts(uploads[0]);
    EXPECT_EQ(fieldOf(init, "media_type"), "image/gif");
    EXPECT_EQ(fieldOf(init, "media_category"), "dm_gif");
    for (const auto& p : multipartParts(uploads[1])) {
        if (p.name != "media") continue;
        EXPECT_EQ(p.filename, "upload.gif");
        EXPECT_EQ(p.contentType, "image/gif");
        // Byte for byte the downloaded data: unlike a photo, a GIF is neither scaled nor encoded
        // again.
        EXPECT_EQ(p.data, gif);
    }
    // A GIF that does not decode here still gets its bubble, holding the placeholder.
    const auto items = texts(*t);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2], "[media]");
    auto shown = photoInCell(*t, items.size() - 2);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), QMBRIconRepository::defaultIcon()->pixelWidth());
}

TEST_F(SendingTest, GifThatFailsToDownloadAttachesNothing) {
    // Each reply fails a different check. The 404 carries a GIF signature, so the body alone must
    // not decide; the page comes with status 200 but is HTML; the last has a good start, but its 6
    // signature bytes on top of kMaxGifBytes put it 6 bytes over the limit.
    signedIn.server.route("GET", "/gifs/missing.gif", Reply::text(404, "GIF89a not here", "image/gif"));
    signedIn.server.route("GET", "/gifs/page.gif", Reply::text(200, "<html>sign in</html>", "text/html"));
    signedIn.server.route("GET", "/gifs/huge.gif",
                          Reply::text(200, "GIF89a" + std::string(QMBRDMThreadViewController::kMaxGifBytes, '\x01'),
                                      "image/gif"));
    auto t = open("ann");
    for (const char* path : {"/gifs/missing.gif", "/gifs/page.gif", "/gifs/huge.gif"}) {
        SCOPED_TRACE(path);
        const size_t asked = requestsTo(path).size();
        t->gifViewControllerDidDisappear(signedIn.server.url(path));
        clock.advance(QMBRDMThreadViewController::kPickerDelay);
        // The overlay shows while the picture comes; a refusal on this machine may already be in.
        ASSERT_TRUE(t->overlay());
        // A hidden overlay could also mean that the download has not begun, and a logged request
        // that its reply is still unhandled, so the wait asks for both.
        ASSERT_TRUE(waitFor([&] { return requestsTo(path).size() > asked && !t->overlay()->isShown(); }));
        EXPECT_FALSE(t->hasAttachment());
        EXPECT_EQ(t->accessoryButton()->currentTitle(), "+");
    }
}

TEST_F(SendingTest, SentPhotoShowsInItsBubbleUntilTheServiceCopyHasLoaded) {
    routeUploads();
    const std::string copy = signedIn.server.url("/dm/9000.jpg");
    signedIn.server.route("POST", "/1.1/direct_messages/events/new.json",
                          Reply::json(R"({"event":{"type":"message_create","id":"9000","message_create":{"target":)"
                                      R"({"recipient_id":"42"},"sender_id":"1","message_data":{"text":"look",)"
                                      R"("attachment":{"type":"media","media":{"id":"9001","media_url_https":")" +
                                      copy + R"(","type":"photo"}}}}}})"),
                          true);
    // The service's copy is not there yet.
    signedIn.server.route("GET", "/dm/9000.jpg:large", Reply::text(404, "Not found"));
    auto t = open("ann");
    // Orange marks the picture that was sent and blue, further down, the service's copy, so the
    // bubble shows which of the two it holds.
    auto orange = filled(40, 30, 0xFFF08C1A);
    t->attachImage(orange);
    sendWithAttachment(t, "look", 1);
    auto items = texts(*t);
    ASSERT_GE(items.size(), 2u);
    const size_t photo = items.size() - 2;
    EXPECT_EQ(items[photo], "[media]");
    EXPECT_EQ(items.back(), "look");
    EXPECT_EQ(t->messageDataAt(photo)->mediaItem->url, copy + ":large");
    EXPECT_TRUE(t->bubbleImageDataAt(photo).outgoing);
    // The request must have reached the server before settling; otherwise the check below could
    // pass simply because the copy had not been asked for yet.
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/dm/9000.jpg:large").empty(); }));
    settle();
    EXPECT_EQ(photoInCell(*t, photo), orange);  // a failed copy leaves the sent picture

    // The lists bring the message back with the picture's address: the rebuilt thread shows the sent
    // picture at once, and the service's copy once it has loaded.
    auto blue = filled(40, 30, 0xFF2060A0);
    const auto png = blue->pngData();
    // The same address now answers with a picture. PNG is lossless, so the colour can be compared
    // exactly at the end.
    signedIn.server.route("GET", "/dm/9000.jpg:large",
                          Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    // The row carries the sent message's id 9000 and the plain address, without ":large". This
    // ties the rebuilt bubble to the picture sent earlier.
    auto row = dmFrom("9000", "me", "ann", "look");
    row->setMedia({copy});
    sendRows({row});
    // The items are read straight after the post, without waiting, so the thread has to rebuild
    // while the notification is being delivered.
    kit::NotificationCenter::defaultCenter().post(QMBRDMThreadViewController::kDmsRefreshed);
    items = texts(*t);
    const auto at = std::find(items.begin(), items.end(), "[media]");
    ASSERT_NE(at, items.end());
    const size_t rebuilt = size_t(at - items.begin());
    // Guards the index below: `rebuilt` is unsigned, so taking 1 from 0 would wrap around to a
    // huge index.
    ASSERT_GT(rebuilt, 0u);
    EXPECT_EQ(items[rebuilt - 1], "look");  // built from the rows: the text reads first
    EXPECT_EQ(photoInCell(*t, rebuilt), orange);
    ASSERT_TRUE(waitFor([&] { return t->messageDataAt(rebuilt)->mediaItem->loaded; }));
    auto shown = photoInCell(*t, rebuilt);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelAt(20, 15), 0xFF2060A0u);
}

TEST_F(SendingTest, AttachmentMenuOffersRemovalWhileSomethingIsAttached) {
    auto t = open("ann");
    // Opens the menu and returns its title followed by the action titles in order, or nothing when
    // no sheet came up. The sheet stays open, so the caller has to choose an action before calling
    // this again.
    auto sheetTitles = [&] {
        t->didPressAccessoryButton(*t->accessoryButton());
        settle();
        auto sheet = kit::testing::presentedAlert(*window);
        std::vector<std::string> out;
        if (!sheet) return out;
        out.push_back(sheet->title());
        for (const auto& a : sheet->actions()) out.push_back(a.title);
        return out;
    };
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Attach a photo", "Choose from Library", "Find GIFs", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
    settle();
    t->attachImage(kit::Image::blank(10, 10));
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Attachments", "Remove attachment", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Remove attachment"));
    settle();
    EXPECT_FALSE(t->hasAttachment());
    EXPECT_EQ(sheetTitles().front(), "Attach a photo");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
    settle();
}

TEST_F(SendingTest, FailedOrMalformedUploadStepTakesTheOverlayDownAndKeepsEverything) {
    struct Case {
        const char* name;
        Reply init;
        Reply finalize;
    };
    // The three ways to fail are an error status, a success status without the id the next steps
    // need, and a FINALIZE that answers 6 for an upload announced as 5. In the first two the
    // upload must stop at INIT, so their FINALIZE reply plays no part.
    const Case cases[] = {
        {"INIT refused", Reply::json(R"({"errors":[{"code":324}]})", 400), Reply::json("{}", 201)},
        {"INIT without id", Reply::json(R"({"expires_after_secs":10})", 202), Reply::json("{}", 201)},
        {"FINALIZE of another id", Reply::json(R"({"media_id_string":"5"})", 202),
         Reply::json(R"({"media_id_string":"6"})", 201)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps a reference to the case, not a copy. It points into `cases`, which
        // outlives the loop, and the next pass routes the path anew.
        signedIn.server.route("POST", "/1.1/media/upload.json", [&c](const RecordedRequest& r) {
            const std::string command = fieldOf(multipartParts(r), "command");
            if (command == "INIT") return c.init;
            if (command == "APPEND") return Reply::text(204, "");
            return c.finalize;
        }, true);
        auto t = open("ann");
        t->attachImage(kit::Image::blank(20, 20));
        typeAndSend(t, "with photo");
        clock.advance(QMBRDMThreadViewController::kUploadDelay);
        ASSERT_TRUE(waitFor([&] { return kit::testing::presentedAlert(*window) != nullptr; }));
        auto alert = kit::testing::presentedAlert(*window);
        EXPECT_EQ(alert->title(), "Upload error");
        EXPECT_TRUE(alert->message().starts_with("Image failed to upload ")) << alert->message();
        EXPECT_FALSE(t->overlay()->isShown());
        EXPECT_TRUE(t->hasAttachment());
        EXPECT_EQ(t->inputField()->text(), "with photo");
        // Counted over the whole log without a mark, because no case in the table may ever get as
        // far as the message itself.
        EXPECT_TRUE(requestsTo("/1.1/direct_messages/events/new.json").empty());
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
        settle();
        // Send again starts the upload over from INIT.
        const size_t inits = requestsTo("/1.1/media/upload.json").size();
        ASSERT_TRUE(kit::testing::tap(*t->sendButton()));
        clock.advance(QMBRDMThreadViewController::kUploadDelay);
        ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/media/upload.json").size() > inits; }));
        EXPECT_EQ(fieldOf(multipartParts(requestsTo("/1.1/media/upload.json")[inits]), "command"), "INIT");
        // The replies have not changed, so the second attempt fails as well. Its alert has to be
        // awaited and closed before the window is emptied for the next case.
        ASSERT_TRUE(waitFor([&] { return kit::testing::presentedAlert(*window) != nullptr; }));
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
        settle();
        window->setRootViewController(nullptr);
        settle();
    }
}

}  // namespace
