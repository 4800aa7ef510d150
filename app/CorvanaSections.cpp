#include "app/CorvanaSections.h"

#include "app/VRSideBarController.h"
#include "app/VRSideBarItem.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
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
        auto v = view();
        QMBRColors& colors = QMBRColors::instance();
        v->setBackgroundColor(colors.scrollViewBackground());
        auto label = kit::Label::make(kit::Rect(0, 0, v->bounds().size.width, 40), title() + " is not available yet.");
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setTextColor(colors.textSubForeground());
        label->setFont(kit::Font::systemFont(17));
        label->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin |
                                   kit::AutoresizingFlexibleBottomMargin);
        label->setCenter({v->bounds().size.width / 2, v->bounds().size.height / 2});
        v->addSubview(label);
    }
};

}  // namespace

std::vector<std::shared_ptr<kit::ViewController>> corvanaMakeSectionStacks() {
    std::vector<std::shared_ptr<kit::ViewController>> stacks;
    for (const CorvanaSection& section : kCorvanaSections) {
        auto screen = std::make_shared<CorvanaPendingSectionScreen>(section.sideBarTitle);
        auto nav = kit::NavigationController::initWithRootViewController(screen);
        auto item = VRSideBarItem::make();
        item->setTitle(section.sideBarTitle);
        auto icon = kit::imageNamed(section.icon);
        item->setImage(icon);
        item->setImageSelected(icon);
        VRSideBarController::setSideBarItem(nav, item);
        nav->tabBarItem().title = section.tabBarTitle;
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
