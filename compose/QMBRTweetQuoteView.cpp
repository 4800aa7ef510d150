/*
 * Builds and paints a quoted-tweet box whose height follows from its text. The factory measures
 * the text, sizes the view and creates both picture views; updateImages then keeps the one that
 * suits the message. Painting goes from drawRect through drawContentView to drawTexts, and ends by
 * running updateImages again, so pictures follow the message's current media and avatar URL. The
 * remembered URL keeps those repeated runs from starting the same load again.
 */
#include "compose/QMBRTweetQuoteView.h"

#include <algorithm>
#include <cmath>

#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"

namespace {

// Loads a picture through the shared image component; the view may be gone when it arrives.
void loadInto(const std::shared_ptr<kit::ImageView>& view, const std::string& url) {
    auto loader = PreviewImageView::imageLoader();
    if (!loader || url.empty()) return;
    // The callback holds only a weak reference, so a pending load does not keep alive a picture
    // view that updateImages has dropped.
    std::weak_ptr<kit::ImageView> weak = view;
    loader->loadImage(url, [weak](std::shared_ptr<kit::Image> image, bool) {
        auto v = weak.lock();
        // A load that yields no image leaves the current picture, such as the default icon, in
        // place.
        if (v && image) v->setImage(std::move(image));
    });
}

}  // namespace

// The height of the passed frame is ignored; only its origin and width are kept. A null message is
// accepted: it is measured as empty text, and both picture views then stay, since updateImages
// returns early.
std::shared_ptr<QMBRTweetQuoteView> QMBRTweetQuoteView::initWithFrameWithMessage(kit::Rect frame,
                                                                               std::shared_ptr<QMBRMessage> message) {
    auto view = std::make_shared<QMBRTweetQuoteView>(frame);
    view->m_message = std::move(message);
    const std::string text = view->m_message ? QMBRStatusAltCell::shownText(*view->m_message) : std::string();
    const double h1 = QMBRStatusAltCell::getTextboxHeightWithWidth(text, float(frame.width() - 72));
    // With a text height of 40 and a spacing of S, the message height is S + 60 and the view
    // becomes S + 140 high.
    view->m_messageHeight = QMBRStatusAltCell::spacingForFontSize() + h1 + 20;
    view->setFrame(kit::Rect(frame.minX(), frame.minY(), frame.width(), view->m_messageHeight + 80));
    view->m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(5, 5, 32, 32));
    view->m_iconView->setBackgroundColor(kit::Color::clearColor());
    view->addSubview(view->m_iconView);
    view->m_previewView = kit::ImageView::make(nullptr, kit::Rect(5, 5, 64, 64));
    view->m_previewView->setBackgroundColor(kit::Color::clearColor());
    view->addSubview(view->m_previewView);
    const auto& colors = QMBRColors::instance();
    view->setBackgroundColor(colors.themeIsDark() ? colors.oddBackground() : kit::Color::rgb8(244, 244, 244));
    view->setClipsToBounds(true);
    view->setBorderWidth(0);
    // Must come after both picture views are attached: it removes the one the message does not
    // need and starts the load.
    view->updateImages();
    view->setNeedsDisplay();
    view->setNeedsLayout();
    return view;
}

kit::Font QMBRTweetQuoteView::textFont() {
    return QMBRFonts::sharedInstance().fontOfSize(14).value_or(kit::Font::systemFont(14));
}

kit::Font QMBRTweetQuoteView::textAnnotateFont() {
    return QMBRFonts::sharedInstance().boldFontOfSize(18).value_or(kit::Font::boldSystemFont(18));
}

double QMBRTweetQuoteView::getTextboxHeightWidth(const std::string& text, int32_t width) {
    if (text.empty() || width <= 0) return 0;
    kit::TextFrame frame(text, textFont(), width, kit::TextAlignment::Left, kit::LineBreakMode::WordWrap, 10);
    // Rounds up so that a fraction of a point does not cut the last line: 41.2 gives 42, while
    // 512.5 is capped at 300.
    return std::min(std::ceil(frame.size().height), 300.0);
}

// Both values leave a gap of 7 after the picture, which starts at 5: 5 + 32 + 7 = 44 for the
// avatar, 5 + 64 + 7 = 76 for the photo.
double QMBRTweetQuoteView::textLeft(const QMBRMessage& message) { return message.media().empty() ? 44 : 76; }

