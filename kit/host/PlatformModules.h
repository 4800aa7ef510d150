#pragma once
// WebKit and GStreamer bring about a hundred shared libraries with them; loading and relocating
// those took most of the app's start. They live in two modules next to the app's binary instead,
// opened when the first web view, player or recorder is made. A module that cannot be opened
// leaves those views with their recording stand-ins (and says why in the log).
#include <string>

namespace kit::host {

inline constexpr const char* kWebKitModule = "libcorvana-webkit.so";
inline constexpr const char* kGStreamerModule = "libcorvana-gstreamer.so";

// The folder the modules are opened from: the one holding the running program, unless set.
std::string moduleDirectory();
void setModuleDirectory(std::string directory);

// Web views made after this get a WebKit engine, the module opened on the first one.
void installWebKitOnFirstUse();
// Opens the WebKit module and starts the web process that pages share, `delayMilliseconds` after
// the call and then only when the main loop has nothing else to do, so the first page opens warm.
void warmUpWebKitWhenIdle(unsigned delayMilliseconds);
// Players and recorders made after this run on GStreamer, the module opened on the first one.
void installGStreamerOnFirstUse();

// Whether the module named `file` has been opened in this process (tests and the launch check).
bool moduleLoaded(const std::string& file);

}  // namespace kit::host
