/*
 * Paints row backgrounds in layers: a colour or gradient first, then optional texture and artwork,
 * with a one-point separator in some variants. The view's own drawRect uses the simplest variant
 * with its stored colour, while the static overloads take everything as arguments. Apart from
 * drawTiled, they read only the size of the rectangle and paint from (0, 0), so the context's
 * origin must already be at the row's top left.
 */
#include "model/QMBRCellBackgroundView.h"

#include "kit/graphics/Context.h"
#include "model/QMBRColors.h"

namespace {
// A null image counts as height 0, so callers can do the arithmetic without a check of their own.
double imageHeight(const std::shared_ptr<kit::Image>& image) { return image ? image->size().height : 0; }
}  // namespace

// Until a cell colour is set nothing is painted here, not even the separator.
void QMBRCellBackgroundView::drawRect(kit::Context& context, kit::Rect rect) {
    if (m_color) drawBackground(context, rect, *m_color);
}

// For a 320 by 44 row this fills (0, 43, 320, 1).
void QMBRCellBackgroundView::drawBottomLine(kit::Context& context, kit::Rect rect) {
    context.fillRect(kit::Rect(0, rect.height() - 1, rect.width(), 1), QMBRColors::instance().separator());
}

void QMBRCellBackgroundView::drawTiled(kit::Context& context, const ImagePtr& tile, kit::Rect rect) {
    if (!tile) return;
    const kit::Size s = tile->size();
    // A tile without width or height would never advance the loops below, so it has to be turned
    // away here.
    if (s.width <= 0 || s.height <= 0) return;
    context.save();
    context.clipToRect(rect);
    // Tiles keep their full size and the clip cuts the overhang: a 50-point tile across 120 points
    // is drawn at 0, 50 and 100.
    for (double y = rect.minY(); y < rect.maxY(); y += s.height)
        for (double x = rect.minX(); x < rect.maxX(); x += s.width) context.drawImage(tile, kit::Rect(x, y, s.width, s.height));
    context.restore();
}

void QMBRCellBackgroundView::drawBackground(kit::Context& context, kit::Rect rect, kit::Color color) {
    context.fillRect(kit::Rect(0, 0, rect.width(), rect.height() - 1), color);
    drawBottomLine(context, rect);
}

// The image is stretched to the row's width but keeps its own height. The theme number has no
// effect in this overload.
void QMBRCellBackgroundView::drawBackground(kit::Context& context, kit::Rect rect, kit::Color color,
                                            const ImagePtr& image, int32_t) {
    drawBackground(context, rect, color);
    if (image) context.drawImage(image, kit::Rect(0, 0, rect.width(), imageHeight(image)));
}

void QMBRCellBackgroundView::drawBackground(kit::Context& context, kit::Rect rect, kit::Color color,
                                            const ImagePtr& image, const ImagePtr& tile, int32_t) {
    const double w = rect.width(), h = rect.height();
    context.fillRect(kit::Rect(0, 0, w, h - 1), color);
    drawBottomLine(context, rect);
    // The texture goes over the fill and stops one point short of the bottom, so the separator
    // already drawn stays visible.
    drawTiled(context, tile, kit::Rect(0, 0, w, h - 1));
    if (image) context.drawImage(image, kit::Rect(0, 0, w, imageHeight(image)));
}

// The tile is accepted but not drawn. Themes below 8 and theme 9 get the separator; artwork
// appears only for 6, 8 and 10 upwards, so 7 and 9 show just gradient and line.
void QMBRCellBackgroundView::drawBackground(kit::Context& context, kit::Rect rect, const kit::Gradient& gradient,
                                            const ImagePtr& image, const ImagePtr&, int32_t theme) {
    const double w = rect.width(), h = rect.height();
    context.save();
    context.clipToRect(kit::Rect(0, 0, w, h));
    context.drawLinearGradient(gradient, {0, 0}, {0, h});
    context.restore();
    if (theme < 8 || theme == 9) drawBottomLine(context, rect);
    if (!image) return;
    // The dark artwork sits flush; the later themes' artwork one point higher hides its top edge.
    if (theme == 8)
        context.drawImage(image, kit::Rect(0, 0, w, imageHeight(image)));
    else if (theme == 6 || theme >= 10)
        context.drawImage(image, kit::Rect(0, -1, w, imageHeight(image)));
}

// An image as last argument, instead of a theme number, selects this overload. The fill covers the
// full height with no separator, and the image is aligned to the bottom: 10 points high in a
// 44-point row, it starts at 34.
void QMBRCellBackgroundView::drawBackground(kit::Context& context, kit::Rect rect, kit::Color color,
                                            const ImagePtr& image, const ImagePtr& tile, const ImagePtr& top) {
    const double w = rect.width(), h = rect.height();
    context.fillRect(kit::Rect(0, 0, w, h), color);
    drawTiled(context, tile, kit::Rect(0, 0, w, h - 1));
    if (top) context.drawImage(top, kit::Rect(0, 0, w, imageHeight(top)));
    if (image) context.drawImage(image, kit::Rect(0, h - imageHeight(image), w, imageHeight(image)));
}

void QMBRCellBackgroundView::drawBackgroundLine(kit::Context& context, kit::Rect rect, kit::Color color,
                                                const ImagePtr& image, const ImagePtr& tile, const ImagePtr& top) {
    drawBackground(context, rect, color, image, tile, top);
    // Drawn last, because the bottom-aligned image would otherwise cover the line.
    drawBottomLine(context, rect);
}
