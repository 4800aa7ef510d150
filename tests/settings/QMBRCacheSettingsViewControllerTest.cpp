// The cache screen: size texts, folder sums past 32 bits, the footers once measured, and what each
// confirmed emptying removes and keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/Dispatch.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRCache.h"
#include "net/QMBRTimeline.h"
#include "settings/QMBRCacheSettingsViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/UICTableViewCellSwitch.h"
#include "tests/settings/SettingsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first because ofstream does not create them. The stream is a temporary,
// closed at the end of its statement, so the full size is on disk on return. An existing file is
// replaced.
void writeFile(const std::string& path, size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

}  // namespace

// The size is divided by 1024, dropping the remainder, while it is above 1024 and at most three
// times. So 1024 stays in bytes, 1025 becomes 1 KB, 2000000 goes to 1953 and then to 1 MB, and 3
// TiB stops at 3072 GB because no larger unit follows. Zero has a text of its own.
TEST(CacheSizeText, StepsDownByWholeKilobytesAtMostThreeTimes) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "Size: Zero KB"},        {1, "1bytes"},          {1024, "1024bytes"},
        {1025, "1 KB"},              {1536, "1 KB"},         {1048576, "1024 KB"},
        {2000000, "1 MB"},           {5ull << 30, "5 GB"},   {3ull << 40, "3072 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(QMBRCacheSettingsViewController::convertSize(bytes), text) << bytes;
}

TEST(CacheFolderSize, SumsFilesAtAnyDepthIn64Bits) {
    // Declared before any cache folder is asked for, so that the folders are made in the temporary
    // home. This test has no fixture to do it.
    corvana::testing::TempHome home;
    const std::string root = QMBRCache::createVideoCacheDirectory();
    writeFile(root + "a", 100);
    writeFile(root + "x/y/b", 23);
    // A sparse file of 3 GiB: a 32-bit sum would wrap negative.
    const std::string big = root + "x/big";
    std::ofstream(big, std::ios::binary).put('\0');
    // resize_file needs an existing file, hence the single byte written before. That byte is part
    // of the 3 GiB, so the total is 3 GiB plus 100 plus 23.
    fs::resize_file(big, 3ull << 30);
    EXPECT_EQ(QMBRCacheSettingsViewController::folderSize(root), (3ull << 30) + 123);
    // The extra 123 bytes vanish in the first division: 3145728, then 3072, then 3.
    EXPECT_EQ(QMBRCacheSettingsViewController::getMPSize(root), "3 GB");
    // A folder that does not exist gives no text at all, which differs from the zero text of
    // convertSize.
    EXPECT_EQ(QMBRCacheSettingsViewController::getMPSize(root + "missing/"), std::nullopt);
}

class CacheSettings : public SettingsTest {
protected:
    // Returns with the sizes already measured, so a test that needs the state before that builds
    // the screen itself.
    std::shared_ptr<QMBRCacheSettingsViewController> open() {
        auto screen = std::make_shared<QMBRCacheSettingsViewController>();
        show(screen);
        measured();
        return screen;
    }
    // The order matters: the dispatched measuring has to end first, and then the clock runs what
    // it left to be done. Draining the clock first could miss results that arrive later.
    void measured() {
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    // Asks the screen directly, so a footer can be read before the table is shown or laid out.
    std::string footer(QMBRCacheSettingsViewController& s, int64_t section) {
        return s.tableViewTitleForFooterInSection(*s.tableView(), section);
    }
    // An empty string means that no alert is up, which the tests use to check that one was closed
    // or did not appear.
    std::string alertTitle() {
        auto a = kit::testing::presentedAlert(*window);
        return a ? a->title() : std::string();
    }
};

TEST_F(CacheSettings, FootersAppearOnceMeasured) {
    const std::string icons = QMBRCache::createIconCacheDirectory();
    writeFile(icons + "a.png", 1536);
    auto screen = std::make_shared<QMBRCacheSettingsViewController>();
    // The screen is built but not yet shown, and measuring has not begun. Section 0 has fixed
    // advice that does not wait for it.
    EXPECT_EQ(footer(*screen, 1), "");  // nothing measured yet
    EXPECT_EQ(footer(*screen, 0),
              "After emptying any caches we recommend closing Corvana's window and then opening Corvana again");
    show(screen);
    measured();
    EXPECT_EQ(footer(*screen, 1), "Timeline cache size: Size: Zero KB");
    // The text reaches a label only through a layout pass, so the lookup on screen comes after it.
    window->layoutIfNeeded();
    EXPECT_TRUE(kit::testing::findLabel(*window, "Timeline cache size: Size: Zero KB")) << "the footer is on screen";
    // The 1536 bytes written above are cut to 1 KB.
    EXPECT_EQ(footer(*screen, 2), "Image cache size: 1 KB DM cache size: Size: Zero KB");
    EXPECT_EQ(screen->title(), "Cache Settings");
}

TEST_F(CacheSettings, AllCachesYesGoesLightAndKeepsDirectMessageMedia) {
    defaults().setInteger(8, "uiThemeUse");
    defaults().setInteger(8, "uiTheme");
    defaults().setObject(kit::Value(std::string("42")), "listID");
    QMBRColors::instance().setupColors();
    // Makes sure the bar starts dark; otherwise the check for a light bar after emptying would
    // prove nothing.
    ASSERT_TRUE(QMBRColors::instance().navBarIsDark());
    const std::string timeline = QMBRCache::createArchiverCacheDirectory() + "home.plist";
    const std::string avatar = QMBRCache::createIconCacheDirectory() + "bob.png";
    const std::string draft = QMBRCache::createTextCacheDirectory() + "draft.txt";
    const std::string video = QMBRCache::createVideoCacheDirectory() + "clip.mp4";
    const std::string muted = QMBRTimeline::mufflesFilePath();
    for (const auto& f : {timeline, avatar, draft, video, muted}) writeFile(f, 2048);

    auto screen = open();
    // The draft is also 2048 bytes, so 2 KB rather than 4 KB shows that the image figure leaves
    // the text folder out.
    EXPECT_EQ(footer(*screen, 2), "Image cache size: 2 KB DM cache size: 2 KB");
    tapRow("Empty All Caches");
    EXPECT_EQ(alertTitle(), "All Caches");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Yes"));

    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7);
    EXPECT_EQ(defaults().integerForKey("uiTheme"), 7);
    EXPECT_TRUE(defaults().objectForKey("listID").isNull());
    // The test does not call setupColors again, so the new theme has to be applied by the emptying
    // itself.
    EXPECT_FALSE(QMBRColors::instance().navBarIsDark());
    EXPECT_FALSE(fs::exists(timeline));
    EXPECT_FALSE(fs::exists(avatar));
    EXPECT_FALSE(fs::exists(draft));
    EXPECT_TRUE(fs::exists(video));
    EXPECT_EQ(fs::file_size(muted), 2048u);  // the user's muted list is no cache
    EXPECT_EQ(alertTitle(), "Cache");
    measured();
    EXPECT_EQ(footer(*screen, 2), "Image cache size: Size: Zero KB DM cache size: 2 KB");

