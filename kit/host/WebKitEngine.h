#pragma once
// Web views rendered by WebKitGTK: after installWebKitEngine(), every kit::WebView made shows
// its pages in a WebKit view that the window host keeps over the kit view's frame.
#include "kit/web/WebView.h"

namespace kit::host {

// What installWebKitEngine() installs, for a caller that installs it later (on first use).
WebView::EngineFactory webKitEngineFactory();
void installWebKitEngine();
// Starts the web process the app's pages share, ahead of the first page (made on first use otherwise).
void warmUpWebKit();

}  // namespace kit::host
