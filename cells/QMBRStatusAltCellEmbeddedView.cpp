/*
 * Shows the tweet quoted by a row's tweet: the handle and text are painted directly, while the
 * picture beside them is a subview, either the first medium or the author's avatar. Both halves
 * read the quote from the owning row at the moment they run, so the box keeps no copy of it and
 * shows nothing new while the row has no status. The same media test picks the subview and the
 * text's indent, which keeps the two aligned. Pictures can arrive after the row has moved on to
 * another quote, so the URL last asked for is remembered and late results are checked first.
 */
#include "cells/QMBRStatusAltCellEmbeddedView.h"

#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/graphics/Context.h"
#include "model/QMBRColors.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

bool hasMedia(const QMBRMessage& quoted) { return !quoted.media().empty(); }

// Falls back to the default icon both when there is no container for the URL and when its image
// has not loaded yet; updateImages tells the two apart and waits in the second case.
std::shared_ptr<kit::Image> avatarFor(const std::string& url) {
    if (auto container = QMBRIconRepository::instance().iconContainerForURL(url)) {
        if (auto image = container->iconImage()) return image;
    }
    return QMBRIconRepository::defaultIcon();
}

}  // namespace

// Both picture views start at the same corner, and updateImages later drops the one the quote does
// not need. The background is chosen here from the theme, once per box.
std::shared_ptr<QMBRStatusAltCellEmbeddedView> QMBRStatusAltCellEmbeddedView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<QMBRStatusAltCellEmbeddedView>(kit::Passkey<QMBRStatusAltCellEmbeddedView>(), frame);
    view->m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(5, 5, 32, 32));
    view->m_iconView->setBackgroundColor(kit::Color::clearColor());
    view->m_previewView = kit::ImageView::make(nullptr, kit::Rect(5, 5, 64, 64));
    view->m_previewView->setBackgroundColor(kit::Color::clearColor());
    view->addSubview(view->m_iconView);
    view->addSubview(view->m_previewView);
    view->setBackgroundColor(QMBRColors::instance().themeIsDark() ? kit::Color::rgb8(33, 33, 33)
                                                                  : kit::Color::rgb8(244, 244, 244));
    view->setCornerRadius(10);
    view->setClipsToBounds(true);
    return view;
}

// Of the frame only the width counts: positions are in the box's own coordinates, starting at its
// top left corner.
void QMBRStatusAltCellEmbeddedView::drawTexts(kit::Context& context, const std::shared_ptr<QMBRStatus>& status,
                                              kit::Rect frame, bool disableColorize, bool selected, int32_t theme) {
    (void)selected;
    if (!status || !status->message()) return;
    const auto quoted = status->message()->qt();
    if (!quoted) return;
    const auto& colors = QMBRColors::instance();
    const double S = QMBRStatusAltCell::spacingForFontSize();
    // The text starts 7 points right of the picture: 5 + 64 + 7 = 76 beside a medium, 5 + 32 + 7 =
    // 44 beside an avatar. A box 300 wide thus leaves 224 or 256 points for text.
    const double l = hasMedia(*quoted) ? 76 : 44;
    const double w = frame.width() - l;

    kit::Color nameColor = kit::Color::rgb8(77, 77, 77);
    if (theme == QMBRColors::Custom) {
        nameColor = colors.nameColor().value_or(colors.textForground());
    } else if (theme == QMBRColors::Dusk) {
        nameColor = colors.textTimeForeground();
    }
    std::string handle = "@";
    handle += quoted->screenName();
    context.drawText(handle, kit::Rect(l, 4, w, 12), QMBRStatusAltCell::nameFont(), nameColor,
                     kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);

    const kit::Color textColor = (theme == QMBRColors::Custom && !disableColorize) ? colors.textForground()
                                                                                    : kit::Color::rgb8(157, 157, 157);
    const std::string text = QMBRStatusAltCell::shownText(*quoted);
    // Measured at the width the text is drawn in, so both wrap alike; the extra 20 points are
    // slack at the bottom.
    const double h = QMBRStatusAltCell::getTextboxHeightWithWidth(text, float(w)) + 20;
    context.drawText(text, kit::Rect(l, S + 20, w, h), QMBRStatusAltCell::textFont(), textColor);
}

void QMBRStatusAltCellEmbeddedView::drawRect(kit::Context& context, kit::Rect rect) {
    View::drawRect(context, rect);
    drawContentView(context, rect);
}

