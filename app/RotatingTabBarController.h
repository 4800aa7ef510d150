#pragma once
// The section container of the compact (320-point) layout: the standard tab bar controller with a
// double tap and a long press on its bar that act on the selected section's top screen, four key
// commands and an orientation rule.
#include <memory>
#include <vector>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TabBarController.h"

// What the bar gestures of the section containers ask of the screen on top of a section.
class CorvanaBarGestureScreen {
public:
    enum class Role {
        // Home, Mentions and Messages: scrolled to the top and marked read by a double tap, and
        // asked for their mark-as-read sheet by a long press. They also answer CorvanaTimelineSection.
        SectionTimeline,
        // A list timeline or search results: a double tap only scrolls them to the top.
        ScrollToTopOnly,
    };
    virtual ~CorvanaBarGestureScreen() = default;
    virtual Role barGestureRole() const = 0;
    virtual void scrollToTop() = 0;
    // Shows the screen's mark-as-read sheet in its own view.
    virtual void askMarkAsRead(kit::ViewController& sender) { (void)sender; }
};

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
