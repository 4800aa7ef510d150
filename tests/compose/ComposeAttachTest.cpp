// Attaching media on the compose screen (the file chooser, the strip and its menus, limits) and
// sending it before the tweet (photos with alt text, several accounts, chunked video with
// processing, failures) against a fake Twitter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "services/CorvanaScreenFactory.h"
#include "compose/ComposeAttachScreens.h"
#include "compose/QMBRAttachmentView.h"
#include "compose/QMBRAttachmentsViewController.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRMediaUploader.h"
#include "compose/QMBRPhotoEditor.h"
#include "compose/QMBRTweetPostView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/Image.h"
#include "kit/system/FileChooser.h"
#include "kit/testing/VirtualClock.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Transfer.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccessibilityUtils.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRDatabase.h"
#include "net/BufferClient.h"
#include "model/QMBRAccount.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/compose/ComposeToolbarPictures.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

std::string field(const std::string& body, const std::string& name) {
    const std::string marker = "name=\"" + name + "\"";
    size_t at = body.find(marker);
    if (at == std::string::npos) return "<missing>";
    size_t start = body.find("\r\n\r\n", at);
    size_t end = body.find("\r\n--", start);
    if (start == std::string::npos || end == std::string::npos) return "<malformed>";
    return body.substr(start + 4, end - start - 4);
}

std::string formValue(const RecordedRequest& r, const std::string& key) {
    for (const auto& [k, v] : r.formParams()) {
        if (k == key) return v;
    }
    return "<missing>";
}

std::string pngBytes(int w, int h) {
    auto data = kit::Image::blank(w, h)->pngData();
    return std::string(data.begin(), data.end());
}

// A one-pixel GIF.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                       "D\x01\x00;",
                       43);

class ComposeAttachTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        // Uploads are signed as the account that posts, named by its row id: 1 is the signed-in one.
        QMBROAuthClient::setTokenSource({{}, [](const std::string& rowId) {
                                             if (rowId == "1") return kit::OAuthToken{kTwitterCurrent.token, kTwitterCurrent.tokenSecret};
                                             if (rowId == "2") return kit::OAuthToken{"other-token", "other-secret"};
                                             return kit::OAuthToken{};
                                         }});
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
        chooser = std::make_shared<kit::RecordingFileChooser>();
        kit::FileChooser::setShared(chooser);
        editor = std::make_shared<QMBRStandInPhotoEditor>();
        QMBRPhotoEditor::setShared(editor);
        CorvanaScreenFactory::reset();
        corvanaRegisterComposeAttachScreens();
    }
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRAccessibilityUtils::setVoiceOverStatusSource({});
        kit::FileChooser::setShared(nullptr);
        QMBRPhotoEditor::setShared(nullptr);
        CorvanaScreenFactory::reset();
        QMBRTwitterPost::resetSharedInstance();
        kit::deployment::clearOverrides();
        TwitterClientTest::TearDown();
    }
    std::shared_ptr<QMBRTweetPostViewController> open() {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = home.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Picks a file through the photo button and waits until it is decoded and queued.
    void pick(QMBRTweetPostViewController& screen, const std::string& path) {
        const size_t before = screen.attach()->attachments()->count();
        auto sheet = CorvanaScreenFactory::present(screen, QMBRTweetPostViewController::kMediaScreen,
                                                   kit::Value(kit::Value::Dictionary{
                                                       {"composer", kit::Value::object(std::static_pointer_cast<QMBRTweetPostViewController>(screen.shared_from_this()))}}));
        if (sheet) {
            ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Choose from Library"));
        }
        ASSERT_TRUE(chooser->choose(path));
        kit::RunLoop::main().runUntil([&] { return screen.attach()->attachments()->count() != before || alert(); }, 20);
    }
    std::shared_ptr<kit::AlertController> alert() { return kit::testing::presentedAlert(*window); }
    std::vector<std::string> actionTitles() {
        std::vector<std::string> out;
        if (auto a = alert()) {
            for (const auto& action : a->actions()) out.push_back(action.title);
        }
        return out;
    }
    void dismissAlert() {
        if (auto a = alert()) a->dismissViewControllerAnimated(false);
        kit::RunLoop::main().runUntilIdle();
    }
    std::vector<int64_t> stripTags(QMBRTweetPostViewController& screen) {
        std::vector<int64_t> tags;
        if (auto strip = screen.attach()->attachmentView()) {
            for (const auto& v : strip->subviews()) tags.push_back(v->tag());
        }
        return tags;
    }
    bool settle(size_t requests) {
        return kit::RunLoop::main().runUntil([&] { return sent().size() >= requests && lent() == 0; }, 20);
    }
    // What the screen sent for the tweet: its own profile and contacts look-ups aside.
    std::vector<RecordedRequest> sent() const { return requestsBesideComposerLookups(server); }
    void addAccount(int64_t id, const std::string& twitterId) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QMBRDatabase::path().c_str(), &db), SQLITE_OK);
        const std::string sql = "INSERT OR REPLACE INTO accounts (id, screenname, secretkey, publickey, userid) VALUES (" +
                                std::to_string(id) + ", 'acct" + std::to_string(id) + "', 'k', 's', '" + twitterId + "')";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::RecordingFileChooser> chooser;
    std::shared_ptr<QMBRStandInPhotoEditor> editor;
};

TEST_F(ComposeAttachTest, PickingAPhotoThroughTheChooserShowsItInTheStripAndEnablesSend) {
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    auto sheet = CorvanaScreenFactory::present(*screen, QMBRTweetPostViewController::kMediaScreen,
                                               kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(screen)}}));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Choose from Library", "Last Saved Photo", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Choose from Library"));
    ASSERT_TRUE(chooser->isOpen());
    EXPECT_EQ(chooser->requests().back().mimeTypes, (std::vector<std::string>{"image/*", "video/*"}));
    ASSERT_TRUE(chooser->choose(writeFile("a.png", pngBytes(30, 20))));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->attach()->attachments()->count() == 1; }, 20));

    EXPECT_TRUE(screen->sendButton()->isEnabled());
    auto strip = screen->attach()->attachmentView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), screen->view());
    EXPECT_EQ(strip->frame(), kit::Rect(0, 44, 540, 100));
    EXPECT_EQ(stripTags(*screen), (std::vector<int64_t>{0, QMBRAttachmentView::kAddButtonTag}));
    EXPECT_EQ(strip->subviews()[0]->frame(), kit::Rect(5, 5, 125, 90));
    EXPECT_EQ(strip->subviews()[1]->frame(), kit::Rect(140, 5, 125, 90));
    EXPECT_EQ(strip->subviews()[1]->accessibilityLabel(), "Add new item");
    // The text area moves down under the strip.
    EXPECT_EQ(screen->tweetPostView()->frame().origin.y, 144);

    // With one photo the button goes straight to the library, images only.
    EXPECT_FALSE(CorvanaScreenFactory::present(*screen, QMBRTweetPostViewController::kMediaScreen,
                                               kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(screen)}})));
    EXPECT_EQ(chooser->requests().back().mimeTypes, (std::vector<std::string>{"image/*"}));
    chooser->cancel();
}

