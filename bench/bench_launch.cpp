// Launch to the first frame with the home timeline on screen: the app binary of this build started on
// a private Xvfb display with --launch-time, signed in, with its home archive written from 1,199
// generated home rows (the archive keeps the newest QMBRTimeline::kArchiveRowLimit of them)
// (avatars and pictures pointing at a closed port on this machine, the service hosts too, so nothing
// leaves the machine and nothing waits on the network). The app prints the seconds from its start to
// the first complete frame that shows home rows, and quits.
//
// Figures: the launch (the app's own CPU time, user and system, up to its exit; the wall time from the
// spawn to the printed line is reported beside it) against reading the same archive file alone in this
// process. Bars: the launch at most 10 times the archive read, and under 1 s. A second reference, with
// no bar: a bare GTK window (gtk_first_frame, GTK set up as the app sets it up) started the same way to
// its first frame, which is what any GTK app pays before it draws anything of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDisplay.h"
#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCache.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"

extern char** environ;

namespace {

constexpr int kRows = 1199;
constexpr double kRatioBar = 10;
constexpr double kLaunchBarSeconds = 1;
constexpr double kGiveUpSeconds = 30;
// Nothing listens there: requests fail at once, on this machine.
const std::string kClosed = "127.0.0.1:9";

std::string g_archive;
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
    g_archive = QMBRCache::createArchiverCacheDirectory() + "friends_timeline.plist";
    return std::filesystem::exists(g_archive);
}

struct Launch {
    bool ok = false;
    double wall = 0;      // spawn to the printed line
    double reported = 0;  // what the app printed: its start to the frame
    double cpu = 0;       // the app's user and system time up to its exit
    std::string output;
};

// Starts `binary` with `args` and waits for the line starting with `marker`: the app's
// "launch-to-home-rows S rows N", or the bare window's "first-frame S".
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
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (at == std::string::npos) return result;
    int rows = 1;
    const char* text = result.output.c_str() + at + marker.size();
    result.ok = std::sscanf(text, "%lf rows %d", &result.reported, &rows) >= 1 && rows > 0;
    return result;
}

std::string besideThisProgram(const std::string& name) {
    std::error_code ec;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}
std::string appBinary() { return besideThisProgram("corvana"); }

void BM_ReadHomeArchive(benchmark::State& state) {
    for (auto _ : state) {
        auto rows = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRStatus>(g_archive);
        if (rows.size() != size_t(QMBRTimeline::kArchiveRowLimit)) {
            state.SkipWithError("the archive did not read back whole");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
}

// Each iteration is one start; the benchmark's time is the started program's CPU time (see the header).
void launches(benchmark::State& state, const std::string& binary, const std::vector<std::string>& args,
              const std::string& marker) {
    const std::string home = kit::paths::home();
    double wall = 0, reported = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const Launch l = launchOnce(binary, home, args, marker);
        if (!l.ok) {
            state.SkipWithError(("no " + marker + "line: " + l.output).c_str());
            break;
        }
        state.SetIterationTime(l.cpu);
        wall += l.wall;
        reported += l.reported;
        ++n;
    }
    if (n > 0) {
        state.counters["wall_s"] = wall / double(n);
        state.counters["app_s"] = reported / double(n);
    }
}

void BM_LaunchToHomeRows(benchmark::State& state) {
    launches(state, appBinary(), {"--launch-time"}, "launch-to-home-rows ");
}
void BM_BareGtkWindowFirstFrame(benchmark::State& state) {
    launches(state, besideThisProgram("gtk_first_frame"), {}, "first-frame ");
}

BENCHMARK(BM_ReadHomeArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToHomeRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BareGtkWindowFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
                double(std::filesystem::file_size(g_archive)) / (1024 * 1024));
    corvana::bench::RatioReporter reporter({}, [](const corvana::bench::RatioReporter& r) {
        // The launch's figure is its manual time, the app's CPU seconds; the read is this thread's CPU.
        const std::string name = "BM_LaunchToHomeRows/iterations:3/manual_time";
        const double launch = r.wallSeconds(name);
        const double read = r.seconds("BM_ReadHomeArchive");
        const std::string bare = "BM_BareGtkWindowFirstFrame/iterations:3/manual_time";
        const double gtk = r.wallSeconds(bare);
        std::printf("launch: %.0f ms of the app's CPU, %.0f ms wall from the spawn, %.0f ms by the app's own clock; "
                    "reading the archive alone: %.0f ms\n",
                    launch * 1e3, r.counter(name, "wall_s") * 1e3,
                    r.counter(name, "app_s") * 1e3, read * 1e3);
        std::printf("bare GTK window to its first frame: %.0f ms of its CPU, %.0f ms wall; launch / bare GTK %.2fx, "
                    "bare GTK / archive read %.1fx\n",
                    gtk * 1e3, r.counter(bare, "wall_s") * 1e3, gtk > 0 ? launch / gtk : 0, read > 0 ? gtk / read : 0);
        if (launch > 0 && read > 0) r.check("launch / archive read", launch / read, kRatioBar);
        r.check("launch, s", launch, kLaunchBarSeconds);
    });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status;
}
