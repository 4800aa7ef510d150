#pragma once
// The frames of one GIF, composited on demand. Opening only walks the file's structure (frame
// rectangles, delays, disposal) without decompressing any pixels; a frame is decompressed and
// composited over what the frames before it left the first time someone asks for it, and kept in
// a cache bounded by bytes. Safe to use from several threads.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/graphics/Image.h"

class KWEGifFrameSource {
public:
    // What the structure walk learns of each frame.
    struct FrameInfo {
        size_t descriptorOffset = 0;  // just past the image separator
        int left = 0, top = 0, width = 0, height = 0;
        int32_t delay = 0;         // centiseconds; 0 without a control block
        int disposal = 0;          // giflib's DISPOSE_* value
        int transparentIndex = -1;  // -1: none
    };

    // Null when the bytes are not a GIF with at least one readable frame, or when the GIF asks for
    // more than an image may take: a logical screen over kMaxCanvasPixels or more than kMaxFrames
    // frames. The header's size is the file's own claim, so a few bytes could otherwise ask for
    // gigabytes.
    static std::shared_ptr<KWEGifFrameSource> open(std::string data, size_t cacheBytes = kDefaultCacheBytes);

    static constexpr size_t kMaxCanvasPixels = size_t(1) << 24;  // 64 MiB of canvas, 4096 x 4096
    static constexpr size_t kMaxFrames = size_t(1) << 16;

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t frameCount() const { return m_frames.size(); }
    const FrameInfo& info(size_t i) const { return m_frames[i]; }

    // Frame i composited on the logical screen; the same object while it stays in the cache.
    // Null when i is out of range or the canvas cannot be made.
    std::shared_ptr<kit::Image> frame(size_t i);

    // How many frames were composited so far (for tests of the laziness and the cache).
    size_t compositedCount() const;
    size_t cachedCount() const;

    static constexpr size_t kDefaultCacheBytes = 48u << 20;

private:
    KWEGifFrameSource() = default;
    void composeNext();                       // composes m_next onto the canvas, caches it
    void remember(size_t i, std::shared_ptr<kit::Image> image);
    bool drawPixels(const FrameInfo& f);      // decompresses frame f over the canvas

    std::string m_data;
    int m_width = 0, m_height = 0;
    std::vector<FrameInfo> m_frames;
    size_t m_cacheBytes = kDefaultCacheBytes;

    mutable std::mutex m_lock;
    std::vector<uint32_t> m_canvas;           // the screen after the frames before m_next
    size_t m_next = 0;
    size_t m_composited = 0;
    std::list<size_t> m_recent;               // most recently used first
    std::unordered_map<size_t, std::pair<std::shared_ptr<kit::Image>, std::list<size_t>::iterator>> m_cache;
};
