#pragma once
// Short sounds on GStreamer: each one decoded and played on a thread of its own, which ends with
// the sound (or after a time limit), so the caller never waits.
#include <functional>
#include <string>

#include "kit/media/SystemSound.h"

namespace kit::host {

// Plays `path` once through `sink` (an output element: "autoaudiosink" for the speakers). `done`,
// when given, is posted to the main run loop with whether the sound played to its end. False, with
// `done` never called, when it cannot start: no such file, not uncompressed AIFF or a WAVE file, no
// such sink, or too many sounds at once.
bool playSoundFile(const std::string& path, const std::string& sink = "autoaudiosink",
                   std::function<void(bool played)> done = nullptr);

// kit::SystemSound's player on the speakers.
SystemSound::Player gstreamerSoundPlayer();

}  // namespace kit::host
