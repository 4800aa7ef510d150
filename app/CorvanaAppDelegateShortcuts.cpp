// The launcher actions: the desktop file's actions start the app with a "corvana:///shortcut?KIND"
// URL (a running app is handed it), which runs the same three actions a home-screen shortcut would.
#include "app/CorvanaAppDelegate.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationController.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "search/QMBRSearchMenuViewController.h"

namespace {
constexpr double kShortcutSettle = 1.0;
}  // namespace

std::shared_ptr<kit::NavigationController> CorvanaAppDelegate::selectSectionStack(size_t index) {
    if (m_showTabBar && m_tabBarController) {
        if (m_tabBarController->selectedIndex() != int64_t(index)) m_tabBarController->setSelectedIndex(int64_t(index));
    } else if (m_sideBar) {
        if (m_sideBar->selectedIndex() != index) m_sideBar->setSelectedIndex(index);
    }
    return index < m_sections.size() ? std::dynamic_pointer_cast<kit::NavigationController>(m_sections[index]) : nullptr;
}

bool CorvanaAppDelegate::performActionForShortcutItem(const std::string& type) {
    const std::string prefix = kShortcutPrefix;
    if (!type.starts_with(prefix)) return false;
    const std::string kind = type.substr(prefix.size());
    std::weak_ptr<CorvanaAppDelegate> weak = std::static_pointer_cast<CorvanaAppDelegate>(shared_from_this());
    if (kind == "newtweet") {
        openCompose();
        return true;
    }
    // The second step runs on the section's root screen a second later, once the section is shown.
    auto onRootLater = [this, weak]<typename Screen>(size_t section, void (Screen::*step)()) {
        m_shortcutStep = kit::RunLoop::main().after(kShortcutSettle, [weak, section, step] {
            auto self = weak.lock();
            auto stack = self ? self->selectSectionStack(section) : nullptr;
            if (!stack || stack->viewControllers().empty()) return;
            if (auto root = std::dynamic_pointer_cast<Screen>(stack->viewControllers().front())) ((*root).*step)();
        });
    };
    if (kind == "newdm") {
        // The new message starts from the conversation list, so the Messages section comes forward
        // first: a picker presented from a section that is not shown would have nowhere to appear.
        if (auto stack = selectSectionStack(2); stack && stack->viewControllers().size() > 1) stack->popViewControllerAnimated(false);
        onRootLater(2, &QMBRDMCombinedViewController::postButton);
        return true;
    }
    if (kind == "search") {
        if (auto stack = selectSectionStack(3)) stack->popToRootViewControllerAnimated(false);
        onRootLater(3, &QMBRSearchMenuViewController::focusSearch);
        return true;
    }
    return false;
}
