#pragma once
// Press previews ("peek and pop"): a screen registers a source view with a delegate. A deep press
// on the source view asks the delegate for a screen to preview at the pressed point and shows it as
// a card over the screen (peek); choosing the card shows the screen for real through the delegate
// (pop), and anything else closes it.
//
// On the desktop the deep press is a secondary click (the window host calls forcePress); a click on
// the card commits, a click beside it or Escape closes it.
#include <memory>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class PreviewingContext;
class View;
class ViewController;
class Window;

class PreviewingDelegate {
public:
    virtual ~PreviewingDelegate() = default;
    // The screen to preview for a press at `location` (in the source view's co-ordinates), or null
    // for none. The delegate may narrow the context's source rectangle.
    virtual std::shared_ptr<ViewController> previewingContextViewControllerForLocation(PreviewingContext&, Point location) = 0;
    // The user chose the preview: show `controller` for real.
    virtual void previewingContextCommitViewController(PreviewingContext&, const std::shared_ptr<ViewController>& controller) = 0;
};

class PreviewingContext : public std::enable_shared_from_this<PreviewingContext> {
public:
    // Registers `sourceView` of `owner` for previews. The registration lasts while the returned
    // context is kept (a screen holds it as a member).
    static std::shared_ptr<PreviewingContext> registerForPreviewing(ViewController& owner, std::weak_ptr<PreviewingDelegate> delegate,
                                                                    const std::shared_ptr<View>& sourceView);
    ~PreviewingContext();

    std::shared_ptr<View> sourceView() const { return m_sourceView.lock(); }
    std::shared_ptr<ViewController> owner() const { return m_owner.lock(); }
    // The part of the source view the preview grows out of (the whole view unless the delegate
    // says otherwise), in the source view's co-ordinates.
    Rect sourceRect() const { return m_sourceRect; }
    void setSourceRect(Rect rect) { m_sourceRect = rect; }

    // The deep press at a point of the source view: asks the delegate and, when it gives a
    // screen, shows it as a card over the owner. True when a preview is shown.
    bool peekAt(Point locationInSourceView);
    // The screen being previewed, or null.
    std::shared_ptr<ViewController> previewedViewController() const { return m_previewed; }
    // Closes the card and hands the previewed screen to the delegate.
    void commit();
    // Closes the card; the screen is dropped.
    void dismissPreview();

    // The desktop's deep press at a point of the window: the innermost registered source view
    // under it, on a screen that is shown, gets the press. True when a preview opened.
    static bool forcePress(Window& window, Point locationInWindow);
    // The contexts registered now (tests and the window host).
    static std::vector<std::shared_ptr<PreviewingContext>> registered();

private:
    class Card;
    std::weak_ptr<ViewController> m_owner;
    std::weak_ptr<PreviewingDelegate> m_delegate;
    std::weak_ptr<View> m_sourceView;
    Rect m_sourceRect;
    std::shared_ptr<ViewController> m_previewed;
    std::shared_ptr<ViewController> m_card;
};

}  // namespace kit
