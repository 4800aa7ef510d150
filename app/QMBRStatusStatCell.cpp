/*
 * Places a tweet's retweet and like figures beneath its text and works out how tall the row must
 * be to hold them. contentBottom and rowHeight each add up the parts of the same message, sharing
 * the helpers for the text and the quoted box, so a change to one sum has to be checked against
 * the other. updateCell lets the base class fill the row, drops the statistics of the previous
 * tweet and lays out new ones downwards from contentBottom. The bars are scaled by m_maxValue,
 * which has to be set before updateCell, since setting it does not move bars already placed.
 */
#include "app/QMBRStatusStatCell.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "cells/QMBRStatusAltCellView.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

// Parsing stops at the first character that is not a digit, so "12k" gives 12. Empty text, text
// without a leading number and a number beyond 32 bits give nothing.
std::optional<int32_t> statCount(const std::string& text) {
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc()) return std::nullopt;
    return n;
}

bool isReply(const QMBRMessage& m) { return !m.in_reply_to_status_id().empty() && !m.in_reply_to_screen_name().empty(); }

// The quoted box's text height when the row shows one (the setting on, a quoted tweet with text).
std::optional<double> quotedTextHeight(const QMBRMessage& m) {
    const auto& config = QMBRConfiguration::instance();
    const auto quoted = m.qt();
    if (!config.quotedTweets() || !m.embeddedStatusId() || !quoted) return std::nullopt;
    // The literal text "(null)" counts as no text, so such a quote gets no box.
    if (quoted->text().empty() || quoted->text() == "(null)") return std::nullopt;
    const std::string text = config.showHiddenMetadata() ? quoted->text() : quoted->textDisplay();
    const double W = QMBRStatusAltCell::getScreenWidth();
    // On a screen 320 points wide the quoted text gets 170 points, or 138 when the quoted tweet
    // has media, because the text then gives up 32 more.
    const double width = W - 100 - (quoted->media().empty() ? 50 : 82);
    return QMBRStatusAltCell::getTextboxHeightWithWidth(text, float(width));
}

// The statistics part is measured on the text alone: this row draws no media, so the text keeps
// the full width and no picture space is set aside in it.
double textHeight(const QMBRMessage& m) { return QMBRStatusAltCell::getTextboxHeight(m.text(), false, false); }

}  // namespace

std::shared_ptr<QMBRStatusStatCell> QMBRStatusStatCell::initWithIsEven(bool isEven) {
    auto cell = std::make_shared<QMBRStatusStatCell>(kit::Passkey<QMBRStatusStatCell>(), isEven);
    cell->createCell();
    kit::drawing_cache::setEnabled(*cell, true);
    return cell;
}

kit::Font QMBRStatusStatCell::statFont() {
    return QMBRFonts::sharedInstance().fontOfSize(14).value_or(kit::Font::systemFont(14));
}

double QMBRStatusStatCell::contentBottom(const QMBRMessage& m) {
    double b = textHeight(m);
    if (!m.media().empty() || m.containsImage()) b += 20;
    // The floor applies before the reply, popular and quoted parts are added, so they still push
    // the statistics down: a text height of 40 with a reply line gives 60 + 18 = 78.
    b = std::max(b, 60.0);
    if (isReply(m)) b += 18;
    if (m.popularCount()) b += 20;
    if (const auto quoted = quotedTextHeight(m)) b += 10 + 10 + 4 + 4 + 4 + 12 + *quoted;
    return b;
}

// For a plain tweet with a text height of 20, h is 51, raised to 60, and h + 70 is 130.
// contentBottom gives 60, and 60 + 74 + 4 = 138 is larger, so the row is 138 high.
double QMBRStatusStatCell::rowHeight(const QMBRMessage& m) {
    double h = 0;
    // A retweet is measured on the text of the tweet it repeats, and only when that tweet is
    // present as well as its id.
    if (!m.rtStatusId().empty() && m.rt()) {
        h = QMBRStatusAltCell::getTextboxHeight(m.rt()->text(), false, false) + 31 + 18 + (m.popularCount() ? 18 : 0);
    } else {
        h = textHeight(m) + 31 + (m.popularCount() ? 20 : 0) + (isReply(m) ? 20 : 0);
    }
    h = std::max(h, 60.0);
    if (const auto quoted = quotedTextHeight(m)) {
        double box = *quoted + 4 + 4 + 4 + 12 + QMBRStatusAltCell::spacingForFontSize();
        // A quoted tweet with media has a box at least 74 high, one without at least 42.
        if (box < 74 && !m.qt()->media().empty()) {
            box = 74;
        } else {
            box = std::max(box, 42.0);
        }
        h += 10 + 10 + box;
    }
    // The statistics must fit inside the row, which clips: a one-line tweet's statistics start at
    // the 60-point floor, lower than its text alone would put them.
    return std::max(h + 70, contentBottom(m) + kStatsBlockHeight + 4);
}

