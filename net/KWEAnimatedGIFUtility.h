#pragma once
// Turns GIF bytes into a still or an animated image whose entries all last the same time (the
// greatest common divisor of the frame delays). Frames are composited when first shown, not up
// front (see KWEGifFrameSource). Class operations only; keeps no state and may run on any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/KWEGifFrameSource.h"
#include "kit/graphics/Image.h"

// A decoded image: one entry for a still, or the frame list of an animation whose entries each
// last duration / count() seconds. Entries of one frame share one bitmap, made when first asked.
class KWEDecodedImage {
public:
    static std::shared_ptr<KWEDecodedImage> still(std::shared_ptr<kit::Image> image);
    // entries: the frame index of each entry; the first entry's frame is composited at once.
    static std::shared_ptr<KWEDecodedImage> animated(std::shared_ptr<KWEGifFrameSource> frames,
                                                     std::vector<uint32_t> entries, double duration);

    double duration = 0;  // seconds; 0 for a still

    size_t count() const { return m_frames ? m_entries.size() : (m_first ? 1 : 0); }
    bool isAnimated() const { return count() > 1 && duration > 0; }
    // The first entry: what a still preview shows.
    std::shared_ptr<kit::Image> image() const { return m_first; }
    // Entry e (modulo the count), composited on first use; may run on any thread.
    std::shared_ptr<kit::Image> imageAt(size_t e) const;
    size_t frameOfEntry(size_t e) const { return m_frames && !m_entries.empty() ? m_entries[e % m_entries.size()] : 0; }
    const std::shared_ptr<KWEGifFrameSource>& frames() const { return m_frames; }

private:
    std::shared_ptr<kit::Image> m_first;
    std::shared_ptr<KWEGifFrameSource> m_frames;
    std::vector<uint32_t> m_entries;
};

class KWEAnimatedGIFUtility {
public:
    // Null when the bytes are not a GIF that can be read, or when the GIF is more than an image may
    // take (see KWEGifFrameSource::open, and an animation of more than kMaxEntries entries).
    static std::shared_ptr<KWEDecodedImage> animatedImageWithAnimatedGIFData(std::string_view data);
    static constexpr size_t kMaxEntries = size_t(1) << 17;
    // Reads the bytes of a file path, a file URL or an http(s) URL (synchronously) and decodes them.
    static std::shared_ptr<KWEDecodedImage> animatedImageWithAnimatedGIFURL(const std::string& url);
};