    // Taken after the emptying and the new measuring, so the comparison covers only what "OK"
    // does: it closes the alert and changes no stored setting.
    const auto before = defaults().dictionaryRepresentation();
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
    EXPECT_EQ(alertTitle(), "");
    EXPECT_EQ(defaults().dictionaryRepresentation(), before);
}

TEST_F(CacheSettings, EachRowEmptiesOnlyItsCacheAndNoKeepsEverything) {
    struct Case {
        const char* row;
        const char* alert;
        const char* removed;  // a folder name below Documents or Caches
    };
    const Case cases[] = {{"Empty Timeline cache", "Timeline Cache", "timeline"},
                          {"Empty Icon & Preview cache", "Image Cache", "icon"},
                          {"Empty DM media cache", "DM Media Cache", "video"}};
    for (const auto& c : cases) {
        const std::map<std::string, std::string> files = {
            {"timeline", QMBRCache::createArchiverCacheDirectory() + "home.plist"},
            {"icon", QMBRCache::createIconCacheDirectory() + "bob.png"},
            {"video", QMBRCache::createVideoCacheDirectory() + "clip.mp4"}};
        // Written anew in each round, because the round before removed one of the three files.
        for (const auto& [_, f] : files) writeFile(f, 10);
        open();
        tapRow(c.row);
        EXPECT_EQ(alertTitle(), c.alert);
        // "No" is tried first on the same screen, which shows that the files go through the
        // confirmation and not through the tap.
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "No"));
        for (const auto& [_, f] : files) EXPECT_TRUE(fs::exists(f)) << c.row << " No removed " << f;

        tapRow(c.row);
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Yes"));
        // The map's key is compared with the case's name. For "icon", bob.png must be gone while
        // home.plist and clip.mp4 remain.
        for (const auto& [name, f] : files) EXPECT_EQ(fs::exists(f), name != c.removed) << c.row << " " << f;
        EXPECT_EQ(alertTitle(), "Cache");
        // The closing alert is dismissed, or the next round would meet it instead of its own.
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
        measured();
    }
}

TEST_F(CacheSettings, UserTimelineSwitchStoresAtOnceAndAsksNothing) {
    open();
    auto row = std::dynamic_pointer_cast<UICTableViewCellSwitch>(cellFor("Cache User Timelines"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->sw()->isOn());
    row->sw()->setOn(true);
    // The handler is called by hand with the switch already on, in place of a finger, and the new
    // state must be stored without a confirmation.
    row->switchPushed(*row->sw());
    EXPECT_TRUE(defaults().boolForKey("userCache"));
    tapRow("Cache User Timelines");
    EXPECT_EQ(alertTitle(), "");
}

TEST_F(CacheSettings, RootRowShowsADisclosureIndicatorAndOpensTheScreen) {
    show(std::make_shared<QMBRSettingViewController>());
    auto row = cellFor("Cache Settings");
    ASSERT_TRUE(row);
    bool disclosure = false;
    // Hidden views do not count, so an indicator that exists but is not visible fails the test.
    for (const auto& v : row->subviews()) disclosure |= !v->isHidden() && v->debugDetail() == "disclosure";
    EXPECT_TRUE(disclosure);
    tapRow("Cache Settings");
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRCacheSettingsViewController>(nav->topViewController()));
}
