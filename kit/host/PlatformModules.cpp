/*
 * Opens the WebKit and GStreamer modules with dlopen at first use and keeps the factories their
 * entry functions fill in. The install functions only register small hooks; the first hook to run
 * builds a function-local static, which later calls reuse from whichever thread. A failed open is
 * kept as well: the parts stay empty and it is not tried again. A different module directory must
 * therefore be set before the first use.
 */
#include "kit/host/PlatformModules.h"

#include <dlfcn.h>
#include <glib.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "kit/foundation/Log.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/SystemSound.h"
#include "kit/web/WebView.h"

namespace kit::host {

namespace {

// Guards g_directory, which the warm-up thread may read while another thread sets it.
std::mutex g_lock;
std::string g_directory;

// RTLD_NOW makes an unresolved symbol fail here, where it can be logged, rather than in a later
// call. The handle is never closed, since the factories point into the module's code.
void* openModule(const char* file) {
    const std::string path = moduleDirectory() + "/" + file;
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = ::dlerror();
    log::error("host", std::string("cannot open ") + path + ": " + (why ? why : "unknown error"));
    return nullptr;
}

// The cast is unchecked: Entry must match the signature the module exports under this name. A null
// handle passes through quietly because openModule has already logged the reason.
template <class Entry>
Entry entryOf(void* handle, const char* name) {
    if (!handle) return nullptr;
    if (void* symbol = ::dlsym(handle, name)) return reinterpret_cast<Entry>(symbol);
    log::error("host", std::string("module without ") + name);
    return nullptr;
}

struct GStreamerParts {
    MediaPlayer::EngineFactory player;
    AudioRecorder::Maker recorder;
    SystemSound::Player sound;
};

// Opened once, by whichever of the player, the recorder and the first sound comes first (either thread).
const GStreamerParts& gstreamerParts() {
    static const GStreamerParts parts = [] {
        GStreamerParts p;
        using Entry = void (*)(MediaPlayer::EngineFactory*, AudioRecorder::Maker*, SystemSound::Player*);
        if (auto entry = entryOf<Entry>(openModule(kGStreamerModule), "corvanaGStreamerModule"))
            entry(&p.player, &p.recorder, &p.sound);
        return p;
    }();
    return parts;
}

struct WebKitParts {
    WebView::EngineFactory factory;
    void (*warmUp)() = nullptr;
};

// Opened once, by the first web view or the warm-up (either thread).
const WebKitParts& webKitParts() {
    static const WebKitParts parts = [] {
        WebKitParts p;
        using Entry = void (*)(WebView::EngineFactory*);
        void* module = openModule(kWebKitModule);
        if (auto entry = entryOf<Entry>(module, "corvanaWebKitModule")) entry(&p.factory);
        // Looked up only once there is a factory, so a non-null warmUp implies that web views can
        // be made too.
        if (p.factory) p.warmUp = entryOf<void (*)()>(module, "corvanaWebKitWarmUp");
        return p;
    }();
    return parts;
}

}  // namespace

// A program at /opt/app/bin/app gives /opt/app/bin. Setting an empty directory brings this default
// back.
std::string moduleDirectory() {
    {
        std::lock_guard lock(g_lock);
        if (!g_directory.empty()) return g_directory;
    }
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void setModuleDirectory(std::string directory) {
    std::lock_guard lock(g_lock);
    g_directory = std::move(directory);
}

void installWebKitOnFirstUse() {
    WebView::setEngineFactory([](WebView& view) -> std::unique_ptr<WebEngine> {
        const auto& real = webKitParts().factory;
        return real ? real(view) : nullptr;
    });
}

void warmUpWebKitWhenIdle(unsigned delayMilliseconds) {
    // Three hops: the timer fires on the main loop, a thread loads the module, and an idle
    // callback returns to the main loop for warmUp. A web view made during the load waits in
    // webKitParts until it is done.
    g_timeout_add_once(delayMilliseconds, [](gpointer) {
        // Loading and relocating the module's libraries is most of the cost and needs no main
        // thread; the web process is started from the main loop once nothing else is waiting.
        std::thread([] {
            if (!webKitParts().warmUp) return;
            g_idle_add_full(G_PRIORITY_LOW, [](gpointer) -> gboolean {
                webKitParts().warmUp();
                return G_SOURCE_REMOVE;
            }, nullptr, nullptr);
        }).detach();
    }, nullptr);
}

// Installing opens nothing. Without the module, the player and recorder hooks return null and a
// sound is skipped.
void installGStreamerOnFirstUse() {
    MediaPlayer::setEngineFactory([](MediaPlayer& player) -> std::unique_ptr<MediaEngine> {
        const auto& parts = gstreamerParts();
        return parts.player ? parts.player(player) : nullptr;
    });
    AudioRecorder::setMaker([]() -> std::shared_ptr<AudioRecorder> {
        const auto& parts = gstreamerParts();
        return parts.recorder ? parts.recorder() : nullptr;
    });
    SystemSound::setPlayer([](const std::string& path) {
        const auto& parts = gstreamerParts();
        if (parts.sound) parts.sound(path);
    });
}

bool moduleLoaded(const std::string& file) {
    // RTLD_NOLOAD only finds a module that is already loaded, but it still adds a reference, which
    // the dlclose below gives back.
    void* handle = ::dlopen((moduleDirectory() + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace kit::host
