/*
 * Checks that a store of settings keeps what it is given and can read it back later. Values go in
 * through typed setters, synchronize() saves them to a property list file, and
 * UserDefaults::resetAll() drops the state in memory so that the next read has to come from that
 * file. The tests that follow a value to disk therefore keep one order: set, synchronize, reset,
 * read. Others cover registered fallbacks, named suites, damaged files, and saving from a second
 * thread or a child process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>
#include <thread>
#include <unistd.h>

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/SetAside.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

using kit::UserDefaults;
using kit::Value;

namespace {

// Members are initialised in the order they are declared, so the temporary home is in place before
// the shared store is fetched. The tests go on using d after resetAll(), so the reference must
// stay valid across a reset.
class Defaults : public ::testing::Test {
protected:
    corvana::testing::TempHome home;
    UserDefaults& d = UserDefaults::standardUserDefaults();
};

}  // namespace

TEST_F(Defaults, ValuesWrittenByOneRunAreReadByTheNext) {
    d.setObject("mrjones", "screenName");
    d.setInteger(-7, "fontType");
    d.setBool(false, "pushEnabled");
    d.setDouble(0.25, "ratio");
    d.setObject(Value::Array{1, "two"}, "list");
    d.setObject(Value::Data{9, 8}, "token");
    d.setObject("", "emptyText");
    ASSERT_TRUE(d.synchronize());

    UserDefaults::resetAll();  // what a new process sees
    EXPECT_EQ(d.stringForKey("screenName"), "mrjones");
    EXPECT_EQ(d.integerForKey("fontType"), -7);
    // Compared through objectForKey, because boolForKey would also answer false if the key had
    // been lost.
    EXPECT_EQ(d.objectForKey("pushEnabled"), Value(false));
    EXPECT_EQ(d.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(d.arrayForKey("list"), (Value::Array{1, "two"}));
    EXPECT_EQ(d.dataForKey("token"), (Value::Data{9, 8}));
    // An absent key gives no string at all, so this also shows that the empty text was really
    // stored.
    EXPECT_EQ(d.stringForKey("emptyText"), "");
}

TEST_F(Defaults, ARealChildProcessSeesTheFile) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults::standardUserDefaults().setInteger(99, "dbVer");
        // _exit ends the child at once, without the fixture's teardown or the rest of the test
        // run, which would otherwise happen in both processes. The exit code is the only way the
        // child reports whether its save worked.
        _exit(UserDefaults::standardUserDefaults().synchronize() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent has not touched a key before this point, so the 99 can only come from the file
    // the child saved.
    EXPECT_EQ(d.integerForKey("dbVer"), 99);
}

TEST_F(Defaults, StoredZeroIsPresentAbsentIsNull) {
    d.setBool(false, "no");
    d.setInteger(0, "zero");
    d.setObject("", "empty");
    // objectForKey is what tells a stored zero from a missing key: integerForKey and boolForKey
    // answer 0 and false in both cases.
    for (const char* key : {"no", "zero", "empty"}) EXPECT_FALSE(d.objectForKey(key).isNull()) << key;
    EXPECT_TRUE(d.objectForKey("absent").isNull());
    EXPECT_FALSE(d.stringForKey("absent"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
    EXPECT_FALSE(d.boolForKey("absent"));
    d.setObject(Value(), "zero");  // storing nil removes
    EXPECT_TRUE(d.objectForKey("zero").isNull());
}

TEST_F(Defaults, RegisteredDefaultsFillGapsButAreNeverWritten) {
    d.registerDefaults({{"relativeTime", 2}, {"sound", true}});
    EXPECT_EQ(d.integerForKey("relativeTime"), 2);
    d.setInteger(5, "relativeTime");
    EXPECT_EQ(d.integerForKey("relativeTime"), 5);
    d.removeObjectForKey("relativeTime");
    EXPECT_EQ(d.integerForKey("relativeTime"), 2);  // the registered value shows again
    // Neither key is stored at this point; the two entries are the registered relativeTime and
    // sound, which the merged view includes.
    EXPECT_EQ(d.dictionaryRepresentation().size(), 2u);
    ASSERT_TRUE(d.synchronize());

    auto onDisk = kit::PropertyList::readFile(d.filePath());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value(Value::Dictionary{}));
    UserDefaults::resetAll();
    // Registered values live only in memory, so each run has to register them again before it
    // reads them.
    EXPECT_TRUE(d.objectForKey("sound").isNull());
}

TEST_F(Defaults, TypedGettersReadLikeThePlatform) {
    d.setObject("42", "numericText");
    d.setObject("yes", "wordText");
    d.setInteger(5, "five");
    d.setObject(Value::Array{1}, "list");
    d.setObject(Value::Dictionary{{"a", 1}}, "dict");
    EXPECT_EQ(d.integerForKey("numericText"), 42);
    EXPECT_TRUE(d.boolForKey("wordText"));
    EXPECT_EQ(d.stringForKey("five"), "5");
    // Lists and dictionaries have no number or truth value: they read as 0 or false even when they
    // are not empty. Numbers and text do convert into each other.
    EXPECT_EQ(d.integerForKey("list"), 0);
    EXPECT_FALSE(d.boolForKey("dict"));
    EXPECT_FALSE(d.stringForKey("list"));
    EXPECT_FALSE(d.arrayForKey("five"));
    EXPECT_FALSE(d.dictionaryForKey("list"));
    EXPECT_EQ(d.dictionaryForKey("dict"), (Value::Dictionary{{"a", 1}}));
    EXPECT_FALSE(d.dataForKey("five"));
}

TEST_F(Defaults, SuitesAreSeparateSharedStores) {
    auto group = UserDefaults::initWithSuiteName("group.com.brenmoor.corvanaipad");
    // The same name gives the same object, so two callers that open one suite see each other's
    // changes before anything is saved.
    EXPECT_EQ(group, UserDefaults::initWithSuiteName("group.com.brenmoor.corvanaipad"));
    group->setObject("key", "oAuthKey");
    EXPECT_TRUE(d.objectForKey("oAuthKey").isNull());
    ASSERT_TRUE(group->synchronize());
    EXPECT_EQ(group->filePath(), kit::paths::preferences() + "/group.com.brenmoor.corvanaipad.plist");
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::initWithSuiteName("group.com.brenmoor.corvanaipad")->stringForKey("oAuthKey"), "key");
}

TEST_F(Defaults, UnreadableFileIsMovedAsideLoggedAndReportedOnceBeforeAFreshStart) {
    // A well-formed property list with the wrong kind of root: it parses, but cannot hold keys, so
    // it has to be treated like a damaged file.
    const auto rootArray = kit::PropertyList::toBinary(Value(Value::Array{1, 2}));
    ASSERT_TRUE(rootArray);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", "bplist00 but not really"},
        {"a list, not settings", std::string(rootArray->begin(), rootArray->end())},
        {"cut to nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string aside = d.filePath() + kit::setaside::kSuffix;
        std::filesystem::remove(aside);
        // Called for its side effect: it empties the list of reports, as the line above removes
        // the old copy, so no result can be left over from the previous case.
        kit::setaside::takeMovedFiles();
        ASSERT_TRUE(kit::paths::writeFileAtomically(
            d.filePath(), std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())));
        // Forgets the loaded settings, so the next read has to open the file just damaged.
        UserDefaults::resetAll();

        EXPECT_TRUE(d.dictionaryRepresentation().empty());
        d.setInteger(1, "a");
        ASSERT_TRUE(d.synchronize());
        EXPECT_EQ(kit::PropertyList::readFile(d.filePath()), Value(Value::Dictionary{{"a", 1}}));
        // The damaged bytes survive the save, the log says where they went, and the app hears of it once.
        auto kept = kit::paths::readFile(aside);
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::string(kept->begin(), kept->end()), c.bytes);
        auto log = kit::paths::readFile(kit::log::path());
        ASSERT_TRUE(log);
        EXPECT_NE(std::string(log->begin(), log->end()).find("moved " + d.filePath() + " to " + aside), std::string::npos);
        // Taking the list also clears it, which is why the second call finds nothing and the app
        // is told once.
        EXPECT_EQ(kit::setaside::takeMovedFiles(), std::vector<std::string>{aside});
        EXPECT_TRUE(kit::setaside::takeMovedFiles().empty());
    }
    // A missing file is a first launch: nothing is moved or reported.
    std::filesystem::remove(d.filePath());
    UserDefaults::resetAll();
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    EXPECT_TRUE(kit::setaside::takeMovedFiles().empty());
}

TEST_F(Defaults, SavingWhileTheMainThreadWrites) {
    std::thread saver([&] {
        for (int i = 0; i < 50; ++i) d.synchronize();
    });
    // The 500 writes go round 20 keys, k0 to k19. The last one to reach k19 is i = 499, since 499
    // % 20 = 19.
    for (int i = 0; i < 500; ++i) d.setInteger(i, "k" + std::to_string(i % 20));
    saver.join();
    // A save made during the loop may hold only some of the writes, so the file is complete only
    // after one more save once both threads are done.
    ASSERT_TRUE(d.synchronize());
    UserDefaults::resetAll();
    EXPECT_EQ(d.integerForKey("k19"), 499);
    EXPECT_EQ(d.dictionaryRepresentation().size(), 20u);
}
