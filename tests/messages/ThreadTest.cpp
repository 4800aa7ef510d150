// The thread screen: which rows make the conversation, the items built from them, the labels around
// the bubbles, read marking, new messages, the partner lookup and the permission check.
#include "browser/KWEImageViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "tests/messages/ThreadTestSupport.h"

namespace {

using namespace corvana::testing;

TEST_F(ThreadTest, FiveInterleavedMessagesShowOldestFirstOwnOnTheRightInGrey) {
    // Of the seven rows, 45 from bob and 35 to bob belong to another conversation and must drop
    // out. The rest, 10 to 50, alternate between ann and the account.
    receive({dmFrom("50", "ann", "me"), dmFrom("30", "ann", "me"), dmFrom("10", "ann", "me"), dmFrom("45", "bob", "me")});
    sendRows({dmFrom("40", "me", "ann"), dmFrom("20", "me", "ann"), dmFrom("35", "me", "bob")});
    auto t = open("ann");
    EXPECT_EQ(t->title(), "@ann");
    EXPECT_EQ(texts(*t), (std::vector<std::string>{"message 10", "message 20", "message 30", "message 40", "message 50"}));
    ASSERT_EQ(t->cells().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // After sorting, the account's messages 20 and 40 sit at indexes 1 and 3, so an odd index
        // means an own bubble.
        const bool own = i % 2 == 1;
        const auto& cell = *t->cells()[i];
        EXPECT_EQ(t->bubbleImageDataAt(i).outgoing, own) << i;
        EXPECT_EQ(cell.textLabel->textColor(), own ? kit::Color::blackColor() : kit::Color::whiteColor()) << i;
        EXPECT_EQ(cell.avatarView->isHidden(), own) << i;
        // Own bubbles hang on the right half, the partner's on the left.
        EXPECT_EQ(cell.bubble->frame().origin.x + cell.bubble->frame().size.width / 2 > cell.bounds().size.width / 2, own) << i;
    }
    // The colours are tested by ranges instead of fixed values: the outgoing one is light, with
    // red and green nearly equal, and in the incoming one green leads red and blue by more than
    // 0.3.
    const kit::Color grey = t->data()->outgoingBubbleImageData().color;
    const kit::Color green = t->data()->incomingBubbleImageData().color;
    EXPECT_GT(grey.red(), 0.85);
    EXPECT_NEAR(grey.red(), grey.green(), 0.02);
    EXPECT_GT(green.green(), green.red() + 0.3);
    EXPECT_GT(green.green(), green.blue() + 0.3);
}

TEST_F(ThreadTest, PartnerAvatarIsRoundWithARingOrSquareWithSoftCornersByTheSetting) {
    receive({dmFrom("30", "ann", "me")});
    for (int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        // The setting is stored before open(), so each style is met by a newly built thread.
        setSetting("avatarStyles", style);
        auto t = open("ann");
        ASSERT_FALSE(t->cells().empty());
        const auto& avatar = *t->cells().front()->avatarView;
        ASSERT_FALSE(avatar.isHidden());
        EXPECT_TRUE(avatar.clipsToBounds());
        // Style 1 makes a circle, with a radius of half the width and a border of 1. Style 0 gives
        // a radius of 5 and no border.
        EXPECT_EQ(avatar.cornerRadius(), style == 1 ? avatar.bounds().size.width / 2 : 5);
        EXPECT_EQ(avatar.borderWidth(), style == 1 ? 1 : 0);
        if (style == 1) {
            EXPECT_EQ(avatar.borderColor(), kit::Color::whiteColor());  // the light theme
        }
    }
}

TEST_F(ThreadTest, TimestampsAboveEveryThirdItemAndTheNameWhereTheSenderChanges) {
    // Ids 30 and 60 are sent by the account, which puts own bubbles at indexes 2 and 5 among ann's
    // five.
    receive({dmFrom("10", "ann", "me"), dmFrom("20", "ann", "me"), dmFrom("40", "ann", "me"), dmFrom("50", "ann", "me"),
             dmFrom("70", "ann", "me")});
    sendRows({dmFrom("30", "me", "ann"), dmFrom("60", "me", "ann")});
    auto t = open("ann");
    // Items: ann ann me ann ann me ann
    const std::vector<std::string> names{"@ann", "@ann", "", "@ann", "", "", "@ann"};
    // This has to stop the test on a wrong count, because the loop below asks for every index up
    // to names.size().
    ASSERT_EQ(t->numberOfItems(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // Own bubbles have no name. Ann's has one at 3 and 6, after an own bubble, and none at 4,
        // after another of hers. The first two items both show it, so the repeat at index 1 is not
        // suppressed as the one at 4 is.
        EXPECT_EQ(t->bubbleTopLabelTextAt(i), names[i]) << i;
        EXPECT_EQ(t->bubbleTopLabelHeightAt(i), names[i].empty() ? 0 : 20) << i;
        // Timestamps stand above indexes 0, 3 and 6. The height follows the text, 20 with a label
        // and 0 without, so an empty label takes no room.
        EXPECT_EQ(t->cellTopLabelTextAt(i).empty(), i % 3 != 0) << i;
        EXPECT_EQ(t->cellTopLabelHeightAt(i), i % 3 == 0 ? 20 : 0) << i;
    }
}

TEST_F(ThreadTest, OpeningMarksOnlyThisConversationReadAndKeepsIt) {
    receive({dmFrom("30", "ann", "me"), dmFrom("20", "bob", "me"), dmFrom("10", "ann", "me")});
    // All three received rows start unread; opening ann's thread clears 30 and 10 and leaves one.
    ASSERT_EQ(inbox->timeline()->badgeCount(), 3);
    auto t = open("ann");
    settle();
    EXPECT_EQ(inbox->timeline()->badgeCount(), 1);  // bob's message stays unread
    EXPECT_EQ(nav->tabBarItem().badgeValue, "1");
    // Written: the read state survives a new launch.
    kit::dispatch::waitUntilIdle();
    // Waiting for queued work first matters, because the inbox created next must find the read
    // state already stored. That second inbox plays the part of a new launch.
    settle();
    EXPECT_EQ(QMBRDMInboxViewController::init()->timeline()->badgeCount(), 1);
}

TEST_F(ThreadTest, ExactPartnerNamesOnBuildButNewMessagesMatchIgnoringCase) {
    receive({dmFrom("30", "ann", "me")});
    // "Ann" differs from the stored "ann" only in case, which is enough to leave the thread empty
    // when it is built.
    auto t = open("Ann");
    EXPECT_EQ(t->numberOfItems(), 0u);
    auto pushed = dmFrom("40", "ann", "me", "fresh");
    // The message travels in the notification's dictionary under "message". The result is checked
    // with no settle() between, so the thread has to add the item while the post is being handled.
    kit::NotificationCenter::defaultCenter().post("newDM", {}, kit::Value::Dictionary{{"message", kit::Value::object(pushed)}});
    EXPECT_EQ(texts(*t), std::vector<std::string>{"fresh"});
    // Another conversation's message is dropped.
    kit::NotificationCenter::defaultCenter().post("newDM", {},
                                                  kit::Value::Dictionary{{"message", kit::Value::object(dmFrom("41", "bob", "me"))}});
    EXPECT_EQ(t->numberOfItems(), 1u);
}

TEST_F(ThreadTest, PhotoMessageReadsTextThenPhotoOnBuildAndPhotoThenTextWhenItArrives) {
    auto photo = dmFrom("30", "ann", "me", "look");
    photo->setMedia({"https://pbs.example/dm/1.jpg"});
    // One message with text and a photo becomes two items in the thread, so item indexes and
    // message counts differ from here on.
    receive({photo});
    auto same = dmFrom("30", "me", "ann", "look");  // the same id in the sent rows appears once
    same->setMedia({"https://pbs.example/dm/1.jpg"});
    sendRows({same});
    auto t = open("ann");
    EXPECT_EQ(texts(*t), (std::vector<std::string>{"look", "[media]"}));
    // The item asks for the large size by adding ":large" to the stored address, and the viewer is
    // later given this same address.
    EXPECT_EQ(t->data()->messages()[1]->mediaItem->url, "https://pbs.example/dm/1.jpg:large");

    auto arriving = dmFrom("31", "ann", "me", "again");
    arriving->setMedia({"https://pbs.example/dm/2.jpg"});
    // The new message goes after the existing items, but its own two come photo first, the reverse
    // of the order used on build.
    kit::NotificationCenter::defaultCenter().post("newDM", {}, kit::Value::Dictionary{{"message", kit::Value::object(arriving)}});
    EXPECT_EQ(texts(*t), (std::vector<std::string>{"look", "[media]", "[media]", "again"}));

    // A tap on a photo opens the viewer on its address.
    t->didTapMessageBubbleAt(1);
    // Stops the test before back() is called on an empty list of opened screens.
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "viewer");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["url"].toString(), "https://pbs.example/dm/1.jpg:large");
    // The viewer is given the bubble's picture to grow from; only the protected host gets the signature.
    auto info = CorvanaScreenFactory::opened().back().params["info"].getObject<KWEImageInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->imageURL, "https://pbs.example/dm/1.jpg:large");
    // The photo is on pbs.example, which is not the protected host, so no signature is passed
    // along.
    EXPECT_FALSE(info->oauthHeader.has_value());
    ASSERT_TRUE(info->referenceView);
    EXPECT_EQ(info->placeholderImage, t->data()->messages()[1]->mediaItem->image);
    EXPECT_EQ(info->referenceCornerRadius, kit::ChatBubbleView::kCornerRadius);
}

