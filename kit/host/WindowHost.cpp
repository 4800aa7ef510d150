#include "kit/host/WindowHost.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/CairoContext.h"
#include "kit/host/NativePlacement.h"
#include "kit/host/NativeViews.h"
#include "kit/host/TileNode.h"
#include "kit/host/WindowPainter.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/Animator.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/MagnifyTarget.h"
#include "kit/ui/PreviewingContext.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Transfer.h"
#include "kit/ui/WheelTarget.h"
#include "kit/ui/Window.h"

namespace kit::host {

namespace {
// Points a wheel click scrolls, as desktop toolkits do.
constexpr double kWheelStep = 48;
// Momentum: the share of speed kept per second, and the speed (points a second) at which it stops.
constexpr double kMomentumKeptPerSecond = 0.05;
constexpr double kMomentumStopSpeed = 20;
}  // namespace

// ---- Native widgets over the view tree ----

// The clip a native widget lies in: a widget of its own over the visible part of the kit view, with
// the native widget inside at the view's whole frame, so whatever lies outside the visible part is
// cut off (GTK's overflow clipping, for drawing and for the pointer alike).
struct KitNativeClip {
    GtkWidget parent;
    GtkWidget* child;
    int childX, childY, childWidth, childHeight;  // the child's frame in the clip
};
struct KitNativeClipClass {
    GtkWidgetClass parentClass;
};
G_DEFINE_TYPE(KitNativeClip, kit_native_clip, GTK_TYPE_WIDGET)

namespace {
KitNativeClip* asClip(GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_CAST(w, kit_native_clip_get_type(), KitNativeClip); }
}  // namespace

static void kit_native_clip_init(KitNativeClip* clip) {
    clip->child = nullptr;
    clip->childX = clip->childY = clip->childWidth = clip->childHeight = 0;
    gtk_widget_set_overflow(GTK_WIDGET(clip), GTK_OVERFLOW_HIDDEN);
}

static void kit_native_clip_dispose(GObject* object) {
    KitNativeClip* clip = asClip(GTK_WIDGET(object));
    if (clip->child) gtk_widget_unparent(clip->child);
    clip->child = nullptr;
    G_OBJECT_CLASS(kit_native_clip_parent_class)->dispose(object);
}

// The clip asks for nothing itself: its size is set from the view (size request and margins).
static void kit_native_clip_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minBaseline,
                                int* natBaseline) {
    *minimum = *natural = 0;
    *minBaseline = *natBaseline = -1;
}

static void kit_native_clip_size_allocate(GtkWidget* widget, int, int, int) {
    KitNativeClip* clip = asClip(widget);
    if (!clip->child || !gtk_widget_get_visible(clip->child)) return;
    int minWidth = 0, minHeight = 0;
    gtk_widget_measure(clip->child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, nullptr, nullptr, nullptr);
    gtk_widget_measure(clip->child, GTK_ORIENTATION_VERTICAL, -1, &minHeight, nullptr, nullptr, nullptr);
    const GtkAllocation a = {clip->childX, clip->childY, std::max(clip->childWidth, minWidth),
                             std::max(clip->childHeight, minHeight)};
    gtk_widget_size_allocate(clip->child, &a, -1);
}

static void kit_native_clip_class_init(KitNativeClipClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = kit_native_clip_dispose;
    GTK_WIDGET_CLASS(klass)->measure = kit_native_clip_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = kit_native_clip_size_allocate;
}

namespace {
struct NativeView {
    const View* view;
    GtkWidget* widget;
    GtkWidget* clip = nullptr;  // made when the widget is first placed in a window
    bool parked = false;
};

// Out of its window: hidden, or (parked) mapped with nothing of it showing or taking the pointer.
void placeOutOfWindow(NativeView& n) {
    if (!n.parked) {
        gtk_widget_set_visible(n.clip, FALSE);
        return;
    }
    gtk_widget_set_can_target(n.clip, FALSE);
    gtk_widget_set_margin_start(n.clip, 0);
    gtk_widget_set_margin_top(n.clip, 0);
    gtk_widget_set_size_request(n.clip, 0, 0);
    gtk_widget_set_visible(n.clip, TRUE);
}

// Never destroyed: web views held by other statics unregister during exit.
std::vector<NativeView>& nativeViews() {
    static auto* views = new std::vector<NativeView>();
    return *views;
}
}  // namespace

