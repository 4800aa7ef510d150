/*
 * Turns test gestures into the touches a window receives, and typing into insertText calls.
 * Touches go through the window, so hit testing and whatever lies on top count as they would for a
 * finger. TouchSession holds the state of one touch; tap, longPress and drag start with its
 * began() and give up when that fails. The searches and the text dump are recursive walks that
 * visit a view before its subviews.
 */
#include "kit/testing/ViewDriver.h"

#include <cstdio>

#include "kit/foundation/Text.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace kit::testing {

namespace {
// The bounds origin counts: a view scrolled to bounds origin (0,200), 100 by 100 in size, has its
// centre at (50,250).
Point centre(const View& v) {
    Rect b = v.bounds();
    return {b.origin.x + b.width() / 2, b.origin.y + b.height() / 2};
}
}  // namespace

bool TouchSession::began(View& view, std::optional<Point> at) {
    Window* w = view.window();
    if (!w) return false;
    // Pending layout has to be done first, or the centre and the hit test would use old frames.
    w->layoutIfNeeded();
    Point p = view.convertPointToView(at.value_or(centre(view)), nullptr);
    auto hit = w->hitTest(p);
    // A hit on a subview counts too. Anything else returns before the members are set, so the
    // session stays as it was.
    if (!hit || !hit->isDescendantOfView(view)) return false;
    m_window = std::static_pointer_cast<Window>(w->shared_from_this());
    m_view = view.shared_from_this();
    m_last = p;
    w->sendTouch(Touch::Phase::Began, p);
    return true;
}

void TouchSession::movedTo(Point inView) {
    auto w = m_window.lock();
    auto v = m_view.lock();
    if (!w || !v) return;
    // Converts through the view's position at this moment, so the same inView gives another window
    // point once the view has moved. The result is kept for ended() and cancelled(), which take no
    // point.
    m_last = v->convertPointToView(inView, nullptr);
    w->sendTouch(Touch::Phase::Moved, m_last);
}

// Lifts where the touch last was. Dropping the window makes further calls do nothing until began()
// succeeds again.
void TouchSession::ended() {
    if (auto w = m_window.lock()) w->sendTouch(Touch::Phase::Ended, m_last);
    m_window.reset();
}

void TouchSession::cancelled() {
    if (auto w = m_window.lock()) w->sendTouch(Touch::Phase::Cancelled, m_last);
    m_window.reset();
}

bool tap(View& view, std::optional<Point> at) {
    TouchSession s;
    if (!s.began(view, at)) return false;
    s.ended();
    return true;
}

bool longPress(View& view, VirtualClock& clock, double seconds, std::optional<Point> at) {
    TouchSession s;
    if (!s.began(view, at)) return false;
    // The touch is down while time passes, so timers started by Began can fire before the release.
    // If they destroy the window, ended() sends nothing, as the session holds it weakly.
    clock.advance(seconds);
    s.ended();
    return true;
}

bool drag(View& view, Point from, Point to, int steps, bool holdBeforeRelease) {
    TouchSession s;
    if (!s.began(view, from)) return false;
    // Fix the path in window coordinates first: the view itself may scroll under the finger.
    Point a = view.convertPointToView(from, nullptr), b = view.convertPointToView(to, nullptr);
    auto w = view.window();
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        // Sent straight to the window, as movedTo() would convert through the view again. From x 0
        // to 100 in 5 steps the moves land on 20, 40, 60, 80 and 100.
        w->sendTouch(Touch::Phase::Moved, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
    if (holdBeforeRelease) w->sendTouch(Touch::Phase::Moved, b);
    w->sendTouch(Touch::Phase::Ended, b);
    return true;
}

bool type(View& view, const std::string& text) {
    if (!view.isFirstResponder() && !view.becomeFirstResponder()) return false;
    // One key at a time, a whole character each.
    auto bounds = kit::utf16::graphemeBoundaries(text);
    size_t prev = 0;
    for (size_t i = 1; i < bounds.size(); ++i) {
        // The range is a start and a length: boundaries 0, 1, 3 give {0,1}, then {1,2}. A view of
        // neither text kind fails at the first character, after it has become first responder.
        std::string ch = kit::utf16::substring(text, {prev, bounds[i] - prev});
        prev = bounds[i];
        if (auto f = dynamic_cast<TextField*>(&view))
            f->insertText(ch);
        else if (auto t = dynamic_cast<TextView*>(&view))
            t->insertText(ch);
        else
            return false;
    }
    return true;
}

std::shared_ptr<AlertController> presentedAlert(Window& window) {
    return std::dynamic_pointer_cast<AlertController>(window.topPresentedViewController());
}

bool chooseAlertAction(Window& window, const std::string& title) {
    auto alert = presentedAlert(window);
    return alert && alert->chooseAction(title);
}

namespace {
// Stops at the first match in tree order. Hidden views are searched as well.
template <class T, class Pred>
std::shared_ptr<T> findFirst(View& v, const Pred& pred) {
    if (auto t = std::dynamic_pointer_cast<T>(v.shared_from_this()); t && pred(*t)) return t;
    for (auto& s : v.subviews())
        if (auto f = findFirst<T>(*s, pred)) return f;
    return nullptr;
}

void collectLabels(View& v, std::vector<std::shared_ptr<Label>>& out) {
    if (auto l = std::dynamic_pointer_cast<Label>(v.shared_from_this())) out.push_back(l);
    for (auto& s : v.subviews()) collectLabels(*s, out);
}

void collectTexts(View& v, std::vector<std::string>& out) {
    // Leaves out the whole subtree. Alpha is not looked at, so a label faded to nothing is still
    // listed.
    if (v.isHidden()) return;
    if (auto l = dynamic_cast<Label*>(&v); l && !l->text().empty()) out.push_back(l->text());
    for (auto& s : v.subviews()) collectTexts(*s, out);
}

void dump(const View& v, int depth, std::string& out) {
    char frame[96];
    Rect f = v.frame();
    std::snprintf(frame, sizeof frame, " (%g,%g,%g,%g)", f.origin.x, f.origin.y, f.size.width, f.size.height);
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + v.className() + frame;
    if (auto d = v.debugDetail(); !d.empty()) out += " " + d;
    if (v.tag() != 0) out += " tag=" + std::to_string(v.tag());
    if (v.isHidden()) out += " hidden";
    if (v.alpha() < 1) {
        char a[32];
        std::snprintf(a, sizeof a, " alpha=%g", v.alpha());
        out += a;
    }
    if (!v.accessibilityLabel().empty()) out += " a11y=\"" + v.accessibilityLabel() + "\"";
    out += "\n";
    for (auto& s : v.subviews()) dump(*s, depth + 1, out);
}
}  // namespace

std::shared_ptr<Button> findButton(View& root, const std::string& title) {
    return findFirst<Button>(root, [&](Button& b) { return b.currentTitle() == title; });
}

std::shared_ptr<Label> findLabel(View& root, const std::string& text) {
    return findFirst<Label>(root, [&](Label& l) { return l.text() == text; });
}

std::vector<std::shared_ptr<Label>> allLabels(View& root) {
    std::vector<std::shared_ptr<Label>> out;
    collectLabels(root, out);
    return out;
}

std::vector<std::string> visibleTexts(View& root) {
    std::vector<std::string> out;
    collectTexts(root, out);
    return out;
}

std::string dumpTree(const View& root) {
    std::string out;
    dump(root, 0, out);
    return out;
}

}  // namespace kit::testing
