/*
 * Archives tweets and direct messages, rebuilds their links, and answers questions about them:
 * whose they are, whether they mention the account, whether they carry a photo or a quoted tweet.
 * One table pairs archive keys with members, and both coding directions visit it, choosing the
 * coder call by the member's type. After reading, the links are worked out again from the text.
 * finishedToSetProperties turns the ownership and mention tests into a single reply type, which
 * hilightUserReplyWithScreenName can later change to a mention.
 */
#include "model/QMBRMessage.h"

#include <array>
#include <charconv>
#include <variant>

#include "kit/components/LinkDetection.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Text.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRUser.h"

namespace {

// Special kinds that need more than a member pointer.
enum class Special { Timestamp, IconURL, Rt, Qt, Media, MediaDescriptions, RepliedUserCount };

}  // namespace

// The archive keys next to the fields they hold, in declaration order. Encoding and decoding both
// walk this one table.
struct QMBRMessage::ArchiveTable {
    using Field = std::variant<std::string QMBRMessage::*, std::optional<std::string> QMBRMessage::*,
                               bool QMBRMessage::*, int32_t QMBRMessage::*, int64_t QMBRMessage::*, Special>;
    // The variant's alternative tells the coding loops what type the member has. A new field of a
    // type already covered needs only a table row and a larger array size; a new Special needs a
    // case in both switches.
    struct Key {
        const char* key;
        Field field;
    };
    // The size must equal the number of rows. Too many rows fail to compile, while too few leave
    // entries with a null key, from which no std::string can be made.
    static const std::array<Key, 52>& table() {
        static const std::array<Key, 52> keys = {{
            {"statusId", &QMBRMessage::m_statusId},
            {"name", &QMBRMessage::m_name},
            {"screenName", &QMBRMessage::m_screenName},
            {"rtScreenName", &QMBRMessage::m_rtScreenName},
            {"rtStatusId", &QMBRMessage::m_rtStatusId},
            {"screenNameRecipient", &QMBRMessage::m_screenNameRecipient},
            {"geoEnabled", &QMBRMessage::m_geoEnabled},
            {"nsfw", &QMBRMessage::m_nsfw},
            {"geo", &QMBRMessage::m_geo},
            {"geoCoord", &QMBRMessage::m_geoCoord},
            {"placeName", &QMBRMessage::m_placeName},
            {"placeFullName", &QMBRMessage::m_placeFullName},
            {"placeCountry", &QMBRMessage::m_placeCountry},
            {"placeId", &QMBRMessage::m_placeId},
            {"verified", &QMBRMessage::m_verified},
            {"following", &QMBRMessage::m_following},
            {"text", &QMBRMessage::m_text},
            {"textOriginal", &QMBRMessage::m_textOriginal},
            {"textDisplay", &QMBRMessage::m_textDisplay},
            {"textOriginalDisplay", &QMBRMessage::m_textOriginalDisplay},
            {"location", &QMBRMessage::m_location},
            {"source", &QMBRMessage::m_source},
            {"sourceLink", &QMBRMessage::m_sourceLink},
            {"retweetCount", &QMBRMessage::m_retweetCount},
            {"favoriteCount", &QMBRMessage::m_favoriteCount},
            {"replyCount", &QMBRMessage::m_replyCount},
            {"userId", &QMBRMessage::m_userId},
            {"userIdRecipient", &QMBRMessage::m_userIdRecipient},
            {"in_reply_to_status_id", &QMBRMessage::m_in_reply_to_status_id},
            {"in_reply_to_screen_name", &QMBRMessage::m_in_reply_to_screen_name},
            {"timestamp", Special::Timestamp},
            {"replyType", &QMBRMessage::m_replyType},
            {"status", &QMBRMessage::m_status},
            {"favorited", &QMBRMessage::m_favorited},
            {"retweeted", &QMBRMessage::m_retweeted},
            {"iconURL", Special::IconURL},
            {"rt", Special::Rt},
            {"qt", Special::Qt},
            {"tl", &QMBRMessage::m_tl},
            {"tm", &QMBRMessage::m_tm},
            {"popularCount", &QMBRMessage::m_popularCount},
            {"media", Special::Media},
            {"mediaDescriptions", Special::MediaDescriptions},
            {"profile_image_url", &QMBRMessage::m_profile_image_url},
            {"video_url", &QMBRMessage::m_video_url},
            {"gif_thumbnail", &QMBRMessage::m_gif_thumbnail},
            {"video_thumbnail", &QMBRMessage::m_video_thumbnail},
            {"lang", &QMBRMessage::m_lang},
            {"containsImage", &QMBRMessage::m_containsImage},
            {"embeddedStatusId", &QMBRMessage::m_embeddedStatusId},
            {"replied_user_count", Special::RepliedUserCount},
            {"videoDuration", &QMBRMessage::m_videoDuration},
        }};
        return keys;
    }
};

