#pragma once
// Scrolling multi-line text, editable or not. Typing replaces the selection (by default the caret
// at the end) after the delegate's change check; ranges are in UTF-16 units.
#include <memory>
#include <string>

#include "kit/foundation/Text.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Context.h"
#include "kit/ui/ScrollView.h"

namespace kit {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView&, utf16::Range, const std::string&) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView {
public:
    TextView() = default;
    explicit TextView(Rect frame) : ScrollView(frame) {}
    static std::shared_ptr<TextView> make(Rect frame = {}) { return std::make_shared<TextView>(frame); }

    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) {
        m_delegate = d;
        setScrollDelegate(d);
    }

    const std::string& text() const { return m_text; }
    // By code: no delegate calls; the caret moves to the end.
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font f) { m_font = std::move(f); setNeedsDisplay(); }
    Color textColor() const { return m_textColor; }
    void setTextColor(Color c) { m_textColor = c; }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) { m_alignment = a; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool e);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool s) { m_selectable = s; }
    utf16::Range selectedRange() const { return m_selection; }
    void setSelectedRange(utf16::Range range);
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(EdgeInsets i) { m_inset = i; }

    void insertText(const std::string& text);
    void deleteBackward();
    // The left and right arrows: one character (a whole cluster) either way, or a selection
    // collapsed to that side.
    void moveCaret(bool forward);
    // Where the caret is drawn while editing, in the view's content coordinates.
    Rect caretRect() const;
    void scrollRangeToVisible(utf16::Range range);

    bool canBecomeFirstResponder() const override { return m_editable; }
    std::string debugDetail() const override { return "\"" + m_text + "\""; }
    void drawRect(Context& context, Rect rect) override;
    void layoutSubviews() override;
    void touchesEnded(const Touch& touch) override;

protected:
    bool shouldBecomeFirstResponder() override {
        auto d = delegate();
        return !d || d->textViewShouldBeginEditing(*this);
    }
    bool shouldResignFirstResponder() override {
        auto d = delegate();
        return !d || d->textViewShouldEndEditing(*this);
    }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void replace(utf16::Range range, const std::string& with);
    void updateContentSize();
    std::weak_ptr<TextViewDelegate> m_delegate;
    std::string m_text;
    Font m_font = Font::systemFont(12);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Natural;
    utf16::Range m_selection;
    EdgeInsets m_inset{8, 0, 8, 0};
    bool m_editable = true;
    bool m_selectable = true;
};

}  // namespace kit
