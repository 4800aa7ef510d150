#pragma once
// Web views rendered by WebKitGTK: after installWebKitEngine(), every kit::WebView made shows
// its pages in a WebKit view that the window host keeps over the kit view's frame.
namespace kit::host {

void installWebKitEngine();

}  // namespace kit::host
