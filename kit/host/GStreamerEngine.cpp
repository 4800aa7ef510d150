#include "kit/host/GStreamerEngine.h"

#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstring>
#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/media/MediaPlayer.h"

namespace kit::host {

namespace {

class GStreamerEngine final : public MediaEngine {
public:
    explicit GStreamerEngine(MediaPlayer& player) : m_alive(std::make_shared<Alive>()) {
        m_alive->player = &player;
        m_playbin = gst_element_factory_make("playbin", nullptr);
        if (!m_playbin) return;
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA");
        g_object_set(sink, "caps", caps, "max-buffers", 2, "drop", TRUE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GStreamerEngine::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::weak_ptr<Alive>(m_alive),
                                   [](gpointer p) { delete static_cast<std::weak_ptr<Alive>*>(p); });
        g_object_set(m_playbin, "video-sink", sink, nullptr);
        GstBus* bus = gst_element_get_bus(m_playbin);
        m_watch = gst_bus_add_watch_full(bus, G_PRIORITY_DEFAULT, &GStreamerEngine::onMessage,
                                         new std::weak_ptr<Alive>(m_alive),
                                         [](gpointer p) { delete static_cast<std::weak_ptr<Alive>*>(p); });
        gst_object_unref(bus);
    }
    ~GStreamerEngine() override {
        m_alive->player = nullptr;
        if (m_watch) g_source_remove(m_watch);
        if (m_playbin) {
            gst_element_set_state(m_playbin, GST_STATE_NULL);
            gst_object_unref(m_playbin);
        }
    }

    void load(const std::string& url) override {
        if (!m_playbin) return;
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        m_alive->prerolled = false;
        if (url.empty()) return;
        g_object_set(m_playbin, "uri", url.c_str(), nullptr);
        // Paused prerolls the first picture; the bus says when the item is ready.
        gst_element_set_state(m_playbin, GST_STATE_PAUSED);
    }
    void play() override {
        if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    }
    void pause() override {
        if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_PAUSED);
    }
    void seekToStart() override {
        if (m_playbin)
            gst_element_seek_simple(m_playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    void setMuted(bool muted) override {
        if (m_playbin) g_object_set(m_playbin, "mute", muted ? TRUE : FALSE, nullptr);
    }

private:
    struct Alive {
        MediaPlayer* player = nullptr;  // main thread only
        bool prerolled = false;
    };

    // Streaming thread: the picture is copied and handed to the main thread.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0, h = 0;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 && h > 0 &&
            buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            unsigned char* out = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const size_t inStride = map.size / size_t(h);
            for (int y = 0; y < h; ++y)
                std::memcpy(out + size_t(y) * stride, map.data + size_t(y) * inStride, std::min<size_t>(size_t(w) * 4, inStride));
            cairo_surface_mark_dirty(surface);
            gst_buffer_unmap(buffer, &map);
            auto image = Image::fromSurface(surface);
            cairo_surface_destroy(surface);
            std::weak_ptr<Alive> weak = *static_cast<std::weak_ptr<Alive>*>(data);
            RunLoop::main().post([weak, image] {
                if (auto a = weak.lock(); a && a->player) a->player->engineFrame(image);
            });
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Main context (the main thread): readiness, the end of the item, failures.
    static gboolean onMessage(GstBus*, GstMessage* message, gpointer data) {
        auto alive = static_cast<std::weak_ptr<Alive>*>(data)->lock();
        if (!alive || !alive->player) return TRUE;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE:
            if (!alive->prerolled) {
                alive->prerolled = true;
                alive->player->engineReady();
            }
            break;
        case GST_MESSAGE_EOS: alive->player->engineEnded(); break;
        case GST_MESSAGE_ERROR: alive->player->engineFailed(); break;
        default: break;
        }
        return TRUE;
    }

    std::shared_ptr<Alive> m_alive;
    GstElement* m_playbin = nullptr;
    guint m_watch = 0;
};

}  // namespace

MediaPlayer::EngineFactory gstreamerEngineFactory() {
    // Initialising GStreamer reads its plugin registry (and scans the plugins when that is missing or
    // stale): that waits for the first player rather than holding up the launch.
    return [](MediaPlayer& player) -> std::unique_ptr<MediaEngine> {
        gst_init(nullptr, nullptr);
        return std::make_unique<GStreamerEngine>(player);
    };
}

void installGStreamerEngine() { MediaPlayer::setEngineFactory(gstreamerEngineFactory()); }

}  // namespace kit::host
