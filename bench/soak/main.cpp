// The soak: the real app in a window under Xvfb, signed in to the sandbox as alice, through a long
// session of streamed activity (tweets with photos, GIFs and quotes at a steady rate, likes,
// follows, deletes and direct messages), the home and mentions sections switched every minute, the
// theme switched between light and dark every ten minutes (a file the app run with --stats looks for) and
// the list scrolled up and down with the wheel every few seconds. Every 10 s it samples the app's
// resident memory and CPU time (the process and its main thread) and the counts the app prints
// with --stats; at the end it prints the curve as a table, draws it into a PNG, and checks the
// bars: memory flat after the warm-up, idle CPU when nothing happens, main-thread time per
// streamed tweet, timelines within their caps, caches within their byte limits, and observers,
// timers and pooled clients back to their warm-up counts. Exits 1 when a bar is missed.
//
// Not a Google Benchmark (a run takes tens of minutes): `./dev bench soak` or bench_soak directly.
#include <cairo.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CorvanaStats.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/window/WindowSession.h"

namespace {

using corvana::testing::SandboxProcess;
using corvana::testing::WindowSession;
using Clock = std::chrono::steady_clock;

constexpr int kColumnWidth = 90;  // the side-bar column
constexpr int kRowHeight = 84;    // one entry of the column: home is the first, mentions the second
constexpr double kSampleSeconds = 10;

struct Options {
    double minutes = 30;
    double warmupMinutes = 5;
    double quietMinutes = 1;
    double themeMinutes = 10;
    int rate = 20;  // streamed tweets a second
    bool pin = false;  // "Pin to Top" on: new rows scroll the list to them while it is at its top
    std::string out = CORVANA_SOAK_OUTPUT;
};

struct Sample {
    double t = 0;              // seconds since the activity began
    double rssMB = 0;          // VmRSS
    double cpu = 0, main = 0;  // CPU seconds so far: the process, its main thread
    double cpuPct = 0, mainPct = 0;  // over the interval since the previous sample, % of one core
    int64_t tweets = 0;        // streamed so far
    std::map<std::string, int64_t> stats;  // the app's latest --stats line
    bool quiet = false;
};

double ticksPerSecond() { return double(sysconf(_SC_CLK_TCK)); }

// utime + stime of a /proc stat file, in seconds.
double cpuSeconds(const std::string& statPath) {
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atof(f.c_str());
        if (i == 15) stime = std::atof(f.c_str());
    }
    return (utime + stime) / ticksPerSecond();
}

double rssMegabytes(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// The last line of the app's output that starts with `head` ("stats", the counts; "observer-names",
// the observers by name) as name -> value, and how many such lines there were.
std::map<std::string, int64_t> latestStats(const std::string& output, size_t* lines = nullptr,
                                           const std::string& head = "stats") {
    std::map<std::string, int64_t> out;
    size_t count = 0, last = std::string::npos;
    const std::string key = head + " ";
    for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
        if (at == 0 || output[at - 1] == '\n') ++count, last = at;
    }
    if (lines) *lines = count;
    if (last == std::string::npos) return out;
    const size_t from = last + key.size();
    std::istringstream words(output.substr(from, output.find('\n', last) - from));
    for (std::string w; words >> w;) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos) out[w.substr(0, eq)] = std::atoll(w.c_str() + eq + 1);
    }
    return out;
}

