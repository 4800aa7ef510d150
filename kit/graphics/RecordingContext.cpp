/*
 * Records drawing calls as a list of operations that tests can query. State setters and transforms
 * change the current state; each drawing call copies what it needs from that state into a DrawOp,
 * so later changes leave recorded operations as they were. Clips and path shapes are reduced to
 * bounding boxes, the clip in device space. Path calls gather points until a fill, stroke or clip
 * consumes them. Text is laid out to find its size and the lines that fit, and the queries then
 * scan the list in drawing order.
 */
#include "kit/graphics/RecordingContext.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/TextFrame.h"

namespace kit {

// Gradients, images and clearRect do not count as fills, so fillsOfColor passes over them.
bool DrawOp::isFill() const {
    return kind == Kind::FillRect || kind == Kind::FillRoundedRect || kind == Kind::FillEllipse || kind == Kind::FillPath;
}

bool DrawOp::isStroke() const {
    return kind == Kind::StrokeRect || kind == Kind::StrokeRoundedRect || kind == Kind::StrokeEllipse ||
           kind == Kind::StrokePath;
}

RecordingContext::RecordingContext(Rect bounds) { m_state.clip = bounds.standardized(); }

// ---- queries ----

std::vector<std::string> RecordingContext::strings() const {
    std::vector<std::string> out;
    for (const DrawOp& op : m_ops)
        if (op.isText()) out.push_back(op.text);
    return out;
}

// Nothing is put between the strings, so text split into runs reads whole again: "Hel" and "lo"
// give "Hello".
std::string RecordingContext::joinedText() const {
    std::string out;
    for (const DrawOp& op : m_ops)
        if (op.isText()) out += op.text;
    return out;
}

// Compares against one operation at a time, so a string drawn as several runs is not found here;
// joinedText covers that case.
bool RecordingContext::drewString(const std::string& text) const {
    for (const DrawOp& op : m_ops)
        if (op.isText() && op.text == text) return true;
    return false;
}

// The pointer leads into m_ops: recording another operation or clearing the list can leave it
// dangling.
const DrawOp* RecordingContext::findText(const std::string& needle) const {
    for (const DrawOp& op : m_ops)
        if (op.isText() && op.text.find(needle) != std::string::npos) return &op;
    return nullptr;
}

std::vector<DrawOp> RecordingContext::where(const std::function<bool(const DrawOp&)>& pred) const {
    std::vector<DrawOp> out;
    for (const DrawOp& op : m_ops)
        if (pred(op)) out.push_back(op);
    return out;
}

std::vector<DrawOp> RecordingContext::ofKind(DrawOp::Kind kind) const {
    return where([kind](const DrawOp& op) { return op.kind == kind; });
}

// Only the fill colour is compared; the context's alpha is kept apart in op.alpha and plays no
// part.
std::vector<DrawOp> RecordingContext::fillsOfColor(Color color) const {
    return where([&](const DrawOp& op) { return op.isFill() && op.color.looksLike(color); });
}

std::vector<DrawOp> RecordingContext::strokesOfColor(Color color) const {
    return where([&](const DrawOp& op) { return op.isStroke() && op.color.looksLike(color); });
}

std::vector<DrawOp> RecordingContext::images() const { return ofKind(DrawOp::Kind::Image); }

// ---- state ----

void RecordingContext::save() { m_stack.push_back(m_state); }

// Brings back the transform, clip, colours, line width, alpha and shadow together. The path and
// its current point are not part of the state and stay as they are.
void RecordingContext::restore() {
    if (m_stack.empty()) return;  // unbalanced restore: ignored, as the platform only logs it
    m_state = m_stack.back();
    m_stack.pop_back();
}

void RecordingContext::translate(double tx, double ty) { concat(AffineTransform::translation(tx, ty)); }
void RecordingContext::scale(double sx, double sy) { concat(AffineTransform::scaling(sx, sy)); }
void RecordingContext::rotate(double radians) { concat(AffineTransform::rotation(radians)); }
void RecordingContext::concat(const AffineTransform& t) { m_state.ctm = t.concat(m_state.ctm); }

void RecordingContext::clipToRect(Rect rect) {
    // The clip can only shrink until a restore. Under a rotation the mapped rectangle is widened
    // to its upright bounding box.
    m_state.clip = m_state.clip.intersection(m_state.ctm.apply(rect.standardized()));
}

namespace {

// The inverse transform's image of a device rectangle (its bounding box); the rectangle itself
// when the transform cannot be inverted.
Rect toUser(const AffineTransform& t, const Rect& device) {
    // A zero scale on either axis makes the determinant 0, and dividing by it would give no usable
    // numbers. Example: scale 2 with tx 10 has det 4, so the inverse has scale 0.5 and tx -5, and
    // device x 30 becomes user x 10.
    double det = t.a * t.d - t.b * t.c;
    if (std::fabs(det) < 1e-12) return device;
    AffineTransform inv{t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
                        (t.b * t.tx - t.a * t.ty) / det};
    return inv.apply(device);
}

}  // namespace

// The recording keeps clips as boxes: the corners' cut does not change the box.
void RecordingContext::clipToRoundedRect(Rect rect, double) { clipToRect(rect); }

Rect RecordingContext::clipBoundingBox() const { return toUser(m_state.ctm, m_state.clip); }

// ---- drawing ----

DrawOp RecordingContext::make(DrawOp::Kind kind, Rect userRect, Color color) const {
    DrawOp op;
    op.kind = kind;
    op.userRect = userRect;
    op.rect = m_state.ctm.apply(userRect.standardized());
    op.clip = m_state.clip;
    op.color = color;
    op.alpha = m_state.alpha;
    op.lineWidth = m_state.lineWidth;
    op.shadow = m_state.shadow;
    return op;
}

void RecordingContext::fillRect(Rect rect) { m_ops.push_back(make(DrawOp::Kind::FillRect, rect, m_state.fill)); }
void RecordingContext::strokeRect(Rect rect) { m_ops.push_back(make(DrawOp::Kind::StrokeRect, rect, m_state.stroke)); }
void RecordingContext::clearRect(Rect rect) { m_ops.push_back(make(DrawOp::Kind::ClearRect, rect, Color::clearColor())); }

void RecordingContext::fillRoundedRect(Rect rect, double radius) {
    DrawOp op = make(DrawOp::Kind::FillRoundedRect, rect, m_state.fill);
    op.radius = radius;
    m_ops.push_back(op);
}

void RecordingContext::strokeRoundedRect(Rect rect, double radius) {
    DrawOp op = make(DrawOp::Kind::StrokeRoundedRect, rect, m_state.stroke);
    op.radius = radius;
    m_ops.push_back(op);
}

void RecordingContext::fillEllipse(Rect rect) { m_ops.push_back(make(DrawOp::Kind::FillEllipse, rect, m_state.fill)); }
void RecordingContext::strokeEllipse(Rect rect) {
    m_ops.push_back(make(DrawOp::Kind::StrokeEllipse, rect, m_state.stroke));
}

void RecordingContext::beginPath() {
    m_pathUser.clear();
    m_pathDevice.clear();
}

// The two lists grow in step, one entry each per point. The device copy is fixed by the transform
// in force now; clipToPath reads it.
void RecordingContext::addPathPoint(Point p) {
    m_pathUser.push_back(p);
    m_pathDevice.push_back(m_state.ctm.apply(p));
}

void RecordingContext::moveTo(Point p) {
    addPathPoint(p);
    m_current = p;
}

void RecordingContext::lineTo(Point p) {
    // A line without a moveTo starts at the current point, which must be in the list for the
    // bounds to include it.
    if (m_pathUser.empty()) addPathPoint(m_current);
    addPathPoint(p);
    m_current = p;
}

void RecordingContext::curveTo(Point c1, Point c2, Point end) {
    if (m_pathUser.empty()) addPathPoint(m_current);
    // Control points bound a Bézier curve, so the box holding them holds the curve.
    addPathPoint(c1);
    addPathPoint(c2);
    addPathPoint(end);
    m_current = end;
}

void RecordingContext::quadCurveTo(Point c, Point end) {
    if (m_pathUser.empty()) addPathPoint(m_current);
    // The box may be larger than the curve: from (0,0) to (10,0) with control (5,10) the curve
    // only reaches y 5, but the bounds go to 10.
    addPathPoint(c);
    addPathPoint(end);
    m_current = end;
}

void RecordingContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Sample the arc densely enough that the bounds are right to a fraction of a point.
    double sweep = endAngle - startAngle;
    const double twoPi = 2 * M_PI;
    // Whole turns are added or taken off until the sweep has the sign of the direction: 0 to π/2
    // clockwise becomes -3π/2. A sweep that already has the right sign is kept.
    if (clockwise) {
        while (sweep > 0) sweep -= twoPi;
    } else {
        while (sweep < 0) sweep += twoPi;
    }
    // Steps are at most π/32 apart, so a half turn takes 32 steps and 33 points. For radius 100
    // the bounds are then off by about 0.12 at worst. The minimum of 4 keeps the division below
    // valid when the sweep is 0.
    const int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 32))));
    for (int i = 0; i <= steps; ++i) {
        double a = startAngle + sweep * i / steps;
        Point p{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
        addPathPoint(p);
        m_current = p;
    }
}

