/*
 * Turns GIF data, from memory, a local path or a web address, into a list of equally timed
 * pictures with one total duration. The bytes are read through giflib, the frames are drawn one
 * over another onto a full-size canvas, and each result is copied into a bitmap. Frames with
 * unequal delays are then repeated in proportion, so the list can play at a constant rate. Data
 * that cannot be fetched, read or drawn gives null, and a GIF with one frame or no delays gives a
 * still.
 */
#include "browser/KWEAnimatedGIFUtility.h"

#include <cairo.h>
#include <gif_lib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "kit/net/UrlSession.h"

namespace {

// A read position over bytes owned elsewhere. Those bytes must stay alive for as long as the GIF
// is being read.
struct Reader {
    std::string_view data;
    size_t offset = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    // The count is capped at what is left, so offset never passes the end and the subtraction
    // cannot wrap. With 10 bytes left and 256 asked for, 10 are copied and returned, and the short
    // count tells giflib that the data has ended.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), r->data.size() - r->offset);
    std::memcpy(out, r->data.data() + r->offset, n);
    r->offset += n;
    return static_cast<int>(n);
}

// An open, fully read GIF; closed on destruction.
class Gif {
public:
    explicit Gif(std::string_view data) : m_reader{data} {
        int error = 0;
        m_gif = DGifOpen(&m_reader, readBytes, &error);
        if (!m_gif) return;
        // A truncated file still gives the frames read before the cut; one with none is no image.
        if (DGifSlurp(m_gif) != GIF_OK && m_gif->ImageCount == 0) close();
    }
    ~Gif() { close(); }
    // No copies: two objects would close the same handle, and giflib holds a pointer to the reader
    // inside the first one.
    Gif(const Gif&) = delete;
    Gif& operator=(const Gif&) = delete;

    GifFileType* get() const { return m_gif; }
    int frameCount() const { return m_gif ? m_gif->ImageCount : 0; }

    GraphicsControlBlock control(int i) const {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        // The call fails for a frame without a control block. The defaults are then set again, so
        // the caller gets no delay, no transparent colour and no disposal.
        if (DGifSavedExtensionToGCB(m_gif, i, &gcb) != GIF_OK) {
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = 0;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        }
        return gcb;
    }

private:
    void close() {
        if (m_gif) {
            int error = 0;
            DGifCloseFile(m_gif, &error);
        }
        // Clearing the pointer lets the destructor call this again after the constructor has
        // already closed the file.
        m_gif = nullptr;
    }
    Reader m_reader;
    GifFileType* m_gif = nullptr;
};

// Composites every frame onto a canvas of the logical screen size, honouring the disposal of
// the frame before, and returns one bitmap per frame (null where a frame cannot be drawn).
std::vector<std::shared_ptr<kit::Image>> compositeFrames(const Gif& gif) {
    GifFileType* g = gif.get();
    const int W = g->SWidth, H = g->SHeight;
    std::vector<std::shared_ptr<kit::Image>> frames;
    if (W <= 0 || H <= 0) return frames;
    // Zero is a fully clear pixel, so places no frame has painted stay transparent. Widening W
    // first keeps the product from overflowing an int.
    std::vector<uint32_t> canvas(size_t(W) * H, 0), saved;
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& frame = g->SavedImages[i];
        const GifImageDesc& d = frame.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
        const GraphicsControlBlock gcb = gif.control(i);
        // The copy is taken before this frame is painted, since it is what the canvas returns to
        // afterwards.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
        if (map && frame.RasterBits) {
            for (int y = 0; y < d.Height; ++y) {
                const int cy = d.Top + y;
                if (cy < 0 || cy >= H) continue;
                for (int x = 0; x < d.Width; ++x) {
                    const int cx = d.Left + x;
                    if (cx < 0 || cx >= W) continue;
                    const int index = frame.RasterBits[size_t(y) * d.Width + x];
                    // Skipped pixels keep what earlier frames left there. Without a transparent
                    // colour the value is -1, which no index equals.
                    if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[index];
                    // Packed as alpha, red, green, blue from the top byte down, as ARGB32 expects:
                    // red 255, green 128, blue 0 gives 0xFFFF8000.
                    canvas[size_t(cy) * W + cx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                }
            }
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(surface);
            unsigned char* bytes = cairo_image_surface_get_data(surface);
            // Cairo may pad its rows beyond W * 4 bytes, so rows are copied one by one.
            const int stride = cairo_image_surface_get_stride(surface);
            // Pixels are opaque or fully clear, so premultiplied and straight values agree.
            for (int y = 0; y < H; ++y) std::memcpy(bytes + size_t(y) * stride, &canvas[size_t(y) * W], size_t(W) * 4);
            cairo_surface_mark_dirty(surface);
            frames.push_back(kit::Image::fromSurface(surface));
        } else {
            // A null holds the place, so that frames and delays keep matching by index.
            frames.push_back(nullptr);
        }
        cairo_surface_destroy(surface);
        // Disposal comes after the bitmap is made, so it affects only the frames that follow. The
        // frame's rectangle, clipped to the canvas, goes back to clear rather than to a background
        // colour.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(H, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(W, d.Left + d.Width); ++x) canvas[size_t(y) * W + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS && !saved.empty()) {
            canvas = std::move(saved);
            saved.clear();
        }
    }
    return frames;
}

}  // namespace

