/*
 * Makes short moving pictures and packs them as GIF, MP4 or a one-segment HLS stream, all in
 * memory as byte strings. Pictures travel as Frames, packed RGB rows with three bytes a pixel,
 * either drawn by draw() or read by fromGif(). gif() writes them out directly, while mp4() and
 * hls() first go through encode(), whose Encoded result holds the H.264 samples, the parameter
 * sets and the key-frame numbers. The MP4 boxes are built from the inside out with Box, and every
 * sample lasts 1000 ticks of a timescale of fps * 1000. Failure is reported by an empty result,
 * not by an exception of this code's own.
 */
#include "tools/sandbox/Animation.h"

#include <cairo.h>
#include <gif_lib.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace sandbox::animation {

namespace {

// Sets the cairo source to a full-saturation hue picked from the seed, so the same seed gives the
// same colour each time. Seed 1 gives 2654435761 % 360 = 241 degrees, so hue is about 4.02 and
// case 4 makes it nearly pure blue. The last line squeezes each channel into 0.2 to 0.9, and a
// smaller light lowers only the upper end: 0.55 at light 0.5.
void colour(cairo_t* cr, uint64_t seed, double light) {
    const double hue = double(seed * 2654435761u % 360) / 60.0;
    const double x = 1 - std::fabs(std::fmod(hue, 2) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    cairo_set_source_rgb(cr, 0.2 + 0.7 * r * light, 0.2 + 0.7 * g * light, 0.2 + 0.7 * b * light);
}

// ---- MP4 boxes ----

class Box {
public:
    // The first four bytes hold the place of the size, which is not known until the contents are
    // complete; done() fills it in.
    explicit Box(const char* type) {
        u32(0);
        m_data.append(type, 4);
    }
    // Keeps only the low byte, so the wider writers can hand over shifted values without masking
    // them. Built this way, u16 and u32 come out most significant byte first, as MP4 wants:
    // u16(0x1234) appends 12 34.
    Box& u8(uint32_t v) {
        m_data.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Box& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Box& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Box& zeros(size_t n) {
        m_data.append(n, '\0');
        return *this;
    }
    Box& bytes(const std::string& b) {
        m_data += b;
        return *this;
    }
    // Version and flags of a full box.
    Box& full(uint32_t version, uint32_t flags) { return u8(version).u8(flags >> 16).u16(flags); }
    // Copies the child's bytes as they are now, so a child has to be complete before it is added;
    // what is appended to it later does not reach the parent.
    Box& child(const Box& b) { return bytes(b.done()); }
    // The unity matrix of the movie and track headers.
    Box& matrix() {
        for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) u32(v);
        return *this;
    }
    // Patches the size into a copy, so the box itself stays open and can be finished more than
    // once. The size counts the eight header bytes too: vmhd, with 4 bytes of version and flags
    // and 8 zeros, starts with 00 00 00 14.
    std::string done() const {
        std::string out = m_data;
        const auto size = static_cast<uint32_t>(out.size());
        for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(size >> (24 - 8 * i));
        return out;
    }

private:
    std::string m_data;
};

// The type is the low five bits of the first byte, so 0x67 is type 7.
struct Nal {
    int type = 0;
    std::string bytes;  // without the start code
};

// The NAL units of an Annex B stream, split at their start codes.
std::vector<Nal> splitNals(const unsigned char* data, size_t size) {
    std::vector<Nal> out;
    size_t i = 0, start = std::string::npos;
    // Ends the unit that began at start. Before the first start code there is none, and two start
    // codes in a row leave nothing between them; both are passed over, which also guarantees the
    // first byte read for the type exists.
    auto close = [&](size_t end) {
        if (start == std::string::npos || end <= start) return;
        Nal n;
        n.bytes.assign(reinterpret_cast<const char*>(data + start), end - start);
        n.type = static_cast<unsigned char>(n.bytes[0]) & 0x1F;
        out.push_back(std::move(n));
    };
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // A start code may be three bytes or four, and the extra leading zero belongs to the
            // code, not to the unit before it. In 00 00 00 01 67 42 00 00 00 01 68 the second
            // match is at index 7, the zero at 6 is dropped, and the first unit is 67 42.
            size_t end = i;
            if (end > 0 && data[end - 1] == 0) --end;
            close(end);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    close(size);
    return out;
}

// MP4 samples carry each NAL unit behind its length in four big-endian bytes in place of a start
// code. The width has to agree with the length size announced in avcC, the 0xFF byte in moov().
std::string lengthPrefixed(const std::string& nal) {
    std::string out(4, '\0');
    const auto n = static_cast<uint32_t>(nal.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
    return out + nal;
}

// Builds the header that describes the one video track. The encoded data must have an fps above
// zero, which is divided by here, and an SPS of at least four bytes; encode() returns nothing
// else. dataOffset is the place of the first sample's bytes from the start of the file and is used
// only when the file is not fragmented.
std::string moov(const Encoded& e, uint32_t dataOffset, bool fragmented) {
    // One frame is 1000 ticks whatever the rate, so no frame length needs rounding. At 10 frames a
    // second the timescale is 10000 and a frame lasts 1000 / 10000 = 0.1 s.
    const uint32_t timescale = static_cast<uint32_t>(e.fps) * 1000;
    const auto count = static_cast<uint32_t>(e.samples.size());
    // A fragmented file's header describes no samples: its fragments do.
    const uint32_t duration = fragmented ? 0 : count * 1000;  // in the track's timescale
    // The movie header has its own timescale of 1000, and the track header's duration is counted
    // in it too. 25 frames at 10 a second are 25000 ticks in the track and 2500 here.
    const uint32_t movieDuration = fragmented ? 0 : count * 1000 / static_cast<uint32_t>(e.fps);  // milliseconds
    const auto uw = static_cast<uint32_t>(e.width), uh = static_cast<uint32_t>(e.height);
    const std::string& sps = e.sps;
    const std::string& pps = e.pps;

    // The decoder's configuration: profile, compatibility and level are copied from bytes 1 to 3
    // of the SPS, then come the length size, one SPS and one PPS. The samples themselves carry no
    // parameter sets, so a player has these alone to start from.
    Box avcC("avcC");
    avcC.u8(1).u8(static_cast<unsigned char>(sps[1])).u8(static_cast<unsigned char>(sps[2]));
    avcC.u8(static_cast<unsigned char>(sps[3])).u8(0xFF).u8(0xE1);
    avcC.u16(static_cast<uint32_t>(sps.size())).bytes(sps).u8(1).u16(static_cast<uint32_t>(pps.size())).bytes(pps);
    Box avc1("avc1");
    avc1.zeros(6).u16(1).zeros(16).u16(uw).u16(uh).u32(0x00480000).u32(0x00480000).u32(0).u16(1);
    avc1.zeros(32).u16(0x18).u16(0xFFFF).child(avcC);
    Box stsd("stsd");
    stsd.full(0, 0).u32(1).child(avc1);
    Box stts("stts");
    Box stsc("stsc");
    Box stsz("stsz");
    Box stco("stco");
    Box stbl("stbl");
    if (fragmented) {
        stts.full(0, 0).u32(0);
        stsc.full(0, 0).u32(0);
        stsz.full(0, 0).u32(0).u32(0);
        stco.full(0, 0).u32(0);
        stbl.child(stsd).child(stts).child(stsc).child(stsz).child(stco);
    } else {
        // A single entry covers all frames because each lasts 1000 ticks.
        stts.full(0, 0).u32(1).u32(count).u32(1000);
        Box stss("stss");
        stss.full(0, 0).u32(static_cast<uint32_t>(e.sync.size()));
        for (uint32_t n : e.sync) stss.u32(n);
        // All samples sit in one chunk, so stsc has one entry with count samples in it and stco
        // one offset. A player finds sample n by adding up the sizes in stsz before it, so these
        // must follow the order in which mdat() writes the samples.
        stsc.full(0, 0).u32(1).u32(1).u32(count).u32(1);
        stsz.full(0, 0).u32(0).u32(count);
        for (const auto& sample : e.samples) stsz.u32(static_cast<uint32_t>(sample.size()));
        stco.full(0, 0).u32(1).u32(dataOffset);
        stbl.child(stsd).child(stts).child(stss).child(stsc).child(stsz).child(stco);
    }

    Box url("url ");
    // Flag 1 says the media is in the same file, so no location follows.
    url.full(0, 1);
    Box dref("dref");
    dref.full(0, 0).u32(1).child(url);
    Box dinf("dinf");
    dinf.child(dref);
    Box vmhd("vmhd");
    vmhd.full(0, 1).zeros(8);
    Box minf("minf");
    minf.child(vmhd).child(dinf).child(stbl);
    Box mdhd("mdhd");
    mdhd.full(0, 0).u32(0).u32(0).u32(timescale).u32(duration).u16(0x55C4).u16(0);  // language "und"
    Box hdlr("hdlr");
    // The length 13 takes in the zero byte that ends the name.
    hdlr.full(0, 0).u32(0).bytes("vide").zeros(12).bytes(std::string("VideoHandler", 13));
    Box mdia("mdia");
    mdia.child(mdhd).child(hdlr).child(minf);
    Box tkhd("tkhd");
    tkhd.full(0, 3).u32(0).u32(0).u32(1).u32(0).u32(movieDuration).zeros(8).u16(0).u16(0).u16(0).u16(0);
    // Width and height are 16.16 fixed-point numbers here, unlike the plain 16-bit ones in avc1:
    // 320 is written as 0x01400000.
    tkhd.matrix().u32(uw << 16).u32(uh << 16);
    Box trak("trak");
    trak.child(tkhd).child(mdia);
    Box mvhd("mvhd");
    mvhd.full(0, 0).u32(0).u32(0).u32(1000).u32(movieDuration).u32(0x00010000).u16(0x0100).zeros(10);
    mvhd.matrix().zeros(24).u32(2);
    Box out("moov");
    out.child(mvhd).child(trak);
    if (fragmented) {
        // Announces that fragments follow and gives track 1 its defaults. The run in hls() states
        // duration, size and flags for each sample, so it does not lean on them.
        Box trex("trex");
        trex.full(0, 0).u32(1).u32(1).u32(1000).u32(0).u32(0);
        Box mvex("mvex");
        mvex.child(trex);
        out.child(mvex);
    }
    return out.done();
}

// Joins the samples without gaps behind an eight-byte header. Callers add those 8 bytes to reach
// the first sample.
std::string mdat(const Encoded& e) {
    size_t size = 8;
    for (const auto& sample : e.samples) size += sample.size();
    std::string out;
    out.reserve(size);
    const auto n = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (24 - 8 * i)));
    out += "mdat";
    for (const auto& sample : e.samples) out += sample;
    return out;
}

}  // namespace