void RecordingContext::addRect(Rect rect) {
    Rect r = rect.standardized();
    addPathPoint({r.minX(), r.minY()});
    addPathPoint({r.maxX(), r.minY()});
    addPathPoint({r.maxX(), r.maxY()});
    addPathPoint({r.minX(), r.maxY()});
    // The current point returns to the first corner, where the outline closes.
    m_current = {r.minX(), r.minY()};
}

// Nothing to record: the closing segment joins points already in the path, so the bounds cannot
// grow.
void RecordingContext::closePath() {}

// Zero rectangle for an empty path. Starting from the first point rather than from 0 keeps the
// origin out of the box.
Rect RecordingContext::pathUserBounds() const {
    if (m_pathUser.empty()) return Rect();
    double x0 = m_pathUser[0].x, x1 = x0, y0 = m_pathUser[0].y, y1 = y0;
    for (const Point& p : m_pathUser) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Uses up the path, so filling and then stroking a shape needs it built twice. An empty path
// records nothing.
void RecordingContext::fillPath() {
    if (!m_pathUser.empty()) m_ops.push_back(make(DrawOp::Kind::FillPath, pathUserBounds(), m_state.fill));
    beginPath();
}

void RecordingContext::strokePath() {
    if (!m_pathUser.empty()) m_ops.push_back(make(DrawOp::Kind::StrokePath, pathUserBounds(), m_state.stroke));
    beginPath();
}

// An empty path leaves the clip unchanged. With no transform, a triangle (10,10), (50,10), (30,40)
// inside a larger clip leaves the box at (10,10), 40 wide and 30 high.
void RecordingContext::clipToPath() {
    if (!m_pathUser.empty()) {
        // The clip is kept as a box: the path's device bounds.
        double x0 = m_pathDevice[0].x, x1 = x0, y0 = m_pathDevice[0].y, y1 = y0;
        for (const Point& p : m_pathDevice)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        m_state.clip = m_state.clip.intersection(Rect(x0, y0, x1 - x0, y1 - y0));
    }
    beginPath();
}

void RecordingContext::drawLinearGradient(const Gradient& gradient, Point start, Point end) {
    DrawOp op;
    op.kind = DrawOp::Kind::Gradient;
    op.clip = m_state.clip;
    op.rect = m_state.clip;  // a gradient fills the clip
    op.userRect = clipBoundingBox();
    op.gradient = gradient;
    op.start = m_state.ctm.apply(start);
    op.end = m_state.ctm.apply(end);
    // The first stop's colour stands for the whole gradient; the full list of stops is in
    // op.gradient.
    op.color = gradient.stops.empty() ? Color() : gradient.stops.front().color;
    op.alpha = m_state.alpha;
    m_ops.push_back(op);
}

void RecordingContext::drawImage(const std::shared_ptr<Image>& image, Rect rect, double alpha) {
    if (!image) return;
    DrawOp op = make(DrawOp::Kind::Image, rect, Color());
    op.image = image;
    // Replaces the alpha set by make: a context at 0.5 drawing an image at 0.5 records 0.25.
    op.alpha = m_state.alpha * alpha;
    m_ops.push_back(op);
}

namespace {

// How many laid-out lines fit the height (at least one, as the platform draws the first line of
// text even in a rectangle too short for it).
int linesFitting(const TextFrame& frame, double height) {
    int n = 0;
    for (const TextFrame::Line& l : frame.lines()) {
        if (n > 0 && l.rect.maxY() > height + 1e-6) break;
        ++n;
    }
    return n;
}

}  // namespace

// Lays the text out once to count the lines that fit, and again with that count if some do not.
// op.text keeps the whole string either way, so queries also match words on lines left out.
Size RecordingContext::drawText(const std::string& text, Rect rect, const Font& font, Color color,
                                TextAlignment alignment, LineBreakMode lineBreak) {
    Rect r = rect.standardized();
    TextFrame frame(text, font, r.width(), alignment, lineBreak);
    int fit = linesFitting(frame, r.height());
    if (fit < frame.lineCount()) frame = TextFrame(text, font, r.width(), alignment, lineBreak, fit);
    Rect drawn;
    for (const TextFrame::Line& l : frame.lines()) drawn = drawn.unionWith(l.rect);
    DrawOp op = make(DrawOp::Kind::Text, r, color);
    // Line rectangles are relative to the frame, so they are moved to the corner of r before
    // mapping. The result covers the laid-out lines, not the whole rectangle passed in.
    op.rect = m_state.ctm.apply(drawn.offsetBy(r.minX(), r.minY()));
    op.text = text;
    op.font = font;
    op.alignment = alignment;
    op.lineBreak = lineBreak;
    m_ops.push_back(op);
    Size s = frame.size();
    // The returned size is held to the rectangle, even when the one line always kept is taller
    // than it.
    return {std::min(s.width, r.width()), std::min(s.height, r.height())};
}

// The point is the top left corner of the text. There is no width to wrap at, and the size
// returned is the frame's own, in user units.
Size RecordingContext::drawText(const std::string& text, Point point, const Font& font, Color color) {
    TextFrame frame(text, font, TextFrame::kUnlimited);
    Size s = frame.size();
    DrawOp op = make(DrawOp::Kind::Text, Rect(point.x, point.y, s.width, s.height), color);
    op.text = text;
    op.font = font;
    m_ops.push_back(op);
    return s;
}

// The run comes already laid out, so its rectangle is taken as given and nothing is measured.
void RecordingContext::drawTextRun(const TextRun& run) {
    DrawOp op = make(DrawOp::Kind::TextRun, run.rect, run.color);
    op.text = run.text;
    op.font = run.font;
    op.underline = run.underline;
    op.utf16Location = run.utf16Location;
    op.utf16Length = run.utf16Length;
    m_ops.push_back(op);
}

}  // namespace kit
