/*
 * Stores a button's looks per state and draws the ones for its current state. currentState()
 * reduces the control's flags to a single state, and the title, image and background are looked up
 * by it, falling back to the normal state. Measuring and drawing share the same layout idea: image
 * on the left, title directly to its right, the pair centred as one block.
 */
#include "kit/ui/Button.h"

#include <algorithm>

#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"

namespace kit {

std::shared_ptr<Button> Button::make(ButtonType type, Rect frame) {
    auto b = std::make_shared<Button>(frame);
    b->m_type = type;
    b->setOpaque(false);
    return b;
}

void Button::setTitle(std::string title, ControlState s) {
    m_titles[s] = std::move(title);
    setNeedsDisplay();
}
std::string Button::titleForState(ControlState s) const { return lookup(m_titles, s); }

// A state's image or colour changed is drawn at once (the button may be showing that state); the
// same one again paints nothing.
void Button::setTitleColor(Color color, ControlState s) {
    // try_emplace leaves an existing colour untouched. A newly added one passes the check below
    // and repaints, although it already holds the value.
    auto [it, added] = m_titleColors.try_emplace(s, color);
    if (!added && it->second == color) return;
    it->second = color;
    setNeedsDisplay();
}
Color Button::titleColorForState(ControlState s) const {
    // The state's own colour comes first, then the normal one, then a default by type: white for
    // Custom, the tint colour for the others.
    auto it = m_titleColors.find(s);
    if (it != m_titleColors.end()) return it->second;
    it = m_titleColors.find(ControlState::Normal);
    if (it != m_titleColors.end()) return it->second;
    return m_type == ButtonType::Custom ? Color::whiteColor() : tintColor();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState s) {
    auto& slot = m_images[s];
    if (slot == image) return;
    slot = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<Image> Button::imageForState(ControlState s) const { return lookup(m_images, s); }
void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState s) {
    auto& slot = m_backgrounds[s];
    if (slot == image) return;
    slot = std::move(image);
    setNeedsDisplay();
}
std::shared_ptr<Image> Button::backgroundImageForState(ControlState s) const { return lookup(m_backgrounds, s); }

// Several flags can be set at once and the order decides: disabled hides highlighted, which hides
// selected.
ControlState Button::currentState() const {
    if (!isEnabled()) return ControlState::Disabled;
    if (isHighlighted()) return ControlState::Highlighted;
    if (isSelected()) return ControlState::Selected;
    return ControlState::Normal;
}

std::string Button::debugDetail() const {
    auto t = currentTitle();
    return t.empty() ? std::string() : "\"" + t + "\"";
}

// The size offered is ignored. Widths add up, the taller part sets the height, and the insets go
// around: a 20x20 image with a 40x18 title gives 60x20, and insets of 5 on each side make it
// 70x30.
Size Button::sizeThatFits(Size) const {
    Size s{};
    if (auto img = currentImage()) s = {img->size().width, img->size().height};
    auto title = currentTitle();
    if (!title.empty()) {
        Size t = TextFrame::sizeOfText(title, m_font);
        s.width += t.width;
        s.height = std::max(s.height, t.height);
    }
    return {s.width + m_insets.left + m_insets.right, s.height + m_insets.top + m_insets.bottom};
}

void Button::drawRect(Context& ctx, Rect) {
    Rect b = bounds();
    if (auto bg = backgroundImageForState(currentState())) ctx.drawImage(bg, b);
    auto image = currentImage();
    auto title = currentTitle();
    Size t = title.empty() ? Size{} : TextFrame::sizeOfText(title, m_font);
    Size i = image ? Size{image->size().width, image->size().height} : Size{};
    // Aspect-fit buttons shrink or grow their image into the room the title leaves.
    if (image && contentMode() == ContentMode::ScaleAspectFit && i.width > 0 && i.height > 0) {
        // The smaller ratio keeps the image inside both limits. In a 100x40 button with a title 40
        // wide, a 20x10 image could grow 3 times in width and 4 in height, so it is drawn at
        // 60x30. When the title leaves no width the factor is not positive, and the image keeps
        // its own size.
        const double f = std::min((b.width() - t.width) / i.width, b.height() / i.height);
        if (f > 0) i = {i.width * f, i.height * f};
    }
    // Half of the space left over goes before the pair: in a button 100 wide with an image of 20
    // and a title of 40, the image starts at 20 and the title at 40.
    double x = b.origin.x + (b.width() - t.width - i.width) / 2;
    if (image) ctx.drawImage(image, Rect(x, b.origin.y + (b.height() - i.height) / 2, i.width, i.height));
    if (!title.empty())
        ctx.drawText(title, Rect(x + i.width, b.origin.y + (b.height() - t.height) / 2, t.width, t.height), m_font,
                     titleColorForState(currentState()), TextAlignment::Center, LineBreakMode::TruncateMiddle);
}

}  // namespace kit