// Draws a disc crossing from left to right over a plain ground, with the frame's number, counted
// from 1, in the lower left corner. A count of zero or less gives no frames, which gif() and
// encode() answer with an empty result.
Frames draw(int width, int height, uint64_t seed, int count) {
    Frames out;
    // Both sides are rounded down to even numbers, with 2 as the least, because the video's colour
    // planes are half as wide and half as high: 101 by 75 becomes 100 by 74.
    out.width = std::max(2, width & ~1);
    out.height = std::max(2, height & ~1);
    const int w = out.width, h = out.height;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    for (int f = 0; f < count; ++f) {
        cairo_t* cr = cairo_create(surface);
        colour(cr, seed, 1.0);
        cairo_paint(cr);
        // Runs from 0 on the first frame to 1 on the last; a single frame stays at 0 instead of
        // dividing by zero.
        const double phase = count > 1 ? double(f) / (count - 1) : 0;
        const double radius = std::min(w, h) * 0.18;
        colour(cr, seed + 11, 0.5);
        // The centre keeps one radius from the left and right edges and swings a quarter of the
        // height either way, so the disc stays whole. For 200 by 100 and five frames the radius is
        // 18, and the second frame, at phase 0.25, has its centre at x = 18 + 0.25 * 164 = 59 and
        // y = 50 + 25 = 75.
        cairo_arc(cr, radius + phase * (w - 2 * radius), h / 2.0 + std::sin(phase * 2 * M_PI) * h * 0.25, radius, 0,
                  2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, std::max(8.0, h / 6.0));
        const std::string label = std::to_string(f + 1);
        cairo_move_to(cr, w * 0.05, h * 0.95);
        cairo_show_text(cr, label.c_str());
        cairo_destroy(cr);
        // Cairo may still hold drawing back; the flush must come before the pixels are read
        // directly.
        cairo_surface_flush(surface);
        const unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::string rgb(static_cast<size_t>(w * h * 3), '\0');
        for (int y = 0; y < h; ++y) {
            // Rows are stepped by the stride, which cairo may pad beyond the width. Each pixel is
            // a native 32-bit number, so taking red, green and blue by shifts works in either byte
            // order.
            const auto* row = reinterpret_cast<const uint32_t*>(pixels + y * stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                const size_t at = static_cast<size_t>((y * w + x) * 3);
                rgb[at] = static_cast<char>((p >> 16) & 0xFF);
                rgb[at + 1] = static_cast<char>((p >> 8) & 0xFF);
                rgb[at + 2] = static_cast<char>(p & 0xFF);
            }
        }
        out.rgb.push_back(std::move(rgb));
    }
    cairo_surface_destroy(surface);
    return out;
}

