/*
 * Turns a tweet into the HTML text of its detail page, and into the token lists from which the
 * link to preview is picked. For the page, QMBRTweetShowPageSettings::current gathers colours,
 * font and options, and htmlForTweet joins the tweet text, quotedBox, generateFooter and counters
 * into one string. For the links, makeLinks fills its lists through parseToken and parseTokenAdv,
 * and findPreview then compares the stored and the shown list position by position. The two paths
 * share only small helpers and the regular expressions, which are compiled once and kept. Text is
 * escaped first and given markup afterwards, an order the page builders depend on.
 */
#include "detail/QMBRTweetShowPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cells/QMBRLegacyPhotoLinks.h"
#include "model/QMBRNumberUtils.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Text.h"
#include "model/NSStringUtils.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"

namespace {

// printf into a string; every format here is a literal of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::string cformat(const char* format, Args... args) {
    // The first pass only measures. A negative result, which means a format error, ends as an
    // empty string.
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    // The size passed is one more than the string's length because snprintf also writes a
    // terminator, which lands on the string's own. Arguments must be plain C values, so strings go
    // in as c_str().
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}
#pragma GCC diagnostic pop

// Leaves the flags and geo at their defaults; makeLinks sets those on the returned token where it
// needs them.
QMBRURLPair2 token(std::string text, std::string url = {}, std::string screenName = {}) {
    QMBRURLPair2 t;
    t.text = std::move(text);
    t.url = std::move(url);
    t.screenName = std::move(screenName);
    return t;
}

const kit::Regex& mentionRegex() {
    // At least one name character is required, so a lone "@" is no mention. The match may start
    // inside a word: "me@example" yields "@example".
    static const kit::Regex r = *kit::Regex::compile("@[[:alnum:]_]+");
    return r;
}
const kit::Regex& httpRegex() {
    // The match runs to the next blank or double quote, so punctuation right after a link stays
    // part of it. An https link does not match here, because its "s" stands where this pattern
    // wants the colon.
    static const kit::Regex r = *kit::Regex::compile("http://[^\\s\"]+");
    return r;
}
const kit::Regex& httpsRegex() {
    static const kit::Regex r = *kit::Regex::compile("https://[^\\s\"]+");
    return r;
}

std::vector<std::string> matches(const kit::Regex& r, const std::string& text) {
    std::vector<std::string> out;
    // The ranges are cut out with the UTF-16 helper and not with std::string::substr, which counts
    // bytes and would cut in the wrong place after a non-ASCII character.
    for (const auto& m : r.allMatches(text)) out.push_back(kit::utf16::substring(text, m.range()));
    return out;
}

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char can take in UTF-8 text. The length does not change, so a prefix found in the lowered
    // copy has the same length in the original.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: an empty one is found at every step and the loop
    // would not end.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// A count takes part when it is set and none of "", "(null)", "0".
bool countTakesPart(const std::string& count) { return !count.empty() && count != "(null)" && count != "0"; }

std::string longTweetShortPrefix(const char* scheme) {
    return std::string(scheme) + "://" + lower(kit::deployment::value("twitlonger.shortHost", "tl.gd")) + "/";
}

}  // namespace

// The result is a snapshot held by value: a later change of theme, font or option reaches a page
// only when this is called again and the document is rebuilt.
QMBRTweetShowPageSettings QMBRTweetShowPageSettings::current(double pageWidth) {
    QMBRTweetShowPageSettings s;
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    s.colors = QMBRTweetShowPage::colorsForTheme(defaults.integerForKey(QMBRColors::kThemeUseKey), QMBRColors::instance());
    s.cssName = QMBRFonts::sharedInstance().cssName();
    // The stored value is an index into the size table, not a size in itself.
    s.textSize = QMBRTweetShowPage::textSize(defaults.integerForKey("tweetFontSize"));
    s.pageWidth = pageWidth;
    const auto& config = QMBRConfiguration::instance();
    s.showHiddenMetadata = config.showHiddenMetadata();
    s.quotedTweets = config.quotedTweets();
    s.avatarStyle = config.avatarStyle();
    return s;
}

