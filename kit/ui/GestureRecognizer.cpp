/*
 * Turns touches into gesture states and calls actions as the states change. The subclasses hand a
 * touch to the base class, which records it, then judge it and ask setState for the next state.
 * setState is the gate: it consults m_shouldBegin and the recognizer this one must wait for, and
 * may park the state in m_deferred instead of entering it. When that other recognizer ends or
 * fails, dependencyFinished drops or enters the parked state. A finished recognizer needs reset
 * before it can recognize again, because recognition starts only from Possible.
 */
#include "kit/ui/GestureRecognizer.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void GestureRecognizer::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled && m_tracking) {
        // A gesture under way reports Cancelled to its actions first; one still Possible is reset
        // without calling them.
        if (m_state == GestureState::Began || m_state == GestureState::Changed) setState(GestureState::Cancelled);
        reset();
    }
}

bool GestureRecognizer::recognizesSimultaneouslyWith(GestureRecognizer& other) {
    return (m_simultaneous && m_simultaneous(*this, other)) ||
           (other.m_simultaneous && other.m_simultaneous(other, *this));
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    // Both links are weak, so neither recognizer keeps the other alive. A recognizer waiting for
    // itself would never get an answer, hence the check above.
    m_requiredToFail = other;
    other->m_dependents.push_back(weak_from_this());
}

Point GestureRecognizer::locationInView(const View* view) const { return m_lastTouch.locationInView(view); }

