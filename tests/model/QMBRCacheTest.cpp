/*
 * Tests the cache's folder paths, its file reading and writing, its wipes and its trimming,
 * against real files under a temporary home. The wipe tests fill folders, run one wipe and compare
 * what is left on disk and in the user defaults. The trim tests give files set ages and, to
 * imitate a full disk, swap in a file writer of their own. The cache's functions are static and
 * its writer and image service hooks are shared by the whole process, so a test that installs a
 * hook has to be followed by its removal.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

// The trailing slash is part of the contract: callers append a file name directly, as the tests
// below do with dir + "x.plist". The temporary home must exist before the expected paths are
// computed from it.
TEST(QMBRCache, EveryFolderIsCreatedUnderItsBaseAndEndsWithSlash) {
    corvana::testing::TempHome home;
    const std::string docs = kit::paths::documents() + "/", caches = kit::paths::caches() + "/";
    struct Case {
        std::string (*make)();
        std::string expected;
    } cases[] = {
        {QMBRCache::createArchiverCacheDirectory, docs + "timeline_cache/"},
        {QMBRCache::createThemeCacheDirectory, docs + "theme_cache/"},
        {QMBRCache::createOldIconCacheDirectory, docs + "icon_cache/"},
        {QMBRCache::createOldImageCacheDirectory, docs + "image_cache/"},
        {QMBRCache::createIconCacheDirectory, caches + "icon_cache/"},
        {QMBRCache::createImageCacheDirectory, caches + "image_cache/"},
        {QMBRCache::createPhotoCacheDirectory, caches + "photo_cache/"},
        {QMBRCache::createVideoCacheDirectory, caches + "video/"},
        {QMBRCache::createUserCacheDirectory, caches + "user_cache/"},
        {QMBRCache::createTextCacheDirectory, caches + "text_backup/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.make(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.expected;
        // Asking again for an existing folder is harmless and answers the same path.
        EXPECT_EQ(c.make(), c.expected);
    }
}

TEST(QMBRCache, NestedNamesCreateTheirParents) {
    corvana::testing::TempHome home;
    const std::string path = QMBRCache::createTemporaryCacheDirectoryWithName("a/b/c");
    EXPECT_EQ(path, kit::paths::caches() + "/a/b/c/");
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(QMBRCache, FilesSaveReplaceAndLoad) {
    corvana::testing::TempHome home;
    const std::string dir = QMBRCache::createArchiverCacheDirectory();
    const std::string file = dir + "x.plist";

    // A missing file loads as no value, while a file saved with no bytes loads as a value that is
    // empty. Callers can tell the two apart.
    EXPECT_FALSE(QMBRCache::fileExists(file));
    EXPECT_FALSE(QMBRCache::loadWithFilename(file).has_value());

    QMBRCache::saveWithFilename(file, {});
    EXPECT_TRUE(QMBRCache::fileExists(file));
    auto empty = QMBRCache::loadWithFilename(file);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    QMBRCache::saveWithFilename(file, {1, 2, 3});
    // The second save is shorter on purpose: if old content were overwritten in place, the 3 would
    // survive at the end and the comparison with {9, 0} would fail.
    QMBRCache::saveWithFilename(file, {9, 0});
    EXPECT_EQ(QMBRCache::loadWithFilename(file), (QMBRCache::Data{9, 0}));
    // A folder also counts as existing.
    EXPECT_TRUE(QMBRCache::fileExists(dir));
}

TEST(QMBRCache, WriteIntoMissingUnwritablePlaceIsIgnored) {
    corvana::testing::TempHome home;
    const std::string blocker = QMBRCache::createArchiverCacheDirectory() + "blocker";
    QMBRCache::saveWithFilename(blocker, {1});
    // A path below a plain file cannot be written; nothing is thrown and nothing appears.
    QMBRCache::saveWithFilename(blocker + "/inner", {2});
    EXPECT_FALSE(QMBRCache::fileExists(blocker + "/inner"));
    // The failed write must also leave the file that stood in its way untouched.
    EXPECT_EQ(QMBRCache::loadWithFilename(blocker), (QMBRCache::Data{1}));
}

// ---- Wipes ----

namespace {

// Every folder the cache knows, by the name the wipes are described with ("old" ones are the
// former Documents folders, which no wipe touches).
std::map<std::string, std::string> populateEveryFolder() {
    std::map<std::string, std::string> folders = {
        {"timeline_cache", QMBRCache::createArchiverCacheDirectory()},
        {"theme_cache", QMBRCache::createThemeCacheDirectory()},
        {"old_icon_cache", QMBRCache::createOldIconCacheDirectory()},
        {"old_image_cache", QMBRCache::createOldImageCacheDirectory()},
        {"icon_cache", QMBRCache::createIconCacheDirectory()},
        {"image_cache", QMBRCache::createImageCacheDirectory()},
        {"photo_cache", QMBRCache::createPhotoCacheDirectory()},
        {"video", QMBRCache::createVideoCacheDirectory()},
        {"user_cache", QMBRCache::createUserCacheDirectory()},
        {"text_backup", QMBRCache::createTextCacheDirectory()},
    };
    // Each folder gets a file at the top and one a level down, so a wipe has to work recursively
    // to count as complete, and a spared folder can be checked in depth.
    for (const auto& [name, dir] : folders) {
        QMBRCache::saveWithFilename(dir + "file.plist", {1, 2});
        fs::create_directories(dir + "nested");
        QMBRCache::saveWithFilename(dir + "nested/inner", {3});
    }
    return folders;
}

class QMBRCacheWipe : public ::testing::Test {
protected:
    // The home member is constructed before this body runs, so the colours start afresh with the
    // temporary defaults already in place.
    QMBRCacheWipe() { QMBRColors::resetInstance(); }
    ~QMBRCacheWipe() override {
        // Drops hooks that capture a test's local variables by reference; left installed, they
        // would refer to dead objects in later tests.
        QMBRCache::setImageDiskCache({});
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
    corvana::testing::TempHome home;
};

}  // namespace

TEST_F(QMBRCacheWipe, EachWipeRemovesExactlyItsFolders) {
    // Wiping icons and wiping images clear the same three folders, so both cases share one
    // expected set.
    const std::set<std::string> iconsAndImages = {"icon_cache", "image_cache", "photo_cache"};
    struct Case {
        const char* name;
        void (*wipe)();
        std::set<std::string> removed;
    } cases[] = {
        {"removeAllCachedData", QMBRCache::removeAllCachedData,
         {"timeline_cache", "user_cache", "text_backup", "theme_cache", "icon_cache", "image_cache", "photo_cache",
          "video"}},
        {"removeCachedIcons", QMBRCache::removeCachedIcons, iconsAndImages},
        {"removeCachedImages", QMBRCache::removeCachedImages, iconsAndImages},
        {"removeVideoCache", QMBRCache::removeVideoCache, {"video"}},
        {"removeUserCache", QMBRCache::removeUserCache, {"user_cache"}},
        {"removeThemeCache", QMBRCache::removeThemeCache, {"theme_cache"}},
        {"removeCachedTimelines", QMBRCache::removeCachedTimelines, {"timeline_cache"}},
        {"removeCachedDrafts", QMBRCache::removeCachedDrafts, {"text_backup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, since the wipe before it has emptied some of the folders.
        const auto folders = populateEveryFolder();
        c.wipe();
        for (const auto& [name, dir] : folders) {
            // An empty or absent folder counts as gone, and the two sides must agree in both
            // directions. For removeVideoCache only "video" may be gone; any other folder found
            // empty fails, as does a video folder with content. Testing for existence first
            // matters because is_empty throws on a missing path.
            const bool gone = c.removed.count(name) > 0;
            // The timeline folder stays for the user's own lists in it; its contents go all the same.
            EXPECT_EQ(!fs::exists(dir) || fs::is_empty(dir), gone) << name;
            if (!gone) {
                EXPECT_TRUE(QMBRCache::fileExists(dir + "nested/inner")) << name;
            }
        }
    }
    // A wiped folder comes back on the next request for its path.
    QMBRCache::removeVideoCache();
    EXPECT_TRUE(fs::is_directory(QMBRCache::createVideoCacheDirectory()));
}

TEST_F(QMBRCacheWipe, WipingThemesFallsBackToTheLightThemeAndRepaints) {
    // The order matters for the check after the loop. The full wipe clears askUserCache, the next
    // round sets it to true again, and the theme wipe running last must leave it so.
    for (auto wipe : {QMBRCache::removeAllCachedData, QMBRCache::removeThemeCache}) {
        defaults().setInteger(QMBRColors::Dark, "uiThemeUse");
        defaults().setInteger(QMBRColors::Dark, "uiTheme");
        defaults().setBool(true, "askUserCache");
        QMBRColors::instance().setupColors();
        ASSERT_TRUE(QMBRColors::instance().themeIsDark());
        // Taken as a copy before the wipe; a reference could show the repainted colour and make
        // the comparison below pointless.
        const kit::Color darkRow = QMBRColors::instance().oddBackground();

        wipe();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), QMBRColors::Light);
        EXPECT_EQ(defaults().integerForKey("uiTheme"), QMBRColors::Light);
        EXPECT_FALSE(QMBRColors::instance().themeIsDark());
        EXPECT_FALSE(QMBRColors::instance().oddBackground() == darkRow);
    }
    // Only the full wipe resets the question about the timeline cache.
    EXPECT_TRUE(defaults().boolForKey("askUserCache"));
    QMBRCache::removeAllCachedData();
    // The answer is stored as false and not removed, so a reader can tell a reset from a key that
    // was never written.
    EXPECT_FALSE(defaults().objectForKey("askUserCache").isNull());
    EXPECT_FALSE(defaults().boolForKey("askUserCache"));
}

TEST_F(QMBRCacheWipe, WipesThatKeepThemesLeaveTheThemeAlone) {
    // Only uiThemeUse is set, so uiTheme must still be absent after each wipe; a wipe that wrote a
    // default theme would show up there. The wipes run one after another with no reset in between,
    // so an unwanted change would also carry over into the later rounds.
    defaults().setInteger(QMBRColors::Dusk, "uiThemeUse");
    QMBRColors::instance().setupColors();
    for (auto wipe : {QMBRCache::removeCachedIcons, QMBRCache::removeVideoCache, QMBRCache::removeUserCache,
                      QMBRCache::removeCachedTimelines, QMBRCache::removeCachedDrafts}) {
        wipe();
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), QMBRColors::Dusk);
        EXPECT_TRUE(defaults().objectForKey("uiTheme").isNull());
        EXPECT_TRUE(QMBRColors::instance().themeIsDark());
    }
}

TEST_F(QMBRCacheWipe, EmptyingTimelinesDropsTheArchivesButKeepsMutedUsersAndColours) {
    // The muted users and highlight colours were typed in by the user and exist nowhere else.
    for (auto wipe : {QMBRCache::removeCachedTimelines, QMBRCache::removeAllCachedData}) {
        defaults().setBool(true, "askUserCache");
        const std::string dir = QMBRCache::createArchiverCacheDirectory();
        for (const char* file : {"home.plist", "mentions.plist", "muffles.plist", "colorcategories.plist"})
            QMBRCache::saveWithFilename(dir + file, {1, 2});
        fs::create_directories(dir + "old");
        // Same name as a spared file but one level down: the exception covers only the top of the
        // timeline folder, so this copy has to go together with its folder.
        QMBRCache::saveWithFilename(dir + "old/muffles.plist", {3});

        wipe();
        EXPECT_FALSE(defaults().boolForKey("askUserCache"));
        EXPECT_FALSE(defaults().objectForKey("askUserCache").isNull());
        std::set<std::string> left;
        // Asking the cache for the path recreates the folder if it is missing, so the iterator
        // does not throw and a lost file shows up as a set mismatch.
        for (const auto& entry : fs::directory_iterator(QMBRCache::createArchiverCacheDirectory()))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"colorcategories.plist", "muffles.plist"}));
        EXPECT_EQ(QMBRCache::loadWithFilename(dir + "muffles.plist"), (QMBRCache::Data{1, 2}));
        EXPECT_EQ(QMBRCache::loadWithFilename(dir + "colorcategories.plist"), (QMBRCache::Data{1, 2}));
    }
}

TEST_F(QMBRCacheWipe, IconWipeEmptiesTheImageServiceFirstClearThenClean) {
    std::vector<std::string> calls;
    const std::string icons = QMBRCache::createIconCacheDirectory();
    QMBRCache::setImageDiskCache({
        .clearDisk = [&] { calls.push_back(fs::exists(icons) ? "clear while folders exist" : "clear late"); },
        .cleanDisk = [&] { calls.push_back("clean"); },
    });
    QMBRCache::removeCachedImages();
    EXPECT_EQ(calls, (std::vector<std::string>{"clear while folders exist", "clean"}));
    EXPECT_FALSE(fs::exists(icons));
}

namespace {

// Files of the given sizes, written in this order a minute apart (the first is the oldest).
std::vector<std::string> writeAged(const std::string& folder, const std::vector<size_t>& sizes) {
    std::vector<std::string> paths;
    // Files written in quick succession could share a timestamp, so the ages are set by hand. With
    // four files, f0 is 60 minutes old and f3 is 57, all safely in the past.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = folder + "f" + std::to_string(i);
        QMBRCache::saveWithFilename(path, QMBRCache::Data(sizes[i], 'x'));
        fs::last_write_time(path, base + std::chrono::minutes(i));
        paths.push_back(path);
    }
    return paths;
}

// Lists only the folder's own entries, subfolders included, as a set, because directory iteration
// has no fixed order.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(QMBRCacheTrim, OldestFilesGoFirstUntilTheFolderFits) {
    corvana::testing::TempHome home;
    const std::string folder = QMBRCache::createImageCacheDirectory();
    writeAged(folder, {100, 100, 100, 100});
    fs::create_directories(folder + "sub");  // folders are not the cache's files
    // The four files total exactly 400 bytes, so the limit is inclusive and nothing is removed. At
    // 250, dropping f0 leaves 300, still too much, and dropping f1 leaves 200; the result is the
    // 200 bytes freed.
    EXPECT_EQ(QMBRCache::trimFolder(folder, 400), 0u);
    EXPECT_EQ(QMBRCache::trimFolder(folder, 250), 200u);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"f2", "f3", "sub"}));
    EXPECT_EQ(QMBRCache::trimFolder(folder + "missing/", 0), 0u);
}

// A disk of 4,500 bytes holding the folder: a write that would not fit fails as a full disk does.
TEST(QMBRCacheTrim, AWriteThatFindsTheDiskFullTrimsTheOldestAndIsTriedAgain) {
    corvana::testing::TempHome home;
    const std::string folder = QMBRCache::createIconCacheDirectory();
    writeAged(folder, {1000, 1000, 1000, 1000});
    int attempts = 0;
    // Installed after the aged files are written, so attempts counts only the save under test. The
    // size sum works because the folder holds nothing but plain files.
    QMBRCache::setFileWriter([&](const std::string& path, const QMBRCache::Data& data) {
        ++attempts;
        uint64_t used = 0;
        for (const auto& entry : fs::directory_iterator(folder)) used += entry.file_size();
        if (used + data.size() > 4500) {
            // Set right before returning, after the directory walk, so no later call can overwrite
            // the error code that marks a full disk.
            errno = ENOSPC;
            return false;
        }
        return kit::paths::writeFileAtomically(path, data);
    });

    // First attempt: 4000 + 1000 exceeds 4500 and fails. Trimming removes f0 and f1, leaving 2000,
    // so the second attempt needs 3000 and succeeds.
    EXPECT_TRUE(QMBRCache::saveCacheFile(folder + "new", QMBRCache::Data(1000, 'n'), 4000));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"f2", "f3", "new"}));

    // Another failure is no reason to drop anything: a file stands where the folder must be.
    QMBRCache::setFileWriter({});
    // The plain file takes the place of a parent folder, so the save below fails for a reason
    // other than space. If any failure led to trimming, f2, now the oldest, would be at risk.
    QMBRCache::saveWithFilename(folder + "blocker", {1});
    EXPECT_FALSE(QMBRCache::saveCacheFile(folder + "blocker/avatar", QMBRCache::Data(10, 'a'), 4000));
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"blocker", "f2", "f3", "new"}));
}
