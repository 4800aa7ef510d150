#include "kit/ui/ImageView.h"

#include <algorithm>

#include "kit/graphics/Context.h"

namespace kit {

std::shared_ptr<ImageView> ImageView::make(std::shared_ptr<Image> image, Rect frame) {
    auto v = std::make_shared<ImageView>(frame);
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

void ImageView::drawRect(Context& ctx, Rect) {
    auto img = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!img) return;
    ctx.save();
    if (contentMode() == ContentMode::ScaleAspectFill || contentMode() == ContentMode::Center) ctx.clipToRect(bounds());
    ctx.drawImage(img, imageRect());
    ctx.restore();
}

}  // namespace kit
