/*
 * Shows a screen as a preview card when a registered view is pressed, then opens or closes it.
 * forcePress finds the context for the pressed view, peekAt asks the delegate for a screen and
 * presents it inside a Card, and the card's tap and keys lead to commit or dismissPreview. While a
 * preview is open the context owns the card through m_card, and the card points back weakly. Both
 * endings take the screen out of the card before clearing that state.
 */
#include "kit/ui/PreviewingContext.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Color.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Never destroyed: a context may be held by something that lives until the process ends and is torn
// down after a static registry would have been.
std::vector<std::weak_ptr<PreviewingContext>>& registry() {
    static auto* contexts = new std::vector<std::weak_ptr<PreviewingContext>>();
    return *contexts;
}

constexpr double kMargin = 24;
constexpr double kMaximumWidth = 640;

}  // namespace

// The card the preview is shown in: the previewed screen as a child, over a dimmed window.
class PreviewingContext::Card final : public ViewController {
public:
    Card(std::weak_ptr<PreviewingContext> context, std::shared_ptr<ViewController> previewed)
        : m_context(std::move(context)), m_previewed(std::move(previewed)) {
        setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    }

    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(Color::gray(0, 0.45));
        root->setAccessibilityLabel("Preview");
        const Rect b = root->bounds();
        const Size preferred = m_previewed->preferredContentSize();
        // In a window 800 by 600, the width is min(752, 640) = 640 and the card starts at x 80.
        // With no preferred height it is 450 high; a preferred height of 700 is cut to 552, which
        // leaves the margin above and below.
        const double w = std::min(b.width() - 2 * kMargin, kMaximumWidth);
        const double h = preferred.height > 0 ? std::min(preferred.height, b.height() - 2 * kMargin) : b.height() * 0.75;
        m_cardView = View::make(Rect((b.width() - w) / 2, (b.height() - h) / 2, w, h));
        m_cardView->setCornerRadius(12);
        m_cardView->setClipsToBounds(true);
        root->addSubview(m_cardView);
        addChildViewController(m_previewed);
        m_previewed->view()->setFrame(m_cardView->bounds());
        m_cardView->addSubview(m_previewed->view());
        m_previewed->didMoveToParentViewController(this);

        // The closures capture local weak copies rather than the card, which owns the root view
        // and so the recognizer; a strong capture would keep the card alive.
        std::weak_ptr<PreviewingContext> context = m_context;
        std::weak_ptr<View> card = m_cardView;
        // The preview is looked at, not used: a click on it opens the screen, one beside it closes it.
        // Either happens on the next turn of the run loop, once the gesture that asked for it (and
        // the card it belongs to) is done with.
        auto tap = TapGestureRecognizer::make([context, card](GestureRecognizer& g) {
            auto v = card.lock();
            if (!v) return;
            // Worked out now because the recognizer is only borrowed for this call, while the
            // posted block runs later.
            const bool onCard = v->bounds().contains(g.locationInView(v.get()));
            RunLoop::main().post([context, onCard] {
                auto c = context.lock();
                if (!c) return;
                if (onCard) c->commit();
                else c->dismissPreview();
            });
        });
        root->addGestureRecognizer(tap);
    }

    std::vector<KeyCommand> keyCommands() override {
        std::weak_ptr<PreviewingContext> context = m_context;
        return {KeyCommand{kKeyInputEscape, KeyModifierNone, "Close Preview", [context] {
                               // Posted, like the tap, so that the card is not dismissed from
                               // inside its own key command.
                               RunLoop::main().post([context] {
                                   if (auto c = context.lock()) c->dismissPreview();
                               });
                           }},
                KeyCommand{"\r", KeyModifierNone, "Open", [context] {
                               RunLoop::main().post([context] {
                                   if (auto c = context.lock()) c->commit();
                               });
                           }}};
    }

    // Gives the previewed screen back, free of the card.
    void release() {
        if (m_previewed->parentViewController().get() != this) return;
        m_previewed->willMoveToParentViewController(nullptr);
        m_previewed->view()->removeFromSuperview();
        m_previewed->removeFromParentViewController();
    }

private:
    std::weak_ptr<PreviewingContext> m_context;
    std::shared_ptr<ViewController> m_previewed;
    std::shared_ptr<View> m_cardView;
};

