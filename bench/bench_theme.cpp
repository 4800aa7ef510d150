// Switching the theme, the whole of it as the user triggers it: the palette for the other theme,
// the "themeChanged" notice and the application delegate's resetUI (every section rebuilt, the user
// stream closed and started again), then the 1024 x 768 window, home on screen, laid out and
// painted once in the new colours. The app runs signed in to the in-process sandbox, which serves
// the home timeline (200 rows) and the user stream. Between switches, untimed, the run settles:
// the new stream is live and the pages the new sections asked for have come back, so every
// switch starts from the same place and the figure is the steady one.
//
// Baselines from the same run: painting the same window again without a theme change (what a
// switch costs beyond an ordinary full repaint), and measuring the texts of a 200-tweet page, the
// text layout every tweet list leans on. The user waits on the switch, so its wall time is printed
// beside the CPU time, and so is how long the new stream took to go live.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenMakers.h"
#include "app/CorvanaStats.h"
#include "bench/BenchSupport.h"
#include "bench/MeasureTextsReference.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterStreamClient.h"
#include "services/CorvanaHomeScreen.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"
#include "tools/sandbox/Stream.h"

namespace {

// A switch may take this many times the measuring of a 200-tweet page. The steady switch measured
// about twice that page (33-36 ms of CPU against 17-18 ms, about 40 ms of wall time) when the bar was
// set; half as much again is left for a shared machine's noise.
constexpr double kSwitchBar = 3.0;
constexpr double kWait = 30;  // seconds: the most any settling may take before the run is broken

bool turnUntil(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, kWait); }

bool poolIdle() {
    auto& pool = QMBRHttpClientPool::sharedInstance();
    for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
        if (pool.activeClientCountWithType(t) > 0) return false;
    return true;
}

// The app signed in as alice against the sandbox, streaming, launched as main() launches it.
class App {
public:
    App() {
        sandbox::Options options;
        options.log = false;
        options.rateLimitScale = 1000;  // every switch asks for the section pages again
        // The hub notices a closed stream at its next keep-alive; between switches the run waits for
        // the old stream to be gone.
        options.keepAliveSeconds = 0.5;
        m_server = std::make_unique<sandbox::Sandbox>(options);
        if (!m_server->start()) {
            m_error = "the sandbox did not start: " + m_server->error();
            return;
        }
        std::istringstream config(m_server->deploymentConfig());
        for (std::string line; std::getline(config, line);) {
            const size_t eq = line.find(" = ");
            if (eq != std::string::npos) kit::deployment::setOverride(line.substr(0, eq), line.substr(eq + 3));
        }
        const auto alice = m_server->store().userByName("alice");
        QMBROAuthConsumer::resetSharedInstance();
        const auto token = sandbox::issueAccessToken(*m_server, alice->id);
        if (!QMBRAccount::storeToken({token.key, token.secret})) {
            m_error = "the token could not be stored";
            return;
        }
        QMBRAccount::resetSharedInstance();
        QMBRAccount::sharedInstance().setScreenName("alice");
        QMBRAccount::sharedInstance().setUserId(std::to_string(alice->id));
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setBool(true, "useStreaming");
        d.setInteger(2, "fontSize");
        d.setBool(true, "autoLink");
        d.setInteger(3, "fetchCount");  // pages of 200

        corvanaInstallScreenMakers();
        m_delegate = CorvanaAppDelegate::init();
        m_delegate->setInitialWindowSize({1024, 768});
        m_delegate->applicationDidFinishLaunchingWithOptions();
        if (!settle()) {
            m_error = "the launch did not settle: stream " + std::to_string(m_server->streams().connectionCount()) +
                      ", home rows " + std::to_string(homeRows());
            return;
        }
        paint();
        // The first switches fill caches (pictures for both themes, the other palette's fonts and
        // colours) that every later switch finds filled: the figure is the steady one after them.
        for (int i = 0; i < 4 && m_error.empty(); ++i) {
            CorvanaStats::switchTheme();
            kit::RunLoop::main().runUntilIdle();
            paint();
            if (!settle()) m_error = "the stream did not come back after a warm-up switch";
        }
    }
    ~App() {
        if (m_delegate) m_delegate->closeAndDropStream();
        poolIdleOrGiveUp();
        CorvanaAppDelegate::setAppDelegate(nullptr);
        m_delegate.reset();
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
        if (m_server) m_server->stop();
        kit::deployment::clearOverrides();
    }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const std::string& error() const { return m_error; }
    CorvanaAppDelegate& delegate() { return *m_delegate; }
    sandbox::Sandbox& server() { return *m_server; }

