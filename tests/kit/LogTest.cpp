/*
 * Writes entries through klog and reads the log file back line by line to check what reached the
 * disk. A TempHome is created before anything is logged, because the log's path is resolved below
 * that home. The cases cover the line format and file permissions, rotation by size, several
 * threads writing at once, and the masking of secrets. The last one makes the defaults and archive
 * code fail and looks for the warnings they leave in the same log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;
namespace klog = kit::log;

namespace {

// A file that cannot be opened gives an empty list, so a caller that uses back() needs at least
// one line to be there.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(Log, EntriesAreOneLineEachInAPrivateFileUnderLibraryLogs) {
    corvana::testing::TempHome home;
    // The clock is not advanced, so both entries carry the same stamp; the quarter second shows as
    // .250.
    kit::testing::VirtualClock clock(1'600'000'000.25);
    klog::setMinimumLevel(klog::Level::Info);
    klog::debug("test", "dropped below the minimum");
    // The line break must be written as a backslash and an n, or this entry would take two lines.
    klog::warning("database", "first\nsecond");
    klog::error("http", "refused");

    EXPECT_EQ(klog::path(), home.path() + "/Library/Logs/corvana.log");
    EXPECT_EQ(lines(klog::path()), (std::vector<std::string>{
                                        "2020-09-13T12:26:40.250Z WARNING database: first\\nsecond",
                                        "2020-09-13T12:26:40.250Z ERROR http: refused",
                                    }));
    // Keeping just the permission bits and comparing for equality means mode 0600, so any access
    // for group or others fails.
    EXPECT_EQ(fs::status(klog::path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Log, RotationKeepsAFewFilesOfBoundedSize) {
    corvana::testing::TempHome home;
    // The messages alone are at least 27 bytes each, so 40 of them pass 1,080 bytes, more than
    // three files of 200 can hold, and the oldest entries have to go.
    klog::setRotation(200, 2);
    for (int i = 0; i < 40; ++i) klog::info("test", "entry " + std::to_string(i) + std::string(20, '.'));

    const std::string base = klog::path();
    for (const std::string& p : {base, base + ".1", base + ".2"}) {
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_LE(fs::file_size(p), 200u) << p;
    }
    EXPECT_FALSE(fs::exists(base + ".3"));
    // The newest entry is in the current file, the ones just before it in .1.
    EXPECT_NE(lines(base).back().find("entry 39"), std::string::npos);
    EXPECT_NE(lines(base + ".1").back().find("entry"), std::string::npos);
    // Adding 6 skips "entry " and stoi stops at the first dot, so "entry 36...." would give 36.
    EXPECT_LT(std::stoi(lines(base + ".1").back().substr(lines(base + ".1").back().find("entry ") + 6)), 39);
}

TEST(Log, ConcurrentWritersNeverMixLines) {
    corvana::testing::TempHome home;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread repeats its own letter, a to d, so a line put together from two writers
            // shows up as a mixed tail.
            for (int i = 0; i < 200; ++i) klog::info("thread" + std::to_string(t), std::string(50, char('a' + t)));
        });
    }
    for (auto& th : threads) th.join();
    auto all = lines(klog::path());
    ASSERT_EQ(all.size(), 800u);
    for (const auto& line : all) {
        const char c = line.back();
        EXPECT_EQ(line.substr(line.size() - 50), std::string(50, c)) << line;
    }
}

TEST(Log, SecretLookingValuesAreMaskedInEveryShape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // %3D and %26 are an encoded = and &, so masking must also stop at the encoded separator. The
    // last two rows must pass unchanged, since "token" there is a plain word with no value.
    const Case cases[] = {
        {"GET /1.1/x.json?oauth_token=abc123&count=20", "GET /1.1/x.json?oauth_token=***&count=20"},
        {R"(Authorization: OAuth oauth_consumer_key="ck", oauth_token="tk", oauth_signature="sig%3D")",
         R"(Authorization: *** oauth_consumer_key="ck", oauth_token="***", oauth_signature="***")"},
        {R"({"screen_name":"bob","password":"hunter2","id":7})", R"({"screen_name":"bob","password":"***","id":7})"},
        {R"({"access_token": 1234567})", R"({"access_token": ***})"},
        {"<oauth_token_secret>s3cr3t</oauth_token_secret><id>9</id>",
         "<oauth_token_secret>***</oauth_token_secret><id>9</id>"},
        {"body=x_auth_password%3Dhunter2%26x_auth_username%3Dbob",
         "body=x_auth_password%3D***%26x_auth_username%3Dbob"},
        {"oauth_verifier=123456", "oauth_verifier=***"},
        {"the token was refused", "the token was refused"},
        {"disk full writing /home/u/Library/Preferences/x.plist", "disk full writing /home/u/Library/Preferences/x.plist"},
    };
    for (const auto& c : cases) EXPECT_EQ(klog::masked(c.in), c.out) << c.in;

    corvana::testing::TempHome home;
    klog::info("http", "oauth_token_secret=zzz");
    // Checks that logging applies the mask itself, without the caller using masked().
    EXPECT_EQ(lines(klog::path()).back().find("zzz"), std::string::npos);
}

TEST(Log, StorageFailuresLeaveALine) {
    corvana::testing::TempHome home;
    // The defaults file's place is taken by a folder, so saving cannot succeed.
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    fs::create_directories(defaults.filePath() + "/blocked");
    defaults.setInteger(1, "x");
    EXPECT_FALSE(defaults.synchronize());

    const std::string archive = kit::paths::documents() + "/broken.archive";
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the unarchiver opens the file.
    std::ofstream(archive) << "not an archive";
    EXPECT_TRUE(kit::KeyedUnarchiver::unarchiveObjectWithFile(archive).isNull());
    EXPECT_TRUE(kit::KeyedUnarchiver::unarchiveObjectWithFile(kit::paths::documents() + "/absent").isNull());
    // The archive is a regular file, so nothing can be created beneath it.
    EXPECT_FALSE(kit::KeyedArchiver::archiveRootObject(kit::Value(1), archive + "/inside-a-file"));

    std::ostringstream all;
    for (const auto& l : lines(klog::path())) all << l << "\n";
    EXPECT_NE(all.str().find("WARNING defaults: cannot save " + defaults.filePath()), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("WARNING archive: cannot read " + archive), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("WARNING archive: cannot write " + archive + "/inside-a-file"), std::string::npos);
    EXPECT_EQ(all.str().find("absent"), std::string::npos) << "a missing archive is no failure";
}