std::string format(const char* fmt, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// RSS (MB) above, CPU (% of one core: process and main thread) below, against minutes; the end of
// the warm-up and the quiet stretch marked.
bool writePlot(const std::vector<Sample>& samples, double warmup, const std::string& path) {
    const int W = 1000, H = 640, left = 70, right = 20, top = 30, gap = 50;
    const int plotH = (H - top - gap - 40) / 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    double tMax = 1, rssMax = 1, cpuMax = 5;
    for (const auto& s : samples) {
        tMax = std::max(tMax, s.t);
        rssMax = std::max(rssMax, s.rssMB);
        cpuMax = std::max({cpuMax, s.cpuPct, s.mainPct});
    }
    rssMax *= 1.1, cpuMax *= 1.1;
    auto x = [&](double t) { return left + (W - left - right) * t / tMax; };
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    auto panel = [&](int y0, double yMax, const char* title, const std::vector<std::pair<double (*)(const Sample&), uint32_t>>& series) {
        auto y = [&](double v) { return y0 + plotH - plotH * v / yMax; };
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        for (int i = 0; i <= 4; ++i) {
            cairo_move_to(cr, left, y(yMax * i / 4));
            cairo_line_to(cr, W - right, y(yMax * i / 4));
        }
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        for (int i = 0; i <= 4; ++i) {
            cairo_move_to(cr, 8, y(yMax * i / 4) + 4);
            cairo_show_text(cr, format(yMax < 20 ? "%.1f" : "%.0f", yMax * i / 4).c_str());
        }
        cairo_move_to(cr, left, y0 - 8);
        cairo_show_text(cr, title);
        // The end of the warm-up.
        cairo_set_source_rgb(cr, 0.85, 0.5, 0.1);
        cairo_move_to(cr, x(warmup), y0);
        cairo_line_to(cr, x(warmup), y0 + plotH);
        cairo_stroke(cr);
        // The quiet stretch, shaded.
        for (const auto& s : samples) {
            if (!s.quiet) continue;
            cairo_set_source_rgba(cr, 0.2, 0.6, 0.2, 0.12);
            cairo_rectangle(cr, x(s.t - kSampleSeconds), y0, x(s.t) - x(s.t - kSampleSeconds), plotH);
            cairo_fill(cr);
        }
        for (const auto& [value, rgb] : series) {
            cairo_set_source_rgb(cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0);
            cairo_set_line_width(cr, 2);
            bool first = true;
            for (const auto& s : samples) {
                if (first) cairo_move_to(cr, x(s.t), y(value(s)));
                else cairo_line_to(cr, x(s.t), y(value(s)));
                first = false;
            }
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, left, y0, W - left - right, plotH);
        cairo_stroke(cr);
    };
    panel(top, rssMax, "Resident memory (MB)", {{[](const Sample& s) { return s.rssMB; }, 0x1f5fbf}});
    panel(top + plotH + gap, cpuMax, "CPU (% of one core): process (red), main thread (blue); warm-up end orange, quiet green",
          {{[](const Sample& s) { return s.cpuPct; }, 0xc03030}, {[](const Sample& s) { return s.mainPct; }, 0x3050c0}});
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    for (int m = 0; m <= int(tMax / 60); m += std::max(1, int(tMax / 60 / 10))) {
        cairo_move_to(cr, x(m * 60.0) - 4, H - 12);
        cairo_show_text(cr, std::to_string(m).c_str());
    }
    cairo_move_to(cr, W / 2 - 30, H - 26);
    cairo_show_text(cr, "minutes");
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ok;
}

void sleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--minutes") o.minutes = std::atof(next().c_str());
        else if (a == "--warmup-minutes") o.warmupMinutes = std::atof(next().c_str());
        else if (a == "--quiet-minutes") o.quietMinutes = std::atof(next().c_str());
        else if (a == "--theme-minutes") o.themeMinutes = std::atof(next().c_str());
        else if (a == "--rate") o.rate = std::atoi(next().c_str());
        else if (a == "--out") o.out = next();
        else if (a == "--pin") o.pin = true;
        else if (a.rfind("--benchmark_", 0) == 0) continue;  // ./dev bench passes its repetitions to every program
        else {
            std::fprintf(stderr, "usage: bench_soak [--minutes 30] [--warmup-minutes 5] [--quiet-minutes 1] [--theme-minutes 10] [--rate 20] [--pin] [--out DIR]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    std::filesystem::create_directories(opt.out);
    char pattern[] = "/tmp/corvana-soak-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    setenv("CORVANA_HOME", home.c_str(), 1);

    SandboxProcess sandbox(home, home + "/sandbox-data");
    if (!sandbox.error().empty()) {
        std::fprintf(stderr, "soak: %s\n", sandbox.error().c_str());
        return 1;
    }
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setBool(true, "useStreaming");
    defaults.setBool(opt.pin, "streamingPin");
    defaults.synchronize();

    WindowSession session(home, {"--first-frame", "--stats"});
    if (!session.error().empty() || session.waitForWindow().empty() || !session.waitForOutput("first-frame", 60)) {
        std::fprintf(stderr, "soak: the app did not start: %s %s\n", session.error().c_str(), session.output().c_str());
        return 1;
    }
    if (const std::string e = session.signInOnAuthorizePage("alice", "sandbox"); !e.empty()) {
        std::fprintf(stderr, "soak: sign-in failed: %s\n", e.c_str());
        return 1;
    }
    // Signed in once home holds rows (a stats line comes every 10 s).
    if (!WindowSession::waitUntil([&] { return latestStats(session.output())["home_rows"] > 0; }, 90)) {
        std::fprintf(stderr, "soak: home never filled\n%s\n", session.output().c_str());
        return 1;
    }
    int x = 0, y = 0, w = 0, h = 0;
    session.windowGeometry(x, y, w, h);
    const int pid = session.appPid();
    const std::string procStat = "/proc/" + std::to_string(pid) + "/stat";
    const std::string mainStat = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    std::printf("soak: app pid %d, home %s; %.1f min at %d tweets/s (warm-up %.1f), then %.1f quiet\n", pid, home.c_str(),
                opt.minutes, opt.rate, opt.warmupMinutes, opt.quietMinutes);
    std::fflush(stdout);

    httplib::Client control(sandbox.base());
    control.set_read_timeout(30, 0);
    std::vector<Sample> samples;
    int64_t tweets = 0, failedBursts = 0;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double lastCpu = cpuSeconds(procStat), lastMain = cpuSeconds(mainStat), lastT = 0;
    auto sample = [&](bool quiet) {
        Sample s;
        s.t = elapsed();
        s.rssMB = rssMegabytes(pid);
        s.cpu = cpuSeconds(procStat);
        s.main = cpuSeconds(mainStat);
        const double dt = std::max(1e-3, s.t - lastT);
        s.cpuPct = 100 * (s.cpu - lastCpu) / dt;
        s.mainPct = 100 * (s.main - lastMain) / dt;
        lastCpu = s.cpu, lastMain = s.main, lastT = s.t;
        s.tweets = tweets;
        s.stats = latestStats(session.output());
        s.quiet = quiet;
        samples.push_back(s);
        std::printf("  %5.1f min  rss %7.1f MB  cpu %5.1f%%  main %5.1f%%  tweets %6lld  home %lld  mentions %lld\n", s.t / 60,
                    s.rssMB, s.cpuPct, s.mainPct, static_cast<long long>(s.tweets),
                    static_cast<long long>(s.stats["home_rows"]), static_cast<long long>(s.stats["mentions_rows"]));
        std::fflush(stdout);
    };
    // A stats line printed after this moment: the counts at a point where nothing is in flight.
    // Home at its top: the screen both count points are taken on, so that they compare the same
    // rows on screen and the same cells alive. A double tap on its entry takes it there (and marks it
    // read): the wheel cannot climb back over the rows that piled up above the reading row, which holds
    // its place while they arrive.
    auto homeAtTop = [&] {
        session.click(kColumnWidth / 2, kRowHeight / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        session.doubleClick(kColumnWidth / 2, kRowHeight / 2);
        std::this_thread::sleep_for(std::chrono::seconds(3));
    };
    // Empty when none came within 15 s (the main thread too busy to run its timers). `names`: the
    // observers by name at the same moment.
    // Settled: two lines in a row, 10 s apart, agree on every count compared (an icon fetch or a
    // request still in flight at the first holds an observer or a client the second no longer does).
    auto settledStats = [&](std::map<std::string, int64_t>& names) {
        auto counts = [](const std::map<std::string, int64_t>& m) {
            std::vector<int64_t> out;
            for (const char* k : {"observers", "scheduled", "repeating", "pool_active"}) out.push_back(m.count(k) ? m.at(k) : -1);
            return out;
        };
        std::vector<int64_t> previous;
        for (int lines = 0; lines < 4; ++lines) {
            size_t before = 0, now = 0;
            latestStats(session.output(), &before, "observer-names");
            if (!WindowSession::waitUntil([&] { latestStats(session.output(), &now, "observer-names"); return now > before; }, 15)) {
                return std::map<std::string, int64_t>();
            }
            names = latestStats(session.output(), nullptr, "observer-names");
            auto stats = latestStats(session.output());
            if (counts(stats) == previous) return stats;
            previous = counts(stats);
        }
        return latestStats(session.output());
    };

    const double active = opt.minutes * 60, warmup = opt.warmupMinutes * 60;
    std::map<std::string, int64_t> afterWarmup, namesAfterWarmup, namesAtEnd;
    double warmupCpuMain = 0;
    int64_t warmupTweets = 0;
    bool warmedUp = false;
    double nextSample = kSampleSeconds;
    int second = 0;
    bool down = true;
    int section = 0;
    const int themeSeconds = std::max(1, int(opt.themeMinutes * 60));
    int themeSwitches = 0;
    for (; elapsed() < active; ++second) {
        // One burst a second: the tweets, and now and then the other kinds of activity.
        std::string body = "screen_name=alice&tweets=" + std::to_string(opt.rate) + "&deletes=" + std::to_string(opt.rate / 10) +
                           "&likes=" + (second % 3 == 0 ? "1" : "0") + "&follows=" + (second % 10 == 0 ? "1" : "0") +
                           "&dms=" + (second % 15 == 0 ? "1" : "0");
        auto r = control.Post("/sandbox/burst", body, "application/x-www-form-urlencoded");
        if (r && r->status == 200) tweets += opt.rate;
        else ++failedBursts;
        // The list scrolled down and back up with the wheel every few seconds.
        if (second % 4 == 0) {
            session.wheel(kColumnWidth + (w - kColumnWidth) / 2, h / 2, down ? 5 : -5);
            down = !down;
        }
        // Another section every minute: home and mentions in turn.
        if (second % 60 == 59) {
            section = 1 - section;
            session.click(kColumnWidth / 2, section * kRowHeight + kRowHeight / 2);
        }
        // The theme, light and dark in turn, applied as leaving Look & Feel applies it.
        if (second % themeSeconds == themeSeconds - 1 && std::ofstream(home + "/tmp/" + CorvanaStats::kSwitchThemeFile)) ++themeSwitches;
        if (!warmedUp && elapsed() >= warmup) {
            // After the warm-up: the counts at a pause, and the CPU and tweets so far.
            homeAtTop();
            section = 0;
            afterWarmup = settledStats(namesAfterWarmup);
            warmupCpuMain = cpuSeconds(mainStat);
            warmupTweets = tweets;
            warmedUp = true;
            sample(false);
            nextSample = elapsed() + kSampleSeconds;
            second = int(elapsed()) - 1;  // carry on from now, without a catch-up rush of bursts
        }
        if (elapsed() >= nextSample) {
            sample(false);
            nextSample += kSampleSeconds;
        }
        sleepUntil(start + std::chrono::seconds(second + 1));
        if (!session.appRunning()) {
            std::fprintf(stderr, "soak: the app ended\n%s\n", session.output().c_str());
            return 1;
        }
    }
    const double activeMainCpu = cpuSeconds(mainStat) - warmupCpuMain;
    const int64_t activeTweets = tweets - warmupTweets;
    if (samples.empty()) {
        std::fprintf(stderr, "soak: the run was too short for a sample\n");
        return 1;
    }
    const size_t lastActive = samples.size() - 1;

    // The quiet stretch: nothing happens; the process should sleep.
    // The first sample of it still holds the tail of the last burst (its pictures decoded and faded
    // in, its rows measured), so idle is measured from the end of that sample on when the stretch
    // has more than one; the whole stretch is printed beside it.
    const double quietStart = elapsed(), quietCpuStart = cpuSeconds(procStat);
    double idleStart = quietStart, idleCpuStart = quietCpuStart;
    while (elapsed() < quietStart + opt.quietMinutes * 60) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(kSampleSeconds, quietStart + opt.quietMinutes * 60 - elapsed())));
        sample(true);
        if (idleStart == quietStart && quietStart + opt.quietMinutes * 60 - elapsed() >= kSampleSeconds) {
            idleStart = samples.back().t, idleCpuStart = samples.back().cpu;
        }
    }
    const double wholeQuietPct = 100 * (cpuSeconds(procStat) - quietCpuStart) / (elapsed() - quietStart);
    const double quietPct = 100 * (cpuSeconds(procStat) - idleCpuStart) / std::max(1e-3, elapsed() - idleStart);
    // The window as the long run left it: what a day of partial repaints put on screen, to look at.
    session.screenshot().writePNG(opt.out + "/soak-window.png");
    homeAtTop();
    const auto atEnd = settledStats(namesAtEnd);

    // The table.
    // Frames and painted area (millions of square points) are over the interval since the sample before.
    // Heap MB: what the app's C heap holds (not what the allocator keeps free), to tell growth from
    // fragmentation. Images MB: the bitmaps of every decoded image alive, cached or not.
    std::printf("\n%7s %9s %7s %7s %8s %6s %6s %9s %9s %6s %6s %6s %8s %6s %7s %8s %9s\n", "minute", "RSS MB", "CPU%", "main%", "tweets",
                "home", "ment.", "avatar KB", "prev. MB", "obs.", "timers", "repeat", "pool a/i", "frames", "Mpt2", "heap MB", "images MB");
    const Sample* previous = nullptr;
    for (const auto& s : samples) {
        auto v = [&](const Sample& of, const char* k) {
            auto it = of.stats.find(k);
            return it == of.stats.end() ? -1LL : static_cast<long long>(it->second);
        };
        const long long frames = previous ? v(s, "frames") - v(*previous, "frames") : v(s, "frames");
        const long long painted = previous ? v(s, "painted_kpt") - v(*previous, "painted_kpt") : v(s, "painted_kpt");
        std::printf("%7.1f %9.1f %7.1f %7.1f %8lld %6lld %6lld %9.0f %9.1f %6lld %6lld %6lld %4lld/%-3lld %6lld %7.1f %8.1f %9.1f%s\n", s.t / 60,
                    s.rssMB, s.cpuPct, s.mainPct, static_cast<long long>(s.tweets), v(s, "home_rows"), v(s, "mentions_rows"),
                    v(s, "avatar_bytes") / 1024.0, v(s, "preview_bytes") / 1048576.0, v(s, "observers"), v(s, "scheduled"),
                    v(s, "repeating"), v(s, "pool_active"), v(s, "pool_idle"), frames, painted / 1000.0, v(s, "heap_held_kb") / 1024.0,
                    v(s, "image_bytes") / 1048576.0, s.quiet ? "  quiet" : "");
        previous = &s;
    }
    const std::string plot = opt.out + "/soak.png";
    const bool plotted = writePlot(samples, warmup, plot);
    std::printf("\nplot: %s%s\n", plot.c_str(), plotted ? "" : " (could not be written)");

    // The bars.
    bool ok = true;
    auto bar = [&](bool met, const std::string& what) {
        std::printf("  [%s] %s\n", met ? "ok" : "MISSED", what.c_str());
        ok = ok && met;
    };
    std::printf("\nbars:\n");
    // Resident memory moves by tens of megabytes between samples as images come and go, so the
    // growth compares the mean of the first minute after the warm-up with that of the last minute.
    std::vector<double> afterWarm;
    for (size_t i = 0; i <= lastActive; ++i) {
        if (samples[i].t >= warmup) afterWarm.push_back(samples[i].rssMB);
    }
    const size_t window = std::max<size_t>(1, std::min<size_t>(6, afterWarm.size() / 2));
    auto mean = [](auto from, auto to) {
        double sum = 0;
        for (auto it = from; it != to; ++it) sum += *it;
        return from == to ? 0.0 : sum / double(to - from);
    };
    const double rssAtWarmup = mean(afterWarm.begin(), afterWarm.begin() + std::ptrdiff_t(std::min(window, afterWarm.size())));
    const double rssEnd = mean(afterWarm.end() - std::ptrdiff_t(std::min(window, afterWarm.size())), afterWarm.end());
    double rssPeak = 0;
    for (double v : afterWarm) rssPeak = std::max(rssPeak, v);
    const double growth = rssAtWarmup > 0 ? 100 * (rssEnd / rssAtWarmup - 1) : 0;
    bar(growth <= 5, "RSS over the first minute after warm-up " + format("%.1f", rssAtWarmup) + " MB, over the last " +
                         format("%.1f", rssEnd) + " MB (peak " + format("%.1f", rssPeak) + "): growth " + format("%.2f", growth) +
                         "% <= 5%");
    bar(quietPct <= 1, "idle CPU over the quiet stretch after its first sample " + format("%.2f", quietPct) +
                           "% of one core <= 1% (the whole stretch: " + format("%.2f", wholeQuietPct) + "%)");
    const double perTweet = activeTweets > 0 ? 1000 * activeMainCpu / double(activeTweets) : 0;
    bar(activeTweets > 0 && perTweet <= 1, "main-thread CPU per streamed tweet after warm-up " + format("%.3f", perTweet) + " ms (" +
                                               std::to_string(activeTweets) + " tweets, " + format("%.1f", activeMainCpu) + " s) <= 1 ms");
    bool capped = true, cached = true;
    int64_t homeMax = 0, mentionsMax = 0, homeAllowedMax = 0, mentionsAllowedMax = 0;
    for (const auto& s : samples) {
        auto st = s.stats;
        homeMax = std::max(homeMax, st["home_rows"]), mentionsMax = std::max(mentionsMax, st["mentions_rows"]);
        homeAllowedMax = std::max(homeAllowedMax, st["home_cap"]);
        mentionsAllowedMax = std::max(mentionsAllowedMax, st["mentions_cap"]);
        // Caps apply after every merge; the app reports what its last trim allowed (more than the cap
        // while the reader's row lies below it, up to twice the cap), so the bound is exact.
        capped = capped && st["home_rows"] <= st["home_cap"] && st["mentions_rows"] <= st["mentions_cap"];
        cached = cached && st["avatar_bytes"] <= st["avatar_limit"] && st["preview_bytes"] <= st["preview_limit"];
    }
    bar(capped && homeMax > 0, "timelines within what their caps allowed at every sample: home up to " +
                                   std::to_string(homeMax) + " (allowed up to " + std::to_string(homeAllowedMax) +
                                   "), mentions up to " + std::to_string(mentionsMax) + " (allowed up to " +
                                   std::to_string(mentionsAllowedMax) + ")");
    bar(cached, "avatar and preview caches within their byte limits at every sample");
    bar(!afterWarmup.empty() && !atEnd.empty(), "the app printed its counts after the warm-up and at the end");
    size_t statsLines = 0;
    latestStats(session.output(), &statsLines);
    const double expectedLines = elapsed() / kSampleSeconds;
    bar(double(statsLines) >= 0.8 * expectedLines, "counts printed every 10 s: " + std::to_string(statsLines) + " lines in " +
                                                      format("%.0f", elapsed()) + " s (the main thread runs its timers)");
    auto count = [](const std::map<std::string, int64_t>& m, const char* k) { return m.count(k) ? m.at(k) : int64_t(-1); };
    // Each tweet text view alive holds two registrations (the menu hiding, the font size): how many
    // there are follows the rows on screen and in the reuse pool, which differ with the tweets at the
    // top. The font size is also heard by each timeline screen until it first leaves the screen (it
    // takes up font changes on its next appearance after that), so home and mentions may add one
    // each, fewer after a rebuilt interface's screens have been switched away once. They are counted
    // apart: every text view holds its two and no more, and the rest match.
    auto perTextView = [&](const std::map<std::string, int64_t>& stats, const std::map<std::string, int64_t>& names) {
        const int64_t views = count(stats, "text_views"), fonts = count(names, "fontSizeChanged");
        return views >= 0 && count(names, "UIMenuControllerDidHideMenuNotification") == views && fonts >= views && fonts <= views + 2;
    };
    bar(perTextView(afterWarmup, namesAfterWarmup) && perTextView(atEnd, namesAtEnd),
        "each tweet text view holds its two registrations: " + std::to_string(count(afterWarmup, "text_views")) +
            " text views after warm-up, " + std::to_string(count(atEnd, "text_views")) + " at the end");
    auto others = [&](const std::map<std::string, int64_t>& stats, const std::map<std::string, int64_t>& names) {
        if (count(stats, "observers") < 0 || count(names, "fontSizeChanged") < 0) return int64_t(-1);
        return count(stats, "observers") - count(names, "fontSizeChanged") - std::max<int64_t>(0, count(names, "UIMenuControllerDidHideMenuNotification"));
    };
    bar(others(afterWarmup, namesAfterWarmup) >= 0 && others(afterWarmup, namesAfterWarmup) == others(atEnd, namesAtEnd),
        "other observers after warm-up " + std::to_string(others(afterWarmup, namesAfterWarmup)) + ", at the end " +
            std::to_string(others(atEnd, namesAtEnd)));
    for (const char* k : {"scheduled", "repeating", "pool_active"}) {
        const int64_t a = afterWarmup.count(k) ? afterWarmup.at(k) : -1, b = atEnd.count(k) ? atEnd.at(k) : -2;
        bar(a == b, std::string(k) + " after warm-up " + std::to_string(a) + ", at the end " + std::to_string(b));
    }
    // Idle clients are the most requests of each class that ever ran at once: the pool makes one only
    // when all of its class are busy. They may pass their warm-up count with a new such peak, never
    // by more than the clients made since (more would be a client returned twice).
    const int64_t idleGrowth = count(atEnd, "pool_idle") - count(afterWarmup, "pool_idle");
    const int64_t madeSince = count(atEnd, "pool_made") - count(afterWarmup, "pool_made");
    bar(count(afterWarmup, "pool_made") >= 0 && count(atEnd, "pool_made") >= 0 && idleGrowth <= madeSince,
        "pool_idle after warm-up " + std::to_string(count(afterWarmup, "pool_idle")) + ", at the end " +
            std::to_string(count(atEnd, "pool_idle")) + ", clients made since " + std::to_string(madeSince));
    // Where a difference in the observers comes from.
    std::map<std::string, int64_t> nameChanges;
    for (const auto& [name, n] : namesAtEnd) nameChanges[name] += n;
    for (const auto& [name, n] : namesAfterWarmup) nameChanges[name] -= n;
    for (const auto& [name, d] : nameChanges)
        if (d != 0) std::printf("  (observers of %s: %+lld at the end against after the warm-up)\n", name.c_str(), static_cast<long long>(d));
    if (failedBursts) std::printf("  (%lld bursts failed)\n", static_cast<long long>(failedBursts));
    std::printf("  (%d theme switches)\n", themeSwitches);

    // A clean exit, so a sanitizer build reports its leaks into the app's output.
    const int status = session.terminateApp(120);
    const std::string output = session.output();
    std::ofstream(opt.out + "/app-output.txt") << output;
    const bool leaks = output.find("LeakSanitizer") != std::string::npos;
    std::printf("app exit status %d%s; its output: %s/app-output.txt\n", status, leaks ? ", LeakSanitizer reported" : "",
                opt.out.c_str());
    std::filesystem::remove_all(home);
    return ok ? 0 : 1;
}