namespace {

kit::Value stringList(const std::vector<std::string>& list) {
    kit::Value::Array a;
    a.reserve(list.size());
    for (const auto& s : list) a.emplace_back(s);
    return kit::Value(std::move(a));
}

// The strings of a stored list; entries of another kind are left out.
std::vector<std::string> stringsOf(const kit::Value& v) {
    std::vector<std::string> out;
    for (const auto& e : v.array()) {
        if (e.isString()) out.push_back(e.string());
    }
    return out;
}

// Works on single bytes, so each byte of a character beyond ASCII ends the name.
bool continuesScreenName(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "@name" at pos stands as a whole mention when the character after the name (if any) cannot continue
// a screen name, so "@annabel" is no mention of "anna".
bool wholeMentionAt(std::string_view text, size_t pos, size_t needleLength) {
    // In "hi @anna" the needle stands at 3 and is 5 long, so after is 8, the end of the text, and
    // the mention is whole.
    size_t after = pos + needleLength;
    return after >= text.size() || !continuesScreenName(text[after]);
}

// "@name", built by appending: GCC 12 warns falsely about `"@" + std::string` at -O3.
std::string mentionOf(std::string_view name) {
    std::string needle;
    needle.reserve(name.size() + 1);
    needle.push_back('@');
    needle.append(name);
    return needle;
}

bool startsWithMention(std::string_view text, std::string_view name) {
    // Without this an empty name would leave "@" alone as the needle, and a lone "@" would pass as
    // a mention.
    if (name.empty()) return false;
    const std::string needle = mentionOf(name);
    return text.starts_with(needle) && wholeMentionAt(text, 0, needle.size());
}

bool containsMention(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    const std::string needle = mentionOf(name);
    // A hit that runs on into a longer name does not end the search. In "@annabel @anna" the hit
    // at 0 is followed by "b", so the search goes on from 1 and finds the whole mention at 9.
    for (size_t pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + 1)) {
        if (wholeMentionAt(text, pos, needle.size())) return true;
    }
    return false;
}

// Makes a new user on each call and fills in only the screen name, name and avatar URL; the rest
// stays as init() left it.
std::shared_ptr<QMBRUser> userFrom(const QMBRMessage& m) {
    auto u = QMBRUser::init();
    u->setScreen_name(m.screenName());
    u->setName(m.name());
    u->setProfile_image_url(m.profile_image_url());
    return u;
}

}  // namespace

const std::vector<std::string>& QMBRMessage::archiveKeys() {
    // Collected from the table on the first call, in table order, so the list cannot drift from
    // what is really coded.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& e : ArchiveTable::table()) k.emplace_back(e.key);
        return k;
    }();
    return keys;
}