void registerNativeView(const View* view, GtkWidget* widget) { nativeViews().push_back({view, widget, nullptr}); }

void setNativeViewParked(GtkWidget* widget, bool parked) {
    for (auto& n : nativeViews()) {
        if (n.widget != widget) continue;
        n.parked = parked;
        // Unparked, it stays as it is until its next placement: a view taken back into a window
        // is shown there without being unmapped first.
        if (parked && n.clip && gtk_widget_get_parent(n.clip) && !n.view->window()) placeOutOfWindow(n);
        return;
    }
}

void unregisterNativeView(GtkWidget* widget) {
    auto& views = nativeViews();
    for (auto it = views.begin(); it != views.end(); ++it) {
        if (it->widget != widget) continue;
        if (GtkWidget* clip = it->clip) {
            asClip(clip)->child = nullptr;
            gtk_widget_unparent(widget);
            if (GtkWidget* parent = gtk_widget_get_parent(clip)) gtk_overlay_remove_overlay(GTK_OVERLAY(parent), clip);
            g_object_unref(clip);
        }
        views.erase(it);
        return;
    }
}

struct WindowHost::Impl {
    std::shared_ptr<Window> window;
    GtkWidget* gtkWindow = nullptr;
    GtkWidget* overlay = nullptr;
    GtkWidget* area = nullptr;
    GtkIMContext* im = nullptr;
    // The window as last painted, kept from frame to frame: only damaged areas are painted again.
    WindowPainter painter;
    // What the toolkit was handed for each tile of the backing store. An unchanged tile hands over
    // the same node again, which the toolkit sees as nothing to redraw or send to the display.
    std::vector<GskRenderNode*> tileNodes;
    bool firstFrameDone = false;
    std::function<void(Size)> onResize;
    std::function<void()> onFirstFrame;
    std::function<void()> onFrame;
    std::function<void()> onClose;
    std::function<void(bool)> onActive;
    Point pointer;
    Point dragStart;
    bool dragging = false;
    // Momentum after a touchpad flick.
    guint tickId = 0;
    // Animations, stepped on the frame clock while any runs.
    guint animationTickId = 0;
    double velocityX = 0, velocityY = 0;
    gint64 lastFrameUs = 0;
    std::weak_ptr<ScrollView> momentumTarget;
    // The pending placement of the native widgets (a one-shot tick before the next frame's layout).
    guint placeTickId = 0;

    ~Impl() {
        if (tickId && area) gtk_widget_remove_tick_callback(area, tickId);
        if (placeTickId && area) gtk_widget_remove_tick_callback(area, placeTickId);
        if (animationTickId && area) gtk_widget_remove_tick_callback(area, animationTickId);
        if (im) g_object_unref(im);
        if (sharedMemoryKeeper) cairo_surface_destroy(sharedMemoryKeeper);
        dropTileNodes();
    }