// Files dropped on the window and pictures pasted attach as picked ones, and only while the
// composer is on screen; what is not a picture or a video is refused.
TEST_F(ComposeAttachTest, DroppedFilesAndPastedPicturesAttachWhileTheComposerIsOnScreen) {
    const std::string png = writeFile("d.png", pngBytes(40, 30));
    const std::string text = writeFile("notes.txt", "plain words");
    EXPECT_FALSE(kit::transfer::dropFiles({png}));
    // Presented over a screen, as the app does, so closing it takes it off screen.
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    auto root = std::make_shared<kit::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->presentViewController(makeComposeScreen({}), false);
    kit::RunLoop::main().runUntilIdle();
    auto screen = QMBRTweetPostViewController::current();
    ASSERT_TRUE(screen);
    // A composer that has attached nothing yet takes the drop too.
    EXPECT_FALSE(kit::transfer::dropFiles({text}));
    EXPECT_TRUE(kit::transfer::dropFiles({text, png}));
    auto& queued = *screen->attach()->attachments();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return queued.photos().size() == 1; }, 20));
    EXPECT_EQ(queued.photos()[0].path, png);
    EXPECT_TRUE(kit::transfer::pasteImage(pngBytes(20, 20), "image/png"));
    EXPECT_EQ(queued.photos().size(), 2u);
    EXPECT_TRUE(screen->attach()->attachmentView());
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    EXPECT_FALSE(kit::transfer::pasteImage("not a picture", "image/png"));
    EXPECT_EQ(queued.photos().size(), 2u);
    dismissAlert();

    QMBRTweetPostViewController::dismiss();
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(kit::transfer::acceptsFiles());
    EXPECT_FALSE(kit::transfer::pasteImage(pngBytes(20, 20), "image/png"));
}

// With a screen reader, a button names how many items are attached and opens their list; deleting
// a row detaches that item from the composer (descriptions stay with their photos), and the list
// closes once it is empty.
TEST_F(ComposeAttachTest, ScreenReaderListNamesEachAttachmentAndDetachesTheDeletedOne) {
    QMBRAccessibilityUtils::setVoiceOverStatusSource([] { return true; });
    auto screen = open();
    auto attach = screen->attach();
    pick(*screen, writeFile("wide.png", pngBytes(400, 300)));
    pick(*screen, writeFile("small.png", pngBytes(30, 20)));
    attach->addPhotoDescription(1, "the small one");
    EXPECT_EQ(attach->attachmentsButton()->accessibilityLabel(), "2 attachments");
    ASSERT_TRUE(attach->attachments()->addVideo(std::string(1234, 'v')));
    attach->updateAttachmentsButton();
    EXPECT_EQ(attach->attachmentsButton()->accessibilityLabel(), "3 attachments");

    ASSERT_TRUE(kit::testing::tap(*attach->attachmentsButton()));
    kit::RunLoop::main().runUntilIdle();
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(screen->presentedViewController());
    ASSERT_TRUE(nav);
    auto list = std::dynamic_pointer_cast<QMBRAttachmentsViewController>(nav->topViewController());
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto row = [&](int64_t section, int64_t r) {
        auto cell = list->tableViewCellForRowAtIndexPath(*table, {section, r});
        return std::pair{cell->textLabel()->text(), cell->detailTextLabel()->text()};
    };
    auto rows = [&] {
        return std::vector<int64_t>{list->tableViewNumberOfRowsInSection(*table, 0),
                                    list->tableViewNumberOfRowsInSection(*table, 1),
                                    list->tableViewNumberOfRowsInSection(*table, 2)};
    };
    EXPECT_EQ(rows(), (std::vector<int64_t>{2, 1, 0}));
    EXPECT_EQ(list->tableViewTitleForHeaderInSection(*table, 2), "Audio");
    EXPECT_EQ(row(0, 0), (std::pair<std::string, std::string>{"Image", "Width:400px Height:300px"}));
    auto thumb = list->tableViewCellForRowAtIndexPath(*table, {0, 0})->imageView();
    EXPECT_LE(thumb->frame().width(), 50);
    EXPECT_LE(thumb->frame().height(), 50);
    EXPECT_EQ(row(1, 0), (std::pair<std::string, std::string>{"Video Clip", "1234 bytes"}));

    list->deleteRowAtIndexPath({1, 0});
    EXPECT_TRUE(attach->attachments()->videoArray().empty());
    EXPECT_EQ(rows(), (std::vector<int64_t>{2, 0, 0}));
    list->deleteRowAtIndexPath({0, 0});
    ASSERT_EQ(attach->attachments()->photos().size(), 1u);
    EXPECT_EQ(attach->attachments()->photos()[0].description, "the small one");
    EXPECT_EQ(attach->attachmentsButton()->accessibilityLabel(), "1 attachment");
    EXPECT_EQ(screen->presentedViewController(), nav);
    list->deleteRowAtIndexPath({0, 0});
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(attach->attachments()->hasQueued());
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(attach->attachmentsButton());

    // Without a screen reader the strip is enough: no button.
    QMBRAccessibilityUtils::setVoiceOverStatusSource({});
    pick(*screen, writeFile("again.png", pngBytes(30, 20)));
    EXPECT_FALSE(attach->attachmentsButton());
}

