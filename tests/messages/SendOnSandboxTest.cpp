// Sending against the sandbox end to end: a text, and a photo uploaded in one chunk whose message
// then carries the uploaded picture; the service refuses an attachment that is not a finished
// direct-message upload of the sender's.
#include <httplib.h>

#include "kit/graphics/Image.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TextField.h"
#include "messages/DMModelData.h"
#include "tests/messages/MessagesTestSupport.h"

namespace {

using namespace corvana::testing;

class SendOnSandbox : public MessagesOnSandbox {
protected:
    // The newest live message from alice to the partner, as the service holds it.
    std::vector<std::string> newest(const std::string& partner) {
        auto rows = m_sandbox->store().rows(
            "SELECT d.id, d.text, d.media FROM dms d JOIN users u ON u.id = d.recipient WHERE d.sender = ? AND "
            "u.screen_name = ? ORDER BY d.id DESC LIMIT 1",
            {alice, partner});
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    std::shared_ptr<QMBRDMThreadViewController> openThread(const std::string& partner, int64_t id) {
        auto t = QMBRDMThreadViewController::messagesViewController();
        t->setPassedUser(partner);
        t->setPassedUserId(id);
        t->setMessageScreens(inbox, sent, list);
        nav->pushViewController(t, false);
        settle();
        return t;
    }
};

TEST_F(SendOnSandbox, TextAndPhotoMessagesReachTheServiceWithTheUploadedPicture) {
    loadAll();
    const auto& partnerRow = list->convoArray().front()->message();
    const std::string partner = partnerRow->screenName();
    auto t = openThread(partner, partnerRow->userId());

    ASSERT_TRUE(kit::testing::type(*t->inputField(), "plain words"));
    ASSERT_TRUE(kit::testing::tap(*t->sendButton()));
    ASSERT_TRUE(waitFor([&] { return t->pendingMessage() == nullptr; }));
    auto stored = newest(partner);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], "plain words");
    EXPECT_EQ(stored[2], "");

    // A photo: one chunk, then the message names the media and the service shows that picture.
    auto photo = kit::Image::blank(40, 30);
    for (int yy = 0; yy < 30; ++yy)
        for (int xx = 0; xx < 40; ++xx) photo->setPixel(xx, yy, 0xFF2060A0);
    t->attachImage(photo);
    ASSERT_TRUE(kit::testing::type(*t->inputField(), "with a picture"));
    ASSERT_TRUE(kit::testing::tap(*t->sendButton()));
    clock.advance(QMBRDMThreadViewController::kUploadDelay);
    ASSERT_TRUE(waitFor([&] {
        clock.advance(QMBRDMThreadViewController::kSendAfterFinalize);
        return t->pendingMessage() == nullptr;
    }));
    stored = newest(partner);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], "with a picture");
    EXPECT_FALSE(stored[2].empty());
    httplib::Client web("127.0.0.1", m_sandbox->port());
    auto picture = web.Get(("/media/dm/" + stored[0] + ".jpg").c_str());
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200);
    auto image = kit::Image::decode(picture->body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_EQ(image->pixelHeight(), 30);

    // The thread shows the picture in the sent message's bubble, before its text, and then the
    // service's copy of it.
    const auto& items = t->data()->messages();
    ASSERT_GE(items.size(), 2u);
    const size_t at = items.size() - 2;
    ASSERT_TRUE(items[at]->isMediaMessage());
    EXPECT_EQ(items[at]->mediaItem->url, m_sandbox->base() + "/media/dm/" + stored[0] + ".jpg:large");
    EXPECT_EQ(items.back()->textValue, "with a picture");
    ASSERT_TRUE(waitFor([&] { return items[at]->mediaItem->loaded; }));
    EXPECT_NE(items[at]->mediaItem->image, photo);
    std::shared_ptr<kit::ImageView> shown;
    for (const auto& cell : t->cells())
        if (cell->index == at) shown = cell->mediaView;
    ASSERT_TRUE(shown && shown->image());
    EXPECT_EQ(shown->image(), items[at]->mediaItem->image);
    const uint32_t p = shown->image()->pixelAt(20, 15);
    EXPECT_NEAR(int((p >> 16) & 0xff), 0x20, 4);
    EXPECT_NEAR(int((p >> 8) & 0xff), 0x60, 4);
    EXPECT_NEAR(int(p & 0xff), 0xA0, 4);
}

// A message announced only by its id is fetched and joins the open thread when it belongs to it.
TEST_F(SendOnSandbox, MessageAnnouncedByIdJoinsOnlyItsOwnConversation) {
    loadAll();
    ASSERT_GE(list->convoArray().size(), 2u);
    const auto& partnerRow = list->convoArray()[0]->message();
    const auto& otherRow = list->convoArray()[1]->message();
    auto t = openThread(partnerRow->screenName(), partnerRow->userId());
    struct Case {
        std::string id, text;
        bool joins;
    };
    const Case cases[] = {{otherRow->statusId(), otherRow->text(), false},
                          {partnerRow->statusId(), partnerRow->text(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const size_t before = t->numberOfItems();
        kit::NotificationCenter::defaultCenter().post(QMBRDMThreadViewController::kNewDM, {},
                                                      kit::Value::Dictionary{{"dmid", c.id}});
        ASSERT_TRUE(waitFor([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
        settle();
        ASSERT_EQ(t->numberOfItems(), before + (c.joins ? 1 : 0));
        if (c.joins) {
            EXPECT_EQ(t->messageDataAt(before)->textValue, c.text);
        }
    }
}

TEST_F(SendOnSandbox, ServiceRefusesAnAttachmentThatIsNoFinishedMessageUpload) {
    loadAll();
    const auto& partnerRow = list->convoArray().front()->message();
    const std::string partner = partnerRow->screenName();
    const size_t before = m_sandbox->store().rows("SELECT id FROM dms", {}).size();
    // Made up, and an upload that was never finished: both refused, nothing stored.
    m_sandbox->store().exec("INSERT INTO uploads(id, user_id, state, media_type, category, total_bytes, created_at) "
                            "VALUES(777, ?, 'init', 'image/jpeg', 'dm_image', 10, 0)",
                            {alice});
    for (const char* media : {"123456", "777"}) {
        auto t = openThread(partner, partnerRow->userId());
        const kit::Value event = QMBRDMThreadViewController::messageEvent(partnerRow->userId(), "hello", media);
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        ASSERT_TRUE(client);
        client->postDM(event);
        ASSERT_TRUE(waitFor([&] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
        EXPECT_FALSE(toasts->errors.empty()) << media;  // the client reports the 400
        nav->popViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(m_sandbox->store().rows("SELECT id FROM dms", {}).size(), before);
}

}  // namespace
