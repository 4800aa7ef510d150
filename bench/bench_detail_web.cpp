// Opening a tweet's detail in a real window with its page in WebKit, the web process warm (started
// before the first open, as the app does when it is idle after launch): from the push of the screen
// to the page parsed and measured (its height reported to the screen, which lays out what goes
// under it), the page's first frames drawn (two animation frames in the page) and the window's next
// frame painted with it. On a private Xvfb display.
//
// The reference, measured in the same run and the same way: loading an empty page into the same warm
// web view of an open detail. Bars: the open at most 150 ms (wall), and the ratio is printed.
// Both figures are wall time: most of the work is in the web process, not this thread.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/LaunchEnvironment.h"
#include "bench/BenchDisplay.h"
#include "bench/BenchSupport.h"
#include "bench/DetailBenchSetup.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/MainLoop.h"
#include "kit/host/WebKitEngine.h"
#include "kit/host/WindowHost.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace {

constexpr double kBarSeconds = 0.150;
constexpr double kGiveUpSeconds = 60;
const char* const kEmptyPage = "<!DOCTYPE html><html><body></body></html>";
const char* const kPaintedHandler = "benchPainted";

using Clock = std::chrono::steady_clock;

// Runs GLib's main context (GTK, WebKit and kit's run loop) until `done` or the time-out.
bool spinUntil(const std::function<bool()>& done, double seconds = kGiveUpSeconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return done();
}

// Passes the screen's navigation reports on and notes when the load ended.
class LoadWatch final : public kit::WebNavigationDelegate {
public:
    explicit LoadWatch(std::shared_ptr<kit::WebNavigationDelegate> inner) : m_inner(std::move(inner)) {}
    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView& web, const kit::NavigationAction& a) override {
        return m_inner ? m_inner->webViewDecidePolicyForNavigationAction(web, a) : kit::NavigationPolicy::Allow;
    }
    void webViewDidStartProvisionalNavigation(kit::WebView& web) override {
        if (m_inner) m_inner->webViewDidStartProvisionalNavigation(web);
    }
    void webViewDidFinishNavigation(kit::WebView& web) override {
        if (m_inner) m_inner->webViewDidFinishNavigation(web);
        finished = true;
    }
    void webViewDidFailNavigationWithError(kit::WebView& web, const kit::WebError& e) override {
        if (m_inner) m_inner->webViewDidFailNavigationWithError(web, e);
        failed = true;
    }
    bool finished = false;
    bool failed = false;

private:
    std::shared_ptr<kit::WebNavigationDelegate> m_inner;
};

struct Stage {
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::host::WindowHost> host;
};

Stage& stage() {
    static Stage s = [] {
        Stage st;
        corvana::bench::setUpDetailScreens();
        st.window = kit::Window::make({0, 0, 1024, 768});
        st.nav = kit::NavigationController::initWithRootViewController(kit::ViewController::make());
        st.window->setRootViewController(st.nav);
        st.window->makeKeyAndVisible();
        st.host = kit::host::WindowHost::open(nullptr, st.window, "bench_detail_web", {1024, 768});
        return st;
    }();
    return s;
}

// Waits for the page's first frames (two animation frames of the page) and then for the window's
// next painted frame, which shows them.
bool waitForPaint(kit::WebView& web) {
    bool painted = false;
    web.addScriptMessageHandler(kPaintedHandler, [&painted](const std::string&) { painted = true; });
    web.evaluateJavaScript(std::string("requestAnimationFrame(() => requestAnimationFrame(() => "
                                       "window.webkit.messageHandlers.") +
                           kPaintedHandler + ".postMessage(1))); 0");
    const bool ok = spinUntil([&] { return painted; });
    web.removeScriptMessageHandler(kPaintedHandler);
    if (!ok) return false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(stage().host->gtkWindow());
    if (!clock) return false;
    bool shown = false;
    const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &shown);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    spinUntil([&] { return shown; });
    g_signal_handler_disconnect(clock, id);
    return shown;
}

// Seconds from the push to the page laid out, and to the page shown in the window.
struct OpenTimes {
    double loaded = 0;
    double painted = 0;
};

