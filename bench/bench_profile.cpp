// The profile screen's figures.
//
// First frame: a profile opened in a window until its header, relationship and first tweets are in
// and the window has been drawn into Cairo pixels. The replies are the sandbox's, fetched once and
// then served from memory by a bare HTTP server, so the figure is the screen's own work: the
// measuring thread's CPU time leaves out the wait for the loopback replies. Baseline: reading the
// same three replies with the app's JSON readers.
//
// Media grid: laying out 600 grid items (every 12th big) in two columns. Baseline: the frames of a
// plain two-column grid of the same items.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <thread>

#include "bench/BenchSupport.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/MosaicLayout.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFilter.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterJSONParser.h"
#include "people/QMBRUserViewController.h"
#include "tools/sandbox/OAuth.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace {

// Both limits are in seconds and compared with one iteration's time; they are printed in
// milliseconds, so 0.200 shows as 200 ms and 0.005 as 5 ms.
constexpr double kFirstFrameBarSeconds = 0.200;
constexpr double kGridBarSeconds = 0.005;
constexpr int kGridItems = 600;

// Fetches the three profile replies from the sandbox with signed requests, then replays them from
// memory through a bare HTTP server on its own thread. The reply strings are filled before that
// thread starts and not written afterwards, so the handler reads them without a lock.
struct World {
    World() {
        sandbox::Options options;
        options.log = false;
        options.rateLimitScale = 1000;
        server = std::make_unique<sandbox::Sandbox>(options);
        if (!server->start()) std::abort();
        // The sandbox's store must already hold alice, since the lookup's result is dereferenced
        // unchecked. Her token signs all three fetches.
        const auto token = sandbox::issueAccessToken(*server, server->store().userByName("alice")->id);
        // Sends one signed GET and returns its body. The same parameters go into the query and the
        // signature, and they enter the URL unescaped, so names and values must need no percent
        // encoding.
        auto get = [&](const std::string& path, const sandbox::oauth::Params& params) {
            httplib::Client c("127.0.0.1", server->port());
            std::string query;
            for (const auto& [k, v] : params) query += (query.empty() ? "?" : "&") + k + "=" + v;
            const auto auth = sandbox::oauth::authorizationHeader("GET", server->base() + path, params, "sandbox-consumer-key",
                                                                  "sandbox-consumer-secret", token.key, token.secret,
                                                                  std::to_string(time(nullptr)), std::to_string(++nonce));
            auto r = c.Get((path + query).c_str(), {{"Authorization", auth}});
            // A failed connection gives an empty result, so it is tested before the status is
            // read. Aborting here keeps an error body from being measured as a profile.
            if (!r || r->status != 200) std::abort();
            return r->body;
        };
        user = get("/1.1/users/show.json", {{"screen_name", "bob"}});
        relationship = get("/1.1/friendships/show.json", {{"source_screen_name", "alice"}, {"target_screen_name", "bob"}});
        statuses = get("/1.1/statuses/user_timeline.json", {{"screen_name", "bob"}, {"count", "100"}});
        // Matches every GET path and picks the reply by substring, ignoring the query and the
        // Authorization header. Any other path gets an empty JSON object.
        raw.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string& body = req.path.find("users/show") != std::string::npos          ? user
                                      : req.path.find("friendships/show") != std::string::npos ? relationship
                                      : req.path.find("user_timeline") != std::string::npos    ? statuses
                                                                                                : empty;
            res.set_content(body, "application/json");
        });
        raw.set_tcp_nodelay(true);
        // Binding comes before the thread starts, so the port the system picked is known here and
        // setUpApp can build the base URL from it.
        rawPort = raw.bind_to_any_port("127.0.0.1");
        // The constructor then waits until the server runs, so the first request cannot come
        // before it is listening.
        rawThread = std::thread([this] { raw.listen_after_bind(); });
        while (!raw.is_running()) std::this_thread::yield();
        // The bodies are already copied into the strings, so the sandbox is not needed while the
        // benchmarks run.
        server->stop();
    }
    // Stopping makes the listening call return, which lets the join finish. A thread still
    // joinable when its object is destroyed would end the program.
    ~World() {
        raw.stop();
        rawThread.join();
    }
    std::unique_ptr<sandbox::Sandbox> server;
    httplib::Server raw;
    std::thread rawThread;
    int rawPort = 0;
    int nonce = 0;
    std::string user, relationship, statuses, empty = "{}";
};

// Built on the first call, which setUpApp makes ahead of the timed loops, and kept until the
// program exits, so all iterations share one server and one set of replies.
World& world() {
    static World w;
    return w;
}

// Both profile benchmarks call this first, so either can run alone under a filter; the flag makes
// the second call return at once. The hosts are redirected before the consumer and account are
// reset and before any screen exists.
void setUpApp() {
    static bool done = false;
    if (done) return;
    done = true;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    const std::string base = "http://127.0.0.1:" + std::to_string(world().rawPort);
    for (const char* key : {"twitter.apiBase", "twitter.uploadBase", "twitter.streamBase"}) kit::deployment::setOverride(key, base);
    // The replay server checks no signature, so placeholder credentials are enough.
    kit::deployment::setOverride("twitter.consumerKey", "k");
    kit::deployment::setOverride("twitter.consumerSecret", "s");
    QMBROAuthConsumer::resetSharedInstance();
    if (!QMBRAccount::storeToken({"token", "secret"})) std::abort();
    QMBRAccount::resetSharedInstance();
    QMBRAccount::sharedInstance().setScreenName("alice");
    kit::UserDefaults::standardUserDefaults().setInteger(7, "uiThemeUse");
    // The same size as the window and the Cairo surface in BM_ProfileFirstFrame.
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
}

