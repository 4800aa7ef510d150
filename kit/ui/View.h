#pragma once
// A rectangle of the interface: frame in its superview, bounds (its own coordinate space, whose
// origin scrolling moves), subviews drawn and hit-tested in order, layout, drawing through a
// kit::Context, touches and gesture recognizers. Views live in shared_ptr; a view owns its subviews
// and knows its superview weakly. A view has no shared owner inside its constructor, so subclasses
// add their subviews afterwards (in a make() factory or on first use), never in the constructor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

namespace kit {

class Context;
class GestureRecognizer;
class Window;
class ViewController;

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Which edges and sizes follow the superview when its bounds change size.
enum AutoresizingMask : uint32_t {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, TopLeft };

// One finger on the glass. Locations are in window coordinates.
struct Touch {
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
    Point locationInWindow;
    double timestamp = 0;  // monotonic seconds
    // The input event's own time in seconds, on its source's clock (0: not known). A busy main loop
    // may handle a press and its release together; the gap between their event times still says
    // how long the press was held.
    double eventTime = 0;
    int32_t tapCount = 1;
    std::weak_ptr<class View> view;  // the view hit when the touch began
    Point locationInView(const View* view) const;
};

class View : public std::enable_shared_from_this<View> {
public:
    View() = default;
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> make(Rect frame = {}) { return std::make_shared<View>(frame); }

    // The class name shown by the tree dump ("View", "Label", "QMBRDebugCell").
    virtual std::string className() const;
    // Extra text the tree dump shows for this view (a label's text, a button's title).
    virtual std::string debugDetail() const { return {}; }

    // Geometry. Setting the frame sets the bounds' size; a size change lays out again.
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(Rect bounds);
    Point center() const;
    void setCenter(Point center);

    // The tree.
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    bool isDescendantOfView(const View& view) const;
    // The window this view is in, or null.
    Window* window() const;
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // The controller whose view this is (set by ViewController).
    std::shared_ptr<ViewController> viewController() const { return m_controller.lock(); }

    // Appearance.
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // Clipping cuts the view's own drawing and its subviews to its bounds, and to its rounded
    // corners when it has a corner radius.
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }
    // Rounds the background, the border and (when clipping) the content.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r);
    // A border drawn inside the bounds along the rounded outline, over the content and subviews.
    // No border while the width is 0; the colour is black until set.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(Color color);
    Color tintColor() const;
    void setTintColor(std::optional<Color> color) { m_tintColor = std::move(color); }

    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int64_t tag);

    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    bool isAccessibilityElement() const { return m_isAccessibilityElement; }
    void setIsAccessibilityElement(bool v) { m_isAccessibilityElement = v; }

    // Layout.
    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool v) { m_autoresizesSubviews = v; }
    virtual void layoutSubviews();
    void setNeedsLayout() {
        m_needsLayout = true;
        invalidate();
    }
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view, when marked, and then its subviews, top down.
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { (void)size; return m_bounds.size; }
    void sizeToFit();

    // Drawing. drawRect paints the view's own content in its bounds' coordinates; display paints
    // this view and its subtree into the context at the context's current origin.
    virtual void drawRect(Context& context, Rect rect);
    void setNeedsDisplay() {
        m_needsDisplay = true;
        invalidate();
    }
    // The window host repaints only what changed: a change to what a view shows reports the
    // view's area, in window coordinates, to this handler. With none set (tests) it costs a test.
    static void setInvalidationHandler(std::function<void(Window&, Rect)> handler);
    // A view's bounds scrolled by `delta` (its visible area in the window, `area`, stays where it
    // was): a host that can show it by moving what that area already shows answers true, and the
    // area is not reported as changed. With none set, or on false, the area is reported.
    static void setScrollHandler(std::function<bool(Window&, const View&, Rect area, Point delta)> handler);
    // While one lives, the redraws `root` and its subtree report are held, and at its end only what
    // changed on screen is reported: a view whose visible area in the window moved, came or went,
    // and a view whose own drawing changed (at its old and new place). For changes that keep what
    // is on screen where it was, such as rows inserted above the visible ones with the offset moved
    // by their height: nothing is repainted for them. The scroll of `root`'s bounds and subviews
    // coming and going count as moves of what they show, not as new drawing of `root` itself (a
    // scroll view draws no more than a plain background). One at a time; a nested one does nothing.
    class StillOnScreen {
    public:
        explicit StillOnScreen(View& root);
        ~StillOnScreen();
        StillOnScreen(const StillOnScreen&) = delete;
        StillOnScreen& operator=(const StillOnScreen&) = delete;
        // Whether a report of `view` is held (it lies in the subtree); `drawing`: its drawing changed.
        bool holds(const View& view, bool drawing);

    private:
        struct Before {
            std::weak_ptr<const View> view;
            Rect area;
            uint64_t looks = 0;  // the view's m_looks then
            bool seen = false;
        };
        void snapshot(const View& view);
        std::weak_ptr<View> m_root;
        std::weak_ptr<View> m_window;
        std::unordered_map<const View*, Before> m_before;
        std::unordered_set<const View*> m_redrawn;
        bool m_held = false;
    };
    bool needsDisplay() const { return m_needsDisplay; }
    void display(Context& context);
    // While one lives, a display into `context` paints nothing that lies under `occluder` (a view
    // whose opaque background covers the whole area being painted): the views painted before it,
    // other than its ancestors, are skipped, and its ancestors paint only what they draw over their
    // subviews (their borders). One at a time; a display into another context (a view's own cache)
    // paints everything.
    class PaintFrom {
    public:
        PaintFrom(const View& occluder, const Context& context);
        ~PaintFrom();
        PaintFrom(const PaintFrom&) = delete;
        PaintFrom& operator=(const PaintFrom&) = delete;
    };

    // Coordinates. A null view means the window.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(Rect rect, const View* view) const;
    Rect convertRectFromView(Rect rect, const View* view) const;

    // Hit testing: the deepest visible, interactive subview containing the point (in this view's
    // coordinates), front-most first; null when the point is outside.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool v) { m_userInteractionEnabled = v; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool v) { m_multipleTouchEnabled = v; }

    // Touches reach the hit view first; a view that does not handle them passes them on to its
    // superview, as the platform's responder chain does.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // First responder (text entry). The window keeps track of which view holds it.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // Animations: the end state applies at once; the completion runs on the next turn of the main
    // run loop with finished = true. Every call is recorded (see AnimationLog). When a window host
    // drives kit::Animator with its frame clock, alpha and frame changes run over the duration instead.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    static void animateWithDuration(double duration, double delay, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                   const std::function<void()>& animations, std::function<void(bool)> completion = {});
    // The alpha the view is drawn with: its alpha, or the value a running fade has reached.
    double presentationAlpha() const { return m_presentationAlpha.value_or(m_alpha); }
    void setPresentationAlpha(std::optional<double> alpha);