void QMBRMessage::encodeWithCoder(kit::Coder& coder) const {
    // A reference to this object, so nothing is duplicated.
    const QMBRMessage& copy = *this;
    for (const auto& k : ArchiveTable::table()) {
        // Held as a std::string so that the comparisons with "textDisplay" below compare
        // characters, not pointers.
        const std::string key = k.key;
        std::visit(
            [&](auto&& f) {
                using F = std::decay_t<decltype(f)>;
                // The branch is chosen at compile time for each alternative of the variant, so
                // every branch has to compile only for its own member type.
                if constexpr (std::is_same_v<F, Special>) {
                    switch (f) {
                        case Special::Timestamp: coder.encodeDate(copy.m_timestamp, key); break;
                        case Special::IconURL:
                            // Only the avatar's URL is stored, never the image; reading turns the
                            // URL back into a container.
                            if (copy.m_iconContainer && !copy.m_iconContainer->url().empty()) {
                                coder.encodeString(copy.m_iconContainer->url(), key);
                            }
                            break;
                        case Special::Rt: coder.encodeObject(copy.m_rt, key); break;
                        case Special::Qt: coder.encodeObject(copy.m_qt, key); break;
                        case Special::Media: coder.encodeValue(stringList(copy.m_media), key); break;
                        case Special::MediaDescriptions:
                            coder.encodeValue(stringList(copy.m_mediaDescriptions), key);
                            break;
                        case Special::RepliedUserCount: coder.encodeInteger(copy.m_repliedUserCount, key); break;
                    }
                } else if constexpr (std::is_same_v<F, std::string QMBRMessage::*>) {
                    const std::string& s = copy.*f;
                    // The shown text is written even when empty: an absent "textDisplay" means an
                    // older file and would be filled from the full text on reading.
                    if (!s.empty() || key == "textDisplay" || key == "textOriginalDisplay") {
                        coder.encodeString(s, key);
                    }
                } else if constexpr (std::is_same_v<F, std::optional<std::string> QMBRMessage::*>) {
                    // An absent value writes no key, while a present but empty one is written, so
                    // the two can be told apart on reading.
                    if (copy.*f) coder.encodeString(*(copy.*f), key);
                } else if constexpr (std::is_same_v<F, bool QMBRMessage::*>) {
                    coder.encodeBool(copy.*f, key);
                } else if constexpr (std::is_same_v<F, int32_t QMBRMessage::*>) {
                    coder.encodeInt32(copy.*f, key);
                } else {
                    // What remains is the int64_t members. Another type added to the variant would
                    // land here too unless it gets a branch of its own.
                    coder.encodeInt64(copy.*f, key);
                }
            },
            k.field);
    }
}

// Walks the same table as encodeWithCoder, then repairs and derives what the archive lacks: the
// shown text of older files, and the links.
std::shared_ptr<QMBRMessage> QMBRMessage::initWithCoder(const kit::Decoder& d) {
    auto m = std::make_shared<QMBRMessage>();
    for (const auto& k : ArchiveTable::table()) {
        const std::string key = k.key;
        std::visit(
            [&](auto&& f) {
                using F = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<F, Special>) {
                    switch (f) {
                        case Special::Timestamp: m->m_timestamp = d.decodeDate(key); break;
                        case Special::IconURL:
                            if (auto url = d.decodeString(key); !url.empty()) {
                                m->m_iconContainer = QMBRIconContainer::sharedContainerForURL(url);
                            }
                            break;
                        case Special::Rt: m->m_rt = d.decodeObject<QMBRMessage>(key); break;
                        case Special::Qt: m->m_qt = d.decodeObject<QMBRMessage>(key); break;
                        case Special::Media: m->m_media = stringsOf(d.decodeValue(key)); break;
                        case Special::MediaDescriptions: m->m_mediaDescriptions = stringsOf(d.decodeValue(key)); break;
                        case Special::RepliedUserCount: {
                            int64_t n = d.decodeInteger(key);
                            // The archive holds a wide integer but the member has 32 bits. A count
                            // outside that range, such as 3000000000, becomes 0 instead of
                            // wrapping to a false number.
                            m->m_repliedUserCount = (n >= INT32_MIN && n <= INT32_MAX) ? int32_t(n) : 0;
                            break;
                        }
                    }
                } else if constexpr (std::is_same_v<F, std::string QMBRMessage::*>) {
                    (*m).*f = d.decodeString(key);
                } else if constexpr (std::is_same_v<F, std::optional<std::string> QMBRMessage::*>) {
                    (*m).*f = d.decodeOptionalString(key);
                } else if constexpr (std::is_same_v<F, bool QMBRMessage::*>) {
                    (*m).*f = d.decodeBool(key);
                } else if constexpr (std::is_same_v<F, int32_t QMBRMessage::*>) {
                    (*m).*f = d.decodeInt32(key);
                } else {
                    (*m).*f = d.decodeInt64(key);
                }
            },
            k.field);
    }
    // Files written before the shown text existed: show the full text.
    if (!d.containsValueForKey("textDisplay")) {
        m->m_textDisplay = m->m_text;
        m->m_textOriginalDisplay = m->m_textOriginal;
    }
    // Links have no archive key, so they must be rebuilt here. This comes last because it reads
    // the text, the retweeted tweet and the shown text that may have just been filled in.
    m->rebuildLinks();
    return m;
}

