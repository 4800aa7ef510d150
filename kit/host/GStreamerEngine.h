#pragma once
// Media players played by GStreamer: after installGStreamerEngine(), every kit::MediaPlayer made
// plays its item through a playbin whose pictures come back to the player on the main thread.
namespace kit::host {

void installGStreamerEngine();

}  // namespace kit::host
