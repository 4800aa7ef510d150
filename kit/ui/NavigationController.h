#pragma once
// A stack of screens with a navigation bar (and an optional toolbar showing the top screen's
// toolbar items). Push and pop run the life cycle of the two screens in the order ViewController
// describes; a screen leaving the stack hears willMove(null) first and didMove(null) after.
#include <memory>
#include <vector>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ViewController.h"

namespace kit {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewControllerAnimated(NavigationController&, ViewController&, bool) {}
    virtual void navigationControllerDidShowViewControllerAnimated(NavigationController&, ViewController&, bool) {}
};

class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> initWithRootViewController(const std::shared_ptr<ViewController>& root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    // The top screen, or what it presented.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { m_delegate = std::move(d); }

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<Toolbar> toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // Bars that make way for the content: while on, a drag up anywhere in the controller's view (the
    // content scrolling on) hides the navigation bar and a shown toolbar; a drag down brings them back.
    // Wheel and touchpad scrolls of the content do the same as drags (down as a drag up). Switching it off
    // leaves the bars as they are.
    bool hidesBarsOnSwipe() const { return m_hidesBarsOnSwipe; }
    void setHidesBarsOnSwipe(bool hides);
    // The pan recognizer that does it, on the controller's view; it shares every touch with the views
    // below it (the content scrolls as before) and is enabled only while hiding is on. Screens add
    // their own targets to hear the swipes.
    std::shared_ptr<PanGestureRecognizer> barHideOnSwipeGestureRecognizer();
    // How far a drag goes, mostly up or down, before the bars follow it.
    static constexpr double kBarSwipeDistance = 20;

    // Shows the top screen's navigation item and toolbar items again.
    void updateBars();
    // The frame screens get inside the controller's view.
    Rect contentFrame();

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    std::shared_ptr<ViewController> focusedChild() const override { return topViewController(); }

private:
    void replaceTop(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated, std::vector<std::shared_ptr<ViewController>> removed,
                    std::vector<std::shared_ptr<ViewController>> added, const std::string& kind);
    void layoutContent();
    void barSwipe(PanGestureRecognizer& pan);
    // A wheel or touchpad scroll of the content by delta (content offset), heard by the controller's view.
    void userScrolled(Point delta);
    // Hides the bars for an upward swipe (dy < 0) and shows them for a downward one.
    void followSwipe(double dy);
    friend class NavigationContainerView;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<Toolbar> m_toolbar;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
    std::shared_ptr<PanGestureRecognizer> m_barSwipe;
    bool m_hidesBarsOnSwipe = false;
    bool m_toolbarHiddenBySwipe = false;  // shown again with the navigation bar
    Point m_userScrollTravel;             // wheel and touchpad travel since the bars last followed
};

}  // namespace kit
