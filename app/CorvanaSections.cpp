#include "app/CorvanaSections.h"

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaAppDelegate.h"
#include "app/QMBRAccountViewController.h"
#include "app/VRSideBarController.h"
#include "services/VRSideBarItem.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/NavigationController.h"

namespace {

// A section's navigation stack: the swipes on its bar that return it to its root are attached as
// soon as its view exists.
class CorvanaSectionNavigationController : public kit::NavigationController {
public:
    void viewDidLoad() override {
        kit::NavigationController::viewDidLoad();
        addNavigationSwipeGestures(std::static_pointer_cast<kit::NavigationController>(shared_from_this()));
    }
};

}  // namespace

std::shared_ptr<kit::ViewController> corvanaMakeSectionScreen(size_t index) {
    // The Profiles section lists the signed-in accounts; a tap opens the account's profile.
    if (index == 6) {
        auto accounts = QMBRAccountViewController::make();
        accounts->setIsProfileMode(true);
        accounts->setTitle(kCorvanaSections[index].sideBarTitle);
        return accounts;
    }
    // The other sections' screens are registered by their subsystems under these kinds.
    static constexpr std::array<const char*, 9> kinds = {"home",  "mentions", "messages", "search.tab", "likes",
                                                         "lists", "",         "retweets", "stacked"};
    if (index >= kinds.size()) return nullptr;
    auto screen = CorvanaScreenFactory::make(kinds[index]);
    if (screen && screen->title().empty()) screen->setTitle(kCorvanaSections[index].sideBarTitle);
    return screen;
}

std::vector<std::shared_ptr<kit::ViewController>> corvanaMakeSectionStacks() {
    std::vector<std::shared_ptr<kit::ViewController>> stacks;
    const bool modern = kit::DeviceInfo::current().systemVersionNumber() >= 11;
    for (size_t index = 0; index < kCorvanaSections.size(); ++index) {
        const CorvanaSection& section = kCorvanaSections[index];
        auto nav = std::make_shared<CorvanaSectionNavigationController>();
        auto item = VRSideBarItem::make();
        item->setTitle(section.sideBarTitle);
        // The current set draws one picture for both states; the older one has an outline picture and
        // a solid one for the selected state.
        auto image = kit::imageNamed(modern ? section.icon : section.olderIcon);
        auto selected = modern ? image : kit::imageNamed(section.olderSelected);
        item->setImage(image);
        item->setImageSelected(selected);
        VRSideBarController::setSideBarItem(nav, item);
        nav->tabBarItem().title = section.tabBarTitle;
        nav->tabBarItem().image = image;
        nav->tabBarItem().selectedImage = selected;
        // The entries first: a screen that keeps a count shows it in them as it joins the stack.
        // Sections stay at their indexes; one whose screen was not made (a maker missing, logged)
        // keeps an empty stack rather than a screen that pretends.
        if (auto screen = corvanaMakeSectionScreen(index)) nav->setViewControllers({screen}, false);
        stacks.push_back(nav);
    }
    return stacks;
}

std::shared_ptr<VRSideBarController> corvanaMakeSideBar() {
    auto bar = VRSideBarController::init();
    if (!bar) return nullptr;
    bar->setViewControllers(corvanaMakeSectionStacks());
    return bar;
}