// The media tool shows in the bar's blue while anything is attached, pressed in on the older set,
// and goes back to its plain look once the attachments are cleared.
TEST_F(ComposeAttachTest, TheMediaToolShowsWhileMediaIsAttached) {
    struct Case {
        const char* version;
        const char* plain;
        const char* selected;
    };
    ComposeSystemVersion system;
    const uint32_t grey = kit::Color::darkGrayColor().argb(), blue = kit::Color::rgb8(78, 171, 243).argb();
    for (const auto& c : {Case{"14.4", "1513-photos", "1513-photos"}, Case{"10.3", "926-photos-toolbar", "926-photos-toolbar-selected"}}) {
        SCOPED_TRACE(c.version);
        system.set(c.version);
        auto screen = open();
        auto shown = [&] { return composeToolShown(*screen, "Attach Media"); };
        EXPECT_EQ(composeToolInk(shown()), grey);
        pick(*screen, writeFile("p.png", pngBytes(8, 8)));
        ASSERT_EQ(screen->attach()->attachments()->count(), 1u);
        EXPECT_EQ(composeToolInk(shown()), blue);
        EXPECT_TRUE(composeToolSameShape(shown(), kit::imageNamed(c.selected)));
        screen->attach()->clearAllAttachments();
        EXPECT_EQ(composeToolInk(shown()), grey);
        EXPECT_TRUE(composeToolSameShape(shown(), kit::imageNamed(c.plain)));
        QMBRTweetPostViewController::dismiss();
        window.reset();
    }
}

TEST_F(ComposeAttachTest, FourPhotosOrAGifCloseThePickerAndTheAddButton) {
    auto screen = open();
    const std::string png = writeFile("p.png", pngBytes(8, 8));
    for (int i = 0; i < 4; ++i) pick(*screen, png);
    ASSERT_EQ(screen->attach()->attachments()->photos().size(), 4u);
    EXPECT_EQ(stripTags(*screen), (std::vector<int64_t>{0, 1, 2, 3}));
    auto titles = [&] {
        std::vector<std::string> out;
        if (auto menu = screen->attach()->cameraButtonPushed()) {
            for (const auto& a : menu->actions()) out.push_back(a.title);
        }
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clear All Attachments", "Cancel"}));

    screen->attach()->clearAllAttachments();
    EXPECT_FALSE(screen->attach()->attachmentView());
    pick(*screen, writeFile("g.gif", kGif));
    ASSERT_EQ(screen->attach()->attachments()->gifData(), kGif);
    EXPECT_EQ(stripTags(*screen), (std::vector<int64_t>{0}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clear All Attachments", "Cancel"}));
    screen->attach()->showOptionMenu(0);
    EXPECT_EQ(alert()->title(), "Attachment 1");
    EXPECT_EQ(actionTitles(), (std::vector<std::string>{"View Image", "Remove Image", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Remove Image"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(screen->attach()->attachmentView());
    EXPECT_TRUE(screen->attach()->attachments()->gifData().empty());
}

TEST_F(ComposeAttachTest, RemovingAMiddlePhotoKeepsEachDescriptionWithItsPhoto) {
    auto screen = open();
    const std::string png = writeFile("p.png", pngBytes(8, 8));
    for (int i = 0; i < 3; ++i) pick(*screen, png);
    auto& photos = screen->attach()->attachments()->photos();
    ASSERT_EQ(photos.size(), 3u);
    auto third = photos[2].image;
    for (size_t i = 0; i < 3; ++i) {
        screen->attach()->showOptionMenu(i);
        EXPECT_EQ(actionTitles(), (std::vector<std::string>{"View Image", "Add Photo Description", "Edit Photo",
                                                            "Remove Image", "Cancel"}));
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Add Photo Description"));
        kit::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Add a photo description");
        alert()->textFields().front()->setText("photo " + std::to_string(i + 1));
        // Cancel keeps the text too.
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, i == 0 ? "Cancel" : "OK"));
        kit::RunLoop::main().runUntilIdle();
    }
    screen->attach()->removeThumbnailAtIndex(1);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0].description, "photo 1");
    EXPECT_EQ(photos[1].description, "photo 3");
    EXPECT_EQ(photos[1].image, third);
    EXPECT_EQ(stripTags(*screen), (std::vector<int64_t>{0, 1, QMBRAttachmentView::kAddButtonTag}));
    EXPECT_EQ(screen->attach()->attachmentView()->subviews()[1]->frame().origin.x, 140);

    // The photo editor's answer replaces only that photo; its description stays.
    auto edited = kit::Image::blank(4, 4);
    struct Replacing : QMBRPhotoEditor {
        std::shared_ptr<kit::Image> result;
        void edit(kit::ViewController&, std::shared_ptr<kit::Image>, Finished finished, Cancelled) override {
            finished(result);
        }
    };
    auto replacing = std::make_shared<Replacing>();
    replacing->result = edited;
    QMBRPhotoEditor::setShared(replacing);
    screen->attach()->editPhoto(1);
    EXPECT_EQ(photos[1].image, edited);
    EXPECT_EQ(photos[1].description, "photo 3");
    EXPECT_NE(photos[0].image, edited);
}

TEST_F(ComposeAttachTest, VideoLimitIsFiveMegabytesAndPickingDropsTheAudioClip) {
    auto screen = open();
    auto attachments = screen->attach()->attachments();
    screen->attach()->audioViewControllerDidDisappear(true);
    EXPECT_TRUE(attachments->selectedAudio());
    EXPECT_TRUE(screen->sendButton()->isEnabled());

    // While a clip is queued the photo button only offers to clear; a file still arrives when dropped.
    EXPECT_EQ(screen->attach()->cameraButtonPushed()->actions()[0].title, "Clear All Attachments");
    screen->attach()->pickedFile({writeFile("big.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) +
                                                           std::string(QMBRComposeAttachments::kMaxVideoBytes - 11, 'v')),
                                  ""});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->title(), "Too big");
    EXPECT_EQ(alert()->message(), "Sorry this video is too large to be uploaded to Twitter");
    EXPECT_TRUE(attachments->videoArray().empty());
    EXPECT_TRUE(attachments->selectedAudio());
    dismissAlert();

    // Exactly 5 MB goes.
    EXPECT_TRUE(screen->attach()->attachPickedBytes(std::string(QMBRComposeAttachments::kMaxVideoBytes, 'v'),
                                                    "video/mp4", "clip.mp4"));
    EXPECT_EQ(attachments->videoArray().size(), 1u);
    EXPECT_FALSE(attachments->selectedAudio());
    EXPECT_FALSE(screen->attach()->attachmentView());
}

TEST_F(ComposeAttachTest, PhotoWithADescriptionUploadsThenSendsAltTextThenPosts) {
    std::vector<std::string> mediaIds{"501", "502"};
    size_t next = 0;
    server.route("POST", "/1.1/media/upload.json",
                 [&](const RecordedRequest&) {
                     return Reply::json(R"({"media_id_string":")" + mediaIds[next++ % 2] + R"("})");
                 },
                 true);
    server.route("POST", "/1.1/media/metadata/create.json", Reply::text(200, "", "text/plain"), true);
    auto screen = open();
    screen->textView()->setText("two photos");
    screen->updateTextLengthView();
    const std::string png = writeFile("p.png", pngBytes(3000, 1800));
    pick(*screen, png);
    pick(*screen, png);
    screen->attach()->addPhotoDescription(0, "");
    screen->attach()->addPhotoDescription(1, "a cat");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(4));

    auto requests = sent();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/1.1/media/upload.json");
    EXPECT_EQ(requests[1].path, "/1.1/media/upload.json");
    auto photo = kit::Image::decode(field(requests[0].body, "media"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 1500);
    EXPECT_EQ(photo->pixelHeight(), 900);
    // Exactly one alt-text request, for the second photo, before the tweet.
    EXPECT_EQ(requests[2].path, "/1.1/media/metadata/create.json");
    EXPECT_EQ(requests[2].body, R"({"alt_text":{"text":"a cat"},"media_id":"502"})");
    EXPECT_EQ(requests[3].path, "/1.1/statuses/update.json");
    EXPECT_EQ(formValue(requests[3], "media_ids"), "501,502");
    EXPECT_EQ(formValue(requests[3], "status"), "two photos");
    for (const auto& r : requests) EXPECT_TRUE(server.verifyOAuth(r)) << r.path;
    EXPECT_FALSE(QMBRTweetPostViewController::active());
}

TEST_F(ComposeAttachTest, TwoAccountsUploadOnceSignedByTheFirstNamingBothAsOwners) {
    addAccount(1, "1001");
    addAccount(2, "2002");
    server.setOAuthCredentials(kTwitterOther);
    server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"media_id_string":"77"})"), true);
    auto screen = open();
    pick(*screen, writeFile("p.png", pngBytes(10, 10)));
    screen->setUserArray({"2", "1"});
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent().size() >= 2; }, 20));
    auto requests = sent();
    EXPECT_EQ(field(requests[0].body, "additional_owners"), "2002,1001");
    EXPECT_TRUE(server.verifyOAuth(requests[0]));
    EXPECT_EQ(requests[1].path, "/1.1/statuses/update.json");
    EXPECT_EQ(formValue(requests[1], "media_ids"), "77");
    // The second account posts the same media id, without another upload.
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(sent()[2].path, "/1.1/statuses/update.json");
    EXPECT_EQ(formValue(sent()[2], "media_ids"), "77");
}