// Lays out from the full bounds rather than the rectangle passed in, so a partial redraw puts the
// text in the same place.
void QMBRStatusAltCellEmbeddedView::drawContentView(kit::Context& context, kit::Rect rect) {
    (void)rect;
    auto c = cell();
    if (!c || !c->status()) return;
    drawTexts(context, c->status(), bounds(), c->disableColorize(), false, c->theme());
}

void QMBRStatusAltCellEmbeddedView::updateImages() {
    auto c = cell();
    if (!c || !c->status()) return;
    const auto quoted = c->status()->message() ? c->status()->message()->qt() : nullptr;
    if (!quoted) return;
    if (hasMedia(*quoted)) {
        if (m_iconView) {
            m_iconView->removeFromSuperview();
            m_iconView.reset();
        }
        if (!m_previewView) m_previewView = kit::ImageView::make(nullptr, kit::Rect(5, 5, 64, 64));
        if (!m_previewView->superview()) addSubview(m_previewView);
        m_previewView->setContentMode(kit::ContentMode::ScaleAspectFill);
        m_previewView->setClipsToBounds(true);
        m_previewView->setCornerRadius(5);
        m_previewView->setBackgroundColor(kit::Color::clearColor());
        const std::string url = quoted->media().front();
        // Placing the box again for the same quote keeps the picture it has.
        if (url == m_loadedUrl && m_previewView->image()) return;
        // The old picture goes before the load starts, so a reused box does not show another
        // quote's medium meanwhile. If no picture arrives, the view stays empty and the next call
        // with the same URL tries again.
        m_previewView->setImage(nullptr);
        m_loadedUrl = url;
        auto loader = PreviewImageView::imageLoader();
        if (!loader) return;
        // Held weakly so that a pending load does not keep a discarded box alive.
        std::weak_ptr<QMBRStatusAltCellEmbeddedView> weak =
            std::static_pointer_cast<QMBRStatusAltCellEmbeddedView>(shared_from_this());
        loader->loadImage(url, [weak, url](std::shared_ptr<kit::Image> image, bool) {
            auto self = weak.lock();
            // A reused row may show another quote by the time the picture arrives.
            if (!self || !image || self->m_loadedUrl != url || !self->m_previewView) return;
            self->m_previewView->setImage(std::move(image));
        });
    } else {
        if (m_previewView) {
            m_previewView->removeFromSuperview();
            m_previewView.reset();
        }
        if (!m_iconView) m_iconView = kit::ImageView::make(nullptr, kit::Rect(5, 5, 32, 32));
        if (!m_iconView->superview()) addSubview(m_iconView);
        m_iconView->setBackgroundColor(kit::Color::clearColor());
        m_iconView->setClipsToBounds(true);
        const bool circular = c->avatarStyle() == 1;
        // Half of the 32 point side, which makes the square a circle.
        m_iconView->setCornerRadius(circular ? 16 : 5);
        m_iconView->setBorderWidth(circular ? 1 : 0);
        m_iconView->setBorderColor(QMBRStatusAltCell::avatarRingColor());
        // Overwriting the remembered URL also makes a medium still loading for an earlier quote
        // fail its check on arrival.
        m_loadedUrl = quoted->profile_image_url();
        m_iconView->setImage(avatarFor(m_loadedUrl));
        // The wait for the previous avatar must end even if the new one is already here: its
        // callback targets this same image view and would replace the new avatar with the old.
        m_iconObserver = {};
        auto container = QMBRIconRepository::instance().iconContainerForURL(m_loadedUrl);
        if (container && !container->iconImage()) {
            // Shown when it arrives, unless the box has been given another quote meanwhile.
            std::weak_ptr<kit::ImageView> icon = m_iconView;
            const std::weak_ptr<QMBRIconContainer> awaited = container;
            std::weak_ptr<QMBRStatusAltCellEmbeddedView> weak =
                std::static_pointer_cast<QMBRStatusAltCellEmbeddedView>(shared_from_this());
            m_iconObserver = QMBRIconRepository::addObserver(this, [icon, awaited, weak](const auto& arrived) {
                auto view = icon.lock();
                if (!view || arrived != awaited.lock()) return;
                view->setImage(arrived->iconImage());
                if (auto self = weak.lock()) self->m_iconObserver = {};
            });
        }
    }
}
