#pragma once
// An on/off switch. A tap flips it and sends ValueChanged; setOn by code sends nothing.
#include "kit/ui/Control.h"

namespace kit {

class Switch : public Control {
public:
    Switch() : Control(Rect(0, 0, 51, 31)) {}
    static std::shared_ptr<Switch> make(bool on = false) {
        auto s = std::make_shared<Switch>();
        s->m_on = on;
        return s;
    }
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false) { (void)animated; m_on = on; setNeedsDisplay(); }
    std::string debugDetail() const override { return m_on ? "on" : "off"; }
    // A rounded track, filled green when on and outlined grey when off, with a white knob at the
    // end of its state.
    void drawRect(Context& context, Rect rect) override;

protected:
    void tapped(Point) override {
        m_on = !m_on;
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventValueChanged);
    }

private:
    bool m_on = false;
};

}  // namespace kit
