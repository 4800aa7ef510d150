// QMBRTimelineViewController: the full-screen mode a shake switches, the compose button and the
// error bar.
#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "model/QMBRFonts.h"
#include "net/QMBRToastSink.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {
// Negated, it also serves as the y origin of a parked bar, which then spans -42 to 0, just above
// its parent's top edge.
constexpr double kErrorBarHeight = 42;
constexpr int64_t kErrorBarTag = 5430;
}  // namespace

void QMBRTimelineViewController::toggleFullScreenTimeline() {
    // Only the stored value 1 lets the gesture switch modes; any other value refreshes the
    // timeline and leaves the layout alone.
    if (kit::UserDefaults::standardUserDefaults().integerForKey("shakeMode") != 1) {
        pulldownRefresh();
        return;
    }
    if (isFullScreen()) {
        m_isFullScreen = false;
        normalScreenTimeline();
    } else {
        m_isFullScreen = true;
        fullScreenTimeline();
    }
}

void QMBRTimelineViewController::fullScreenTimeline() {
    if (isFullScreen()) return;
    auto table = tableView();
    auto super = table->superview();
    // The tab-bar container's view in the compact layout; in the side-bar layout nothing holds the
    // sections alone, so the table covers the whole window.
    std::shared_ptr<kit::View> host;
    if (auto* tabs = tabBarController()) host = tabs->view();
    if (!host) {
        if (auto* w = view()->window()) host = w->shared_from_this();
    }
    // Checked before anything is changed, so a detached table or a missing host leaves the view
    // tree and status bar as they were.
    if (!super || !host) return;
    if (QMBRTweetPostViewController::active()) QMBRTweetPostViewController::dismiss();
    // Superview and frame must be saved before the table moves, because normalScreenTimeline()
    // restores from them. The superview is held weakly, so this controller doesn't keep it alive.
    m_tableViewSuperView = super;
    m_tableViewOriginalFrame = table->frame();
    table->removeFromSuperview();
    host->addSubview(table);
    auto& app = kit::Application::sharedApplication();
    app.setStatusBarHidden(true);
    app.setIdleTimerDisabled(true);
    table->setFrame({0, 0, host->bounds().width(), host->bounds().height()});
    // Guarantees m_errorView is set before it is used below. The bar joins the host after the
    // table, so it draws on top of it.
    addErrorBar();
    m_errorView->removeFromSuperview();
    host->addSubview(m_errorView);
    // Only the frame changes here; a newly built bar still has alpha 0 and stays invisible.
    m_errorView->setFrame({0, 0, host->bounds().width(), kErrorBarHeight});
}

// The saved superview doubles as the marker that there is something to restore. Without one this
// returns early, so postButton() can call it unconditionally.
void QMBRTimelineViewController::normalScreenTimeline() {
    auto super = m_tableViewSuperView.lock();
    if (!super) return;
    auto& app = kit::Application::sharedApplication();
    app.setStatusBarHidden(false);
    app.setIdleTimerDisabled(false);
    auto table = tableView();
    table->removeFromSuperview();
    // The saved frame is in the old superview's coordinates, so it only fits together with the
    // move back there.
    table->setFrame(m_tableViewOriginalFrame);
    super->addSubview(table);
    m_tableViewSuperView.reset();
    addErrorBar();
    m_errorView->removeFromSuperview();
    m_errorView->setFrame({0, -kErrorBarHeight, 320, kErrorBarHeight});
}

void QMBRTimelineViewController::setupPostButton(std::function<void()> action) {
    // The handler is stored in the bar button item and outlives this call. A strong capture would
    // let the controller's own button keep it alive.
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    if (!action) action = [weak] {
        if (auto s = weak.lock()) s->postButton();
    };
    auto item = kit::BarButtonItem::withImage(kit::imageNamed("1512-compose"), kit::BarButtonItemStyle::Plain,
                                              [action = std::move(action)](kit::BarButtonItem&) { action(); });
    item->view()->setAccessibilityLabel("New Tweet");
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setRightBarButtonItem(item);
}

void QMBRTimelineViewController::postButton() {
    normalScreenTimeline();
    CorvanaScreenFactory::present(*this, "compose");
}

// Builds the bar once and leaves it without a parent; callers attach and position it.
void QMBRTimelineViewController::addErrorBar() {
    if (m_errorView) return;
    auto bar = kit::View::make({0, -kErrorBarHeight, 320, kErrorBarHeight});
    bar->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleBottomMargin);
    bar->setTag(kErrorBarTag);
    bar->setBackgroundColor(kit::Color::blackColor());
    bar->setOpaque(false);
    bar->setAlpha(0);
    auto image = kit::ImageView::make(kit::imageNamed("errorbar.png"), {0, 0, 480, kErrorBarHeight});
    bar->addSubview(image);
    auto label = kit::Label::make({10, 0, 300, kErrorBarHeight}, "Error");
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setFont(QMBRFonts::sharedInstance().boldFontOfSize(16).value_or(kit::Font::boldSystemFont(16)));
    label->setTextColor(kit::Color::whiteColor());
    label->setShadow(kit::Shadow{{0, -1}, 0, kit::Color::grayColor()});
    label->setNumberOfLines(0);
    // Flexible width keeps the 10-point side margins: when the bar grows from 320 to 400, the
    // label grows from 300 to 380.
    label->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    bar->addSubview(label);
    m_errorView = bar;
}

// Goes to the toast sink, not m_errorView; without a sink the text is dropped.
void QMBRTimelineViewController::showMessageBar(const std::string& text) {
    if (auto sink = QMBRToastSink::shared()) sink->showInfo(text, std::nullopt);
}

void QMBRTimelineViewController::hideErrorBar() {
    m_errorVisible = false;
    if (!m_errorView) return;
    auto bar = m_errorView;
    // The lambda holds its own reference to the bar for the fade, while m_errorVisible is already
    // false when the fade starts.
    kit::View::animateWithDuration(0.65, [bar] { bar->setAlpha(0); });
}