// The account's signature goes with a photo only to the protected message host.
TEST_F(ThreadTest, OnlyPhotosOnTheProtectedHostLoadWithTheAccountsSignature) {
    struct Case {
        std::string url;
        bool isProtected;
    };
    // The address needs https and the whole host name in any letter case; a longer name that
    // merely begins with it does not count. The test server qualifies as well, but only below
    // /1.1/ton/, as its last two cases show.
    const Case cases[] = {{"https://ton.twitter.com/1.1/ton/data/dm/1/2/a.jpg", true},
                          {"https://TON.twitter.com/1.1/ton/data/dm/1/2/a.jpg", true},
                          {"https://ton.twitter.com.example.net/1.1/ton/data/a.jpg", false},
                          {"http://ton.twitter.com/1.1/ton/data/dm/1/2/a.jpg", false},
                          {"https://pbs.twimg.com/dm_img/a.jpg", false},
                          {signedIn.server.url("/1.1/ton/data/dm/1.jpg"), true},
                          {signedIn.server.url("/pics/2.jpg"), false}};
    for (const auto& c : cases) EXPECT_EQ(QMBRDMThreadViewController::isProtectedMediaURL(c.url), c.isProtected) << c.url;

    const auto png = kit::Image::blank(4, 4)->pngData();
    // The routes end in ":large" because that is the address the thread requests, not the one
    // stored in the message.
    for (const char* path : {"/1.1/ton/data/dm/1.jpg:large", "/pics/2.jpg:large"})
        signedIn.server.route("GET", path, Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    auto signedPhoto = dmFrom("30", "ann", "me", "secret");
    signedPhoto->setMedia({signedIn.server.url("/1.1/ton/data/dm/1.jpg")});
    auto plainPhoto = dmFrom("31", "ann", "me", "public");
    plainPhoto->setMedia({signedIn.server.url("/pics/2.jpg")});
    receive({plainPhoto, signedPhoto});
    auto t = open("ann");
    // Gives a copy of the first recorded request for a path, or nothing while none has come in, so
    // it serves both for waiting and for reading headers.
    auto requestTo = [&](const std::string& path) -> std::optional<RecordedRequest> {
        for (const auto& r : signedIn.server.requests())
            if (r.path == path) return r;
        return std::nullopt;
    };
    // Both requests must be recorded before the lines below dereference the results.
    ASSERT_TRUE(waitFor([&] { return requestTo("/1.1/ton/data/dm/1.jpg:large") && requestTo("/pics/2.jpg:large"); }));
    const auto authorization = requestTo("/1.1/ton/data/dm/1.jpg:large")->header("Authorization");
    ASSERT_TRUE(authorization);
    // Only the scheme is checked, since an OAuth 1.0a signature contains a nonce and a timestamp
    // and differs from one request to the next.
    EXPECT_TRUE(authorization->starts_with("OAuth ")) << *authorization;
    EXPECT_FALSE(requestTo("/pics/2.jpg:large")->header("Authorization"));
    // Both arrive in their bubbles.
    ASSERT_TRUE(waitFor([&] {
        // Text items are passed over; the wait ends once every photo item has loaded.
        for (const auto& item : t->data()->messages())
            if (item->isMediaMessage() && !item->mediaItem->loaded) return false;
        return true;
    }));
}

TEST_F(ThreadTest, EmojiOnlyTextsArePaddedInTheBubbleNotInTheMessage) {
    struct Case {
        const char* text;
        bool emoji;
    };
    // Length is counted in UTF-16 units and may be two at most. One U+1F600 is two units and so
    // are two snowmen, but U+1F600 with "!" makes three and fails. Short text alone is not enough,
    // as "a" shows.
    const Case cases[] = {{"\xF0\x9F\x98\x80", true},   // U+1F600, a surrogate pair
                          {"\xE2\x98\x83", true},       // U+2603 snowman, one unit
                          {"\xE2\x98\x83\xE2\x98\x83", true},
                          {"\xF0\x9F\x98\x80!", false},  // three units
                          {"", false},
                          {"a", false},
                          {"\xF0\x9F\x9F\x80", false}};  // U+1F7C0, past the range
    for (const auto& c : cases) {
        EXPECT_EQ(DMText::needsEmojiPadding(c.text), c.emoji) << c.text;
    }
    auto m = dmFrom("30", "ann", "me", "\xF0\x9F\x98\x80");
    receive({m});
    auto t = open("ann");
    ASSERT_EQ(t->numberOfItems(), 1u);
    // The padding exists only in the item's text. The message keeps its single character, so
    // whatever reads the message itself gets it unpadded.
    EXPECT_EQ(t->data()->messages()[0]->textValue, "\xF0\x9F\x98\x80   \n   ");
    EXPECT_EQ(m->text(), "\xF0\x9F\x98\x80");
    // Twice the bubble font.
    EXPECT_DOUBLE_EQ(t->cells()[0]->textLabel->font().pointSize(), 2 * t->bubbleFont().pointSize());
}

TEST_F(ThreadTest, UnknownPartnerIdIsLookedUpAndSendStaysOffUntilThen) {
    signedIn.server.route("GET", "/1.1/users/show.json",
                          Reply::json(R"({"id":77,"id_str":"77","screen_name":"ann","name":"Ann"})"), true);
    // With no rows in the conversation the thread asks about permission too, and can_dm true
    // answers that the partner takes messages.
    signedIn.server.route("GET", "/1.1/friendships/show.json",
                          Reply::json(R"({"relationship":{"source":{"can_dm":true}}})"), true);
    // An id of -1 stands for unknown and starts the look-up by name.
    auto t = open("ann", -1);
    ASSERT_TRUE(kit::testing::type(*t->inputField(), "hello"));
    ASSERT_TRUE(waitFor([&] { return t->passedUserId() == 77; }));
    // The text was typed while the id was unknown, so the button has to come on when the id
    // arrives, without another keystroke.
    EXPECT_TRUE(t->sendButton()->isEnabled());
}

TEST_F(ThreadTest, SendIsOffWhileThePartnersIdIsUnknownAndAFailedLookUpSaysSo) {
    signedIn.server.route("GET", "/1.1/users/show.json", Reply::json(R"({"errors":[{"code":50}]})", 404), true);
    signedIn.server.route("GET", "/1.1/friendships/show.json", Reply::json("{}"), true);
    auto t = open("ann", -1);
    ASSERT_TRUE(kit::testing::type(*t->inputField(), "hello"));
    // Two requests are expected, the look-up and the permission question; the button is judged
    // only after both have reached the server.
    ASSERT_TRUE(waitFor([&] { return signedIn.server.requestCount() >= 2; }));
    EXPECT_FALSE(t->sendButton()->isEnabled());
    // Calls the handler directly, past the disabled button, to show that the handler refuses as
    // well: nothing is sent and the typed text stays in the field.
    t->pressSendButton();
    settle();
    for (const auto& r : signedIn.server.requests()) EXPECT_NE(r.path, "/1.1/direct_messages/events/new.json");
    EXPECT_EQ(t->inputField()->text(), "hello");
    ASSERT_TRUE(waitFor([&] { return !toasts->errors.empty(); })) << "the failed look-up is reported";
    // The failure is reported once, even though Send was also pressed in the meantime.
    EXPECT_EQ(toasts->errors.size(), 1u);
    EXPECT_EQ(toasts->errors[0].second, "@ann could not be found.");
}

TEST_F(ThreadTest, EmptyConversationAsksWhetherThePartnerTakesMessages) {
    signedIn.server.route("GET", "/1.1/friendships/show.json",
                          Reply::json(R"({"relationship":{"source":{"can_dm":false}}})"), true);
    // The id defaults to 42, so no look-up is needed and the permission question is the only
    // request, as the count below requires.
    auto t = open("ann");
    ASSERT_TRUE(waitFor([&] { return kit::testing::presentedAlert(*window) != nullptr; }));
    auto alert = kit::testing::presentedAlert(*window);
    EXPECT_EQ(alert->title(), "Unable to Send");
    const auto requests = signedIn.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryParams(),
              (std::vector<std::pair<std::string, std::string>>{{"source_screen_name", "me"}, {"target_screen_name", "ann"}}));
    // The mention action starts a public post with the partner's name and a trailing space, ready
    // for typing.
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Public Mention"));
    settle();
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "@ann ");
}

