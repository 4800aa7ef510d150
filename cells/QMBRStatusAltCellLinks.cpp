// Links leaving a tweet row: a tap or hold on a link of the text, or a hold on the avatar, becomes
// a notification that the visible list screen routes.
#include <string_view>

#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/components/UriScanner.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Quote marks that the link detection can take into a URL when a tweet quotes one.
std::string withoutQuotes(const std::string& link) {
    // The encoded closing quote stands beside the literal marks because a link that could not be
    // percent-decoded arrives here as it was.
    static const std::string_view marks[] = {"%E2%80%9D", "\u201D", "\u201C", "\""};
    std::string out = link;
    for (const auto mark : marks) {
        std::string kept;
        size_t from = 0;
        // The search resumes behind the mark just cut, and a mark is dropped wherever it stands,
        // not just at the end of the link.
        for (size_t p = out.find(mark); p != std::string::npos; p = out.find(mark, from)) {
            kept.append(out, from, p - from);
            from = p + mark.size();
        }
        kept.append(out, from, std::string::npos);
        out = std::move(kept);
    }
    return out;
}

bool startsWithHttp(const std::string& link) { return link.rfind("http", 0) == 0; }

// A URL of a text as the text view makes it a link: without the sentence punctuation after it and
// without what follows its last ASCII character (the ellipsis that ends a cut display address). The
// view's links are compared with these, and a short link found with a full stop after it must not
// open with the full stop.
std::string asLinked(const std::string& url) {
    const auto links = kit::UriScanner::scan(std::string_view(url));
    // A string that does not begin with a link comes back unchanged, so callers can compare the
    // result without a separate failure case.
    if (links.empty() || links.front().range.location != 0) return url;
    return links.front().url;
}

}  // namespace

std::vector<std::string> QMBRStatusAltCell::urlsOfText(const std::string& text) {
    // The match runs to the next space or straight quote, so a full stop or a curly quote after a
    // URL stays in the result. Callers that compare with the text view's links pass the pieces
    // through asLinked as well.
    static const auto pattern = kit::Regex::compile("https?:\\/\\/[^[:space:]\"]+");
    std::vector<std::string> out;
    if (!pattern || text.empty()) return out;
    for (const auto& match : pattern->allMatches(text)) out.push_back(kit::utf16::substring(text, match.range()));
    return out;
}

bool QMBRStatusAltCell::isPhotoLink(const std::string& link) {
    return contains(kit::text::lowercase(link), QMBRLegacyPhotoLinks::host("twitter.photo"));
}

bool QMBRStatusAltCell::isYouTubeLink(const std::string& link) {
    const std::string lowered = kit::text::lowercase(link);
    const std::string web = QMBRLegacyPhotoLinks::host("youtube.web");
    // The scheme separator in front and the slash behind tie the match to a whole host, so a
    // longer host name that merely contains one of these does not count.
    std::string shortForm = "://", webForm = "://", mobileForm = "://m.";
    shortForm.append(QMBRLegacyPhotoLinks::host("youtube.short")).append("/");
    webForm.append(web).append("/");
    mobileForm.append(web).append("/");
    return contains(lowered, shortForm) || contains(lowered, webForm) || contains(lowered, mobileForm);
}

// Pairs the two texts by position: if the link is the second URL of the text, the answer is the
// second URL of textOriginal. A URL that occurs twice resolves to its first place. Without an
// original text, a match or a counterpart at that position the result is empty, and callers keep
// the link they had.
std::optional<std::string> QMBRStatusAltCell::shortLinkLookup(const std::string& link, const QMBRMessage& m) {
    const std::string original = m.textOriginal();
    if (original.empty()) return std::nullopt;
    const auto expanded = urlsOfText(m.text());
    const auto unexpanded = urlsOfText(original);
    for (size_t k = 0; k < expanded.size(); ++k) {
        if (expanded[k] != link && asLinked(expanded[k]) != link) continue;
        if (k < unexpanded.size()) return asLinked(unexpanded[k]);
        return std::nullopt;
    }
    return std::nullopt;
}

