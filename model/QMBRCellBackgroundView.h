#pragma once
// A row background that paints its own background colour with a one-point separator line at the
// bottom, and the class drawing operations other rows can paint their backgrounds with (colour,
// gradient, a tiled texture, a top image and a highlight image). No screen builds one today.
#include <cstdint>
#include <memory>

#include "kit/graphics/Gradient.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

class QMBRCellBackgroundView : public kit::View {
public:
    using View::View;
    using ImagePtr = std::shared_ptr<kit::Image>;
    static std::shared_ptr<QMBRCellBackgroundView> make(kit::Rect frame = {}) {
        return std::make_shared<QMBRCellBackgroundView>(frame);
    }
    std::string className() const override { return "QMBRCellBackgroundView"; }
    // The background colour is painted by drawRect (with the separator line), not by the view.
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void setCellColor(std::optional<kit::Color> c) { m_color = std::move(c); setNeedsDisplay(); }
    const std::optional<kit::Color>& cellColor() const { return m_color; }

    // The separator: (0, h - 1, w, 1) in the palette's separator colour.
    static void drawBottomLine(kit::Context& context, kit::Rect rect);
    static void drawBackground(kit::Context& context, kit::Rect rect, kit::Color color);
    static void drawBackground(kit::Context& context, kit::Rect rect, kit::Color color, const ImagePtr& image,
                               int32_t theme);
    static void drawBackground(kit::Context& context, kit::Rect rect, kit::Color color, const ImagePtr& image,
                               const ImagePtr& tile, int32_t theme);
    static void drawBackground(kit::Context& context, kit::Rect rect, const kit::Gradient& gradient, const ImagePtr& image,
                               const ImagePtr& tile, int32_t theme);
    static void drawBackground(kit::Context& context, kit::Rect rect, kit::Color color, const ImagePtr& image,
                               const ImagePtr& tile, const ImagePtr& top);
    static void drawBackgroundLine(kit::Context& context, kit::Rect rect, kit::Color color, const ImagePtr& image,
                                   const ImagePtr& tile, const ImagePtr& top);
    // The image repeated from the rectangle's top left, cut at its edges.
    static void drawTiled(kit::Context& context, const ImagePtr& tile, kit::Rect rect);

private:
    std::optional<kit::Color> m_color;
};
