// The tweet row's measures and colours by text size, width and row kind.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/HXCoreTextView.h"
#include "cells/TextHeightCache.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

// Point sizes by text size 0-7; index 8 is every other value.
constexpr std::array<int32_t, 9> kText = {12, 13, 14, 15, 16, 18, 20, 22, 14};
// Matches kText except at index 3, where the name is 16 and the text 15.
constexpr std::array<int32_t, 9> kName = {12, 13, 14, 16, 16, 18, 20, 22, 14};
constexpr std::array<int32_t, 9> kMeta = {9, 10, 11, 12, 13, 15, 18, 20, 11};
constexpr std::array<int32_t, 9> kMetaNotBold = {11, 12, 13, 15, 15, 17, 19, 21, 13};
constexpr std::array<int32_t, 9> kMeta2 = {8, 9, 10, 11, 12, 14, 16, 18, 10};
// Stays 0 for text sizes 0-2 and for the fallback column; extra space starts at text size 3 with
// 5.
constexpr std::array<int32_t, 9> kSpacing = {0, 0, 0, 5, 8, 10, 12, 18, 0};

// Keeps an index inside the nine-entry tables: 7 gives column 7, while -1 or 12 gives column 8. A
// new table needs nine entries too, the last being its fallback.
size_t column(int32_t textSize) { return textSize >= 0 && textSize <= 7 ? size_t(textSize) : 8; }
size_t currentColumn() { return column(QMBRConfiguration::instance().textSize()); }

// fontOfSize may give nothing, so the system font of the same size stands in and callers always
// get a font.
kit::Font regular(int32_t size) {
    if (auto f = QMBRFonts::sharedInstance().fontOfSize(size)) return *f;
    return kit::Font::systemFont(size);
}
kit::Font bold(int32_t size) {
    if (auto f = QMBRFonts::sharedInstance().boldFontOfSize(size)) return *f;
    return kit::Font::boldSystemFont(size);
}

// A label of `font`, 25 lines at most, word wrapped: the height of its text.
double labelHeight(const std::string& text, const kit::Font& font, double width) {
    // Returns before any cache lookup or layout, so an empty text takes no height and a width used
    // up by margins is never laid out.
    if (text.empty() || width <= 0) return 0;
    // The line limit is written into the font description handed to the cache, so changing the 25
    // given to TextFrame means changing this string as well.
    return text_height_cache::heightFor(text, font.pangoDescription() + " 25 lines", width, [&] {
        kit::TextFrame frame(text, font, width, kit::TextAlignment::Left, kit::LineBreakMode::WordWrap, 25);
        // Rounds up to a whole unit so the last line isn't cut, then caps the result: 40.2 becomes
        // 41 and 1200.5 becomes 1000.
        return std::min(std::ceil(frame.size().height), 1000.0);
    });
}

// The same in the text font.
double labelHeight(const std::string& text, double width) { return labelHeight(text, QMBRStatusAltCell::textFont(), width); }

// Measures with the configured font name at the caller's size. Unlike labelHeight, it adds no cap
// or empty-text shortcut of its own.
double coreTextHeight(const std::string& text, double size, double width) {
    return HXCoreTextView::measureFrameHeightForText(text, QMBRFonts::sharedInstance().fontName(), size,
                                                               width, 1, 0);
}

// The width the row measure uses: 76 less than the drawn text area.
double rowMeasureWidth(bool m) {
    // Only inline image setting 1 narrows the text of a media row; every other setting keeps the
    // full measure. With a screen width of 400, that is 163 against 248.
    const double W = QMBRStatusAltCell::getScreenWidth();
    return (m && QMBRConfiguration::instance().inlineImages() == 1) ? W - 237 : W - 152;
}

const kit::Color kDefaultLink = kit::Color::rgb8(78, 171, 243);

}  // namespace