    // On X11 the toolkit hands each frame to the display through Cairo's shared memory. Cairo frees
    // a shared-memory pool as soon as nothing in it is in use, so every frame mapped a new pool and
    // faulted in each of its pages again: a quarter of the main thread's time while rows streamed
    // in. An image held in a pool for as long as the window lives keeps that pool, eight times the
    // image's size, for the frames to reuse; its pages stay mapped from frame to frame.
    cairo_surface_t* sharedMemoryKeeper = nullptr;
    int keeperWidth = 0, keeperHeight = 0;
    void keepSharedMemoryPool() {
#ifdef GDK_WINDOWING_X11
        const int w = painter.width() * painter.scale(), h = painter.height() * painter.scale();
        if (sharedMemoryKeeper && w <= keeperWidth && h <= keeperHeight) return;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(gtkWindow));
        if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
        Display* dpy = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
        cairo_surface_t* target = cairo_xlib_surface_create(dpy, gdk_x11_surface_get_xid(surface),
                                                            DefaultVisual(dpy, DefaultScreen(dpy)), w, h);
        cairo_surface_t* keeper = cairo_surface_create_similar_image(target, CAIRO_FORMAT_RGB24, w, h);
        cairo_surface_destroy(target);
        if (cairo_surface_status(keeper) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(keeper);
            return;
        }
        if (sharedMemoryKeeper) cairo_surface_destroy(sharedMemoryKeeper);
        sharedMemoryKeeper = keeper;
        keeperWidth = w, keeperHeight = h;
#endif
    }

    void dropTileNodes() {
        for (GskRenderNode* n : tileNodes)
            if (n) gsk_render_node_unref(n);
        tileNodes.clear();
    }

    void invalidate(Rect r) {
        painter.invalidate(r);
        if (!painter.damage().isEmpty()) queueDraw();
        schedulePlacement();
    }

    // A scroll the next frame may show by moving pixels.
    bool scrolled(const View& v, Rect area, Point delta) {
        const bool taken = painter.scrolled(v, area, delta);
        if (taken) queueDraw();
        schedulePlacement();
        return taken;
    }

    void invalidateAll() {
        painter.invalidateAll();
        queueDraw();
        schedulePlacement();
    }

    // One request per frame: the first damage asks for the frame, the rest joins it. What views
    // invalidate while being painted waits for the next change rather than drawing frame after frame.
    bool drawQueued = false;
    void queueDraw() {
        if (painter.inPaint() || drawQueued || !area) return;
        drawQueued = true;
        gtk_widget_queue_draw(area);
    }

    // Native widgets follow their views in the frame clock's update phase, before GTK measures and
    // allocates: a widget added, moved or resized while the window is being drawn would be drawn
    // without an allocation (GTK skips it) and would only be laid out by a later, unrelated frame.
    void schedulePlacement() {
        if (placeTickId || !area || nativeViews().empty()) return;
        placeTickId = gtk_widget_add_tick_callback(area, placeTick, this, nullptr);
    }

    static gboolean placeTick(GtkWidget*, GdkFrameClock*, gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        // What the layout invalidates is painted in this frame and placed just below.
        impl->window->layoutIfNeeded();
        impl->placeNativeViews();
        impl->placeTickId = 0;
        return G_SOURCE_REMOVE;
    }

    void ensureBacking() {
        int w = std::max(1, gtk_widget_get_width(area));
        int h = std::max(1, gtk_widget_get_height(area));
        int s = std::max(1, gtk_widget_get_scale_factor(area));
        if (!painter.resize(w, h, s)) return;
        dropTileNodes();
        tileNodes.assign(size_t(painter.damage().tileColumns() * painter.damage().tileRows()), nullptr);
    }

    // Keeps each native widget of a view in this window over the part of that view's frame the
    // view tree shows (kit/host/NativePlacement.h), and hidden where it shows none.
    void placeNativeViews() {
        for (auto& n : nativeViews()) {
            const bool mine = n.view->window() == window.get();
            if (!mine) {
                if (n.clip && gtk_widget_get_parent(n.clip) == overlay) placeOutOfWindow(n);
                continue;
            }
            if (!n.clip) {
                n.clip = GTK_WIDGET(g_object_new(kit_native_clip_get_type(), nullptr));
                g_object_ref_sink(n.clip);
                gtk_widget_set_halign(n.clip, GTK_ALIGN_START);
                gtk_widget_set_valign(n.clip, GTK_ALIGN_START);
                gtk_widget_set_parent(n.widget, n.clip);
                asClip(n.clip)->child = n.widget;
            }
            if (!gtk_widget_get_parent(n.clip)) gtk_overlay_add_overlay(GTK_OVERLAY(overlay), n.clip);
            const auto placement = nativePlacement(*n.view);
            if (!placement || placement->visible.isEmpty()) {
                gtk_widget_set_visible(n.clip, FALSE);
                continue;
            }
            gtk_widget_set_can_target(n.clip, TRUE);
            const Rect& v = placement->visible;
            const Rect& f = placement->frame;
            gtk_widget_set_margin_start(n.clip, static_cast<int>(v.minX()));
            gtk_widget_set_margin_top(n.clip, static_cast<int>(v.minY()));
            gtk_widget_set_size_request(n.clip, static_cast<int>(v.width()), static_cast<int>(v.height()));
            KitNativeClip* clip = asClip(n.clip);
            const int cx = static_cast<int>(f.minX() - v.minX()), cy = static_cast<int>(f.minY() - v.minY());
            const int cw = std::max(1, static_cast<int>(f.width())), ch = std::max(1, static_cast<int>(f.height()));
            if (cx != clip->childX || cy != clip->childY || cw != clip->childWidth || ch != clip->childHeight) {
                clip->childX = cx, clip->childY = cy, clip->childWidth = cw, clip->childHeight = ch;
                gtk_widget_queue_allocate(n.clip);
            }
            // A widget that takes no input (a map that only shows a place) lets it through to the
            // view tree under it, so its clip must not catch it either.
            gtk_widget_set_can_target(n.clip, gtk_widget_get_can_target(n.widget));
            gtk_widget_set_visible(n.clip, TRUE);
        }
    }

    // Paints the damaged areas of the backing store from the view tree.
    void paint() {
        ensureBacking();
        painter.paint(*window);
    }

    // Hands the backing store to the toolkit, tile by tile; tiles nothing was painted in since the
    // last frame go as the very nodes they went as then.
    void present(GtkSnapshot* snapshot) {
        for (int i = 0; i < int(tileNodes.size()); ++i) {
            GskRenderNode*& node = tileNodes[size_t(i)];
            if (!node || painter.damage().tileChanged(i)) {
                if (node) gsk_render_node_unref(node);
                node = tileNode(painter.backing(), painter.damage().tileRect(i), painter.scale());
                painter.damage().clearTile(i);
            }
            gtk_snapshot_append_node(snapshot, node);
        }
    }

    std::shared_ptr<ScrollView> scrollViewAt(Point p) const {
        for (auto v = window->hitTest(p); v; v = v->superview())
            if (auto s = std::dynamic_pointer_cast<ScrollView>(v); s && s->isScrollEnabled()) return s;
        return nullptr;
    }

    // Offers a magnification to the scroll views under p, innermost first.
    bool magnify(Point p, double factor) {
        if (factor <= 0 || factor == 1) return false;
        for (auto v = window->hitTest(p); v; v = v->superview()) {
            auto s = std::dynamic_pointer_cast<ScrollView>(v);
            auto d = s ? s->scrollDelegate() : nullptr;
            auto* target = dynamic_cast<MagnifyTarget*>(d.get());
            if (target && target->magnifyScrollViewAboutPoint(*s, factor, s->convertPointFromView(p, nullptr))) return true;
        }
        return false;
    }
    double pinchScale = 1;  // the touchpad pinch's scale so far

    void scrollBy(const std::shared_ptr<ScrollView>& s, double dx, double dy) {
        if (!s) return;
        Point o = s->contentOffset();
        Point target = s->clampedOffset({o.x + dx, o.y + dy});
        if (target.x != o.x || target.y != o.y) s->setContentOffset(target, false);
    }

    void stopMomentum() {
        if (tickId) gtk_widget_remove_tick_callback(area, tickId);
        tickId = 0;
        velocityX = velocityY = 0;
    }

    View* textResponder() const {
        auto r = window->firstResponder();
        if (dynamic_cast<TextField*>(r.get()) || dynamic_cast<TextView*>(r.get())) return r.get();
        return nullptr;
    }
};

