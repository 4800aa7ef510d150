/*
 * Manages a left controller that stays in place and a centre controller that slides right to
 * uncover it. m_open is the state the rest follows: setOpen changes it, and layoutChildren derives
 * the frames from it, whether called by an animation, a swapped child or the root view's layout
 * pass. From back to front the views are the background picture, the left child, the centre and
 * the tap catcher, and insertions must keep that order. Children may be set before the view loads,
 * when loadView adds them, or later, when the setters insert them.
 */
#include "app/CorvanaDrawerViewController.h"

#include <algorithm>

#include "kit/graphics/Blur.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Control.h"

namespace {

// Passes each layout pass on to the controller, so a resized window moves the children too. The
// owner is weak because the controller holds this view, and a strong pointer back would keep both
// alive.
class CorvanaDrawerRootView : public kit::View {
public:
    explicit CorvanaDrawerRootView(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "CorvanaDrawerView"; }
    std::weak_ptr<CorvanaDrawerViewController> owner;
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        if (auto o = owner.lock()) o->layoutChildren();
    }
};

}  // namespace

void CorvanaDrawerViewController::loadView() {
    auto root = std::make_shared<CorvanaDrawerRootView>(kit::Rect(0, 0, 1024, 768));
    root->owner = std::static_pointer_cast<CorvanaDrawerViewController>(shared_from_this());
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    root->setBackgroundColor(kit::Color::rgb8(28, 32, 38));
    m_background = kit::ImageView::make(nullptr, root->bounds());
    m_background->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_background->setClipsToBounds(true);
    m_background->setAlpha(0.5);
    m_background->setHidden(!m_open);
    // The blur is skipped while the drawer is closed, so loading the view does not pay for a
    // picture nobody sees.
    if (m_open) m_background->setImage(backgroundImage());
    root->addSubview(m_background);

    m_closeCatcher = kit::Button::make(kit::ButtonType::Custom, root->bounds());
    m_closeCatcher->setAccessibilityLabel("Close Accounts");
    m_closeCatcher->setHidden(true);
    std::weak_ptr<CorvanaDrawerViewController> weak = std::static_pointer_cast<CorvanaDrawerViewController>(shared_from_this());
    m_closeCatcher->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock()) self->closeLeftDrawer(true);
        },
        kit::ControlEventTouchUpInside);
    // The root must be set before layoutChildren runs, which returns at once while no view is
    // loaded.
    setView(root);
    if (m_left) root->addSubview(m_left->view());
    if (m_center) root->addSubview(m_center->view());
    root->addSubview(m_closeCatcher);
    layoutChildren();
}

void CorvanaDrawerViewController::setCenterViewController(std::shared_ptr<kit::ViewController> center) {
    if (center == m_center) return;
    // A centre swapped while the drawer shows (a rebuild for a theme or a layout) goes and comes
    // as screens do: the old one's screens stop their work, the new one's start theirs.
    const bool shown = appearanceState() == kit::AppearanceState::Appeared;
    auto old = m_center;
    if (old) {
        // The old centre is told it is disappearing before its view leaves the hierarchy, and that
        // it has disappeared only after the removal.
        if (shown) old->beginAppearanceTransition(false, false);
        if (isViewLoaded()) old->view()->removeFromSuperview();
        old->removeFromParentViewController();
        if (shown) old->endAppearanceTransition();
    }
    m_center = std::move(center);
    if (!m_center) return;
    addChildViewController(m_center);
    if (isViewLoaded()) {
        auto root = view();
        // Above the drawer and the background, below the tap catcher.
        root->insertSubviewBelowSubview(m_center->view(), *m_closeCatcher);
        layoutChildren();
        // The new centre may take the old one's frame exactly, which marks nothing for redrawing.
        root->setNeedsDisplay();
    }
    // The new centre's appearance starts only when its view is inserted and has its frame.
    if (shown) {
        m_center->beginAppearanceTransition(true, false);
        m_center->endAppearanceTransition();
    }
    m_center->didMoveToParentViewController(this);
}

void CorvanaDrawerViewController::setLeftViewController(std::shared_ptr<kit::ViewController> left) {
    if (left == m_left) return;
    if (m_left) {
        if (isViewLoaded()) m_left->view()->removeFromSuperview();
        m_left->removeFromParentViewController();
    }
    m_left = std::move(left);
    if (!m_left) return;
    addChildViewController(m_left);
    if (isViewLoaded()) {
        // Placed directly above the background, the left view stays beneath the centre even when
        // it is added last.
        view()->insertSubviewAboveSubview(m_left->view(), *m_background);
        layoutChildren();
    }
    m_left->didMoveToParentViewController(this);
}

