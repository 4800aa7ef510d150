// The thread's photo from the file chooser, the bubble menu with its single-message delete, and the
// conversation list's search over every received message.
#include <filesystem>
#include <fstream>

#include "kit/foundation/Paths.h"
#include "kit/graphics/CairoContext.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/Pasteboard.h"
#include "model/QMBRColors.h"
#include "tests/messages/ThreadTestSupport.h"

namespace {

using namespace corvana::testing;

// The recording chooser replaces the shared one for the length of a test, so the test itself plays
// the user: it reads the request and answers with a path or a cancel. ThreadTest builds its
// screens in its constructor, so they exist before SetUp runs.
class ThreadEditTest : public ThreadTest {
protected:
    void SetUp() override {
        chooser = std::make_shared<kit::RecordingFileChooser>();
        kit::FileChooser::setShared(chooser);
    }
    // gtest runs this before the fixture's destructor, so the shared chooser is already cleared
    // when the window is taken down.
    void TearDown() override { kit::FileChooser::setShared(nullptr); }
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed on. Binary mode keeps the PNG bytes unchanged, and a file of
    // the same name is overwritten.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = kit::paths::temporary() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Opens "Choose from Library" from the accessory button and waits for the chooser.
    void openLibrary(QMBRDMThreadViewController& t) {
        t.didPressAccessoryButton(*t.accessoryButton());
        settle();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Choose from Library"));
        // Half a second goes by on the test clock before the chooser is expected to be open.
        clock.advance(0.5);
        settle();
        ASSERT_TRUE(chooser->isOpen());
    }
    std::shared_ptr<kit::RecordingFileChooser> chooser;
};

TEST_F(ThreadEditTest, LibraryPhotoComesFromTheFileChooserAndOnlyPicturesAttach) {
    receive({dmFrom("30", "ann", "me")});
    auto t = open("ann");
    // The width of 40 is what identifies this picture at the end of the test.
    const auto pngBytes = kit::Image::blank(40, 30)->pngData();
    const std::string png(pngBytes.begin(), pngBytes.end());
    openLibrary(*t);
    EXPECT_EQ(chooser->requests().back().mimeTypes, (std::vector<std::string>{"image/*"}));
    ASSERT_TRUE(chooser->choose(writeFile("notes.txt", "not a picture")));
    settle();
    EXPECT_FALSE(t->hasAttachment());

    // Neither a refused file nor a cancel may block the next attempt, so the library is opened
    // three times on one thread.
    openLibrary(*t);
    ASSERT_TRUE(chooser->cancel());
    settle();
    EXPECT_FALSE(t->hasAttachment());

    openLibrary(*t);
    ASSERT_TRUE(chooser->choose(writeFile("photo.png", png)));
    settle();
    ASSERT_TRUE(t->attachedImage());
    EXPECT_EQ(t->attachedImage()->pixelWidth(), 40);
}

TEST_F(ThreadEditTest, BubbleMenuCopiesTextAndDeletesOnlyWhatTheServiceDeleted) {
    // The ids also set the timestamps, so 10, 20 and 30 interleave as "first", "mine", "keep me"
    // although the rows come from two timelines.
    receive({dmFrom("30", "ann", "me", "keep me"), dmFrom("10", "ann", "me", "first")});
    sendRows({dmFrom("20", "me", "ann", "mine")});
    // Message 20 can be deleted, while 30 gets a 500, so one thread shows both outcomes.
    signedIn.server.route("POST", "/1.1/direct_messages/destroy/20.json", Reply::json(R"({"id_str":"20"})"), true);
    signedIn.server.route("POST", "/1.1/direct_messages/destroy/30.json", Reply::json(R"({"errors":[]})", 500), true);
    auto t = open("ann");
    ASSERT_EQ(texts(*t), (std::vector<std::string>{"first", "mine", "keep me"}));

    // Index 1 is "mine", the account's own message with id 20.
    EXPECT_EQ(t->editMenuActionsAt(1), (std::vector<std::string>{"Copy", "Delete"}));
    ASSERT_TRUE(t->showEditMenuAt(1));
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Copy"));
    settle();
    EXPECT_EQ(kit::Pasteboard::generalPasteboard().string(), "mine");

    // A long press on the bubble opens the same menu.
    ASSERT_TRUE(kit::testing::longPress(*t->cells()[1]->bubble, clock, 0.6));
    settle();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Delete"));
    // The bubble is checked only after the reply is in, when no delete is pending.
    ASSERT_TRUE(waitFor([&] { return t->pendingDeletes() == 0; }));
    settle();
    EXPECT_EQ(texts(*t), (std::vector<std::string>{"first", "keep me"}));
    // The sent timeline is now empty and its archive says so.
    EXPECT_EQ(QMBRDMSentViewController::init()->timeline()->count(), 0);

    // The call skips the menu and goes straight to the failing delete. Afterwards the bubble is
    // still there, the inbox still counts both of ann's rows, and an error headed "Delete" is
    // shown.
    t->deleteMessage("30");
    ASSERT_TRUE(waitFor([&] { return t->pendingDeletes() == 0; }));
    settle();
    EXPECT_EQ(texts(*t), (std::vector<std::string>{"first", "keep me"}));
    EXPECT_EQ(inbox->timeline()->count(), 2);
    // This must stop the test when no error was shown, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(toasts->errors.empty());
    EXPECT_EQ(toasts->errors.back().first, "Delete");
}

TEST_F(ThreadEditTest, SearchCoversEveryReceivedMessageNotOnlyEachConversationsNewest) {
    // "noon" occurs in 30, 10 and the sent 20, but not in bob's 25. A search over only the newest
    // row of each conversation would miss 10.
    receive({dmFrom("30", "ann", "me", "see you at noon"), dmFrom("10", "ann", "me", "lunch at noon?"),
             dmFrom("25", "bob", "me", "nothing here")});
    sendRows({dmFrom("20", "me", "ann", "noon is fine")});
    auto t = open("ann");
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(list->searchBar());
    EXPECT_EQ(list->searchBar()->placeholder(), "Search all direct messages");
    // The capitals check that letter case is ignored, as the texts hold "noon".
    list->filterContentForSearchText("NOON");
    std::vector<std::string> found;
    for (const auto& row : list->filteredTimeline()) found.push_back(row->message()->statusId());
    // Received rows only, the older one of ann's included; the sent reply is not searched.
    EXPECT_EQ(found, (std::vector<std::string>{"30", "10"}));
}

}  // namespace

