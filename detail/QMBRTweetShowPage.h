#pragma once
// The tweet detail's page: the HTML document of one tweet (text, quoted box, footer, counters) and
// the link tokens the detail's menus and routing read. Pure functions of the tweet and the page
// settings, so the document can be checked without a screen.
//
// Every piece of tweet content is escaped for where it lands (element text, single-quoted
// attribute, link address); addresses that are not http(s) are dropped, so page content cannot
// carry a script or an application link.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detail/QMBRURLPair2.h"

class QMBRMessage;
class QMBRColors;

struct QMBRTweetShowPageColors {
    std::string text;             // T
    std::string link;             // L
    std::string shadow;           // S, without "#"
    std::string quoteName;        // N
    std::string quoteBackground;  // B
};

struct QMBRTweetShowPageSettings {
    QMBRTweetShowPageColors colors;
    std::string cssName = "HelveticaNeue";
    int32_t textSize = 18;
    double pageWidth = 300;  // width of the page's web view
    bool showHiddenMetadata = false;
    bool quotedTweets = true;
    int32_t avatarStyle = 0;

    // From the user defaults, the palette and the font service.
    static QMBRTweetShowPageSettings current(double pageWidth);
};

// The three token lists of one detail screen.
struct QMBRTweetShowLinks {
    std::vector<QMBRURLPair2> links;
    std::vector<QMBRURLPair2> linksOriginal;
    std::vector<QMBRURLPair2> linksDisplay;
};

// The link the detail previews below the page.
struct QMBRTweetShowPreview {
    enum class Kind { None, Web, Vine, Moment };
    Kind kind = Kind::None;
    std::string displayUrl;  // the shown form, without "…"
    std::string url;         // the stored (unshortened) address
    bool operator==(const QMBRTweetShowPreview&) const = default;
};

namespace QMBRTweetShowPage {

// The first web link of the tweet that is no picture link; only when none, a Vine or a moment
// link.
QMBRTweetShowPreview findPreview(const QMBRTweetShowLinks& links);
// The reader service's page of `link` in the theme.
std::string readerPreviewUrl(const std::string& link, bool dark);

// The page colours of theme `themeUse` (the user default "uiThemeUse") with the palette built for it.
QMBRTweetShowPageColors colorsForTheme(int64_t themeUse, const QMBRColors& palette);
// "#000000", "#ffffff", or "rgb(r,g,b)" with components clamped to 0..1 before scaling.
std::string cssColor(double r, double g, double b);
// Points of the page text for the user default "tweetFontSize".
int32_t textSize(int64_t tweetFontSize);

// &, <, >, " and ' as entities: safe in element text and in single- or double-quoted attributes.
std::string escape(std::string_view text);
// The address when it is an http or https link without blanks or quotes, else "".
std::string safeHttpUrl(std::string_view url);

std::string htmlForTweet(const QMBRMessage& message, const std::string& rtScreenName,
                         const QMBRTweetShowPageSettings& settings);
// The footer: HTML (plain false) for the page, or plain text.
std::string generateFooter(const QMBRMessage& message, const std::string& rtScreenName, bool plain);
// The counter block, "" when neither count takes part.
std::string counters(const QMBRMessage& message, const QMBRTweetShowPageSettings& settings);
// The quoted-tweet box, "" when the tweet shows none.
std::string quotedBox(const QMBRMessage& message, const QMBRTweetShowPageSettings& settings);

// Mentions in the text other than the replied-to user, in order, each once, "@" kept.
std::vector<std::string> otherMentionedUsers(const QMBRMessage& message);

// The token lists. The long-tweet short-link prefix is left out of the cleaned lists.
QMBRTweetShowLinks makeLinks(const QMBRMessage& message, bool isReTweet);
std::vector<QMBRURLPair2> parseToken(const QMBRMessage& message, bool stored);
std::vector<QMBRURLPair2> parseTokenAdv(const QMBRMessage& message, bool stored);

}  // namespace QMBRTweetShowPage
