/*
 * Keeps a stack of screens and shows the last one between a navigation bar and a toolbar. Push,
 * pop and setViewControllers edit m_stack first and then hand the old and new top to replaceTop,
 * which swaps the views, refreshes the bars through updateBars and finishes the parent changes and
 * delegate calls. Layout runs through the container view, which calls back into layoutContent.
 * Drags and wheel scrolls arrive by separate paths, barSwipe and userScrolled, and meet in
 * followSwipe, which hides or shows the bars.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

namespace kit {

// The navigation controller's own view: it places the bars and the top screen when it lays out.
// It also hears the wheel and touchpad scrolls of the content, which hide the bars as drags do.
class NavigationContainerView final : public View, public UserScrollObserver {
public:
    NavigationContainerView(Rect frame, std::weak_ptr<NavigationController> nav) : View(frame), m_nav(std::move(nav)) {}
    void layoutSubviews() override {
        if (auto nav = m_nav.lock()) nav->layoutContent();
    }
    void scrollViewUserScrolled(ScrollView&, Point delta) override {
        if (auto nav = m_nav.lock()) nav->userScrolled(delta);
    }

private:
    // Weak because the controller owns this view; a strong pointer back would keep both alive for
    // good. Once the controller is gone, layouts and scrolls do nothing.
    std::weak_ptr<NavigationController> m_nav;
};

std::shared_ptr<NavigationController> NavigationController::initWithRootViewController(
    const std::shared_ptr<ViewController>& root) {
    auto nav = std::make_shared<NavigationController>();
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

void NavigationController::loadView() {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto v = std::make_shared<NavigationContainerView>(Screen::mainScreen().bounds(), self);
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    v->addSubview(navigationBar());
    // A toolbar asked for before the view existed is added with it.
    if (!m_toolbarHidden) v->addSubview(toolbar());
    // Index 0 puts the screen beneath the bars. Screens pushed before the view existed get their
    // place here.
    if (auto top = topViewController()) v->insertSubviewAtIndex(top->view(), 0);
    if (m_barSwipe) v->addGestureRecognizer(m_barSwipe);
    updateBars();
}

std::shared_ptr<PanGestureRecognizer> NavigationController::barHideOnSwipeGestureRecognizer() {
    if (m_barSwipe) return m_barSwipe;
    m_barSwipe = PanGestureRecognizer::make();
    // The controller holds the recognizer and the recognizer holds this closure, so a strong
    // capture would be a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_barSwipe->addTarget([weak](GestureRecognizer& g) {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock()))
            self->barSwipe(static_cast<PanGestureRecognizer&>(g));
    });
    // The content under the finger scrolls as it would without it, and its taps still land.
    m_barSwipe->setShouldRecognizeSimultaneously([](GestureRecognizer&, GestureRecognizer&) { return true; });
    m_barSwipe->setCancelsTouchesInView(false);
    m_barSwipe->setEnabled(m_hidesBarsOnSwipe);
    // If the view is not loaded yet, loadView attaches the recognizer later.
    if (isViewLoaded()) view()->addGestureRecognizer(m_barSwipe);
    return m_barSwipe;
}

void NavigationController::setHidesBarsOnSwipe(bool hides) {
    m_hidesBarsOnSwipe = hides;
    barHideOnSwipeGestureRecognizer()->setEnabled(hides);
    // Travel gathered under the old setting must not count towards the next swipe. Switching off
    // also forgets that a swipe hid the toolbar, so a later swipe will not bring it back on that
    // account.
    m_userScrollTravel = {};
    if (!hides) m_toolbarHiddenBySwipe = false;
}

void NavigationController::barSwipe(PanGestureRecognizer& pan) {
    if (!m_hidesBarsOnSwipe) return;
    if (pan.state() != GestureState::Began && pan.state() != GestureState::Changed) return;
    const Point t = pan.translationInView(nullptr);
    // The drag must cover 20 and be more vertical than horizontal: (5, -24) passes and hides the
    // bars, while (30, -24) is ignored and goes on adding up.
    if (std::abs(t.y) < kBarSwipeDistance || std::abs(t.y) <= std::abs(t.x)) return;
    // Each step is measured from where the bars last followed the finger.
    pan.setTranslation({}, nullptr);
    followSwipe(t.y);
}

void NavigationController::userScrolled(Point delta) {
    if (!m_hidesBarsOnSwipe) {
        m_userScrollTravel = {};
        return;
    }
    // The content moving up is a finger moving up: the travel is kept as a drag's translation would be,
    // from where the bars last followed, and starts again when the scroll turns back.
    const Point t{-delta.x, -delta.y};
    // A turn in direction drops the old travel, sideways part included. Content deltas of 12 and
    // 12 add up to -24 and hide the bars; after 12 and then -5, the travel is 5 rather than -7, so
    // scrolling back need not first undo the earlier distance.
    if (t.y != 0 && m_userScrollTravel.y != 0 && (t.y < 0) != (m_userScrollTravel.y < 0)) m_userScrollTravel = {};
    m_userScrollTravel = {m_userScrollTravel.x + t.x, m_userScrollTravel.y + t.y};
    const Point travel = m_userScrollTravel;
    if (std::abs(travel.y) < kBarSwipeDistance || std::abs(travel.y) <= std::abs(travel.x)) return;
    m_userScrollTravel = {};
    followSwipe(travel.y);
}

void NavigationController::followSwipe(double dy) {
    if (dy < 0 && !m_barHidden) {
        // Read before setToolbarHidden changes it: this records whether the swipe is what hides
        // the toolbar. A toolbar that was already hidden therefore stays hidden when the bars
        // return.
        m_toolbarHiddenBySwipe = !m_toolbarHidden;
        setNavigationBarHidden(true, true);
        if (m_toolbarHiddenBySwipe) setToolbarHidden(true, true);
    } else if (dy > 0 && m_barHidden) {
        setNavigationBarHidden(false, true);
        if (m_toolbarHiddenBySwipe) setToolbarHidden(false, true);
        m_toolbarHiddenBySwipe = false;
    }
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!m_bar) m_bar = NavigationBar::make();
    return m_bar;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
    if (!m_toolbar) m_toolbar = Toolbar::make();
    return m_toolbar;
}

Rect NavigationController::contentFrame() {
    Rect b = view()->bounds();
    // The bar's height depends on the prompt now showing. In a view 568 high with a prompt and a
    // toolbar, top is 44 + 30 = 74 and the content gets 568 - 74 - 44 = 450.
    double top = m_barHidden ? 0 : navigationBar()->preferredHeight();
    double bottom = m_toolbarHidden ? 0 : Toolbar::kHeight;
    return Rect(0, top, b.width(), std::max(0.0, b.height() - top - bottom));
}

void NavigationController::layoutContent() {
    Rect b = view()->bounds();
    navigationBar()->setHidden(m_barHidden);
    navigationBar()->setFrame(Rect(0, 0, b.width(), navigationBar()->preferredHeight()));
    if (m_toolbar) {
        m_toolbar->setHidden(m_toolbarHidden);
        m_toolbar->setFrame(Rect(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    }
    // Uses viewIfLoaded and checks the superview so that a layout neither loads a screen's view
    // nor moves one that sits elsewhere, such as a new top whose swap has not run yet.
    if (auto top = topViewController())
        if (auto v = top->viewIfLoaded(); v && v->superview() == view()) v->setFrame(contentFrame());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (animated) AnimationLog::record({0.35, 0, "navigationBar"});
    m_barHidden = hidden;
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    if (animated) AnimationLog::record({0.35, 0, "toolbar"});
    // Set before updateBars, which fills the toolbar only while this is false.
    m_toolbarHidden = hidden;
    if (!isViewLoaded()) return;
    if (!hidden && toolbar()->superview() != view()) view()->addSubview(toolbar());
    updateBars();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void NavigationController::updateBars() {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    // The stack's screens are disconnected before the current top is connected below, so a covered
    // screen that changes its item does not rebuild the bar.
    for (auto& c : m_stack) c->navigationItem().setOnChange({});
    NavigationItem* previous = m_stack.size() > 1 ? &m_stack[m_stack.size() - 2]->navigationItem() : nullptr;
    // The bar's button and the item keep these closures, so they hold the controller weakly.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationBar()->showItems(top ? &top->navigationItem() : nullptr, previous, [weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->popViewControllerAnimated(true);
    });
    if (top)
        top->navigationItem().setOnChange([weak] {
            if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) self->updateBars();
        });
    if (!m_toolbarHidden) toolbar()->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
    // A prompt coming or going changes the bar's height and so where the content starts.
    if (navigationBar()->frame().height() != navigationBar()->preferredHeight()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    // Follows the chain to its end, since a presented screen may itself present another.
    auto c = top;
    while (auto p = c->presentedViewController()) c = p;
    return c;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    if (auto top = topViewController()) return {top};
    return {};
}

// Moves from one top to another after m_stack has been edited. The first closure passed to
// transition swaps the views; the second ends the moves and tells the delegate. Both hold the
// controller strongly, so it lives as long as they do. When from and to are the same, as when
// screens below the top are replaced, the delegate hears nothing but the bars are still refreshed,
// because the back button may have changed.
void NavigationController::replaceTop(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed,
                                      std::vector<std::shared_ptr<ViewController>> added, const std::string& kind) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    bool onScreen = appearanceState() == AppearanceState::Appeared;
    if (to && from != to) {
        if (auto d = delegate()) d->navigationControllerWillShowViewControllerAnimated(*this, *to, animated);
    }
    // These flags stay set until the second closure clears them, so they cover the whole
    // transition.
    for (auto& r : removed) r->m_movingFrom = true;
    for (auto& a : added) a->m_movingTo = true;
    bool changesTop = from != to;
    // Off screen, or with the same top, transition gets null for both screens; off screen it is
    // not animated either.
    transition(
        onScreen && changesTop ? from : nullptr, onScreen && changesTop ? to : nullptr, animated && onScreen,
        [self, from, to] {
            if (!self->isViewLoaded()) return;
            if (from && from != to && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
            if (to) {
                auto v = to->view();
                if (v->superview() != self->view()) self->view()->insertSubviewAtIndex(v, 0);
                // The bar still shows the old item here, so this frame may be too tall or too
                // short. updateBars then corrects it if the prompt changes the bar's height.
                v->setFrame(self->contentFrame());
                v->layoutIfNeeded();
            }
            self->updateBars();
        },
        [self, removed, added, to, animated, changesTop] {
            for (auto& r : removed) {
                r->removeFromParentViewController();
                r->m_movingFrom = false;
            }
            for (auto& a : added) {
                a->didMoveToParentViewController(self.get());
                a->m_movingTo = false;
            }
            if (to && changesTop)
                if (auto d = self->delegate()) d->navigationControllerDidShowViewControllerAnimated(*self, *to, animated);
        },
        0.35, kind);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // A null screen, one that has a parent already or one in the stack is ignored without a word
    // to the caller.
    if (!vc || vc->parentViewController() || std::find(m_stack.begin(), m_stack.end(), vc) != m_stack.end()) return;
    auto from = topViewController();
    addChildViewController(vc);
    m_stack.push_back(vc);
    replaceTop(from, vc, animated, {}, {vc}, "push");
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root cannot be popped: with one screen or none the stack is left alone and null is
    // returned.
    if (m_stack.size() <= 1) return nullptr;
    auto from = m_stack.back();
    from->willMoveToParentViewController(nullptr);
    m_stack.pop_back();
    replaceTop(from, m_stack.back(), animated, {from}, {}, "pop");
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(m_stack.begin(), m_stack.end(), vc);
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    // Copied before the erase, which would otherwise drop the stack's hold on these screens.
    // Popping to B in A, B, C, D collects C and D and goes straight from D to B, so C is never
    // shown.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    auto from = m_stack.back();
    for (auto& p : popped) p->willMoveToParentViewController(nullptr);
    m_stack.erase(it + 1, m_stack.end());
    replaceTop(from, vc, animated, popped, {}, "pop");
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.empty()) return {};
    return popToViewController(m_stack.front(), animated);
}

// Compares the old and new stacks before replacing m_stack, so both lists must be built first.
// Going from A, B to A, C removes B, adds C and leaves A alone, without a second round of parent
// calls for it.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed, added;
    for (auto& old : m_stack)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->willMoveToParentViewController(nullptr);
            removed.push_back(old);
        }
    for (auto& c : controllers)
        if (std::find(m_stack.begin(), m_stack.end(), c) == m_stack.end()) {
            addChildViewController(c);
            added.push_back(c);
        }
    m_stack = std::move(controllers);
    replaceTop(from, topViewController(), animated, removed, added, "setViewControllers");
}

}  // namespace kit