namespace {

TEST_F(ThreadEditTest, BubbleMenuScreenshotsInLightAndDarkThemes) {
    receive({dmFrom("30", "ann", "me", "See you at noon?"), dmFrom("10", "ann", "me", "Lunch tomorrow?")});
    sendRows({dmFrom("20", "me", "ann", "Sounds good")});
    for (int64_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The reset comes after the setting is stored, so the colours are set up again under the
        // new theme before the thread opens.
        QMBRColors::resetInstance();
        auto t = open("ann");
        ASSERT_TRUE(t->showEditMenuAt(1));
        settle();
        auto menu = kit::testing::presentedAlert(*window);
        ASSERT_TRUE(menu);
        std::vector<std::string> titles;
        for (const auto& a : menu->actions()) titles.push_back(a.title);
        EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Delete", "Cancel"}));
        // The canvas has the same 1024 x 768 size as the window made by open().
        kit::CairoContext ctx(1024, 768);
        window->layoutIfNeeded();
        window->display(ctx);
        // CORVANA_SCREENSHOTS names the output folder; without it the pictures go to "screenshots"
        // below the working directory.
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        const std::string name = theme == QMBRColors::Light ? "dm-bubble-menu-light.png" : "dm-bubble-menu-dark.png";
        EXPECT_TRUE(ctx.writePNG((folder / name).string()));
        // Cancel must leave the thread as it was: no delete pending and all three bubbles present.
        // The second theme depends on this too, since the rows are merged only once, before the
        // loop.
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Cancel"));
        settle();
        EXPECT_EQ(t->pendingDeletes(), 0u);
        EXPECT_EQ(texts(*t).size(), 3u);
    }
}

}  // namespace
