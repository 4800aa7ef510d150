/*
 * Ties a window's root controller, touches and key commands together. A root may be set before the
 * window shows: its view is then only put in place, and makeKeyAndVisible later sends the
 * appearance calls. sendTouch fixes the hit view and the recognizers at Began, and both stay until
 * endTouchSequence clears them. Recognizers see every event ahead of the view, so one that wins
 * can fail its rivals and take the touch from the view through a shared flag. Layout, presentation
 * and key commands all start from the root and follow the chain of presented controllers.
 */
#include "kit/ui/Window.h"

#include <algorithm>

#include "kit/foundation/Clock.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"

namespace kit {

std::shared_ptr<Window> Window::make() { return make(Screen::mainScreen().bounds()); }

std::shared_ptr<Window> Window::make(Rect frame) {
    auto w = std::make_shared<Window>(frame);
    w->setBackgroundColor(Color::blackColor());
    return w;
}

Window::~Window() = default;

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller == m_root) return;
    auto old = m_root;
    m_root = controller;
    // The change holds a strong reference to the window, so it must already be owned by a
    // shared_ptr, as make() arranges.
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    auto change = [self, old, controller] {
        if (old && old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
        if (controller) {
            auto v = controller->view();
            v->setFrame(self->bounds());
            // Index 0 puts the root's view beneath the views already in the window, such as those
            // of presented controllers.
            self->insertSubviewAtIndex(v, 0);
            v->layoutIfNeeded();
        }
    };
    // A window not yet shown swaps the views at once and sends no appearance calls.
    if (!m_visible) return change();
    // An old root that never appeared is passed as null, so it hears no disappearance calls
    // without an appearance before them.
    ViewController::transition(old && old->appearanceState() != AppearanceState::Disappeared ? old : nullptr,
                               controller, false, change, {});
}

