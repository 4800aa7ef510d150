/*
 * Lays out a moment's card and measures it for the list. The factory builds the views once; each
 * updateByMoment call then fits them to the row's width, fills in the texts and starts the picture
 * load. The static height methods need just the moment and a width, so a row can be sized without
 * a cell. They repeat the decoding, font and widths used for filling, so the two sides must change
 * together or the text stops fitting its row.
 */
#include "search/QMBRLargeCoverImageCell.h"

#include <algorithm>

#include "cells/PreviewImageCache.h"
#include "kit/components/HTMLEntities.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "search/QMBRMoment.h"

namespace {

// Falls back to the system font of the same weight when the app's fonts have none. The app's fonts
// take whole sizes, so 16.5 would ask them for 16, while the fallback keeps the fraction.
kit::Font coverFont(double size, bool bold) {
    auto& fonts = QMBRFonts::sharedInstance();
    auto f = bold ? fonts.boldFontOfSize(int32_t(size)) : fonts.fontOfSize(int32_t(size));
    if (f) return *f;
    return bold ? kit::Font::boldSystemFont(size) : kit::Font::systemFont(size);
}

// The title over the picture: white with a soft dark edge, so it reads on a light picture too.
class CoverTitleView final : public kit::TextView {
public:
    explicit CoverTitleView(kit::Rect frame) : kit::TextView(frame) {}
    std::string className() const override { return "QMBRLargeCoverImageCellTitle"; }
    void drawRect(kit::Context& context, kit::Rect rect) override {
        // The shadow belongs to the context's state; without the save and restore it would also
        // fall on whatever is drawn next.
        context.save();
        context.setShadow({{0, 1}, 2, kit::Color::gray(0.2, 0.8)});
        kit::TextView::drawRect(context, rect);
        context.restore();
    }
};

// The page writes its texts as HTML; people read characters.
std::string readable(const std::optional<std::string>& text) {
    return text ? kit::htmlentities::decode(*text) : std::string();
}

}  // namespace

std::shared_ptr<QMBRLargeCoverImageCell> QMBRLargeCoverImageCell::initWithFrame(kit::Rect frame,
                                                                                std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRLargeCoverImageCell>(kit::Passkey<QMBRLargeCoverImageCell>(), frame,
                                                          std::move(reuseIdentifier));
    cell->installSelectedBackground();
    // updateByMoment uses the card's views without checking them, so they must exist before the
    // cell is handed out.
    cell->createCard();
    return cell;
}

void QMBRLargeCoverImageCell::createCard() {
    const double width = cardWidth();
    auto& colors = QMBRColors::instance();
    kit::Rect f = frame();
    m_cardView = std::make_shared<QMBRLargeCoverImageCellView>(kit::Rect(0, 0, width, f.size.height));
    m_cardView->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin | kit::AutoresizingFlexibleBottomMargin);
    m_cardView->setBackgroundColor(kit::Color::clearColor());
    m_cardView->setAutoresizesSubviews(true);
    addSubview(m_cardView);
    setBackgroundColor(colors.oddBackground());
    m_cardView->setBackgroundColor(colors.oddBackground());

    m_thumbnail = kit::ImageView::make(nullptr, {0, 0, width, kCoverHeight});
    m_thumbnail->setClipsToBounds(true);
    m_thumbnail->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_title = std::make_shared<CoverTitleView>(m_thumbnail->frame());
    m_title->setUserInteractionEnabled(false);
    m_title->setEditable(false);
    m_title->setSelectable(false);
    m_title->setScrollEnabled(false);
    m_title->setOpaque(false);
    m_title->setBackgroundColor(kit::Color::clearColor());
    m_title->setTextColor(kit::Color::whiteColor());
    m_title->setFont(coverFont(20, true));
    m_title->setShowsVerticalScrollIndicator(false);
    m_title->setTextContainerInset({8, 2 * kLinePadding, 8, 2 * kLinePadding});
    m_thumbnail->addSubview(m_title);
    m_cardView->addSubview(m_thumbnail);

    m_subtitle = kit::Label::make({10, kSubtitleTop, width - 20, 30});
    m_subtitle->setTextColor(colors.textTimeForeground());
    m_subtitle->setOpaque(false);
    m_subtitle->setBackgroundColor(kit::Color::clearColor());
    m_subtitle->setFont(coverFont(14, false));
    m_description = kit::TextView::make({5, kDescriptionTop, width - 10, 500});
    m_description->setEditable(false);
    m_description->setScrollEnabled(false);
    m_description->setShowsVerticalScrollIndicator(false);
    m_description->setTextColor(colors.textForground());
    m_description->setOpaque(false);
    m_description->setBackgroundColor(kit::Color::clearColor());
    m_description->setFont(coverFont(kDescriptionFontSize, false));
    m_description->setTextContainerInset({8, kLinePadding, 8, kLinePadding});
    m_cardView->addSubview(m_subtitle);
    m_cardView->addSubview(m_description);
}