namespace {

std::map<const Window*, WindowHost::Impl*>& openHosts() {
    static auto* hosts = new std::map<const Window*, WindowHost::Impl*>();
    return *hosts;
}

void installInvalidationHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    View::setInvalidationHandler([](Window& w, Rect r) {
        auto& hosts = openHosts();
        if (auto it = hosts.find(&w); it != hosts.end()) it->second->invalidate(r);
    });
    View::setScrollHandler([](Window& w, const View& v, Rect area, Point delta) {
        auto& hosts = openHosts();
        auto it = hosts.find(&w);
        return it != hosts.end() && it->second->scrolled(v, area, delta);
    });
}

uint32_t modifiersOf(GdkModifierType state) {
    uint32_t m = KeyModifierNone;
    // The desktop's Ctrl plays the part of the tablet keyboard's Command key.
    if (state & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK)) m |= KeyModifierCommand;
    if (state & GDK_SHIFT_MASK) m |= KeyModifierShift;
    if (state & GDK_ALT_MASK) m |= KeyModifierAlternate;
    return m;
}

std::string keyInputOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up: case GDK_KEY_KP_Up: return kKeyInputUpArrow;
        case GDK_KEY_Down: case GDK_KEY_KP_Down: return kKeyInputDownArrow;
        case GDK_KEY_Left: case GDK_KEY_KP_Left: return kKeyInputLeftArrow;
        case GDK_KEY_Right: case GDK_KEY_KP_Right: return kKeyInputRightArrow;
        case GDK_KEY_Escape: return kKeyInputEscape;
        case GDK_KEY_Return: case GDK_KEY_KP_Enter: return "\r";
        case GDK_KEY_Tab: return "\t";
        case GDK_KEY_BackSpace: return "\b";
        default: break;
    }
    gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
    if (c == 0) return {};
    char buf[8] = {};
    int n = g_unichar_to_utf8(c, buf);
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// The drawing area that presents the backing store as tiles (GtkDrawingArea would hand the toolkit
// one new picture of the whole window every frame, all of which it then redraws).
struct KitHostCanvas {
    GtkDrawingArea parent;
    WindowHost::Impl* impl;
};
struct KitHostCanvasClass {
    GtkDrawingAreaClass parentClass;
};
G_DEFINE_TYPE(KitHostCanvas, kit_host_canvas, GTK_TYPE_DRAWING_AREA)

