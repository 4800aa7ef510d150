// Launch to the first frame with the home timeline on screen: the app binary of this build started on
// a private Xvfb display with --launch-time, signed in, with its home archive written from 1,199
// generated home rows (the archive keeps the newest QMBRTimeline::kArchiveRowLimit of them)
// (avatars and pictures pointing at a closed port on this machine, the service hosts too, so nothing
// leaves the machine and nothing waits on the network). Once the first complete frame that shows home
// rows is on the screen, the app prints its seconds since start and the CPU time (user and system,
// all its threads) it has used since it was spawned, and quits.
//
// Reference, measured in the same run and started the same way, each time just before the app: a bare
// GTK window (gtk_first_frame, GTK set up as the app sets it up) to its first frame on the screen, which
// is what any GTK app pays before it draws anything of its own. Figures: each program's CPU time to
// that frame and the wall time from the spawn to its printed line. Bars: the app's CPU at most 2.4
// times the bare window's, and the app's first frame with rows on screen within 1 s of the spawn.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDisplay.h"
#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCache.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"

extern char** environ;

namespace {

constexpr int kRows = 1199;
constexpr double kCpuRatioBar = 2.4;
constexpr double kWallBarSeconds = 1;
constexpr double kGiveUpSeconds = 30;
// Nothing listens there: requests fail at once, on this machine.
const std::string kClosed = "127.0.0.1:9";

std::string g_display;

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

// A signed-in account whose home archive holds kRows rows, and service hosts on the closed port.
bool prepareHome(const std::string& home) {
    std::FILE* conf = std::fopen((home + "/deployment.conf").c_str(), "w");
    if (!conf) return false;
    // Every service the launch may call (the Twitter hosts, the maker's services, read-position and
    // other outside services) on the closed port.
    for (const char* key :
         {"twitter.apiBase", "twitter.uploadBase", "twitter.streamBase", "corvana.webBase", "corvana.profileBase",
          "corvana.schedulerBase", "moments.pageURL", "corvana.pushApiBase", "corvana.syncBase", "corvana.themeBase",
          "tweetmarker.base", "instapaper.base", "translator.base", "favstar.base", "storify.base", "tweetblocker.base",
          "followcost.base", "twitlonger.base", "pastebin.base", "pocket.base", "readability.base", "buffer.apiBase",
          "trends.definitionBase", "yfrog.base", "twitrpix.base", "imgly.base", "twitpic.base", "mobypicture.apiBase",
          "posterous.base", "shortener.bitlyApiBase", "shortener.jmpApiBase", "shortener.tinyurlBase",
          "shortener.isgdBase", "shortener.trimBase", "shortener.vgdBase", "shortener.googleBase"}) {
        std::fprintf(conf, "%s = http://%s\n", key, kClosed.c_str());
    }
    std::fprintf(conf, "twitter.webHost = %s\n", kClosed.c_str());
    std::fclose(conf);

    if (!QMBRAccount::storeToken({"bench-token", "bench-secret"})) return false;
    QMBRAccount::resetSharedInstance();
    QMBRAccount::sharedInstance().setScreenName("bench");
    auto& d = kit::UserDefaults::standardUserDefaults();
    QMBRCurrentAccount::setRowId(1);
    d.setObject(kit::Value(std::string("1")), "userId");
    d.synchronize();

    auto timeline = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "friends_timeline.plist");
    size_t added = 0;
    for (uint64_t seed = 1; added < size_t(kRows); ++seed) {
        std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
        for (const char* host : {"pbs.twimg.com", "abs.twimg.com", "video.twimg.com"}) json = replaceAll(json, host, kClosed);
        QMBRTimeline::Messages page;
        for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline)) {
            if (added == size_t(kRows)) break;
            m->setStatusId(std::to_string(int64_t(9e15) - int64_t(added) * 1000));
            page.push_back(std::move(m));
            ++added;
        }
        timeline->mergePage(page);
    }
    timeline->suspend();
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
    return std::filesystem::exists(QMBRCache::createArchiverCacheDirectory() + "friends_timeline.plist");
}

struct Launch {
    bool ok = false;
    double wall = 0;      // spawn to the printed line
    double reported = 0;  // what the program printed: its start to the frame
    double cpu = -1;      // what the program printed: its user and system time up to the frame
    int rows = -1;        // the home rows on screen, when the program says
    std::string output;
};

// Reads "S [rows N] cpu C" after the marker.
bool parseReport(const char* text, Launch& l) {
    if (std::sscanf(text, "%lf", &l.reported) != 1) return false;
    const char* end = std::strchr(text, '\n');
    const std::string line(text, end ? size_t(end - text) : std::strlen(text));
    if (auto at = line.find(" rows "); at != std::string::npos) l.rows = std::atoi(line.c_str() + at + 6);
    const auto at = line.find(" cpu ");
    return at != std::string::npos && std::sscanf(line.c_str() + at + 5, "%lf", &l.cpu) == 1 && l.cpu > 0;
}

