/*
 * Keeps a list of child screens, shows the selected one above a bar of buttons, and gathers those
 * that do not fit behind a "More" sheet. Taps and sheet choices go through userSelectIndex to
 * setSelectedIndex, which stores m_selected and then has show swap the views; show and
 * layoutContent read the selection back, so it must be stored first. Buttons capture their index
 * when built, so a new list of screens or a different number of fitting tabs calls for
 * updateTabBar, while badge changes update the existing buttons.
 */
#include "kit/ui/TabBarController.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Context.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

// A tab: its icon as a template over a small title, both in the tint when selected and grey
// otherwise, as tab bars show them, and the tab's badge (a count) in a red pill at the icon's
// upper right.
class TabButton final : public Button {
public:
    // Also the badge's least width; with a corner radius of half this, a short count appears as a
    // circle.
    static constexpr double kBadgeHeight = 18;

    // A tab has no pressed look: its picture and colour follow its selection alone, so a press on
    // the selected tab keeps its selected picture.
    void setHighlighted(bool) override {}

    // The label is made on the first call and then reused; an empty value hides it. The badge's
    // width depends on its text, so each call asks for a new layout.
    void setBadgeValue(const std::string& value) {
        if (!m_badge) {
            m_badge = Label::make();
            m_badge->setFont(Font::boldSystemFont(12));
            m_badge->setTextColor(Color::whiteColor());
            m_badge->setTextAlignment(TextAlignment::Center);
            m_badge->setBackgroundColor(Color::rgb8(230, 40, 40));
            m_badge->setCornerRadius(kBadgeHeight / 2);
            m_badge->setClipsToBounds(true);
            // Keeps the label out of touch handling, so a tap on the badge counts as a tap on the
            // tab.
            m_badge->setUserInteractionEnabled(false);
            addSubview(m_badge);
        }
        m_badge->setText(value);
        m_badge->setHidden(value.empty());
        setNeedsLayout();
    }
    const std::shared_ptr<Label>& badge() const { return m_badge; }

    void layoutSubviews() override {
        Button::layoutSubviews();
        if (!m_badge || m_badge->isHidden()) return;
        // Text 12 wide gives a badge of 22, text 5 wide the minimum of 18. In a 64-wide tab the
        // 22-wide badge starts at 32 + 15 - 11 = 36; a 40-wide one would start at 27 but is held
        // at 24 so that it ends at the tab's right edge.
        const double width = std::max(kBadgeHeight, std::ceil(m_badge->sizeThatFits({200, kBadgeHeight}).width) + 10);
        // Its left half over the icon's right edge, as the platform puts a tab's badge.
        const Rect b = bounds();
        m_badge->setFrame(Rect(std::min(b.center().x + 15 - width / 2, b.maxX() - width), b.origin.y + 2, width,
                               kBadgeHeight));
    }

    void drawRect(Context& ctx, Rect) override {
        const Rect b = bounds();
        const Color color = isSelected() ? tintColor() : Color::gray(0.56);
        const Font font = Font::systemFont(10);
        if (auto image = currentImage()) {
            // Tinting makes a new image, so the result is kept until the colour or the source
            // image changes. Selection can change both, since a tab may have a separate selected
            // image.
            if (!m_tinted || m_tintedFor != color.argb() || m_source != image) {
                m_tinted = image->templateTinted(color);
                m_tintedFor = color.argb();
                m_source = image;
            }
            Size size = image->size();
            // Shrinks the icon to fit 30 by 30 and never enlarges it: 60 by 30 gets a factor of
            // 0.5 and is drawn 30 by 15, centred in the 30-high icon area. The inner max avoids
            // dividing by zero for an image without size.
            const double fit = std::min({1.0, 30 / std::max(1.0, size.width), 30 / std::max(1.0, size.height)});
            size = {size.width * fit, size.height * fit};
            ctx.drawImage(m_tinted, Rect(b.center().x - size.width / 2, b.origin.y + 4 + (30 - size.height) / 2,
                                         size.width, size.height));
            ctx.drawText(currentTitle(), Rect(b.origin.x + 2, b.origin.y + 35, b.width() - 4, 13), font, color,
                         TextAlignment::Center, LineBreakMode::TruncateTail);
        } else {
            ctx.drawText(currentTitle(), Rect(b.origin.x + 2, b.center().y - 8, b.width() - 4, 16),
                         Font::systemFont(13), color, TextAlignment::Center, LineBreakMode::TruncateTail);
        }
    }

private:
    // Holding the source keeps it alive, so comparing pointers cannot mistake a new image at a
    // reused address for the old one.
    std::shared_ptr<Image> m_tinted, m_source;
    uint32_t m_tintedFor = 0;
    std::shared_ptr<Label> m_badge;
};