// An over-long text with a photo bound for an outside host: whichever way the too-long sheet sends
// it, the photo is uploaded first and its link goes out once, in the long tweet or in one part of
// a split text. (A photo Twitter would host is refused at Send for an over-long text.)
TEST_F(ComposeAttachTest, TooLongTextUploadsItsPhotoBeforeTheLongTweetOrTheSplit) {
    kit::deployment::setOverride("twitlonger.base", server.url(""));
    kit::deployment::setOverride("imgly.base", server.url(""));
    kit::UserDefaults::standardUserDefaults().setInteger(3, "imageProvider");
    server.route("POST", "/api/2/upload.xml",
                 Reply::text(200, "<image><id>q1</id><url>http://img.ly/q1</url></image>", "application/xml"));
    server.route("POST", "/api_post",
                 Reply::text(200,
                             "<?xml version=\"1.0\"?><twitlonger><post><id>ab1</id><short>http://tl.gd/ab1</short>"
                             "<content>Start (cont) http://tl.gd/ab1</content></post></twitlonger>",
                             "application/xml"));
    struct Case {
        const char* choice;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases{
        {"Post with Twitlonger", {"/api/2/upload.xml", "/api_post", "/1.1/statuses/update.json"}},
        // The link lengthens the text to three parts.
        {"Split Tweets",
         {"/api/2/upload.xml", "/1.1/statuses/update.json", "/1.1/statuses/update.json", "/1.1/statuses/update.json"}},
    };
    std::string text;
    for (int i = 0; i < 40; ++i) text += (i ? " " : "") + std::string("word") + char('a' + i % 26);
    for (const auto& c : cases) {
        const size_t from = sent().size();
        auto screen = open();
        screen->textView()->setText(text);  // 40 words of 5: 239 characters
        screen->updateTextLengthView();
        pick(*screen, writeFile("p.png", pngBytes(10, 10)));
        screen->sendButtonPushed();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, c.choice)) << c.choice;
        // The long-tweet request follows the uploads a tenth of a second later.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
            clock.advance(0.1);
            return sent().size() >= from + c.paths.size() && lent() == 0;
        }, 20)) << c.choice;
        const auto all = sent();
        std::vector<std::string> paths;
        int carryingTheLink = 0;
        for (size_t i = from; i < all.size(); ++i) {
            paths.push_back(all[i].path);
            if (i == from) continue;
            const std::string& body = all[i].body;
            carryingTheLink += body.find("img.ly%2Fq1") != std::string::npos || body.find("img.ly/q1") != std::string::npos;
        }
        EXPECT_EQ(paths, c.paths) << c.choice;
        EXPECT_EQ(carryingTheLink, 1) << c.choice;
        EXPECT_FALSE(screen->isHudShown()) << c.choice << ": " << screen->hudText();
        QMBRTweetPostViewController::dismiss();
    }
    kit::UserDefaults::standardUserDefaults().removeObjectForKey("imageProvider");
}

