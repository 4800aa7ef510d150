/*
 * Builds the view and draws its image: setImage stores the image and asks for a redraw, and
 * drawRect later paints it into the view's bounds through a rounded clip.
 */
#include "people/QMBRRoundedIconViewNoShadow.h"

#include "kit/graphics/Context.h"

std::shared_ptr<QMBRRoundedIconViewNoShadow> QMBRRoundedIconViewNoShadow::initWithFrame(kit::Rect frame,
                                                                                       std::shared_ptr<kit::Image> image,
                                                                                       double round) {
    auto view = std::make_shared<QMBRRoundedIconViewNoShadow>(frame);
    view->setBackgroundColor(kit::Color::whiteColor());
    view->setImage(std::move(image));
    view->m_roundSize = round;
    view->setCornerRadius(round);
    return view;
}

void QMBRRoundedIconViewNoShadow::setImage(std::shared_ptr<kit::Image> image) {
    m_imageRef = std::move(image);
    setNeedsDisplay();
}

void QMBRRoundedIconViewNoShadow::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    const kit::Rect bounds = this->bounds();
    // The clip stays in force until restore, so the pair keeps it from cutting off whatever is
    // drawn into the context afterwards; a null image draws nothing between them.
    context.save();
    context.clipToRoundedRect(bounds, m_roundSize);
    if (m_imageRef) context.drawImage(m_imageRef, bounds);
    context.restore();
}
