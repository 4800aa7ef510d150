/*
 * Declares an editable control and the delegate it consults about editing. A tap asks to become
 * first responder, and View's own steps then call back into the two should-methods here, which put
 * the question to the delegate; with no delegate the answer is yes. The delegate is held weakly,
 * so another object has to keep it alive.
 */
#pragma once
// A one-line editable text. Typing goes through the delegate's change check at the caret (the end
// of the text); ranges are in UTF-16 units as the platform counts them.
#include <memory>
#include <string>

#include "kit/foundation/Text.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Control.h"

namespace kit {

class TextField;

// Each question answers true by default and each notice does nothing, so a delegate overrides just
// what it needs.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // The range counts UTF-16 units, not bytes of the string. In "a😀b" the emoji is the range {1,
    // 2}, though it takes bytes 1 to 4 in UTF-8.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, utf16::Range, const std::string&) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, Twitter, WebSearch };
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };

class TextField : public Control {
public:
    TextField() = default;
    explicit TextField(Rect frame) : Control(frame) {}
    // Fields need a shared owner: View's hitTest calls shared_from_this, which throws for an
    // object that no shared_ptr holds.
    static std::shared_ptr<TextField> make(Rect frame = {}) { return std::make_shared<TextField>(frame); }

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { m_delegate = std::move(d); }

    const std::string& text() const { return m_text; }
    // By code: no delegate check and no event.
    void setText(std::string text) { m_text = std::move(text); setNeedsDisplay(); }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) { m_placeholder = std::move(p); }
    const Font& font() const { return m_font; }
    void setFont(Font f) { m_font = std::move(f); }
    Color textColor() const { return m_textColor; }
    void setTextColor(Color c) { m_textColor = c; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool s) { m_secure = s; }
    KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType k) { m_keyboard = k; }
    ReturnKeyType returnKeyType() const { return m_return; }
    void setReturnKeyType(ReturnKeyType r) { m_return = r; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool c) { m_clearsOnBegin = c; }
    bool isEditing() const { return m_editing; }

    // What the keyboard does.
    void insertText(const std::string& text);
    void deleteBackward();
    // Where the caret is drawn while editing: after the text.
    Rect caretRect() const;
    void pressReturn();
    void clear();

    // View checks this first, so a disabled field refuses before the delegate is asked.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    std::string debugDetail() const override;
    void drawRect(Context& context, Rect rect) override;

protected:
    void tapped(Point) override { becomeFirstResponder(); }
    // Runs before the current first responder is asked to resign, so a refusal leaves that one in
    // place. A field that is already first responder is not asked again.
    bool shouldBecomeFirstResponder() override {
        auto d = delegate();
        return !d || d->textFieldShouldBeginEditing(*this);
    }
    // A refusal also stops another view in the window from taking over, because
    // becomeFirstResponder gives up when the current one will not resign. Leaving the window
    // overrides it.
    bool shouldResignFirstResponder() override {
        auto d = delegate();
        return !d || d->textFieldShouldEndEditing(*this);
    }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool replace(utf16::Range range, const std::string& with);
    std::weak_ptr<TextFieldDelegate> m_delegate;
    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::blackColor();
    KeyboardType m_keyboard = KeyboardType::Default;
    ReturnKeyType m_return = ReturnKeyType::Default;
    bool m_secure = false;
    bool m_clearsOnBegin = false;
    bool m_editing = false;
};

}  // namespace kit