// Starts `binary` with `args` and waits for the line starting with `marker`: the app's
// "launch-to-home-rows S rows N cpu C", or the bare window's "first-frame S cpu C".
Launch launchOnce(const std::string& binary, const std::string& home, const std::vector<std::string>& arguments,
                  const std::string& marker) {
    Launch result;
    int out[2];
    if (::pipe(out) != 0) return result;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("CORVANA_HOME=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + g_display);
    env.push_back("CORVANA_HOME=" + home);
    env.push_back("GDK_BACKEND=x11");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<const char*> args = {binary.c_str()};
    for (const auto& a : arguments) args.push_back(a.c_str());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, const_cast<char**>(args.data()), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        result.output = "cannot start " + binary;
        return result;
    }
    while (result.output.find('\n', result.output.find(marker) == std::string::npos ? result.output.size()
                                                                                         : result.output.find(marker)) ==
           std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        const double left = kGiveUpSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (left <= 0 || ::poll(&p, 1, int(left * 1000)) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, size_t(n));
    }
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t at = result.output.find(marker);
    if (at == std::string::npos) ::kill(pid, SIGKILL);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (at == std::string::npos) return result;
    result.ok = parseReport(result.output.c_str() + at + marker.size(), result);
    return result;
}

std::string besideThisProgram(const std::string& name) {
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}
std::string appBinary() { return besideThisProgram("corvana"); }

// Each iteration starts the bare window, then the app, one after the other, so that both meet the same
// load on a shared machine; the benchmark's time is the CPU time the app reported, and the counters
// carry the rest: the bare window's CPU, both wall times from the spawn and the app's own clock.
void BM_LaunchToHomeRows(benchmark::State& state) {
    const std::string home = kit::paths::home();
    const std::string bareBinary = besideThisProgram("gtk_first_frame");
    double appCpu = 0, appWall = 0, appClock = 0, bareCpu = 0, bareWall = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const Launch bare = launchOnce(bareBinary, home, {}, "first-frame ");
        if (!bare.ok) {
            state.SkipWithError(("no first-frame line with CPU from the bare window: " + bare.output).c_str());
            break;
        }
        const Launch app = launchOnce(appBinary(), home, {"--launch-time"}, "launch-to-home-rows ");
        if (!app.ok || app.rows <= 0) {
            state.SkipWithError(("no launch-to-home-rows line with rows and CPU: " + app.output).c_str());
            break;
        }
        state.SetIterationTime(app.cpu);
        appCpu += app.cpu, appWall += app.wall, appClock += app.reported;
        bareCpu += bare.cpu, bareWall += bare.wall;
        ++n;
    }
    if (n == 0) return;
    state.counters["wall_s"] = appWall / double(n);
    state.counters["own_clock_s"] = appClock / double(n);
    state.counters["bare_cpu_s"] = bareCpu / double(n);
    state.counters["bare_wall_s"] = bareWall / double(n);
    state.counters["cpu_ratio"] = appCpu / bareCpu;
    state.counters["wall_ratio"] = appWall / bareWall;
}

BENCHMARK(BM_LaunchToHomeRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    if (!prepareHome(home.path())) {
        std::fprintf(stderr, "bench_launch: could not prepare the home folder\n");
        return 1;
    }
    if (!std::filesystem::exists(appBinary())) {
        std::fprintf(stderr, "bench_launch: build the app first (%s)\n", appBinary().c_str());
        return 1;
    }
    corvana::bench::XvfbDisplay display;
    g_display = display.name();
    if (g_display.empty()) {
        std::fprintf(stderr, "bench_launch: cannot start Xvfb (install xvfb)\n");
        return 1;
    }
    std::printf("home archive: %d of %d rows kept, %.2f MB\n", QMBRTimeline::kArchiveRowLimit, kRows,
                double(std::filesystem::file_size(QMBRCache::createArchiverCacheDirectory() + "friends_timeline.plist")) /
                    (1024 * 1024));
    corvana::bench::RatioReporter reporter({}, [](const corvana::bench::RatioReporter& r) {
        // The launch's time is its manual time: the CPU seconds the app reported. With repetitions,
        // every figure is the median over them, the ratios too.
        const std::string app = "BM_LaunchToHomeRows/iterations:3/manual_time";
        const double appCpu = r.wallSeconds(app);
        if (appCpu <= 0) return;  // the failed benchmark is reported on its own
        std::printf("launch to home rows: %.0f ms of the app's CPU, %.0f ms wall from the spawn (%.0f ms by its own clock)\n",
                    appCpu * 1e3, r.counter(app, "wall_s") * 1e3, r.counter(app, "own_clock_s") * 1e3);
        std::printf("bare GTK window to its first frame: %.0f ms of its CPU, %.0f ms wall from the spawn\n",
                    r.counter(app, "bare_cpu_s") * 1e3, r.counter(app, "bare_wall_s") * 1e3);
        r.check("launch CPU / bare GTK window CPU", r.counter(app, "cpu_ratio"), kCpuRatioBar);
        std::printf("launch wall / bare GTK window wall = %.2f\n", r.counter(app, "wall_ratio"));
        r.check("launch wall from the spawn, s", r.counter(app, "wall_s"), kWallBarSeconds);
    });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status;
}
