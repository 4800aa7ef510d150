/*
 * Runs a view controller's life: its view is built on first demand, it is told in pairs of calls
 * when that view appears and disappears, it takes part in a parent-child tree, and it can present
 * another controller over the window. Presentation belongs to the top of the parent chain, so a
 * call made on a child is redirected to its root ancestor, which holds the presented controller.
 * Presenting and dismissing both work out who leaves and who enters, then hand these to one
 * transition routine that fixes the order of callbacks, view changes and completion. The
 * controller must already be owned by a shared_ptr, since many steps take a strong or weak
 * reference to it.
 */
#include "kit/ui/ViewController.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Sits behind a sheet or popover: taps outside the presented view stop here, and close a popover.
class PresentationBackdrop final : public View {
public:
    // The view draws no background of its own, so it is marked as not opaque and what lies beneath
    // stays visible.
    PresentationBackdrop(Rect frame, std::weak_ptr<ViewController> presented) : View(frame), m_presented(std::move(presented)) {
        setOpaque(false);
    }
    // Swallowed so that nothing under the sheet acts; only the lift decides.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}
    void touchesEnded(const Touch&) override {
        auto vc = m_presented.lock();
        if (vc && vc->modalPresentationStyle() == ModalPresentationStyle::Popover) vc->dismissPopoverFromOutsideTap();
    }

private:
    // Weak because the presented controller holds this backdrop in m_backdrop; a strong reference
    // back would keep both alive for good.
    std::weak_ptr<ViewController> m_presented;
};

// Styles that hide the presenter entirely. Only for these does the presenter get disappearance
// calls on presenting and appearance calls on dismissal; under a sheet, a popover or
// OverFullScreen it counts as still on screen.
bool covers(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::FullScreen || s == ModalPresentationStyle::CurrentContext;
}

}  // namespace

ViewController::~ViewController() = default;

// Uses the dynamic type, so a subclass reports its own name: "kit::TabBarController" becomes
// "TabBarController". The demangled buffer is allocated with malloc and must be freed here, after
// the copy; if demangling fails the mangled name is returned.
std::string ViewController::className() const {
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.starts_with("kit::")) name.erase(0, 5);
    return name;
}