// The setting is read on each call and nothing is kept here, so a changed text size shows in the
// next font asked for.
kit::Font QMBRStatusAltCell::textFont() { return regular(kText[currentColumn()]); }
kit::Font QMBRStatusAltCell::nameFont() {
    const int32_t size = kName[currentColumn()];
    return QMBRConfiguration::instance().boldUser() ? bold(size) : regular(size);
}
kit::Font QMBRStatusAltCell::metaFont() { return regular(kMeta[currentColumn()]); }
kit::Font QMBRStatusAltCell::metaFontNotBold() { return regular(kMetaNotBold[currentColumn()]); }
kit::Font QMBRStatusAltCell::metaFont2() { return regular(kMeta2[currentColumn()]); }
kit::Font QMBRStatusAltCell::metaFontFixed(int32_t size) { return regular(size); }
int32_t QMBRStatusAltCell::spacingForFontSize() { return kSpacing[currentColumn()]; }
// Takes the text size as an argument instead of reading the setting, with the same fallback: 3
// gives 15 and 9 gives 14.
int32_t QMBRStatusAltCell::textPointSize(int32_t textSize) { return kText[column(textSize)]; }

float QMBRStatusAltCell::getScreenWidth() { return float(QMBRConfiguration::getScreenWidth()); }

// Measures as a label even when autoLink is on, unlike the getTextboxHeight overloads, which
// choose the measure by that setting.
double QMBRStatusAltCell::getTextboxHeightWithWidth(const std::string& text, float width) {
    return labelHeight(text, width);
}

double QMBRStatusAltCell::getTextboxHeightWithWidth(const std::string& text, const kit::Font& font, float width) {
    return labelHeight(text, font, width);
}

// Measures the text at the row width, then adds room for media by the inline image setting. A text
// 20 high becomes 110 at setting 1 and 245 at setting 2 or more; at 0 it stays 20.
double QMBRStatusAltCell::getTextboxHeight(const std::string& text, bool containsPhoto, bool media) {
    const auto& config = QMBRConfiguration::instance();
    const bool m = containsPhoto || media;
    const double w = rowMeasureWidth(m);
    double h = config.autoLink() ? coreTextHeight(text, kText[currentColumn()], w) : labelHeight(text, w);
    if (m) {
        if (config.inlineImages() == 1) {
            h += 75 + 15;
        } else if (config.inlineImages() >= 2) {
            h = std::max(h + 225, 100.0);
        }
    }
    return h;
}

// The caller's inlinePhotos decides the height added, while the width still follows the stored
// setting. The font argument counts only when autoLink is on, since the label measure uses
// textFont().
double QMBRStatusAltCell::getTextboxHeight(const std::string& text, bool containsPhoto, bool media,
                                           int32_t inlinePhotos, int32_t font) {
    const double w = rowMeasureWidth(containsPhoto || media);
    double h = QMBRConfiguration::instance().autoLink() ? coreTextHeight(text, font, w) : labelHeight(text, w);
    if (containsPhoto || media) {
        if (inlinePhotos == 1) {
            h += 90;
        } else if (inlinePhotos >= 2) {
            // The floor matters for short texts: a height of 20 gives 80 and is raised to 100,
            // while 50 gives 110 and stands.
            h = std::max(h + 60, 100.0);
        }
    }
    return h;
}

// Gives the height of the text alone, at a width 76 greater than rowMeasureWidth: for a screen of
// 400, 324 normally and 239 for a media row at setting 1.
double QMBRStatusAltCell::getTextboxHeightWithoutImages(const std::string& text, int32_t inlinePhotos, int32_t font,
                                                        bool containsPhoto, bool media) {
    (void)inlinePhotos;  // the width follows the setting, as the drawn text does
    const double W = getScreenWidth();
    const double w =
        ((containsPhoto || media) && QMBRConfiguration::instance().inlineImages() == 1) ? W - 161 : W - 76;
    return QMBRConfiguration::instance().autoLink() ? coreTextHeight(text, font, w) : labelHeight(text, w);
}

bool QMBRStatusAltCell::isImage(const std::string& link) { return QMBRLegacyPhotoLinks::isImage(link); }

// A favorited message counts at any setting; one with an image counts only while inline images are
// off. A missing status or message gives false.
bool QMBRStatusAltCell::isCutout(const std::shared_ptr<QMBRStatus>& status) {
    if (!status || !status->message()) return false;
    const auto& m = *status->message();
    return (m.containsImage() && QMBRConfiguration::instance().inlineImages() == 0) || m.favorited();
}