std::shared_ptr<KWEDecodedImage> KWEDecodedImage::still(std::shared_ptr<kit::Image> image) {
    if (!image) return nullptr;
    auto decoded = std::make_shared<KWEDecodedImage>();
    decoded->images.push_back(std::move(image));
    return decoded;
}

std::shared_ptr<KWEDecodedImage> KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(std::string_view data) {
    Gif gif(data);
    if (gif.frameCount() == 0) return nullptr;
    // A frame without a control block has no delay of its own: it shows for no time.
    std::vector<int32_t> delays;
    for (int i = 0; i < gif.frameCount(); ++i) delays.push_back(std::max(0, gif.control(i).DelayTime));
    const int32_t total = std::accumulate(delays.begin(), delays.end(), 0);
    auto frames = compositeFrames(gif);
    if (frames.empty()) return nullptr;
    // This also guards the division below: a total above 0 means at least one delay is above 0, so
    // unit is too.
    if (frames.size() == 1 || total == 0) return KWEDecodedImage::still(frames.front());

    int32_t unit = 0;
    // The greatest common divisor is the longest step that fits all delays. Delays of 10, 20 and
    // 30 give a unit of 10 and 1 + 2 + 3 = 6 pictures; a frame with delay 0 is added no times.
    for (int32_t d : delays) unit = std::gcd(unit, d);  // a delay of 0 leaves it as it is
    auto animated = std::make_shared<KWEDecodedImage>();
    animated->images.reserve(size_t(total / unit));
    for (size_t i = 0; i < frames.size(); ++i) {
        // One frame that could not be drawn gives up the whole animation, even if its delay is 0.
        if (!frames[i]) return nullptr;
        for (int32_t k = 0; k < delays[i] / unit; ++k) animated->images.push_back(frames[i]);
    }
    // GIF delays count hundredths of a second, so a total of 60 becomes 0.6 seconds.
    animated->duration = total / 100.0;
    return animated;
}

std::shared_ptr<KWEDecodedImage> KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFURL(const std::string& url) {
    std::string path = url;
    if (path.starts_with("file://")) path.erase(0, 7);
    if (url.starts_with("http://") || url.starts_with("https://")) {
        kit::UrlRequest request;
        request.url = url;
        auto reply = kit::UrlSession::fetchSync(request, 60);
        // Integer division accepts 200 to 299; a 304 gives 3 and so null.
        if (!reply || reply->response.statusCode / 100 != 2) return nullptr;
        return animatedImageWithAnimatedGIFData(reply->body);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return animatedImageWithAnimatedGIFData(bytes);
}
