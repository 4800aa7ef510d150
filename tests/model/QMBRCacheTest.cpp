#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Paths.h"
#include "model/QMBRCache.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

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

    EXPECT_FALSE(QMBRCache::fileExists(file));
    EXPECT_FALSE(QMBRCache::loadWithFilename(file).has_value());

    QMBRCache::saveWithFilename(file, {});
    EXPECT_TRUE(QMBRCache::fileExists(file));
    auto empty = QMBRCache::loadWithFilename(file);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    QMBRCache::saveWithFilename(file, {1, 2, 3});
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
    EXPECT_EQ(QMBRCache::loadWithFilename(blocker), (QMBRCache::Data{1}));
}
