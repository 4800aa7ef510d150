#pragma once
// Media players played by GStreamer: after installGStreamerEngine(), every kit::MediaPlayer made
// plays its item through a playbin whose pictures come back to the player on the main thread, cut
// and scaled to the box its view asked for (MediaPlayer::setFrameTarget).
#include "kit/media/MediaPlayer.h"

namespace kit::host {

// What installGStreamerEngine() installs, for a caller that installs it later (on first use).
MediaPlayer::EngineFactory gstreamerEngineFactory();
void installGStreamerEngine();

}  // namespace kit::host