    // Lays the window out and paints all of it, as the window host does after an invalidation.
    void paint() {
        auto window = m_delegate->window();
        window->layoutIfNeeded();
        kit::CairoContext pixels(1024, 768);
        window->display(pixels);
        benchmark::DoNotOptimize(pixels);
    }
    int32_t homeRows() const {
        auto home = m_delegate ? m_delegate->homeScreen() : nullptr;
        auto timeline = home ? home->timeline() : nullptr;
        return timeline ? timeline->count() : 0;
    }
    // The stream client of the moment is live: it has told the followed accounts.
    bool streamLive() const {
        const auto& client = m_delegate->streamClient();
        return client && client->friends().has_value();
    }
    // The one stream live (the sandbox has noticed the old one gone), home filled and no request in
    // flight.
    bool settle() {
        const bool done = turnUntil(
            [&] { return streamLive() && m_server->streams().connectionCount() == 1 && homeRows() > 0 && poolIdle(); });
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
        return done;
    }

private:
    void poolIdleOrGiveUp() { turnUntil(poolIdle); }

    std::unique_ptr<sandbox::Sandbox> m_server;
    std::shared_ptr<CorvanaAppDelegate> m_delegate;
    std::string m_error;
};

std::unique_ptr<App> g_app;

// Made on first use: the text baseline alone needs no app.
App& app() {
    if (!g_app) g_app = std::make_unique<App>();
    return *g_app;
}

void BM_ThemeSwitch(benchmark::State& state) {
    App& a = app();
    if (!a.error().empty()) return state.SkipWithError(a.error().c_str());
    double liveSeconds = 0;
    int64_t switches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CorvanaStats::switchTheme();
        kit::RunLoop::main().runUntilIdle();
        a.paint();
        state.PauseTiming();
        // The new stream goes live on the network thread's time; how long the user waits for
        // streamed tweets again, not counted in the switch itself.
        const bool live = turnUntil([&] { return a.streamLive(); });
        liveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++switches;
        if (!live || !a.settle()) {
            state.SkipWithError("the stream did not come back after a switch");
            break;
        }
        state.ResumeTiming();
    }
    if (a.homeRows() == 0) state.SkipWithError("no home rows");
    state.counters["home_rows"] = a.homeRows();
    state.counters["stream_live_ms"] = switches ? 1e3 * liveSeconds / double(switches) : 0;
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

void BM_RepaintSameTheme(benchmark::State& state) {
    App& a = app();
    if (!a.error().empty()) return state.SkipWithError(a.error().c_str());
    for (auto _ : state) {
        a.delegate().window()->setNeedsLayout();
        a.paint();
    }
}
BENCHMARK(BM_RepaintSameTheme)->Unit(benchmark::kMillisecond);

void BM_MeasurePage200Texts(benchmark::State& state) {
    const std::string json = corvana::bench::TweetPageGenerator(1).homeTimelinePage(200);
    corvana::bench::measurePageTexts(state, QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline));
}
BENCHMARK(BM_MeasurePage200Texts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    corvana::bench::RatioReporter reporter(
        {
            {"BM_ThemeSwitch", "BM_MeasurePage200Texts", "whole theme switch with a full repaint, 200 rows", kSwitchBar},
            {"BM_ThemeSwitch", "BM_RepaintSameTheme", "whole theme switch against a plain full repaint", 0},
        },
        [](const corvana::bench::RatioReporter& r) {
            std::printf("whole theme switch to the first painted frame: %.2f ms CPU, %.2f ms wall; the new stream live "
                        "%.0f ms after the switch began\n",
                        r.seconds("BM_ThemeSwitch") * 1e3, r.wallSeconds("BM_ThemeSwitch") * 1e3,
                        r.counter("BM_ThemeSwitch", "stream_live_ms"));
        });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    g_app.reset();
    return status;
}
