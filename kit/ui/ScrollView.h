#pragma once
// A view whose bounds origin (the content offset) moves over a larger content size. A drag
// scrolls it through its own pan recognizer; the delegate hears the platform's events in the
// platform's order, for drags and for offsets set by code alike:
//   drag:  willBeginDragging, didScroll..., willEndDragging(velocity, target), didEndDragging(decelerate),
//          [willBeginDecelerating, (next turn) didScroll to the target, didEndDecelerating]
//   code:  didScroll; animated: didScroll, (next turn) didEndScrollingAnimation
//   top:   shouldScrollToTop, didScroll, (next turn) didScrollToTop
// Deceleration does not travel on: it settles at the nearest valid offset (back from an overscroll,
// or the nearest page when paging), under the insets in force when it settles; an offset set by code
// before then is kept instead.
// A refresh control hears each release first: a pull begins its refreshing before the target is
// worked out (so the list rests under its band), and its ValueChanged goes out after didEndDragging.
#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

namespace kit {

class RefreshControl;
class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point velocity, Point& target) {
        (void)velocity, (void)target;
    }
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) { (void)decelerate; }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

// A view that hears the scrolls the user drives without touching the content (the wheel, a touchpad) in
// the scroll views inside it. Drags reach such views through their gesture recognizers; these scrolls
// come from the window host as offsets, which tell nothing of who asked for them.
class UserScrollObserver {
public:
    virtual ~UserScrollObserver() = default;
    // delta: what the user asked the content offset to move by, whether or not an edge stopped it.
    virtual void scrollViewUserScrolled(ScrollView& scrollView, Point delta) = 0;
};

class ScrollView : public View {
public:
    ScrollView() { setClipsToBounds(true); }
    explicit ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }
    static std::shared_ptr<ScrollView> make(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }

    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return m_scrollDelegate.lock(); }
    void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> d) { m_scrollDelegate = std::move(d); }

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets insets) { m_contentInset = insets; }
    EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(EdgeInsets insets) { m_indicatorInsets = insets; }
    // The offsets the content can rest at (insets included).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedOffset(Point offset) const;
    void scrollRectToVisible(Rect rect, bool animated);
    // The user scrolls the content by delta with the wheel or a touchpad: the offset moves (within its
    // limits) and every enclosing UserScrollObserver hears it, innermost first. When an observer moves
    // this view in its window (bars making way), the offset moves with it, so the content stays where
    // the scroll put it. A drag does the same: the content follows the finger, not the view.
    //
    // Turned up while the list rests at its top, the wheel pulls a list that has a refresh control
    // beyond its top, as a drag down does; once it has been still for kWheelPullQuietSeconds that
    // counts as letting go (the control judges the release), and the list goes back within its
    // insets. A drag that begins meanwhile takes the list over.
    void scrollByUser(Point delta);
    static constexpr double kWheelPullQuietSeconds = 0.15;
    // Whether the wheel holds the list beyond its top now.
    bool isWheelPulling() const { return m_wheelPulling; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e);
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) { m_bounces = b; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool b) { m_alwaysBounceVertical = b; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool b) { m_alwaysBounceHorizontal = b; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) { m_paging = p; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool s) { m_scrollsToTop = s; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool s) { m_showsVertical = s; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool s) { m_showsHorizontal = s; }

    // The pull-to-refresh control above the content, if any. Setting one puts it in the view; setting
    // another (or none) ends the old one's refreshing and takes it out.
    const std::shared_ptr<RefreshControl>& refreshControl() const { return m_refreshControl; }
    void setRefreshControl(std::shared_ptr<RefreshControl> control);

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    // What a tap on the status bar does.
    void scrollToTop();

    std::shared_ptr<PanGestureRecognizer> panGestureRecognizer();
    void didMoveToSuperview() override;
    std::string debugDetail() const override;

protected:
    // The offset moved (before the delegate hears of it); table views lay out their rows here.
    virtual void contentOffsetDidChange() {}

private:
    void handlePan(GestureRecognizer& pan);
    void applyOffset(Point offset);
    void settle(Point target, Point from);
    void wheelPullEnded();
    // Where the view's top-left corner shows in its window.
    Point windowOrigin() const;
    // `offset` moved along with the view itself having moved by `moved` in its window (bars making
    // way above it), so the content under the finger stays there; never past an edge the offset
    // had not already passed.
    Point followingMove(Point offset, Point moved) const;

    std::weak_ptr<ScrollViewDelegate> m_scrollDelegate;
    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<RefreshControl> m_refreshControl;
    Point m_dragStartOffset;
    Point m_dragStartOrigin;  // windowOrigin() when the drag began
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_paging = false;
    bool m_scrollsToTop = true;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_wheelPulling = false;
    Timer m_wheelPullQuiet;  // lets go of a wheel pull once the wheel has been still
};

}  // namespace kit