protected:
    // Asked before the change happens (a text field asks its delegate).
    virtual bool shouldBecomeFirstResponder() { return true; }
    virtual bool shouldResignFirstResponder() { return true; }
    virtual void didResignFirstResponder() {}
    virtual void didBecomeFirstResponder() {}

private:
    friend class ViewController;
    // Ends editing in this subtree before it leaves `window`.
    void endEditingLeaving(Window& window);
    friend class Window;
    void resizeSubviews(Size oldSize);
    void attach(const std::shared_ptr<View>& view, size_t index);
    void notifyWindowChange();
    void adoptSubviewsAddedBeforeOwned();
    void subviewsChanged();
    void invalidate() const;

    Point m_origin;
    Rect m_bounds;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<ViewController> m_controller;
    std::optional<Color> m_backgroundColor;
    std::optional<Color> m_tintColor;
    double m_alpha = 1;
    // Counts changes to what the view itself shows (its drawing, alpha, hidden), made in a window or
    // not: a view taken out and put back while a StillOnScreen lives (a table dealing its cells out
    // again) may have changed in between, where no report could reach the host.
    mutable uint64_t m_looks = 0;
    std::optional<double> m_presentationAlpha;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::blackColor();
    bool m_hidden = false;
    bool m_clipsToBounds = false;
    bool m_opaque = true;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    bool m_needsLayout = true;
    bool m_needsDisplay = true;
    bool m_autoresizesSubviews = true;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    uint32_t m_autoresizingMask = AutoresizingNone;
    int64_t m_tag = 0;
    std::string m_accessibilityLabel;
    bool m_isAccessibilityElement = false;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
};

// What the animation calls asked for, so tests can check durations without waiting for them.
struct AnimationRecord {
    double duration = 0;
    double delay = 0;
    std::string kind;  // "animate" or "transition", or what a kit class names its own animation
};
namespace AnimationLog {
const std::vector<AnimationRecord>& records();
void record(AnimationRecord record);
void clear();
}  // namespace AnimationLog

}  // namespace kit
