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
    auto keep = shared_from_this();
    auto action = m_action;
    action(*this);
}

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
    if (m_button) m_button->setTitle(displayTitle());
}

void BarButtonItem::setEnabled(bool e) {
    m_enabled = e;
    if (m_button) m_button->setEnabled(e);
}

std::shared_ptr<View> BarButtonItem::view() {
    if (m_customView) return m_customView;
    if (!m_button) {
        m_button = Button::make(ButtonType::System);
        m_button->setTitle(displayTitle());
        if (m_image) m_button->setImage(m_image);
        m_button->setEnabled(m_enabled);
        m_button->setAccessibilityLabel(m_title.empty() && m_systemItem == BarButtonSystemItem::Compose ? "Compose"
                                                                                                        : displayTitle());
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        m_button->addTarget(
            [weak](Control&) {
                if (auto self = weak.lock()) self->sendAction();
            },
            ControlEventTouchUpInside);
        Size s = m_button->sizeThatFits({});
        m_button->setFrame(Rect(0, 0, m_width > 0 ? m_width : std::max(s.width + 16, 44.0), 44));
    }
    return m_button;
}

}  // namespace kit
