// corvana-headless OUTDIR [USER]
//
// Shows Corvana on a virtual display (Xvfb) for a machine without one: starts the app with the
// home folder in CORVANA_HOME (whose deployment file names the sandbox), signs in on the authorize
// page as USER (default alice) with real X input unless an account is signed in already, walks the
// main screens and writes a PNG of each into OUTDIR.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
        Screenshot window{w, h, {}};
        window.pixels.assign(static_cast<size_t>(w) * h, 0);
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
    const Screenshot homeShown = tour.settle();
    // Home's avatar button, left on its bar, opens the accounts drawer, which moves the side bar
    // aside; a click on the uncovered part of the window closes it again. The side bar's foot
    // (below its entries, whose badges come and go) tells which.
    auto drawerClosed = [&](const Screenshot& shot) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!session.windowGeometry(x, y, w, h)) return false;
        return shot.differingPixels(homeShown, x, y + h - 10, kColumnWidth - 6, 10) < 20;
    };
    bool ok = false;
    session.click(kColumnWidth + 18, 22);
    tour.save(session.settled([&](const Screenshot& s) { return !drawerClosed(s); }, ok, 15), "accounts-drawer");
    if (!ok) {
        std::fprintf(stderr, "corvana-headless: the accounts drawer did not open\n");
        return 1;
    }
    session.click(kWidth - 100, kHeight / 2);
    session.settled(drawerClosed, ok, 15);
    if (!ok) {
        std::fprintf(stderr, "corvana-headless: the accounts drawer did not close\n");
        return 1;
    }
    // The compact layout, then wide again. The layout switches a moment after a resize: the
    // window's left edge is watched until the compact layout, light there, has replaced the side
    // bar's dark texture, and, widened, until the side bar's foot is back where it was.
    auto sideBarReplaced = [&](const Screenshot& shot) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!session.windowGeometry(x, y, w, h) || w > 320) return false;
        const uint32_t p = shot.at(x + 4, y + h / 2);
        return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) >= 3 * 0x80;
    };
    session.resize(320, 600);
    const Screenshot compact = session.settled(sideBarReplaced, ok, 10);
    tour.save(compact, "compact");
    if (!ok) {
        std::fprintf(stderr, "corvana-headless: the compact layout did not replace the side bar\n");
        return 1;
    }
    session.resize(kWidth, kHeight);
    auto wideShown = [&](const Screenshot& shot) {
        int x = 0, y = 0, w = 0, h = 0;
        return session.windowGeometry(x, y, w, h) && w == kWidth && drawerClosed(shot);
    };
    const Screenshot wideAgain = session.settled(wideShown, ok, 10);
    tour.save(wideAgain, "wide-again");
    if (!ok) {
        std::fprintf(stderr, "corvana-headless: the side bar did not come back when the window was widened\n");
        return 1;
    }
    return session.appRunning() ? 0 : 1;
}