void QMBRStatusStatCell::removeStatViews() {
    auto& content = *statusContentView();
    // The loop runs over its own copy of the list, because removing a view changes the content
    // view's list.
    const auto subviews = content.subviews();
    for (const auto& view : subviews) {
        // Bars are recognised by type, since updateCell gives them no tag; labels and images go
        // only when they carry kStatTag, which leaves those of the base row alone.
        const bool bar = dynamic_cast<kit::ProgressView*>(view.get()) != nullptr;
        const bool part = dynamic_cast<kit::Label*>(view.get()) || dynamic_cast<kit::ImageView*>(view.get());
        if ((bar && view->tag() != kKeptBarTag) || (part && view->tag() == kStatTag)) view->removeFromSuperview();
    }
}

void QMBRStatusStatCell::updateCell(const std::shared_ptr<QMBRStatus>& status, bool isEven) {
    QMBRStatusAltCell::updateCell(status, isEven);
    if (!status || !status->message() || !statusContentView()) return;
    // Without this a reused row would stack a second set of figures on the first.
    removeStatViews();
    const QMBRMessage& m = *status->message();
    auto& content = *statusContentView();
    const double b = contentBottom(m);
    const double w = content.bounds().width();
    const bool dark = QMBRColors::instance().themeIsDark();
    const kit::Color text = foregroundColor(status, disableColorize(), theme());

    auto icon = [&](const char* name, kit::Rect frame) {
        auto image = kit::imageNamed(name);
        if (image && dark) image = kit::tintedImage(image, kit::Color::whiteColor());
        auto view = kit::ImageView::make(image, frame);
        view->setContentMode(kit::ContentMode::ScaleAspectFit);
        view->setTag(kStatTag);
        content.addSubview(view);
    };
    auto count = [&](const std::string& value, kit::Rect frame, const char* what) {
        auto label = kit::Label::make(frame, value);
        label->setTextColor(text);
        label->setFont(statFont());
        label->setTag(kStatTag);
        label->setAccessibilityLabel(value + " " + what);
        content.addSubview(label);
    };
    // With a scale of 200, a count of 50 fills a quarter of the bar.
    auto bar = [&](const std::string& value, kit::Rect frame, kit::Color tint) {
        auto view = kit::ProgressView::make();
        view->setFrame(frame);
        view->setProgressTintColor(tint);
        // A bar shows only a count that is there; no scale means nothing to measure against.
        if (const auto n = statCount(value); n && m_maxValue > 0) view->setProgress(float(*n) / float(m_maxValue), false);
        content.addSubview(view);
        return view;
    };

    // With b at 60 the retweet count starts at 80 and its bar at 100, the like count at 110 and
    // its bar at 130. That bar ends at 134, which is b + kStatsBlockHeight, so moving a line here
    // means changing that constant too.
    icon(kRetweetImageName, kit::Rect(10, b + 22, 15, 15));
    count(m.retweetCount(), kit::Rect(35, b + 20, w - 20, 20), "Retweets");
    m_retweetBar = bar(m.retweetCount(), kit::Rect(10, b + 40, w - 20, kBarHeight), retweetBarColor());
    icon(kLikeImageName, kit::Rect(10, b + 52, 15, 15));
    count(m.favoriteCount(), kit::Rect(35, b + 50, w - 20, 20), "Likes");
    m_likeBar = bar(m.favoriteCount(), kit::Rect(10, b + 70, w - 20, kBarHeight), likeBarColor());
    setNeedsDisplay();
}
