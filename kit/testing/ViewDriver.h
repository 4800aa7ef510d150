#pragma once
// Driving a view tree the way a finger and a keyboard would: taps, long presses, drags, typing,
// choosing an alert's action, and a text dump of the tree to read in tests. Points are in the
// target view's own coordinates; a view must be in a window to be touched.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Geometry.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit::testing {

class VirtualClock;

// A tap at a point of the view (default: its centre). False, and nothing sent, when the view is
// not in a window or something else lies over that point.
bool tap(View& view, std::optional<Point> at = std::nullopt);
// A touch held for `seconds` of virtual time before it lifts.
bool longPress(View& view, VirtualClock& clock, double seconds, std::optional<Point> at = std::nullopt);
// A drag from one point to another in `steps` moves. With holdBeforeRelease the finger stops
// before lifting (no fling); otherwise the last move's speed carries into the release.
bool drag(View& view, Point from, Point to, int steps = 5, bool holdBeforeRelease = false);
// Typing into the first responder after making the view it (text fields and text views).
bool type(View& view, const std::string& text);

// A touch in progress, for tests that look between its steps.
class TouchSession {
public:
    // False from began() when the point is covered or the view has no window.
    bool began(View& view, std::optional<Point> at = std::nullopt);
    void movedTo(Point inView);
    void ended();
    void cancelled();

private:
    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    Point m_last;
};

// The alert or action sheet on top of the window, if any.
std::shared_ptr<AlertController> presentedAlert(Window& window);
bool chooseAlertAction(Window& window, const std::string& title);

// Depth-first searches of a tree.
std::shared_ptr<Button> findButton(View& root, const std::string& title);
std::shared_ptr<Label> findLabel(View& root, const std::string& text);
std::vector<std::shared_ptr<Label>> allLabels(View& root);
// The visible labels' texts in tree order (hidden subtrees skipped).
std::vector<std::string> visibleTexts(View& root);

// One line a view, indented by depth:
//   Label (10,20,100,21) "Hello" tag=3 hidden alpha=0.5 a11y="Greeting"
std::string dumpTree(const View& root);

}  // namespace kit::testing
