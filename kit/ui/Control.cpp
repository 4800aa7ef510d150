/*
 * Turns the four touch callbacks into event bits and calls each stored target whose mask shares a
 * bit with them. A disabled control drops the touch before any state changes. The highlight is
 * updated before the event goes out, so actions run after that change.
 */
#include "kit/ui/Control.h"

namespace kit {

void Control::addTarget(Action action, uint32_t events) {
    if (action) m_targets.push_back({std::move(action), events});
}

bool Control::hasTargetsFor(uint32_t events) const {
    for (auto& t : m_targets)
        if (t.events & events) return true;
    return false;
}

void Control::sendActionsForControlEvents(uint32_t events) {
    // An action may release the last reference to this control or change m_targets, so the object
    // and a copy of the list are held until the loop ends.
    auto keep = shared_from_this();
    auto targets = m_targets;
    for (auto& t : targets)
        if (t.events & events) t.action(*this);
}

void Control::touchesBegan(const Touch& t) {
    if (!m_enabled) return;
    setHighlighted(true);
    sendActionsForControlEvents(t.tapCount > 1 ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                               : ControlEventTouchDown);
}

void Control::touchesMoved(const Touch& t) {
    if (!m_enabled) return;
    bool inside = pointInside(t.locationInView(this));
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
    if (!m_enabled) return;
    setHighlighted(false);
    Point p = t.locationInView(this);
    if (pointInside(p)) {
        sendActionsForControlEvents(ControlEventTouchUpInside);
        tapped(p);
    } else {
        sendActionsForControlEvents(ControlEventTouchUpOutside);
    }
}

void Control::touchesCancelled(const Touch&) {
    if (!m_enabled) return;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace kit
