// Opens the map module on the first map (kit/host/ShumateMapEngine.h). Part of the app, not of the
// module: it only knows the module's entry by name.
#include <dlfcn.h>

#include <string>

#include "kit/foundation/Log.h"
#include "kit/host/PlatformModules.h"
#include "kit/host/ShumateMapEngine.h"

namespace kit::host {

void installShumateOnFirstUse() {
    MapView::setEngineFactory([](MapView& view) -> std::unique_ptr<MapEngine> {
        static const MapView::EngineFactory real = [] {
            MapView::EngineFactory f;
            const std::string path = moduleDirectory() + "/" + kShumateModule;
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = ::dlerror();
                log::error("host", "cannot open " + path + ": " + (why ? why : "unknown error"));
                return f;
            }
            using Entry = void (*)(MapView::EngineFactory*);
            if (auto entry = reinterpret_cast<Entry>(::dlsym(handle, "corvanaShumateModule"))) entry(&f);
            else log::error("host", "module without corvanaShumateModule");
            return f;
        }();
        return real ? real(view) : nullptr;
    });
}

}  // namespace kit::host
