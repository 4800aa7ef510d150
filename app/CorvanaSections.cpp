#include "app/CorvanaSections.h"

#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaScreenFactory.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "app/QMBRAccountViewController.h"
#include "app/VRSideBarController.h"
#include "app/VRSideBarItem.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"

namespace {

// The stand-in for a section whose screen the app does not have yet: its title, and a line that
// says what is missing, so a person trying the app is not left with an empty pane.
class CorvanaPendingSectionScreen : public kit::ViewController {
public:
    explicit CorvanaPendingSectionScreen(std::string title) { setTitle(std::move(title)); }

    void viewDidLoad() override {
        // The timeline screens open the accounts drawer from their title; until they are here,
        // this button does, so other accounts can be added and switched to.
        navigationItem().setLeftBarButtonItem(
            kit::BarButtonItem::withTitle("Accounts", kit::BarButtonItemStyle::Plain, [](kit::BarButtonItem&) {
                auto delegate = CorvanaAppDelegate::getAppDelegate();
                if (!delegate) return;
                if (auto drawer = delegate->accountViewController()) drawer->reloadInfo();
                delegate->toggleLeftDrawer(true);
            }));
        CorvanaScreenFactory::addPendingLabel(*this);
    }
};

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

std::shared_ptr<kit::ViewController> corvanaMakePendingScreen(const std::string& title) {
    return std::make_shared<CorvanaPendingSectionScreen>(title);
}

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
    if (index < kinds.size() && CorvanaScreenFactory::hasMaker(kinds[index])) {
        if (auto screen = CorvanaScreenFactory::make(kinds[index])) {
            if (screen->title().empty()) screen->setTitle(kCorvanaSections[index].sideBarTitle);
            return screen;
        }
    }
    return corvanaMakePendingScreen(kCorvanaSections.at(index).sideBarTitle);
}

std::vector<std::shared_ptr<kit::ViewController>> corvanaMakeSectionStacks() {
    std::vector<std::shared_ptr<kit::ViewController>> stacks;
    for (size_t index = 0; index < kCorvanaSections.size(); ++index) {
        const CorvanaSection& section = kCorvanaSections[index];
        auto screen = corvanaMakeSectionScreen(index);
        auto nav = std::make_shared<CorvanaSectionNavigationController>();
        nav->setViewControllers({screen}, false);
        auto item = VRSideBarItem::make();
        item->setTitle(section.sideBarTitle);
        auto icon = kit::imageNamed(section.icon);
        item->setImage(icon);
        item->setImageSelected(icon);
        VRSideBarController::setSideBarItem(nav, item);
        nav->tabBarItem().title = section.tabBarTitle;
        nav->tabBarItem().image = icon;
        nav->tabBarItem().selectedImage = icon;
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
