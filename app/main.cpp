// Corvana's entry point: reads the command line and checks the home folder (app/CommandLine), then
// runs the application delegate's launch in a GTK window whose main loop also turns kit's run loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/LaunchEnvironment.h"
#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenMakers.h"
#include "app/CorvanaStats.h"
#include "app/VRSideBarController.h"
#include "cells/PreviewImageCache.h"
#include "cells/PreviewImageView.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Memory.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/DesktopNotifications.h"
#include "kit/host/GeoClueLocationManager.h"
#include "kit/host/MainLoop.h"
#include "kit/host/DesktopURLs.h"
#include "kit/host/MprisNowPlaying.h"
#include "kit/host/PlatformModules.h"
#include "kit/host/ScreenReaderStatus.h"
#include "kit/host/ShumateMapEngine.h"
#include "kit/host/SingleInstance.h"
#include "kit/foundation/Deployment.h"
#include "kit/host/GtkFileChooser.h"
#include "kit/system/ScriptedFileChooser.h"
#include "kit/host/WindowHost.h"
#include "kit/location/Geocoder.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "net/QMBRTimeline.h"
#include "timelines/QMBRTimelineViewController.h"
#include "net/QMBRDebugViewController.h"
#include "settings/QMBRNightThemeWatch.h"

namespace {

constexpr double kWindowWidth = 1024;
constexpr double kWindowHeight = 768;
constexpr const char* kAppId = "com.brenmoor.Corvana";
// After the first frame: time for the first timeline page to arrive and be drawn.
constexpr unsigned kWebWarmUpDelayMilliseconds = 1500;
// The launch's requests wait for the first frame, at most this long.
constexpr double kNetworkHoldSeconds = 2;

struct AppState {
    GMainLoop* mainLoop = nullptr;
    std::unique_ptr<kit::host::MainLoopSource> loopSource;
    std::shared_ptr<kit::host::WindowHost> host;
    std::shared_ptr<CorvanaAppDelegate> delegate;
    double launchTime = 0;
    bool reportFirstFrame = false;
    bool timeLaunch = false;
    bool launchTimed = false;
    int launchRows = 0;  // the home rows on screen in the frame --launch-time reports
    bool printStats = false;
    kit::Timer statsTimer;
    std::optional<std::string> url;
    std::shared_ptr<kit::host::ScreenReaderStatus> screenReader;
};

// How many of the home timeline's rows the window shows: -1 when the home timeline has none to show
// (no account, or an empty archive), 0 while it has rows but none is on screen yet.
int homeRowsOnScreen(CorvanaAppDelegate& delegate) {
    auto home = std::dynamic_pointer_cast<QMBRTimelineViewController>(delegate.homeScreen());
    auto timeline = home ? home->timeline() : nullptr;
    if (!timeline || timeline->count() == 0) return -1;
    if (!home->isViewLoaded() || !home->view()->window()) return 0;
    return int(home->tableView()->visibleCells().size());
}

// Ends the run as a closed window does: the timelines write their archives first.
void quit(AppState* state) {
    if (state->delegate) state->delegate->applicationWillTerminate();
    g_main_loop_quit(state->mainLoop);
}

// The user and system time of every thread of this process so far, in seconds.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// --launch-time's line: the seconds since the start and the CPU time of all its threads, taken once
// the frame clock has put the current frame on the screen; then the run ends, so what quitting costs
// is no part of the figure.
void reportLaunchAfterPaint(AppState* state) {
    auto report = [](GdkFrameClock* clock, gpointer data) {
        auto* s = static_cast<AppState*>(data);
        if (clock) g_signal_handlers_disconnect_by_data(clock, data);
        std::printf("launch-to-home-rows %.3f rows %d cpu %.3f\n", kit::Clock::current().monotonic() - s->launchTime,
                    s->launchRows, processCpuSeconds());
        std::fflush(stdout);
        g_main_loop_quit(s->mainLoop);
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(state->host->gtkWindow());
    if (!clock) {
        report(nullptr, state);
        return;
    }
    g_signal_connect(clock, "after-paint", G_CALLBACK(+report), state);
}

// The window's icon (and the default for the windows opened later) once the first frame is out: the
// toolkit reads the icon from the theme and hands it to the window manager at every size it has,
// which is no part of the window's contents.
void setWindowIcons(AppState* state) {
    gtk_window_set_default_icon_name(kAppId);
    if (state->host) gtk_window_set_icon_name(GTK_WINDOW(state->host->gtkWindow()), kAppId);
}

void launch(AppState* state) {
    // The window first: the requests the launch makes (and the network library they load) go out
    // once its first frame is on the screen.
    kit::UrlSession::holdStarts(kNetworkHoldSeconds);
    kit::host::installWebKitOnFirstUse();
    kit::host::installGStreamerOnFirstUse();
    kit::host::installShumateOnFirstUse();
    kit::host::installDesktopURLHandler();
    // "#NowPlaying" asks the desktop's media players on the session bus.
    kit::host::installMprisNowPlaying();
    // Media previews load through the shared image cache (memory, and Library/Caches on disk).
    PreviewImageView::setImageLoader(PreviewImageCache::sharedInstance());
    corvanaInstallScreenMakers();
    QMBRDebugViewController::setStatsProvider([] { return CorvanaStats::collect().line(); });
    state->delegate = CorvanaAppDelegate::init();
    corvanaInstallComposeOpener(*state->delegate);
    state->delegate->setInitialWindowSize({kWindowWidth, kWindowHeight});
    state->delegate->applicationDidFinishLaunchingWithOptions();
    std::weak_ptr<CorvanaAppDelegate> themed = state->delegate;
    QMBRNightThemeWatch::shared().start([themed] {
        if (auto d = themed.lock()) {
            d->changeTimelineTheme();
            d->resetUI();
        }
    });
    state->host = kit::host::WindowHost::open(nullptr, state->delegate->window(), "Corvana", {kWindowWidth, kWindowHeight});
    // Pictures for the avatar come through the desktop's file chooser over the app's window.
    kit::host::installGtkFileChooser(state->host->gtkWindow());
    if (auto scripted = kit::deployment::value("fileChooser.scriptedPath"); !scripted.empty()) {
        kit::FileChooser::setShared(std::make_shared<kit::ScriptedFileChooser>(scripted));
    }
    // The position comes from the desktop's location service, unless a scripted one is set ("lat,lon").
    double latitude = 0, longitude = 0;
    if (std::sscanf(kit::deployment::value("location.scripted").c_str(), "%lf,%lf", &latitude, &longitude) == 2) {
        kit::ScriptedLocationManager::setScript({kit::LocationFix{latitude, longitude}, std::nullopt});
    } else {
        kit::host::installGeoClueLocation(kAppId);
    }
    // Positions are named by a reverse-geocoding web service ("reverseGeocoding.base"; empty: none).
    kit::Geocoder::setMaker([] {
        return kit::WebGeocoder::make(kit::deployment::value("reverseGeocoding.base", kit::WebGeocoder::kDefaultBase),
                                      "Corvana/" + kit::Bundle::mainBundle().version() + " (Linux desktop)");
    });
    // Closing the window ends the run: the timelines write their archives first.
    state->host->setCloseHandler([state] { quit(state); });
    std::weak_ptr<CorvanaAppDelegate> active = state->delegate;
    state->host->setActiveHandler([active](bool isActive) {
        if (auto d = active.lock()) d->windowActiveChanged(isActive);
    });
    if (state->url) state->delegate->openURL(*state->url);
    // The side bar announces the new size class; it is asked even while the compact tab bar is
    // shown (and the side bar is off screen), so the window can grow back into it.
    std::weak_ptr<CorvanaAppDelegate> delegate = state->delegate;
    state->host->setResizeHandler([delegate](kit::Size size) {
        auto d = delegate.lock();
        if (auto bar = d ? d->sideBarController() : nullptr) bar->viewWillTransitionToSize(size);
    });
    if (state->timeLaunch) {
        state->host->setFrameHandler([state] {
            if (state->launchTimed) return;
            const int rows = homeRowsOnScreen(*state->delegate);
            if (rows == 0) return;
            state->launchTimed = true;
            state->launchRows = std::max(rows, 0);
            reportLaunchAfterPaint(state);
        });
    }
    if (state->printStats) {
        std::weak_ptr<kit::host::WindowHost> host = state->host;
        state->statsTimer = kit::Timer::scheduled(10, true, [host] {
            CorvanaStats::switchThemeIfAsked();
            auto stats = CorvanaStats::collect();
            if (auto h = host.lock()) {
                stats.frames = int64_t(h->paintedFrames());
                stats.paintedKiloPoints = int64_t(h->paintedArea() / 1000);
            }
            std::printf("%s\n%s\n", stats.line().c_str(), CorvanaStats::observerNamesLine().c_str());
            std::fflush(stdout);
        });
    }
    state->host->setFirstFrameHandler([state] {
        if (state->reportFirstFrame) {
            std::printf("first-frame %.3f\n", kit::Clock::current().monotonic() - state->launchTime);
            std::fflush(stdout);
        }
        // The detail pages' web process starts once the launch has settled, so the first tweet opened
        // does not wait for it. Not on a launch that opens on the sign-in page: that page runs in a
        // process of its own, and one started meanwhile would stay after the sign-in with no page to
        // show (some hundred megabytes); the first page shown afterwards starts it.
        if (QMBRAccount::sharedInstance().valid()) kit::host::warmUpWebKitWhenIdle(kWebWarmUpDelayMilliseconds);
        // Called from the frame's painting: what the launch left for later waits until it is shown.
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer data) -> gboolean {
                auto* s = static_cast<AppState*>(data);
                kit::UrlSession::releaseHeldStarts();
                setWindowIcons(s);
                if (s->delegate) s->delegate->launchSettled();
                return G_SOURCE_REMOVE;
            },
            state, nullptr);
    });
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak check at exit stops every thread and reads their thread-local blocks.
// GCC 12's runtime takes some of the blocks that glibc (2.25 and later) mallocs for the dynamic
// thread-local storage of libraries loaded at run time (the WebKit and GStreamer modules and what
// they bring in) for blocks with a pre-2.25 header, reads a bogus range from the words before them,
// and the stopped-world tracer dies with signal 11 before any report is written. Without the
// __tls_get_addr bookkeeping those blocks are still found, through each thread's table of them.
// A setting in ASAN_OPTIONS wins.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
    // Before GTK, the web engine or the pool start a thread: a day of streaming should not spread
    // its freed pictures and pages over an arena per thread.
    kit::memory::limitArenas();
    AppState state;
    state.launchTime = kit::Clock::current().monotonic();
    // Options, then the home folder and its layout: a home that cannot be made is an error, not a launch.
    const auto outcome = corvana::commandline::handle(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    if (!outcome.launch) return outcome.exitCode;
    // One app per home folder: two would each write the settings and archives over the other's. A
    // later start hands its URL to the running app and ends here, before it opens a window.
    auto claim = kit::host::SingleInstance::claim(kit::paths::home(), outcome.url.value_or(""));
    if (!claim.instance) {
        if (claim.error.empty()) return 0;
        std::fprintf(stderr, "corvana: %s\n", claim.error.c_str());
        return 1;
    }
    state.reportFirstFrame = outcome.reportFirstFrame;
    state.timeLaunch = outcome.timeLaunch;
    state.printStats = outcome.printStats;
    state.url = outcome.url;
    QMBRRegisterArchiveClasses();

    // A plain window (no GtkApplication) needs no session bus of its own; what else GTK would set up or
    // wait for at start-up is switched off in app/LaunchEnvironment.
    const auto lookup = [](const std::string& name) -> std::optional<std::string> {
        const char* v = g_getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto exists = [](const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != 0; };
    for (const auto& [name, value] : corvana::launchenv::settings(lookup, g_get_user_runtime_dir(), exists)) {
        g_setenv(name.c_str(), value.c_str(), TRUE);
    }
    // The application id names the window (Wayland app id, X11 class) so that the desktop pairs it
    // with resources/desktop/com.brenmoor.Corvana.desktop and its icon.
    g_set_prgname(kAppId);
    g_set_application_name("Corvana");
    if (!gtk_init_check()) {
        std::fprintf(stderr, "corvana: cannot open a display (set DISPLAY, or run it under xvfb-run)\n");
        return 1;
    }
    if (GdkDisplay* display = gdk_display_get_default()) {
        const std::string icons = kit::Bundle::mainBundle().resourcePath() + "/icons";
        gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons.c_str());
    }
    kit::host::installDesktopNotifications(kAppId);
    // Before the launch: its first-run defaults and the screens built then ask whether a screen
    // reader runs; later questions get the desktop's answer as it changes.
    state.screenReader = kit::host::ScreenReaderStatus::watch();
    QMBRAccessibilityUtils::setVoiceOverStatusSource(
        [status = state.screenReader] { return status->screenReaderEnabled(); });
    state.mainLoop = g_main_loop_new(nullptr, FALSE);
    state.loopSource = kit::host::MainLoopSource::attach(kit::RunLoop::main());
    launch(&state);
    // What a later start handed over: the window comes to the front and opens its URL, as the app
    // opens the one it was started with.
    claim.instance->listen([&state](const std::string& url) {
        if (state.host) gtk_window_present(GTK_WINDOW(state.host->gtkWindow()));
        if (state.delegate && !url.empty()) state.delegate->openURL(url);
    });
    // Being told to stop (the session ending, kill) is a close of the window, not a crash.
    for (int signal : {SIGTERM, SIGINT}) {
        g_unix_signal_add(signal, [](gpointer data) {
            quit(static_cast<AppState*>(data));
            return G_SOURCE_REMOVE;
        }, &state);
    }
    g_main_loop_run(state.mainLoop);
    state.statsTimer.invalidate();
    state.host.reset();
    CorvanaAppDelegate::setAppDelegate(nullptr);
    state.delegate.reset();
    QMBRAccessibilityUtils::setVoiceOverStatusSource(nullptr);
    state.screenReader.reset();
    state.loopSource.reset();
    g_main_loop_unref(state.mainLoop);
    // The home folder stays held until everything above has written what it keeps.
    claim.instance.reset();
    return 0;
}