// Decodes a GIF into full frames, each the whole picture as it stands after that frame is laid on.
// Anything unreadable or outside the limits gives empty Frames. The delay is the first frame's
// alone, in hundredths of a second, and is set to 0 up front so the caller has a value after a
// failure too; the pointer may be null.
Frames fromGif(const std::string& bytes, int* delayCentiseconds) {
    Frames out;
    if (delayCentiseconds) *delayCentiseconds = 0;
    struct Reading {
        std::string_view rest;
    } reading{bytes};
    int error = 0;
    // Feeds the decoder from the string. At the end it hands over fewer bytes than asked for,
    // which giflib takes as a read error, so a cut-off file fails instead of reading past the
    // string.
    GifFileType* file = DGifOpen(&reading, [](GifFileType* f, GifByteType* into, int length) {
        auto* state = static_cast<Reading*>(f->UserData);
        const size_t n = std::min(state->rest.size(), static_cast<size_t>(length));
        std::memcpy(into, state->rest.data(), n);
        state->rest.remove_prefix(n);
        return static_cast<int>(n);
    }, &error);
    if (!file) return out;
    // A picture larger than the biggest video variant, or longer than a minute of frames, is not
    // read (the screen size is known before any frame is decoded).
    if (file->SWidth > 0 && file->SHeight > 0 && file->SWidth <= 1280 && file->SHeight <= 1280 &&
        DGifSlurp(file) == GIF_OK && file->ImageCount > 0 && file->ImageCount <= 600) {
        const int w = file->SWidth, h = file->SHeight;
        // One canvas serves all frames, starting black: a frame may cover only part of the screen
        // or have transparent pixels, and there the earlier picture has to show through.
        std::string canvas(static_cast<size_t>(w * h * 3), '\0');
        for (int i = 0; i < file->ImageCount; ++i) {
            const SavedImage& image = file->SavedImages[i];
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
            GraphicsControlBlock control{};
            // A frame without a control extension leaves this block as it is, so the default must
            // mean no transparency; a plain zero would make palette entry 0 transparent.
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(file, i, &control);
            if (i == 0 && delayCentiseconds) *delayCentiseconds = control.DelayTime;
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; map && y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const int cx = d.Left + x, cy = d.Top + y;
                    const int index = image.RasterBits[y * d.Width + x];
                    // A frame may reach over the screen's edge and a pixel may name a colour
                    // beyond the palette's end; skipping both keeps the reads and writes inside
                    // their arrays. With no palette at all the loop does not run and the frame
                    // repeats the canvas.
                    if (cx >= w || cy >= h || index == control.TransparentColor || index >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[index];
                    const size_t at = static_cast<size_t>((cy * w + cx) * 3);
                    canvas[at] = static_cast<char>(c.Red);
                    canvas[at + 1] = static_cast<char>(c.Green);
                    canvas[at + 2] = static_cast<char>(c.Blue);
                }
            }
            out.rgb.push_back(canvas);
        }
        // The encoder wants even sides: an odd last column or row is left out.
        out.width = w & ~1;
        out.height = h & ~1;
        if (out.width != w || out.height != h) {
            for (std::string& frame : out.rgb) {
                std::string cropped;
                cropped.reserve(static_cast<size_t>(out.width * out.height * 3));
                // Rows are still found by the old width. For a picture 101 wide, row 1 starts at
                // byte 303 and 300 bytes of it are kept.
                for (int y = 0; y < out.height; ++y) cropped.append(frame, static_cast<size_t>(y * w * 3), static_cast<size_t>(out.width * 3));
                frame = std::move(cropped);
            }
        }
        // A side of one pixel was cut to zero above, and such a picture cannot be encoded.
        if (out.width < 2 || out.height < 2) out = Frames{};
    }
    DGifCloseFile(file, &error);
    return out;
}

