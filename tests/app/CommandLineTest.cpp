#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CommandLine.h"
#include "app/Version.h"
#include "kit/foundation/Paths.h"
#include "tests/support/TempHome.h"

namespace cl = corvana::commandline;

TEST(CommandLine, OptionsAnswerOrFailWithoutLaunching) {
    corvana::testing::TempHome home;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string outStart;
        std::string errStart;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: corvana", ""},
        {{"-h"}, 0, "Usage: corvana", ""},
        {{"--version"}, 0, "Corvana " + corvana::version() + "\n", ""},
        {{"--bogus", "--help"}, 0, "Usage: corvana", ""},  // help wins wherever it is
        {{"--bogus"}, 2, "", "corvana: unknown option '--bogus'"},
        {{"-x"}, 2, "", "corvana: unknown option '-x'"},
        {{"timeline"}, 2, "", "corvana: unexpected argument 'timeline'"},
        {{"--first-frame", "--verbose"}, 2, "", "corvana: unknown option '--verbose'"},
    };
    for (const auto& c : cases) {
        const auto outcome = cl::handle(c.args);
        EXPECT_FALSE(outcome.launch) << c.args.front();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args.front();
        EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << outcome.out;
        EXPECT_TRUE(outcome.err.starts_with(c.errStart)) << outcome.err;
        if (c.exitCode != 0) {
            EXPECT_NE(outcome.err.find("corvana --help"), std::string::npos);
        }
    }
}

TEST(CommandLine, LaunchPreparesTheHomeLayout) {
    corvana::testing::TempHome home;
    const auto outcome = cl::handle({"--first-frame"});
    EXPECT_TRUE(outcome.launch);
    EXPECT_TRUE(outcome.reportFirstFrame);
    EXPECT_FALSE(outcome.timeLaunch);
    EXPECT_TRUE(cl::handle({"--launch-time"}).timeLaunch);
    EXPECT_FALSE(outcome.printStats);
    const auto stats = cl::handle({"--stats", "--first-frame"});
    EXPECT_TRUE(stats.launch);
    EXPECT_TRUE(stats.printStats);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    for (const char* sub : {"Documents", "Library/Caches", "Library/Preferences", "tmp"}) {
        EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/" + sub)) << sub;
    }
}

TEST(CommandLine, AHomeThatCannotBeMadeIsAnErrorNotALaunch) {
    corvana::testing::TempHome home;
    // A regular file where a parent folder should be: no user, root included, can create it.
    const std::string blocker = home.path() + "/file";
    std::ofstream(blocker) << "x";
    const std::string previous = std::getenv("CORVANA_HOME");
    ::setenv("CORVANA_HOME", (blocker + "/corvana").c_str(), 1);
    kit::paths::reset();

    const auto outcome = cl::handle({});
    EXPECT_FALSE(outcome.launch);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_TRUE(outcome.err.starts_with("corvana: cannot create the home folder " + blocker + "/corvana: Not a directory"))
        << outcome.err;

    ::setenv("CORVANA_HOME", previous.c_str(), 1);
    kit::paths::reset();
}
