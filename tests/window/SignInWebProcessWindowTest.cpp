// The sign-in page's web content runs in WebKit web processes of its own; once the page has closed,
// whether it was cancelled or the sign-in went through, none of them may stay behind. Counted from
// /proc among the app's descendants: on a first launch, which opens on the page, and with a second
// account added from the drawer of a running app.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/QMBRAccountsTable.h"
#include "tests/window/SandboxWindow.h"

namespace sign_in_web_process_test {

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

// Home's avatar button (left of its bar, right of the side bar) opens the drawer; "Add account" is the
// row below the drawer's 58-point header and the one 80-point account row.
constexpr int kAccountsButtonX = corvana::testing::SandboxWindow::kSideBarWidth + 18;
constexpr int kAddAccountY = 58 + 80 + 25;

// The live WebKit web processes below `root` in the process tree (whatever sandbox helper stands
// between), by their command name; ended ones not yet reaped do not count.
int webProcessesUnder(int root, std::string* tree = nullptr) {
    std::map<int, std::vector<int>> children;
    std::map<int, std::string> names;
    std::set<int> zombies;
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read after its closing bracket.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        names[pid] = line.substr(open + 1, close - open - 1);
        if (state == 'Z') zombies.insert(pid);
        children[ppid].push_back(pid);
    }
    ::closedir(proc);
    int count = 0;
    std::vector<int> todo{root};
    while (!todo.empty()) {
        const int pid = todo.back();
        todo.pop_back();
        for (int child : children[pid]) {
            // The kernel keeps 15 characters of the command name.
            if (names[child].starts_with("WebKitWebProces") && !zombies.contains(child)) ++count;
            if (tree) *tree += "\n  " + std::to_string(child) + " (parent " + std::to_string(pid) + ") " + names[child];
            todo.push_back(child);
        }
    }
    return count;
}

class SignInWebProcessWindowTest : public ::testing::Test, protected corvana::testing::SandboxWindow {
protected:
    int webProcesses() { return webProcessesUnder(session->appPid()); }
    // The app's descendants, for a failure message.
    std::string processTree() {
        std::string tree;
        webProcessesUnder(session->appPid(), &tree);
        return tree;
    }

    // Waits until no more web processes run than `most`; the last count seen.
    int settleTo(int most) {
        int now = webProcesses();
        WindowSession::waitUntil(
            [&] {
                now = webProcesses();
                return now <= most;
            },
            60);
        return now;
    }

    // Opens the drawer from Home and taps "Add account".
    void openAddAccount(const Screenshot& home) {
        ASSERT_TRUE(session->click(kAccountsButtonX, 22));
        bool ok = false;
        const Screenshot drawer =
            session->settled([&](const Screenshot& s) { return s.differingPixels(home, x, y, w, h) > 1000; }, ok, 20);
        ASSERT_TRUE(ok) << "the drawer did not open";
        save(drawer, "signin-processes-drawer");
        ASSERT_TRUE(session->click(140, kAddAccountY));
    }
};

TEST_F(SignInWebProcessWindowTest, TheSignInPagesWebProcessesEndWhenThePageCloses) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn(false));
    // The app starts the web process its own pages share once it is idle; that one stays, and is all
    // that may run once the sign-in page has gone.
    ASSERT_TRUE(WindowSession::waitUntil([&] { return webProcesses() >= 1; }, 90))
        << "the shared web process never started";
    bool ok = false;
    const Screenshot home = session->settled([](const Screenshot&) { return true; }, ok, 20);
    const int shared = webProcesses();

    // Cancelled: the page goes, and its processes with it.
    ASSERT_NO_FATAL_FAILURE(openAddAccount(home));
    ASSERT_TRUE(WindowSession::waitUntil([&] { return webProcesses() > shared; }, 60))
        << "the sign-in page started no web process of its own";
    Screenshot page;
    ASSERT_TRUE(WindowSession::waitUntil(
        [&] {
            page = session->screenshot();
            return session->findColor(page, 0x1da1f2).count > 200;
        },
        60))
        << "the authorize page did not show";
    save(page, "signin-processes-page");
    ASSERT_TRUE(session->click(40, 22));  // "Cancel", at the left of the page's bar
    EXPECT_EQ(settleTo(shared), shared) << "web processes stayed after the sign-in page was cancelled:" << processTree();

    // Signed in: the same. The drawer is still open beside Home once the page has gone.
    const Screenshot back = session->settled([](const Screenshot&) { return true; }, ok, 20);
    save(back, "signin-processes-cancelled");
    ASSERT_TRUE(session->click(140, kAddAccountY));
    const std::string error = session->signInOnAuthorizePage("bob", "sandbox");
    ASSERT_EQ(error, "") << session->output();
    ASSERT_TRUE(WindowSession::waitUntil([] { return QMBRAccountsTable::load().size() == 2; }, 30));
    EXPECT_EQ(settleTo(shared), shared) << "web processes stayed after signing in:" << processTree();
}

// A first launch opens on the sign-in page, and nothing else has a page to show: only the page's own
// processes run, and once the user has signed in and Home shows, no web process is left.
TEST_F(SignInWebProcessWindowTest, AFirstSignInLeavesNoWebProcessBehind) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    Screenshot page;
    ASSERT_TRUE(WindowSession::waitUntil(
        [&] {
            page = session->screenshot();
            return session->findColor(page, 0x1da1f2).count > 200;
        },
        60))
        << "the authorize page did not show";
    ASSERT_GE(webProcesses(), 1) << "the sign-in page runs in no web process:" << processTree();

    const std::string error = session->signInOnAuthorizePage("alice", "sandbox");
    ASSERT_EQ(error, "") << session->output();
    ASSERT_TRUE(WindowSession::waitUntil([] { return QMBRAccountsTable::load().size() == 1; }, 30));
    EXPECT_EQ(settleTo(0), 0) << "web processes stayed after signing in, with no page shown:" << processTree();
    bool ok = false;
    save(session->settled([](const Screenshot&) { return true; }, ok, 20), "signin-processes-first-home");
}

}  // namespace sign_in_web_process_test
