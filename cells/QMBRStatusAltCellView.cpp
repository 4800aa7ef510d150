/*
 * Paints the fixed content of a tweet row straight into the graphics context, from the row's
 * status and display settings. drawRect goes through drawContentView, which reads the fields off
 * the cell and hands them to the static drawTexts, then lays the user's colour bar over the
 * result. drawTexts works from top to bottom, and the offset of a lower part builds on the text
 * height and on whether a reply or retweet line was drawn. With timeline links on, the tweet text
 * is left to the cell's text view, and drawRect passes that view its colours.
 */
#include "cells/QMBRStatusAltCellView.h"

#include <cstdio>

#include "cells/QMBRStatusAltCell.h"
#include "cells/HXTwitterCoreTextView.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRImages.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

using kit::Color;
using kit::Rect;

// Name colour of own, reply and mention rows in the numbered themes from 6 up, apart from Dark and
// Dusk, which have their own.
const Color kKindGrey = Color::rgb8(91, 96, 100);

// Picks the name's colour from the theme and the kind of row. The custom theme tests for a reply
// or mention before an own row, the other themes the reverse, so the order matters for a row that
// counts as both.
Color nameColor(const QMBRMessage& m, bool colouring, int32_t theme) {
    const auto& colors = QMBRColors::instance();
    const bool own = QMBRStatusAltCell::isOwnRow(m), reply = QMBRStatusAltCell::isReplyOrMentionRow(m);
    const Color fallback = colors.textForground();
    if (theme == QMBRColors::Custom) {
        if (colouring && reply) return colors.mentionNameColor().value_or(fallback);
        if (colouring && own) return colors.mineNameColor().value_or(fallback);
        return colors.nameColor().value_or(fallback);
    }
    // Themes below 6 do not tell row kinds apart by name colour, so the Dark and Dusk cases below
    // are reached only from 6 up.
    if (theme < 6 || !colouring) return fallback;
    if (own) return (theme == QMBRColors::Dark || theme == QMBRColors::Dusk) ? colors.textTimeForeground() : kKindGrey;
    if (reply) {
        if (theme == QMBRColors::Dusk) return colors.textTimeForeground();
        if (theme == QMBRColors::Dark) return Color::rgb8(133, 105, 70);
        return kKindGrey;
    }
    return fallback;
}

// A custom-theme colour by row kind (own, reply or mention), else the fallback.
Color byKind(const QMBRMessage& m, bool colouring, int32_t theme, const std::optional<Color>& own,
             const std::optional<Color>& reply, const Color& fallback) {
    // A kind whose colour is unset does not end the search: an own row without an own colour is
    // still tested as a reply or mention, then takes the fallback.
    if (theme != QMBRColors::Custom || !colouring) return fallback;
    if (QMBRStatusAltCell::isOwnRow(m) && own) return *own;
    if (QMBRStatusAltCell::isReplyOrMentionRow(m) && reply) return *reply;
    return fallback;
}

// Counts are strings here, so an absent count and a plain "0" are the two forms of nothing to
// show.
bool isCountShown(const std::string& count) { return !count.empty() && count != "0"; }

}  // namespace

