#include "kit/ui/RefreshControl.h"

#include "kit/ui/ScrollView.h"

namespace kit {

RefreshControl::RefreshControl() : Control(Rect(0, -kHeight, 320, kHeight)) {
    setOpaque(false);
    setAutoresizingMask(AutoresizingFlexibleWidth);
    m_spinner = ActivityIndicatorView::make(ActivityIndicatorView::Style::Gray);
}

ScrollView* RefreshControl::owner() const {
    auto* scrollView = dynamic_cast<ScrollView*>(superview().get());
    return scrollView && scrollView->refreshControl().get() == this ? scrollView : nullptr;
}

void RefreshControl::setSpinnerStyle(ActivityIndicatorView::Style style) {
    m_spinner->setActivityIndicatorViewStyle(style);
    setNeedsLayout();
}

void RefreshControl::layoutSubviews() {
    Control::layoutSubviews();
    const Size s = m_spinner->frame().size;
    const Rect b = bounds();
    m_spinner->setFrame(Rect(b.center().x - s.width / 2, b.center().y - s.height / 2, s.width, s.height));
}

void RefreshControl::placeInScrollView() {
    ScrollView* scrollView = owner();
    if (!scrollView) return;
    // Just above the content, whatever the scroll view's own top inset.
    setFrame(Rect(0, -kHeight, scrollView->bounds().width(), kHeight));
    layoutSubviews();
}

void RefreshControl::attach() {
    if (!m_spinner->superview()) addSubview(m_spinner);
    placeInScrollView();
    if (m_refreshing) {
        // Begun before it had a scroll view: the band is taken now.
        m_refreshing = false;
        beginRefreshing();
    }
}

void RefreshControl::detach() {
    // Taken off its list, it gives the list its inset back and refreshes nothing any more.
    endRefreshing();
}

void RefreshControl::beginRefreshing() {
    if (m_refreshing) return;
    m_refreshing = true;
    if (!m_spinner->superview()) addSubview(m_spinner);
    m_spinner->startAnimating();
    ScrollView* scrollView = owner();
    if (!scrollView) {
        // Over a web view's page: the web view makes room for the band.
        if (auto parent = superview()) parent->setNeedsLayout();
        return;
    }
    placeInScrollView();
    EdgeInsets insets = scrollView->contentInset();
    insets.top += kHeight;
    m_insetAdded = kHeight;
    scrollView->setContentInset(insets);
}

void RefreshControl::endRefreshing() {
    if (!m_refreshing) return;
    m_refreshing = false;
    m_spinner->stopAnimating();
    ScrollView* scrollView = owner();
    if (!scrollView) {
        if (auto parent = superview()) parent->setNeedsLayout();
    }
    if (!scrollView || m_insetAdded == 0) {
        m_insetAdded = 0;
        return;
    }
    EdgeInsets insets = scrollView->contentInset();
    insets.top -= m_insetAdded;
    m_insetAdded = 0;
    scrollView->setContentInset(insets);
    // A finger holding the list keeps it where it is; it settles at the top when let go.
    if (scrollView->isDragging()) return;
    const Point top = scrollView->minimumContentOffset();
    if (scrollView->contentOffset().y < top.y) scrollView->setContentOffset({scrollView->contentOffset().x, top.y});
}

bool RefreshControl::releasedAt(Point offset) {
    ScrollView* scrollView = owner();
    if (!scrollView) return false;
    const double restingTop = scrollView->contentInset().top - m_insetAdded;
    return releasedAfterPull(-(offset.y + restingTop));
}

bool RefreshControl::releasedAfterPull(double distance) {
    if (!isEnabled() || m_refreshing || !(distance >= m_pullDistance)) return false;
    beginRefreshing();
    return true;
}

}  // namespace kit
