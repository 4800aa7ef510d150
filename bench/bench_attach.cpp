// The compose attachments' figures: a 5 MB video sent to the sandbox by the app's own chunked upload
// (QMBRTwitterClient::uploadChunked as the compose screen calls it: INIT, one APPEND, FINALIZE, STATUS
// until processed) against one plain POST of the same bytes to a server that only reads them, as the
// CPU time of the threads that send; and one autocomplete keystroke over 2,000 known users.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterClient.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

constexpr size_t kVideoBytes = 5 * 1024 * 1024;
constexpr double kUploadBar = 1.3;
constexpr double kKeystrokeBarMs = 1.0;

double seconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU clock of the app's network thread, where the request bytes are written; found by its name.
// Any thread of the process has such a clock: the same number pthread_getcpuclockid gives.
std::optional<clockid_t> networkThreadClock() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "kit-network") continue;
        const auto tid = static_cast<clockid_t>(std::stol(task.path().filename().string()));
        return static_cast<clockid_t>((~tid << 3) | 6);  // a thread's scheduler clock
    }
    return std::nullopt;
}

// The real clock, except that the waits the service asks for between its processing checks are
// skipped: its pace is not the client's work, and each iteration would otherwise spend seconds
// asleep. What was skipped is counted and reported beside the figures.
class ServicePaceSkippingClock final : public kit::Clock {
public:
    double now() const override { return m_real.now(); }
    double monotonic() const override { return m_real.monotonic() + m_skipped.load(); }
    void skipTo(double monotonicTime) {
        const double gap = monotonicTime - monotonic();
        if (gap > 0) m_skipped = m_skipped.load() + gap;
    }
    double skipped() const { return m_skipped.load(); }

private:
    kit::RealClock m_real;
    std::atomic<double> m_skipped{0};
};

struct UploadWatcher : QMBRTwitterClientDelegate {
    std::string mediaId;
    bool ended = false, failed = false;
    // The benchmark times the whole upload: only its end and failure count.
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) override {}
    void twitterClientFailed(const Client&) override { failed = true; }
    void twitterClientFailedWithError(const Client&, const std::string&) override { failed = true; }
    void twitterClientFailedWithStatus(const Client&, int32_t, const std::optional<QMBRServiceError>&) override {
        failed = true;
    }
    void twitterClientEnd(const Client&) override { ended = true; }
    void twitterClientSucceededWithMedia(const Client&, const std::string& id) override { mediaId = id; }
};

struct World {
    World() {
        kit::RunLoop::main().attachToCurrentThread();
        sandbox::Options options;
        options.log = false;
        options.rateLimitScale = 1000;
        server = std::make_unique<sandbox::Sandbox>(options);
        if (!server->start()) std::abort();
        const sandbox::Token token = sandbox::issueAccessToken(*server, 1001);
        for (const char* host : {"twitter.apiBase", "twitter.uploadBase", "twitter.streamBase"}) {
            kit::deployment::setOverride(host, server->base());
        }
        kit::deployment::setOverride("twitter.consumerKey", options.consumerKey);
        kit::deployment::setOverride("twitter.consumerSecret", options.consumerSecret);
        QMBROAuthConsumer::resetSharedInstance();
        if (!QMBRAccount::storeToken({token.key, token.secret})) std::abort();
        QMBRAccount::resetSharedInstance();
        kit::Clock::setCurrent(clock);

        std::string bytes(kVideoBytes, '\0');
        std::mt19937 random(7);
        for (auto& c : bytes) c = char(random());
        video = std::make_shared<const std::string>(std::move(bytes));
        raw.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
        });
        raw.set_payload_max_length(64 * 1024 * 1024);
        raw.set_tcp_nodelay(true);
        rawPort = raw.bind_to_any_port("127.0.0.1");
        rawThread = std::thread([this] { raw.listen_after_bind(); });
        while (!raw.is_running()) std::this_thread::yield();
    }
    ~World() {
        raw.stop();
        rawThread.join();
        kit::Clock::setCurrent(nullptr);
        server->stop();
    }

    std::unique_ptr<sandbox::Sandbox> server;
    std::shared_ptr<ServicePaceSkippingClock> clock = std::make_shared<ServicePaceSkippingClock>();
    std::shared_ptr<const std::string> video;
    httplib::Server raw;
    int rawPort = 0;
    std::thread rawThread;
};

World& world() {
    static World w;
    return w;
}

