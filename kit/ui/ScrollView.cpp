#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/RefreshControl.h"

namespace kit {

Point ScrollView::minimumContentOffset() const { return {-m_contentInset.left, -m_contentInset.top}; }

Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    Point min = minimumContentOffset();
    return {std::max(min.x, m_contentSize.width + m_contentInset.right - b.width),
            std::max(min.y, m_contentSize.height + m_contentInset.bottom - b.height)};
}

Point ScrollView::clampedOffset(Point o) const {
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y)};
}

void ScrollView::applyOffset(Point offset) {
    Rect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    auto keep = shared_from_this();
    contentOffsetDidChange();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::scrollByUser(Point delta) {
    if (delta.x == 0 && delta.y == 0) return;
    auto keep = shared_from_this();
    const Point o = contentOffset();
    Point to = clampedOffset({o.x + delta.x, o.y + delta.y});
    const double top = minimumContentOffset().y;
    auto refresh = m_refreshControl;
    const bool pullable = refresh && refresh->isEnabled() && !refresh->isRefreshing() && !m_dragging;
    if (m_wheelPulling && !pullable) {
        // The control refreshes (or went) meanwhile: nothing left to pull, and the list is back.
        m_wheelPulling = false;
        m_wheelPullQuiet.invalidate();
    } else if (m_wheelPulling || (pullable && delta.y < 0 && o.y <= top)) {
        // Beyond the top by what the wheel has pulled so far; turned back down, the pull shrinks
        // to nothing at the top, and the list scrolls only once the pull has been let go.
        to.y = std::min(o.y + delta.y, top);
        m_wheelPulling = true;
        std::weak_ptr<View> weak = weak_from_this();
        m_wheelPullQuiet = Timer::scheduled(kWheelPullQuietSeconds, false, [weak] {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->wheelPullEnded();
        });
    }
    setContentOffset(to, false);
    std::vector<std::shared_ptr<View>> chain;
    for (auto v = superview(); v; v = v->superview()) chain.push_back(v);
    const Point before = windowOrigin();
    for (const auto& v : chain)
        if (auto* observer = dynamic_cast<UserScrollObserver*>(v.get())) observer->scrollViewUserScrolled(*this, delta);
    // An observer that moved this view (bars hiding above it) leaves the content where the pointer
    // had it: the rest of the scroll, and a touchpad's momentum after it, go on from there.
    const Point after = windowOrigin();
    if (after != before) setContentOffset(followingMove(contentOffset(), {after.x - before.x, after.y - before.y}), false);
}

void ScrollView::wheelPullEnded() {
    if (!m_wheelPulling) return;
    m_wheelPulling = false;
    m_wheelPullQuiet.invalidate();
    auto keep = shared_from_this();
    auto refresh = m_refreshControl;
    const bool pulled = refresh && refresh->releasedAt(contentOffset());
    // Back within the insets in force now: under the band, when the release began a refresh.
    applyOffset(clampedOffset(contentOffset()));
    if (pulled) refresh->sendActionsForControlEvents(ControlEventValueChanged);
}

Point ScrollView::windowOrigin() const { return convertPointToView(contentOffset(), nullptr); }

Point ScrollView::followingMove(Point offset, Point moved) const {
    const Point min = minimumContentOffset(), max = maximumContentOffset();
    auto axis = [](double o, double by, double lo, double hi) {
        // Content held at its start stays there: bars coming back above the top of a list push
        // the list down, not its top out of sight.
        if (by > 0 && o <= lo) return o;
        const double to = o + by;
        if (to < lo && o >= lo) return lo;
        if (to > hi && o <= hi) return std::max(lo, hi);
        return to;
    };
    return {axis(offset.x, moved.x, min.x, max.x), axis(offset.y, moved.y, min.y, max.y)};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (offset == contentOffset()) return;
    applyOffset(offset);
    if (!animated) return;
    AnimationLog::record({0.3, 0, "scroll"});
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        if (auto d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*self);
    });
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Rect b = bounds();
    Point o = b.origin;
    if (rect.maxY() > o.y + b.height()) o.y = rect.maxY() - b.height();
    if (rect.minY() < o.y) o.y = rect.minY();
    if (rect.maxX() > o.x + b.width()) o.x = rect.maxX() - b.width();
    if (rect.minX() < o.x) o.x = rect.minX();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::setScrollEnabled(bool e) {
    m_scrollEnabled = e;
    if (m_pan) m_pan->setEnabled(e);
}

void ScrollView::scrollToTop() {
    if (!m_scrollsToTop) return;
    auto d = scrollDelegate();
    if (d && !d->scrollViewShouldScrollToTop(*this)) return;
    Point top{contentOffset().x, minimumContentOffset().y};
    if (top == contentOffset()) return;
    applyOffset(top);
    AnimationLog::record({0.3, 0, "scroll"});
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self) return;
        if (auto d = self->scrollDelegate()) d->scrollViewDidScrollToTop(*self);
    });
}

