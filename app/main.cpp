// Corvana's entry point: prepares the home folder, then runs the application in a GTK window
// whose main loop also turns kit's run loop.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CorvanaSections.h"
#include "app/VRSideBarController.h"
#include "app/Version.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/MainLoop.h"
#include "kit/host/WebKitEngine.h"
#include "kit/host/WindowHost.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRConfiguration.h"

namespace {

struct AppState {
    GMainLoop* mainLoop = nullptr;
    std::unique_ptr<kit::host::MainLoopSource> loopSource;
    std::shared_ptr<kit::host::WindowHost> host;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<VRSideBarController> sideBar;
    double launchTime = 0;
    bool reportFirstFrame = false;
};

void launch(AppState* state) {
    kit::host::installWebKitEngine();
    state->window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
    std::weak_ptr<kit::Window> weak = state->window;
    QMBRConfiguration::setWindowSizeSource([weak] {
        auto w = weak.lock();
        return w ? w->bounds().size : kit::Size{};
    });
    state->sideBar = corvanaMakeSideBar();
    if (state->sideBar) state->window->setRootViewController(state->sideBar);
    state->window->makeKeyAndVisible();
    state->host = kit::host::WindowHost::open(nullptr, state->window, "Corvana", {1024, 768});
    state->host->setCloseHandler([state] { g_main_loop_quit(state->mainLoop); });
    std::weak_ptr<VRSideBarController> bar = state->sideBar;
    state->host->setResizeHandler([bar](kit::Size size) {
        if (auto b = bar.lock()) b->viewWillTransitionToSize(size);
    });
    if (state->reportFirstFrame) {
        state->host->setFirstFrameHandler([state] {
            std::printf("first-frame %.3f\n", kit::Clock::current().monotonic() - state->launchTime);
            std::fflush(stdout);
        });
    }
}

void printUsage() {
    std::printf(
        "usage: corvana [--help] [--version] [--first-frame]\n"
        "  --first-frame   print the seconds from launch to the first painted frame\n");
}

}  // namespace

int main(int argc, char** argv) {
    AppState state;
    state.launchTime = kit::Clock::current().monotonic();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printUsage();
            return 0;
        }
        if (arg == "--version") {
            std::printf("Corvana %s\n", corvana::version().c_str());
            return 0;
        }
        if (arg == "--first-frame") {
            state.reportFirstFrame = true;
            continue;
        }
        std::fprintf(stderr, "corvana: unknown option %s\n", arg.c_str());
        printUsage();
        return 2;
    }

    // Touching each folder creates the sandbox layout on first launch.
    kit::paths::home();
    kit::paths::documents();
    kit::paths::caches();
    kit::paths::preferences();
    kit::paths::temporary();
    QMBRRegisterArchiveClasses();

    // Nothing here uses the accessibility bus, and a plain window (no GtkApplication) needs no
    // session bus: on a machine without them GTK would otherwise wait for both at start-up.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    g_setenv("GTK_A11Y", "none", FALSE);
    g_set_prgname("corvana");
    g_set_application_name("Corvana");
    if (!gtk_init_check()) {
        std::fprintf(stderr, "corvana: cannot open a display (set DISPLAY, or run it under xvfb-run)\n");
        return 1;
    }
    state.mainLoop = g_main_loop_new(nullptr, FALSE);
    state.loopSource = kit::host::MainLoopSource::attach(kit::RunLoop::main());
    launch(&state);
    g_main_loop_run(state.mainLoop);
    state.host.reset();
    state.sideBar.reset();
    state.window.reset();
    state.loopSource.reset();
    g_main_loop_unref(state.mainLoop);
    return 0;
}