// The registry holds contexts weakly, so a registration lasts only as long as someone keeps the
// returned pointer. Entries that have expired are swept out here before the new one is added.
std::shared_ptr<PreviewingContext> PreviewingContext::registerForPreviewing(ViewController& owner,
                                                                            std::weak_ptr<PreviewingDelegate> delegate,
                                                                            const std::shared_ptr<View>& sourceView) {
    auto context = std::make_shared<PreviewingContext>();
    context->m_owner = owner.weak_from_this();
    context->m_delegate = std::move(delegate);
    context->m_sourceView = sourceView;
    if (sourceView) context->m_sourceRect = sourceView->bounds();
    auto& all = registry();
    std::erase_if(all, [](const auto& w) { return w.expired(); });
    all.push_back(context);
    return context;
}

PreviewingContext::~PreviewingContext() {
    // By now this context's own weak entry has expired, so lock() gives null and the first test
    // removes it.
    std::erase_if(registry(), [this](const auto& w) {
        auto c = w.lock();
        return !c || c.get() == this;
    });
}

std::vector<std::shared_ptr<PreviewingContext>> PreviewingContext::registered() {
    std::vector<std::shared_ptr<PreviewingContext>> out;
    for (const auto& w : registry())
        if (auto c = w.lock()) out.push_back(c);
    return out;
}

bool PreviewingContext::peekAt(Point location) {
    auto owner = m_owner.lock();
    auto delegate = m_delegate.lock();
    auto source = m_sourceView.lock();
    // An open card blocks a second peek until commit or dismissPreview has cleared m_card.
    if (!owner || !delegate || !source || m_card) return false;
    // Refreshed before the delegate is asked, since the view may have been resized after it was
    // registered.
    m_sourceRect = source->bounds();
    auto previewed = delegate->previewingContextViewControllerForLocation(*this, location);
    if (!previewed) return false;
    auto card = std::make_shared<Card>(weak_from_this(), previewed);
    m_previewed = previewed;
    m_card = card;
    // If the owner cannot present the card, the state is taken back; a leftover m_card would block
    // later peeks.
    if (!owner->presentViewController(card, true)) {
        m_previewed.reset();
        m_card.reset();
        return false;
    }
    return true;
}

void PreviewingContext::commit() {
    auto card = std::static_pointer_cast<Card>(m_card);
    auto previewed = m_previewed;
    if (!card || !previewed) return;
    std::weak_ptr<PreviewingContext> weak = weak_from_this();
    // The order matters: the screen is freed from the card, the context is cleared, and only then
    // does the delegate get the screen, so it can place it elsewhere or start a new preview. The
    // captured card and previewed stay alive after the members are reset. If the context has gone
    // meanwhile, the screen is still released but the delegate is not called.
    card->dismissViewControllerAnimated(false, [weak, card, previewed] {
        card->release();
        auto self = weak.lock();
        if (!self) return;
        self->m_card.reset();
        self->m_previewed.reset();
        if (auto delegate = self->m_delegate.lock()) delegate->previewingContextCommitViewController(*self, previewed);
    });
}

void PreviewingContext::dismissPreview() {
    auto card = std::static_pointer_cast<Card>(m_card);
    if (!card) return;
    std::weak_ptr<PreviewingContext> weak = weak_from_this();
    card->dismissViewControllerAnimated(true, [weak, card] {
        card->release();
        if (auto self = weak.lock()) {
            self->m_card.reset();
            self->m_previewed.reset();
        }
    });
}

bool PreviewingContext::forcePress(Window& window, Point locationInWindow) {
    // Strong pointers in a separate list, so contexts registered or dropped by the delegate during
    // the press do not disturb the loop.
    auto contexts = registered();
    // Climbs from the deepest view hit, so the innermost registered view wins over one that
    // encloses it.
    for (auto v = window.hitTest(locationInWindow); v; v = v->superview()) {
        for (const auto& c : contexts) {
            if (c->sourceView() != v) continue;
            auto owner = c->owner();
            // A screen under another one (a presented screen, an open preview) takes no press.
            if (!owner || !owner->isVisible() || owner->presentedViewController()) continue;
            // The first usable context decides: if peekAt declines, no enclosing view is tried.
            return c->peekAt(v->convertPointFromView(locationInWindow, nullptr));
        }
    }
    return false;
}

}  // namespace kit