void QMBRMessage::rebuildLinks() {
    // With hidden metadata on, links are looked for in the full text, otherwise in the shown text,
    // so they fit what the reader sees.
    const bool hidden = QMBRConfiguration::instance().showHiddenMetadata();
    // A retweet shows the retweeted tweet. A wrapper whose retweeted tweet did not survive in the file
    // keeps its own media and text rather than losing both.
    const QMBRMessage* source = this;
    // Needs both the id and the object. With both present, this message's own media are replaced
    // by those of the retweeted tweet, and the links come from that tweet's text.
    if (!m_rtStatusId.empty() && m_rt) {
        m_media = m_rt->media();
        source = m_rt.get();
    }
    std::string text = source == this ? (hidden ? m_text : m_textDisplay)
                                       : (hidden ? source->text() : source->textDisplay());
    // Replaces the earlier links, so call this again after a change to the text, the retweeted
    // tweet or the hidden metadata setting.
    m_links = kit::linkdetection::twitterLinks(text);
}

void QMBRMessage::setIconForURL(const std::string&) { m_iconContainer = nullptr; }

// Supplies the current account's screen name; the overload taking the name does the work and does
// not touch the account.
void QMBRMessage::finishedToSetProperties(bool isDirectMessage) {
    finishedToSetProperties(isDirectMessage, QMBRAccount::sharedInstance().screenName());
}

// The tests run from the most specific to the loosest and the first match wins, which matters
// because they overlap. For the account "anna", her own "@anna test" is Mine, another user's
// "@Anna hi" is ReplyToMe and "hi @anna" is MentionsMe. A direct message stays one whatever its
// text says.
void QMBRMessage::finishedToSetProperties(bool isDirectMessage, const std::string& me) {
    int32_t type = ReplyTypeOther;
    if (isDirectMessage) {
        type = ReplyTypeDirectMessage;
    } else if (isMyUpdate(me)) {
        type = ReplyTypeMine;
    } else if (isReplyToMe(me)) {
        type = ReplyTypeReplyToMe;
    } else if (isProbablyReplyToMe(me)) {
        type = ReplyTypeMentionsMe;
    }
    setReplyType(type);
}

bool QMBRMessage::isMyUpdate() const { return isMyUpdate(QMBRAccount::sharedInstance().screenName()); }
bool QMBRMessage::isReplyToMe() const { return isReplyToMe(QMBRAccount::sharedInstance().screenName()); }
bool QMBRMessage::isProbablyReplyToMe() const {
    return isProbablyReplyToMe(QMBRAccount::sharedInstance().screenName());
}

bool QMBRMessage::isMyUpdate(const std::string& me) const {
    const std::string& mine = m_screenName;
    // Compares exactly, case included. The empty check stops a message without an author from
    // matching when no account name is set.
    return !mine.empty() && mine == me;
}

bool QMBRMessage::isReplyToMe(const std::string& me) const {
    const std::string& t = m_text;
    if (me.empty() || t.empty()) return false;
    // Both sides are lower-cased, so "@Anna" matches "anna". The mention must open the text: "hi
    // @anna" is no reply.
    return startsWithMention(kit::text::lowercase(t), kit::text::lowercase(me));
}

// Broader than isReplyToMe: a mention anywhere in the text counts, and so does a message whose
// rtScreenName is the account itself. That name is compared exactly, the text without regard to
// case.
bool QMBRMessage::isProbablyReplyToMe(const std::string& me) const {
    const std::string& t = m_text;
    if (me.empty() || t.empty()) return false;
    if (containsMention(kit::text::lowercase(t), kit::text::lowercase(me))) return true;
    return rtScreenName() == me;
}

void QMBRMessage::hilightUserReplyWithScreenName(const std::string& screenName) {
    const std::string me = QMBRAccount::sharedInstance().screenName();
    // The reply type is left alone when neither test holds. An empty account name is ruled out
    // first, as it would otherwise equal the empty rtScreenName of a message that has none.
    if (containsMention(text(), screenName) || (!me.empty() && rtScreenName() == me)) {
        setReplyType(ReplyTypeMentionsMe);
    }
}

// Gives true when either language is unknown, so a message without a language is not treated as
// foreign.
bool QMBRMessage::isDeviceLanguage() const {
    const auto preferred = kit::preferredLanguages();
    if (preferred.empty() || preferred.front().empty()) return true;
    const std::string l = lang();
    if (l.empty()) return true;
    // Only a prefix has to match, so a message in "en" fits a device set to "en-US". It does not
    // work the other way: "en-GB" does not fit a plain "en".
    return preferred.front().starts_with(l);
}

