/*
 * Rebuilds and lays out the two bars from their items. NavigationBar::showItems drops the old
 * subviews, makes new ones for the given top and previous items and forces a layout, in which
 * layoutSubviews goes by the members that are set. Toolbar does the same from m_items, where
 * spaces count in the arithmetic but add no view.
 */
#include "kit/ui/NavigationBar.h"

namespace kit {

void NavigationBar::setBarStyle(BarStyle style) {
    m_barStyle = style;
    styleTitle();
    setNeedsDisplay();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    m_barTint = color;
    setBackgroundColor(color);
}

// Either label may be missing: setBarStyle can run before showItems has made the title, and the
// prompt comes and goes. showItems calls this again after making a label, so a new one gets the
// current colour.
void NavigationBar::styleTitle() {
    const Color text = m_barStyle == BarStyle::Black ? Color::whiteColor() : Color::blackColor();
    if (m_title) m_title->setTextColor(text);
    if (m_prompt) m_prompt->setTextColor(text);
}

void NavigationBar::showItems(NavigationItem* top, NavigationItem* previous, std::function<void()> back) {
    auto subs = subviews();
    for (auto& v : subs) v->removeFromSuperview();
    m_back.reset();
    m_titleView.reset();
    m_prompt.reset();
    m_left.clear();
    m_right.clear();
    // The title label is made once and kept across rebuilds, while the prompt and back button are
    // made anew.
    if (!m_title) {
        m_title = Label::make();
        m_title->setFont(Font::boldSystemFont(17));
        m_title->setTextAlignment(TextAlignment::Center);
        styleTitle();
    }
    if (!top) return;
    if (!top->prompt().empty()) {
        m_prompt = Label::make();
        m_prompt->setFont(Font::systemFont(13));
        m_prompt->setTextAlignment(TextAlignment::Center);
        m_prompt->setText(top->prompt());
        styleTitle();
        addSubview(m_prompt);
    }
    // A screen's own left items take the place of the back button.
    if (previous && !top->hidesBackButton() && top->leftBarButtonItems().empty()) {
        // The previous screen's back item wins, then its title, then "Back".
        std::string title = previous->backBarButtonItem() ? previous->backBarButtonItem()->displayTitle()
                            : !previous->title().empty() ? previous->title()
                                                         : "Back";
        m_back = Button::make(ButtonType::System);
        m_back->setTitle(title);
        m_back->setAccessibilityLabel(title);
        m_back->addTarget([back](Control&) { if (back) back(); }, ControlEventTouchUpInside);
        addSubview(m_back);
    }
    for (auto& item : top->leftBarButtonItems()) {
        m_left.push_back(item->view());
        addSubview(m_left.back());
    }
    for (auto& item : top->rightBarButtonItems()) {
        m_right.push_back(item->view());
        addSubview(m_right.back());
    }
    if (top->titleView()) {
        m_titleView = top->titleView();
        addSubview(m_titleView);
    } else {
        m_title->setText(top->title());
        addSubview(m_title);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    // The prompt's line on top, the buttons and title in the row beneath it.
    const double top = m_prompt ? kPromptHeight : 0;
    const Rect b = bounds();
    // In a bar 74 high with a prompt, top is 30 and the row keeps 44.
    const double rowHeight = std::max(0.0, b.height() - top);
    if (m_prompt) m_prompt->setFrame(Rect(8, 0, std::max(0.0, b.width() - 16), kPromptHeight));
    double x = 8;
    if (m_back) {
        Size s = m_back->sizeThatFits({});
        m_back->setFrame(Rect(x, top, std::max(44.0, s.width + 16), rowHeight));
        x = m_back->frame().maxX() + 8;
    }
    for (auto& v : m_left) {
        Rect f = v->frame();
        v->setFrame(Rect(x, top + (rowHeight - f.height()) / 2, f.width(), f.height()));
        x += f.width() + 8;
    }
    double right = b.width() - 8;
    // The first right item is the outermost, as on the platform.
    for (auto& v : m_right) {
        Rect f = v->frame();
        right -= f.width();
        v->setFrame(Rect(right, top + (rowHeight - f.height()) / 2, f.width(), f.height()));
        right -= 8;
    }
    // The wider side's space is reserved on both sides, so the title stays centred in the bar. At
    // width 320 with x at 70 and right at 270, side is max(70, 50) = 70 and the title spans 70 to
    // 250.
    double side = std::max(x, b.width() - right);
    Rect middle(side, top, std::max(0.0, b.width() - 2 * side), rowHeight);
    if (m_titleView) {
        Rect f = m_titleView->frame();
        m_titleView->setFrame(
            Rect(b.width() / 2 - f.width() / 2, top + (rowHeight - f.height()) / 2, f.width(), f.height()));
    } else if (m_title) {
        m_title->setFrame(middle);
    }
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    auto subs = subviews();
    for (auto& v : subs) v->removeFromSuperview();
    m_items = std::move(items);
    for (auto& item : m_items)
        if (item->systemItem() != BarButtonSystemItem::FlexibleSpace && item->systemItem() != BarButtonSystemItem::FixedSpace)
            addSubview(item->view());
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::layoutSubviews() {
    Rect b = bounds();
    double fixed = 16;
    int flexible = 0;
    for (auto& item : m_items) {
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace)
            ++flexible;
        else if (item->systemItem() == BarButtonSystemItem::FixedSpace)
            fixed += item->width();
        else
            fixed += item->view()->frame().width() + 8;
    }
    // Flexible spaces split the leftover evenly. At width 320, two 40-wide buttons around one
    // space give fixed = 16 + 48 + 48 = 112, so flex is 208 and the second button starts at 8 + 48
    // + 208 = 264. Without a flexible space the division is skipped.
    double flex = flexible > 0 ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = 8;
    for (auto& item : m_items) {
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            x += flex;
        } else if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
            x += item->width();
        } else {
            auto v = item->view();
            Rect f = v->frame();
            v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
            x += f.width() + 8;
        }
    }
}

}  // namespace kit
