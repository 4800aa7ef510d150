#include "kit/host/PlatformModules.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "kit/foundation/Log.h"
#include "kit/media/AudioRecorder.h"
#include "kit/media/MediaPlayer.h"
#include "kit/web/WebView.h"

namespace kit::host {

namespace {

std::mutex g_lock;
std::string g_directory;

void* openModule(const char* file) {
    const std::string path = moduleDirectory() + "/" + file;
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = ::dlerror();
    log::error("host", std::string("cannot open ") + path + ": " + (why ? why : "unknown error"));
    return nullptr;
}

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
};

// Opened once, by whichever of the player and the recorder comes first (either thread).
const GStreamerParts& gstreamerParts() {
    static const GStreamerParts parts = [] {
        GStreamerParts p;
        using Entry = void (*)(MediaPlayer::EngineFactory*, AudioRecorder::Maker*);
        if (auto entry = entryOf<Entry>(openModule(kGStreamerModule), "corvanaGStreamerModule")) entry(&p.player, &p.recorder);
        return p;
    }();
    return parts;
}

}  // namespace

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
        static const WebView::EngineFactory real = [] {
            WebView::EngineFactory f;
            using Entry = void (*)(WebView::EngineFactory*);
            if (auto entry = entryOf<Entry>(openModule(kWebKitModule), "corvanaWebKitModule")) entry(&f);
            return f;
        }();
        return real ? real(view) : nullptr;
    });
}

void installGStreamerOnFirstUse() {
    MediaPlayer::setEngineFactory([](MediaPlayer& player) -> std::unique_ptr<MediaEngine> {
        const auto& parts = gstreamerParts();
        return parts.player ? parts.player(player) : nullptr;
    });
    AudioRecorder::setMaker([]() -> std::shared_ptr<AudioRecorder> {
        const auto& parts = gstreamerParts();
        return parts.recorder ? parts.recorder() : nullptr;
    });
}

bool moduleLoaded(const std::string& file) {
    void* handle = ::dlopen((moduleDirectory() + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace kit::host
