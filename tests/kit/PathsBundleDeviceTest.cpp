/*
 * Checks where the app keeps its files, how it reads and writes them, where bundled resources are
 * found and what the device reports. The tests run against a temporary home and change
 * process-wide state: environment variables, the resolved paths and the shared DeviceInfo. Each
 * change therefore has to be undone, by the destructors of EnvVar and TempHome or by an explicit
 * reset. Objects declared later are undone first, so the order of declarations matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/system/DeviceInfo.h"
#include "tests/support/TestData.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    // A null value unsets the variable. The old value is copied before the change because setenv
    // and unsetenv may invalidate the pointer getenv returned. setenv copies its argument, so
    // passing c_str() of a temporary is fine.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    // Not copied: the name must outlive this object, as the string literals used here do.
    const char* m_name;
    // Empty when the variable was not set, which differs from set to an empty string; the
    // destructor unsets it again only in the first case.
    std::optional<std::string> m_old;
};

}  // namespace

TEST(Paths, SandboxLayoutUnderTheHomeIsCreatedOnDemand) {
    corvana::testing::TempHome home;
    EXPECT_EQ(kit::paths::home(), home.path());
    const std::pair<std::string, std::string> cases[] = {
        {kit::paths::documents(), "/Documents"},
        {kit::paths::caches(), "/Library/Caches"},
        {kit::paths::preferences(), "/Library/Preferences"},
        {kit::paths::temporary(), "/tmp"},
    };
    for (const auto& [got, suffix] : cases) {
        EXPECT_EQ(got, home.path() + suffix);
        EXPECT_TRUE(fs::is_directory(got)) << got;
    }
}

TEST(Paths, HomeFallsBackToXdgThenUserHome) {
    corvana::testing::TempHome scratch;
    // Declared after scratch, so it is restored before the temporary home is torn down.
    EnvVar noHome("CORVANA_HOME", nullptr);
    {
        EnvVar xdg("XDG_DATA_HOME", (scratch.path() + "/xdg").c_str());
        kit::paths::reset();
        EXPECT_EQ(kit::paths::home(), scratch.path() + "/xdg/corvana");
    }
    EnvVar noXdg("XDG_DATA_HOME", nullptr);
    EnvVar user("HOME", (scratch.path() + "/user").c_str());
    kit::paths::reset();
    EXPECT_EQ(kit::paths::documents(), scratch.path() + "/user/.local/share/corvana/Documents");
    // EnvVar restores only the environment, so the home resolved under these variables is dropped
    // here, before later tests ask for it.
    kit::paths::reset();
}

TEST(Paths, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
    corvana::testing::TempHome home;
    std::string path = home.path() + "/deep/er/file";
    const uint8_t a[] = {1, 2, 3}, b[] = {4};
    ASSERT_TRUE(kit::paths::writeFileAtomically(path, a));
    ASSERT_TRUE(kit::paths::writeFileAtomically(path, b));
    // The first write also had to create deep/er. The second is shorter, so a leftover tail of {1,
    // 2, 3} would show here.
    EXPECT_EQ(kit::paths::readFile(path), (std::vector<uint8_t>{4}));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() + "/deep/er"), fs::directory_iterator()), 1);
    EXPECT_FALSE(kit::paths::readFile(home.path() + "/absent"));
}

// Whole files of any size come back byte for byte, around the reader's 64 KB chunk; so does what
// reports no size of its own, such as a file under /proc.
TEST(Paths, ReadFileReturnsWholeFilesOfAnySize) {
    corvana::testing::TempHome home;
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(300001)}) {
        std::vector<uint8_t> bytes(size);
        // i * 7 alone repeats every 256 bytes, so all 64 KB chunks would look alike and a swapped
        // or repeated one would pass. The i / 251 term shifts them: byte 0 is 0, while byte 65536
        // is 0 + 261, stored as 5.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        const std::string path = home.path() + "/f" + std::to_string(size);
        ASSERT_TRUE(kit::paths::writeFileAtomically(path, bytes));
        EXPECT_EQ(kit::paths::readFile(path), bytes) << size << " bytes";
    }
    auto status = kit::paths::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    // The leading newline keeps "PPid:" and "TracerPid:" from matching.
    EXPECT_NE(std::string(status->begin(), status->end()).find("\nPid:"), std::string::npos);
}

TEST(Bundle, ResourcesAndInfoValues) {
    corvana::testing::TempHome home;
    auto& bundle = kit::Bundle::mainBundle();
    {
        EnvVar res("CORVANA_RESOURCES", home.path().c_str());
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the lookups below.
        std::ofstream(home.path() + "/corvana.sql") << "template";
        fs::create_directories(home.path() + "/sounds");
        std::ofstream(home.path() + "/sounds/tweet.caf") << "x";
        EXPECT_EQ(bundle.resourcePath(), home.path());
        EXPECT_EQ(bundle.pathForResource("corvana", "sql"), home.path() + "/corvana.sql");
        EXPECT_EQ(bundle.pathForResource("sounds/tweet", "caf"), home.path() + "/sounds/tweet.caf");
        EXPECT_EQ(bundle.pathForResource("corvana.sql", ""), home.path() + "/corvana.sql");
        EXPECT_EQ(bundle.pathForResource("missing", "png"), "");
        EXPECT_EQ(bundle.pathForResource("sounds", ""), "");  // a folder is no resource
    }
    // The same bundle object answers differently once the variable is restored, so the resource
    // folder must not be fixed at first use.
    EXPECT_EQ(bundle.resourcePath(), corvana::testing::sourceResourcesDir());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), kit::Value(CORVANA_VERSION));
    EXPECT_EQ(bundle.infoDictionary()["CFBundleDisplayName"], kit::Value("Corvana"));
    EXPECT_EQ(bundle.version(), CORVANA_VERSION);
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NoSuchKey").isNull());
}

TEST(DeviceInfo, IPadDefaultsAndOverrides) {
    corvana::testing::TempHome home;
    auto& dev = kit::DeviceInfo::current();
    EXPECT_EQ(dev.model(), "iPad");
    EXPECT_EQ(dev.screenWidth(), 1024);
    EXPECT_EQ(dev.screenHeight(), 768);
    EXPECT_EQ(dev.screenScale(), 2);
    EXPECT_GE(dev.systemVersionNumber(), 10);
    // Only major and minor count: "10.3.1" gives 10.3, a missing minor gives a whole number, and
    // text without a number gives 0.
    const std::pair<const char*, double> versions[] = {{"9.3", 9.3}, {"10.3.1", 10.3}, {"12", 12}, {"junk", 0}};
    for (const auto& [text, number] : versions) {
        dev.setSystemVersion(text);
        EXPECT_DOUBLE_EQ(dev.systemVersionNumber(), number) << text;
    }
    dev.setScreenScale(1);
    dev.setIdentifierForVendor("FIXED");
    EXPECT_EQ(dev.identifierForVendor(), "FIXED");
    // The device object is shared by the whole process, so overrides left in place would reach
    // later tests.
    dev.reset();
    EXPECT_EQ(dev.screenScale(), 2);
    EXPECT_NE(dev.identifierForVendor(), "FIXED");
}

TEST(DeviceInfo, IdentifierIsMadeOnceAndKeptInTheHome) {
    std::string first;
    {
        corvana::testing::TempHome home;
        first = kit::DeviceInfo::current().identifierForVendor();
        EXPECT_EQ(first.size(), 36u);
        // In the 36-character UUID form, index 14 opens the third group (8 + 1 + 4 + 1) and holds
        // the version digit, 4 for a random one.
        EXPECT_EQ(first[14], '4');
        kit::DeviceInfo::current().reset();  // a new launch
        EXPECT_EQ(kit::DeviceInfo::current().identifierForVendor(), first);
    }
    corvana::testing::TempHome other;
    EXPECT_NE(kit::DeviceInfo::current().identifierForVendor(), first);
}
