/*
 * Reads a GIF in two stages. open() walks the records once and notes each image's position,
 * rectangle, delay and disposal without decompressing pixels; frame() composites on demand, on one
 * canvas kept between calls. m_next is the frame the canvas is ready for, so drawing only moves
 * forward and going back means starting again from frame 0. Finished bitmaps go into a cache
 * bounded by bytes. composeNext(), remember() and drawPixels() take no lock themselves and rely on
 * frame() holding m_lock.
 */
#include "net/KWEGifFrameSource.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

struct Reader {
    std::string_view data;
    size_t offset = 0;
};

// The giflib input callback. At the end of the data it returns fewer bytes than asked, which
// giflib takes as a read error; an offset past the end gives 0.
int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t left = r->offset < r->data.size() ? r->data.size() - r->offset : 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), left);
    std::memcpy(out, r->data.data() + r->offset, n);
    r->offset += n;
    return static_cast<int>(n);
}

// A giflib decoder over a reader; closed on destruction.
class Decoder {
public:
    // DGifOpen reads the header and screen size at once and keeps the reader's address, so the
    // reader must outlive the decoder. On failure get() returns null.
    explicit Decoder(Reader& reader) {
        int error = 0;
        m_gif = DGifOpen(&reader, readBytes, &error);
    }
    ~Decoder() {
        if (m_gif) {
            int error = 0;
            DGifCloseFile(m_gif, &error);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    GifFileType* get() const { return m_gif; }

private:
    GifFileType* m_gif = nullptr;
};

// Skips the compressed data of the image whose descriptor was just read.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<KWEGifFrameSource> KWEGifFrameSource::open(std::string data, size_t cacheBytes) {
    std::shared_ptr<KWEGifFrameSource> source(new KWEGifFrameSource());
    source->m_data = std::move(data);
    source->m_cacheBytes = cacheBytes;
    // The reader only views m_data, so the string has to be in its final place before this line.
    Reader reader{source->m_data};
    Decoder decoder(reader);
    GifFileType* gif = decoder.get();
    if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return nullptr;
    // The product is taken in size_t because each side can be 65,535, and 65,535 × 65,535 =
    // 4,294,836,225 does not fit a 32-bit int.
    if (size_t(gif->SWidth) * size_t(gif->SHeight) > kMaxCanvasPixels) return nullptr;
    source->m_width = gif->SWidth;
    source->m_height = gif->SHeight;

    // A control block describes the image that follows it; an image without one has no delay.
    GraphicsControlBlock pending{};
    bool hasPending = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;  // a cut file keeps the frames before the cut
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            // ext[0] is the length of the sub-block and its content starts at ext + 1; a control
            // block needs four bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                hasPending = DGifExtensionToGCB(ext[0], ext + 1, &pending) == GIF_OK;
            }
            bool ok = true;
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    ok = false;
                    break;
                }
            }
            if (!ok) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        FrameInfo f;
        // The record type byte is already consumed here, so the offset points at the descriptor
        // itself, just where DGifGetImageDesc() must start when drawPixels() jumps back.
        f.descriptorOffset = reader.offset;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        f.left = gif->Image.Left;
        f.top = gif->Image.Top;
        f.width = gif->Image.Width;
        f.height = gif->Image.Height;
        if (hasPending) {
            f.delay = std::max(0, pending.DelayTime);
            f.disposal = pending.DisposalMode;
            // giflib gives -1 when the image has no transparent colour, which equals no palette
            // index.
            f.transparentIndex = pending.TransparentColor;
        }
        // A control block applies to one image only; left set, it would pass its delay and
        // disposal on to the next.
        hasPending = false;
        // A frame is stored only once its data has been walked to the end, so one cut in the
        // middle is dropped while earlier ones stay.
        if (!skipImageData(gif)) break;
        if (source->m_frames.size() == kMaxFrames) return nullptr;
        source->m_frames.push_back(f);
    }
    if (source->m_frames.empty()) return nullptr;
    return source;
}

// Counts composeNext() runs, rebuilds included, so it can exceed the number of frames.
size_t KWEGifFrameSource::compositedCount() const {
    std::lock_guard lock(m_lock);
    return m_composited;
}

size_t KWEGifFrameSource::cachedCount() const {
    std::lock_guard lock(m_lock);
    return m_cache.size();
}

std::shared_ptr<kit::Image> KWEGifFrameSource::frame(size_t i) {
    std::lock_guard lock(m_lock);
    if (i >= m_frames.size()) return nullptr;
    if (auto it = m_cache.find(i); it != m_cache.end()) {
        // A hit moves the entry to the front of m_recent, since eviction takes from the back.
        // splice keeps the iterator stored in the cache valid.
        m_recent.splice(m_recent.begin(), m_recent, it->second.second);
        return it->second.first;
    }
    // Frames build on one another, so an evicted earlier frame is rebuilt from the start.
    if (i < m_next || m_canvas.empty()) {
        m_canvas.assign(size_t(m_width) * size_t(m_height), 0);
        m_next = 0;
    }
    while (m_next <= i) composeNext();
    auto it = m_cache.find(i);
    // Null here means that no bitmap could be made for the frame.
    return it == m_cache.end() ? nullptr : it->second.first;
}