// Only the width of the frame is used; positions count from the context's origin. The selected
// flag s outranks the theme t, and d turns off some of the theme colours.
void QMBRTweetQuoteView::drawTexts(kit::Context& context, const QMBRMessage& m, kit::Rect frame, bool d, bool s,
                                   int32_t t) {
    const auto& colors = QMBRColors::instance();
    const double x0 = textLeft(m);
    const double w = frame.width() - x0;
    kit::Color nameColor = kit::Color::rgb8(77, 77, 77);
    if (s) {
        nameColor = colors.textSelected();
    } else if (t == QMBRColors::Custom) {
        // The custom theme's name colour applies even when d is set, unlike its text colour below.
        nameColor = colors.nameColor().value_or(colors.textForground());
    } else if ((t == QMBRColors::Dusk || t == QMBRColors::PitchBlack) && !d) {
        nameColor = colors.textTimeForeground();
    }
    context.drawText("@" + m.screenName(), kit::Rect(x0, 4, w, 12), QMBRStatusAltCell::nameFont(), nameColor,
                     kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    kit::Color textColor = kit::Color::rgb8(157, 157, 157);
    if (s) {
        textColor = colors.textSelected();
    } else if (t == QMBRColors::Custom && !d) {
        textColor = colors.textForground();
    }
    const std::string text = QMBRStatusAltCell::shownText(m);
    // Measured again at the width really drawn: a 320-point frame leaves 276 beside an avatar and
    // 244 beside a photo.
    const double h2 = QMBRStatusAltCell::getTextboxHeightWithWidth(text, float(w));
    context.drawText(text, kit::Rect(x0, QMBRStatusAltCell::spacingForFontSize() + 20, w, h2 + 20),
                     QMBRStatusAltCell::textFont(), textColor, kit::TextAlignment::Left, kit::LineBreakMode::WordWrap);
}

void QMBRTweetQuoteView::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    drawContentView(context, rect);
}

void QMBRTweetQuoteView::drawContentView(kit::Context& context, kit::Rect rect) {
    if (!m_message) return;
    (void)rect;
    // Passes the full bounds instead of the rectangle to redraw, because the width decides where
    // lines wrap.
    drawTexts(context, *m_message, bounds(), false, false, QMBRConfiguration::instance().theme());
    updateImages();
}

void QMBRTweetQuoteView::updateImages() {
    if (!m_message) return;
    if (!m_message->media().empty()) {
        // The avatar and the photo exclude each other, so the unused view is detached and
        // released; it is made again if the message's media change.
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
        const std::string url = m_message->media().front();
        if (url != m_loadedUrl) {
            // Recorded before the load starts, so a redraw while it is pending does not request
            // the picture twice.
            m_loadedUrl = url;
            // Clears the previous photo so it is not shown for the new URL while loading.
            m_previewView->setImage(nullptr);
            loadInto(m_previewView, url);
        }
        return;
    }
    if (m_previewView) {
        m_previewView->removeFromSuperview();
        m_previewView.reset();
    }
    if (!m_iconView) m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(5, 5, 32, 32));
    if (!m_iconView->superview()) addSubview(m_iconView);
    m_iconView->setBackgroundColor(kit::Color::clearColor());
    m_iconView->setClipsToBounds(true);
    const bool circular = QMBRConfiguration::instance().avatarStyle() == 1;
    const auto& colors = QMBRColors::instance();
    // Half of the 32-point side gives a full circle; the other styles get slightly rounded corners
    // and no border.
    m_iconView->setCornerRadius(circular ? 16 : 5);
    m_iconView->setBorderWidth(circular ? 1 : 0);
    if (circular) {
        m_iconView->setBorderColor(colors.themeIsDark()
                                       ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                       : kit::Color::whiteColor());
    }
    const std::string url = m_message->profile_image_url();
    // An empty URL on the first run equals the initial empty m_loadedUrl, so nothing is loaded and
    // the default icon stays.
    if (url != m_loadedUrl) {
        m_loadedUrl = url;
        m_iconView->setImage(QMBRIconRepository::defaultIcon());
        loadInto(m_iconView, url);
    }
}