TEST_F(ThreadTest, VideoIsCachedOnlyFromAGoodReplyAndPlayedFromTheCache) {
    // The explicit length of 12 is needed because the literal begins with zero bytes, where a C
    // string would end. It is split after \x18 because the "f" of "ftyp" would otherwise be read
    // as another hex digit.
    const std::string mp4 = std::string("\0\0\0\x18" "ftypmp42", 12) + std::string(100, 'v');
    signedIn.server.route("GET", "/v/good.mp4", Reply::text(200, mp4, "video/mp4"));
    signedIn.server.route("GET", "/v/missing.mp4", Reply::text(404, "not here", "text/html"));
    signedIn.server.route("GET", "/v/page.mp4", Reply::text(200, "<html>login</html>", "text/html"));
    struct Case {
        const char* path;
        bool cached;
    };
    // A 200 status alone is not enough: the login page has it and is still not cached, because it
    // is no video.
    const Case cases[] = {{"/v/good.mp4", true}, {"/v/missing.mp4", false}, {"/v/page.mp4", false}};
    int downloaded = 0;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "videoDownloaded",
                                                                      [&](const kit::Notification&) { ++downloaded; });
    for (const auto& c : cases) {
        auto m = dmFrom("30", "ann", "me", "clip");
        m->setVideo_url(signedIn.server.url(c.path));
        // The text becomes item 0 and the video item 1. Building the data also starts the
        // download, so the item is not playable yet.
        auto data = DMModelData::initWithArray({QMBRStatus::initWithMessage(m)});
        ASSERT_EQ(data->messages().size(), 2u);
        auto video = data->messages()[1]->mediaItem;
        EXPECT_FALSE(video->isPlayable());
        // Pending downloads drop to zero after failures too, so this wait works for all three
        // cases.
        ASSERT_TRUE(waitFor([&] { return data->pendingDownloads() == 0; }));
        const std::string file = DMModelData::videoCachePath(signedIn.server.url(c.path));
        EXPECT_EQ(std::filesystem::exists(file), c.cached) << c.path;
        EXPECT_EQ(video->isPlayable(), c.cached) << c.path;
    }
    // Only the good file posts the notification; the two refused replies stay silent.
    EXPECT_EQ(downloaded, 1);
    // A generic type still passes on the file's own signature; nothing over the cap is taken.
    EXPECT_TRUE(DMModelData::isAcceptableVideo(200, "application/octet-stream", mp4));
    // One byte over the cap is refused in spite of the good status and type.
    EXPECT_FALSE(DMModelData::isAcceptableVideo(200, "video/mp4", std::string(DMModelData::kVideoSizeCap + 1, 'v')));
    // Built again: the cached file is used without asking the server.
    const size_t asked = signedIn.server.requestCount();
    auto m = dmFrom("30", "ann", "me", "clip");
    m->setVideo_url(signedIn.server.url("/v/good.mp4"));
    auto again = DMModelData::initWithArray({QMBRStatus::initWithMessage(m)});
    EXPECT_TRUE(again->messages()[1]->mediaItem->isPlayable());
    EXPECT_EQ(again->pendingDownloads(), 0u);
    EXPECT_EQ(signedIn.server.requestCount(), asked);
}

}  // namespace