void Window::makeKeyAndVisible() {
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::sharedApplication().setKeyWindow(self);
    // A second call still makes this the key window, but the root does not appear again.
    if (m_visible) return;
    m_visible = true;
    if (!m_root) return;
    auto root = m_root;
    ViewController::transition(nullptr, root, false,
                               [self, root] {
                                   auto v = root->view();
                                   // setRootViewController has usually inserted the view already;
                                   // it is inserted here only if it sits elsewhere.
                                   if (v->superview().get() != self.get()) self->insertSubviewAtIndex(v, 0);
                                   v->setFrame(self->bounds());
                                   self->layoutIfNeeded();
                               },
                               {});
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

void Window::layoutSubviews() {
    // Only the root and full-screen styles follow the window's size. Sheets and popovers keep the
    // frame they were given.
    for (auto c = m_root; c; c = c->presentedViewController()) {
        auto v = c->viewIfLoaded();
        if (v && v->superview().get() == this) {
            if (c == m_root || c->modalPresentationStyle() == ModalPresentationStyle::FullScreen ||
                c->modalPresentationStyle() == ModalPresentationStyle::OverFullScreen)
                v->setFrame(bounds());
        }
        if (c != m_root && !c->presentedViewController()) break;
    }
}

std::shared_ptr<ViewController> Window::topPresentedViewController() const {
    auto c = m_root;
    while (c && c->presentedViewController()) c = c->presentedViewController();
    return c;
}

bool Window::presentOnTop(const std::shared_ptr<ViewController>& controller, bool animated) {
    auto top = topPresentedViewController();
    return top && top->presentViewController(controller, animated);
}

void Window::sendTouch(Touch::Phase phase, Point location, double eventTime) {
    // Keeps the window alive while recognizers and views run code that may release it.
    auto self = shared_from_this();
    m_touch.phase = phase;
    m_touch.locationInWindow = location;
    m_touch.timestamp = Clock::current().monotonic();
    m_touch.eventTime = eventTime;
    if (phase == Touch::Phase::Began) {
        // A Began during a touch drops the old view and recognizers first, so the two sequences
        // never mix.
        if (isTracking()) endTouchSequence();
        auto hit = hitTest(location);
        if (!hit) return;
        m_touchView = hit;
        m_touch.view = hit;
        m_viewTouchesCancelled = false;
        // Recognizers are gathered from the hit view outwards. One disabled now stays out of the
        // whole sequence, even if it is enabled before the touch ends.
        for (auto v = hit; v; v = v->superview())
            for (auto& r : v->gestureRecognizers())
                if (r->isEnabled()) m_touchRecognizers.push_back(r);
        for (auto& r : m_touchRecognizers) {
            // The window holds the recognizers and they hold this callback; a strong reference
            // here would be a cycle.
            std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(self);
            r->setOnRecognized([weak](GestureRecognizer& won) {
                auto w = weak.lock();
                if (!w) return;
                // Works on a copy, since failing a recognizer may run code that changes the list.
                auto others = w->m_touchRecognizers;
                for (auto& o : others)
                    if (o.get() != &won && !won.recognizesSimultaneouslyWith(*o)) o->fail();
                if (won.cancelsTouchesInView() && !w->m_viewTouchesCancelled) {
                    w->m_viewTouchesCancelled = true;
                    // The phase is changed on a copy, so recognizers still waiting for the current
                    // event see its real phase in m_touch.
                    Touch t = w->m_touch;
                    t.phase = Touch::Phase::Cancelled;
                    if (auto v = w->m_touchView.lock()) v->touchesCancelled(t);
                }
            });
        }
        auto recognizers = m_touchRecognizers;
        for (auto& r : recognizers) r->touchesBegan(m_touch);
        // A recognizer that won during its own touchesBegan has already claimed the touch, so the
        // view is not told of it.
        if (!m_viewTouchesCancelled) hit->touchesBegan(m_touch);
        return;
    }
    if (!isTracking()) return;
    auto recognizers = m_touchRecognizers;
    // What would have happened before this event had the loop been in time (a held press) happens
    // first, before any recognizer sees the event.
    for (auto& r : recognizers)
        if (r->state() == GestureState::Possible) r->catchUp(m_touch);
    for (auto& r : recognizers) {
        // The state is read afresh for each recognizer, because an earlier one may have won on
        // this same event. If the first of two recognizes on a move and fails the second, the
        // second is skipped here.
        auto s = r->state();
        if (s != GestureState::Possible && s != GestureState::Began && s != GestureState::Changed) continue;
        if (phase == Touch::Phase::Moved) r->touchesMoved(m_touch);
        if (phase == Touch::Phase::Ended) r->touchesEnded(m_touch);
        if (phase == Touch::Phase::Cancelled) r->touchesCancelled(m_touch);
    }
    auto view = m_touchView.lock();
    // The view comes last: when a recognizer wins on this move, the view has had touchesCancelled
    // and gets no touchesMoved after it.
    if (view && !m_viewTouchesCancelled) {
        if (phase == Touch::Phase::Moved) view->touchesMoved(m_touch);
        if (phase == Touch::Phase::Ended) view->touchesEnded(m_touch);
        if (phase == Touch::Phase::Cancelled) view->touchesCancelled(m_touch);
    }
    if (phase == Touch::Phase::Ended || phase == Touch::Phase::Cancelled) endTouchSequence();
}

void Window::endTouchSequence() {
    // The local list keeps the recognizers alive through their reset, while the member is already
    // empty and ready for a new touch.
    auto recognizers = std::move(m_touchRecognizers);
    m_touchRecognizers.clear();
    for (auto& r : recognizers) {
        r->setOnRecognized({});
        auto s = r->state();
        // A recognizer that is still Possible keeps its state beyond this touch; only finished
        // ones are reset.
        if (s == GestureState::Ended || s == GestureState::Failed || s == GestureState::Cancelled) r->reset();
    }
    m_touchView.reset();
}

std::vector<std::shared_ptr<ViewController>> Window::keyCommandChain() const {
    std::vector<std::shared_ptr<ViewController>> path;
    // Collected from the outside in, then reversed: tab controller, navigation controller, screen
    // becomes screen, navigation controller, tab controller. Controllers beneath the top presented
    // one are left out, so their shortcuts rest while it shows.
    for (auto c = topPresentedViewController(); c; c = c->focusedChild()) path.push_back(c);
    std::reverse(path.begin(), path.end());
    return path;
}

// The first match wins, so an inner screen overrides its containers. A matching command without an
// action is passed over and the search goes on.
bool Window::handleKeyCommand(const std::string& input, uint32_t modifiers) {
    for (auto& c : keyCommandChain())
        for (auto& k : c->keyCommands())
            if (k.matches(input, modifiers) && k.action) {
                k.action();
                return true;
            }
    return false;
}

std::vector<KeyCommand> Window::availableKeyCommands() const {
    std::vector<KeyCommand> out;
    for (auto& c : keyCommandChain())
        for (auto& k : c->keyCommands()) out.push_back(k);
    return out;
}

}  // namespace kit
