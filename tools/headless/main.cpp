// corvana-headless OUTDIR [USER] [--leave-closed SECTION]
//
// Shows Corvana on a virtual display (Xvfb) for a machine without one: starts the app with the
// home folder in CORVANA_HOME (whose deployment file names the sandbox), signs in on the authorize
// page as USER (default alice) with real X input when the window asks for it, walks the main
// screens and writes a PNG of each into OUTDIR.
//
// Every step checks that the window shows what it opened, by the title its bar draws, and the tour
// ends there with status 1, naming the step, when it does not. --leave-closed skips the click that
// opens SECTION (as a side-bar entry that does nothing would), so the tour can be seen to stop there.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "tests/window/WindowSession.h"

using corvana::testing::Screenshot;
using corvana::testing::WindowSession;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kColumnWidth = 90, kRowHeight = 84;
// A section's navigation bar, along the top of the area right of the side bar.
constexpr int kBarHeight = 44;
// How far (points) a title may sit from the middle of the section's bar: buttons on one side move it.
constexpr int kTitleDrift = 140;
// How long a section that shows its title is given to hold still before its picture is taken.
constexpr double kStillSeconds = 20;

struct Section {
    const char* name;   // the picture's name, and what --leave-closed takes
    const char* title;  // what the section's bar says
};
// In the side bar's order, top down.
const Section kSections[] = {{"home", "Home"},         {"mentions", "Mentions"}, {"messages", "Direct Messages"},
                             {"search", "Search"},     {"likes", "Likes"},       {"lists", "Lists"},
                             {"profiles", "Profiles"}, {"retweets", "Retweets"}, {"stacked", "Stacked Timeline"}};

std::string homeFolder() {
    if (const char* home = std::getenv("CORVANA_HOME"); home && *home) return home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/corvana";
    const char* user = std::getenv("HOME");
    return std::string(user ? user : ".") + "/.local/share/corvana";
}

// The service host the app signs in to, as the home's deployment file (or the environment, which
// overrides it) names it: the app keeps its sign-in under that host's name.
std::string serviceHost(const std::string& home) {
    if (const char* host = std::getenv("CORVANA_TWITTER_WEBHOST"); host && *host) return host;
    std::string host = "twitter.com";
    std::ifstream in(home + "/deployment.conf");
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string t) {
            const auto first = t.find_first_not_of(" \t\r"), last = t.find_last_not_of(" \t\r");
            return first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
        };
        std::string key = trim(line.substr(0, equals));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (key == "twitter.webhost") host = trim(line.substr(equals + 1));
    }
    return host;
}

// Whether the home's defaults hold a token for the service the app talks to now (the key's name is
// written in the clear in the binary property list; the secret is in the keychain and not read
// here). A token for another host (a sandbox on another port) signs nobody in.
bool signedInBefore(const std::string& home) {
    // The app names a token by the host without its port (the sandbox's port changes from run to
    // run), and moves one stored under the older name with the port to that name when it starts.
    const std::string host = serviceHost(home);
    std::string bare = host;
    if (const size_t colon = host.rfind(':'); colon != std::string::npos && colon + 1 < host.size() &&
                                              host.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
                                              (host.front() == '[' ? host[colon - 1] == ']' : host.find(':') == colon)) {
        bare = host.substr(0, colon);
    }
    const std::string keys[] = {"OAUTH_Corvana_" + bare + "_KEY", "OAUTH_Corvana_" + host + "_KEY"};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(home + "/Library/Preferences", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& key : keys)
            if (bytes.find(key) != std::string::npos) return true;
    }
    return false;
}

// Which pixels of a picture are ink: a grid of booleans, row by row.
struct Mask {
    int width = 0, height = 0;
    std::vector<char> ink;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
    // Ink here or next to here: a glyph's edge falls a pixel either way with its place on the pixel grid.
    bool near(int x, int y) const {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                if (at(x + i, y + j)) return true;
        return false;
    }
};

int lightness(uint32_t p) { return int((p >> 16) & 0xff) * 3 + int((p >> 8) & 0xff) * 6 + int(p & 0xff); }

