/*
 * Checks that the shared keychain keeps its values in a file under the current home, with the file
 * and its folder open to the owner only. The first test stores, reads, replaces and removes values
 * of two services and looks at the modes along the way. The second swaps one temporary home for
 * another.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kit/foundation/Paths.h"
#include "kit/system/Keychain.h"
#include "tests/support/TempHome.h"

TEST(Keychain, SecretsLiveInAPrivateFileAndSurviveReload) {
    corvana::testing::TempHome home;
    auto& k = kit::Keychain::shared();
    EXPECT_FALSE(k.stringForKey("twitter", "secret"));
    ASSERT_TRUE(k.setString("twitter", "secret", "s3cr3t"));
    ASSERT_TRUE(k.setString("buffer", "secret", "other"));

    struct stat st {};
    ASSERT_EQ(::stat(k.filePath().c_str(), &st), 0);
    // The mask drops the file type bits, so a regular file of mode 0100600 compares as 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((kit::paths::library() + "/Keychain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Nothing is cached: what is read comes from the file, and a replaced file keeps its mode.
    auto bytes = kit::paths::readFile(k.filePath());
    ASSERT_TRUE(bytes);
    EXPECT_NE(std::string(bytes->begin(), bytes->end()).find("s3cr3t"), std::string::npos);
    EXPECT_EQ(k.stringForKey("twitter", "secret"), "s3cr3t");
    EXPECT_EQ(k.stringForKey("buffer", "secret"), "other");
    ASSERT_TRUE(k.setString("twitter", "secret", "rotated"));
    ASSERT_EQ(::stat(k.filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(k.stringForKey("twitter", "secret"), "rotated");

    EXPECT_TRUE(k.removeItem("twitter", "secret"));
    EXPECT_FALSE(k.stringForKey("twitter", "secret"));
    EXPECT_EQ(k.stringForKey("buffer", "secret"), "other");
    // Removing a key that was never stored counts as success.
    EXPECT_TRUE(k.removeItem("twitter", "never stored"));
}

TEST(Keychain, ANewHomeHasNoSecrets) {
    {
        // This home is gone before the next one is made, so a value remembered in memory would
        // show up below.
        corvana::testing::TempHome home;
        ASSERT_TRUE(kit::Keychain::shared().setString("svc", "k", "v"));
    }
    corvana::testing::TempHome other;
    EXPECT_FALSE(kit::Keychain::shared().stringForKey("svc", "k"));
}