// Writes the frames as a GIF that loops, each shown for the same delay in hundredths of a second.
// Returns an empty string when there are no frames or any write fails.
std::string gif(const Frames& frames, int delayCentiseconds) {
    if (frames.rgb.empty()) return {};
    std::string out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, [](GifFileType* f, const GifByteType* data, int length) {
        // Appends to the string the file was opened with, and reports the full length, since
        // giflib takes a smaller count for a failed write.
        static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        return length;
    }, &error);
    if (!file) return {};
    // A fixed palette of 3 bits red, 3 green, 2 blue: no quantiser needed, and every frame shares it.
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = static_cast<GifByteType>(((i >> 5) & 7) * 255 / 7);
        colours[i].Green = static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7);
        colours[i].Blue = static_cast<GifByteType>((i & 3) * 255 / 3);
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    // Has to come before the screen description, which is written together with the version; the
    // looping and delay extensions belong to GIF89a.
    EGifSetGifVersion(file, true);
    bool ok = EGifPutScreenDesc(file, frames.width, frames.height, 8, 0, map) == GIF_OK;
    // The application extension that makes players loop: NETSCAPE2.0, sub-block 1, count 0 (for ever).
    const GifByteType loop[3] = {1, 0, 0};
    // From here on the first failure makes ok false and the remaining writes are skipped, yet
    // control still reaches the close and the freeing of the palette below.
    ok = ok && EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(file, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(file) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(frames.width));
    for (const std::string& rgb : frames.rgb) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = ok && EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        ok = ok && EGifPutImageDesc(file, 0, 0, frames.width, frames.height, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < frames.height; ++y) {
            for (int x = 0; x < frames.width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * frames.width + x) * 3;
                // Packs the top bits of each channel into the palette's index, laid out as the
                // table above. The colour 200, 100, 50 gives 6, 3 and 0, so index 6 * 32 + 3 * 4 +
                // 0 = 204, which the palette shows as 218, 109, 0.
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
            }
            ok = EGifPutLine(file, line.data(), frames.width) == GIF_OK;
        }
    }
    // The close stands first in the condition so that it runs after a failure too. It also writes
    // the end of the file, so its own result counts.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : std::string();
}

