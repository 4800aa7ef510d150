// The entry of the map module (libcorvana-shumate.so), which the app opens when it makes its first
// map: libshumate and what it pulls in stay out of the launch.
#include "kit/host/ShumateMapEngine.h"

extern "C" __attribute__((visibility("default"))) void corvanaShumateModule(kit::MapView::EngineFactory* factory) {
    *factory = kit::host::shumateMapEngineFactory();
}