// The main run loop as the app's host turns it: asleep until work is posted or a timer falls due
// (the wake handler is what GLib's poll would hear), never looking again on a short period of its own.
// The handler is installed once, as the host installs it when its window opens: setting and clearing
// it around each upload would also time waiting out the network thread's last wake, which the app
// never does. Between requests with a check scheduled the service asked the client to wait: that
// wait is skipped. False when `done` did not come within `timeoutSeconds`.
struct MainLoopTurner {
    MainLoopTurner() {
        kit::RunLoop::main().setWakeHandler([this] {
            {
                std::lock_guard hold(lock);
                woken = true;
            }
            wake.notify_one();
        });
    }
    ~MainLoopTurner() { kit::RunLoop::main().setWakeHandler(nullptr); }
    MainLoopTurner(const MainLoopTurner&) = delete;
    MainLoopTurner& operator=(const MainLoopTurner&) = delete;

    bool turnUntil(World& w, const std::function<bool()>& done, const QMBRTwitterClient& client,
                   double timeoutSeconds) {
        auto& loop = kit::RunLoop::main();
        using Steady = std::chrono::steady_clock;
        const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                  std::chrono::duration<double>(timeoutSeconds));
        bool finished = false;
        while (!(finished = done()) && Steady::now() < deadline) {
            {
                std::lock_guard hold(lock);
                woken = false;
            }
            loop.fireDueTimers();
            if ((finished = done())) break;
            auto limit = deadline;
            if (auto due = loop.nextDueTime()) {
                if (!client.isRunning()) w.clock->skipTo(*due);
                const double wait = std::max(0.0, *due - w.clock->monotonic());
                limit = std::min(limit, Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                            std::chrono::duration<double>(wait)));
            }
            std::unique_lock hold(lock);
            wake.wait_until(hold, limit, [&] { return woken; });
        }
        return finished;
    }

    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
};

MainLoopTurner& mainLoop() {
    static MainLoopTurner turner;
    return turner;
}