// A tab whose item has a selected image shows it while selected, and its image otherwise.
std::shared_ptr<Button> makeTabButton(const std::string& title, const std::shared_ptr<Image>& image,
                                      const std::shared_ptr<Image>& selectedImage = nullptr) {
    // The result is typed as Button but is a TabButton; the static casts in updateTabBar,
    // updateBadges and badgeLabel depend on that.
    auto b = std::make_shared<TabButton>();
    b->setTitle(title);
    if (image) b->setImage(image);
    if (selectedImage) b->setImage(selectedImage, ControlState::Selected);
    return b;
}

// What a tab reads out: its title, and its count when it has one.
std::string tabAccessibilityLabel(const TabBarItem& item) {
    return item.badgeValue.empty() ? item.title : item.title + " (" + item.badgeValue.str() + ")";
}

}  // namespace

// Passes the view's layout on to the controller, which places both the bar and the content. The
// reference is weak because the controller owns this view, and a strong one would form a cycle.
class TabContainerView final : public View {
public:
    TabContainerView(Rect frame, std::weak_ptr<TabBarController> tab) : View(frame), m_tab(std::move(tab)) {}
    void layoutSubviews() override {
        if (auto t = m_tab.lock()) t->layoutContent();
    }

private:
    std::weak_ptr<TabBarController> m_tab;
};

void TabBarController::loadView() {
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    auto v = std::make_shared<TabContainerView>(Screen::mainScreen().bounds(), self);
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The view must be set before the steps below: updateTabBar asks isViewLoaded and lays out
    // through view(). The content goes in at index 0 so that it lies behind the bar.
    setView(v);
    v->addSubview(tabBar());
    if (auto s = selectedViewController()) v->insertSubviewAtIndex(s->view(), 0);
    updateTabBar();
}

std::shared_ptr<View> TabBarController::tabBar() {
    // Created on demand, so buttons can be added before the controller's view is loaded. The 320
    // width lasts until layoutContent sets the real frame.
    if (!m_tabBar) {
        m_tabBar = View::make(Rect(0, 0, 320, kTabBarHeight));
        m_tabBar->setBackgroundColor(Color::gray(0.97));
    }
    return m_tabBar;
}

namespace {

// How many screens get a tab of their own in a bar of that width: all when they fit, else one
// fewer than fits, leaving room for "More".
size_t fittingTabs(double width, size_t count) {
    // At a width of 320 there is room for 5: five screens all get tabs, while six give 4 tabs plus
    // "More". However narrow the bar, a non-empty list keeps at least one tab.
    const auto room = static_cast<size_t>(std::max(1.0, width / TabBarController::kMinTabWidth));
    return count <= room ? count : std::max<size_t>(1, room - 1);
}

}  // namespace

void TabBarController::layoutContent() {
    Rect b = view()->bounds();
    // Rebuilds the buttons just when a new width changes how many fit. updateTabBar stores the new
    // m_fitting before it triggers layout, so a nested pass finds the numbers equal and does not
    // rebuild again.
    if (fittingTabs(b.width(), m_controllers.size()) != m_fitting) updateTabBar();
    tabBar()->setFrame(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight));
    const size_t slots = m_buttons.size() + (m_more ? 1 : 0);
    double w = slots == 0 ? 0 : b.width() / static_cast<double>(slots);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame(Rect(w * static_cast<double>(i), 0, w, kTabBarHeight));
    if (m_more) m_more->setFrame(Rect(w * static_cast<double>(m_buttons.size()), 0, w, kTabBarHeight));
    // viewIfLoaded avoids loading a screen merely to size it, and the superview check leaves alone
    // a view that show or loadView has not inserted yet.
    if (auto s = selectedViewController())
        if (auto v = s->viewIfLoaded(); v && v->superview() == view())
            v->setFrame(Rect(0, 0, b.width(), std::max(0.0, b.height() - kTabBarHeight)));
}

