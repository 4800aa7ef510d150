/*
 * Turns an item's settings into a real button on demand and keeps the two in step. The factories
 * only fill fields; view() builds the button once, and from then on the setters that affect its
 * look end in updateButton(), which copies the whole state across again. Taps travel the other
 * way, from the button through a weak reference to sendAction(). An item with a custom view hands
 * that out instead and never makes a button.
 */
#include "kit/ui/BarButtonItem.h"

namespace kit {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->m_title = std::move(title);
    i->m_style = style;
    i->m_action = std::move(action);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->m_image = std::move(image);
    i->m_style = style;
    i->m_action = std::move(action);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem item, Action action) {
    auto i = std::make_shared<BarButtonItem>();
    i->m_systemItem = item;
    // Only the Done system item gets the Done style, which updateButton() turns into a bold title.
    i->m_style = item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain;
    i->m_action = std::move(action);
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto i = std::make_shared<BarButtonItem>();
    i->m_customView = std::move(view);
    return i;
}

void BarButtonItem::sendAction() {
    if (!m_enabled || !m_action) return;
    // The action may drop the last reference to this item or replace its own handler through
    // setAction. Holding the item and running a copy of the function keeps both alive until the
    // call returns.
    auto keep = shared_from_this();
    auto action = m_action;
    action(*this);
}

// An explicit title wins over the system word. System items without a case here give an empty
// string, so their button has no text.
std::string BarButtonItem::displayTitle() const {
    if (!m_title.empty()) return m_title;
    switch (m_systemItem) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Undo: return "Undo";
    case BarButtonSystemItem::Redo: return "Redo";
    case BarButtonSystemItem::Add: return "+";
    // The pencil of the platform's compose item, as a glyph the bundled fonts carry.
    case BarButtonSystemItem::Compose: return "\u270E";
    default: return {};
    }
}

void BarButtonItem::setTitle(std::string t) {
    m_title = std::move(t);
    updateButton();
}

void BarButtonItem::setImage(std::shared_ptr<Image> i) {
    m_image = std::move(i);
    updateButton();
}

void BarButtonItem::setStyle(BarButtonItemStyle s) {
    m_style = s;
    updateButton();
}

void BarButtonItem::setEnabled(bool e) {
    m_enabled = e;
    updateButton();
}

void BarButtonItem::setWidth(double w) {
    m_width = w;
    updateButton();
}

void BarButtonItem::setTintColor(std::optional<Color> c) {
    m_tint = std::move(c);
    updateButton();
}

std::string BarButtonItem::accessibilityLabel() const {
    if (!m_accessibilityLabel.empty()) return m_accessibilityLabel;
    // The compose glyph would mean little when spoken, so a word replaces it; an item with its own
    // title uses that title.
    if (m_title.empty() && m_systemItem == BarButtonSystemItem::Compose) return "Compose";
    return displayTitle();
}

void BarButtonItem::setAccessibilityLabel(std::string label) {
    m_accessibilityLabel = std::move(label);
    updateButton();
}

void BarButtonItem::updateButton() {
    // Before view() has made the button there is nothing to update: the fields hold the values
    // until then.
    if (!m_button) return;
    m_button->setTitle(displayTitle());
    m_button->setImage(m_image);
    m_button->setEnabled(m_enabled);
    m_button->setTintColor(m_tint);
    // A done item reads bold, as it confirms the screen.
    m_button->setTitleFont(m_style == BarButtonItemStyle::Done ? Font::boldSystemFont(15) : Font::systemFont(15));
    // A label someone set on the button itself stays; the item's own follows the item.
    if (m_button->accessibilityLabel() == m_appliedLabel) {
        // Remembering the label written here lets the next pass tell it from one set on the button
        // directly.
        m_appliedLabel = accessibilityLabel();
        m_button->setAccessibilityLabel(m_appliedLabel);
    }
    Size s = m_button->sizeThatFits({});
    Rect f = m_button->frame();
    // A positive m_width is taken as it is. Otherwise the fitted width gets 16 points of padding
    // and a floor of 44: a fitted 20 gives 36 and so becomes 44, while 60 gives 76. The origin is
    // kept, since placing the button is the bar's work.
    m_button->setFrame(Rect(f.origin.x, f.origin.y, m_width > 0 ? m_width : std::max(s.width + 16, 44.0), 44));
    m_button->setNeedsDisplay();
    // A new size moves its neighbours on the bar.
    if (auto bar = m_button->superview()) {
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
    }
}

std::shared_ptr<View> BarButtonItem::view() {
    if (m_customView) return m_customView;
    if (!m_button) {
        m_button = Button::make(ButtonType::System);
        // The item owns the button and the button owns this handler, so a strong capture would
        // form a cycle and neither would be freed.
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        m_button->addTarget(
            [weak](Control&) {
                if (auto self = weak.lock()) self->sendAction();
            },
            ControlEventTouchUpInside);
        updateButton();
    }
    return m_button;
}

}  // namespace kit
