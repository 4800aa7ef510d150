#include "kit/host/GStreamerEngine.h"

#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/media/MediaPlayer.h"

namespace kit::host {

namespace {

class GStreamerEngine final : public MediaEngine {
public:
    explicit GStreamerEngine(MediaPlayer& player) : m_alive(std::make_shared<Alive>()) {
        m_alive->player = &player;
        m_alive->engine = this;
        m_playbin = gst_element_factory_make("playbin", nullptr);
        if (!m_playbin) return;
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        m_sink = sink;
        g_object_set(sink, "max-buffers", 2, "drop", TRUE, nullptr);
        setSinkCaps(nullptr, 0);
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
        m_alive->engine = nullptr;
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
        // Another item may have another shape: it comes at its own size until it has prerolled.
        setSinkCaps(nullptr, 0);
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
    void setFrameTarget(FrameTarget target) override {
        {
            std::lock_guard lock(m_alive->lock);
            m_alive->target = target;
        }
        if (m_alive->prerolled) scaleToTarget();
    }

private:
    struct Alive {
        MediaPlayer* player = nullptr;  // main thread only
        bool prerolled = false;         // main thread only
        GStreamerEngine* engine = nullptr;  // main thread only
        std::mutex lock;
        FrameTarget target;  // under the lock: the streaming thread cuts pictures to it
    };

    // The pictures scaled by the pipeline (its converter scales as well as converts) to the target:
    // the side that binds is pinned to the box and the other follows the item's shape, so that no
    // rounding ever stretches the picture or adds a border. A covering picture is cut to the box as it
    // arrives. Without a target, or before the item's shape is known, pictures keep their own size.
    void scaleToTarget() {
        FrameTarget target;
        {
            std::lock_guard lock(m_alive->lock);
            target = m_alive->target;
        }
        double width = 0, height = 0;
        if (!target.empty() && !videoSize(width, height)) return;
        if (target.empty()) return setSinkCaps(nullptr, 0);
        const double sx = target.width / width, sy = target.height / height;
        const bool byWidth = target.fill ? sx >= sy : sx <= sy;
        setSinkCaps(byWidth ? "width" : "height", byWidth ? target.width : target.height);
    }

    // The item's picture size as shown (its pixels' own shape applied).
    bool videoSize(double& width, double& height) {
        GstPad* pad = nullptr;
        g_signal_emit_by_name(m_playbin, "get-video-pad", 0, &pad);
        if (!pad) return false;
        GstCaps* caps = gst_pad_get_current_caps(pad);
        gst_object_unref(pad);
        if (!caps) return false;
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        int w = 0, h = 0, parN = 1, parD = 1;
        const bool known = gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 && h > 0;
        if (!gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) || parN <= 0 || parD <= 0) parN = parD = 1;
        gst_caps_unref(caps);
        width = double(w) * parN / parD, height = h;
        return known;
    }

    // BGRA pictures, with one side pinned (`side` "width" or "height") and square pixels, or as they
    // come (null). Upstream is asked to agree again only when the caps change.
    void setSinkCaps(const char* side, int pixels) {
        std::string text = "video/x-raw,format=BGRA";
        if (side) text += std::string(",pixel-aspect-ratio=1/1,") + side + "=" + std::to_string(pixels);
        if (text == m_sinkCaps) return;
        m_sinkCaps = text;
        GstCaps* caps = gst_caps_from_string(text.c_str());
        g_object_set(m_sink, "caps", caps, nullptr);
        gst_caps_unref(caps);
        if (GstPad* pad = gst_element_get_static_pad(m_sink, "sink")) {
            gst_pad_push_event(pad, gst_event_new_reconfigure());
            gst_object_unref(pad);
        }
    }

    // Streaming thread: the picture is copied and handed to the main thread.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0, h = 0;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        std::weak_ptr<Alive> weak = *static_cast<std::weak_ptr<Alive>*>(data);
        FrameTarget target;
        if (auto alive = weak.lock()) {
            std::lock_guard lock(alive->lock);
            target = alive->target;
        }
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 && h > 0 &&
            buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // A picture that covers the box with one side exactly its own is what aspect fill would show
            // of it at this size: only the box's centre is kept.
            int x0 = 0, y0 = 0, cw = w, ch = h;
            if (target.fill && w >= target.width && h >= target.height && (w == target.width || h == target.height)) {
                x0 = (w - target.width) / 2, y0 = (h - target.height) / 2;
                cw = target.width, ch = target.height;
            }
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
            unsigned char* out = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const size_t inStride = map.size / size_t(h);
            const size_t skip = size_t(x0) * 4, row = std::min<size_t>(size_t(cw) * 4, inStride > skip ? inStride - skip : 0);
            for (int y = 0; y < ch; ++y)
                std::memcpy(out + size_t(y) * stride, map.data + size_t(y + y0) * inStride + skip, row);
            cairo_surface_mark_dirty(surface);
            gst_buffer_unmap(buffer, &map);
            auto image = Image::fromSurface(surface);
            cairo_surface_destroy(surface);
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
                if (alive->engine) alive->engine->scaleToTarget();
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
    GstElement* m_sink = nullptr;  // owned by the playbin
    std::string m_sinkCaps;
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