void TabBarController::updateTabBar() {
    for (auto& b : m_buttons) b->removeFromSuperview();
    m_buttons.clear();
    if (m_more) m_more->removeFromSuperview();
    m_more.reset();
    // The buttons belong to this controller and hold these closures, so a strong capture would
    // keep the controller alive through its own buttons.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Before the view is loaded the screen's width stands in; layoutContent corrects the number of
    // tabs later if the real width differs.
    const double width = isViewLoaded() ? view()->bounds().width() : Screen::mainScreen().bounds().width();
    m_fitting = fittingTabs(width, m_controllers.size());
    for (size_t i = 0; i < m_fitting; ++i) {
        auto& item = m_controllers[i]->tabBarItem();
        auto b = makeTabButton(item.title, item.image, item.selectedImage);
        b->setAccessibilityLabel(tabAccessibilityLabel(item));
        std::static_pointer_cast<TabButton>(b)->setBadgeValue(item.badgeValue);
        b->setSelected(static_cast<int64_t>(i) == m_selected);
        b->addTarget(
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<TabBarController>(weak.lock()))
                    self->userSelectIndex(static_cast<int64_t>(i));
            },
            ControlEventTouchUpInside);
        tabBar()->addSubview(b);
        m_buttons.push_back(b);
    }
    if (m_fitting < m_controllers.size()) {
        m_more = makeTabButton("More", nullptr);
        m_more->setAccessibilityLabel("More");
        // "More" is lit for a selected screen without its own tab: with 4 tabs, from index 4 on.
        m_more->setSelected(m_selected >= static_cast<int64_t>(m_fitting));
        m_more->addTarget(
            [weak](Control&) {
                if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->showMoreSheet();
            },
            ControlEventTouchUpInside);
        tabBar()->addSubview(m_more);
    } else {
        // The list of the screens behind "More" would offer what now has a tab of its own.
        dismissMoreSheet();
    }
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        view()->layoutIfNeeded();
    }
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (m_selected < 0 || m_selected >= static_cast<int64_t>(m_controllers.size())) return nullptr;
    return m_controllers[static_cast<size_t>(m_selected)];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

void TabBarController::show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to) {
    if (from == to) return;
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    bool onScreen = appearanceState() == AppearanceState::Appeared;
    // When this controller is not on screen, both screens are passed as null, but the closure with
    // the view swap is still handed over. Without a loaded view the closure does nothing, as
    // loadView inserts the selected screen itself.
    transition(onScreen ? from : nullptr, onScreen ? to : nullptr, false, [self, from, to] {
        if (!self->isViewLoaded()) return;
        if (from && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
        if (to) self->view()->insertSubviewAtIndex(to->view(), 0);
        // Gives the inserted view its frame first, so that its own layout on the next line works
        // with the final size.
        self->layoutContent();
        if (to) to->view()->layoutIfNeeded();
    }, {});
}

void TabBarController::updateBadges() {
    // Both bounds matter: setViewControllers replaces m_controllers before the buttons are
    // rebuilt, and a screen may set its badge in between. Screens behind "More" have no button and
    // are skipped.
    for (size_t i = 0; i < m_buttons.size() && i < m_controllers.size(); ++i) {
        const auto& item = m_controllers[i]->tabBarItem();
        m_buttons[i]->setAccessibilityLabel(tabAccessibilityLabel(item));
        std::static_pointer_cast<TabButton>(m_buttons[i])->setBadgeValue(item.badgeValue);
    }
}

std::shared_ptr<Label> TabBarController::badgeLabel(size_t index) const {
    if (index >= m_buttons.size()) return nullptr;
    const auto& badge = std::static_pointer_cast<TabButton>(m_buttons[index])->badge();
    // The label persists after its value is emptied, so a hidden one counts as no badge.
    return badge && !badge->isHidden() ? badge : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    auto from = selectedViewController();
    // Every tab's badge shows what its screen sets, when it sets it.
    for (auto& old : m_controllers) old->tabBarItem().badgeValue.setOnChange({});
    // New callbacks are installed after the old ones are cleared; in the reverse order a screen
    // present in both lists would lose its callback.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (auto& c : controllers)
        c->tabBarItem().badgeValue.setOnChange([weak] {
            if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) self->updateBadges();
        });
    for (auto& old : m_controllers)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->willMoveToParentViewController(nullptr);
            // The selected screen on display stays a child until show has run its transition; it
            // is detached further down. Other dropped screens can go at once.
            if (old == from && appearanceState() == AppearanceState::Appeared) {
                // Leaves the screen with the list.
            } else {
                old->removeFromParentViewController();
            }
        }
    // Screens kept from the old list already have this parent and are not added or notified again.
    for (auto& c : controllers)
        if (c->parentViewController().get() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
    m_controllers = std::move(controllers);
    // The position is kept, not the screen: with index 3 selected, a new list of two selects 1. A
    // first list selects 0, an empty one -1.
    if (m_controllers.empty())
        m_selected = -1;
    else
        m_selected = std::clamp<int64_t>(m_selected < 0 ? 0 : m_selected, 0, static_cast<int64_t>(m_controllers.size()) - 1);
    auto to = selectedViewController();
    show(from, to);
    // The parent check skips a screen that the loop above has already detached.
    if (from && from->parentViewController().get() == this &&
        std::find(m_controllers.begin(), m_controllers.end(), from) == m_controllers.end())
        from->removeFromParentViewController();
    updateTabBar();
}