namespace {

void canvasSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* impl = reinterpret_cast<KitHostCanvas*>(widget)->impl;
    if (!impl) return;
    impl->drawQueued = false;
    impl->paint();
    // The first frame goes out without it: the pool only pays from the second frame on, and
    // clearing its image would hold the first one back.
    if (impl->firstFrameDone) impl->keepSharedMemoryPool();
    impl->present(snapshot);
    if (!impl->firstFrameDone) {
        impl->firstFrameDone = true;
        if (impl->onFirstFrame) impl->onFirstFrame();
    }
    if (impl->onFrame) impl->onFrame();
}

}  // namespace

void kit_host_canvas_class_init(KitHostCanvasClass* klass) { GTK_WIDGET_CLASS(klass)->snapshot = canvasSnapshot; }
void kit_host_canvas_init(KitHostCanvas* canvas) { canvas->impl = nullptr; }

namespace {

void onResize(GtkDrawingArea*, int width, int height, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    DeviceInfo::current().setScreenSize(width, height);
    impl->window->setFrame(Rect(0, 0, width, height));
    impl->invalidateAll();
    if (impl->onResize) impl->onResize(Size{static_cast<double>(width), static_cast<double>(height)});
}

// The event's own time in seconds (GDK's milliseconds; 0 when there is none).
double eventSeconds(GtkGestureDrag* gesture) {
    return gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture)) / 1000.0;
}

void onDragBegin(GtkGestureDrag* gesture, double x, double y, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    impl->stopMomentum();
    gtk_widget_grab_focus(impl->area);
    impl->dragStart = {x, y};
    impl->pointer = {x, y};
    impl->dragging = true;
    impl->window->sendTouch(Touch::Phase::Began, {x, y}, eventSeconds(gesture));
}

void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    if (!impl->dragging) return;
    impl->pointer = {impl->dragStart.x + dx, impl->dragStart.y + dy};
    impl->window->sendTouch(Touch::Phase::Moved, impl->pointer, eventSeconds(gesture));
}

void onDragEnd(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    if (!impl->dragging) return;
    impl->dragging = false;
    impl->pointer = {impl->dragStart.x + dx, impl->dragStart.y + dy};
    impl->window->sendTouch(Touch::Phase::Ended, impl->pointer, eventSeconds(gesture));
}

void onDragCancel(GtkGesture*, GdkEventSequence*, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    if (!impl->dragging) return;
    impl->dragging = false;
    impl->window->sendTouch(Touch::Phase::Cancelled, impl->pointer);
}

// The secondary button is the desktop's deep press: it opens a preview where a screen offers one.
void onSecondaryPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) != GDK_BUTTON_SECONDARY) return;
    auto* impl = static_cast<WindowHost::Impl*>(data);
    impl->pointer = {x, y};
    PreviewingContext::forcePress(*impl->window, {x, y});
}

void onMotion(GtkEventControllerMotion*, double x, double y, gpointer data) {
    static_cast<WindowHost::Impl*>(data)->pointer = {x, y};
}

gboolean onScroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    impl->stopMomentum();
    // Ctrl+wheel zooms what can zoom, a notch at a time.
    const GdkModifierType mods = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    if ((mods & GDK_CONTROL_MASK) && dy != 0) return impl->magnify(impl->pointer, std::pow(1.25, -dy)) ? TRUE : FALSE;
    double step = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL ? kWheelStep : 1;
    // A view under the pointer that takes the wheel itself (a map zooming) goes before scroll views.
    for (auto v = impl->window->hitTest(impl->pointer); v; v = v->superview()) {
        if (std::dynamic_pointer_cast<ScrollView>(v)) break;
        auto* wheel = dynamic_cast<WheelTarget*>(v.get());
        if (wheel && wheel->scrollWheel(v->convertPointFromView(impl->pointer, nullptr), dx * step, dy * step)) return TRUE;
    }
    auto target = impl->scrollViewAt(impl->pointer);
    if (!target) return FALSE;
    // The user's own scroll, unlike the offsets the app sets: the bars that hide on swipe hear it.
    target->scrollByUser({dx * step, dy * step});
    return TRUE;
}

