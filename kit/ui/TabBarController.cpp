#include "kit/ui/TabBarController.h"

#include <algorithm>

#include "kit/ui/Screen.h"

namespace kit {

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
    setView(v);
    v->addSubview(tabBar());
    if (auto s = selectedViewController()) v->insertSubviewAtIndex(s->view(), 0);
    updateTabBar();
}

std::shared_ptr<View> TabBarController::tabBar() {
    if (!m_tabBar) {
        m_tabBar = View::make(Rect(0, 0, 320, kTabBarHeight));
        m_tabBar->setBackgroundColor(Color::gray(0.97));
    }
    return m_tabBar;
}

void TabBarController::layoutContent() {
    Rect b = view()->bounds();
    tabBar()->setFrame(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight));
    double w = m_buttons.empty() ? 0 : b.width() / static_cast<double>(m_buttons.size());
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setFrame(Rect(w * static_cast<double>(i), 0, w, kTabBarHeight));
    if (auto s = selectedViewController())
        if (auto v = s->viewIfLoaded(); v && v->superview() == view())
            v->setFrame(Rect(0, 0, b.width(), std::max(0.0, b.height() - kTabBarHeight)));
}

void TabBarController::updateTabBar() {
    for (auto& b : m_buttons) b->removeFromSuperview();
    m_buttons.clear();
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        auto& item = m_controllers[i]->tabBarItem();
        auto b = Button::make(ButtonType::System);
        b->setTitle(item.title);
        if (item.image) b->setImage(item.image);
        b->setAccessibilityLabel(item.badgeValue.empty() ? item.title : item.title + " (" + item.badgeValue + ")");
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
    transition(onScreen ? from : nullptr, onScreen ? to : nullptr, false, [self, from, to] {
        if (!self->isViewLoaded()) return;
        if (from && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
        if (to) self->view()->insertSubviewAtIndex(to->view(), 0);
        self->layoutContent();
        if (to) to->view()->layoutIfNeeded();
    }, {});
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    auto from = selectedViewController();
    for (auto& old : m_controllers)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->willMoveToParentViewController(nullptr);
            if (old == from && appearanceState() == AppearanceState::Appeared) {
                // Leaves the screen with the list.
            } else {
                old->removeFromParentViewController();
            }
        }
    for (auto& c : controllers)
        if (c->parentViewController().get() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
    m_controllers = std::move(controllers);
    if (m_controllers.empty())
        m_selected = -1;
    else
        m_selected = std::clamp<int64_t>(m_selected < 0 ? 0 : m_selected, 0, static_cast<int64_t>(m_controllers.size()) - 1);
    auto to = selectedViewController();
    show(from, to);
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
    for (size_t i = 0; i < m_buttons.size(); ++i) m_buttons[i]->setSelected(static_cast<int64_t>(i) == m_selected);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& c) {
    auto it = std::find(m_controllers.begin(), m_controllers.end(), c);
    if (it != m_controllers.end()) setSelectedIndex(it - m_controllers.begin());
}

void TabBarController::userSelectIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_controllers.size())) return;
    auto target = m_controllers[static_cast<size_t>(index)];
    auto d = delegate();
    if (d && !d->tabBarControllerShouldSelectViewController(*this, *target)) return;
    setSelectedIndex(index);
    if (d) d->tabBarControllerDidSelectViewController(*this, *target);
}

}  // namespace kit