TEST_F(ComposeAttachTest, RefusedPhotoUploadTakesTheOverlayDownAndKeepsThePhotoForARetry) {
    int uploads = 0;
    server.route("POST", "/1.1/media/upload.json",
                 [&](const RecordedRequest&) {
                     return ++uploads == 1 ? Reply::json(R"({"errors":[]})", 400) : Reply::json(R"({"media_id_string":"9"})");
                 },
                 true);
    auto screen = open();
    pick(*screen, writeFile("p.png", pngBytes(10, 10)));
    screen->sendButtonPushed();
    EXPECT_TRUE(screen->isHudShown());
    EXPECT_EQ(screen->hudText(), "Uploading attachment 1");
    ASSERT_TRUE(settle(1));
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->attach()->attachments()->photos().size(), 1u);
    EXPECT_TRUE(screen->mediaArray().empty());
    EXPECT_EQ(toasts->errors.size(), 1u);
    EXPECT_TRUE(QMBRTweetPostViewController::active());

    screen->sendButtonPushed();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(formValue(sent()[2], "media_ids"), "9");
}

// The uploader lives as long as its composer: let go while a photo uploads, it hears nothing of the
// answer and sends no further attachment, whose tweet could no longer be posted.
TEST_F(ComposeAttachTest, AnUploaderLetGoWhileAPhotoUploadsSendsNoFurtherAttachment) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("POST", "/1.1/media/upload.json", Reply::streamed({}, feed), true);
    auto attachments = std::make_shared<QMBRComposeAttachments>();
    ASSERT_TRUE(attachments->addPhoto(kit::Image::decode(pngBytes(10, 10))));
    ASSERT_TRUE(attachments->addPhoto(kit::Image::decode(pngBytes(12, 12))));
    std::vector<std::string> heard;
    QMBRMediaUploader::Screen events;
    events.addMedia = [&](const std::string& id) { heard.push_back("media " + id); };
    events.dismissOverlay = [&] { heard.push_back("overlay down"); };
    events.post = [&] { heard.push_back("post"); };
    auto uploader = QMBRMediaUploader::make(attachments, events);
    uploader->postMedia({"1"});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent().size() == 1; }, 20));
    uploader.reset();

    feed->send(R"({"media_id_string":"501"})");
    feed->finish();
    ASSERT_TRUE(settle(1));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(attachments->photos().size(), 2u);
}

TEST_F(ComposeAttachTest, ChunkedVideoWaitsForProcessingThenPosts) {
    int polls = 0;
    server.route("POST", "/1.1/media/upload.json",
                 [](const RecordedRequest& r) {
                     if (r.body.starts_with("command=INIT")) return Reply::json(R"({"media_id_string":"710"})");
                     if (r.body.starts_with("command=FINALIZE")) {
                         return Reply::json(R"({"media_id_string":"710","processing_info":{"state":"pending"}})");
                     }
                     return Reply::text(204, "", "text/plain");
                 },
                 true);
    server.route("GET", "/1.1/media/upload.json",
                 [&](const RecordedRequest&) {
                     return Reply::json(++polls < 2 ? R"({"media_id_string":"710","processing_info":{"state":"in_progress","check_after_secs":3}})"
                                                    : R"({"media_id_string":"710","processing_info":{"state":"succeeded"}})");
                 },
                 true);
    auto screen = open();
    const std::string video(300000, 'v');
    ASSERT_TRUE(screen->attach()->attachPickedBytes(video, "video/mp4", "clip.mp4"));
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent().size() >= 3; }, 20));
    EXPECT_EQ(screen->hudText(), "Processing video...");
    EXPECT_TRUE(screen->isHudShown());
    EXPECT_TRUE(screen->mediaArray().empty());
    // The processing checks wait on the clock: the tweet goes only once STATUS says it is done.
    for (int step = 0; step < 40 && sent().size() < 6; ++step) {
        const size_t before = sent().size();
        clock.advance(0.25);
        kit::RunLoop::main().runUntil([&] { return sent().size() > before; }, 0.2);
    }
    ASSERT_TRUE(settle(6));

    auto requests = sent();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].body, "command=INIT&total_bytes=300000&media_type=video%2Fmp4&media_category=tweet_video");
    EXPECT_EQ(field(requests[1].body, "segment_index"), "0");
    EXPECT_EQ(field(requests[1].body, "media"), video);
    EXPECT_EQ(requests[2].body, "command=FINALIZE&media_id=710");
    EXPECT_EQ(requests[3].query, "command=STATUS&media_id=710");
    EXPECT_EQ(requests[5].path, "/1.1/statuses/update.json");
    EXPECT_EQ(formValue(requests[5], "media_ids"), "710");
}

TEST_F(ComposeAttachTest, VideoWhoseProcessingFailsLeavesNoMediaIdAndStaysQueued) {
    int inits = 0;
    server.route("POST", "/1.1/media/upload.json",
                 [&](const RecordedRequest& r) {
                     if (r.body.starts_with("command=INIT")) {
                         ++inits;
                         return Reply::json(R"({"media_id_string":"71)" + std::to_string(inits) + R"("})");
                     }
                     if (r.body.starts_with("command=FINALIZE")) {
                         return Reply::json(inits == 1 ? R"({"processing_info":{"state":"failed","error":{"message":"Unsupported video"}}})"
                                                       : R"({"media_id_string":"712"})");
                     }
                     return Reply::text(204, "", "text/plain");
                 },
                 true);
    auto screen = open();
    ASSERT_TRUE(screen->attach()->attachPickedBytes(std::string(1000, 'v'), "video/mp4", "clip.mp4"));
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(3));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Upload error");
    EXPECT_EQ(alert()->message(), "Video failed to upload Unsupported video");
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_TRUE(screen->mediaArray().empty());
    EXPECT_EQ(screen->attach()->attachments()->videoArray().size(), 1u);
    dismissAlert();

    // The retry starts over: a new INIT, its first APPEND at segment 0.
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(7));
    auto requests = sent();
    EXPECT_TRUE(requests[3].body.starts_with("command=INIT"));
    EXPECT_EQ(field(requests[4].body, "media_id"), "712");
    EXPECT_EQ(field(requests[4].body, "segment_index"), "0");
    EXPECT_EQ(formValue(requests[6], "media_ids"), "712");
}

TEST_F(ComposeAttachTest, AudioClipThatIsMissingSaysSoAndStaysQueued) {
    std::filesystem::remove(QMBRMediaUploader::audioPath());
    auto screen = open();
    screen->attach()->audioViewControllerDidDisappear(true);
    screen->sendButtonPushed();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Audio Error");
    EXPECT_EQ(alert()->message(), "There was a problem accessing the audio file to upload");
    EXPECT_TRUE(screen->attach()->attachments()->selectedAudio());
    EXPECT_EQ(sent().size(), 0u);
}