void GestureRecognizer::touchesBegan(const Touch& t) {
    if (!m_tracking) m_firstTouch = t;
    m_tracking = true;
    m_lastTouch = t;
}
void GestureRecognizer::touchesMoved(const Touch& t) { m_lastTouch = t; }
void GestureRecognizer::touchesEnded(const Touch& t) { m_lastTouch = t; }
void GestureRecognizer::touchesCancelled(const Touch& t) {
    m_lastTouch = t;
    // Cancelled reaches the actions, while Failed is silent but lets waiting dependents go on.
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::reset() {
    m_state = GestureState::Possible;
    m_tracking = false;
    m_deferred.reset();
}

void GestureRecognizer::fail() {
    if (m_state == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::sendActions() {
    auto keep = shared_from_this();
    auto actions = m_actions;
    for (auto& a : actions)
        if (a) a(*this);
}

void GestureRecognizer::setState(GestureState s) {
    auto keep = shared_from_this();
    // Only the first step out of Possible goes through the checks below; Changed, Cancelled and an
    // Ended after Began skip them.
    bool recognizing = m_state == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended);
    if (recognizing) {
        if (m_shouldBegin && !m_shouldBegin(*this)) s = GestureState::Failed;
        auto required = m_requiredToFail.lock();
        // An idle recognizer also rests in Possible, so isTracking picks out one that has a touch
        // and may still fail. During the wait m_state stays Possible and no action runs.
        if (s != GestureState::Failed && required && !m_skipWait && required->isTracking() &&
            required->state() == GestureState::Possible) {
            m_deferred = s;  // wait for the other recognizer to fail
            return;
        }
        if (s != GestureState::Failed && required &&
            (required->state() == GestureState::Began || required->state() == GestureState::Ended ||
             required->state() == GestureState::Changed))
            s = GestureState::Failed;
    }
    m_state = s;
    if (s == GestureState::Failed || s == GestureState::Ended) {
        bool failed = s == GestureState::Failed;
        // m_state is already set, so dependents see the verdict. They may run actions that add
        // further dependents, hence the copy. Began is not announced here; a dependent already
        // waiting hears of it at Ended.
        auto deps = m_dependents;
        for (auto& w : deps)
            if (auto d = w.lock()) d->dependencyFinished(failed);
    }
    if (s == GestureState::Failed) return;
    if (recognizing && m_onRecognized) m_onRecognized(*this);
    sendActions();
}

void GestureRecognizer::dependencyFinished(bool failed) {
    if (!m_deferred) return;
    auto s = *m_deferred;
    m_deferred.reset();
    if (failed) {
        // m_skipWait keeps setState from parking the same state again. The other checks run
        // afresh, so m_shouldBegin is asked a second time.
        m_skipWait = true;
        setState(s);
        m_skipWait = false;
        // Ended is the last state of a gesture, so the recognizer is made ready at once; a parked
        // Began stays active for the moves that follow.
        if (s == GestureState::Ended) reset();
    } else {
        m_state = GestureState::Failed;
        reset();
    }
}

// ---- Tap

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make(Action action) {
    auto r = std::make_shared<TapGestureRecognizer>();
    if (action) r->addTarget(std::move(action));
    return r;
}

void TapGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    m_wait.cancel();
    // Each tap of a sequence measures its movement from its own touch down, where the base class
    // keeps the first one.
    m_firstTouch = t;
}

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible && distance(t.locationInWindow, m_firstTouch.locationInWindow) > kAllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() != GestureState::Possible) return;
    // With two taps required, the first release makes m_taps 1 and starts the wait below; the
    // second makes it 2 and ends the gesture.
    if (++m_taps >= m_tapsRequired) {
        setState(GestureState::Ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_wait = RunLoop::main().after(kMultipleTapInterval, [weak] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (!self) return;
        // A busy loop fires this late, maybe with the next tap already waiting among the input: the
        // verdict waits one more turn, which lets input that came in time be handled first.
        self->m_wait = RunLoop::main().after(0, [weak] {
            // m_wait now holds this second timer, so touchesBegan can still cancel it. fail comes
            // before reset because it tells the dependents, such as a single tap waiting for a
            // double tap; reset alone would go back to Possible without a word.
            if (auto late = weak.lock()) {
                late->fail();
                late->reset();
            }
        });
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_taps = 0;
    m_wait.cancel();
}

// ---- Long press

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::make(Action action) {
    auto r = std::make_shared<LongPressGestureRecognizer>();
    if (action) r->addTarget(std::move(action));
    return r;
}

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = RunLoop::main().after(m_minimumDuration, [weak] {
        auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (self && self->state() == GestureState::Possible && self->isTracking()) self->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        if (distance(t.locationInWindow, m_firstTouch.locationInWindow) > m_allowableMovement) {
            m_timer.cancel();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    m_timer.cancel();
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

// Recognizes a press from its event times when the timer has not done so. Times of zero or less
// count as missing. With a minimum of 0.5, a first touch at 10.0 and this one at 10.6 qualify; the
// timer is cancelled because its work is done here.
void LongPressGestureRecognizer::catchUp(const Touch& t) {
    if (!isTracking() || m_firstTouch.eventTime <= 0 || t.eventTime <= 0) return;
    if (t.eventTime - m_firstTouch.eventTime < m_minimumDuration) return;
    if (distance(t.locationInWindow, m_firstTouch.locationInWindow) > m_allowableMovement) return;
    m_timer.cancel();
    setState(GestureState::Began);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& t) {
    m_timer.cancel();
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_timer.cancel();
}

// ---- Pan

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action) {
    auto r = std::make_shared<PanGestureRecognizer>();
    if (action) r->addTarget(std::move(action));
    return r;
}

Point PanGestureRecognizer::translationInView(const View*) const {
    // With the base at x 100 and the touch at 130 this gives 30; after setTranslation to zero, a
    // move to 135 gives 5. The result is in window coordinates, whichever view is passed.
    return {m_lastTouch.locationInWindow.x - m_base.x + m_offset.x, m_lastTouch.locationInWindow.y - m_base.y + m_offset.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    m_base = m_lastTouch.locationInWindow;
    m_offset = translation;
}

Point PanGestureRecognizer::velocityInView(const View*) const {
    double dt = m_lastTouch.timestamp - m_previous.timestamp;
    if (dt <= 0) dt = 1.0 / 60;  // touches arrive at the display's rate when time does not move
    return {(m_lastTouch.locationInWindow.x - m_previous.locationInWindow.x) / dt,
            (m_lastTouch.locationInWindow.y - m_previous.locationInWindow.y) / dt};
}

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    m_base = t.locationInWindow;
    m_offset = {};
    m_previous = t;
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    // Taken before the base class overwrites m_lastTouch; otherwise both touches would be the same
    // and the velocity zero.
    m_previous = m_lastTouch;
    GestureRecognizer::touchesMoved(t);
    if (state() == GestureState::Possible) {
        // m_base stays at the touch down, so the first translation already includes the distance
        // covered up to here. If setState parks Began, the state stays Possible and the next move
        // asks again.
        if (distance(t.locationInWindow, m_firstTouch.locationInWindow) >= kHysteresis) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    // A release at the last move's place keeps that move's velocity; the finger did not stop.
    if (t.locationInWindow != m_lastTouch.locationInWindow) m_previous = m_lastTouch;
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void PanGestureRecognizer::touchesCancelled(const Touch& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_offset = {};
}

// ---- Swipe

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::make(uint32_t direction, Action action) {
    auto r = std::make_shared<SwipeGestureRecognizer>();
    r->setDirection(direction);
    if (action) r->addTarget(std::move(action));
    return r;
}

bool SwipeGestureRecognizer::matches(const Touch& t) const {
    double dx = t.locationInWindow.x - m_firstTouch.locationInWindow.x;
    double dy = t.locationInWindow.y - m_firstTouch.locationInWindow.y;
    auto along = [](double primary, double across) {
        // For 80 to the right the drift may be at most 40: 30 passes the second test and 50 does
        // not.
        return primary >= kMinimumDistance && std::fabs(across) <= primary / 2;
    };
    return ((m_direction & SwipeRight) && along(dx, dy)) || ((m_direction & SwipeLeft) && along(-dx, dy)) ||
           ((m_direction & SwipeDown) && along(dy, dx)) || ((m_direction & SwipeUp) && along(-dy, dx));
}

void SwipeGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // A swipe is recognized during the move, without waiting for the release. Once Ended is
    // entered, touchesEnded no longer finds Possible and does not report it twice.
    if (state() == GestureState::Possible && matches(t)) setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state() == GestureState::Possible) setState(matches(t) ? GestureState::Ended : GestureState::Failed);
}

}  // namespace kit