std::shared_ptr<View> ViewController::view() {
    // While loadView runs, m_loading makes a nested call return the current view, possibly null,
    // instead of loading again without end.
    if (!m_view && !m_loading) {
        auto keep = shared_from_this();
        m_loading = true;
        loadView();
        // A loadView override that sets no view still leaves the controller with one, so code
        // after this point can rely on m_view.
        if (!m_view) setView(View::make(Screen::mainScreen().bounds()));
        // Cleared before viewDidLoad, which may call view() freely because m_view is set by now.
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

// The old view's link back is cut first, so no view names a controller that has let it go. Passing
// null is allowed: the next view() call then loads afresh and sends viewDidLoad again.
void ViewController::setView(std::shared_ptr<View> view) {
    if (m_view) m_view->m_controller.reset();
    m_view = std::move(view);
    if (m_view) m_view->m_controller = weak_from_this();
}

void ViewController::loadView() {
    auto v = View::make(Screen::mainScreen().bounds());
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(v);
}

// First half of an appearance change. A call in the direction already under way or finished is
// ignored, which keeps the will-calls from repeating, but a reversal midway is accepted. The state
// changes before the hook runs, and the children follow their parent.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing && (m_appearance == AppearanceState::Appearing || m_appearance == AppearanceState::Appeared)) return;
    if (!appearing &&
        (m_appearance == AppearanceState::Disappearing || m_appearance == AppearanceState::Disappeared))
        return;
    view();
    m_transitionAnimated = animated;
    m_appearance = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (auto& c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

// Second half: it completes whichever direction was begun, with the animated flag stored then, and
// does nothing if no change is pending. Only children that are themselves midway are completed.
void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    bool animated = m_transitionAnimated;
    if (m_appearance == AppearanceState::Appearing) {
        m_appearance = AppearanceState::Appeared;
        viewDidAppear(animated);
    } else if (m_appearance == AppearanceState::Disappearing) {
        m_appearance = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto& c : m_children)
        if (c->m_appearance == AppearanceState::Appearing || c->m_appearance == AppearanceState::Disappearing)
            c->endAppearanceTransition();
}

void ViewController::transition(const std::shared_ptr<ViewController>& leaving,
                                const std::shared_ptr<ViewController>& entering, bool animated,
                                const std::function<void()>& change, std::function<void()> completion, double duration,
                                const std::string& kind) {
    if (entering) entering->view();  // loaded before anyone hears of the transition, as on the platform
    if (leaving) leaving->beginAppearanceTransition(false, animated);
    if (entering) entering->beginAppearanceTransition(true, animated);
    if (change) change();
    // The lambda's strong references keep both controllers alive until the did-calls are made,
    // even if the view change dropped their last other owner.
    auto finish = [leaving, entering, completion = std::move(completion)] {
        if (leaving) leaving->endAppearanceTransition();
        if (entering) entering->endAppearanceTransition();
        if (completion) completion();
    };
    // Without animation everything, completion included, has run before this returns. With
    // animation the finish waits for the main run loop, and the duration is only logged, not
    // waited for.
    if (!animated) return finish();
    AnimationLog::record({duration, 0, kind});
    RunLoop::main().post(std::move(finish));
}

void ViewController::setTitle(std::string title) {
    // The title also replaces whatever the tab bar item and navigation item were showing.
    m_title = title;
    m_tabBarItem.title = title;
    m_navigationItem.setTitle(std::move(title));
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    m_toolbarItems = std::move(items);
    if (auto nav = navigationController()) nav->updateBars();
}

void ViewController::setEditing(bool editing, bool) {
    m_editing = editing;
    // A button not yet made needs no update, since editButtonItem picks its first title from
    // m_editing.
    if (m_editButton) m_editButton->setTitle(editing ? "Done" : "Edit");
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!m_editButton) {
        // The controller owns the button and the button owns this handler, so a strong capture
        // would form a cycle.
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_editButton = BarButtonItem::withTitle(m_editing ? "Done" : "Edit", BarButtonItemStyle::Plain,
                                                [weak](BarButtonItem&) {
                                                    if (auto self = weak.lock()) self->setEditing(!self->isEditing(), true);
                                                });
    }
    return m_editButton;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    // A child has one parent at a time, so it leaves the old one before joining this one. Its view
    // is not added to any superview here.
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = weak_from_this();
}

void ViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last reference; without this one, the erase below could
    // destroy the object while its own method is running.
    auto keep = shared_from_this();
    auto& c = parent->m_children;
    c.erase(std::remove_if(c.begin(), c.end(), [this](const auto& x) { return x.get() == this; }), c.end());
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

// The search starts at the parent, so a navigation controller doesn't find itself. The result is a
// plain pointer that keeps nothing alive.
NavigationController* ViewController::navigationController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto nav = dynamic_cast<NavigationController*>(p.get())) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto tab = dynamic_cast<TabBarController*>(p.get())) return tab;
    return nullptr;
}

// Reads m_view directly, so asking for the window never triggers loading.
Window* ViewController::window() const { return m_view ? m_view->window() : nullptr; }

std::shared_ptr<ViewController> ViewController::rootAncestor() {
    auto c = shared_from_this();
    while (auto p = c->parentViewController()) c = p;
    return c;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    const ViewController* c = this;
    // Keeps the ancestor that c points to alive while the walk goes on.
    std::shared_ptr<ViewController> hold;
    while (auto p = c->parentViewController()) {
        hold = p;
        c = p.get();
    }
    return c->m_presented;
}