TEST_F(ComposeAttachTest, RemoteGifIsQueuedOnlyWhenItIsAGif) {
    server.route("GET", "/ok.gif", Reply::text(200, kGif, "image/gif"));
    server.route("GET", "/page.gif", Reply::text(200, "<html></html>", "text/html"));
    server.route("GET", "/lying.gif", Reply::text(200, "not a gif at all", "image/gif"));
    server.route("GET", "/gone.gif", Reply::text(404, "", "text/plain"));
    auto screen = open();
    for (const char* bad : {"/page.gif", "/lying.gif", "/gone.gif"}) {
        screen->attach()->gifViewControllerDidDisappear(server.url(bad));
        EXPECT_EQ(screen->hudText(), "Downloading GIF...");
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20)) << bad;
        EXPECT_EQ(alert()->title(), "GIF Error") << bad;
        EXPECT_FALSE(screen->isHudShown()) << bad;
        EXPECT_FALSE(screen->attach()->attachments()->hasQueued()) << bad;
        dismissAlert();
    }
    screen->attach()->gifViewControllerDidDisappear(server.url("/ok.gif"));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->attach()->attachments()->hasQueued(); }, 20));
    EXPECT_EQ(screen->attach()->attachments()->gifData(), kGif);
    EXPECT_EQ(screen->attach()->attachments()->gifUrl(), server.url("/ok.gif"));
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(stripTags(*screen), (std::vector<int64_t>{0}));
}
// The photo and video hosts chosen in the media settings: an outside host gets the file and its
// page link goes into the tweet after one space; Twitter's upload service is not asked.
TEST_F(ComposeAttachTest, OutsideHostsGetTheMediaAndTheirLinkGoesIntoTheTweet) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int64_t>> providers;
        std::vector<std::pair<const char*, std::string>> deployment;
        const char* path;
        const char* reply;
        const char* link;
        bool video;
    } cases[] = {
        {"yFrog photo", {{"imageProvider", 1}}, {{"yfrog.base", server.url("")}, {"yfrog.apiKey", "frog-key"}},
         "/api/xauth_upload",
         R"(<?xml version="1.0" encoding="UTF-8"?><rsp stat="ok"><mediaid>abc123</mediaid><mediaurl>http://yfrog.com/abc123</mediaurl></rsp>)",
         "http://yfrog.com/abc123", false},
        {"img.ly photo", {{"imageProvider", 3}}, {{"imgly.base", server.url("")}}, "/api/2/upload.xml",
         "<image><id>q1</id><url>http://img.ly/q1</url></image>", "http://img.ly/q1", false},
        {"custom photo host", {{"imageProvider", 4}}, {}, "/custom/upload",
         "<image><url>http://pics.example/p/7</url></image>", "http://pics.example/p/7", false},
        {"Posterous video", {{"videoProvider", 3}}, {{"posterous.base", server.url("")}}, "/api2/upload.xml",
         "<image><url>http://post.ly/v9</url></image>", "http://post.ly/v9", true},
    };
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t from = sent().size();
        server.route("POST", c.path, Reply::text(200, c.reply, "application/xml"));
        defaults.removeObjectForKey("imageProvider");
        defaults.removeObjectForKey("videoProvider");
        for (const auto& [key, value] : c.providers) defaults.setInteger(value, key);
        defaults.setObject(kit::Value(server.url("/custom/upload")), "imageCustom");
        for (const auto& [key, value] : c.deployment) kit::deployment::setOverride(key, value);
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        kit::testing::type(*screen->textView(), "Look");
        if (c.video) {
            ASSERT_TRUE(screen->attach()->attachPickedBytes(std::string(2048, 'v'), "video/mp4", ""));
        } else {
            pick(*screen, writeFile("p.png", pngBytes(1600, 900)));
        }
        EXPECT_EQ(screen->scheduleRefusal(), "") << "a link in the text may be scheduled, unlike a Twitter media id";
        screen->sendButtonPushed();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sent().size() >= from + 2 && lent() == 0; }, 20))
            << (alert() ? alert()->title() + ": " + alert()->message() : std::string("no alert"));
        auto all = sent();
        const std::vector<RecordedRequest> requests(all.begin() + long(from), all.end());
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_FALSE(requests[0].header("X-Verify-Credentials-Authorization").value_or("").empty())
            << "the host learns who uploads through an OAuth Echo";
        if (!c.video) {
            // The photo leaves upright with its longer side at most 1500.
            const std::string& body = requests[0].body;
            const size_t start = body.find("\xFF\xD8\xFF"), end = body.rfind("\xFF\xD9");
            ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << "a JPEG file part";
            auto photo = kit::Image::decode(body.substr(start, end + 2 - start));
            ASSERT_TRUE(photo);
            EXPECT_EQ(photo->pixelWidth(), 1500);
        }
        EXPECT_EQ(requests[1].path, "/1.1/statuses/update.json");
        EXPECT_EQ(formValue(requests[1], "status"), std::string("Look ") + c.link);
        EXPECT_EQ(formValue(requests[1], "media_ids"), "<missing>");
        QMBRTweetPostViewController::dismiss();
    }
}