// Draws frame m_next on the canvas, stores a copy as its bitmap, then applies the frame's
// disposal. The copy must come before the disposal, which prepares the canvas for the following
// frame.
void KWEGifFrameSource::composeNext() {
    const FrameInfo& f = m_frames[m_next];
    std::vector<uint32_t> saved;
    // Copied before drawing, because this disposal puts back the canvas as it was without the
    // frame.
    if (f.disposal == DISPOSE_PREVIOUS) saved = m_canvas;
    drawPixels(f);
    ++m_composited;

    std::shared_ptr<kit::Image> image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        unsigned char* bytes = cairo_image_surface_get_data(surface);
        // Cairo may pad its rows, so the stride can exceed width × 4 and rows are copied one by
        // one. Direct access to the pixels also needs the flush before and the dirty mark after.
        const int stride = cairo_image_surface_get_stride(surface);
        // Pixels are opaque or fully clear, so premultiplied and straight values agree.
        for (int y = 0; y < m_height; ++y)
            std::memcpy(bytes + size_t(y) * size_t(stride), &m_canvas[size_t(y) * size_t(m_width)], size_t(m_width) * 4);
        cairo_surface_mark_dirty(surface);
        image = kit::Image::fromSurface(surface);
    }
    cairo_surface_destroy(surface);
    // Without a surface the frame stays uncached, but the canvas and m_next still advance so that
    // later frames build correctly.
    if (image) remember(m_next, std::move(image));

    // What the next frame is drawn over.
    if (f.disposal == DISPOSE_BACKGROUND) {
        // The area is cleared to transparent, not to the file's background colour, and clipped to
        // the canvas: left 90 and width 20 on a canvas 100 wide clears columns 90 to 99.
        for (int y = std::max(0, f.top); y < std::min(m_height, f.top + f.height); ++y)
            for (int x = std::max(0, f.left); x < std::min(m_width, f.left + f.width); ++x)
                m_canvas[size_t(y) * size_t(m_width) + size_t(x)] = 0;
    } else if (f.disposal == DISPOSE_PREVIOUS) {
        m_canvas = std::move(saved);
    }
    ++m_next;
}

void KWEGifFrameSource::remember(size_t i, std::shared_ptr<kit::Image> image) {
    // Four bytes per pixel: a 100 × 100 canvas takes 40,000 bytes, so a budget of 100,000 has room
    // for two bitmaps. Eviction runs before the insertion to free the slot.
    const size_t each = size_t(m_width) * size_t(m_height) * 4;
    // Always keep at least the frame just made, however small the budget.
    const size_t room = std::max<size_t>(1, each ? m_cacheBytes / each : 1);
    while (m_cache.size() >= room && !m_recent.empty()) {
        m_cache.erase(m_recent.back());
        m_recent.pop_back();
    }
    m_recent.push_front(i);
    m_cache[i] = {std::move(image), m_recent.begin()};
}

// Returns false when the frame could not be drawn in full; rows already written stay, and
// composeNext() makes a bitmap from the canvas either way.
bool KWEGifFrameSource::drawPixels(const FrameInfo& f) {
    Reader reader{m_data};
    Decoder decoder(reader);
    GifFileType* gif = decoder.get();
    if (!gif) return false;
    // Opening the decoder has loaded the global colour map; the jump then goes straight to this
    // frame's descriptor, past all earlier images.
    reader.offset = f.descriptorOffset;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    const int w = gif->Image.Width, h = gif->Image.Height;
    if (!map || w <= 0 || h <= 0) return false;
    uint32_t palette[256];
    bool visible[256];
    for (int c = 0; c < 256; ++c) {
        // Pixels are single bytes, so 256 entries cover every index. Transparent indices and those
        // beyond the colour map are skipped, leaving what lies below.
        visible[c] = c < map->ColorCount && c != f.transparentIndex;
        const GifColorType col = c < map->ColorCount ? map->Colors[c] : GifColorType{0, 0, 0};
        palette[c] = 0xFF000000u | (uint32_t(col.Red) << 16) | (uint32_t(col.Green) << 8) | col.Blue;
    }
    // Interlaced images arrive in four passes over every 8th, 8th, 4th and 2nd row.
    std::vector<int> rows;
    rows.reserve(size_t(h));
    if (gif->Image.Interlace) {
        // For 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int row : rows) {
        // A cut stream leaves the rest of the frame as the frames below drew it.
        if (DGifGetLine(gif, line.data(), w) != GIF_OK) return false;
        // The clipping comes after the line is read, because the compressed stream is sequential
        // and off-canvas rows must be decoded too.
        const int cy = f.top + row;
        if (cy < 0 || cy >= m_height) continue;
        uint32_t* out = &m_canvas[size_t(cy) * size_t(m_width)];
        // Clips columns at both sides: with left 8 and width 4 on a canvas 10 wide, only x = 0 and
        // 1 are written, to columns 8 and 9.
        for (int x = std::max(0, -f.left); x < w && f.left + x < m_width; ++x) {
            const GifPixelType index = line[size_t(x)];
            if (visible[index]) out[f.left + x] = palette[index];
        }
    }
    return true;
}
