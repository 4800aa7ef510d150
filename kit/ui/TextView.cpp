/*
 * Keeps the text, its selection and the scrollable size in step. Keyboard edits meet in replace,
 * which asks the delegate, splices the text, moves the caret, measures again and then reports the
 * change. The text is UTF-8 while the selection counts UTF-16 units, so offsets are converted
 * before the string is cut. Drawing, caret placement and clicks lay the text out with the same
 * font, width and alignment, so that they agree on where characters sit.
 */
#include "kit/ui/TextView.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"

namespace kit {

void TextView::setText(std::string text) {
    m_text = std::move(text);
    m_selection = {utf16::length(m_text), 0};
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setEditable(bool e) {
    m_editable = e;
    // The flag is cleared first: should the delegate refuse the resignation, replace and drawRect
    // already treat the view as read-only.
    if (!e && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(utf16::Range range) {
    size_t len = utf16::length(m_text);
    // The location is cut first, so that len - location cannot wrap below zero. With 5 units of
    // text, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}.
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    // An unchanged range stops here, so a delegate that sets the same range from its callback does
    // not loop.
    if (range == m_selection) return;
    m_selection = range;
    if (isFirstResponder()) setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::moveCaret(bool forward) {
    size_t at = m_selection.location;
    if (m_selection.length > 0) {
        // An arrow collapses a selection to its edge on that side, as editors do.
        at = forward ? m_selection.end() : m_selection.location;
    } else if (forward) {
        if (at >= utf16::length(m_text)) return;
        at = utf16::rangeOfComposedCharacterSequenceAtIndex(m_text, at).end();
    } else {
        if (at == 0) return;
        // Looking up the unit before the caret finds the whole cluster it belongs to: in "a😀b"
        // with the caret at 3, index 2 lies inside the emoji and the caret lands on 1.
        at = utf16::rangeOfComposedCharacterSequenceAtIndex(m_text, at - 1).location;
    }
    setSelectedRange({at, 0});
    scrollRangeToVisible(m_selection);
}

Rect TextView::caretRect() const {
    // At least 1, so that a view with no size yet, or narrower than its insets, still gives the
    // layout a positive width.
    const double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    const double lineHeight = m_font.lineHeight();
    const size_t at = std::min(m_selection.location, utf16::length(m_text));
    Point p(0, 0);
    double height = lineHeight;
    if (!m_text.empty()) {
        TextFrame frame(m_text, m_font, width, m_alignment, LineBreakMode::WordWrap);
        const auto& lines = frame.lines();
        if (!lines.empty()) {
            // The line holding the caret: the one whose characters run past it, else the last.
            const TextFrame::Line* line = &lines.back();
            for (const auto& l : lines) {
                // With lines {0, 6} and {6, 5}, a caret at 6 fails the first test and goes to the
                // start of the second line; at 11 no line matches and the last one stays.
                if (at < l.range.end()) {
                    line = &l;
                    break;
                }
            }
            height = line->rect.height();
            if (at == utf16::length(m_text) && m_text.back() == '\n' && line->range.length > 0) {
                // After a closing newline the caret starts the empty line below (when the layout
                // has not made that line itself).
                p = {m_alignment == TextAlignment::Left ? 0 : line->rect.minX(), line->rect.maxY()};
                height = lineHeight;
            } else if (at <= line->range.location) {
                p = {line->rect.minX(), line->rect.minY()};
            } else {
                const auto boxes = frame.rectsForRange({line->range.location, at - line->range.location});
                p = {boxes.empty() ? line->rect.minX() : boxes.back().maxX(), line->rect.minY()};
            }
        }
    }
    return Rect(m_inset.left + std::min(p.x, width - 1), m_inset.top + p.y, 2, height);
}

void TextView::replace(utf16::Range range, const std::string& with) {
    if (!m_editable) return;
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, with)) return;
    // Units become byte offsets: in "héllo" the range {2, 1} starts at byte 3, because é takes two
    // bytes.
    size_t from = utf16::utf8Offset(m_text, range.location);
    size_t to = utf16::utf8Offset(m_text, range.end());
    m_text = m_text.substr(0, from) + with + m_text.substr(to);
    // Set directly, so an edit sends textViewDidChange but not textViewDidChangeSelection.
    m_selection = {range.location + utf16::length(with), 0};
    updateContentSize();
    setNeedsDisplay();
    if (d) d->textViewDidChange(*this);
}

void TextView::insertText(const std::string& text) { replace(m_selection, text); }

void TextView::deleteBackward() {
    if (m_selection.length > 0) return replace(m_selection, {});
    if (m_selection.location == 0) return;
    replace(utf16::rangeOfComposedCharacterSequenceAtIndex(m_text, m_selection.location - 1), {});
}

void TextView::scrollRangeToVisible(utf16::Range range) {
    double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    // Laying out just the text up to the range's end makes the height the bottom of that line. If
    // it measures 45, with a top inset of 8 and a line height of 15, the strip shown runs from 38
    // to 53.
    TextFrame before(utf16::substringTo(m_text, range.end()), m_font, width);
    double y = before.size().height + m_inset.top;
    scrollRectToVisible(Rect(0, std::max(0.0, y - m_font.lineHeight()), 1, m_font.lineHeight()), false);
}

void TextView::updateContentSize() {
    double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    Size s = TextFrame::sizeOfText(m_text, m_font, width);
    setContentSize({bounds().width(), s.height + m_inset.top + m_inset.bottom});
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A new width wraps the text differently, so the height is measured at each layout.
    updateContentSize();
}

void TextView::touchesEnded(const Touch& touch) {
    if (!m_editable) return;
    // A click in text that is being edited puts the caret where it landed.
    if (isFirstResponder() && !m_text.empty()) {
        const double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
        const Point p = touch.locationInView(this);
        TextFrame frame(m_text, m_font, width, m_alignment, LineBreakMode::WordWrap);
        setSelectedRange({frame.caretIndexAtPoint({p.x - m_inset.left, p.y - m_inset.top}), 0});
        return;
    }
    becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::drawRect(Context& ctx, Rect) {
    double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    if (m_editable && isFirstResponder()) {
        // The selection behind the text, or a steady caret where typing goes.
        ctx.save();
        if (m_selection.length > 0 && !m_text.empty()) {
            TextFrame frame(m_text, m_font, width, m_alignment, LineBreakMode::WordWrap);
            ctx.setFillColor(tintColor().withAlpha(0.25));
            for (const Rect& box : frame.rectsForRange(m_selection))
                ctx.fillRect(box.offsetBy(m_inset.left, m_inset.top));
        } else {
            ctx.setFillColor(tintColor());
            ctx.fillRect(caretRect());
        }
        ctx.restore();
    }
    // Comes after the caret, so an empty view being edited still shows one.
    if (m_text.empty()) return;
    Rect r(m_inset.left, m_inset.top, width, std::max(contentSize().height, bounds().height()));
    ctx.drawText(m_text, r, m_font, m_textColor, m_alignment, LineBreakMode::WordWrap);
}

}  // namespace kit