namespace QMBRTweetShowPage {

std::string cssColor(double r, double g, double b) {
    // A component outside 0..1 counts as 0, so 1.2 gives 0 and not 1. NaN needs its own test since
    // both comparisons are false for it.
    auto clamp = [](double v) { return (v < 0 || v > 1 || std::isnan(v)) ? 0.0 : v; };
    r = clamp(r), g = clamp(g), b = clamp(b);
    if (r == 0 && g == 0 && b == 0) return "#000000";
    if (r == 1 && g == 1 && b == 1) return "#ffffff";
    // "%.f" rounds to a whole number: 0.2 gives 51, and 0.5 gives 127.5, printed as 128.
    return cformat("rgb(%.f,%.f,%.f)", r * 255, g * 255, b * 255);
}

// `themeUse` picks the text and link colours, while the palette's darkness picks the quote
// colours, so both must describe the same theme. Dusk with a light palette would put white text on
// the light quote box.
QMBRTweetShowPageColors colorsForTheme(int64_t themeUse, const QMBRColors& palette) {
    QMBRTweetShowPageColors c;
    const bool dark = palette.themeIsDark();
    if (themeUse == QMBRColors::Dusk || themeUse == QMBRColors::PitchBlack) {
        // The shadow has no "#" because htmlForTweet writes one in front of it; the other colours
        // go into the page as they are.
        c = {"#ffffff", "#1DA1F2", "000000", "", ""};
    } else if (themeUse == QMBRColors::Custom) {
        const auto& t = palette.textForground();
        const auto& l = palette.linkColor();
        c = {cssColor(t.red(), t.green(), t.blue()), cssColor(l.red(), l.green(), l.blue()), dark ? "000000" : "ffffff",
             "", ""};
    } else if (dark) {
        c = {"#ffffff", "#939daa", "000000", "", ""};
    } else {
        // A colour needs its "#": the bare hex value other clients wrote here is not CSS.
        c = {"#000000", "#007AFF", "ffffff", "", ""};
    }
    if (dark && themeUse == QMBRColors::Dusk) {
        c.quoteName = "#8398bb", c.quoteBackground = "#212d3a";
    } else if (dark) {
        c.quoteName = "#4d4d4d", c.quoteBackground = "#212121";
    } else {
        c.quoteName = "#4d4d4d", c.quoteBackground = "#f4f4f4";
    }
    return c;
}

int32_t textSize(int64_t tweetFontSize) {
    static constexpr int32_t kSizes[] = {12, 13, 14, 15, 16, 18, 20, 22};
    // An index outside the table falls back to 18, the same size as index 5. The smallest entry is
    // 12, which keeps the sizes derived by subtracting 6 above zero.
    if (tweetFontSize < 0 || tweetFontSize > 7) return 18;
    return kSizes[tweetFontSize];
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // One pass over the input means the "&" of an entity just written is not escaped again.
    // Calling this twice on the same text does do that: "<" becomes "&lt;" and then "&amp;lt;".
    // UTF-8 bytes of other characters pass unchanged, as none of them equals one of these five.
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string safeHttpUrl(std::string_view url) {
    const std::string l = lower(std::string(url.substr(0, 8)));
    if (!l.starts_with("http://") && !l.starts_with("https://")) return "";
    // The bytes are read as unsigned so that those of non-ASCII characters do not compare as less
    // than a blank. One bad character rejects the whole address; nothing is repaired. "&" is let
    // through, so callers still escape the result for the attribute.
    for (unsigned char ch : url) {
        if (ch <= ' ' || ch == '"' || ch == '\'' || ch == '<' || ch == '>' || ch == '\\' || ch == '`') return "";
    }
    return std::string(url);
}

std::vector<std::string> otherMentionedUsers(const QMBRMessage& message) {
    std::vector<std::string> out;
    // When the tweet is no reply this is just "@", which equals no match, so nobody is left out.
    // In a reply to bob, "@bob @amy @bob" gives only "@amy". The comparison is case-sensitive.
    const std::string replied = std::string("@").append(message.in_reply_to_screen_name());
    for (auto& m : matches(mentionRegex(), message.text())) {
        if (m == replied || std::find(out.begin(), out.end(), m) != out.end()) continue;
        out.push_back(std::move(m));
    }
    return out;
}

namespace {

// The source application's link markup reduced to one https anchor: its address and its name, both
// escaped. "" when it names no usable address.
std::string sourceAnchor(const std::string& sourceLink, const std::string& sourceName) {
    auto href = kit::posix::match(sourceLink, "href=[\"']([^\"']*)[\"']");
    if (!href || href->empty()) return "";
    // Entities are resolved before the check, so a quote written as an entity is seen by
    // safeHttpUrl. It also keeps "&amp;" from being escaped a second time when the anchor is
    // built.
    std::string url = NSStringUtils::unescapeHTML((*href)[0]);
    if (lower(url).starts_with("http://")) url = "https://" + url.substr(7);
    url = safeHttpUrl(url);
    if (url.empty()) return "";
    std::string name = sourceName;
    // The text inside the markup is preferred, then the passed source name, then the address, so
    // the anchor is not left without text.
    if (auto inner = kit::posix::match(sourceLink, ">([^<]*)<"); inner && !inner->empty() && !(*inner)[0].empty()) {
        name = NSStringUtils::unescapeHTML((*inner)[0]);
    }
    if (name.empty()) name = url;
    return "<a href='" + escape(url) + "'>" + escape(name) + "</a>";
}

}  // namespace

std::string generateFooter(const QMBRMessage& message, const std::string& rtScreenName, bool plain) {
    const auto others = otherMentionedUsers(message);
    const auto ts = message.timestamp();
    std::string time;
    const std::string anchor = plain ? "" : sourceAnchor(message.sourceLink(), message.source());
    // Three forms follow: a time that is itself a link plus the source's anchor, a time plus the
    // source's bare name, or a time alone in the other date style. Plain text skips the first form
    // even when a source link is present.
    if (!plain && !message.sourceLink().empty()) {
        // When the markup gave no usable address, the source is still named, just without a link.
        const std::string via = !anchor.empty() ? anchor : escape(message.source());
        time = "<a href='http://CorvanaParser/StatusOnTwitter/' class='timestamp' style='-webkit-touch-callout:none;'>" +
               (ts ? escape(QMBRExtended::descriptionWithDateAndTimeStyle(*ts)) : std::string()) + "</a>";
        if (!via.empty()) time += " via " + via;
    } else if (!message.source().empty()) {
        const std::string when = ts ? QMBRExtended::descriptionWithDateAndTimeStyle(*ts) : "";
        time = plain ? when + " via " + message.source() : escape(when) + " via " + escape(message.source());
    } else {
        const std::string when = ts ? QMBRExtended::descriptionWithTwitterStyle(*ts) : "";
        time = plain ? when : escape(when);
    }
    std::string footer = (plain ? "\n" : "<br />") + time;

    if (!message.tl().empty()) {
        if (plain) {
            // Plain text carries no address, so the name is added whenever one is set; the HTML
            // form needs an address that passes safeHttpUrl.
            footer += " from TwitLonger";
        } else if (const std::string tl = safeHttpUrl(message.tl()); !tl.empty()) {
            footer += " from <a href='" + escape(tl) + "#force' style='-webkit-touch-callout:none;'>TwitLonger</a>";
        }
    }

    if (!message.in_reply_to_status_id().empty()) {
        std::string joined;
        // The names still carry their "@", unlike the replied-to name, which gets one below. A
        // reply to bob that also mentions amy and cat reads "in reply to @bob and @amy, @cat".
        for (const auto& o : others) joined += (joined.empty() ? "" : ", ") + (plain ? o : escape(o));
        const std::string to = plain ? message.in_reply_to_screen_name() : escape(message.in_reply_to_screen_name());
        const std::string line = others.empty() ? "in reply to @" + to : "in reply to @" + to + " and " + joined;
        if (plain) {
            footer += "\n    " + line;
        } else {
            footer +=
                "<br /><a href='http://CorvanaParser/MentionedUsers/' style='-webkit-touch-callout:none;'><img "
                "src='sm_reply@2x.png'  style='margin-top:2px;' width='12' border='0' /></a> <a "
                "href='http://CorvanaParser/MentionedUsers/' style='-webkit-touch-callout:none;'>" +
                line + "</a>";
        }
    }

    if (!rtScreenName.empty()) {
        if (plain) {
            footer += "\n    retweeted by @" + rtScreenName;
        } else {
            // Two encodings for two places: escapeComponent fits the name into the link's path,
            // and escape then fits that into the single-quoted attribute. The visible name is
            // escaped only.
            const std::string path = escape(kit::url::escapeComponent(rtScreenName));
            const std::string name = escape(rtScreenName);
            footer += "\n<br /><a href='http://CorvanaParser/User/" + path +
                      "' style='-webkit-touch-callout:none;'><img src='retweet_icon@2x.png' title='Go to user' "
                      "width='14' height='8' border='0' /></a> retweeted by <a href='http://CorvanaParser/User/" +
                      path + "' style='-webkit-touch-callout:none;'>@" + name + "</a>";
        }
    }

    if (!message.lang().empty() && !message.isDeviceLanguage()) {
        footer += plain ? "\n\n" : "<br /><br />";
        footer +=
            "<a href='http://CorvanaParser/Translate/' style='-webkit-touch-callout:none;' "
            "class='translateLink'>Translate with Bing</a>";
    }
    return footer;
}

std::string counters(const QMBRMessage& message, const QMBRTweetShowPageSettings& settings) {
    // The counts are strings and are tested before they are formatted for display.
    const bool retweets = countTakesPart(message.retweetCount());
    const bool likes = countTakesPart(message.favoriteCount());
    const int n = int(retweets) + int(likes);
    if (n == 0) return "";
    const double w = settings.pageWidth;
    // Rounding down keeps the columns together from being wider than the page, so that they fit
    // side by side: a width of 301 with two counts gives 150 each, one count alone gets 301.
    const float column = static_cast<float>(std::floor(w / n));
    std::string out = cformat("<div class='counterButtons' style='margin-top:15px; width:%f; text-align:center'>", w);
    auto column_ = [&](const char* path, const char* label, const std::string& count) {
        // The c_str() pointers come from temporaries that live until the end of this full
        // statement, long enough for the formatting. Moving one into a variable of its own would
        // leave it dangling.
        out += cformat(
            "<div style='float:left; width:%fpx; text-align:center'><a href='http://CorvanaParser/%s/' "
            "style='color:%s'><span style='font-size:%dpx;'>%s</span><br />%s</a></div>",
            double(column), path, settings.colors.text.c_str(), int(settings.textSize - 6), label,
            escape(QMBRNumberUtils::commaSeparatedNumberFormatter(count)).c_str());
    };
    if (retweets) column_("RetweetCount", "Retweets", message.retweetCount());
    if (likes) column_("FavoriteCount", "Likes", message.favoriteCount());
    return out + "</div>";
}

std::string quotedBox(const QMBRMessage& message, const QMBRTweetShowPageSettings& settings) {
    const auto qt = message.qt();
    // A tweet with media of its own shows no quoted box, even when it quotes one.
    if (!settings.quotedTweets || !message.embeddedStatusId() || !qt || !message.media().empty()) return "";
    if (qt->text().empty() || qt->text() == "(null)") return "";
    // Escaping comes before the line breaks are turned into tags; the other way round, the "<br
    // />" would be escaped and shown as text.
    std::string quoted = escape(settings.showHiddenMetadata ? qt->text() : qt->textDisplay());
    replaceAll(quoted, "\n", "<br />");
    const auto& c = settings.colors;
    const std::string head = "<a style='color:" + c.text +
                             "' href='http://CorvanaParser/GoEmbedded/'><div style='margin:15px; padding:5px; "
                             "font-size:90%; background-color:" +
                             c.quoteBackground + "; cursor: pointer; border-radius: 5px;' dir='auto'>";
    // An unusable address gives no image rather than one that loads the page itself.
    std::string image;
    // The presence of media alone decides the branch: a quoted tweet whose first media address is
    // unusable gets no image, and does not fall back to the profile picture.
    if (!qt->media().empty()) {
        if (const std::string src = safeHttpUrl(qt->media().front()); !src.empty()) {
            image = "<img src='" + escape(src) +
                    "' style='float:left;width:72px;margin-right:5px; margin-top:2px;border-radius:5px'/>";
        }
    } else if (const std::string src = safeHttpUrl(qt->profile_image_url()); !src.empty()) {
        // A radius of 16 is half of the 32 pixel side, so avatar style 1 gives a circle; other
        // styles give slightly rounded corners.
        image = "<img src='" + escape(src) +
                "' style='float:left;width:32px;height:32px;margin-right:5px; margin-top:2px;border-radius:" +
                (settings.avatarStyle == 1 ? "16" : "5") + "px'/>";
    }
    return head + image + "<strong style='font-weight:bold; color:" + c.quoteName + ";'>@" + escape(qt->screenName()) +
           "</strong><br /><span style='color:#9d9d9d;'>" + quoted + "</span></div></a>";
}

std::string htmlForTweet(const QMBRMessage& message, const std::string& rtScreenName,
                         const QMBRTweetShowPageSettings& settings) {
    const auto& c = settings.colors;
    // Escaped first and broken into lines after, as in quotedBox. The setting chooses between the
    // full text and the display text here too.
    std::string text = escape(settings.showHiddenMetadata ? message.text() : message.textDisplay());
    replaceAll(text, "\n", "<br />");
    const std::string font = escape(settings.cssName);
    std::string doc;
    doc.reserve(2048 + text.size());
    // The script's address is relative, like those of the footer's images, so the document has to
    // be loaded with a base address under which these files are found.
    doc += "<html><head><title></title><script src='jsparser.js'></script>";
    doc += "<meta name=\"viewport\" content=\"width=device-width; initial-scale=1.0;\">  ";
    doc += "<style type=\"text/css\">";
    const std::string size = std::to_string(settings.textSize);
    // The footer is 6 smaller than the text: 12 for the default text size of 18.
    const std::string footerSize = std::to_string(settings.textSize - 6);
    // A word wider than the page (a long link, a run of letters) breaks where it must, as the rows
    // break it, instead of running off the page's right edge.
    doc += "body, html{ color:" + c.text + "; font-family:'" + font + "'; font-size:" + size +
           "px; text-shadow: #" + c.shadow +
           " 0 1px 1px; height:100%; background-color:transparent; padding:0%; margin:0%; overflow-wrap:break-word; "
           "word-wrap:break-word;} a { text-decoration:none; "
           "color:" + c.link + " } div.footer { color:" + c.text + "; font-family:" + font + "; font-size:" + footerSize +
           "px; text-shadow: #" + c.shadow + " 0 1px 1px; margin-top:5px; } .timestamp { text-decoration:none; color:" +
           c.text + "; }";
    // The embeddedStatus element is written even when quotedBox returns "", so its id exists on
    // every page.
    doc += "</style></head><body onload='parseStuff();'><div id='tweetStatus' style='color:" + c.text +
           "' dir='auto'>" + text + "</div><div id='embeddedStatus' style='color:" + c.text + "'>" +
           quotedBox(message, settings) + "</div><div class='footer' style='color:" + c.text + "'>" +
           generateFooter(message, rtScreenName, false) + "</div>" + counters(message, settings) + "</body></html>";
    return doc;
}

// `stored` asks for the original text, and an empty original falls back to the current text.
// Tokens come in groups: the http links, then one pair token per mention, then one profile token
// per mention. Repeats are kept, so a user mentioned twice gets four tokens.
std::vector<QMBRURLPair2> parseToken(const QMBRMessage& message, bool stored) {
    const std::string source = stored && !message.textOriginal().empty() ? message.textOriginal() : message.text();
    std::vector<QMBRURLPair2> out;
    for (auto& m : matches(httpRegex(), source)) out.push_back(token(m, m));
    const auto mentions = matches(mentionRegex(), source);
    for (const auto& m : mentions) {
        // For a tweet by amy that mentions "@bob" the label is "amy + bob" and the address stays
        // empty. Cutting one character is right because each match starts with "@".
        out.push_back(token(message.screenName() + " + " + m.substr(1), {}, m.substr(1)));
    }
    for (const auto& m : mentions) {
        // Here the url field holds the mention with its "@", not a web address, so code that reads
        // it must not assume a link.
        out.push_back(token(m.substr(1) + "'s profile", m, m.substr(1)));
    }
    return out;
}

// The http links come first and the https links after them, whatever their order in the text.
// findPreview relies on the stored and the shown list being built by this same rule.
std::vector<QMBRURLPair2> parseTokenAdv(const QMBRMessage& message, bool stored) {
    const std::string source = stored && !message.textOriginal().empty() ? message.textOriginal() : message.text();
    std::vector<QMBRURLPair2> out;
    auto clean = [](const std::string& link) {
        // An address that cannot be decoded is used as it stands. Decoding can bring a double
        // quote in ("%22"), which the pattern itself would have stopped at, so quotes are removed
        // only afterwards, the curly ones included.
        std::string s = kit::url::percentDecode(link).value_or(link);
        replaceAll(s, "\"", "");
        replaceAll(s, "\xE2\x80\x9D", "");
        replaceAll(s, "\xE2\x80\x9C", "");
        return s;
    };
    const std::string httpShort = longTweetShortPrefix("http");
    for (const auto& m : matches(httpRegex(), source)) {
        // The prefix is looked for anywhere in the link, so a link that carries a long-tweet short
        // link inside it is left out as well.
        if (lower(m).find(httpShort) != std::string::npos) continue;
        const std::string s = clean(m);
        out.push_back(token(s, s));
    }
    const std::string httpsShort = longTweetShortPrefix("https");
    for (const auto& m : matches(httpsRegex(), source)) {
        const std::string s = clean(m);
        if (lower(s).find(httpsShort) != std::string::npos) continue;
        out.push_back(token(s, s));
    }
    return out;
}

QMBRTweetShowLinks makeLinks(const QMBRMessage& message, bool isReTweet) {
    QMBRTweetShowLinks l;
    // Both lists come from the same function and differ only in the text read, so that an index in
    // one stands for the same link in the other.
    l.linksOriginal = parseTokenAdv(message, true);
    l.linksDisplay = parseTokenAdv(message, false);
    // The flag is passed as a pointer to member, and the token carries only a label and that one
    // flag, with no address.
    auto flagged = [&](std::string text, bool QMBRURLPair2::*flag) {
        QMBRURLPair2 t = token(std::move(text));
        t.*flag = true;
        l.links.push_back(std::move(t));
    };
    if (!message.in_reply_to_status_id().empty()) {
        flagged("in reply to " + message.in_reply_to_screen_name(), &QMBRURLPair2::conversation);
    }
    if (!message.rtStatusId().empty()) {
        // The retweeted tweet may be absent although its id is set; the label then ends at the
        // "@".
        flagged("Retweet of @" + (message.rt() ? message.rt()->screenName() : std::string()), &QMBRURLPair2::retweet);
        flagged("Who Retweeted", &QMBRURLPair2::whoRetweet);
    }
    if (isReTweet) flagged("Who Retweeted", &QMBRURLPair2::whoRetweet);
    l.links.push_back(token("Recent tweets"));
    for (auto& t : parseToken(message, false)) l.links.push_back(std::move(t));
    const std::string geo = !message.geo().empty() ? message.geo() : message.geoCoord();
    // Coordinates win over a place name, which is used only when both coordinate fields are empty
    // and a place id is set. The token's geo field can therefore hold either form.
    const std::string place = geo.empty() && !message.placeId().empty() ? message.placeFullName() : geo;
    if (!geo.empty() || !message.placeId().empty()) {
        QMBRURLPair2 t = token("Location: " + place);
        t.geo = place;
        l.links.push_back(std::move(t));
    }
    return l;
}

namespace {

bool startsWithAny(const std::string& text, std::initializer_list<std::string> prefixes) {
    for (const auto& p : prefixes) {
        // rfind with position 0 tests only the start of the text, where find would search all of
        // it.
        if (text.rfind(p, 0) == 0) return true;
    }
    return false;
}

std::string withoutEllipsis(std::string text) {
    const std::string ellipsis = "\u2026";
    // The erase length is the string's byte size, since the character takes three bytes in UTF-8.
    // Each turn shortens the text, so the loop ends.
    for (size_t at; (at = text.find(ellipsis)) != std::string::npos;) text.erase(at, ellipsis.size());
    return text;
}

}  // namespace

QMBRTweetShowPreview findPreview(const QMBRTweetShowLinks& links) {
    // The lists can differ in length, for instance when one text holds fewer links, so the walk
    // stops at the shorter one.
    const size_t n = std::min(links.linksOriginal.size(), links.linksDisplay.size());
    const std::string picHost = QMBRLegacyPhotoLinks::host("twitter.photo");
    for (size_t i = 0; i < n; ++i) {
        const auto& stored = links.linksOriginal[i].url;
        const auto& shown = links.linksDisplay[i].url;
        // The scheme is tested on the stored address, the picture tests below on the shown one.
        // The first link to pass all of them wins and later ones are not looked at.
        if (stored.empty() || !startsWithAny(stored, {"http:", "https:"})) continue;
        if (QMBRLegacyPhotoLinks::isImage(shown)) continue;
        if (startsWithAny(shown, {"http://" + picHost, "https://" + picHost})) continue;
        return {QMBRTweetShowPreview::Kind::Web, withoutEllipsis(shown), stored};
    }
    // Only when no link qualified above, which every Vine or moment link does; kept for the
    // embeds a reader page cannot show.
    const std::string vine = kit::deployment::value("vine.web", "vine.co");
    // Lowered here and compared with a lowered stored address below, so letter case does not
    // matter for moments; the Vine test reads the shown form as it is.
    const std::string moments = lower(kit::deployment::value("twitter.webHost", "twitter.com")) + "/i/moments/";
    for (size_t i = 0; i < n; ++i) {
        const auto& stored = links.linksOriginal[i].url;
        const auto& shown = links.linksDisplay[i].url;
        if (!startsWithAny(stored, {"http", "https"}) || QMBRLegacyPhotoLinks::isImage(shown)) continue;
        if (startsWithAny(shown, {"http://" + vine, "https://" + vine})) {
            return {QMBRTweetShowPreview::Kind::Vine, withoutEllipsis(shown), stored};
        }
        if (startsWithAny(lower(stored), {"http://" + moments, "https://" + moments})) {
            return {QMBRTweetShowPreview::Kind::Moment, withoutEllipsis(shown), stored};
        }
    }
    // The default result has kind None and empty addresses, which is also what two empty lists
    // give.
    return {};
}

std::string readerPreviewUrl(const std::string& link, bool dark) {
    const std::string base = kit::deployment::value("corvana.readerBase", "https://reader.corvana.com");
    // The link is escaped as one component so that its own "&" and "?" stay inside the url
    // parameter and are not read as parameters of the reader's address.
    return base + "/read/index.php?forcetheme=true&theme=" + (dark ? "dark" : "light") +
           "&url=" + kit::url::escapeComponent(link);
}

}  // namespace QMBRTweetShowPage