// Pushes a detail of the bench tweet; returns it with its page loaded and painted, or null.
std::shared_ptr<QMBRTweetShowViewController> openDetail(OpenTimes* times = nullptr) {
    const auto start = Clock::now();
    auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto screen = std::static_pointer_cast<QMBRTweetShowViewController>(makeTweetShowScreen(corvana::bench::detailBenchTweet()));
    stage().nav->pushViewController(screen, false);
    auto web = screen->webView();
    if (!web) return nullptr;
    auto watch = std::make_shared<LoadWatch>(web->navigationDelegate());
    web->setNavigationDelegate(watch);
    // Loaded: the page parsed, its script run and its height known to the screen, which has laid
    // out what goes under it. Not WebKit's load end, which also waits for the page's pictures (the
    // quoted tweet's remote photo among them) that the page does not wait for to be shown.
    if (!spinUntil([&] { return screen->pageLaidOut() || watch->failed; }) || watch->failed) return nullptr;
    if (times) times->loaded = since();
    if (!waitForPaint(*web)) return nullptr;
    if (times) times->painted = since();
    return screen;
}

void closeDetail() {
    stage().nav->popToRootViewControllerAnimated(false);
    spinUntil([] { return false; }, 0.05);  // lets WebKit drop the page
}

void BM_OpenDetailWarm(benchmark::State& state) {
    double loaded = 0;
    for (auto _ : state) {
        OpenTimes times;
        auto screen = openDetail(&times);
        if (!screen) {
            state.SkipWithError("the detail's page did not load and paint");
            return;
        }
        state.SetIterationTime(times.painted);
        loaded += times.loaded;
        screen.reset();
        closeDetail();
    }
    state.counters["loaded_ms"] = benchmark::Counter(loaded * 1e3 / double(state.iterations()));
}

void BM_EmptyPageInWarmViewBaseline(benchmark::State& state) {
    for (auto _ : state) {
        auto screen = openDetail();
        auto web = screen ? screen->webView() : nullptr;
        if (!web) {
            state.SkipWithError("the detail's page did not load and paint");
            return;
        }
        auto watch = std::make_shared<LoadWatch>(nullptr);
        web->setNavigationDelegate(watch);
        const auto start = Clock::now();
        web->loadHTMLString(kEmptyPage, "file:///");
        const bool ok = spinUntil([&] { return watch->finished || watch->failed; }) && !watch->failed && waitForPaint(*web);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the empty page did not load and paint");
            return;
        }
        state.SetIterationTime(elapsed);
        web.reset();
        screen.reset();
        closeDetail();
    }
}

BENCHMARK(BM_EmptyPageInWarmViewBaseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDetailWarm)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::ScopedLocale locale({.timeZone = "UTC", .locale = "en_US", .preferredLanguages = std::vector<std::string>{"en"}});
    corvana::bench::XvfbDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "bench_detail_web: cannot start Xvfb (install xvfb)\n");
        return 1;
    }
    g_setenv("DISPLAY", display.name().c_str(), TRUE);
    // The app's own start-up environment (renderer and the like), so the window draws as the app's does.
    const auto lookup = [](const std::string& name) -> std::optional<std::string> {
        const char* v = g_getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto exists = [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != 0; };
    for (const auto& [name, value] : corvana::launchenv::settings(lookup, g_get_user_runtime_dir(), exists))
        g_setenv(name.c_str(), value.c_str(), TRUE);
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_detail_web: cannot open the display\n");
        return 1;
    }
    auto loop = kit::host::MainLoopSource::attach(kit::RunLoop::main());
    kit::host::installWebKitEngine();
    stage();
    // Warm: the shared web process started, as the app starts it when idle after launch, and one
    // detail opened and closed so the page's own files are cached as they are after any first open.
    const auto warmStart = Clock::now();
    kit::host::warmUpWebKit();
    auto first = openDetail();
    const double cold = std::chrono::duration<double>(Clock::now() - warmStart).count();
    if (!first) {
        std::fprintf(stderr, "bench_detail_web: the first detail's page did not load and paint\n");
        return 1;
    }
    first.reset();
    closeDetail();
    std::printf("first open, web process started with it: %.0f ms\n", cold * 1e3);

    corvana::bench::RatioReporter reporter({}, [](const corvana::bench::RatioReporter& r) {
        const std::string open = "BM_OpenDetailWarm/iterations:10/manual_time";
        const std::string empty = "BM_EmptyPageInWarmViewBaseline/iterations:10/manual_time";
        const double a = r.wallSeconds(open), b = r.wallSeconds(empty);
        if (a <= 0 || b <= 0) return;
        std::printf("detail open, loaded and painted (warm): %.1f ms (page laid out after %.1f ms); empty page "
                    "in the same warm view: %.1f ms; ratio %.2f\n",
                    a * 1e3, r.counter(open, "loaded_ms"), b * 1e3, a / b);
        r.check("detail open, loaded and painted (warm), s", a, kBarSeconds);
    });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    stage().host.reset();
    // GDK ends the process with status 1 when it notices its display gone, which it would as the
    // display is stopped on the way out: the figures' status is given here, before it can.
    std::fflush(nullptr);
    display.stop();
    _exit(status);
}