// One whole upload as the compose screen starts it (one segment); the media id, or empty when a
// step failed.
std::string appUpload(World& w) {
    auto watcher = std::make_shared<UploadWatcher>();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return {};
    client->setDelegate(watcher);
    client->setUploadChunkSize(w.video->size());
    client->uploadChunked(w.video, "video/mp4", "tweet_video");
    const bool ended = mainLoop().turnUntil(w, [&] { return watcher->ended; }, *client, 30);
    return ended && !watcher->failed ? watcher->mediaId : std::string();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The app's upload and the plain POST in turns within each iteration, each on the CPU clocks of the
// threads that send it: both see the same moments of the machine's load. The app sends from two
// threads (the main one builds, signs and reads the replies; the network one writes the bytes), the
// plain POST from one. A loopback send's cost swings with whether the receiving side keeps up, by
// half from one moment to the next, so the figure is the ratio of each turn's two sends, the median
// of the turns; which of the two goes first alternates, so neither always finds the caches as the
// other left them.
void BM_AppChunkedUploadInTurnWithPlainPost5MB(benchmark::State& state) {
    World& w = world();
    if (appUpload(w).empty()) {  // the first starts the network thread
        state.SkipWithError("the app's chunked upload failed");
        return;
    }
    const auto network = networkThreadClock();
    if (!network) {
        state.SkipWithError("the app's network thread was not found");
        return;
    }
    httplib::Client plain("127.0.0.1", w.rawPort);
    plain.set_keep_alive(true);
    double appMain = 0, appNetwork = 0, appWall = 0, plainCpu = 0, plainWall = 0;
    std::vector<double> cpuRatios, wallRatios;
    const double skippedBefore = w.clock->skipped();
    for (auto _ : state) {
        double turnPlainCpu = 0, turnPlainWall = 0, turnAppCpu = 0, turnAppWall = 0;
        auto sendPlain = [&] {
            const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
            auto r = plain.Post("/upload", *w.video, "video/mp4");
            turnPlainCpu = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
            turnPlainWall = seconds(CLOCK_MONOTONIC) - wall0;
            return r && r->status == 200;
        };
        auto sendApp = [&] {
            const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
            const double net0 = seconds(*network);
            const bool sent = !appUpload(w).empty();
            const double main = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0, net = seconds(*network) - net0;
            appMain += main;
            appNetwork += net;
            turnAppCpu = main + net;
            turnAppWall = seconds(CLOCK_MONOTONIC) - wall0;
            return sent;
        };
        const bool plainFirst = cpuRatios.size() % 2 == 0;
        if (plainFirst && !sendPlain()) {
            state.SkipWithError("the plain POST failed");
            break;
        }
        if (!sendApp()) {
            state.SkipWithError("the app's chunked upload failed");
            break;
        }
        if (!plainFirst && !sendPlain()) {
            state.SkipWithError("the plain POST failed");
            break;
        }
        plainCpu += turnPlainCpu;
        plainWall += turnPlainWall;
        appWall += turnAppWall;
        cpuRatios.push_back(turnAppCpu / turnPlainCpu);
        wallRatios.push_back(turnAppWall / turnPlainWall);
    }
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["app_cpu_us"] = (appMain + appNetwork) / n * 1e6;
    state.counters["app_network_cpu_us"] = appNetwork / n * 1e6;
    state.counters["app_wall_us"] = appWall / n * 1e6;
    state.counters["plain_cpu_us"] = plainCpu / n * 1e6;
    state.counters["plain_wall_us"] = plainWall / n * 1e6;
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["wall_ratio"] = median(wallRatios);
    state.counters["service_wait_s"] = (w.clock->skipped() - skippedBefore) / n;
}
BENCHMARK(BM_AppChunkedUploadInTurnWithPlainPost5MB)->Unit(benchmark::kMillisecond);

// Screen names and names as people pick them: syllables, some capitals, a few digits.
std::vector<std::shared_ptr<QMBRUser>> knownUsers(size_t n) {
    const char* syllables[] = {"ja", "ck", "sa", "m", "al", "ex", "ri", "ta", "no", "be", "lu", "ka", "ze", "do", "mi"};
    std::mt19937 random(11);
    std::vector<std::shared_ptr<QMBRUser>> users;
    for (size_t i = 0; i < n; ++i) {
        std::string screenName;
        const int parts = 2 + int(random() % 3);
        for (int p = 0; p < parts; ++p) screenName += syllables[random() % std::size(syllables)];
        screenName += std::to_string(i % 97);
        auto u = QMBRUser::init();
        u->setScreen_name(screenName);
        std::string name = screenName;
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        u->setName(i % 10 == 0 ? "Ådne " + name : name);
        users.push_back(u);
    }
    return users;
}

// One edit of the text while the users' autocomplete is on: the search changes, the candidates
// are matched and the bar rebuilt.
void BM_AutocompleteKeystroke2000Users(benchmark::State& state) {
    auto textView = kit::TextView::make(kit::Rect(0, 50, 540, 200));
    auto toolbar = kit::View::make(kit::Rect(0, 0, 540, 44));
    auto ac = QMBRComposeAutocomplete::make(textView);
    ac->setToolbar(toolbar);
    ac->setUsers(knownUsers(2000));
    const std::vector<const char*> typing{"@", "j", "a", "c", "", "", "", "s", "a", ""};
    size_t i = 0;
    size_t shown = 0;
    for (auto _ : state) {
        ac->textViewShouldChangeTextInRangeReplacementText(typing[i++ % typing.size()]);
        shown += ac->filteredUsers().size();
    }
    state.counters["candidates"] = double(shown) / double(std::max<int64_t>(1, int64_t(state.iterations())));
}
BENCHMARK(BM_AutocompleteKeystroke2000Users)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    corvana::bench::RatioReporter reporter({}, [](const corvana::bench::RatioReporter& r) {
        const std::string upload = "BM_AppChunkedUploadInTurnWithPlainPost5MB";
        const double app = r.counter(upload, "app_cpu_us"), plain = r.counter(upload, "plain_cpu_us");
        if (const double ratio = r.counter(upload, "cpu_ratio"); ratio > 0) {
            char label[200];
            std::snprintf(label, sizeof label,
                          "app's chunked upload CPU / plain POST CPU, median of the turns (about %.1f us / %.1f us)",
                          app, plain);
            r.check(label, ratio, kUploadBar, " (5 MB video: INIT, APPEND, FINALIZE, STATUS)");
        }
        // The wall time also holds the sandbox reading and storing the segment; the waits the service
        // asks for between its processing checks are not in it, and are printed beside it.
        const double wall = r.counter(upload, "app_wall_us"), plainWall = r.counter(upload, "plain_wall_us");
        if (wall > 0 && plainWall > 0) {
            std::printf(
                "app's chunked upload: %.1f ms of wall time against the plain POST's %.1f ms, %.2fx as the median "
                "of the turns; the service asked for %.1f s of waiting besides\n",
                wall / 1e3, plainWall / 1e3, r.counter(upload, "wall_ratio"), r.counter(upload, "service_wait_s"));
        }
        r.check("autocomplete keystroke over 2,000 users (ms)", r.seconds("BM_AutocompleteKeystroke2000Users") * 1e3,
                kKeystrokeBarMs);
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
