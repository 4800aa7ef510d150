// The headless tour (what `./dev run --headless` runs) against the sandbox, as a program of its own:
// twice in a row on a fresh home it signs in, then finds itself signed in, and each time passes
// with a picture of every section; a section that does not open stops it with a failure that names
// the section.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/window/SandboxWindow.h"

namespace corvana::testing::build {
extern const char* const kHeadlessBinary;
}

namespace headless_tour_window_test {

struct TourRun {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string output;
};

// Runs the tour with `home` as the app's home, pictures into `dir`; what it printed goes to a file
// in the home, read back when it has ended.
TourRun runTour(const std::string& home, const std::string& dir, const std::vector<std::string>& extra = {}) {
    const std::string log = dir + ".log";
    std::vector<std::string> args{corvana::testing::build::kHeadlessBinary, dir};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::setenv("CORVANA_HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    TourRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    std::ifstream in(log);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The pictures' names without their number ("03-messages.png" is "messages").
std::set<std::string> pictures(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 7 && file.ends_with(".png")) names.insert(file.substr(3, file.size() - 7));
    }
    return names;
}

const std::set<std::string> kSectionPictures = {"home",  "mentions", "messages", "search",  "likes",
                                                "lists", "profiles", "retweets", "stacked"};

bool holdsAll(const std::set<std::string>& names, const std::set<std::string>& wanted) {
    for (const auto& name : wanted)
        if (!names.contains(name)) return false;
    return true;
}

class HeadlessTourWindowTest : public ::testing::Test, protected corvana::testing::SandboxWindow {
protected:
    std::string shots(const std::string& name) {
        return corvana::testing::windowTestOutputDir() + "/headless-tour-" + name;
    }
};

TEST_F(HeadlessTourWindowTest, TwoToursInARowOnAFreshHomeBothPass) {
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    const std::string first = shots("first"), second = shots("second");
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);

    const TourRun signingIn = runTour(home.path(), first);
    ASSERT_EQ(signingIn.status, 0) << signingIn.output;
    const auto firstPictures = pictures(first);
    EXPECT_TRUE(holdsAll(firstPictures, kSectionPictures)) << signingIn.output;
    EXPECT_TRUE(firstPictures.contains("sign-in-authorize")) << signingIn.output;

    // The same home: signed in already, the tour goes straight to the sections.
    const TourRun signedIn = runTour(home.path(), second);
    ASSERT_EQ(signedIn.status, 0) << signedIn.output;
    const auto secondPictures = pictures(second);
    EXPECT_TRUE(holdsAll(secondPictures, kSectionPictures)) << signedIn.output;
    EXPECT_FALSE(secondPictures.contains("sign-in-authorize")) << signedIn.output;
}

TEST_F(HeadlessTourWindowTest, ASectionThatDoesNotOpenFailsTheTourNamingIt) {
    ASSERT_NO_FATAL_FAILURE(startSandbox());
    ASSERT_NO_FATAL_FAILURE(signInBeforeLaunch("alice"));
    const std::string dir = shots("lists-closed");
    std::filesystem::remove_all(dir);

    // Lists' entry is not clicked: Likes stays on screen, whose title is much like the one wanted,
    // and which the tour must not take for Lists.
    const TourRun run = runTour(home.path(), dir, {"--leave-closed", "lists"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("step lists: the window does not show \"Lists\""), std::string::npos) << run.output;
    const auto names = pictures(dir);
    EXPECT_TRUE(names.contains("likes")) << run.output;
    // Nothing after the step that failed.
    EXPECT_FALSE(names.contains("profiles")) << run.output;
}

}  // namespace headless_tour_window_test