// The bar's title as the app draws it (the navigation bar's bold 17-point system font), as ink: dark
// on white, through the same text drawing.
Mask titleMask(const std::string& title) {
    const kit::Font font = kit::Font::boldSystemFont(17);
    kit::CairoContext measure(1, 1);
    const kit::Size size = measure.drawText(title, kit::Point(0, 0), font, kit::Color::blackColor());
    const int w = int(size.width) + 4, h = int(size.height) + 4;
    kit::CairoContext context(w, h);
    context.fillRect(kit::Rect(0, 0, w, h), kit::Color::whiteColor());
    context.drawText(title, kit::Point(2, 2), font, kit::Color::blackColor());
    Mask all{w, h, std::vector<char>(size_t(w) * h)};
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = context.pixelAt(x, y);
            if (lightness(p) >= 10 * 128) continue;
            all.ink[size_t(y) * w + x] = 1;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    // Cut to the ink, with a pixel of margin.
    Mask cut{x1 - x0 + 3, y1 - y0 + 3, {}};
    cut.ink.assign(size_t(cut.width) * cut.height, 0);
    for (int y = 0; y < cut.height; ++y)
        for (int x = 0; x < cut.width; ++x) cut.ink[size_t(y) * cut.width + x] = all.at(x0 - 1 + x, y0 - 1 + y);
    return cut;
}

// The ink of a band of the screen (screen pixels): what stands out from its row's ground, the
// ground being the most of the row. Light text on a dark bar and dark text on a light one alike.
Mask screenMask(const Screenshot& shot, int left, int top, int width, int height) {
    Mask m{width, height, std::vector<char>(size_t(width) * height)};
    std::vector<int> rowLight(width), sorted;
    std::vector<int> contrast(size_t(width) * height);
    int strongest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) rowLight[x] = lightness(shot.at(left + x, top + y));
        sorted = rowLight;
        std::nth_element(sorted.begin(), sorted.begin() + width / 2, sorted.end());
        const int ground = sorted[width / 2];
        for (int x = 0; x < width; ++x) {
            const int c = std::abs(rowLight[x] - ground);
            contrast[size_t(y) * width + x] = c;
            strongest = std::max(strongest, c);
        }
    }
    // Ink is what differs from the ground by half as much as the strongest mark in the band does;
    // a band with no mark worth the name has no ink.
    const int threshold = std::max(strongest / 2, 10 * 40);
    for (size_t i = 0; i < contrast.size(); ++i) m.ink[i] = contrast[i] >= threshold;
    return m;
}

// Whether `title` is written in the band, within `drift` of its middle: some place where the
// title's ink and the band's agree, pixel for pixel give or take one, but for a few in a hundred.
bool bandShows(const Mask& band, const Mask& title, int drift) {
    int titleInk = 0;
    for (char c : title.ink) titleInk += c;
    const int allowed = std::max(2, titleInk / 25);
    const int middle = (band.width - title.width) / 2;
    for (int dy = 0; dy + title.height <= band.height; ++dy)
        for (int dx = std::max(0, middle - drift); dx <= std::min(band.width - title.width, middle + drift); ++dx) {
            int wrong = 0;
            for (int y = 0; y < title.height && wrong <= allowed; ++y)
                for (int x = 0; x < title.width && wrong <= allowed; ++x) {
                    const bool want = title.at(x, y), have = band.at(dx + x, dy + y);
                    if (want && !have && !band.near(dx + x, dy + y)) ++wrong;
                    if (have && !want && !title.near(x, y)) ++wrong;
                }
            if (wrong <= allowed) return true;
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

    // Whether the section area's bar (right of the side bar) carries `title`.
    bool showsTitle(const Screenshot& shot, const std::string& title) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!m_session.windowGeometry(x, y, w, h) || w <= kColumnWidth + 40) return false;
        auto known = m_titles.find(title);
        if (known == m_titles.end()) known = m_titles.emplace(title, titleMask(title)).first;
        const int left = x + kColumnWidth, width = std::min(w - kColumnWidth, shot.width - left);
        const int height = std::min(kBarHeight, shot.height - y);
        if (width < known->second.width || height < known->second.height) return false;
        return bandShows(screenMask(shot, left, y, width, height), known->second, kTitleDrift);
    }

    // Waits (up to `seconds`) for the window to show `title`, then a while for the section to hold
    // still (rows and pictures arriving); what it showed last. `ok` says whether the title came. The
    // side bar is left out of the stillness (its badges glow), and a section that never holds still
    // (a spinner waiting on a slow answer) is taken as it is.
    Screenshot await(const std::string& title, bool& ok, double seconds = 60) {
        Screenshot last = m_session.screenshot();
        ok = WindowSession::waitUntil(
            [&] {
                last = m_session.screenshot();
                return showsTitle(last, title);
            },
            seconds);
        if (!ok) return last;
        int x = 0, y = 0, w = 0, h = 0;
        if (!m_session.windowGeometry(x, y, w, h)) return last;
        int alike = 0;
        WindowSession::waitUntil(
            [&] {
                Screenshot now = m_session.screenshot();
                const bool still = now.differingPixels(last, x + kColumnWidth, y, w - kColumnWidth, h) == 0;
                alike = still ? alike + 1 : 0;
                last = std::move(now);
                return alike >= 2;
            },
            kStillSeconds);
        ok = showsTitle(last, title);
        return last;
    }

