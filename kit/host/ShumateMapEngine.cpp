/*
 * Backs a map view with a libshumate map inside a GTK overlay, with a drawing area on top for the
 * view's own subviews. Control runs both ways: the map view pushes region, tile source and
 * annotations in, while changes of the viewport and taps come back through GLib signals to static
 * handlers that get the engine as their data pointer. Moves made by the engine itself are kept out
 * of that return path by a flag. Pin pictures become textures cached for the engine's life, and
 * markers are rebuilt from the map view's lists rather than patched.
 */
#include "kit/host/ShumateMapEngine.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <shumate/shumate.h>

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/host/NativeViews.h"
#include "kit/ui/Window.h"

namespace kit::host {

namespace {

// A moved map settles this long after the last change of its viewport: a drag, a wheel notch or the
// glide after a fling all change it in quick steps, and the delegate hears once at the end.
constexpr guint kSettleMilliseconds = 200;

// Marker layers centre a marker's widget on its place; a picture twice as tall as the tip's depth
// (its lower half empty) puts the tip there.
GdkTexture* textureCentredOn(cairo_surface_t* picture, double tipX, double tipY) {
    const int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    // Twice the distance from the tip to its farther edge, so nothing is cut off. A 30 by 40
    // picture with its tip at (15, 38) gives 30 by 76, and the picture is drawn at offset (0, 0)
    // with the tip at the new centre.
    const int w = static_cast<int>(std::ceil(2 * std::max(tipX, pw - tipX)));
    const int h = static_cast<int>(std::ceil(2 * std::max(tipY, ph - tipY)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Rounded to whole pixels, since a fractional offset would blur the picture.
    cairo_set_source_surface(cr, picture, std::round(w / 2.0 - tipX), std::round(h / 2.0 - tipY));
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing must reach the memory before it is read directly below.
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // g_bytes_new copies the pixels, which is why the surface can go before the texture is made.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride) * h);
    cairo_surface_destroy(surface);
    // Cairo's ARGB32 is premultiplied native-endian 32-bit: GDK's default memory format.
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, stride);
    g_bytes_unref(bytes);
    return texture;
}

// Drawn on the first call and shared by every engine from then on; the static keeps the reference,
// so callers must not release it.
GdkTexture* userDotTexture() {
    static GdkTexture* dot = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 36, 36);
        {
            CairoContext ctx(cairo_create(s));
            ctx.setFillColor(Color::rgb8(0, 122, 255, 50));
            ctx.fillEllipse({0, 0, 36, 36});
            ctx.setFillColor(Color::whiteColor());
            ctx.fillEllipse({10, 10, 16, 16});
            ctx.setFillColor(Color::rgb8(0, 122, 255));
            ctx.fillEllipse({12, 12, 12, 12});
        }
        // With the tip at (18, 18) of a 36 by 36 picture the size stays 36 by 36 and the offset is
        // zero: this only turns the surface into a texture.
        GdkTexture* t = textureCentredOn(s, 18, 18);
        cairo_surface_destroy(s);
        return t;
    }();
    return dot;
}

class ShumateMapEngine final : public MapEngine {
public:
    explicit ShumateMapEngine(MapView& view) : m_view(view) {
        m_root = gtk_overlay_new();
        // Takes over the new widget's floating reference, so the root outlives any parent it is
        // put in or taken from until the destructor lets go.
        g_object_ref_sink(m_root);
        m_map = shumate_map_new();
        shumate_map_set_animate_zoom(m_map, FALSE);
        m_viewport = shumate_map_get_viewport(m_map);
        shumate_viewport_set_min_zoom_level(m_viewport, static_cast<guint>(MapView::kMinZoom));
        shumate_viewport_set_max_zoom_level(m_viewport, static_cast<guint>(MapView::kMaxZoom));
        gtk_overlay_set_child(GTK_OVERLAY(m_root), GTK_WIDGET(m_map));
        m_markers = shumate_marker_layer_new(m_viewport);
        shumate_map_add_layer(m_map, SHUMATE_LAYER(m_markers));

        // The map view's own subviews, drawn over the map; input passes through to the map.
        m_overlay = gtk_drawing_area_new();
        // The drawing area covers the map and would otherwise take the pointer events meant for
        // it.
        gtk_widget_set_can_target(m_overlay, FALSE);
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_overlay), drawOverlay, this, nullptr);
        gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_overlay);

        // A tap (press and release without a drag) goes to the kit views under it: a pin, the
        // callout's button, a control laid over the map. The map's own drag cancels the click.
        GtkGesture* click = gtk_gesture_click_new();
        // Capture runs from the root down, so the click sees events before the map's own gestures
        // do.
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
        g_signal_connect(click, "released", G_CALLBACK(onReleased), this);
        gtk_widget_add_controller(m_root, GTK_EVENT_CONTROLLER(click));

        for (const char* signal : {"notify::latitude", "notify::longitude", "notify::zoom-level"})
            g_signal_connect(m_viewport, signal, G_CALLBACK(onViewportChanged), this);
        registerNativeView(&m_view, m_root);
    }

    ~ShumateMapEngine() override {
        // The timer and the signal handlers hold a bare pointer to this engine. Both go first,
        // while the root still keeps the viewport alive.
        if (m_settleTimer) g_source_remove(m_settleTimer);
        g_signal_handlers_disconnect_by_data(m_viewport, this);
        unregisterNativeView(m_root);
        g_object_unref(m_root);
        for (auto& [key, texture] : m_pins) g_object_unref(texture);
    }

    void showRegion(Coordinate2D center, double zoom) override {
        // Property notifications arrive inside these setters. Without the flag, a region set by
        // the map view would be reported back to it as a move and start the settle timer.
        m_applying = true;
        shumate_viewport_set_zoom_level(m_viewport, zoom);
        shumate_map_center_on(m_map, center.latitude, center.longitude);
        m_applying = false;
    }

    void setTileSource(const std::string& url) override {
        if (url == m_url) return;
        m_url = url;
        if (m_tiles) shumate_map_remove_layer(m_map, SHUMATE_LAYER(m_tiles));
        // The map held the layer, so the pointer is dropped at once; null also stands for having
        // no tile layer when the template is empty.
        m_tiles = nullptr;
        if (url.empty()) return;
        // The source's id names its folder in libshumate's tile cache: one plain name per template and style.
        std::string id = "corvana-";
        // For example, "tiles/{z}.png" gives "corvana-tiles__z__png". The cast matters because
        // isalnum is undefined for negative char values.
        for (char c : url) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        ShumateRasterRenderer* source = shumate_raster_renderer_new_full_from_url(
            id.c_str(), "Map", "", "", 0, static_cast<guint>(MapView::kMaxZoom), 256, SHUMATE_MAP_PROJECTION_MERCATOR,
            url.c_str());
        // The viewport needs a source's tile size and projection to convert between coordinates
        // and pixels.
        shumate_viewport_set_reference_map_source(m_viewport, SHUMATE_MAP_SOURCE(source));
        m_tiles = shumate_map_layer_new(SHUMATE_MAP_SOURCE(source), m_viewport);
        shumate_map_insert_layer_behind(m_map, SHUMATE_LAYER(m_tiles), SHUMATE_LAYER(m_markers));
        // The layer and the viewport keep their own references; this drops the one from creation.
        g_object_unref(source);
    }

    void annotationsChanged() override {
        shumate_marker_layer_remove_all(m_markers);
        if (m_view.showsUserLocation() && m_view.userLocation())
            addMarker(*m_view.userLocation(), GDK_PAINTABLE(userDotTexture()));
        const auto selected = m_view.selectedAnnotation();
        for (const auto& a : m_view.annotations()) {
            const bool isSelected = a == selected;
            addMarker(a->coordinate(), GDK_PAINTABLE(pinTexture(m_view.styleFor(*a).color, isSelected)));
        }
        overlayChanged();
    }

    void overlayChanged() override { gtk_widget_queue_draw(m_overlay); }

    void setInteractive(bool interactive) override { gtk_widget_set_can_target(m_root, interactive); }

