#pragma once
// The root of a view tree on the screen. It holds the root view controller, the views of the
// controllers presented over it, the first responder, and delivers touches (through gesture
// recognizers, then the hit view) and key commands.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/KeyCommand.h"
#include "kit/ui/View.h"

namespace kit {

class ViewController;

class Window : public View {
public:
    explicit Window(Rect frame) : View(frame) {}
    static std::shared_ptr<Window> make();  // the screen's bounds
    static std::shared_ptr<Window> make(Rect frame);
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return m_root; }
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    // Shows the window and makes it the application's key window; the root controller appears.
    void makeKeyAndVisible();
    bool isVisible() const { return m_visible; }
    bool isKeyWindow() const;
    void layoutSubviews() override;

    // The controller on top: the last one presented over the root, or the root itself.
    std::shared_ptr<ViewController> topPresentedViewController() const;
    // Presents over whatever is on top (how a free-standing alert shows itself).
    bool presentOnTop(const std::shared_ptr<ViewController>& controller, bool animated);

    std::shared_ptr<View> firstResponder() const { return m_firstResponder.lock(); }
    void setFirstResponder(std::weak_ptr<View> view) { m_firstResponder = std::move(view); }

    // One step of a touch at a window point. Began hit-tests; the later phases go to the same view.
    void sendTouch(Touch::Phase phase, Point location, double eventTime = 0);
    bool isTracking() const { return static_cast<bool>(m_touchView.lock()) || !m_touchRecognizers.empty(); }

    // Offers a key to the key commands of the controllers on screen, from the innermost visible one
    // outwards; true when one ran.
    bool handleKeyCommand(const std::string& input, uint32_t modifiers = KeyModifierNone);
    // Every key command on offer now, in that order.
    std::vector<KeyCommand> availableKeyCommands() const;

private:
    void endTouchSequence();
    std::vector<std::shared_ptr<ViewController>> keyCommandChain() const;

    std::shared_ptr<ViewController> m_root;
    std::weak_ptr<View> m_firstResponder;
    bool m_visible = false;
    // The touch in progress.
    std::weak_ptr<View> m_touchView;
    std::vector<std::shared_ptr<class GestureRecognizer>> m_touchRecognizers;
    bool m_viewTouchesCancelled = false;
    Touch m_touch;
};

}  // namespace kit