// True once the pool has no active client of type 4 or type 0; part of the condition that ends the
// wait in BM_ProfileFirstFrame.
bool idle() {
    auto& pool = QMBRHttpClientPool::sharedInstance();
    return pool.activeClientCountWithType(4) == 0 && pool.activeClientCountWithType(0) == 0;
}

void BM_ProfileFirstFrame(benchmark::State& state) {
    setUpApp();
    for (auto _ : state) {
        auto window = kit::Window::make({0, 0, 1024, 768});
        auto nav = kit::NavigationController::initWithRootViewController(kit::ViewController::make());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto screen = makeProfileScreen("bob");
        nav->pushViewController(screen, false);
        // Runs the main loop until user, relationship label and at least one tweet are present and
        // the pool is idle, so the drawing below shows a filled screen.
        kit::RunLoop::main().runUntil(
            [&] { return screen->userInfo() && screen->relationshipLabel() && screen->timeline()->count() > 0 && idle(); }, 20);
        window->layoutIfNeeded();
        kit::CairoContext pixels(1024, 768);
        window->display(pixels);
        benchmark::DoNotOptimize(pixels);
        // The check and the teardown stay out of the figure. Dropping the root controller and then
        // draining the queues and the run loop keeps leftover work out of the next iteration's
        // time.
        state.PauseTiming();
        if (!screen->userInfo() || screen->timeline()->count() == 0) state.SkipWithError("the profile did not load");
        window->setRootViewController(nullptr);
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProfileFirstFrame)->Unit(benchmark::kMillisecond);

// Parses the same bytes the replay server sends, straight from memory, so no request or drawing is
// included.
void BM_ReadProfileRepliesBaseline(benchmark::State& state) {
    setUpApp();
    for (auto _ : state) {
        auto user = kit::Json::parse(world().user);
        auto relationship = kit::Json::parse(world().relationship);
        auto messages = QMBRTwitterJSONParser::parseMessages(world().statuses, QMBRFilterScope::None);
        benchmark::DoNotOptimize(user);
        benchmark::DoNotOptimize(relationship);
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_ReadProfileRepliesBaseline)->Unit(benchmark::kMillisecond);

std::vector<kit::MosaicCellSize> gridSizes() {
    std::vector<kit::MosaicCellSize> sizes;
    // Items 0, 12, 24 and so on up to 588 are big: 50 big and 550 small.
    for (int i = 0; i < kGridItems; ++i) sizes.push_back(i % 12 == 0 ? kit::MosaicCellSize::Big : kit::MosaicCellSize::Small);
    return sizes;
}

void BM_MosaicLayout600(benchmark::State& state) {
    const auto sizes = gridSizes();
    for (auto _ : state) {
        auto placement = kit::MosaicLayout::place(1024, 2, sizes, {}, 1);
        benchmark::DoNotOptimize(placement);
    }
}
BENCHMARK(BM_MosaicLayout600)->Unit(benchmark::kMicrosecond);

// Uses only the number of sizes, not their values. The vector is allocated inside the loop, so its
// cost is part of the figure.
void BM_PlainGridBaseline(benchmark::State& state) {
    const auto sizes = gridSizes();
    for (auto _ : state) {
        std::vector<kit::Rect> frames;
        frames.reserve(sizes.size());
        // Two columns with a gap of 1 make each side 511.5. The second column starts at 512.5 and
        // ends at 1024, and integer division of the index gives the row, so item 5 sits in column
        // 1 of row 2, at y 1025.
        const double side = (1024 - 1) / 2.0;
        for (size_t i = 0; i < sizes.size(); ++i)
            frames.push_back(kit::Rect(double(i % 2) * (side + 1), double(i / 2) * (side + 1), side, side));
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_PlainGridBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    // Declared before the reporter because its callback writes here by reference, and read again
    // for the exit status.
    bool missed = false;
    // These pairs are given no ratio limit; passing depends on the absolute limits checked in the
    // callback.
    corvana::bench::RatioReporter reporter(
        {{"BM_ProfileFirstFrame", "BM_ReadProfileRepliesBaseline", "(first frame against reading its replies)"},
         {"BM_MosaicLayout600", "BM_PlainGridBaseline", "(mosaic of 600 against a plain grid)"}},
        [&](const corvana::bench::RatioReporter& r) {
            const double frame = r.seconds("BM_ProfileFirstFrame"), grid = r.seconds("BM_MosaicLayout600");
            const bool frameMissed = frame > kFirstFrameBarSeconds, gridMissed = grid > kGridBarSeconds;
            missed = frameMissed || gridMissed;
            std::printf("BM_ProfileFirstFrame: %.1f ms CPU (bar <= %.0f ms)%s\n", frame * 1e3, kFirstFrameBarSeconds * 1e3,
                        frameMissed ? ": MISSED" : "");
            std::printf("BM_MosaicLayout600: %.3f ms (bar <= %.0f ms)%s\n", grid * 1e3, kGridBarSeconds * 1e3,
                        gridMissed ? ": MISSED" : "");
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    // A non-zero status from the run takes precedence; otherwise a missed limit makes the program
    // exit with 1.
    return status != 0 ? status : missed ? 1 : 0;
}