// Touchpad pinches: GTK reports the scale since the gesture began; views get the step since the last one.
void onZoomBegin(GtkGesture* gesture, GdkEventSequence*, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    impl->pinchScale = 1;
    double x = 0, y = 0;
    if (gtk_gesture_get_bounding_box_center(gesture, &x, &y)) impl->pointer = {x, y};
}

void onZoomChanged(GtkGestureZoom*, double scale, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    if (scale <= 0 || impl->pinchScale <= 0) return;
    impl->magnify(impl->pointer, scale / impl->pinchScale);
    impl->pinchScale = scale;
}

// The host whose frame clock drives the animations (the last window opened).
WindowHost::Impl*& animationHost() {
    static WindowHost::Impl* host = nullptr;
    return host;
}

gboolean animationTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    const double now = static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6;
    if (Animator::shared().step(now)) return G_SOURCE_CONTINUE;
    impl->animationTickId = 0;
    return G_SOURCE_REMOVE;
}

gboolean momentumTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    gint64 now = gdk_frame_clock_get_frame_time(clock);
    double dt = impl->lastFrameUs ? static_cast<double>(now - impl->lastFrameUs) / 1e6 : 1.0 / 60;
    impl->lastFrameUs = now;
    auto target = impl->momentumTarget.lock();
    // A list the wheel pulls beyond its top settles when the pull is let go, not by momentum.
    if (target && target->isWheelPulling()) target.reset();
    double keep = std::pow(kMomentumKeptPerSecond, dt);
    impl->velocityX *= keep;
    impl->velocityY *= keep;
    if (!target || std::hypot(impl->velocityX, impl->velocityY) < kMomentumStopSpeed) {
        impl->tickId = 0;
        impl->velocityX = impl->velocityY = 0;
        return G_SOURCE_REMOVE;
    }
    Point before = target->contentOffset();
    impl->scrollBy(target, impl->velocityX * dt, impl->velocityY * dt);
    Point after = target->contentOffset();
    if (before.x == after.x && before.y == after.y) {  // ran into an edge
        impl->tickId = 0;
        impl->velocityX = impl->velocityY = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void onDecelerate(GtkEventControllerScroll*, double vx, double vy, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    impl->stopMomentum();
    impl->momentumTarget = impl->scrollViewAt(impl->pointer);
    if (!impl->momentumTarget.lock()) return;
    impl->velocityX = vx;
    impl->velocityY = vy;
    impl->lastFrameUs = 0;
    impl->tickId = gtk_widget_add_tick_callback(impl->area, momentumTick, impl, nullptr);
}

// Files dropped on the window go to the screen that takes them (the composer attaches them).
gboolean onDrop(GtkDropTarget*, const GValue* value, double, double, gpointer) {
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
    std::vector<std::string> paths;
    for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next) {
        if (char* path = g_file_get_path(G_FILE(l->data))) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    return transfer::dropFiles(paths) ? TRUE : FALSE;
}

// The clipboard is read asynchronously; the window may be gone by then.
struct PasteRequest {
    std::weak_ptr<Window> window;
};

void pasteText(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
    auto window = request->window.lock();
    if (text && window) {
        auto r = window->firstResponder();
        if (auto* f = dynamic_cast<TextField*>(r.get())) f->insertText(text);
        if (auto* t = dynamic_cast<TextView*>(r.get())) t->insertText(text);
    }
    g_free(text);
}

void pasteTexture(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PasteRequest> request(static_cast<PasteRequest*>(data));
    GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
    if (!texture) return;
    if (GBytes* png = gdk_texture_save_to_png_bytes(texture)) {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(png, &size));
        if (!request->window.expired()) transfer::pasteImage(std::string(bytes, size), "image/png");
        g_bytes_unref(png);
    }
    g_object_unref(texture);
}

