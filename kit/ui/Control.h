#pragma once
// A view that turns touches into events (touch up inside, value changed, editing changed ...) and
// sends them to its targets. Controls handle their own touches; they do not pass them on.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

enum ControlEvent : uint32_t {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

class Control : public View {
public:
    using View::View;
    using Action = std::function<void(Control&)>;

    void addTarget(Action action, uint32_t events);
    template <class T, class C>
    void addTarget(std::weak_ptr<T> target, void (T::*action)(C&), uint32_t events) {
        addTarget(
            [target = std::move(target), action](Control& sender) {
                if (auto t = target.lock()) ((*t).*action)(static_cast<C&>(sender));
            },
            events);
    }
    void removeAllTargets() { m_targets.clear(); }
    bool hasTargetsFor(uint32_t events) const;
    void sendActionsForControlEvents(uint32_t events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    // A completed tap at a point in the bounds, after TouchUpInside went out.
    virtual void tapped(Point location) { (void)location; }

private:
    struct Target {
        Action action;
        uint32_t events;
    };
    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
};

}  // namespace kit
