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
        // The pictures go through a sink of our own: the decoded picture is cut to the part the view
        // shows, then converted and scaled in one pass to the view's pixels. Without a box, or before
        // the item's shape is known, nothing is cut and the pictures keep their own size.
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        m_alive->sink = sink;
        g_object_set(sink, "max-buffers", 2, "drop", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GStreamerEngine::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::weak_ptr<Alive>(m_alive),
                                   [](gpointer p) { delete static_cast<std::weak_ptr<Alive>*>(p); });
        GstElement* crop = gst_element_factory_make("videocrop", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvertscale", nullptr);
        if (crop && convert) {
            // Rounding the cut to whole pixels may leave its shape a fraction of a pixel off the box's:
            // stretched that little, not given a border.
            g_object_set(convert, "add-borders", FALSE, nullptr);
            GstElement* bin = gst_bin_new(nullptr);
            gst_bin_add_many(GST_BIN(bin), crop, convert, sink, nullptr);
            gst_element_link_many(crop, convert, sink, nullptr);
            GstPad* pad = gst_element_get_static_pad(crop, "sink");
            gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
            // The cut and the size are settled as the decoded picture's shape comes in, before the
            // elements after it agree on theirs: changed later, the converter went on with the old shape.
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &GStreamerEngine::onEvent,
                              new std::weak_ptr<Alive>(m_alive), [](gpointer p) { delete static_cast<std::weak_ptr<Alive>*>(p); });
            gst_object_unref(pad);
            m_alive->crop = crop;
            sink = bin;
        } else {
            if (crop) gst_object_unref(crop);
            if (convert) gst_object_unref(convert);
        }
        m_alive->apply({}, {});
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
        m_alive->resumeAt = -1;
        m_playing = false;
        // Another item may have another shape: nothing is asked of it until it is known.
        m_alive->apply({}, {});
        if (url.empty()) return;
        g_object_set(m_playbin, "uri", url.c_str(), nullptr);
        // Paused prerolls the first picture; the bus says when the item is ready.
        gst_element_set_state(m_playbin, GST_STATE_PAUSED);
    }
    void play() override {
        m_playing = true;
        if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    }
    void pause() override {
        m_playing = false;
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
        bool redo = false;
        {
            std::lock_guard lock(m_alive->lock);
            m_alive->target = target;
            redo = m_alive->crop && m_alive->shape.width > 0 && Alive::fitting(m_alive->shape, target) != m_alive->applied;
        }
        // The item's shape has come already: it comes again, through the new cut and size, when the
        // pipeline goes back to ready and prerolls anew, and playing resumes where it was.
        if (!redo || !m_playbin) return;
        gint64 position = -1;
        if (!gst_element_query_position(m_playbin, GST_FORMAT_TIME, &position)) position = -1;
        gst_element_set_state(m_playbin, GST_STATE_READY);
        // Asking nothing of its shape, or what is before the cut would scale it to the old box.
        m_alive->apply({}, {});
        m_alive->resumeAt = position;
        gst_element_set_state(m_playbin, m_playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    }

private:
    struct Shape {
        int width = 0, height = 0;  // stored pixels
        double pixelAspect = 1;
        bool operator==(const Shape&) const = default;
    };
    // What is done to the pictures: the cut (in stored pixels) and the size they are scaled to (0 x 0:
    // their own).
    struct Fitting {
        int left = 0, right = 0, top = 0, bottom = 0;
        int width = 0, height = 0;
        bool operator==(const Fitting&) const = default;
    };

    struct Alive {
        MediaPlayer* player = nullptr;  // main thread only
        GStreamerEngine* engine = nullptr;  // main thread only
        bool prerolled = false;  // main thread only
        gint64 resumeAt = -1;    // main thread only: where to go once prerolled again
        GstElement* crop = nullptr;  // owned by the playbin; null when the elements are missing
        GstElement* sink = nullptr;  // owned by the playbin
        std::mutex lock;  // the rest, for the main and the streaming thread
        FrameTarget target;
        Shape shape;  // of the item's decoded pictures, once known
        Fitting applied{-1};

        // Aspect fill keeps the middle of the picture in the box's shape and scales it to the box;
        // aspect fit scales the whole picture to fit in the box.
        static Fitting fitting(const Shape& shape, const FrameTarget& target) {
            if (target.empty() || shape.width <= 0 || shape.height <= 0) return {};
            const double shownWidth = shape.width * shape.pixelAspect, boxAspect = double(target.width) / target.height;
            Fitting f;
            if (target.fill) {
                if (shownWidth / shape.height > boxAspect) {
                    const int kept = std::clamp(int(std::lround(shape.height * boxAspect / shape.pixelAspect)), 1, shape.width);
                    f.left = (shape.width - kept) / 2, f.right = shape.width - kept - f.left;
                } else {
                    const int kept = std::clamp(int(std::lround(shownWidth / boxAspect)), 1, shape.height);
                    f.top = (shape.height - kept) / 2, f.bottom = shape.height - kept - f.top;
                }
                f.width = target.width, f.height = target.height;
            } else {
                const double scale = std::min(target.width / shownWidth, double(target.height) / shape.height);
                f.width = std::clamp(int(std::lround(shownWidth * scale)), 1, target.width);
                f.height = std::clamp(int(std::lround(shape.height * scale)), 1, target.height);
            }
            return f;
        }
        // Any thread, before the pictures of that shape flow.
        void apply(const Shape& newShape, const FrameTarget& forTarget) {
            Fitting f;
            {
                std::lock_guard guard(lock);
                shape = newShape;
                f = crop ? fitting(newShape, forTarget) : Fitting{};
                if (f == applied) return;
                applied = f;
            }
            if (crop) g_object_set(crop, "left", f.left, "right", f.right, "top", f.top, "bottom", f.bottom, nullptr);
            std::string text = "video/x-raw,format=BGRA";
            if (f.width > 0) text += ",pixel-aspect-ratio=1/1,width=" + std::to_string(f.width) + ",height=" + std::to_string(f.height);
            GstCaps* caps = gst_caps_from_string(text.c_str());
            g_object_set(sink, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
    };

    // Streaming thread: the decoded picture's shape, on its way to the cut.
    static GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        auto alive = static_cast<std::weak_ptr<Alive>*>(data)->lock();
        if (!alive) return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        Shape shape;
        int parN = 1, parD = 1;
        if (!s || !gst_structure_get_int(s, "width", &shape.width) || !gst_structure_get_int(s, "height", &shape.height))
            shape = {};
        if (s && gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) && parN > 0 && parD > 0)
            shape.pixelAspect = double(parN) / parD;
        FrameTarget target;
        {
            std::lock_guard lock(alive->lock);
            target = alive->target;
        }
        alive->apply(shape, target);
        return GST_PAD_PROBE_OK;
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
            } else if (alive->resumeAt > 0 && alive->engine) {
                const gint64 at = alive->resumeAt;
                alive->resumeAt = -1;
                gst_element_seek_simple(alive->engine->m_playbin, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), at);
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
    bool m_playing = false;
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