// Searches for links to known photo and video hosts. A retweet is judged by the retweeted tweet's
// text when that tweet is present, otherwise by its own. Instead of trying 17 searches over the
// whole text, it stops only at colons and compares hosts there.
bool QMBRMessage::containsPhoto() const {
    static constexpr std::array<std::string_view, 17> kPhotoHosts = {
        "http://twitpic.com",  "http://yfrog.com",    "http://instagr.am/p",   "http://instagram.com/p",
        "http://moby.to",      "http://img.ly",       "http://lockerz.com/s",  "http://plixi.com/p",
        "http://tweetphoto.com", "http://twitgoo.com", "http://picplz.com",    "http://flic.kr",
        "http://imgur.com",    "http://i.imgur.com",  "http://vine.co/v",      "http://youtu.be",
        "http://www.youtube.com/watch"};
    auto retweeted = rt();
    const std::string& t = (!rtStatusId().empty() && retweeted) ? retweeted->m_text : m_text;
    // The hosts are ASCII and all begin "http://". Of every character beyond ASCII only the Kelvin sign
    // lower-cases to an ASCII letter ("k"); the dotted capital I becomes "i" and a combining dot, which no
    // host can match across. So comparing ASCII letters without case, and that one sign as "k", finds what
    // a full Unicode lower-casing of the text would, without converting it.
    constexpr std::string_view kKelvin = "\xE2\x84\xAA";
    // Tells whether host, given in lower case, stands in the text from at onwards. The position is
    // passed by value, so advancing it does not disturb the caller, and a text that ends before
    // the host does is no match.
    auto hostAt = [&](size_t at, std::string_view host) {
        for (char want : host) {
            if (at >= t.size()) return false;
            char c = t[at];
            // The Kelvin sign takes three bytes in the text but stands for one letter of the host,
            // hence the step of 3.
            if (want == 'k' && std::string_view(t).substr(at, 3) == kKelvin) {
                at += 3;
                continue;
            }
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != want) return false;
            ++at;
        }
        return true;
    };
    // Each host follows a "http" before a ':' (rare in tweets outside links).
    for (size_t colon = t.find(':', 4); colon != std::string::npos; colon = t.find(':', colon + 1)) {
        const size_t at = colon - 4;
        if (!hostAt(at, "http://")) continue;
        for (auto host : kPhotoHosts) {
            if (hostAt(colon + 3, host.substr(7))) return true;
        }
    }
    return false;
}

bool QMBRMessage::containsEmbeddedTweet() const {
    auto quoted = qt();
    // The id and the quoted tweet must both be present; the id alone cannot be shown.
    if (!embeddedStatusId() || !quoted) return false;
    const std::string t = quoted->text();
    // A quoted tweet whose text is empty or the literal "(null)" counts as having nothing to show.
    return !t.empty() && t != "(null)";
}

std::shared_ptr<QMBRUser> QMBRMessage::userFromStatus() const { return userFrom(*this); }

std::shared_ptr<QMBRUser> QMBRMessage::userFromRetweet() const {
    auto retweeted = rt();
    // Returns null unless both the retweeted id and the tweet itself are there, so callers must
    // check the result.
    if (rtStatusId().empty() || !retweeted) return nullptr;
    return userFrom(*retweeted);
}

std::shared_ptr<QMBRUser> QMBRMessage::userFromQuotedTweet() const {
    auto quoted = qt();
    auto id = embeddedStatusId();
    // Here an id that is present but empty counts as missing.
    if (!id || id->empty() || !quoted) return nullptr;
    return userFrom(*quoted);
}

void QMBRMessage::loadMedia() {
    m_media.clear();
    m_mediaDescriptions.clear();
}

bool QMBRMessage::isEqual(const QMBRMessage& other) const {
    const std::string a = statusId();
    // Identity rests on the status id alone, whatever the other fields hold. A message without an
    // id equals nothing, not even itself.
    if (a.empty()) return false;
    return a == other.statusId();
}

bool QMBRMessage::isPopular() const {
    if (!m_popularCount) return false;
    int64_t value = 0;
    // Reads the leading digits and ignores the rest, so "100+" counts as 100. Text without a
    // leading number, or a number too large for 64 bits, leaves value at 0, which means not
    // popular.
    std::from_chars(m_popularCount->data(), m_popularCount->data() + m_popularCount->size(), value);
    return value != 0;
}
