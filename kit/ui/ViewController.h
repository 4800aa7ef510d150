#pragma once
// A screen: it makes its view on first use and hears the life cycle around every transition, in
// one order for push, pop, present, dismiss and tab switches:
//   leaving.viewWillDisappear, entering.viewWillAppear, [the change; animated: next run-loop turn],
//   leaving.viewDidDisappear, entering.viewDidAppear, then the completion.
// Appearance calls reach a controller only while its container is on screen, and pass on to the
// children that show (a navigation controller's top, a tab controller's selected one).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/KeyCommand.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/View.h"

namespace kit {

class NavigationController;
class TabBarController;
class Window;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen, Popover };
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

enum PopoverArrowDirection : uint32_t {
    PopoverArrowUp = 1, PopoverArrowDown = 2, PopoverArrowLeft = 4, PopoverArrowRight = 8, PopoverArrowAny = 15
};

// Where a popover points, and who hears that a tap outside closed it.
struct PopoverPresentation {
    std::weak_ptr<View> sourceView;
    Rect sourceRect;
    std::weak_ptr<BarButtonItem> barButtonItem;
    uint32_t permittedArrowDirections = PopoverArrowAny;
    std::function<bool()> shouldDismiss;  // empty: a tap outside dismisses
    std::function<void()> didDismiss;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    static std::shared_ptr<ViewController> make() { return std::make_shared<ViewController>(); }

    std::string className() const;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didReceiveMemoryWarning() {}

    AppearanceState appearanceState() const { return m_appearance; }
    bool isVisible() const { return m_appearance == AppearanceState::Appeared; }
    // Drive the appearance calls of a child by hand (custom containers). Nested calls that do not
    // change the state are ignored, so no callback is sent twice.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isMovingToParentViewController() const { return m_movingTo; }
    bool isMovingFromParentViewController() const { return m_movingFrom; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    const std::string& title() const { return m_title; }
    // Also the navigation item's and the tab's title, as on the platform.
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem() { return m_navigationItem; }
    TabBarItem& tabBarItem() { return m_tabBarItem; }
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { m_hidesBottomBar = h; }
    Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(Size s) { m_preferredContentSize = s; }
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    // An Edit/Done button that flips setEditing.
    std::shared_ptr<BarButtonItem> editButtonItem();

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    // The window showing this controller's view, if any.
    Window* window() const;

    // Presentation. Refused (false, no completion) when something is already presented from
    // here, when the controller is already shown elsewhere, or when this controller is not on screen.
    bool presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presented (with everything above it), or, when it presented
    // nothing, this controller itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle s) { m_presentationStyle = s; }
    // Meaningful for the Popover style.
    PopoverPresentation& popoverPresentation() { return m_popover; }
    // What a tap outside a popover does: asks, dismisses without animation, tells.
    virtual void dismissPopoverFromOutsideTap();

    // Keyboard shortcuts this screen offers while it is on screen.
    virtual std::vector<KeyCommand> keyCommands() { return {}; }
    virtual bool prefersStatusBarHidden() const { return false; }

    // For containers: the children that appear and disappear with this one.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const { return m_children; }
    // The child a key command or a top-most search descends into (a navigation controller's top).
    virtual std::shared_ptr<ViewController> focusedChild() const { return nullptr; }

    // A transition between two controllers in the platform's order (see the top of this header).
    // Either may be null. change() runs after the will-calls; with animated, the did-calls and
    // completion run on the next turn of the main run loop.
    static void transition(const std::shared_ptr<ViewController>& leaving,
                           const std::shared_ptr<ViewController>& entering, bool animated,
                           const std::function<void()>& change, std::function<void()> completion,
                           double duration = 0.35, const std::string& kind = "transition");

protected:
    void setAppearanceStateQuietly(AppearanceState s) { m_appearance = s; }

private:
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;
    void removePresentation(const std::shared_ptr<ViewController>& presented);
    std::shared_ptr<ViewController> rootAncestor();
    Rect presentedFrame(Window& window) const;

    std::shared_ptr<View> m_view;
    bool m_loading = false;
    bool m_transitionAnimated = false;
    AppearanceState m_appearance = AppearanceState::Disappeared;
    bool m_movingTo = false, m_movingFrom = false, m_beingPresented = false, m_beingDismissed = false;
    std::string m_title;
    NavigationItem m_navigationItem;
    TabBarItem m_tabBarItem;
    std::vector<std::shared_ptr<BarButtonItem>> m_toolbarItems;
    std::shared_ptr<BarButtonItem> m_editButton;
    bool m_hidesBottomBar = false;
    bool m_editing = false;
    Size m_preferredContentSize;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    std::shared_ptr<View> m_backdrop;  // behind a presented sheet or popover, catching taps outside it
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    PopoverPresentation m_popover;
};

}  // namespace kit
