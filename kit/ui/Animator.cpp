/*
 * Moves view properties over time in groups, one for each animate() call. While the block runs,
 * willSet() records old values as tracks; animate() then reads the end values and asks for a
 * frame. Each step() applies the progress, drops groups that are done and posts their completions
 * to the main run loop. Two members tell willSet() who is making a change: m_recording for a
 * block, m_applying for the animator itself.
 */
#include "kit/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

Animator& Animator::shared() {
    static Animator a;
    return a;
}

void Animator::setFrameRequester(std::function<void()> requester) {
    m_requester = std::move(requester);
    // Without a requester no frame would be asked for, so running groups are brought to their end
    // now.
    if (!m_requester) finishAll();
}

// Two parabolas meeting at the middle: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
double Animator::easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

void Animator::animate(double duration, double delay, const std::function<void()>& animations,
                       std::function<void(bool)> completion) {
    if (!canAnimate()) return;
    auto group = std::make_shared<Group>();
    group->duration = std::max(0.0, duration);
    group->delay = std::max(0.0, delay);
    group->completion = std::move(completion);
    m_recording = group.get();
    updateWatching();
    if (animations) animations();
    m_recording = nullptr;
    // The block has put the end values in place; what moves over time starts from the old ones.
    for (auto& t : group->tracks) {
        if (auto v = t.view.lock()) {
            t.toAlpha = v->alpha();
            t.toFrame = v->frame();
        }
    }
    // A value changed and set back within the block has nothing to move, such as alpha going 1, 0,
    // 1.
    std::erase_if(group->tracks, [](const Track& t) {
        return t.view.expired() || (t.property == Property::Alpha ? t.fromAlpha == t.toAlpha : t.fromFrame == t.toFrame);
    });
    // Nothing to move: done at the first frame.
    if (group->tracks.empty()) group->duration = group->delay = 0;
    // Shows the old values again at once; otherwise the end values could be seen until the first
    // step or during the delay.
    for (auto& t : group->tracks) apply(t, 0);
    m_groups.push_back(group);
    updateWatching();
    m_requester();
}

void Animator::willSet(View& view, Property property, double alphaNow, Rect frameNow) {
    // The animator's own changes must neither be recorded nor cancel the track they come from.
    if (m_applying) return;
    if (m_recording) {
        // Frames apply at once: a frame moved over time would run the views' layout at every frame
        // with sizes their controllers never asked for.
        if (property == Property::Frame) return;
        for (const auto& t : m_recording->tracks) {
            if (t.property == property && t.view.lock().get() == &view) return;  // the first old value counts
        }
        Track t;
        t.view = view.weak_from_this();
        t.property = property;
        t.fromAlpha = alphaNow;
        t.fromFrame = frameNow;
        if (!t.view.expired()) m_recording->tracks.push_back(std::move(t));
        return;
    }
    // A change made directly wins over an animation of the same property.
    for (auto& g : m_groups) {
        for (auto& t : g->tracks) {
            if (t.cancelled || t.property != property || t.view.lock().get() != &view) continue;
            // The track is marked rather than removed, so the group still runs its time and its
            // completion then receives false.
            t.cancelled = true;
            g->anyCancelled = true;
            if (property == Property::Alpha) view.setPresentationAlpha(std::nullopt);
        }
    }
}

void Animator::apply(Track& t, double progress) {
    auto v = t.view.lock();
    if (!v || t.cancelled) return;
    m_applying = true;
    const double e = easeInOut(progress);
    if (t.property == Property::Alpha) {
        if (progress >= 1) v->setPresentationAlpha(std::nullopt);
        else v->setPresentationAlpha(t.fromAlpha + (t.toAlpha - t.fromAlpha) * e);
    } else {
        auto mix = [e](double a, double b) { return a + (b - a) * e; };
        const Rect& a = t.fromFrame;
        const Rect& b = t.toFrame;
        v->setFrame(progress >= 1 ? b
                                  : Rect(mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y),
                                         mix(a.size.width, b.size.width), mix(a.size.height, b.size.height)));
    }
    m_applying = false;
}

bool Animator::step(double now) {
    // Time counts from the first step after animate(), so a late first frame does not skip part of
    // the movement.
    for (auto& g : m_groups)
        if (!g->start) g->start = now + g->delay;
    // Steps too close to the last one are skipped, except when a group is due to end, so that
    // endings are not late.
    if (m_lastDrawnStep && now - *m_lastDrawnStep < kMinStepInterval - 1e-3) {
        const bool ending = std::any_of(m_groups.begin(), m_groups.end(), [now](const auto& g) {
            return g->duration <= 0 || now >= *g->start + g->duration;
        });
        if (!ending) return !m_groups.empty();
    }
    m_lastDrawnStep = now;
    auto groups = m_groups;  // completions may start new animations
    for (auto& g : groups) {
        // With a start of 10.2 and a duration of 0.4, time 10.1 is negative and still waits, 10.3
        // gives 0.25 and 10.6 gives 1.
        const double progress = g->duration > 0 ? (now - *g->start) / g->duration : 1;
        if (progress < 0) continue;
        for (auto& t : g->tracks) apply(t, std::min(progress, 1.0));
        if (progress < 1) continue;
        std::erase(m_groups, g);
        if (g->completion) {
            // Posted rather than called, so the completion runs outside this loop, with its group
            // already removed.
            RunLoop::main().post([c = std::move(g->completion), finished = !g->anyCancelled] { c(finished); });
        }
    }
    updateWatching();
    if (m_groups.empty()) m_lastDrawnStep.reset();
    return !m_groups.empty();
}

void Animator::finishAll() {
    while (!m_groups.empty()) {
        auto g = m_groups.front();
        // A zero duration makes step() treat the group as complete whatever the time, so each pass
        // removes at least this one and the loop ends.
        g->start = 0;
        g->duration = 0;
        step(0);
    }
}

}  // namespace kit