// In Buffer mode the queued photo is uploaded before the text goes to the queue: an outside
// host's link reaches Buffer in the text. A photo Twitter would host cannot travel there (only
// its id would come back): Send says so and sends nothing, and the photo stays.
TEST_F(ComposeAttachTest, BufferModeUploadsFirstAndRefusesMediaTwitterWouldHost) {
    kit::deployment::setOverride("buffer.apiBase", server.url(""));
    kit::deployment::setOverride("yfrog.base", server.url(""));
    kit::deployment::setOverride("yfrog.apiKey", "frog-key");
    ASSERT_TRUE(BufferClient::myCustomAuth().saveAccessToken("queue-token"));
    server.route("POST", "/api/xauth_upload",
                 Reply::text(200, R"(<rsp stat="ok"><mediaid>b1</mediaid><mediaurl>http://yfrog.com/b1</mediaurl></rsp>)",
                             "application/xml"));
    server.route("GET", "/1/profiles.json", Reply::json(R"([{"id":"p1","service":"twitter","service_username":"me"}])"));
    server.route("POST", "/1/updates/create.json", Reply::json(R"({"success":true})"));
    QMBRAccount::sharedInstance().setScreenName("me");
    auto& defaults = kit::UserDefaults::standardUserDefaults();

    defaults.setInteger(1, "imageProvider");
    auto screen = open();
    kit::testing::type(*screen->textView(), "Later");
    pick(*screen, writeFile("p.png", pngBytes(40, 30)));
    screen->setBuffer(true);
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !QMBRTweetPostViewController::active() && lent() == 0; }, 20))
        << (alert() ? alert()->title() + ": " + alert()->message() : std::string("no alert"));
    auto requests = sent();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/xauth_upload");
    EXPECT_EQ(requests[1].path, "/1/profiles.json");
    EXPECT_EQ(requests[2].path, "/1/updates/create.json");
    EXPECT_EQ(formValue(requests[2], "text"), "Later http://yfrog.com/b1");

    defaults.setInteger(0, "imageProvider");
    QMBRTwitterPost::resetSharedInstance();
    screen = open();
    kit::testing::type(*screen->textView(), "Later");
    pick(*screen, writeFile("q.png", pngBytes(40, 30)));
    screen->setBuffer(true);
    screen->sendButtonPushed();
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_NE(alert()->message().find("cannot be added to Buffer"), std::string::npos) << alert()->message();
    EXPECT_EQ(sent().size(), 3u) << "nothing is uploaded or queued";
    EXPECT_EQ(screen->attach()->attachments()->count(), 1u);
    EXPECT_TRUE(QMBRTweetPostViewController::active());
    defaults.removeObjectForKey("imageProvider");
}

// An over-long text with a photo Twitter would host cannot go through the long-tweet service or
// a split with it: Send names the reason instead of offering them.
TEST_F(ComposeAttachTest, OverLongTextWithATwitterPhotoIsRefusedAtSend) {
    auto screen = open();
    kit::testing::type(*screen->textView(), std::string(150, 'x'));
    pick(*screen, writeFile("p.png", pngBytes(10, 10)));
    screen->sendButtonPushed();
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Tweet Error");
    EXPECT_EQ(alert()->message(), "Tweets containing a Twitter photo must be 140 characters in length or less otherwise "
                                  "use another image upload provider from integration settings");
    EXPECT_TRUE(sent().empty());
}

// Opened straight into Buffer mode (the row's and the detail's "Add to Buffer"), the composer
// disables what the queue cannot take, as switching the mode on does.
TEST_F(ComposeAttachTest, ComposerOpenedInBufferModeDisablesLocationAndTwitterMedia) {
    auto presenter = std::make_shared<kit::ViewController>();
    window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto screen = QMBRTweetPostViewController::present(presenter, true, "");
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(screen->isViewLoaded());
    EXPECT_EQ(screen->title(), "Add to Buffer");
    EXPECT_FALSE(screen->featureItem("Location")->isEnabled());
    EXPECT_FALSE(screen->featureItem("Attach Media")->isEnabled());
}

// A host that cannot be used from here says why at Send, before anything is sent, and the item
// stays queued for another try once the settings are changed.
TEST_F(ComposeAttachTest, AnOutsideHostThatCannotBeUsedSaysWhyAndKeepsTheItem) {
    const struct {
        const char* what;
        const char* key;
        int64_t value;
        bool video;
        const char* title;
        const char* says;
    } cases[] = {
        {"yFrog without its key", "imageProvider", 1, false, "Image Upload Error", "yfrog.apiKey"},
        {"TwitrPix without its key", "imageProvider", 2, false, "Image Upload Error", "twitrpix.apiKey"},
        {"custom host without an address", "imageProvider", 4, false, "Image Upload Error", "Custom Media Provider"},
        {"a photo host nobody knows", "imageProvider", 9, false, "Image Upload Error", "Photo Uploading"},
        {"MobyPicture video without its key", "videoProvider", 1, true, "Video Upload Error", "mobypicture.apiKey"},
        {"a video host nobody knows", "videoProvider", 7, true, "Provider", "choose a new provider from settings"},
    };
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults.removeObjectForKey("imageProvider");
        defaults.removeObjectForKey("videoProvider");
        defaults.setInteger(c.value, c.key);
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        kit::testing::type(*screen->textView(), "Look");
        if (c.video) {
            ASSERT_TRUE(screen->attach()->attachPickedBytes(std::string(2048, 'v'), "video/mp4", ""));
        } else {
            pick(*screen, writeFile("p.png", pngBytes(40, 30)));
        }
        screen->sendButtonPushed();
        kit::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_NE(alert()->message().find(c.says), std::string::npos) << alert()->message();
        EXPECT_EQ(sent().size(), 0u);
        EXPECT_FALSE(screen->isHudShown());
        EXPECT_TRUE(screen->sendButton()->isEnabled());
        EXPECT_EQ(screen->attach()->attachments()->count(), 1u);
        EXPECT_EQ(screen->textView()->text(), "Look");
        EXPECT_TRUE(QMBRTweetPostViewController::active());
        dismissAlert();
        QMBRTweetPostViewController::dismiss();
    }
}

TEST_F(ComposeAttachTest, OutsideHostRefusalShowsItsErrorAndKeepsThePhotoForARetry) {
    kit::UserDefaults::standardUserDefaults().setInteger(3, "imageProvider");
    kit::deployment::setOverride("imgly.base", server.url(""));
    int uploads = 0;
    server.route("POST", "/api/2/upload.xml", [&](const RecordedRequest&) {
        return ++uploads == 1 ? Reply::text(500, "busy", "text/plain")
                              : Reply::text(200, "<image><url>http://img.ly/ok1</url></image>", "application/xml");
    });
    auto screen = open();
    kit::testing::type(*screen->textView(), "Again");
    pick(*screen, writeFile("p.png", pngBytes(40, 30)));
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return alert() != nullptr; }, 20));
    EXPECT_EQ(alert()->title(), "Image Upload Error");
    EXPECT_EQ(alert()->message(), "Authentication error");
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_EQ(screen->attach()->attachments()->photos().size(), 1u);
    EXPECT_EQ(screen->textView()->text(), "Again");
    dismissAlert();

    screen->sendButtonPushed();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(formValue(sent()[2], "status"), "Again http://img.ly/ok1");
}

