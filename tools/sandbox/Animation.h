#pragma once
// Moving pictures the sandbox makes itself: a short animation drawn with Cairo, written as a
// looping GIF (giflib) or as an H.264 MP4 (OpenH264 for the frames, the MP4 boxes written here).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sandbox::animation {

struct Frames {
    int width = 0, height = 0;
    // Each frame as packed RGB, three bytes a pixel, rows top to bottom.
    std::vector<std::string> rgb;
};

// `count` frames of w x h (both made even), coloured from `seed`: a ball crossing the picture
// and a counter, so a player shows at a glance that it moves.
Frames draw(int width, int height, uint64_t seed, int count);

// The frames of a GIF as a player shows them, each drawn over the one before; `delayCentiseconds`
// gets the first frame's delay (0 when it gives none). Empty when the bytes are not a GIF.
Frames fromGif(const std::string& bytes, int* delayCentiseconds = nullptr);

// A GIF89a that loops for ever, each frame shown for `delayCentiseconds`.
std::string gif(const Frames& frames, int delayCentiseconds);

// The frames through the H.264 encoder: one sample a frame, with the parameter sets apart.
struct Encoded {
    int width = 0, height = 0, fps = 0;
    std::string sps, pps;              // without start codes
    std::vector<std::string> samples;  // NAL units, each after its 4-byte length
    std::vector<uint32_t> sync;        // key frames, counted from 1
};
std::optional<Encoded> encode(const Frames& frames, int fps);

// An MP4 (ISO base media file) with one H.264 video track at `fps`; "" when the encoder fails.
std::string mp4(const Encoded& encoded);
std::string mp4(const Frames& frames, int fps);

// The same video for HTTP live streaming: a playlist naming "init.mp4" (the fragmented file's
// header) and "seg0.m4s" (one fragment with every frame), beside it. All empty when encoding fails.
struct Hls {
    std::string playlist, init, segment;
};
Hls hls(const Frames& frames, int fps);

}  // namespace sandbox::animation
