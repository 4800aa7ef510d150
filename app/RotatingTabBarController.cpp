/*
 * Adds two gestures, key commands and a rotation rule to a tab bar. Both recognisers sit on the
 * bar itself, and their handlers look up the selected tab's top screen at the moment they fire, so
 * nothing needs updating when the tab changes. A screen takes part by implementing
 * CorvanaBarGestureScreen; on other screens the gestures do nothing.
 */
#include "app/RotatingTabBarController.h"

#include <string>

#include "services/CorvanaHomeScreen.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRTimeline.h"

void RotatingTabBarController::viewDidLoad() {
    kit::TabBarController::viewDidLoad();
    auto self = std::static_pointer_cast<RotatingTabBarController>(shared_from_this());
    // This controller holds both recognisers, so a strong reference back from them would keep it
    // alive for good.
    std::weak_ptr<RotatingTabBarController> weak = self;

    m_longPress = kit::LongPressGestureRecognizer::make();
    m_longPress->setMinimumPressDuration(kLongPressDuration);
    m_longPress->addTarget(weak, &RotatingTabBarController::handleLongPress);
    tabBar()->addGestureRecognizer(m_longPress);

    // Touches are not held back, so the first tap also works as an ordinary tab tap.
    m_doubleTap = kit::TapGestureRecognizer::make();
    m_doubleTap->setNumberOfTapsRequired(2);
    m_doubleTap->setCancelsTouchesInView(false);
    m_doubleTap->addTarget(weak, &RotatingTabBarController::doDoubleTap);
    tabBar()->addGestureRecognizer(m_doubleTap);
}

std::shared_ptr<kit::ViewController> RotatingTabBarController::selectedTopScreen() const {
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(selectedViewController());
    return nav ? nav->visibleViewController() : nullptr;
}

void RotatingTabBarController::doDoubleTap(kit::GestureRecognizer&) {
    auto top = selectedTopScreen();
    auto screen = std::dynamic_pointer_cast<CorvanaBarGestureScreen>(top);
    if (!screen) return;
    screen->scrollToTop();
    // Scrolling to the top is for every gesture screen, but marking as read is only for section
    // timelines.
    if (screen->barGestureRole() != CorvanaBarGestureScreen::Role::SectionTimeline) return;
    if (auto section = std::dynamic_pointer_cast<CorvanaTimelineSection>(top))
        if (auto timeline = section->timeline()) timeline->markAllAsRead();
}

void RotatingTabBarController::handleLongPress(kit::GestureRecognizer& recognizer) {
    // A long press reports several states while the finger is down; acting on the first alone asks
    // the question once per hold.
    if (recognizer.state() != kit::GestureState::Began) return;
    auto screen = std::dynamic_pointer_cast<CorvanaBarGestureScreen>(selectedTopScreen());
    if (screen && screen->barGestureRole() == CorvanaBarGestureScreen::Role::SectionTimeline)
        screen->askMarkAsRead(*this);
}

std::vector<kit::KeyCommand> RotatingTabBarController::keyCommands() {
    std::vector<kit::KeyCommand> commands;
    std::weak_ptr<RotatingTabBarController> weak =
        std::static_pointer_cast<RotatingTabBarController>(shared_from_this());
    const auto& controllers = viewControllers();
    // Keys count from 1 and tabs from 0, so Command-1 selects index 0. With three tabs only three
    // commands are made.
    for (int64_t i = 0; i < 4 && i < static_cast<int64_t>(controllers.size()); ++i)
        commands.push_back({std::to_string(i + 1), kit::KeyModifierCommand,
                            controllers[static_cast<size_t>(i)]->tabBarItem().title, [weak, i] {
                                if (auto self = weak.lock()) self->setSelectedIndex(i);
                            }});
    return commands;
}

bool RotatingTabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
    if (orientation == InterfaceOrientation::Portrait) return true;
    return kit::UserDefaults::standardUserDefaults().integerForKey("rotLoc") == 2;
}