// A media host may answer an audio upload in its video form; the clip is what leaves the queue,
// so it goes once and the tweet follows.
TEST_F(ComposeAttachTest, AudioClipAnsweredInTheVideoFormIsUploadedOnce) {
    kit::UserDefaults::standardUserDefaults().setInteger(1, "soundProvider");
    kit::deployment::setOverride("posterous.base", server.url(""));
    std::ofstream(QMBRMediaUploader::audioPath(), std::ios::binary) << "RIFF....WAVE";
    server.route("POST", "/api2/upload.xml",
                 Reply::text(200, R"(<rsp stat="ok"><mediaurl>http://yfrog.com/snd1</mediaurl></rsp>)", "application/xml"));
    auto screen = open();
    kit::testing::type(*screen->textView(), "Listen");
    screen->attach()->audioViewControllerDidDisappear(true);
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(2));
    kit::RunLoop::main().runUntilIdle();
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api2/upload.xml");
    EXPECT_EQ(formValue(requests[1], "status"), "Listen http://yfrog.com/snd1");
    std::filesystem::remove(QMBRMediaUploader::audioPath());
}

// "Upload immediately": what is attached starts uploading at once; when it is done nothing is posted,
// the strip goes and Send posts the text with the uploaded ids. Send pressed while an upload runs
// posts once it is done.
TEST_F(ComposeAttachTest, UploadImmediatelySendsAttachmentsAheadOfSend) {
    std::vector<std::string> ids{"601", "602"};
    size_t next = 0;
    server.route("POST", "/1.1/media/upload.json",
                 [&](const RecordedRequest&) { return Reply::json(R"({"media_id_string":")" + ids[next++ % 2] + R"("})"); },
                 true);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    {
        auto screen = open();
        pick(*screen, writeFile("p.png", pngBytes(20, 20)));
        clock.advance(1);
        kit::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sent().size(), 0u) << "with the setting off, uploads wait for Send";
        QMBRTweetPostViewController::dismiss();
        QMBRTwitterPost::resetSharedInstance();
    }
    defaults.setBool(true, "uploadAutomatically");
    auto screen = open();
    pick(*screen, writeFile("p.png", pngBytes(20, 20)));
    ASSERT_TRUE(settle(1));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sent()[0].path, "/1.1/media/upload.json");
    EXPECT_EQ(screen->mediaArray(), (std::vector<std::string>{"601"}));
    EXPECT_FALSE(screen->attach()->attachments()->hasQueued());
    EXPECT_FALSE(screen->attach()->attachmentView()) << "the strip has nothing left to show";
    EXPECT_FALSE(screen->isHudShown());
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    EXPECT_TRUE(QMBRTweetPostViewController::active()) << "nothing is posted before Send";

    // A second photo, and Send at once while it uploads.
    pick(*screen, writeFile("q.png", pngBytes(20, 20)));
    kit::testing::type(*screen->textView(), "Both");
    screen->sendButtonPushed();
    ASSERT_TRUE(settle(3));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/1.1/media/upload.json");
    EXPECT_EQ(requests[2].path, "/1.1/statuses/update.json");
    EXPECT_EQ(formValue(requests[2], "media_ids"), "601,602");
    EXPECT_EQ(formValue(requests[2], "status"), "Both");
}

// A new photo is described at once only for a screen-reader user who turned image descriptions on,
// and never a GIF; the description goes out as the photo's alt text.
TEST_F(ComposeAttachTest, NewPhotoAsksForADescriptionOnlyWithAScreenReaderAndDescriptionsOn) {
    const struct {
        bool screenReader;
        bool descriptions;
        bool gif;
        bool asks;
    } cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {false, true, false, false},
        {true, true, true, false},
    };
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "reader " << c.screenReader << ", descriptions " << c.descriptions
                                        << ", gif " << c.gif);
        const bool reader = c.screenReader;
        QMBRAccessibilityUtils::setVoiceOverStatusSource([reader] { return reader; });
        defaults.setBool(c.descriptions, "extAltText");
        QMBRTwitterPost::resetSharedInstance();
        auto screen = open();
        pick(*screen, c.gif ? writeFile("a.gif", kGif) : writeFile("p.png", pngBytes(20, 20)));
        ASSERT_EQ(screen->attach()->attachments()->photos().size(), 1u);
        EXPECT_FALSE(alert()) << "not while the picker is going";
        clock.advance(0.5);
        kit::RunLoop::main().runUntilIdle();
        if (!c.asks) {
            EXPECT_FALSE(alert());
            QMBRTweetPostViewController::dismiss();
            continue;
        }
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "Add a photo description");
        ASSERT_EQ(alert()->textFields().size(), 1u);
        ASSERT_TRUE(kit::testing::type(*alert()->textFields().front(), "a sleeping cat"));
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
        EXPECT_EQ(screen->attach()->attachments()->photos()[0].description, "a sleeping cat");
        QMBRTweetPostViewController::dismiss();
    }
}

// With both on, an upload ahead of Send waits for the description, so it goes out as alt text.
TEST_F(ComposeAttachTest, UploadAheadOfSendWaitsForTheDescription) {
    server.route("POST", "/1.1/media/upload.json", Reply::json(R"({"media_id_string":"701"})"), true);
    server.route("POST", "/1.1/media/metadata/create.json", Reply::text(200, "", "text/plain"), true);
    QMBRAccessibilityUtils::setVoiceOverStatusSource([] { return true; });
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setBool(true, "extAltText");
    defaults.setBool(true, "uploadAutomatically");
    auto screen = open();
    pick(*screen, writeFile("p.png", pngBytes(20, 20)));
    clock.advance(0.5);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sent().size(), 0u);
    ASSERT_TRUE(alert());
    ASSERT_TRUE(kit::testing::type(*alert()->textFields().front(), "a dog"));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
    ASSERT_TRUE(settle(2));
    const auto requests = sent();
    EXPECT_EQ(requests[0].path, "/1.1/media/upload.json");
    EXPECT_EQ(requests[1].path, "/1.1/media/metadata/create.json");
    EXPECT_EQ(requests[1].body, R"({"alt_text":{"text":"a dog"},"media_id":"701"})");
}

}  // namespace
