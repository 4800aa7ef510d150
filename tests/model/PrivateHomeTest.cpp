// Everything under the home folder is private to the user: the timelines, messages, database and
// secrets it holds must not be readable by other accounts on the machine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "kit/system/Keychain.h"
#include "model/QMBRCache.h"
#include "model/QMBRDatabase.h"
#include "tests/support/TempHome.h"

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// The usual umask, under which files default to 0644 and folders to 0755.
struct UsualUmask {
    mode_t previous = ::umask(022);
    ~UsualUmask() { ::umask(previous); }
};

}  // namespace

TEST(PrivateHome, FoldersAre0700AndFiles0600WhoeverWritesThem) {
    UsualUmask umask;
    corvana::testing::TempHome home;
    const std::string h = kit::paths::home();
    ::chmod(h.c_str(), 0755);  // as mkdtemp would not, but an older version's home might be
    kit::paths::reset();

    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(1, "x");
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(kit::Keychain::shared().setString("service", "item", "secret"));
    const std::string archive = QMBRCache::createArchiverCacheDirectory() + "home.archive";
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(kit::Value(kit::Value::Array{1, 2}), archive));
    const std::string avatar = QMBRCache::createIconCacheDirectory() + "avatar.png";
    QMBRCache::saveWithFilename(avatar, {1, 2, 3});
    ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    (void)kit::DeviceInfo::current().identifierForVendor();
    kit::log::info("test", "a line");

    const std::string folders[] = {
        h,
        h + "/Documents",
        h + "/Documents/timeline_cache",
        h + "/Library",
        h + "/Library/Caches",
        h + "/Library/Caches/icon_cache",
        h + "/Library/Preferences",
        h + "/Library/Logs",
    };
    for (const auto& f : folders) EXPECT_EQ(modeOf(f), 0700u) << f;
    const std::string files[] = {
        defaults.filePath(), kit::Keychain::shared().filePath(), archive, avatar, QMBRDatabase::path(),
        kit::log::path(),
    };
    for (const auto& f : files) EXPECT_EQ(modeOf(f), 0600u) << f;

    // Nothing else in the home may be open to others, whatever wrote it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h)) {
        EXPECT_EQ(modeOf(entry.path().string()) & 077, 0u) << entry.path();
    }
}