double QMBRLargeCoverImageCell::descriptionHeight(const std::string& description, double width) {
    if (description.empty()) return 0;
    if (width <= 0) width = QMBRConfiguration::getScreenWidth();
    // Measured in the width the description view lays its lines out in.
    const double lines = std::max(1.0, width - 10 - 2 * kLinePadding);
    kit::TextFrame text(description, coverFont(kDescriptionFontSize, false), lines);
    // In a card 320 wide the lines get 320 - 10 - 10 = 300. The cap holds a row to 355 + 1000 + 40
    // = 1395, and the description view's frame uses the same capped value.
    return std::min(text.fittingSize().height, 1000.0);
}

// Decodes before measuring, as updateByMoment does before showing, so an entity counts as its one
// character. A text 100 high gives a row of 355 + 100 + 40 = 495; the description view runs from
// 352 to 352 + 100 + 25 = 477, which leaves 18 below it.
double QMBRLargeCoverImageCell::frameHeightForMoment(const QMBRMoment& moment, double width) {
    return descriptionHeight(readable(moment.description), width) + kHeightAboveText + kHeightBelowText;
}

double QMBRLargeCoverImageCell::cardWidth() const {
    const double width = frame().size.width;
    return width > 0 ? width : QMBRConfiguration::getScreenWidth();
}

std::string QMBRLargeCoverImageCell::subtitleLine(const QMBRMoment& moment) {
    const std::string category = readable(moment.subtitle), context = readable(moment.context);
    // The space goes in only between two parts, so one part alone gets no stray blank.
    if (category.empty()) return context;
    if (context.empty()) return category;
    return category + " " + context;
}

void QMBRLargeCoverImageCell::updateByMoment(const std::shared_ptr<QMBRMoment>& moment) {
    const double width = cardWidth();
    m_moment = moment;
    m_cardView->setFrame({0, 0, width, frame().size.height});
    m_cardView->setMoment(moment);
    m_thumbnail->setFrame({0, 0, width, kCoverHeight});
    m_thumbnail->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_title->setFrame(m_thumbnail->bounds());
    m_subtitle->setFrame({10, kSubtitleTop, width - 20, 30});
    // Runs before the null check, so a call without a moment also clears the picture and outdates
    // loads under way.
    loadCover();
    if (!moment) return;

    // The title without its tags, as the list reads it, sits on the picture's lower edge.
    m_title->setText(readable(moment->title));
    // Lays the new text out now, because the next line reads the content height it produces.
    m_title->layoutSubviews();
    const double spare = std::max(m_title->bounds().height() - m_title->contentSize().height, 0.0);
    // A negative offset moves the text down. A title 60 high in the 325 high picture leaves 265
    // spare and shifts by that much to the lower edge; one taller than the picture leaves 0 and
    // starts at the top.
    m_title->setContentOffset({0, -spare}, false);

    m_subtitle->setText(subtitleLine(*moment));
    const std::string description = readable(moment->description);
    m_description->setText(description);
    m_description->setFrame({5, kDescriptionTop, width - 10, descriptionHeight(description, width) + kDescriptionPadding});
    m_cardView->setNeedsDisplay();
    m_cardView->setNeedsLayout();
    setNeedsDisplay();
}

void QMBRLargeCoverImageCell::loadCover() {
    // Counts up before the early return, so a moment without a picture also shuts out the previous
    // one. If A starts load 1 and the card is then given B as load 2, A's late picture finds 2
    // where it expects 1 and is dropped.
    const int generation = ++*m_coverGeneration;
    m_thumbnail->setImage(nullptr);
    if (!m_moment || !m_moment->thumbnail || m_moment->thumbnail->empty()) return;
    // The load may outlast the cell, so the callback holds weak pointers and gives up when the
    // view or counter is gone.
    std::weak_ptr<kit::ImageView> weakView = m_thumbnail;
    std::weak_ptr<int> current = m_coverGeneration;
    PreviewImageCache::sharedInstance()->loadImage(
        *m_moment->thumbnail, [weakView, current, generation](std::shared_ptr<kit::Image> image, bool) {
            auto view = weakView.lock();
            auto gen = current.lock();
            // A failed load leaves the card without a picture; its texts still show.
            if (!view || !gen || *gen != generation || !image) return;
            view->setImage(std::move(image));
        });
}