private:
    WindowSession& m_session;
    std::string m_dir;
    int m_count = 0;
    std::map<std::string, Mask> m_titles;
};

int fail(const std::string& step, const std::string& what) {
    std::fprintf(stderr, "corvana-headless: step %s: %s\n", step.c_str(), what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string leaveClosed;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--leave-closed" && i + 1 < argc) {
            leaveClosed = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "usage: corvana-headless OUTDIR [USER] [--leave-closed SECTION]\n");
        return 2;
    }
    const std::string dir = positional[0];
    const std::string user = positional.size() > 1 ? positional[1] : "alice";
    std::filesystem::create_directories(dir);
    WindowSession session(homeFolder(), {}, kWidth + 256, kHeight + 132);
    if (!session.error().empty()) return fail("start", session.error());
    if (session.waitForWindow().empty()) return fail("start", "the window did not open\n" + session.output());
    Tour tour(session, dir);
    std::printf("corvana-headless: screenshots in %s\n", dir.c_str());

    // A home signed in before opens on Home; a fresh one opens on Home too, empty, and then brings
    // up the sign-in page once the service has handed out a request token. The home's defaults say
    // which to wait for; the window has the last word: should the sign-in page come up all the same
    // (an account the service no longer knows), the tour signs in there.
    constexpr uint32_t kAuthorizeBlue = 0x1da1f2;  // the authorize page's button
    const bool signedIn = signedInBefore(homeFolder());
    bool signInShown = false;
    const bool answered = WindowSession::waitUntil(
        [&] {
            const Screenshot shot = session.screenshot();
            signInShown = session.findColor(shot, kAuthorizeBlue).count > 200;
            return signInShown || (signedIn && tour.showsTitle(shot, kSections[0].title));
        },
        120);
    if (!answered) {
        tour.save(session.screenshot(), "start");
        return fail("start", signedIn ? "the window did not show Home" : "the sign-in page did not come up");
    }
    if (signInShown) {
        const std::string error = session.signInOnAuthorizePage(
            user, "sandbox", [&](const Screenshot& shot, const std::string& name) { tour.save(shot, "sign-in-" + name); });
        if (!error.empty()) return fail("sign-in", "signing in as " + user + ": " + error);
    }
    bool ok = false;
    for (int i = 0; i < 9; ++i) {
        const Section& section = kSections[i];
        if (section.name != leaveClosed) session.click(kColumnWidth / 2, i * kRowHeight + kRowHeight / 2);
        const Screenshot shot = tour.await(section.title, ok);
        tour.save(shot, section.name);
        if (!ok) return fail(section.name, std::string("the window does not show \"") + section.title + "\"");
    }
    session.click(kColumnWidth / 2, kRowHeight / 2);
    const Screenshot homeShown = tour.await(kSections[0].title, ok);
    if (!ok) return fail("home-again", "the window does not show \"Home\"");
    // Home's avatar button, left on its bar, opens the accounts drawer, which moves the side bar
    // aside; a click on the uncovered part of the window closes it again. The side bar's foot
    // (below its entries, whose badges come and go) tells which.
    auto drawerClosed = [&](const Screenshot& shot) {
        int x = 0, y = 0, w = 0, h = 0;
        if (!session.windowGeometry(x, y, w, h)) return false;
        return shot.differingPixels(homeShown, x, y + h - 10, kColumnWidth - 6, 10) < 20;
    };
    session.click(kColumnWidth + 18, 22);
    tour.save(session.settled([&](const Screenshot& s) { return !drawerClosed(s); }, ok, 15), "accounts-drawer");
    if (!ok) return fail("accounts-drawer", "the accounts drawer did not open");
    session.click(kWidth - 100, kHeight / 2);
    session.settled(drawerClosed, ok, 15);
    if (!ok) return fail("accounts-drawer", "the accounts drawer did not close");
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
    if (!ok) return fail("compact", "the compact layout did not replace the side bar");
    session.resize(kWidth, kHeight);
    auto wideShown = [&](const Screenshot& shot) {
        int x = 0, y = 0, w = 0, h = 0;
        return session.windowGeometry(x, y, w, h) && w == kWidth && drawerClosed(shot);
    };
    const Screenshot wideAgain = session.settled(wideShown, ok, 10);
    tour.save(wideAgain, "wide-again");
    if (!ok) return fail("wide-again", "the side bar did not come back when the window was widened");
    if (!session.appRunning()) return fail("end", "the app is no longer running");
    return 0;
}
