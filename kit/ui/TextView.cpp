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
    if (!e && isFirstResponder()) resignFirstResponder();
}

void TextView::setSelectedRange(utf16::Range range) {
    size_t len = utf16::length(m_text);
    range.location = std::min(range.location, len);
    range.length = std::min(range.length, len - range.location);
    if (range == m_selection) return;
    m_selection = range;
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::replace(utf16::Range range, const std::string& with) {
    if (!m_editable) return;
    auto d = delegate();
    if (d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, with)) return;
    size_t from = utf16::utf8Offset(m_text, range.location);
    size_t to = utf16::utf8Offset(m_text, range.end());
    m_text = m_text.substr(0, from) + with + m_text.substr(to);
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
    updateContentSize();
}

void TextView::touchesEnded(const Touch&) {
    if (m_editable) becomeFirstResponder();
}

void TextView::didBecomeFirstResponder() {
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::drawRect(Context& ctx, Rect) {
    if (m_text.empty()) return;
    double width = std::max(1.0, bounds().width() - m_inset.left - m_inset.right);
    Rect r(m_inset.left, m_inset.top, width, std::max(contentSize().height, bounds().height()));
    ctx.drawText(m_text, r, m_font, m_textColor, m_alignment, LineBreakMode::WordWrap);
}

}  // namespace kit
