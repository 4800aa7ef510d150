/*
 * Draws an image cut to a rounded rectangle and then strokes a rim along the same outline. Each
 * pass traces the path from the current bounds and corner size. Hit testing keeps the flag that
 * tells whether the latest touch landed on the button.
 */
#include "model/QMBRRoundedIconView.h"

#include "kit/graphics/Context.h"
#include "model/QMBRCellShape.h"

std::shared_ptr<QMBRRoundedIconView> QMBRRoundedIconView::initWithFrame(kit::Rect frame, std::shared_ptr<kit::Image> image,
                                                                        double round) {
    auto view = std::make_shared<QMBRRoundedIconView>(frame);
    view->setBackgroundColor(kit::Color::whiteColor());
    view->m_image = std::move(image);
    view->m_roundSize = round;
    return view;
}

void QMBRRoundedIconView::drawRect(kit::Context& context, kit::Rect rect) {
    const double w = rect.width(), h = rect.height();
    auto outline = [&] {
        context.beginPath();
        kit::Point p{w / 2, 0};
        context.moveTo(p);
        // Starting mid-edge leaves half an edge on both sides of each corner; p carries the point
        // one arc returns into the next.
        p = QMBRCellShape::addArcToPoint(context, p, {w, 0}, {w, h / 2}, m_roundSize);
        p = QMBRCellShape::addArcToPoint(context, p, {w, h}, {w / 2, h}, m_roundSize);
        p = QMBRCellShape::addArcToPoint(context, p, {0, h}, {0, h / 2}, m_roundSize);
        QMBRCellShape::addArcToPoint(context, p, {0, 0}, {w / 2, 0}, m_roundSize);
        context.closePath();
    };
    context.save();
    // The inner save confines the clip to the image; the rim's stroke, centred on the outline,
    // would otherwise lose its outer half.
    context.save();
    outline();
    context.clipToPath();
    if (m_image) context.drawImage(m_image, kit::Rect(0, 0, w, h));
    context.restore();
    outline();
    context.setLineWidth(2);
    context.setStrokeColor(kit::Color::rgb(0.5, 0.5, 0.5, 0.2));
    context.strokePath();
    context.restore();
}

std::shared_ptr<kit::View> QMBRRoundedIconView::hitTest(kit::Point point) {
    auto hit = kit::Button::hitTest(point);
    // Recomputed on every hit test, so a miss or a hit on a subview clears it.
    m_showsTouch = hit.get() == this;
    return hit;
}