// Divides by 1000 until the value drops below 1000 or the last suffix is reached. "1234" becomes
// 1.234 after one step and gives "1.2k"; "2500000" takes two steps and gives "2.5m".
std::string QMBRStatusAltCellView::suffixNumber(const std::string& count) {
    if (count.empty()) return {};
    char* end = nullptr;
    double value = std::strtod(count.c_str(), &end);
    // When strtod finds no number it leaves end at the start of the string, and the text is
    // returned as it came.
    if (end == count.c_str() || value <= 999) return count;
    static constexpr const char* kSuffixes = "kmgtpe";
    int exp = -1;
    // exp is the index into kSuffixes; stopping at 5 keeps it on the last letter, however large
    // the count.
    while (value >= 1000 && exp < 5) {
        value /= 1000;
        ++exp;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%c", value, kSuffixes[exp]);
    return buffer;
}

std::shared_ptr<kit::Image> QMBRStatusAltCellView::markerImage() { return kit::imageNamed("tag_marker.png"); }

// Lays out the row in points, with W the screen width and S the spacing for the text size. T is
// the text's height, a the top of the reply or retweet line, and b the top of the counters' strip.
// Draws nothing when the status or its message is missing.
void QMBRStatusAltCellView::drawTexts(kit::Context& context, const std::shared_ptr<QMBRStatus>& status,
                                      bool disableColorize, bool selected, int32_t theme, bool marker, int32_t font,
                                      int32_t inlinePhotos, const std::string& replacementTitle,
                                      const std::string& replacementStatus, bool hideRT, bool quickActions) {
    (void)selected;
    if (!status || !status->message()) return;
    const auto& config = QMBRConfiguration::instance();
    const auto& colors = QMBRColors::instance();
    const QMBRMessage& m = *status->message();
    const auto retweeted = m.rt();
    // Both the id and the retweeted message are required, which is what allows retweeted to be
    // dereferenced in the next lines.
    const bool isRetweet = !m.rtStatusId().empty() && retweeted;
    const QMBRMessage& shown = isRetweet ? *retweeted : m;  // whose text, time and counters
    // With hideRT a retweet carries the retweeter's name, while its text, time and counters still
    // come from the retweeted tweet.
    const QMBRMessage& author = (hideRT || !isRetweet) ? m : *retweeted;
    const bool colouring = !disableColorize;
    const double W = QMBRStatusAltCell::getScreenWidth();
    const double S = QMBRStatusAltCell::spacingForFontSize();
    const bool hasMedia = !m.media().empty();

    // Name, then the screen name after it.
    const kit::Font nameFont = QMBRStatusAltCell::nameFont();
    // A replacement title wins over the setting. Otherwise displayName 0 shows the screen name and
    // other values the full name; 2 also adds the screen name behind it, further down.
    const std::string name =
        !replacementTitle.empty() ? replacementTitle
                                  : (config.displayName() != 0 ? author.name() : author.screenName());
    const kit::Size nameSize = context.drawText(name, Rect(60, 4, W - 132, 12), nameFont, nameColor(m, colouring, theme),
                                                kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);

    // Drawn here only with links off; otherwise the cell's text view shows the text, and drawing
    // it here too would double it.
    if (!config.autoLink()) {
        const Color textColor = byKind(m, colouring, theme, colors.textDm(), colors.textMention(), colors.textForground());
        const std::string text = !replacementStatus.empty() ? replacementStatus : QMBRStatusAltCell::shownText(shown);
        // With inlinePhotos at 1 a row with a picture gives up 85 points of text width: at W = 320
        // the text gets 159 instead of 244.
        const double w = (inlinePhotos == 1 && (hasMedia || m.containsImage())) ? W - 161 : W - 76;
        const double h = QMBRStatusAltCell::getTextboxHeight(text, shown.containsImage(), hasMedia);
        context.drawText(text, Rect(60, S + 21, w, h), QMBRStatusAltCell::textFont(), textColor);
    }

    const Color meta = byKind(m, colouring, theme, colors.subDm(), colors.subMention(), colors.textSubForeground());
    const kit::Font metaFont = QMBRStatusAltCell::metaFont();
    if (config.displayName() == 2 && replacementTitle.empty()) {
        const std::string screenName = std::string("@").append(author.screenName());
        const double metaHeight = kit::TextFrame::sizeOfText(screenName, metaFont).height;
        const double x = 60 + nameSize.width + 3;
        // The screen name gets what the name left of its W - 132 box, less a gap of 3. At W = 320
        // and a name 100 wide it starts at 163 with 85 to fill, ending at 248 like the name's box.
        // The y value puts its bottom one point above the name's, whatever the two font sizes.
        context.drawText(screenName, Rect(x, nameSize.height - metaHeight + 3, (W - 132) - nameSize.width - 3, 12),
                         metaFont, meta, kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    }

    const double T = QMBRStatusAltCell::getTextboxHeightWithoutImages(QMBRStatusAltCell::shownText(shown), inlinePhotos,
                                                                      font, m.containsImage(), hasMedia);
    // The text starts at S + 21, so this is S + 2 below its end. With T = 40 and S = 4 the line
    // starts at 71.
    const double a = T + 23 + 2 * S;
    bool lineDrawn = false;
    // A reply needs both the id and the screen name it answers. A replacement status suppresses
    // this line and the retweet line alike.
    if (!isRetweet && replacementStatus.empty() && !m.in_reply_to_status_id().empty() &&
        !m.in_reply_to_screen_name().empty()) {
        context.drawImage(QMBRImages::sharedInstance().iconReply(), Rect(60, T + 24 + 2 * S, 14, 11));
        // The count includes the user already named, so 2 reads "and 1 other" and 3 reads "and 2
        // others"; 0 and 1 add nothing.
        const int32_t count = m.repliedUserCount();
        std::string line = std::string("in reply to @").append(m.in_reply_to_screen_name());
        if (count == 2) {
            line += " and 1 other";
        } else if (count >= 3) {
            line.append(" and ").append(std::to_string(count - 1)).append(" others");
        }
        context.drawText(line, Rect(77, a, W - 100, 12), metaFont, meta, kit::TextAlignment::Left,
                         kit::LineBreakMode::TruncateTail);
        lineDrawn = true;
    } else if (isRetweet && replacementStatus.empty()) {
        // This icon is 8 high against the reply icon's 11, so it starts 2 points lower to sit at
        // nearly the same middle.
        context.drawImage(QMBRImages::sharedInstance().reTweetIcon(), Rect(60, T + 26 + 2 * S, 14, 8));
        const std::string line =
            config.displayName() == 1 ? std::string("retweeted by ").append(m.name())
                                      : std::string("retweeted by @").append(m.screenName());
        context.drawText(line, Rect(77, a, W - 100, 12), metaFont, meta, kit::TextAlignment::Left,
                         kit::LineBreakMode::TruncateTail);
        lineDrawn = true;
    }
    // Without a line the counters move up into its place: with a = 71 and S = 4, b is 91 after a
    // line and 71 without one.
    const double b = a + (lineDrawn ? 16 + S : 0);

    // Direct messages have no counters. The fixed x positions and the 12-point font do not follow
    // the text size.
    if (quickActions && m.replyType() != QMBRMessage::ReplyTypeDirectMessage) {
        const kit::Font counterFont = QMBRStatusAltCell::metaFontFixed(12);
        if (const auto rts = shown.retweetCount(); isCountShown(rts)) {
            context.drawText(suffixNumber(rts), Rect(153, b + 3, 45, 12), counterFont, meta, kit::TextAlignment::Left,
                             kit::LineBreakMode::TruncateTail);
        }
        if (const auto likes = shown.favoriteCount(); isCountShown(likes)) {
            context.drawText(suffixNumber(likes), Rect(219, b + 3, 45, 12), counterFont, meta,
                             kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
        }
    }

    const Color timeColor = byKind(m, colouring, theme, colors.timeDm(), colors.timeMention(), colors.textTimeForeground());
    const bool showsMarker = marker && config.showMarker();
    // The time is right-aligned in a box ending at W + d + 15. At -18 that is W - 3; at -30 it is
    // W - 15, exactly where the marker's 15 points begin.
    const double d = (showsMarker || QMBRStatusAltCell::isCutout(status)) ? -30 : -18;
    const auto timestamp = shown.timestamp();
    const std::string time = timestamp ? QMBRExtended::descriptionWithQMBRStyleShort2(*timestamp) : std::string();
    context.drawText(time, Rect(W + d - 80, 4, 95, 12), QMBRStatusAltCell::metaFontNotBold(), timeColor,
                     kit::TextAlignment::Right, kit::LineBreakMode::TruncateTail);

    // If the image cannot be found the marker is skipped, though the time has already made room
    // for it.
    if (auto image = showsMarker ? markerImage() : nullptr) context.drawImage(image, Rect(W - 15, 0, 15, 19));
}

// The cell is held weakly, so it may be gone by the time of drawing; the text view's colours are
// then left alone.
void QMBRStatusAltCellView::drawRect(kit::Context& context, kit::Rect rect) {
    View::drawRect(context, rect);
    drawContentView(context, rect);
    auto c = cell();
    if (!c || !QMBRConfiguration::instance().autoLink() || !c->textView()) return;
    const auto& tv = c->textView();
    // Colours are worked out at drawing time from the cell's current status and theme, so this
    // view must be redrawn after either changes for the text view to follow.
    tv->setTextColor(QMBRStatusAltCell::foregroundColor(c->status(), c->disableColorize(), c->theme()));
    tv->setHighlightColor(QMBRColors::instance().textForground());
    tv->setLinkColor(QMBRStatusAltCell::linkColor(c->status(), c->disableColorize(), c->theme()));
}

void QMBRStatusAltCellView::drawContentView(kit::Context& context, kit::Rect rect) {
    (void)rect;
    if (auto c = cell()) {
        drawTexts(context, c->status(), c->disableColorize(), false, c->theme(), c->marker(), int32_t(c->fontSize()),
                  c->inlinePhotos(), c->replacementTitle(), c->replacementStatus(), c->hideRT(),
                  c->showQuickActions());
    }
    // Painted last so that it lies over the content, and also without a cell. The height of 1000
    // is a fixed figure, which spares measuring the row.
    if (m_userColor) context.fillRect(Rect(0, 0, 3, 1000), *m_userColor);
}
