/*
 * Paints an image as a repeating grid anchored at the view's top-left corner. Setting a different
 * image asks for a redraw, and drawing visits just the tiles that the requested area touches.
 */
#include "kit/components/PatternView.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Context.h"

namespace kit {

std::shared_ptr<PatternView> PatternView::make(Rect frame) {
    auto view = std::make_shared<PatternView>();
    view->setFrame(frame);
    return view;
}

void PatternView::setPatternImage(std::shared_ptr<Image> image) {
    // Compares pointers, so setting the same image object again costs no redraw.
    if (image == m_pattern) return;
    m_pattern = std::move(image);
    setNeedsDisplay();
}

void PatternView::drawRect(Context& ctx, Rect rect) {
    View::drawRect(ctx, rect);
    if (!m_pattern) return;
    const Size tile = m_pattern->size();
    // A tile without width or height would divide by zero below and keep the loops from advancing.
    if (tile.width <= 0 || tile.height <= 0) return;
    const Size size = bounds().size;
    // Only the tiles that meet the area being drawn, on whole points so neighbours meet exactly.
    const Rect area = rect.size.width > 0 && rect.size.height > 0 ? rect : Rect(0, 0, size.width, size.height);
    // Rounds down to the tile holding the area's edge: with tiles 50 wide and an area from x =
    // 120, the index is 2 and drawing starts at 100.
    const int x0 = std::max(0, int(std::floor(area.origin.x / tile.width)));
    const int y0 = std::max(0, int(std::floor(area.origin.y / tile.height)));
    const double right = std::min(size.width, area.maxX()), bottom = std::min(size.height, area.maxY());
    ctx.save();
    ctx.clipToRect(Rect(0, 0, size.width, size.height));
    for (double y = y0 * tile.height; y < bottom; y += tile.height)
        for (double x = x0 * tile.width; x < right; x += tile.width) ctx.drawImage(m_pattern, Rect(x, y, tile.width, tile.height));
    ctx.restore();
}

}  // namespace kit
