#pragma once
// Maps drawn by libshumate: after installShumateMapEngine(), every kit::MapView made shows its tiles
// and pins in a native map that the window host keeps over the map view's frame. Taps on the native
// map reach the kit views under them (pins, the callout, controls laid over the map), and the map
// view's own subviews are drawn over the native map.
#include "kit/components/MapView.h"

namespace kit::host {

// What installShumateMapEngine() installs, for a caller that installs it later (on first use).
MapView::EngineFactory shumateMapEngineFactory();
void installShumateMapEngine();

// The module holding the engine (libshumate and the HTTP stack it brings stay out of the launch).
inline constexpr const char* kShumateModule = "libcorvana-shumate.so";
// Maps made after this get a libshumate engine, the module opened on the first map. A module that
// cannot be opened leaves maps drawing themselves.
void installShumateOnFirstUse();

}  // namespace kit::host
