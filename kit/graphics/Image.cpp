/*
 * Decodes JPEG and PNG bytes into Cairo surfaces and wraps them in shared Image objects that can
 * be scaled, tinted, masked, edited pixel by pixel and encoded again. The decoders hand a raw
 * surface to fromSurface, which takes its own reference, records the size and adds to two
 * process-wide counters; the destructor takes the same amounts off. Pixels are held as 32-bit
 * words with premultiplied alpha, so code that reads or writes straight colours converts at the
 * edge. Beside the bitmap an image can hold one scaled copy, guarded by a lock, and the methods
 * that edit pixels in place drop it first because it would no longer match.
 */
#include "kit/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>

namespace kit {
namespace {

// Both counters use relaxed atomics throughout: they are plain totals, and no other data is
// published through them. The byte total covers bitmaps and their prepared scaled copies, while
// the count covers images only.
std::atomic<int64_t> g_live{0};
std::atomic<size_t> g_liveBytes{0};

// Images beyond this many pixels are refused rather than decoded: a hostile header must not
// make us allocate gigabytes.
constexpr int64_t kMaxPixels = int64_t(16384) * 16384;

// Adding 127 before dividing by 255 rounds to the nearest value instead of down. With alpha 128 a
// channel of 200 becomes (200 * 128 + 127) / 255 = 100. No channel can come out above the alpha,
// which premultiplied pixels require.
uint32_t premultiply(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    auto pm = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
    return (uint32_t(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

// Values 5 to 8 are the ones that swap width and height, and they map to the four orientations for
// which Image::size swaps its result. Anything outside 2 to 8 counts as upright.
ImageOrientation orientationFromExif(int value) {
    switch (value) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
    }
}

// Finds the orientation tag in a JPEG's EXIF block; 1 (up) when there is none or it is unreadable.
int exifOrientation(const uint8_t* data, size_t size) {
    // Walks the segments from marker to marker without decoding. Each step first checks that the
    // four bytes of marker and length are there, so a truncated file ends the loop and gives 1.
    size_t pos = 2;  // after SOI
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        uint8_t marker = data[pos + 1];
        // These markers stand alone, with no length field after them. Reading one would take the
        // next marker's bytes for a length and lose the position.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // image data starts: no EXIF before it
        // The length is big-endian and counts its own two bytes but not the marker. A length of 16
        // therefore means 14 bytes of payload, and the next marker sits at pos + 18.
        size_t len = (size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size) return 1;
        const uint8_t* seg = data + pos + 4;
        size_t segLen = len - 2;
        // The minimum of 14 is six bytes of "Exif" signature plus the eight-byte TIFF header,
        // which keeps the byte-order check and u32(4) inside the segment. An APP1 segment with
        // another signature is stepped over, and the search goes on.
        if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = seg + 6;
            size_t tiffLen = segLen - 6;
            // The TIFF header names its byte order, "II" for little-endian and "MM" for
            // big-endian, and each later number has to be read through u16 or u32 to honour it.
            // Neither helper checks bounds; the caller must do so first.
            bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            auto u16 = [&](size_t off) -> uint32_t {
                return little ? uint32_t(tiff[off] | (tiff[off + 1] << 8)) : uint32_t((tiff[off] << 8) | tiff[off + 1]);
            };
            auto u32 = [&](size_t off) -> uint32_t {
                return little ? uint32_t(tiff[off] | (tiff[off + 1] << 8) | (tiff[off + 2] << 16) | (uint32_t(tiff[off + 3]) << 24))
                              : uint32_t((uint32_t(tiff[off]) << 24) | (tiff[off + 1] << 16) | (tiff[off + 2] << 8) | tiff[off + 3]);
            };
            // Offsets count from the start of the TIFF header, not from the segment or the file.
            size_t ifd = u32(4);
            if (ifd + 2 > tiffLen) return 1;
            uint32_t count = u16(ifd);
            for (uint32_t i = 0; i < count; ++i) {
                // The directory is a two-byte count followed by 12-byte entries. With the
                // directory at 8, entry 1 starts at 8 + 2 + 12 = 22 and must end by 34. The count
                // comes from the file, so each entry is checked against the segment length before
                // it is read.
                size_t entry = ifd + 2 + size_t(i) * 12;
                if (entry + 12 > tiffLen) return 1;
                if (u16(entry) == 0x0112) {
                    // An entry is tag (2 bytes), type (2), count (4) and value (4). A 16-bit value
                    // occupies the first two bytes of its field in either byte order, so u16 at
                    // offset 8 reads it.
                    uint32_t v = u16(entry + 8);
                    return v >= 1 && v <= 8 ? int(v) : 1;
                }
            }
            return 1;
        }
        pos += 2 + len;
    }
    return 1;
}

// mgr has to stay the first member: libjpeg only carries a pointer to it, and jpegErrorExit casts
// that pointer back to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default ends the process. Jumping back to
// the caller's setjmp turns a fatal error into an ordinary failed result.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}
// Replaces the hook for warnings and trace messages. Because it does nothing, recoverable damage
// in the data is not printed, and decoding carries on.
void jpegSilence(j_common_ptr, int) {}

// Decodes into a fresh surface; returns null on any error. Kept free of C++ objects with
// destructors between setjmp and longjmp.
cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, int atLeastWidth = 0, int atLeastHeight = 0,
                            int* reduction = nullptr) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilence;
    // Assigned after setjmp and read again after a longjmp, so it must be volatile; otherwise its
    // value in the error branch would be indeterminate.
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Must come after jpeg_read_header, which fills in the default output settings, and before
    // jpeg_start_decompress, which acts on them. The same holds for the scale below.
    cinfo.out_color_space = JCS_EXT_BGRA;  // little-endian ARGB32 with opaque alpha
    // The decoder's own 1/2, 1/4 and 1/8 scaling, as far as the result still covers the asked size.
    if (atLeastWidth > 0 && atLeastHeight > 0) {
        // Starts at the strongest reduction and backs off until both sides are large enough. For
        // 4000 x 3000 covering 900 x 700, 1/8 gives 500 x 375, too small, and 1/4 gives 1000 x
        // 750, so denom ends at 4. If even 1/2 is too small, it ends at 1 and the picture is
        // decoded whole. The sizes compared are those stored in the file, before any orientation
        // is applied.
        unsigned denom = 8;
        while (denom > 1 && (cinfo.image_width / denom < unsigned(atLeastWidth) || cinfo.image_height / denom < unsigned(atLeastHeight)))
            denom /= 2;
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
        if (reduction) *reduction = int(denom);
    }
    jpeg_start_decompress(&cinfo);
    int w = int(cinfo.output_width), h = int(cinfo.output_height);
    // The limit applies to the output size after reduction, so a very large picture may pass when
    // a small covering size was asked for.
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    // Cairo requires a flush before its pixel memory is touched directly and a mark_dirty
    // afterwards, so that it does not go on using stale state. The other methods here that write
    // pixels follow the same pair.
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (cinfo.output_scanline < cinfo.output_height) {
        // The row goes straight into the surface at its stride, which Cairo chooses.
        // jpeg_read_scanlines advances output_scanline itself, so the loop has no counter of its
        // own.
        JSAMPROW row = base + size_t(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* decodePng(const uint8_t* data, size_t size) {
    png_image image;
    // libpng's simplified API requires a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    // Checked as soon as the header is known, before the surface is created. The product is taken
    // in 64 bits because two 32-bit sides could overflow.
    if (image.width == 0 || image.height == 0 || int64_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        return nullptr;
    }
    // Asking for this format makes libpng convert palette, grey and 16-bit files to four 8-bit
    // channels. The alpha arrives straight, not premultiplied, hence the pass over the rows at the
    // end.
    image.format = PNG_FORMAT_BGRA;
    const int w = int(image.width), h = int(image.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        png_image_free(&image);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* base = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Straight into the surface (the row stride counts 8-bit components, four to a pixel), then
    // premultiplied in place: no second buffer the size of the picture.
    if (!png_image_finish_read(&image, nullptr, base, stride, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            // B, G, R, A in memory is 0xAARRGGBB on a little-endian machine, as cairo wants it once
            // premultiplied; opaque pixels (most of a photo) are already right.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 255) continue;
            row[x] = premultiply(uint8_t(a), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

// The caller keeps its own reference and still has to release it, as the decoders' callers do. A
// null surface or one in an error state gives null, so a failed cairo_image_surface_create can be
// passed in unchecked. Only an RGB24 surface is marked opaque here; an ARGB32 one is not scanned,
// so a PNG without transparency stays marked as not opaque.
std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, ImageOrientation orientation) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    auto img = std::shared_ptr<Image>(new Image());
    img->m_surface = cairo_surface_reference(surface);
    img->m_width = cairo_image_surface_get_width(surface);
    img->m_height = cairo_image_surface_get_height(surface);
    img->m_opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    img->m_orientation = orientation;
    img->m_bytes = size_t(std::max(cairo_image_surface_get_stride(surface), 0)) * size_t(std::max(img->m_height, 0));
    g_live.fetch_add(1, std::memory_order_relaxed);
    g_liveBytes.fetch_add(img->m_bytes, std::memory_order_relaxed);
    return img;
}

cairo_surface_t* Image::makeScaledSurface(int width, int height) const {
    // The surface must be an image surface with pixel memory, since the copy reads that memory
    // directly. Null is returned for a size that is not positive or when the copy cannot be
    // allocated; otherwise the caller owns the result.
    if (!m_surface || m_width <= 0 || m_height <= 0 || width <= 0 || height <= 0 ||
        cairo_surface_get_type(m_surface) != CAIRO_SURFACE_TYPE_IMAGE || !cairo_image_surface_get_data(m_surface))
        return nullptr;
    const cairo_format_t format =
        cairo_surface_get_content(m_surface) == CAIRO_CONTENT_COLOR ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* copy = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    // The pixels are read through a surface of their own over the same memory: a copy prepared on
    // another thread must not share the bitmap's Cairo and pixman objects, whose counts and settings
    // the main thread changes when it draws the bitmap meanwhile. Only the pixels are shared, and
    // nothing writes them while the image is shown.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(m_surface), cairo_image_surface_get_format(m_surface), m_width, m_height,
        cairo_image_surface_get_stride(m_surface));
    cairo_t* cr = cairo_create(copy);
    // Maps bitmap pixels onto the target, each axis on its own: 400 to 100 wide scales by 0.25. It
    // has to precede setting the source, which is placed in the coordinates current at that
    // moment.
    cairo_scale(cr, double(width) / m_width, double(height) / m_height);
    cairo_set_source_surface(cr, source, 0, 0);
    // Filtering at the border samples beyond the bitmap. Padding repeats the edge pixels there;
    // the default would blend in transparency and leave faded edges. The setting belongs to the
    // pattern, so it must follow cairo_set_source_surface.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_flush(copy);
    return copy;
}

// The scaling runs outside the lock, so a thread asking for the current copy does not wait for it.
// Two threads may then both build a copy; the later one to take the lock replaces the earlier and
// corrects the byte total. If scaling fails, the previous copy stays in place.
void Image::prepareScaled(int width, int height) {
    if (hasPreparedScaled(width, height)) return;
    cairo_surface_t* copy = makeScaledSurface(width, height);
    if (!copy) return;
    const size_t bytes = size_t(cairo_image_surface_get_stride(copy)) * size_t(height);
    std::lock_guard lock(m_preparedLock);
    if (m_prepared) {
        g_liveBytes.fetch_sub(m_preparedBytes, std::memory_order_relaxed);
        cairo_surface_destroy(m_prepared);
    }
    m_prepared = copy;
    m_preparedWidth = width;
    m_preparedHeight = height;
    m_preparedBytes = bytes;
    g_liveBytes.fetch_add(bytes, std::memory_order_relaxed);
}

// Returns null unless the size matches exactly. The caller receives a reference of its own, taken
// under the lock, and must destroy it; that reference keeps the surface alive even if another
// thread drops or replaces the copy meanwhile.
cairo_surface_t* Image::preparedScaled(int width, int height) const {
    std::lock_guard lock(m_preparedLock);
    if (!m_prepared || width != m_preparedWidth || height != m_preparedHeight) return nullptr;
    return cairo_surface_reference(m_prepared);
}

bool Image::hasPreparedScaled(int width, int height) const {
    std::lock_guard lock(m_preparedLock);
    return m_prepared && width == m_preparedWidth && height == m_preparedHeight;
}

size_t Image::preparedBytes() const {
    std::lock_guard lock(m_preparedLock);
    return m_preparedBytes;
}

void Image::dropPrepared() {
    std::lock_guard lock(m_preparedLock);
    if (!m_prepared) return;
    g_liveBytes.fetch_sub(m_preparedBytes, std::memory_order_relaxed);
    cairo_surface_destroy(m_prepared);
    m_prepared = nullptr;
    m_preparedWidth = m_preparedHeight = 0;
    m_preparedBytes = 0;
}

int64_t Image::liveCount() { return g_live.load(std::memory_order_relaxed); }
size_t Image::liveBytes() { return g_liveBytes.load(std::memory_order_relaxed); }

// Only a JPEG is reduced while decoding; other data goes through decode at full size.
std::shared_ptr<Image> Image::decodeCovering(const std::string& bytes, int width, int height, int* reduction) {
    // Set first so that a caller reads 1 when the data is not a JPEG or no positive size was
    // given, cases in which decodeJpeg leaves it alone.
    if (reduction) *reduction = 1;
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        cairo_surface_t* surface = decodeJpeg(d, n, width, height, reduction);
        if (!surface) return nullptr;
        auto img = fromSurface(surface, orientationFromExif(exifOrientation(d, n)));
        // Drops the decoder's reference; the image holds the one fromSurface took. Without this
        // the surface would outlive the image.
        cairo_surface_destroy(surface);
        if (img) img->m_opaque = true;  // the decoder writes every alpha byte as 255
        return img;
    }
    return decode(bytes);
}

// The format is chosen from the leading bytes, not from a file name. Data with neither signature
// leaves the surface null and gives null, as does empty input, because the length is tested before
// any byte is read.
std::shared_ptr<Image> Image::decode(const std::vector<uint8_t>& bytes) {
    const uint8_t* d = bytes.data();
    size_t n = bytes.size();
    cairo_surface_t* surface = nullptr;
    ImageOrientation orientation = ImageOrientation::Up;
    bool jpeg = false;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        surface = decodePng(d, n);
    } else if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        surface = decodeJpeg(d, n);
        orientation = orientationFromExif(exifOrientation(d, n));
        jpeg = true;
    }
    if (!surface) return nullptr;
    auto img = fromSurface(surface, orientation);
    cairo_surface_destroy(surface);
    if (img && jpeg) img->m_opaque = true;  // the decoder writes every alpha byte as 255
    return img;
}

std::shared_ptr<Image> Image::decode(const std::string& bytes) {
    return decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::shared_ptr<Image> Image::contentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(bytes);
}

// Cairo clears a new image surface, so the result starts fully transparent.
std::shared_ptr<Image> Image::blank(int width, int height) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto img = fromSurface(s);
    cairo_surface_destroy(s);
    return img;
}

// Keeps the shape held in the alpha channel and ignores the original colours. The tint's own alpha
// scales the mask: at 128, mask alpha 255 becomes 128 and 100 becomes 100 * 128 / 255 = 50,
// rounded down.
std::shared_ptr<Image> Image::templateTinted(Color color) const {
    const uint32_t alpha = color.argb() >> 24;
    std::array<uint8_t, 256> alphaFor{};
    for (uint32_t a = 0; a < 256; ++a) alphaFor[a] = uint8_t(a * alpha / 255);
    auto out = recoloured(color.argb() & 0xFFFFFFu, alphaFor);
    if (!out) return nullptr;
    // recoloured builds on a blank image and does not carry over orientation or scale, so they are
    // copied here; otherwise the tinted image could differ in size or direction from its source.
    out->m_orientation = m_orientation;
    out->m_scale = m_scale;
    return out;
}

// alphaFor gives the output alpha for each source alpha, and rgb supplies the colour. Work per
// pixel is one table lookup, as the premultiplying is done beforehand for the 256 entries.
std::shared_ptr<Image> Image::recoloured(uint32_t rgb, const std::array<uint8_t, 256>& alphaFor) const {
    auto out = blank(m_width, m_height);
    if (!out) return nullptr;
    // Every output pixel is one of 256, by its alpha.
    std::array<uint32_t, 256> pixelFor{};
    // Starts at 1 so that fully transparent source pixels stay transparent whatever alphaFor[0]
    // holds.
    for (size_t a = 1; a < 256; ++a) {
        if (alphaFor[a]) pixelFor[a] = premultiply(alphaFor[a], uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    }
    cairo_surface_flush(m_surface);
    cairo_surface_flush(out->m_surface);
    const unsigned char* base = cairo_image_surface_get_data(m_surface);
    unsigned char* outBase = cairo_image_surface_get_data(out->m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const int outStride = cairo_image_surface_get_stride(out->m_surface);
    for (int y = 0; y < m_height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * stride);
        auto* outRow = reinterpret_cast<uint32_t*>(outBase + size_t(y) * outStride);
        for (int x = 0; x < m_width; ++x) outRow[x] = pixelFor[row[x] >> 24];
    }
    cairo_surface_mark_dirty(out->m_surface);
    return out;
}

// The scaled copy goes first, so that its bytes leave the total too. An image without a surface
// was never counted by fromSurface and must not be subtracted.
Image::~Image() {
    dropPrepared();
    if (!m_surface) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    g_liveBytes.fetch_sub(m_bytes, std::memory_order_relaxed);
    cairo_surface_destroy(m_surface);
}

// The size in points as shown, not as stored. A 4032 x 3024 bitmap at scale 2 is 2016 x 1512, and
// a quarter-turn orientation reports it as 1512 x 2016.
Size Image::size() const {
    double w = m_width / m_scale, h = m_height / m_scale;
    switch (m_orientation) {
    case ImageOrientation::Left:
    case ImageOrientation::Right:
    case ImageOrientation::LeftMirrored:
    case ImageOrientation::RightMirrored: return {h, w};
    default: return {w, h};
    }
}

// Returns straight ARGB, with 0 for a position outside the bitmap. Coordinates are those of the
// stored pixels, before orientation.
uint32_t Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    cairo_surface_flush(m_surface);
    const unsigned char* base = cairo_image_surface_get_data(m_surface);
    uint32_t p = reinterpret_cast<const uint32_t*>(base + size_t(y) * cairo_image_surface_get_stride(m_surface))[x];
    uint32_t a = p >> 24;
    // Also keeps the division below from dividing by zero.
    if (a == 0) return 0;
    // Undoes premultiply with rounding, but the lost precision does not come back: 200 at alpha
    // 128 is stored as 100 and read as (100 * 255 + 64) / 128 = 199. The cap covers a stored
    // channel that exceeds its alpha.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

// Takes straight ARGB, the form pixelAt returns, and ignores positions outside the bitmap.
void Image::setPixel(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    dropPrepared();
    // The flag is only ever cleared here: writing an opaque pixel does not prove that the rest are
    // opaque.
    if ((argb >> 24) != 0xFF) m_opaque = false;
    cairo_surface_flush(m_surface);
    unsigned char* base = cairo_image_surface_get_data(m_surface);
    reinterpret_cast<uint32_t*>(base + size_t(y) * cairo_image_surface_get_stride(m_surface))[x] =
        premultiply(uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
    cairo_surface_mark_dirty(m_surface);
}

// Uses only the mask's alpha, pixel for pixel in stored order. A mask of another size leaves the
// image untouched.
void Image::multiplyAlpha(const Image& mask) {
    if (mask.m_width != m_width || mask.m_height != m_height) return;
    dropPrepared();
    m_opaque = false;
    cairo_surface_flush(m_surface);
    cairo_surface_flush(mask.m_surface);
    unsigned char* base = cairo_image_surface_get_data(m_surface);
    const unsigned char* maskBase = cairo_image_surface_get_data(mask.m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const int maskStride = cairo_image_surface_get_stride(mask.m_surface);
    for (int y = 0; y < m_height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
        const auto* maskRow = reinterpret_cast<const uint32_t*>(maskBase + size_t(y) * maskStride);
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            // Alpha 128 under mask alpha 128 gives (128 * 128 + 127) / 255 = 64. The colour must
            // shrink with it, so each channel is made straight with the old alpha and
            // premultiplied again with the new: 100 becomes 199, then 50.
            const uint32_t out = (a * (maskRow[x] >> 24) + 127) / 255;
            if (out == 0) {
                row[x] = 0;
                continue;
            }
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            row[x] = premultiply(uint8_t(out), uint8_t(un((p >> 16) & 0xFF)), uint8_t(un((p >> 8) & 0xFF)),
                                 uint8_t(un(p & 0xFF)));
        }
    }
    cairo_surface_mark_dirty(m_surface);
}

std::vector<uint8_t> Image::jpegData(double quality) const {
    std::vector<uint8_t> result;
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Declared before setjmp so that an error jump does not skip its destructor.
    std::vector<uint8_t> row(size_t(m_width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(m_width);
    cinfo.image_height = JDIMENSION(m_height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Maps 0 to 1 onto libjpeg's 1 to 100: 0.8 gives 80, while 0 or less gives 1.
    jpeg_set_quality(&cinfo, std::clamp(int(quality * 100 + 0.5), 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    cairo_surface_flush(m_surface);
    const unsigned char* base = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* in = reinterpret_cast<const uint32_t*>(base + size_t(cinfo.next_scanline) * stride);
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = in[x];
            // JPEG has no alpha. Since colours are already multiplied by alpha, adding white's
            // share is enough: a channel of 100 at alpha 128 becomes 100 + 127 = 227.
            uint32_t back = 255 - (p >> 24);  // premultiplied: composite over white
            row[3 * x] = uint8_t(std::min<uint32_t>(255, ((p >> 16) & 0xFF) + back));
            row[3 * x + 1] = uint8_t(std::min<uint32_t>(255, ((p >> 8) & 0xFF) + back));
            row[3 * x + 2] = uint8_t(std::min<uint32_t>(255, (p & 0xFF) + back));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The buffer pointer and length are final only after jpeg_finish_compress. libjpeg allocates
    // the buffer with malloc and leaves it to the caller, so it is copied and then freed.
    result.assign(out, out + outSize);
    std::free(out);
    return result;
}

// Cairo turns the pixels back to straight alpha as it writes and calls the lambda repeatedly with
// successive pieces, which are appended in order.
std::vector<uint8_t> Image::pngData() const {
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        m_surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<uint8_t>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

}  // namespace kit
