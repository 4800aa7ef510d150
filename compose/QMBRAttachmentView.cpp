/*
 * Draws a row of photo slots and an add button by rebuilding all of its subviews from m_photos.
 * The owner sets the photos and the GIF flag first and then calls drawThumbnails, because the
 * setters do not redraw. Taps are only reported through the two callbacks; the view never changes
 * the photos itself.
 */
#include "compose/QMBRAttachmentView.h"

#include <cmath>

#include "compose/QMBRComposeAttachments.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/graphics/Font.h"

std::shared_ptr<QMBRAttachmentView> QMBRAttachmentView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<QMBRAttachmentView>(frame);
    view->setBackgroundColor(kit::Color::clearColor());
    return view;
}

double QMBRAttachmentView::slotWidth() const { return std::floor(bounds().width() * 0.25); }

// A strip 375 wide and 100 high has slots of 93, so index 2 gets a picture at x 191, y 5, 83 wide
// and 90 high. Rounding the slot down keeps four of them within the width.
kit::Rect QMBRAttachmentView::slotFrame(size_t index) const {
    const double q = slotWidth();
    return kit::Rect(q * double(index) + 5, 5, q - 10, bounds().height() - 10);
}

void QMBRAttachmentView::layoutSubviews() {
    kit::View::layoutSubviews();
    // drawThumbnails records the width it drew for, so the layout passes that its own new subviews
    // cause do not rebuild the strip again.
    if (bounds().width() != m_drawnWidth) drawThumbnails(false);
}

void QMBRAttachmentView::drawThumbnails(bool) {
    m_drawnWidth = bounds().width();
    for (const auto& sub : std::vector<std::shared_ptr<kit::View>>(subviews())) sub->removeFromSuperview();
    // The tap blocks belong to children of this view; a strong pointer in them would make the view
    // keep itself alive.
    std::weak_ptr<QMBRAttachmentView> weak = std::static_pointer_cast<QMBRAttachmentView>(shared_from_this());
    for (size_t i = 0; i < m_photos.size(); ++i) {
        auto thumb = kit::ImageView::make(m_photos[i], slotFrame(i));
        thumb->setContentMode(kit::ContentMode::ScaleAspectFill);
        thumb->setClipsToBounds(true);
        thumb->setIsAccessibilityElement(true);
        thumb->setAccessibilityLabel("Attachment");
        thumb->setTag(int64_t(i));
        thumb->setUserInteractionEnabled(true);
        // The index is fixed when the strip is drawn, so the owner must redraw after the photos
        // change or a tap reports an outdated position.
        thumb->addGestureRecognizer(kit::TapGestureRecognizer::make([weak, i](kit::GestureRecognizer&) {
            if (auto self = weak.lock(); self && self->m_onThumbnail) self->m_onThumbnail(i);
        }));
        addSubview(thumb);
    }
    if (m_photos.size() >= QMBRComposeAttachments::kMaxPhotos || m_containsGif) return;
    auto plus = kit::imageNamed("746-plus-circle");
    auto add = kit::ImageView::make(plus, slotFrame(m_photos.size()));
    if (!plus) {
        // Without the picture the button still says what it does.
        auto label = kit::Label::make(kit::Rect(0, 0, add->frame().width(), add->frame().height()), "+");
        label->setFont(kit::Font::systemFont(40));
        label->setTextColor(kit::Color::whiteColor());
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setBackgroundColor(kit::Color::clearColor());
        add->addSubview(label);
    }
    add->setTintColor(kit::Color::whiteColor());
    add->setBackgroundColor(kit::Color::rgb(52 / 255.0, 52 / 255.0, 52 / 255.0, 0.2));
    add->setContentMode(kit::ContentMode::Center);
    add->setClipsToBounds(true);
    add->setIsAccessibilityElement(true);
    add->setAccessibilityLabel("Add new item");
    add->setTag(kAddButtonTag);
    add->setUserInteractionEnabled(true);
    add->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto self = weak.lock(); self && self->m_onAdd) self->m_onAdd();
    }));
    addSubview(add);
}