Rect ViewController::presentedFrame(Window& w) const {
    Rect b = w.bounds();
    auto centred = [&](double width, double height) {
        // Sizes are capped to the window: a 540 by 620 sheet in a 320 by 480 window fills it from
        // the origin.
        width = std::min(width, b.width());
        height = std::min(height, b.height());
        return Rect((b.width() - width) / 2, (b.height() - height) / 2, width, height);
    };
    switch (m_presentationStyle) {
    case ModalPresentationStyle::FormSheet:
        // A sheet that knows the size of its content (an alert) takes that size.
        if (m_preferredContentSize.width > 0 && m_preferredContentSize.height > 0)
            return centred(m_preferredContentSize.width, m_preferredContentSize.height);
        return centred(540, 620);
    case ModalPresentationStyle::PageSheet:
        return Rect((b.width() - std::min(768.0, b.width())) / 2, 0, std::min(768.0, b.width()), b.height());
    case ModalPresentationStyle::Popover: {
        Size s = m_preferredContentSize.width > 0 ? m_preferredContentSize : Size{320, 480};
        Rect source(b.width() / 2, b.height() / 2, 0, 0);
        if (auto v = m_popover.sourceView.lock()) source = v->convertRectToView(m_popover.sourceRect, nullptr);
        // Centred under the source but kept within the window's sides. In a 1024 by 768 window, a
        // 320 by 480 popover from a 44 by 44 source at (900, 40) would start at x 762 and is held
        // at 704.
        double x = std::clamp(source.minX() + source.width() / 2 - s.width / 2, 0.0, std::max(0.0, b.width() - s.width));
        // Below the source if it fits, otherwise above it and no higher than the top edge. In the
        // example above 84 + 480 is within 768, so y is 84.
        double y = source.maxY() + s.height <= b.height() ? source.maxY() : std::max(0.0, source.minY() - s.height);
        return Rect(x, y, std::min(s.width, b.width()), std::min(s.height, b.height()));
    }
    default:
        return b;
    }
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    auto host = rootAncestor();
    // Refused when the root already presents something, or when the newcomer has a parent or a
    // presenter; one controller can't hold two places.
    if (!vc || vc.get() == this || host->m_presented || vc->parentViewController() || vc->presentingViewController())
        return false;
    Window* w = host->window();
    if (!w) return false;
    host->m_presented = vc;
    vc->m_presenting = host;
    vc->view();
    // Sized before the transition starts, so viewWillAppear already sees the final frame.
    vc->m_view->setFrame(vc->presentedFrame(*w));
    bool coversHost = covers(vc->m_presentationStyle);
    if (!coversHost && vc->m_presentationStyle != ModalPresentationStyle::OverFullScreen)
        vc->m_backdrop = std::make_shared<PresentationBackdrop>(w->bounds(), vc);
    vc->m_beingPresented = true;
    // In a window that isn't visible no appearance calls are made, yet the views are still added
    // and the completion still runs.
    bool onScreen = w->isVisible();
    auto leaving = onScreen && coversHost ? host : nullptr;
    auto entering = onScreen ? vc : nullptr;
    std::weak_ptr<Window> window = std::static_pointer_cast<Window>(w->shared_from_this());
    transition(
        leaving, entering, animated,
        [vc, window] {
            auto win = window.lock();
            if (!win) return;
            // Added before the presented view, so it lies behind it and gets only the touches
            // outside.
            if (vc->m_backdrop) win->addSubview(vc->m_backdrop);
            win->addSubview(vc->m_view);
            vc->m_view->layoutIfNeeded();
        },
        [vc, completion = std::move(completion)] {
            vc->m_beingPresented = false;
            if (completion) completion();
        },
        0.3, "present");
    return true;
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    auto host = rootAncestor();
    std::shared_ptr<ViewController> presenter, target;
    // If the root presents something, that goes; otherwise the root itself is dismissed by its
    // presenter. With A presenting B and B presenting C, a call on A removes B and C, while a call
    // on B or C removes only C.
    if (host->m_presented) {
        presenter = host;
        target = host->m_presented;
    } else if (auto p = host->presentingViewController()) {
        presenter = p;
        target = host;
    } else {
        return;
    }
    std::vector<std::shared_ptr<ViewController>> chain;  // target first, top last
    for (auto c = target; c; c = c->m_presented) chain.push_back(c);
    auto top = chain.back();
    // Those in between go at once; only the top one is seen leaving.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        if ((*it)->m_appearance == AppearanceState::Appeared) {
            (*it)->beginAppearanceTransition(false, false);
            (*it)->endAppearanceTransition();
        }
    // One covering controller anywhere in the chain is enough to have hidden the presenter, which
    // then needs appearance calls.
    bool uncovers = std::any_of(chain.begin(), chain.end(), [](auto& c) { return covers(c->m_presentationStyle); });
    Window* w = presenter->window();
    bool onScreen = w && w->isVisible();
    auto leaving = top->m_appearance == AppearanceState::Appeared ? top : nullptr;
    auto entering = onScreen && uncovers ? presenter : nullptr;
    target->m_beingDismissed = true;
    transition(
        leaving, entering, animated,
        [chain, presenter] {
            for (auto& c : chain) {
                if (c->m_view) c->m_view->removeFromSuperview();
                if (c->m_backdrop) c->m_backdrop->removeFromSuperview();
                c->m_backdrop.reset();
                c->m_presenting.reset();
                c->m_presented.reset();
            }
            presenter->m_presented.reset();
        },
        [target, completion = std::move(completion)] {
            target->m_beingDismissed = false;
            if (completion) completion();
        },
        0.3, "dismiss");
}

void ViewController::dismissPopoverFromOutsideTap() {
    auto keep = shared_from_this();
    // An unset handler means consent; one that returns false keeps the popover open.
    if (m_popover.shouldDismiss && !m_popover.shouldDismiss()) return;
    // Not animated, so the views are already gone when didDismiss is called.
    dismissViewControllerAnimated(false);
    if (m_popover.didDismiss) m_popover.didDismiss();
}

}  // namespace kit