// Ctrl+V: a picture on the clipboard goes to a screen that takes pictures, text to the text being
// edited. False when there is nothing to paste into.
bool paste(WindowHost::Impl* impl) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(impl->area);
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    if (transfer::acceptsImages() && gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE)) {
        gdk_clipboard_read_texture_async(clipboard, nullptr, pasteTexture, new PasteRequest{impl->window});
        return true;
    }
    if (!impl->textResponder()) return false;
    gdk_clipboard_read_text_async(clipboard, nullptr, pasteText, new PasteRequest{impl->window});
    return true;
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    std::string input = keyInputOf(keyval);
    if (input.empty()) return FALSE;
    uint32_t mods = modifiersOf(state);
    if (impl->window->handleKeyCommand(input, mods)) return TRUE;
    if ((mods & KeyModifierCommand) && input == "v" && paste(impl)) return TRUE;
    View* text = impl->textResponder();
    if (!text || (mods & KeyModifierCommand)) return FALSE;
    if (input == "\b") {
        if (auto* f = dynamic_cast<TextField*>(text)) f->deleteBackward();
        if (auto* t = dynamic_cast<TextView*>(text)) t->deleteBackward();
        return TRUE;
    }
    if (input == kKeyInputLeftArrow || input == kKeyInputRightArrow) {
        auto* t = dynamic_cast<TextView*>(text);
        if (!t) return FALSE;
        t->moveCaret(input == kKeyInputRightArrow);
        return TRUE;
    }
    if (input == "\r") {
        // A one-line field takes Return as its return key (search, send ...).
        if (auto* f = dynamic_cast<TextField*>(text)) f->insertText("\n");
        if (auto* t = dynamic_cast<TextView*>(text)) t->insertText("\n");
        return TRUE;
    }
    return FALSE;
}

void onCommit(GtkIMContext*, const char* str, gpointer data) {
    auto* impl = static_cast<WindowHost::Impl*>(data);
    View* text = impl->textResponder();
    if (!text || !str) return;
    if (auto* f = dynamic_cast<TextField*>(text)) f->insertText(str);
    if (auto* t = dynamic_cast<TextView*>(text)) t->insertText(str);
}

}  // namespace

WindowHost::WindowHost() : m_impl(std::make_unique<Impl>()) {}

WindowHost::~WindowHost() {
    openHosts().erase(m_impl->window.get());
    // Whatever still runs ends at its end state, as it would without frames.
    if (animationHost() == m_impl.get()) {
        Animator::shared().setFrameRequester({});
        animationHost() = nullptr;
    }
    if (m_impl->gtkWindow) gtk_window_destroy(GTK_WINDOW(m_impl->gtkWindow));
}

