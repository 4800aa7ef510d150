/*
 * Draws a row of equal-width segments and turns taps into selection changes. Titles, enabled flags
 * and images sit in three vectors indexed by segment; adding or clearing segments changes all
 * three, so one index serves them all. A tap is mapped to an index by segmentAtPoint, dropped if
 * that segment is disabled, and otherwise stored in m_selected before the event goes out.
 */
#include "kit/ui/SegmentedControl.h"

#include "kit/graphics/Context.h"

namespace kit {

// The base reads the count before the titles are moved; the other vectors are sized from m_titles,
// which must stay declared before them.
SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control(Rect(0, 0, 80.0 * static_cast<double>(titles.size()), 29)),
      m_titles(std::move(titles)),
      m_enabled(m_titles.size(), true),
      m_images(m_titles.size()) {}

void SegmentedControl::setTitleForSegmentAtIndex(std::string title, size_t i) {
    if (i < m_titles.size()) m_titles[i] = std::move(title);
}

void SegmentedControl::setImageForSegmentAtIndex(std::shared_ptr<Image> image, size_t i) {
    if (i >= m_images.size()) return;
    m_images[i] = std::move(image);
    setNeedsDisplay();
}

// An index past the end appends. The selection follows its segment: with 1 selected, inserting at
// 1 makes it 2, while kNoSegment (-1) is below every index and stays.
void SegmentedControl::insertSegmentWithTitle(std::string title, size_t index) {
    index = std::min(index, m_titles.size());
    m_titles.insert(m_titles.begin() + static_cast<std::ptrdiff_t>(index), std::move(title));
    m_enabled.insert(m_enabled.begin() + static_cast<std::ptrdiff_t>(index), true);
    m_images.insert(m_images.begin() + static_cast<std::ptrdiff_t>(index), nullptr);
    if (m_selected >= static_cast<int64_t>(index)) ++m_selected;
}

void SegmentedControl::removeAllSegments() {
    m_titles.clear();
    m_enabled.clear();
    m_images.clear();
    m_selected = kNoSegment;
}

// An index out of range clears the selection. The enabled flag is not consulted, so code can
// select a segment that taps cannot.
void SegmentedControl::setSelectedSegmentIndex(int64_t index) {
    m_selected = index >= 0 && index < static_cast<int64_t>(m_titles.size()) ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, size_t i) {
    if (i < m_enabled.size()) m_enabled[i] = enabled;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(size_t i) const { return i < m_enabled.size() && m_enabled[i]; }

int64_t SegmentedControl::segmentAtPoint(Point p) const {
    if (m_titles.empty() || !pointInside(p)) return kNoSegment;
    double w = bounds().width() / static_cast<double>(m_titles.size());
    auto i = static_cast<int64_t>((p.x - bounds().origin.x) / w);
    // Three segments over 240 points are 80 wide, so an x offset of 170 gives 2; the clamp keeps a
    // quotient that reaches the count on the last segment.
    return std::clamp<int64_t>(i, 0, static_cast<int64_t>(m_titles.size()) - 1);
}

void SegmentedControl::tapped(Point location) {
    int64_t i = segmentAtPoint(location);
    if (i == kNoSegment || !isEnabledForSegmentAtIndex(static_cast<size_t>(i))) return;
    // The index is set just while handlers run, so they can read which segment was tapped; then
    // the selection is cleared, even one set earlier by code.
    if (m_momentary) {
        m_selected = i;
        sendActionsForControlEvents(ControlEventValueChanged);
        m_selected = kNoSegment;
        return;
    }
    if (i == m_selected) return;
    m_selected = i;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string SegmentedControl::debugDetail() const {
    std::string s;
    for (size_t i = 0; i < m_titles.size(); ++i) {
        if (i) s += "|";
        s += static_cast<int64_t>(i) == m_selected ? "[" + m_titles[i] + "]" : m_titles[i];
    }
    return s;
}

void SegmentedControl::drawRect(Context& ctx, Rect) {
    if (m_titles.empty()) return;
    Rect b = bounds();
    double w = b.width() / static_cast<double>(m_titles.size());
    Color tint = tintColor();
    for (size_t i = 0; i < m_titles.size(); ++i) {
        Rect r(b.origin.x + w * static_cast<double>(i), b.origin.y, w, b.height());
        bool sel = static_cast<int64_t>(i) == m_selected;
        if (sel) ctx.fillRect(r, tint);
        // A 20-point-wide image in an 80-point segment starts 30 in; a larger one overhangs both
        // sides equally.
        if (const auto& image = m_images[i]) {
            const Size s = image->size();
            ctx.drawImage(image, Rect(r.origin.x + (r.width() - s.width) / 2, r.origin.y + (r.height() - s.height) / 2,
                                      s.width, s.height));
            continue;
        }
        ctx.drawText(m_titles[i], r, Font::systemFont(13), sel ? Color::whiteColor() : tint, TextAlignment::Center,
                     LineBreakMode::TruncateTail);
    }
}

}  // namespace kit