// Counts the link's place among the photo links of the text and takes the media entry at the same
// place. With photo links A and B, link B gives k = 1 and so media[1]; if media has one entry, B
// itself comes back.
std::string QMBRStatusAltCell::photoLinkLookup(const std::string& link, const QMBRMessage& m,
                                               const std::vector<std::string>& media) {
    std::vector<std::string> photos;
    for (const auto& url : urlsOfText(m.text()))
        if (isPhotoLink(url)) photos.push_back(url);
    // This return also keeps the size() - 1 below from wrapping round on an empty list.
    if (photos.empty()) return link;
    const std::string lowered = kit::text::lowercase(link);
    // A link that matches none of the photo links is treated as the last one.
    size_t k = photos.size() - 1;
    for (size_t i = 0; i < photos.size(); ++i) {
        if (kit::text::lowercase(photos[i]) == lowered) {
            k = i;
            break;
        }
    }
    return k < media.size() ? media[k] : link;
}

// For a retweet this is the inner tweet, whose text the links belong to. If the message names a
// retweeted id but has no inner tweet, the message itself stands in. Null means that the row has
// no status or no message.
std::shared_ptr<QMBRMessage> QMBRStatusAltCell::shownTweet() const {
    if (!m_status) return nullptr;
    auto m = m_status->message();
    if (m && !m->rtStatusId().empty()) {
        if (auto rt = m->rt()) return rt;
    }
    return m;
}

void QMBRStatusAltCell::textViewLinkTapped(HXCoreTextView&, const kit::MarkedLink& link) { fireVisitLink(link.url); }

void QMBRStatusAltCell::textViewLinkHeldRectInView(HXCoreTextView&, const kit::MarkedLink& link, kit::Rect rect,
                                                   kit::View& inView) {
    fireLinkRectInView(link.url, rect, inView);
}

void QMBRStatusAltCell::fireVisitLink(const std::string& link) {
    const auto message = m_status ? m_status->message() : nullptr;
    const auto shown = shownTweet();
    // A link that cannot be decoded goes on in its raw form.
    std::string L = kit::url::percentDecode(link).value_or(link);
    if (shown && !shown->textOriginal().empty() && startsWithHttp(L)) {
        const bool photo = isPhotoLink(L), image = isImage(L);
        if (!photo && !image) {
            L = shortLinkLookup(L, *shown).value_or(L);
        } else if (!isYouTubeLink(L)) {
            // Reading message here needs no check of its own: shown comes from the same status and
            // is null whenever that message is.
            if (photo) L = photoLinkLookup(L, *shown, message->media());
        } else if (auto counterpart = shortLinkLookup(L, *shown)) {
            // A video short link plays in the system's player, not in the app.
            kit::dispatch::toMain([url = *counterpart] { kit::Application::sharedApplication().openURL(url); });
            return;
        }
    }
    // The notification carries the row's own message, even where the link was looked up in the
    // retweeted tweet.
    kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kURLNotification,
                                                  HXCoreTextView::tapNotificationObject(withoutQuotes(L), message));
}

void QMBRStatusAltCell::fireLinkRectInView(const std::string& link, kit::Rect rect, kit::View& view) {
    const auto message = m_status ? m_status->message() : nullptr;
    const auto shown = shownTweet();
    std::string L = kit::url::percentDecode(link).value_or(link);
    if (shown && !shown->textOriginal().empty() && startsWithHttp(L)) {
        const bool photo = isPhotoLink(L), image = isImage(L);
        // Unlike a tap, a hold on a video link does not leave the app: the short form goes out
        // with the notification like that of an ordinary link.
        if (isYouTubeLink(L) || (!photo && !image)) {
            L = shortLinkLookup(L, *shown).value_or(L);
        } else if (photo) {
            L = photoLinkLookup(L, *shown, message->media());
        }
    }
    kit::NotificationCenter::defaultCenter().post(
        HXCoreTextView::kURLLongPressNotification,
        HXCoreTextView::holdNotificationObject(withoutQuotes(L), message, view.shared_from_this(), rect));
}

void QMBRStatusAltCell::iconButtonMenu(kit::GestureRecognizer& gesture) {
    // A hold passes through several states; acting on the first alone posts one notification per
    // hold.
    if (gesture.state() != kit::GestureState::Began) return;
    const auto shown = shownTweet();
    if (!shown) return;
    std::string link = "@";
    link.append(shown->screenName());
    kit::NotificationCenter::defaultCenter().post(HXCoreTextView::kURLLongPressNotification,
                                                  HXCoreTextView::tapNotificationObject(link, shown));
}
