/*
 * Shows an image placed in the view's bounds by content mode. imageRect is the shared geometry:
 * drawRect paints into it, and prepareImageForDrawing derives from it the pixel size of a copy
 * scaled ahead on a background job. drawRect also records the device scale it met, which the next
 * preparation uses in place of the screen's.
 */
#include "kit/ui/ImageView.h"

#include <algorithm>

#include "kit/foundation/Dispatch.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Screen.h"

namespace kit {

std::shared_ptr<ImageView> ImageView::make(std::shared_ptr<Image> image, Rect frame) {
    auto v = std::make_shared<ImageView>(frame);
    // An empty frame keeps its origin and takes the image's size; a frame with an area is left
    // alone.
    if (image && frame.isEmpty()) v->setFrame(Rect(frame.origin.x, frame.origin.y, image->size().width, image->size().height));
    v->setImage(std::move(image));
    return v;
}

Size ImageView::sizeThatFits(Size size) const { return m_image ? m_image->size() : size; }

Rect ImageView::imageRect() const {
    Rect b = bounds();
    auto img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!img) return b;
    Size s = img->size();
    if (s.width <= 0 || s.height <= 0) return b;
    switch (contentMode()) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / s.width, sy = b.height() / s.height;
        // A 200x100 image in 100x100 bounds has ratios 0.5 and 1: fit takes 0.5 and lands 100x50
        // at y 25, fill takes 1 and lands 200x100 at x -50.
        double k = contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return Rect(b.origin.x + (b.width() - w) / 2, b.origin.y + (b.height() - h) / 2, w, h);
    }
    case ContentMode::Center:
        return Rect(b.origin.x + (b.width() - s.width) / 2, b.origin.y + (b.height() - s.height) / 2, s.width, s.height);
    case ContentMode::TopLeft:
        return Rect(b.origin.x, b.origin.y, s.width, s.height);
    }
    return b;
}

void ImageView::prepareImageForDrawing() {
    auto img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!img) return;
    // The scale it was last drawn at (a reused row's view), else the screen's.
    const double scale = m_drawnScale > 0 ? m_drawnScale : Screen::mainScreen().scale();
    const auto size = CairoContext::scaledCopySize(*img, imageRect(), scale, scale);
    if (!size || img->hasPreparedScaled(size->width, size->height)) return;
    // The job holds its own reference to the image, so the view may change images or go away
    // before it runs.
    dispatch::async([img, size] { img->prepareScaled(size->width, size->height); });
}

void ImageView::drawRect(Context& ctx, Rect) {
    auto img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    const AffineTransform t = ctx.transform();
    // Rotated, flipped or unevenly stretched transforms leave the last upright scale in place,
    // since one number could not describe them.
    if (t.b == 0 && t.c == 0 && t.a > 0 && t.a == t.d) m_drawnScale = t.a;
    if (!img) return;
    ctx.save();
    if (contentMode() == ContentMode::ScaleAspectFill || contentMode() == ContentMode::Center) ctx.clipToRect(bounds());
    ctx.drawImage(img, imageRect());
    ctx.restore();
}

}  // namespace kit