void CorvanaDrawerViewController::setBackgroundImage(std::shared_ptr<kit::Image> image) {
    // The name must be checked as well: while a named picture is in use m_picture is null, so
    // passing null to clear it would otherwise look like no change.
    if (image == m_picture && m_pictureName.empty()) return;
    m_picture = std::move(image);
    m_pictureName.clear();
    m_softened.reset();
    // A picture already shown or prepared is replaced at once.
    if (m_background && m_background->image()) m_background->setImage(backgroundImage());
}

void CorvanaDrawerViewController::setBackgroundImageNamed(const std::string& name) {
    // An empty name is never treated as unchanged; it clears both sources and leaves the plain
    // colour.
    if (!m_pictureName.empty() && name == m_pictureName) return;
    m_picture.reset();
    m_pictureName = name;
    m_softened.reset();
    if (m_background && m_background->image()) m_background->setImage(backgroundImage());
}

void CorvanaDrawerViewController::prepareBackground() {
    // Called for its effect: it loads the view if need be, so that m_background exists on the next
    // line.
    view();
    m_background->setImage(backgroundImage());
}

// Keeps the blurred result until one of the setters resets it. If no picture can be had it returns
// null and caches nothing, so the next call tries again.
std::shared_ptr<kit::Image> CorvanaDrawerViewController::backgroundImage() const {
    if (m_softened) return m_softened;
    const auto picture = m_pictureName.empty() ? m_picture : kit::imageNamed(m_pictureName);
    if (picture) m_softened = kit::blurredImage(picture, kBackgroundBlur);
    return m_softened;
}

void CorvanaDrawerViewController::layoutChildren() {
    if (!isViewLoaded()) return;
    const kit::Rect b = view()->bounds();
    m_background->setFrame(b);
    // In a window 1024 wide the open drawer takes 280, the centre starts at 280 and the catcher
    // covers the remaining 744. In one only 200 wide the drawer is cut to 200 and the catcher has
    // no width.
    const double width = std::min(kLeftDrawerWidth, b.width());
    if (m_left) {
        m_left->view()->setFrame(kit::Rect(0, 0, width, b.height()));
        m_left->view()->setHidden(!m_open);
    }
    const double x = m_open ? width : 0;
    // The centre keeps the full width and runs off the right edge when open, so it slides without
    // being laid out anew for a narrower space.
    if (m_center) m_center->view()->setFrame(kit::Rect(x, 0, b.width(), b.height()));
    m_closeCatcher->setFrame(kit::Rect(x, 0, b.width() - x, b.height()));
    m_closeCatcher->setHidden(!m_open);
}

void CorvanaDrawerViewController::setOpen(bool open, bool animated) {
    if (open == m_open) return;
    // Set first because layoutChildren and childrenForAppearance read it. Before the view is
    // loaded this is all that happens, and loadView later builds the matching state.
    m_open = open;
    if (!isViewLoaded()) return;
    if (m_left) m_left->beginAppearanceTransition(open, animated);
    if (m_left && open) m_left->view()->setHidden(false);
    if (open) {
        m_background->setImage(backgroundImage());
        m_background->setHidden(false);
    }
    std::weak_ptr<CorvanaDrawerViewController> weak = std::static_pointer_cast<CorvanaDrawerViewController>(shared_from_this());
    auto change = [weak] {
        if (auto self = weak.lock()) self->layoutChildren();
    };
    // Looks at m_open as it is when the animation ends, not at the value it began with, so a
    // drawer reopened in the meantime keeps its background.
    auto done = [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Closed, the centre covers the picture again: it need not be painted under it.
        if (!self->m_open) self->m_background->setHidden(true);
        if (self->m_left) self->m_left->endAppearanceTransition();
    };
    if (animated) {
        kit::View::animateWithDuration(kAnimationDuration, change, done);
    } else {
        // Without animation the same two steps run at once, so both ways end in the same state.
        change();
        done(true);
    }
}

void CorvanaDrawerViewController::openLeftDrawer(bool animated) { setOpen(true, animated); }
void CorvanaDrawerViewController::closeLeftDrawer(bool animated) { setOpen(false, animated); }

std::vector<std::shared_ptr<kit::ViewController>> CorvanaDrawerViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<kit::ViewController>> children;
    if (m_center) children.push_back(m_center);
    // The left child counts as visible only while the drawer is open.
    if (m_left && m_open) children.push_back(m_left);
    return children;
}
