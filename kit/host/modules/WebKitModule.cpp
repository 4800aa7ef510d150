// The entry of the WebKit module (libcorvana-webkit.so), which the app opens when it makes its
// first web view: WebKitGTK and everything it pulls in stay out of the launch.
#include "kit/host/WebKitEngine.h"

extern "C" __attribute__((visibility("default"))) void corvanaWebKitModule(kit::WebView::EngineFactory* factory) {
    *factory = kit::host::webKitEngineFactory();
}

extern "C" __attribute__((visibility("default"))) void corvanaWebKitWarmUp() { kit::host::warmUpWebKit(); }
