#pragma once
// Screens side by side behind a tab bar; the selected one shows. Switching tabs runs the two
// screens' life cycle in the order ViewController describes.
#include <memory>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

namespace kit {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void tabBarControllerDidSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
public:
    static constexpr double kTabBarHeight = 49;
    // A tab narrower than this does not fit: the bar then shows what fits and a "More" tab that
    // offers the rest in a sheet.
    static constexpr double kMinTabWidth = 64;
    static std::shared_ptr<TabBarController> make() { return std::make_shared<TabBarController>(); }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_controllers; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    int64_t selectedIndex() const { return m_selected; }
    // By code: no delegate calls. Out-of-range indices are ignored.
    void setSelectedIndex(int64_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // What a tap on a tab does: asks the delegate, selects, tells it.
    void userSelectIndex(int64_t index);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { m_delegate = std::move(d); }

    std::shared_ptr<View> tabBar();
    // The tab buttons of the screens that fit, in order, rebuilt when the screens or the width change.
    const std::vector<std::shared_ptr<Button>>& tabButtons() const { return m_buttons; }
    // The "More" tab when not every screen fits, else null. A tap on it lists the others.
    std::shared_ptr<Button> moreButton() const { return m_more; }
    // The list of the screens without a tab. It goes when the "More" tab does: when every screen
    // has a tab again, or when the controller leaves its container.
    void showMoreSheet();
    void updateTabBar();
    // Shows every tab's badge as the tab's own screen's item has it now (for a navigation stack, the
    // stack's item, not its top screen's). Setting an item's badge value calls it.
    void updateBadges();
    // The badge on the tab of the screen at `index` among the tabs that fit, or null when it shows none.
    std::shared_ptr<Label> badgeLabel(size_t index) const;

    void loadView() override;
    void didMoveToParentViewController(ViewController* parent) override;
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    std::shared_ptr<ViewController> focusedChild() const override { return selectedViewController(); }

private:
    friend class TabContainerView;
    void layoutContent();
    void show(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to);
    // The list "More" shows while it is up, else null.
    std::shared_ptr<ViewController> moreSheet() const;
    void dismissMoreSheet();

    std::vector<std::shared_ptr<ViewController>> m_controllers;
    int64_t m_selected = -1;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
    std::shared_ptr<View> m_tabBar;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::shared_ptr<Button> m_more;
    std::weak_ptr<ViewController> m_moreSheet;
    size_t m_fitting = 0;  // how many screens the last bar had room for
};

}  // namespace kit
