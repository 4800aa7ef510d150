#pragma once
// The section container of the wide layout: a 90-point column of section entries on the left and,
// right of it, the screen of the selected section. It also tells the shell, 0.3 s after the window
// starts changing size, whether the window has become compact (320 points or narrower) ("WindowSmall")
// or not ("WindowBig").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/CorvanaSectionBar.h"
#include "services/VRSideBarItem.h"
#include "kit/components/CountBadgeView.h"
#include "kit/foundation/Token.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"

class VRSideBarController;

// Optional observer and veto of selections; the defaults accept every selection.
class VRSideBarControllerDelegate {
public:
    virtual ~VRSideBarControllerDelegate() = default;
    virtual bool sideBarControllerShouldSelectViewController(VRSideBarController&, kit::ViewController&) {
        return true;
    }
    virtual void sideBarControllerDidSelectViewController(VRSideBarController&, kit::ViewController&) {}
};

// One entry of the column: icon, glow behind it, title under it and a count badge at its corner.
class VRSideBarCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "sideBar";
    explicit VRSideBarCell(std::string reuseIdentifier);
    static std::shared_ptr<VRSideBarCell> make(std::string reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& glowView() const { return m_glowView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::CountBadgeView>& badge() const { return m_badge; }

    std::shared_ptr<kit::Image> selectedImage;
    std::shared_ptr<kit::Image> unSelectedImage;

    bool isActive() const { return m_isActive; }
    // White title and the selected icon, or a light-grey title and the unselected icon.
    void setIsActive(bool active);
    void setIsGlowing(bool glowing);
    // Below 1 the badge is transparent with "0"; otherwise it shows the count, 30 points wide or
    // 10 wider than its text when that is over 20.
    void setBadgeCount(int32_t count);

    std::string className() const override { return "VRSideBarCell"; }
    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<kit::ImageView> m_glowView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::CountBadgeView> m_badge;
    bool m_isActive = false;
};

class VRSideBarController : public kit::ViewController,
                            public CorvanaSectionBar,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate {
public:
    static constexpr double kSideBarWidth = 90;
    static constexpr double kRowHeight = 84;
    // Where the section screens begin: the column less its overlap with the container's rim.
    static constexpr double kContainerX = 84;
    static constexpr double kAnnounceDelay = 0.3;
    static constexpr double kCompactWidth = 320;

    // Null on a device that is not an iPad: the column layout exists only there.
    static std::shared_ptr<VRSideBarController> init();

    const std::vector<std::shared_ptr<kit::ViewController>>& viewControllers() const { return m_viewControllers; }
    // Installs the section screens; an array equal to the one held changes nothing. The selection
    // stays when the new array holds it; otherwise the screen at the old selection's index (the
    // first when nothing was selected) is selected.
    void setViewControllers(std::vector<std::shared_ptr<kit::ViewController>> controllers);
    std::shared_ptr<kit::ViewController> selectedViewController() const { return m_selected.lock(); }
    // Ignores controllers that are not sections; asks the delegate first.
    void setSelectedViewController(const std::shared_ptr<kit::ViewController>& controller);
    // 0 when nothing is selected.
    uint64_t selectedIndex() const;
    // Indices outside viewControllers are ignored.
    void setSelectedIndex(uint64_t index);

    std::shared_ptr<VRSideBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<VRSideBarControllerDelegate> d) { m_delegate = std::move(d); }

    // Reads titles, icons, glow and badges from the items again.
    void refresh() override;

    const std::shared_ptr<kit::TableView>& sideBarView() const override { return m_sideBarView; }
    const std::shared_ptr<kit::View>& containerView() const { return m_containerView; }
    const std::shared_ptr<kit::View>& borderView() const { return m_borderView; }
    bool inTransition() const { return m_inTransition; }

    // The window is about to take a new size. The first change of a burst schedules the
    // "WindowSmall"/"WindowBig" announcement; later ones within the delay add nothing. The
    // container's view reports its own size changes here once it is in a window.
    void viewWillTransitionToSize(kit::Size size);

    // The section items (sideBarItem, setSideBarItem) are CorvanaSectionBar's.
    // The nearest ancestor (the controller itself excluded) that is a side-bar container, or null.
    static std::shared_ptr<VRSideBarController> sideBarController(const kit::ViewController& controller);

    // Command-1 to Command-9 select sections 0 to 8.
    std::vector<kit::KeyCommand> keyCommands() override;
    void loadView() override;
    std::vector<std::shared_ptr<kit::ViewController>> childrenForAppearance() const override;
    std::shared_ptr<kit::ViewController> focusedChild() const override { return selectedViewController(); }

    // The column.
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    VRSideBarController() = default;

private:
    friend class VRSideBarRootView;
    void layoutSelectedView();
    void announceWindowSize();
    // Sets a cell's title, icons, glow and badge from the entry of that row.
    void configureCell(VRSideBarCell& cell, size_t row);

    std::vector<std::shared_ptr<kit::ViewController>> m_viewControllers;
    std::weak_ptr<kit::ViewController> m_selected;
    std::weak_ptr<VRSideBarControllerDelegate> m_delegate;
    std::shared_ptr<kit::TableView> m_sideBarView;
    std::shared_ptr<kit::View> m_containerView;
    std::shared_ptr<kit::View> m_borderView;
    bool m_inTransition = false;
    kit::Token m_announcement;
};
