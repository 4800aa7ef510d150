/*
 * Records sound by running a GStreamer pipeline built from a text description, with one thread per
 * recording that reads the pipeline's bus. start() builds the pipeline and a fresh State shared
 * with that thread, which posts level readings, and an end nobody asked for, to the main run loop.
 * stop(), the destructor, a new start() and that posted end all pass through stopPipeline(), which
 * releases the pipeline.
 */
#include "kit/host/GStreamerRecorder.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>
#include <cstdio>
#include <thread>

#include "kit/foundation/RunLoop.h"

namespace kit::host {

// Held by the recorder, the bus thread and a posted end alike, so it outlives whichever lets go
// first. The atomics are what the two threads exchange: `stopping` goes in, the format comes out.
struct GStreamerRecorder::State {
    GstElement* pipeline = nullptr;
    std::thread bus;
    std::atomic<bool> stopping{false};
    std::atomic<int> sampleRate{0};
    std::atomic<int> channels{0};
};

namespace {

// A path as a quoted pipeline property.
std::string quoted(const std::string& s) {
    // Without the escapes a quote in the name would end the property early: a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One value per channel from a level message; empty when the field is missing or has another type,
// and entries that are not doubles are skipped.
std::vector<double> doubles(const GstStructure* s, const char* field) {
    std::vector<double> out;
    const GValue* list = gst_structure_get_value(s, field);
    if (!list) return out;
    // The level element still posts its readings as a GValueArray.
    if (!G_VALUE_HOLDS_BOXED(list) || std::string_view(G_VALUE_TYPE_NAME(list)) != "GValueArray") return out;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* array = static_cast<GValueArray*>(g_value_get_boxed(list));
    for (guint i = 0; array && i < array->n_values; ++i) {
        if (G_VALUE_HOLDS_DOUBLE(&array->values[i])) out.push_back(g_value_get_double(&array->values[i]));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

}  // namespace

std::shared_ptr<GStreamerRecorder> GStreamerRecorder::make(std::string source) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    return std::shared_ptr<GStreamerRecorder>(new GStreamerRecorder(std::move(source)));
}

GStreamerRecorder::~GStreamerRecorder() { stopPipeline(true); }

bool GStreamerRecorder::start(const std::string& path) {
    stopPipeline(true);
    std::remove(path.c_str());
    // The interval is in nanoseconds, so 100000000 gives a reading every 0.1 s. The bus thread
    // finds the level element by the name `meter`, and S16LE has to agree with the 16 bits
    // format() reports.
    const std::string description = (m_source.empty() ? std::string("autoaudiosrc") : m_source) +
                                    " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE"
                                    " ! level name=meter interval=100000000 post-messages=true"
                                    " ! wavenc ! filesink location=" + quoted(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse error can come with a partly built pipeline, so both are released.
    if (error) {
        std::fprintf(stderr, "Error: %s (recorder pipeline)\n", error->message);
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    auto state = std::make_shared<State>();
    state->pipeline = pipeline;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return false;
    }
    m_state = state;
    m_running = true;
    // Weak, so a running recording does not keep its recorder alive and the destructor can end it.
    std::weak_ptr<GStreamerRecorder> weak = shared_from_this();
    state->bus = std::thread([state, weak] {
        GstBus* bus = gst_element_get_bus(state->pipeline);
        bool failed = false;
        bool ended = false;
        std::optional<std::chrono::steady_clock::time_point> stopAsked;
        while (!ended) {
            if (state->stopping.load()) {
                // A source that never drains must not hold the stop up for long.
                const auto now = std::chrono::steady_clock::now();
                // Counted from the first pass that sees the flag. stop() waits in join()
                // meanwhile, so such a source can block it for a little over 3 s.
                if (!stopAsked) stopAsked = now;
                if (now - *stopAsked > std::chrono::seconds(3)) break;
            }
            // The 50 ms limit brings the loop back to look at `stopping` even when the bus is
            // silent.
            GstMessage* msg = gst_bus_timed_pop_filtered(
                bus, 50 * GST_MSECOND,
                static_cast<GstMessageType>(GST_MESSAGE_ELEMENT | GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (!msg) continue;
            switch (GST_MESSAGE_TYPE(msg)) {
            case GST_MESSAGE_ELEMENT: {
                const GstStructure* s = gst_message_get_structure(msg);
                if (s && gst_structure_has_name(s, "level")) {
                    // The format is known once the pipeline has negotiated it, so it is read from
                    // the level element's input. While the caps are missing the rate stays 0 and
                    // the next reading tries again.
                    if (state->sampleRate.load() == 0) {
                        if (GstElement* meter = gst_bin_get_by_name(GST_BIN(state->pipeline), "meter")) {
                            GstPad* pad = gst_element_get_static_pad(meter, "sink");
                            if (GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr) {
                                const GstStructure* c = gst_caps_get_structure(caps, 0);
                                int rate = 0, channels = 0;
                                gst_structure_get_int(c, "rate", &rate);
                                gst_structure_get_int(c, "channels", &channels);
                                state->sampleRate = rate;
                                state->channels = channels;
                                gst_caps_unref(caps);
                            }
                            if (pad) gst_object_unref(pad);
                            gst_object_unref(meter);
                        }
                    }
                    AudioLevels levels{doubles(s, "rms"), doubles(s, "peak")};
                    if (!state->stopping.load()) {
                        RunLoop::main().post([weak, levels] {
                            auto self = weak.lock();
                            if (self && self->m_running && self->m_levels) self->m_levels(levels);
                        });
                    }
                }
                break;
            }
            case GST_MESSAGE_ERROR: failed = true; [[fallthrough]];
            case GST_MESSAGE_EOS: ended = true; break;
            default: break;
            }
            gst_message_unref(msg);
        }
        gst_object_unref(bus);
        // A requested stop is finished by stopPipeline(), and m_end is not called for it.
        if (state->stopping.load()) return;
        // The source ran out (or failed): the recording ends by itself.
        RunLoop::main().post([weak, state, failed] {
            auto self = weak.lock();
            // A stop() or a new start() may have run between the post and this task; the states
            // then differ and the end is stale.
            if (!self || self->m_state != state) return;
            // Released before m_end runs, so the callback finds the recorder stopped and may start
            // it again.
            self->stopPipeline(false);
            if (self->m_end) self->m_end(failed);
        });
    });
    return true;
}

void GStreamerRecorder::stop() { stopPipeline(true); }

void GStreamerRecorder::stopPipeline(bool sendEos) {
    // Moving the state out first makes a second call do nothing.
    auto state = std::move(m_state);
    m_running = false;
    if (!state) return;
    // A recording that ended before its format was read keeps the earlier values, at first 44100
    // Hz and one channel.
    if (state->sampleRate.load() > 0) {
        m_sampleRate = state->sampleRate.load();
        m_channels = state->channels.load();
    }
    if (sendEos && state->bus.joinable()) {
        // Set before the event is sent, so the thread takes the resulting end of stream for a
        // requested one.
        state->stopping = true;
        // The end of stream lets the WAVE writer put the final sizes into the header.
        gst_element_send_event(state->pipeline, gst_event_new_eos());
    }
    if (state->bus.joinable()) {
        if (state->bus.get_id() == std::this_thread::get_id()) state->bus.detach();
        else state->bus.join();
    }
    // GStreamer wants an element in the NULL state before its last reference goes.
    gst_element_set_state(state->pipeline, GST_STATE_NULL);
    gst_object_unref(state->pipeline);
    state->pipeline = nullptr;
}

void installGStreamerRecorder() {
    AudioRecorder::setMaker([] { return std::static_pointer_cast<AudioRecorder>(GStreamerRecorder::make()); });
}

}  // namespace kit::host
