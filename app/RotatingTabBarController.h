#pragma once
// The section container of the compact (320-point) layout: the standard tab bar controller with a
// double tap and a long press on its bar that act on the selected section's top screen, four key
// commands and an orientation rule.
#include <memory>
#include <vector>

#include "services/CorvanaHomeScreen.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TabBarController.h"

enum class InterfaceOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

class RotatingTabBarController : public kit::TabBarController {
public:
    static constexpr double kLongPressDuration = 0.8;
    static std::shared_ptr<RotatingTabBarController> make() { return std::make_shared<RotatingTabBarController>(); }

    void viewDidLoad() override;
    // Act on the selected tab's top screen, whichever tab lies under the finger.
    void doDoubleTap(kit::GestureRecognizer& recognizer);
    void handleLongPress(kit::GestureRecognizer& recognizer);

    // Command-1 to Command-4 select Home, Mentions, Messages and Search, titled as their tabs.
    std::vector<kit::KeyCommand> keyCommands() override;
    // Portrait always; every orientation when the user allows rotation ("rotLoc" 2).
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const;

    const std::shared_ptr<kit::LongPressGestureRecognizer>& longPressRecognizer() const { return m_longPress; }
    const std::shared_ptr<kit::TapGestureRecognizer>& doubleTapRecognizer() const { return m_doubleTap; }

private:
    // The selected tab's visible screen when the tab is a navigation stack, else null.
    std::shared_ptr<kit::ViewController> selectedTopScreen() const;

    std::shared_ptr<kit::LongPressGestureRecognizer> m_longPress;
    std::shared_ptr<kit::TapGestureRecognizer> m_doubleTap;
};
