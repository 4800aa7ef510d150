#pragma once
// A spinner: animating or not; hidden while stopped when hidesWhenStopped (the default).
#include "kit/ui/View.h"

namespace kit {

class ActivityIndicatorView : public View {
public:
    ActivityIndicatorView() : View(Rect(0, 0, 20, 20)) { setHidden(true); setOpaque(false); }
    static std::shared_ptr<ActivityIndicatorView> make() { return std::make_shared<ActivityIndicatorView>(); }
    void startAnimating() { m_animating = true; setHidden(false); }
    void stopAnimating() {
        m_animating = false;
        if (m_hidesWhenStopped) setHidden(true);
    }
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h) {
        m_hidesWhenStopped = h;
        setHidden(h && !m_animating);
    }
    std::string debugDetail() const override { return m_animating ? "animating" : "stopped"; }

private:
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};

}  // namespace kit