// A direct message is the user's own when its screen name equals the account's. The name must not
// be empty, because two empty names would compare equal.
bool QMBRStatusAltCell::isOwnRow(const QMBRMessage& message) {
    const int32_t t = message.replyType();
    if (t == QMBRMessage::ReplyTypeMine) return true;
    return t == QMBRMessage::ReplyTypeDirectMessage && !message.screenName().empty() &&
           message.screenName() == QMBRAccount::sharedInstance().screenName();
}

bool QMBRStatusAltCell::isReplyOrMentionRow(const QMBRMessage& message) {
    const int32_t t = message.replyType();
    return t == QMBRMessage::ReplyTypeReplyToMe || t == QMBRMessage::ReplyTypeMentionsMe;
}

bool QMBRStatusAltCell::isPopular(const QMBRMessage& message) { return message.isPopular(); }

std::string QMBRStatusAltCell::shownText(const QMBRMessage& message) {
    return QMBRConfiguration::instance().showHiddenMetadata() ? message.text() : message.textDisplay();
}

namespace {

// The highlight colour of a row kind, or none for the default.
std::optional<kit::Color> kindBackground(const std::shared_ptr<QMBRStatus>& status, bool disableColor) {
    if (!status || !status->message() || disableColor) return std::nullopt;
    const auto& m = *status->message();
    const auto& colors = QMBRColors::instance();
    // Direct messages from others match none of these tests and so take the caller's default
    // colour.
    if (QMBRStatusAltCell::isOwnRow(m)) return colors.myPostBackground();
    if (m.replyType() == QMBRMessage::ReplyTypeReplyToMe) return colors.replyBackground();
    if (m.replyType() == QMBRMessage::ReplyTypeMentionsMe) return colors.probableReplyBackground();
    return std::nullopt;
}

}  // namespace

// Shares the kind colours with colorForBackground but falls back to the odd background, where that
// method uses the even one.
kit::Color QMBRStatusAltCell::bgColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor) {
    return kindBackground(status, disableColor).value_or(QMBRColors::instance().oddBackground());
}

kit::Color QMBRStatusAltCell::colorForBackground() const {
    return kindBackground(m_status, m_disableColorize).value_or(QMBRColors::instance().evenBackground());
}

// Picks by row kind first, then by theme. Rows of no special kind, and those with colouring
// disabled or no message, go straight to the general choice at the end.
kit::Color QMBRStatusAltCell::linkColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor,
                                        int32_t theme) {
    const auto& colors = QMBRColors::instance();
    if (status && status->message() && !disableColor) {
        const auto& m = *status->message();
        const bool reply = isReplyOrMentionRow(m), own = isOwnRow(m);
        if (reply || own) {
            if (theme == QMBRColors::Custom) {
                const auto& c = reply ? colors.linkMentionColor() : colors.linkDmColor();
                // An unset custom colour doesn't return here; control leaves the block and ends at
                // the custom theme's general link colour.
                if (c) return *c;
            } else if (theme == QMBRColors::Dark) {
                return reply ? kit::Color::rgb8(133, 105, 70) : kit::Color::rgb8(102, 123, 166);
            } else {
                return kDefaultLink;
            }
        }
    }
    if (theme == QMBRColors::Custom) return colors.linkColor();
    return colors.themeIsDark() ? colors.linkColor() : kDefaultLink;
}

// Only the custom theme colours text by row kind. A kind colour that isn't set falls through to
// the general text colour, as do a missing status and disabled colouring.
kit::Color QMBRStatusAltCell::foregroundColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor,
                                              int32_t theme) {
    const auto& colors = QMBRColors::instance();
    if (status && status->message() && !disableColor && theme == QMBRColors::Custom) {
        const auto& m = *status->message();
        if (isOwnRow(m) && colors.textDm()) return *colors.textDm();
        if (isReplyOrMentionRow(m) && colors.textMention()) return *colors.textMention();
    }
    return colors.textForground();
}