void ScrollView::setRefreshControl(std::shared_ptr<RefreshControl> control) {
    if (control == m_refreshControl) return;
    if (auto old = m_refreshControl) {
        old->detach();
        m_refreshControl.reset();
        old->removeFromSuperview();
    }
    m_refreshControl = std::move(control);
    if (!m_refreshControl) return;
    insertSubviewAtIndex(m_refreshControl, 0);
    m_refreshControl->attach();
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() {
    if (!m_pan) {
        m_pan = PanGestureRecognizer::make();
        std::weak_ptr<View> weak = weak_from_this();
        m_pan->addTarget([weak](GestureRecognizer& g) {
            if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->handlePan(g);
        });
        m_pan->setEnabled(m_scrollEnabled);
    }
    return m_pan;
}

void ScrollView::didMoveToSuperview() {
    auto pan = panGestureRecognizer();
    if (!pan->view()) addGestureRecognizer(pan);
}

void ScrollView::handlePan(GestureRecognizer& g) {
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    auto keep = shared_from_this();
    Size b = bounds().size;
    bool vertical = m_alwaysBounceVertical || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > b.height;
    bool horizontal =
        m_alwaysBounceHorizontal || m_contentSize.width + m_contentInset.left + m_contentInset.right > b.width;
    auto follow = [&] {
        Point t = pan.translationInView(this);
        Point o = m_dragStartOffset;
        if (horizontal) o.x -= t.x;
        if (vertical) o.y -= t.y;
        // The finger's path is in the window; when the view itself moved under it since the drag
        // began (bars making way), the content follows the finger, not the view.
        const Point origin = windowOrigin();
        if (origin != m_dragStartOrigin) {
            const Point moved{horizontal ? origin.x - m_dragStartOrigin.x : 0, vertical ? origin.y - m_dragStartOrigin.y : 0};
            o = followingMove(o, moved);
        }
        if (!m_bounces) o = clampedOffset(o);
        applyOffset(o);
    };
    switch (g.state()) {
    case GestureState::Began:
        // The finger takes over from a wheel pull, which is no release.
        m_wheelPulling = false;
        m_wheelPullQuiet.invalidate();
        m_tracking = true;
        m_dragging = true;
        m_decelerating = false;  // a new drag stops the settling
        m_dragStartOffset = contentOffset();
        m_dragStartOrigin = windowOrigin();
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
        follow();
        break;
    case GestureState::Changed:
        follow();
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        follow();  // the bars may have moved the view on the last move
        Point v = g.state() == GestureState::Ended ? pan.velocityInView(this) : Point{};
        // The content moves against the finger: the scroll velocity is the finger's, negated.
        Point velocity{horizontal ? -v.x : 0, vertical ? -v.y : 0};
        // A cancelled drag is no pull.
        auto refresh = m_refreshControl;
        const bool pulled = g.state() == GestureState::Ended && refresh && refresh->releasedAt(contentOffset());
        Point target = clampedOffset(contentOffset());
        if (m_paging && b.width > 0 && b.height > 0) {
            target.x = std::round(target.x / b.width) * b.width;
            target.y = std::round(target.y / b.height) * b.height;
            target = clampedOffset(target);
        }
        if (auto d = scrollDelegate()) d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(*this, velocity, target);
        m_tracking = false;
        m_dragging = false;
        bool decelerate = std::hypot(velocity.x, velocity.y) > 1 || target != contentOffset();
        if (auto d = scrollDelegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, decelerate);
        if (pulled) refresh->sendActionsForControlEvents(ControlEventValueChanged);
        if (decelerate) {
            m_decelerating = true;
            if (auto d = scrollDelegate()) d->scrollViewWillBeginDecelerating(*this);
            std::weak_ptr<View> weak = weak_from_this();
            RunLoop::main().post([weak, target, from = contentOffset()] {
                if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->settle(target, from);
            });
        }
        break;
    }
    default:
        break;
    }
}

void ScrollView::settle(Point target, Point from) {
    if (!m_decelerating) return;
    // An offset set by code meanwhile (rows merged above the one being read, a refresh ending) wins
    // over the drag's target; either way it rests within the insets in force now, which a refresh
    // beginning or ending may have changed.
    applyOffset(clampedOffset(contentOffset() == from ? target : contentOffset()));
    m_decelerating = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDecelerating(*this);
}

std::string ScrollView::debugDetail() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "offset=(%g,%g) content=(%g,%g)", contentOffset().x, contentOffset().y,
                  m_contentSize.width, m_contentSize.height);
    return buf;
}

}  // namespace kit