private:
    void addMarker(Coordinate2D c, GdkPaintable* picture) {
        ShumateMarker* marker = shumate_marker_new();
        GtkWidget* image = gtk_picture_new_for_paintable(picture);
        // Keeps the picture at its natural size; shrinking it would shift the tip away from the
        // marker's place.
        gtk_picture_set_can_shrink(GTK_PICTURE(image), FALSE);
        shumate_marker_set_child(marker, image);
        shumate_location_set_location(SHUMATE_LOCATION(marker), c.latitude, c.longitude);
        // Taps on a pin reach the map view through the map, which knows the pin's reach.
        gtk_widget_set_can_target(GTK_WIDGET(marker), FALSE);
        shumate_marker_layer_add_marker(m_markers, marker);
    }

    GdkTexture* pinTexture(Color color, bool selected) {
        // A new key inserts a null texture, which is filled in through the reference. The map
        // keeps the one reference, so callers borrow the result.
        auto& texture = m_pins[{color.argb(), selected}];
        if (!texture) {
            auto image = MapView::pinImage(color, selected);
            texture = textureCentredOn(image->surface(), MapView::kPinTipX, MapView::kPinTipY);
        }
        return texture;
    }

    static void drawOverlay(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
        auto* self = static_cast<ShumateMapEngine*>(data);
        CairoContext ctx(cr);
        for (const auto& sub : self->m_view.subviews()) {
            // Each subview starts from the map view's origin again, so offsets do not add up from
            // one to the next.
            ctx.save();
            const Rect f = sub->frame();
            ctx.translate(f.origin.x, f.origin.y);
            sub->display(ctx);
            ctx.restore();
        }
    }

    static void onReleased(GtkGestureClick* gesture, int presses, double x, double y, gpointer data) {
        auto* self = static_cast<ShumateMapEngine*>(data);
        if (presses != 1) return;
        gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
        Window* window = self->m_view.window();
        if (!window) return;
        // The point arrives in the root's coordinates, which match the map view's, and leaves in
        // the window's.
        const Point p = self->m_view.convertPointToView({x, y}, nullptr);
        window->sendTouch(Touch::Phase::Began, p);
        window->sendTouch(Touch::Phase::Ended, p);
    }

    static void onViewportChanged(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<ShumateMapEngine*>(data);
        if (self->m_applying) return;
        self->report(false);
        if (self->m_settleTimer) g_source_remove(self->m_settleTimer);
        // Each change restarts the wait: changes at 0, 50 and 120 ms give three unsettled reports,
        // then a settled one at about 320 ms.
        self->m_settleTimer = g_timeout_add(kSettleMilliseconds, onSettled, self);
    }

    static gboolean onSettled(gpointer data) {
        auto* self = static_cast<ShumateMapEngine*>(data);
        // Cleared before reporting, because returning G_SOURCE_REMOVE ends this source and its id
        // must not be removed again; a change made during the report can then start a new timer.
        self->m_settleTimer = 0;
        self->report(true);
        return G_SOURCE_REMOVE;
    }

    void report(bool settled) {
        const Coordinate2D c{shumate_location_get_latitude(SHUMATE_LOCATION(m_viewport)),
                             shumate_location_get_longitude(SHUMATE_LOCATION(m_viewport))};
        m_view.engineRegionMoved(c, shumate_viewport_get_zoom_level(m_viewport), settled);
    }

    // Held by reference, so the map view must outlive its engine.
    MapView& m_view;
    GtkWidget* m_root = nullptr;
    ShumateMap* m_map = nullptr;
    ShumateViewport* m_viewport = nullptr;
    ShumateMarkerLayer* m_markers = nullptr;
    ShumateMapLayer* m_tiles = nullptr;
    GtkWidget* m_overlay = nullptr;
    std::string m_url;
    // Keyed by ARGB colour and whether the pin is selected; each texture holds one reference until
    // the destructor.
    std::map<std::pair<uint32_t, bool>, GdkTexture*> m_pins;
    guint m_settleTimer = 0;
    bool m_applying = false;
};

}  // namespace

MapView::EngineFactory shumateMapEngineFactory() {
    return [](MapView& view) -> std::unique_ptr<MapEngine> { return std::make_unique<ShumateMapEngine>(view); };
}

void installShumateMapEngine() { MapView::setEngineFactory(shumateMapEngineFactory()); }

}  // namespace kit::host
