#pragma once
// A count badge: a short text (usually a number) in white on a red pill. The owner sizes it; the
// badge only draws, it takes no touches.
#include <memory>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextFrame.h"
#include "kit/ui/View.h"

namespace kit {

class CountBadgeView : public View {
public:
    static constexpr double kDefaultWidth = 30;
    static constexpr double kDefaultHeight = 20;

    explicit CountBadgeView(Rect frame);
    static std::shared_ptr<CountBadgeView> make(std::string text = "0");

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(Font font);
    // The text's size in the badge's font. The text is laid out once for each text and font, for
    // this and for drawing: an owner sizing the badge for every new count adds no layout of its own.
    Size textSize() const;
    Color fillColor() const { return m_fill; }
    void setFillColor(Color color) { m_fill = color; setNeedsDisplay(); }

    std::string className() const override { return "CountBadgeView"; }
    std::string debugDetail() const override;
    void drawRect(Context& context, Rect rect) override;

private:
    const TextFrame& laidOutText() const;

    std::string m_text;
    mutable std::unique_ptr<TextFrame> m_laidOut;
    Font m_font;
    Color m_fill = Color::rgb8(230, 40, 40);
};

}  // namespace kit
