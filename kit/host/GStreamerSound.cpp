#include "kit/host/GStreamerSound.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "kit/foundation/RunLoop.h"

namespace kit::host {

namespace {

// Alert sounds are short; more than a few at once is a burst nobody wants to hear out.
constexpr int kMostAtOnce = 4;
std::atomic<int> g_playing{0};

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
uint16_t be16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }

// The samples of an uncompressed AIFF file, as they are stored (big-endian, interleaved).
struct AiffPcm {
    int channels = 0, bits = 0, rate = 0;
    std::string samples;
};

std::optional<AiffPcm> readAiff(const std::string& bytes) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "AIFF") != 0) return std::nullopt;
    AiffPcm pcm;
    bool common = false, sound = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = be32(bytes, at + 4), body = at + 8;
        if (size > bytes.size() - body) return std::nullopt;
        if (id == "COMM" && size >= 18) {
            pcm.channels = be16(bytes, body);
            pcm.bits = be16(bytes, body + 6);
            // The rate is an 80-bit extended float: a 15-bit exponent and a 64-bit mantissa.
            const int exponent = (be16(bytes, body + 8) & 0x7FFF) - 16383 - 63;
            const uint64_t mantissa = uint64_t(be32(bytes, body + 10)) << 32 | be32(bytes, body + 14);
            const double rate = std::ldexp(double(mantissa), exponent);
            if (!(rate >= 1000 && rate <= 384000)) return std::nullopt;
            pcm.rate = int(std::lround(rate));
            common = true;
        } else if (id == "SSND" && size >= 8) {
            const size_t offset = be32(bytes, body);
            if (offset > size - 8) return std::nullopt;
            pcm.samples = bytes.substr(body + 8 + offset, size - 8 - offset);
            sound = true;
        }
        at = body + size + (size & 1);
    }
    const bool known = pcm.bits == 8 || pcm.bits == 16 || pcm.bits == 24 || pcm.bits == 32;
    if (!common || !sound || !known || pcm.channels < 1 || pcm.channels > 8) return std::nullopt;
    const size_t frame = size_t(pcm.channels) * (pcm.bits / 8);
    pcm.samples.resize(pcm.samples.size() / frame * frame);
    if (pcm.samples.empty()) return std::nullopt;
    return pcm;
}

// The source of an AIFF file's sound: its samples handed to the pipeline at once (GStreamer's own
// plugins here have no AIFF reader).
GstElement* aiffSource(const AiffPcm& pcm) {
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    if (!source) return nullptr;
    const std::string format = pcm.bits == 8 ? "S8" : "S" + std::to_string(pcm.bits) + "BE";
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format.c_str(), "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, pcm.rate, "channels", G_TYPE_INT,
                                        pcm.channels, nullptr);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(caps);
    GstBuffer* buffer = gst_buffer_new_memdup(pcm.samples.data(), pcm.samples.size());
    const uint64_t frames = pcm.samples.size() / (size_t(pcm.channels) * (pcm.bits / 8));
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, uint64_t(pcm.rate));
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    return source;
}

}  // namespace

bool playSoundFile(const std::string& path, const std::string& sink, std::function<void(bool)> done) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    if (g_playing.fetch_add(1) >= kMostAtOnce) {
        --g_playing;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // AIFF and WAVE, read by GStreamer's own elements: the libav readers leak a little of every
    // file they open, and the app's sounds are all uncompressed.
    const auto pcm = readAiff(bytes);
    const bool wave = bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
    if (!pcm && !wave) {
        --g_playing;
        return false;
    }
    // The file goes in as a property, never through a pipeline description, so no name can change
    // what the pipeline is: source ! convert ! resample ! output, where the source is the AIFF
    // file's samples or the WAVE file through its parser.
    GstElement* player = gst_pipeline_new(nullptr);
    GstElement* source = pcm ? aiffSource(*pcm) : gst_element_factory_make("filesrc", nullptr);
    GstElement* parser = pcm ? nullptr : gst_element_factory_make("wavparse", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* output = gst_element_factory_make(sink.c_str(), nullptr);
    if (!player || !source || (!pcm && !parser) || !convert || !resample || !output) {
        for (GstElement* e : {source, parser, convert, resample, output})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        if (player) gst_object_unref(player);
        --g_playing;
        return false;
    }
    gst_bin_add_many(GST_BIN(player), source, convert, resample, output, nullptr);
    if (parser) {
        g_object_set(source, "location", path.c_str(), nullptr);
        gst_bin_add(GST_BIN(player), parser);
        gst_element_link_many(source, parser, convert, resample, output, nullptr);
    } else {
        gst_element_link_many(source, convert, resample, output, nullptr);
    }
    if (gst_element_set_state(player, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(player, GST_STATE_NULL);
        gst_object_unref(player);
        --g_playing;
        return false;
    }
    std::thread([player, done = std::move(done)] {
        GstBus* bus = gst_element_get_bus(player);
        GstMessage* msg = gst_bus_timed_pop_filtered(bus, 15 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool played = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (msg) gst_message_unref(msg);
        gst_object_unref(bus);
        gst_element_set_state(player, GST_STATE_NULL);
        gst_object_unref(player);
        --g_playing;
        if (done) RunLoop::main().post([done, played] { done(played); });
    }).detach();
    return true;
}

SystemSound::Player gstreamerSoundPlayer() {
    return [](const std::string& path) { playSoundFile(path); };
}

}  // namespace kit::host
