#pragma once
// The pull-to-refresh control of a scroll view. It sits just above the content; a drag released at
// least pullDistance beyond the top begins refreshing and sends ValueChanged once. While it refreshes
// a spinner turns in its band and the scroll view's top inset grows by its height, so the list rests
// with the spinner in view; endRefreshing takes the band away and, when the list rests above its
// top, brings the list back to it. A web view holds one the same way over its page (kit/web/WebView.h):
// there the page moves down to show the band, and the web view lays it out again whenever the
// control begins or ends refreshing.
//
// The spinner turns only while the control refreshes in a window; a control that is idle or off
// screen schedules nothing. A disabled control is never pulled.
#include <memory>

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Control.h"

namespace kit {

class ScrollView;

class RefreshControl : public Control {
public:
    static constexpr double kHeight = 60;
    static constexpr double kDefaultPullDistance = 60;

    RefreshControl();
    static std::shared_ptr<RefreshControl> make() { return std::make_shared<RefreshControl>(); }

    bool isRefreshing() const { return m_refreshing; }
    // Neither sends ValueChanged: that goes out for a pull only.
    void beginRefreshing();
    void endRefreshing();

    // How far beyond the resting top (points) a drag must be released to refresh.
    double pullDistance() const { return m_pullDistance; }
    void setPullDistance(double distance) { m_pullDistance = distance; }

    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return m_spinner; }
    // Gray on light backgrounds, White on dark ones.
    void setSpinnerStyle(ActivityIndicatorView::Style style);

    void layoutSubviews() override;
    // The band never takes touches: a drag that starts on it moves the list under it.
    std::shared_ptr<View> hitTest(Point) override { return nullptr; }
    std::string className() const override { return "RefreshControl"; }
    std::string debugDetail() const override { return m_refreshing ? "refreshing" : "idle"; }

private:
    friend class ScrollView;
    friend class WebView;
    // The scroll view or web view it belongs to attaches and detaches it.
    void attach();
    void detach();
    // The user let go of the scroll view at `offset`: true when that was a pull, which has begun
    // refreshing (the scroll view sends the action once it has told its delegate of the release).
    bool releasedAt(Point offset);
    // The user let go `distance` points beyond the top: the rule a release is judged by, for a
    // scroll view and a web view alike.
    bool releasedAfterPull(double distance);
    void placeInScrollView();
    ScrollView* owner() const;

    std::shared_ptr<ActivityIndicatorView> m_spinner;
    double m_pullDistance = kDefaultPullDistance;
    bool m_refreshing = false;
    double m_insetAdded = 0;  // what this control added to the scroll view's top inset
};

}  // namespace kit