void TabBarController::setSelectedIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_controllers.size()) || index == m_selected) return;
    auto from = selectedViewController();
    m_selected = index;
    show(from, selectedViewController());
    // The set of tabs is unchanged here, so the buttons are relit rather than rebuilt.
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setSelected(static_cast<int64_t>(i) == m_selected);
    if (m_more) m_more->setSelected(m_selected >= static_cast<int64_t>(m_buttons.size()));
}

void TabBarController::showMoreSheet() {
    auto sheet = AlertController::make("", "", AlertControllerStyle::ActionSheet);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Starts at the first screen without a tab: with 4 buttons and 6 screens it lists indices 4
    // and 5. userSelectIndex checks the index again, in case the list has shrunk while the sheet
    // was up.
    for (size_t i = m_buttons.size(); i < m_controllers.size(); ++i) {
        sheet->addAction({m_controllers[i]->tabBarItem().title, AlertActionStyle::Default, [weak, i](auto&) {
                              if (auto self = std::static_pointer_cast<TabBarController>(weak.lock()))
                                  self->userSelectIndex(static_cast<int64_t>(i));
                          }});
    }
    sheet->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    // Remembered only when the presentation succeeds, so a refused one does not replace the record
    // of a sheet already showing.
    if (presentViewController(sheet, true)) m_moreSheet = sheet;
}

std::shared_ptr<ViewController> TabBarController::moreSheet() const {
    auto sheet = m_moreSheet.lock();
    // The sheet object may outlive its time on screen, so it counts only while something presents
    // it.
    return sheet && sheet->presentingViewController() ? sheet : nullptr;
}

void TabBarController::dismissMoreSheet() {
    // Dismissed through the sheet itself: its presenter is the top container, which this controller
    // may already have left.
    if (auto sheet = moreSheet()) sheet->dismissViewControllerAnimated(false);
    m_moreSheet.reset();
}

void TabBarController::didMoveToParentViewController(ViewController* parent) {
    ViewController::didMoveToParentViewController(parent);
    // Its container put another in its place (a window grown past the compact width): the sheet
    // would stay over that one, choosing tabs nobody sees.
    if (!parent) dismissMoreSheet();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& c) {
    auto it = std::find(m_controllers.begin(), m_controllers.end(), c);
    // A controller that is not in the list, null included, leaves the selection as it is.
    if (it != m_controllers.end()) setSelectedIndex(it - m_controllers.begin());
}

void TabBarController::userSelectIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_controllers.size())) return;
    // The strong references to the screen and the delegate keep both valid through the two calls,
    // even if the delegate changes the list. The second call is made even when the tab was already
    // selected and setSelectedIndex did nothing.
    auto target = m_controllers[static_cast<size_t>(index)];
    auto d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(*this, *target)) return;
    setSelectedIndex(index);
    if (d) d->tabBarControllerDidSelectViewController(*this, *target);
}

}  // namespace kit
