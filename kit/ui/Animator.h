#pragma once
// Animations that run over time. Without a frame source (tests, the virtual clock) View's animation
// calls apply their end state at once, as before. When a window host drives it with its frame clock,
// an animation call records the alpha changes its block makes and draws each from the old value to the
// new one over the duration, while the view already holds the new one (so code reading it sees what it
// asked for). Frame changes apply at once: moving a frame over time would lay views out at sizes their
// controllers never asked for. The completion runs once the last change has arrived (finished = false
// when a direct change to the same property took over).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/graphics/Geometry.h"

namespace kit {

class View;

class Animator {
public:
    enum class Property { Alpha, Frame };

    static Animator& shared();

    // The host asks for frames through this while animations run; it then calls step() at each frame
    // until step() returns false. Null (the default) means no frames: animations apply at once.
    void setFrameRequester(std::function<void()> requester);
    bool isDriven() const { return static_cast<bool>(m_requester); }

    // Fades move at most this often. Each step repaints every fading view; a fade reads as smoothly at
    // thirty steps a second as at the display's sixty, at half the painting.
    static constexpr double kMinStepInterval = 1.0 / 30;
    // Advances every running animation to `now` (seconds, the frame clock's time); false when none is
    // left. A frame sooner than kMinStepInterval after the last step moves nothing, unless an
    // animation ends by then.
    bool step(double now);
    // Puts every running animation at its end (the host going away).
    void finishAll();
    size_t runningCount() const { return m_groups.size(); }

    // ---- What View's animation calls and setters use ----
    // Runs `animations` recording the changes it makes, and animates them (only when canAnimate()).
    bool canAnimate() const { return m_requester && !m_recording; }
    void animate(double duration, double delay, const std::function<void()>& animations,
                 std::function<void(bool)> completion);
    // Whether a setter must report to willSet (cheap; true while recording or while animations run).
    static bool watching() { return s_watching; }
    // A setter is about to change `property` of `view` from `alphaNow`/`frameNow`.
    void willSet(View& view, Property property, double alphaNow, Rect frameNow);

    static double easeInOut(double t);

private:
    struct Track {
        std::weak_ptr<View> view;
        Property property = Property::Alpha;
        double fromAlpha = 0, toAlpha = 0;
        Rect fromFrame, toFrame;
        bool cancelled = false;
    };
    struct Group {
        double duration = 0, delay = 0;
        std::optional<double> start;
        std::vector<Track> tracks;
        std::function<void(bool)> completion;
        bool anyCancelled = false;
    };
    void apply(Track& track, double progress);
    void updateWatching() { s_watching = m_recording != nullptr || !m_groups.empty(); }

    std::function<void()> m_requester;
    std::vector<std::shared_ptr<Group>> m_groups;
    Group* m_recording = nullptr;
    std::optional<double> m_lastDrawnStep;  // the frame time of the last step that moved anything
    bool m_applying = false;
    static inline bool s_watching = false;
};

}  // namespace kit
