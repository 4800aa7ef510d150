// corvana-headless OUTDIR [USER]
//
// Shows Corvana on a virtual display (Xvfb) for a machine without one: starts the app with the
// home folder in CORVANA_HOME (whose deployment file names the sandbox), signs in on the authorize
// page as USER (default alice) with real X input unless an account is signed in already, walks the
// main screens and writes a PNG of each into OUTDIR.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/window/WindowSession.h"

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kColumnWidth = 90, kRowHeight = 84;
const char* const kSections[] = {"home",  "mentions", "messages", "search", "likes",
                                 "lists", "profiles", "retweets", "stacked"};

std::string homeFolder() {
    if (const char* home = std::getenv("CORVANA_HOME"); home && *home) return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/corvana";
    const char* user = std::getenv("HOME");
    return std::string(user ? user : ".") + "/.local/share/corvana";
}

// Whether the home's defaults name a stored token (the key's name is written in the clear in the
// binary property list; the secret is in the keychain and not read here).
bool signedInBefore(const std::string& home) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(home + "/Library/Preferences", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find("OAUTH_Corvana_") != std::string::npos) return true;
    }
    return false;
}

class Tour {
public:
    Tour(WindowSession& session, std::string dir) : m_session(session), m_dir(std::move(dir)) {}

    // The app's window alone, written as OUTDIR/NN-name.png.
    void save(const Screenshot& shot, const std::string& name) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!m_session.windowGeometry(x, y, w, h)) return;
        Screenshot window{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
        for (int j = 0; j < h && y + j < shot.height; ++j)
            for (int i = 0; i < w && x + i < shot.width; ++i)
                window.pixels[static_cast<size_t>(j) * w + i] = shot.at(x + i, y + j);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", ++m_count);
        const std::string path = m_dir + "/" + prefix + name + ".png";
        if (window.writePNG(path)) std::printf("  %s\n", path.c_str());
    }
    Screenshot settle() {
        bool ok = false;
        return m_session.settled([](const Screenshot&) { return true; }, ok);
    }

private:
    WindowSession& m_session;
    std::string m_dir;
    int m_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvana-headless OUTDIR [USER]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string user = argc > 2 ? argv[2] : "alice";
    std::filesystem::create_directories(dir);
    const std::string home = homeFolder();
    WindowSession session(home, {}, kWidth + 256, kHeight + 132);
    if (!session.error().empty()) {
        std::fprintf(stderr, "corvana-headless: %s\n", session.error().c_str());
        return 1;
    }
    if (session.waitForWindow().empty()) {
        std::fprintf(stderr, "corvana-headless: the window did not open\n%s", session.output().c_str());
        return 1;
    }
    Tour tour(session, dir);
    std::printf("corvana-headless: screenshots in %s\n", dir.c_str());

    // Signed in by an earlier run (the defaults hold a token key), or the sign-in page comes up.
    if (!signedInBefore(home)) {
        const std::string error = session.signInOnAuthorizePage(
            user, "sandbox", [&](const Screenshot& shot, const std::string& name) { tour.save(shot, "sign-in-" + name); });
        if (!error.empty()) {
            std::fprintf(stderr, "corvana-headless: signing in as %s: %s\n", user.c_str(), error.c_str());
            return 1;
        }
    }
    for (int i = 0; i < 9; ++i) {
        session.click(kColumnWidth / 2, i * kRowHeight + kRowHeight / 2);
        tour.save(tour.settle(), kSections[i]);
    }
    session.click(kColumnWidth / 2, kRowHeight / 2);
    tour.settle();
    // "Accounts" on the section's bar opens the drawer; a click beside it closes it again.
    session.click(kColumnWidth + 40, 22);
    tour.save(tour.settle(), "accounts-drawer");
    session.click(kWidth - 100, kHeight / 2);
    tour.settle();
    // The compact layout, then wide again.
    // The layout switches 0.3 s after a resize; a second is plenty.
    session.resize(320, 600);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tour.save(tour.settle(), "compact");
    session.resize(kWidth, kHeight);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tour.save(tour.settle(), "wide-again");
    return session.appRunning() ? 0 : 1;
}