// Encodes each frame as one H.264 sample and gathers what the MP4 boxes need. Both sides must be
// even, as draw() and fromGif() leave them. Returns nullopt without frames, with an fps of zero or
// less, or when the encoder fails on any frame.
std::optional<Encoded> encode(const Frames& frames, int fps) {
    if (frames.rgb.empty() || fps <= 0) return std::nullopt;
    const int w = frames.width, h = frames.height;
    ISVCEncoder* encoder = nullptr;
    if (WelsCreateSVCEncoder(&encoder) != 0 || !encoder) return std::nullopt;
    int quiet = WELS_LOG_QUIET;  // the encoder would write notes to stderr
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
    SEncParamExt param;
    encoder->GetDefaultParams(&param);
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.fMaxFrameRate = static_cast<float>(fps);
    param.iPicWidth = w;
    param.iPicHeight = h;
    param.iTargetBitrate = 800000;
    param.iRCMode = RC_QUALITY_MODE;
    param.bEnableFrameSkip = false;  // one sample a frame keeps the timing table a single entry
    param.iSpatialLayerNum = 1;
    param.iTemporalLayerNum = 1;
    // Counted in frames: a key frame is asked for every two seconds, so every 20 frames at 10 a
    // second.
    param.uiIntraPeriod = static_cast<unsigned int>(fps * 2);
    param.iMultipleThreadIdc = 1;
    // Every key frame repeats the same parameter sets, so the one set in the sample description
    // serves them all.
    param.eSpsPpsIdStrategy = CONSTANT_ID;
    param.sSpatialLayers[0].iVideoWidth = w;
    param.sSpatialLayers[0].iVideoHeight = h;
    param.sSpatialLayers[0].fFrameRate = static_cast<float>(fps);
    param.sSpatialLayers[0].iSpatialBitrate = param.iTargetBitrate;
    param.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    Encoded e;
    e.width = w;
    e.height = h;
    e.fps = fps;
    std::string& sps = e.sps;
    std::string& pps = e.pps;
    bool ok = encoder->InitializeExt(&param) == 0;
    if (ok) {
        int format = videoFormatI420;
        encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    }
    // The brightness plane and then two colour planes of a quarter its size, one after the other:
    // 320 by 240 takes 76800 + 19200 + 19200 = 115200 bytes. The buffer is filled anew for each
    // frame.
    std::vector<unsigned char> yuv(static_cast<size_t>(w * h * 3 / 2));
    for (size_t f = 0; ok && f < frames.rgb.size(); ++f) {
        // RGB to I420 (BT.601, studio range), chroma from the top-left pixel of each 2x2 block.
        const auto* rgb = reinterpret_cast<const unsigned char*>(frames.rgb[f].data());
        unsigned char* yPlane = yuv.data();
        unsigned char* uPlane = yPlane + w * h;
        unsigned char* vPlane = uPlane + (w / 2) * (h / 2);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = rgb + (y * w + x) * 3;
                const int r = p[0], g = p[1], b = p[2];
                // Integer arithmetic in 256ths, with 128 added for rounding. White gives (220 *
                // 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16. For any grey the colour
                // weights cancel out and both colour values are 128.
                yPlane[y * w + x] = static_cast<unsigned char>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                if (y % 2 == 0 && x % 2 == 0) {
                    const int at = (y / 2) * (w / 2) + x / 2;
                    uPlane[at] = static_cast<unsigned char>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                    vPlane[at] = static_cast<unsigned char>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                }
            }
        }
        SSourcePicture picture{};
        picture.iColorFormat = videoFormatI420;
        picture.iPicWidth = w;
        picture.iPicHeight = h;
        picture.iStride[0] = w;
        picture.iStride[1] = picture.iStride[2] = w / 2;
        picture.pData[0] = yPlane;
        picture.pData[1] = uPlane;
        picture.pData[2] = vPlane;
        picture.uiTimeStamp = static_cast<long long>(f * 1000 / static_cast<size_t>(fps));
        SFrameBSInfo info{};
        // A skipped frame counts as a failure, since every input frame must become a sample of
        // equal length for the timing to hold. The break leads to the shared clean-up, so the
        // encoder is released here as well.
        if (encoder->EncodeFrame(&picture, &info) != cmResultSuccess || info.eFrameType == videoFrameTypeSkip) {
            ok = false;
            break;
        }
        std::string sample;
        for (int l = 0; l < info.iLayerNum; ++l) {
            const SLayerBSInfo& layer = info.sLayerInfo[l];
            size_t length = 0;
            // The layer's units lie one after another in its buffer, start codes included, so the
            // sum of their lengths is the size to split.
            for (int n = 0; n < layer.iNalCount; ++n) length += static_cast<size_t>(layer.pNalLengthInByte[n]);
            for (Nal& nal : splitNals(layer.pBsBuf, length)) {
                // The parameter sets (types 7 and 8) go into the sample description, so the first
                // of each is kept and repeats are dropped. Access unit delimiters (type 9) are
                // left out, and all other units join the sample.
                if (nal.type == 7) {
                    if (sps.empty()) sps = nal.bytes;
                } else if (nal.type == 8) {
                    if (pps.empty()) pps = nal.bytes;
                } else if (nal.type != 9) {
                    sample += lengthPrefixed(nal.bytes);
                }
            }
        }
        // Sample numbers in MP4 count from 1: key frames at f = 0 and f = 20 are noted as 1 and
        // 21.
        if (info.eFrameType == videoFrameTypeIDR) e.sync.push_back(static_cast<uint32_t>(f + 1));
        e.samples.push_back(std::move(sample));
    }
    encoder->Uninitialize();
    WelsDestroySVCEncoder(encoder);
    // moov() reads bytes 1 to 3 of the SPS, so a shorter one is refused here.
    if (!ok || sps.size() < 4 || pps.empty()) return std::nullopt;
    return e;
}