std::shared_ptr<WindowHost> WindowHost::open(GtkApplication* app, const std::shared_ptr<Window>& window,
                                             const std::string& title, Size size) {
    installInvalidationHandler();
    std::shared_ptr<WindowHost> host(new WindowHost());
    Impl* impl = host->m_impl.get();
    impl->window = window;
    openHosts()[window.get()] = impl;

    impl->gtkWindow = app ? gtk_application_window_new(app) : gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(impl->gtkWindow), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl->gtkWindow), static_cast<int>(size.width),
                                static_cast<int>(size.height));
    impl->area = GTK_WIDGET(g_object_new(kit_host_canvas_get_type(), nullptr));
    reinterpret_cast<KitHostCanvas*>(impl->area)->impl = impl;
    gtk_widget_set_focusable(impl->area, TRUE);
    gtk_widget_set_hexpand(impl->area, TRUE);
    gtk_widget_set_vexpand(impl->area, TRUE);
    g_signal_connect(impl->area, "resize", G_CALLBACK(onResize), impl);

    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), impl);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), impl);
    g_signal_connect(drag, "drag-end", G_CALLBACK(onDragEnd), impl);
    g_signal_connect(drag, "cancel", G_CALLBACK(onDragCancel), impl);
    gtk_widget_add_controller(impl->area, GTK_EVENT_CONTROLLER(drag));

    GtkGesture* secondary = gtk_gesture_click_new();
    // Every button, filtered in the handler: limited to the secondary one, the gesture never saw it here.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), 0);
    g_signal_connect(secondary, "pressed", G_CALLBACK(onSecondaryPressed), impl);
    gtk_widget_add_controller(impl->area, GTK_EVENT_CONTROLLER(secondary));

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(onMotion), impl);
    g_signal_connect(motion, "enter", G_CALLBACK(onMotion), impl);
    gtk_widget_add_controller(impl->area, motion);

    GtkEventController* scroll = gtk_event_controller_scroll_new(
        static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES |
                                                   GTK_EVENT_CONTROLLER_SCROLL_KINETIC));
    g_signal_connect(scroll, "scroll", G_CALLBACK(onScroll), impl);
    g_signal_connect(scroll, "decelerate", G_CALLBACK(onDecelerate), impl);
    gtk_widget_add_controller(impl->area, scroll);

    GtkGesture* zoom = gtk_gesture_zoom_new();
    g_signal_connect(zoom, "begin", G_CALLBACK(onZoomBegin), impl);
    g_signal_connect(zoom, "scale-changed", G_CALLBACK(onZoomChanged), impl);
    gtk_widget_add_controller(impl->area, GTK_EVENT_CONTROLLER(zoom));

    GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(drop, "drop", G_CALLBACK(onDrop), impl);
    gtk_widget_add_controller(impl->area, GTK_EVENT_CONTROLLER(drop));

    impl->im = gtk_im_multicontext_new();
    gtk_im_context_set_client_widget(impl->im, impl->area);
    g_signal_connect(impl->im, "commit", G_CALLBACK(onCommit), impl);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), impl->im);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), impl);
    gtk_widget_add_controller(impl->gtkWindow, keys);

    g_signal_connect(impl->gtkWindow, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                         auto* i = static_cast<Impl*>(data);
                         if (i->onClose) i->onClose();
                         return TRUE;  // the owner decides when the window goes
                     }),
                     impl);
    g_signal_connect(impl->gtkWindow, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer data) {
                         auto* i = static_cast<Impl*>(data);
                         if (i->onActive) i->onActive(gtk_window_is_active(GTK_WINDOW(w)));
                     }),
                     impl);
    // Animations run on this window's frame clock: a tick callback while any runs, none when idle.
    animationHost() = impl;
    Animator::shared().setFrameRequester([impl] {
        if (!impl->animationTickId && impl->area)
            impl->animationTickId = gtk_widget_add_tick_callback(impl->area, animationTick, impl, nullptr);
    });
    impl->overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(impl->overlay), impl->area);
    gtk_window_set_child(GTK_WINDOW(impl->gtkWindow), impl->overlay);
    window->setFrame(Rect(0, 0, size.width, size.height));
    DeviceInfo::current().setScreenSize(size.width, size.height);
    gtk_window_present(GTK_WINDOW(impl->gtkWindow));
    gtk_widget_grab_focus(impl->area);
    gtk_im_context_focus_in(impl->im);
    return host;
}

GtkWidget* WindowHost::gtkWindow() const { return m_impl->gtkWindow; }
const std::shared_ptr<Window>& WindowHost::window() const { return m_impl->window; }
void WindowHost::setResizeHandler(std::function<void(Size)> handler) { m_impl->onResize = std::move(handler); }
void WindowHost::setCloseHandler(std::function<void()> handler) { m_impl->onClose = std::move(handler); }
void WindowHost::setActiveHandler(std::function<void(bool)> handler) { m_impl->onActive = std::move(handler); }
void WindowHost::setFirstFrameHandler(std::function<void()> handler) { m_impl->onFirstFrame = std::move(handler); }
void WindowHost::setFrameHandler(std::function<void()> handler) { m_impl->onFrame = std::move(handler); }
double WindowHost::paintedArea() const { return m_impl->painter.paintedArea(); }
uint64_t WindowHost::paintedFrames() const { return m_impl->painter.paintedFrames(); }

void WindowHost::flush() {
    if (m_impl->area && gtk_widget_get_realized(m_impl->area)) m_impl->paint();
}

bool WindowHost::writeScreenshot(const std::string& path) {
    Impl* impl = m_impl.get();
    double w = impl->painter.width() ? impl->painter.width() : impl->window->bounds().size.width;
    double h = impl->painter.height() ? impl->painter.height() : impl->window->bounds().size.height;
    impl->window->layoutIfNeeded();
    CairoContext ctx(w, h, impl->painter.scale());
    ctx.fillRect(Rect(0, 0, w, h), Color::rgb(1, 1, 1));
    impl->window->display(ctx);
    return ctx.writePNG(path);
}

}  // namespace kit::host
