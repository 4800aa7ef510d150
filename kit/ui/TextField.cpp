/*
 * Edits, reports and draws one line of text. Typing and deleting both go through replace, which
 * asks the delegate, changes the text and sends the changed event. Positions are counted in UTF-16
 * units while the text is stored as UTF-8, so they are converted before the string is cut.
 */
#include "kit/ui/TextField.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "kit/ui/Window.h"

namespace kit {

bool TextField::replace(utf16::Range range, const std::string& with) {
    auto d = delegate();
    if (d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, with)) return false;
    // Both offsets are taken from the old text. In "é1" the UTF-16 location 1 becomes byte offset
    // 2, as "é" takes two bytes.
    size_t from = utf16::utf8Offset(m_text, range.location);
    size_t to = utf16::utf8Offset(m_text, range.end());
    m_text = m_text.substr(0, from) + with + m_text.substr(to);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

void TextField::insertText(const std::string& text) {
    // Only a lone newline counts as the return key; longer text containing one is inserted as it
    // is.
    if (text == "\n") return pressReturn();
    replace({utf16::length(m_text), 0}, text);
}

void TextField::deleteBackward() {
    size_t len = utf16::length(m_text);
    // Also keeps len - 1 from wrapping around, as the length is unsigned.
    if (len == 0) return;
    // The last whole character, so an emoji goes at once.
    auto r = utf16::rangeOfComposedCharacterSequenceAtIndex(m_text, len - 1);
    replace(r, {});
}

void TextField::pressReturn() {
    auto d = delegate();
    if (!d || d->textFieldShouldReturn(*this)) sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clear() {
    auto d = delegate();
    if (d && !d->textFieldShouldClear(*this)) return;
    m_text.clear();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::didBecomeFirstResponder() {
    m_editing = true;
    setNeedsDisplay();
    // Done before the delegate hears of the editing, so it sees the emptied text.
    if (m_clearsOnBegin) m_text.clear();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
}

void TextField::didResignFirstResponder() {
    m_editing = false;
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
}

std::string TextField::debugDetail() const {
    if (m_text.empty()) return m_placeholder.empty() ? std::string() : "placeholder \"" + m_placeholder + "\"";
    // Secure text is masked here too, with one star per UTF-16 unit.
    return "\"" + (m_secure ? std::string(utf16::length(m_text), '*') : m_text) + "\"";
}

Rect TextField::caretRect() const {
    const Rect b = bounds();
    // Must match the string drawRect shows, or the caret would drift from the text's end.
    const std::string shown = m_secure ? std::string(utf16::length(m_text), '*') : m_text;
    // Typing goes at the end; a text longer than the field keeps the caret at its right edge.
    const double x = shown.empty() ? 0 : TextFrame(shown, m_font, TextFrame::kUnlimited).size().width;
    // The caret is 2 wide, so in a field 100 wide it stops at 98, even for text 150 wide. The
    // inner bound keeps the limit from going negative in a very narrow field.
    return Rect(b.minX() + std::min(x, std::max(0.0, b.width() - 2)), b.minY(), 2, m_font.lineHeight());
}

void TextField::drawRect(Context& ctx, Rect) {
    Rect b = bounds();
    if (m_text.empty()) {
        if (!m_placeholder.empty())
            ctx.drawText(m_placeholder, b, m_font, Color::gray(0.7), TextAlignment::Left, LineBreakMode::TruncateTail);
    } else {
        std::string shown = m_secure ? std::string(utf16::length(m_text), '*') : m_text;
        ctx.drawText(shown, b, m_font, m_textColor, TextAlignment::Left, LineBreakMode::TruncateTail);
    }
    // Drawn with or without text, so an empty field being edited shows the caret over its
    // placeholder.
    if (m_editing) {
        // A steady caret where typing goes.
        ctx.save();
        ctx.setFillColor(tintColor());
        ctx.fillRect(caretRect());
        ctx.restore();
    }
}

}  // namespace kit