// Lays out ftyp, moov and mdat in that order, so a player has the whole index before the first
// picture data.
std::string mp4(const Encoded& e) {
    Box ftyp("ftyp");
    ftyp.bytes("isom").u32(0x200).bytes("isom").bytes("iso2").bytes("avc1").bytes("mp41");
    const std::string head = ftyp.done();
    // The chunk offset does not change the size of the boxes, so one trial run finds it.
    const size_t moovSize = moov(e, 0, false).size();
    // The first sample lies behind both boxes and the eight-byte header of mdat. With the 32 bytes
    // of ftyp and, say, a moov of 700, the offset is 32 + 700 + 8 = 740.
    return head + moov(e, static_cast<uint32_t>(head.size() + moovSize + 8), false) + mdat(e);
}

// Encodes and packs in one step; an empty string means the encoding failed.
std::string mp4(const Frames& frames, int fps) {
    auto e = encode(frames, fps);
    return e ? mp4(*e) : std::string();
}

// Makes the three parts of a stream: the init section with the track's description, one segment
// with all samples, and the playlist naming both. All three are empty when the encoding fails.
Hls hls(const Frames& frames, int fps) {
    auto e = encode(frames, fps);
    if (!e) return {};
    Hls out;
    Box ftyp("ftyp");
    ftyp.bytes("iso6").u32(0).bytes("iso6").bytes("isom").bytes("avc1").bytes("dash");
    out.init = ftyp.done() + moov(*e, 0, true);

    // One fragment with every sample: durations, sizes and key-frame flags in the run.
    const auto count = static_cast<uint32_t>(e->samples.size());
    // Builds the moof box for a given distance from its own start to the first sample. The offset
    // always takes four bytes, so a trial run with 0 has the final size; the real call then adds 8
    // for the header of mdat.
    auto fragment = [&](uint32_t dataOffset) {
        Box mfhd("mfhd");
        mfhd.full(0, 0).u32(1);
        Box tfhd("tfhd");
        tfhd.full(0, 0x020000).u32(1);  // the base offset is the fragment's own start
        Box tfdt("tfdt");
        tfdt.full(1, 0).u32(0).u32(0);
        Box trun("trun");
        trun.full(0, 0x000701).u32(count).u32(dataOffset);  // data offset; duration, size and flags a sample
        size_t next = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Walks the key-frame list alongside the samples, which works because the list is in
            // rising order and counts from 1. With 1 and 21 in it, i = 0 and i = 20 are marked as
            // key frames.
            const bool key = next < e->sync.size() && e->sync[next] == i + 1;
            if (key) ++next;
            trun.u32(1000).u32(static_cast<uint32_t>(e->samples[i].size())).u32(key ? 0x02000000 : 0x01010000);
        }
        Box traf("traf");
        traf.child(tfhd).child(tfdt).child(trun);
        Box moof("moof");
        moof.child(mfhd).child(traf);
        return moof.done();
    };
    const size_t moofSize = fragment(0).size();
    out.segment = fragment(static_cast<uint32_t>(moofSize + 8)) + mdat(*e);

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(count) / fps);
    // Rounded up, because HLS does not allow a segment longer than the target. 25 frames at 10 a
    // second give a length of 2.500 and a target of 3.
    const int target = static_cast<int>(std::ceil(double(count) / fps));
    // The names are relative to the playlist, so the init section and the segment have to be
    // reachable beside it as init.mp4 and seg0.m4s.
    out.playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:" + std::to_string(target) +
                   "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-SEGMENTS\n"
                   "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:" + seconds + ",\nseg0.m4s\n#EXT-X-ENDLIST\n";
    return out;
}

}  // namespace sandbox::animation
