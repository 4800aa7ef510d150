#pragma once
// Gesture recognizers: tap (with a tap count), long press (minimum duration on the run loop's
// clock), pan and swipe. The window feeds them the touches of their view and its subviews before
// the hit view gets them; once one recognizes, the others of that touch fail and the hit view's
// touches are cancelled. Actions are target-action: a function, or a member of a weakly held target.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

namespace kit {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    virtual ~GestureRecognizer() = default;

    void addTarget(Action action) { m_actions.push_back(std::move(action)); }
    template <class T>
    void addTarget(std::weak_ptr<T> target, void (T::*action)(GestureRecognizer&)) {
        m_actions.push_back([target = std::move(target), action](GestureRecognizer& g) {
            if (auto t = target.lock()) ((*t).*action)(g);
        });
    }
    void removeAllTargets() { m_actions.clear(); }

    GestureState state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool v) { m_cancelsTouchesInView = v; }
    // Asked before the recognizer leaves Possible; false makes it fail.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> fn) { m_shouldBegin = std::move(fn); }
    // Lets this recognizer and another one recognize the same touches.
    void setShouldRecognizeSimultaneously(std::function<bool(GestureRecognizer&, GestureRecognizer&)> fn) {
        m_simultaneous = std::move(fn);
    }
    bool recognizesSimultaneouslyWith(GestureRecognizer& other);
    // This recognizer waits until `other` has failed before it recognizes, and fails when it succeeds.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Where the touch is now, in the view's coordinates (null: the window).
    Point locationInView(const View* view) const;
    // True between the first touch and the end of the gesture (including a wait for more taps).
    bool isTracking() const { return m_tracking; }

    // Called by the window.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Before a later touch is delivered: recognizes what the event times say has already happened
    // though the main loop's timers have not yet fired.
    virtual void catchUp(const Touch&) {}
    // Back to Possible after a finished gesture.
    virtual void reset();
    // Forces a recognizer that has not recognized to fail (another one won).
    void fail();
    // Called by the window while it tracks a touch, when this recognizer recognizes.
    void setOnRecognized(std::function<void(GestureRecognizer&)> fn) { m_onRecognized = std::move(fn); }
    // Called by View.
    void setView(std::weak_ptr<View> view) { m_view = std::move(view); }

protected:
    void setState(GestureState state);
    void sendActions();
    Touch m_lastTouch;
    Touch m_firstTouch;
    bool m_tracking = false;

private:
    void dependencyFinished(bool failed);
    std::vector<Action> m_actions;
    std::weak_ptr<View> m_view;
    GestureState m_state = GestureState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    std::function<bool(GestureRecognizer&)> m_shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> m_simultaneous;
    std::function<void(GestureRecognizer&)> m_onRecognized;
    std::weak_ptr<GestureRecognizer> m_requiredToFail;
    std::vector<std::weak_ptr<GestureRecognizer>> m_dependents;
    std::optional<GestureState> m_deferred;
    bool m_skipWait = false;  // recognized while waiting for m_requiredToFail
};

class TapGestureRecognizer final : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> make(Action action = {});
    int32_t numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int32_t n) { m_tapsRequired = n < 1 ? 1 : n; }
    // Longest pause between the taps of a multiple tap.
    static constexpr double kMultipleTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

private:
    int32_t m_tapsRequired = 1;
    int32_t m_taps = 0;
    Token m_wait;
};

class LongPressGestureRecognizer final : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> make(Action action = {});
    double minimumPressDuration() const { return m_minimumDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumDuration = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void catchUp(const Touch& touch) override;
    void reset() override;

private:
    double m_minimumDuration = 0.5;
    double m_allowableMovement = 10;
    Token m_timer;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> make(Action action = {});
    static constexpr double kHysteresis = 10;
    // Movement since the gesture began (or since the last setTranslation), in the view's axes.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last two touches.
    Point velocityInView(const View* view) const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    Point m_base;      // window point the translation is measured from
    Point m_offset;    // translation set by setTranslation
    Touch m_previous;  // for the velocity
};

enum SwipeDirection : uint32_t { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer final : public GestureRecognizer {
public:
    static std::shared_ptr<SwipeGestureRecognizer> make(uint32_t direction = SwipeRight, Action action = {});
    uint32_t direction() const { return m_direction; }
    void setDirection(uint32_t d) { m_direction = d; }
    static constexpr double kMinimumDistance = 50;

    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    bool matches(const Touch& touch) const;
    uint32_t m_direction = SwipeRight;
};

}  // namespace kit
