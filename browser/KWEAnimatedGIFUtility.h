#pragma once
// Turns GIF bytes into a still or an animated image: every frame composited the way a viewer
// shows it, then repeated so that all entries last the same time (the greatest common divisor of
// the frame delays). Class operations only; keeps no state and may run on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/graphics/Image.h"

// A decoded image: one entry for a still, or the frame list of an animation whose entries each
// last duration / images.size() seconds. Entries of one frame share one bitmap.
struct KWEDecodedImage {
    std::vector<std::shared_ptr<kit::Image>> images;
    double duration = 0;  // seconds; 0 for a still

    bool isAnimated() const { return images.size() > 1 && duration > 0; }
    // The first entry: what a still preview shows.
    std::shared_ptr<kit::Image> image() const { return images.empty() ? nullptr : images.front(); }
    static std::shared_ptr<KWEDecodedImage> still(std::shared_ptr<kit::Image> image);
};

class KWEAnimatedGIFUtility {
public:
    // Null when the bytes are not a GIF that can be read.
    static std::shared_ptr<KWEDecodedImage> animatedImageWithAnimatedGIFData(std::string_view data);
    // Reads the bytes of a file path, a file URL or an http(s) URL (synchronously) and decodes them.
    static std::shared_ptr<KWEDecodedImage> animatedImageWithAnimatedGIFURL(const std::string& url);
};
