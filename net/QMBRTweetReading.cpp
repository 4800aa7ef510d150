#include "net/QMBRTweetReading.h"

#include <algorithm>

#include "kit/foundation/Text.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRMessage.h"
#include "net/QMBRShortLinks.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterJSONReading.h"

using kit::JsonValue;
using namespace QMBRJSONReading;

namespace QMBRTweetReading {
namespace {

// Fewer UTF-16 units than this after the end of the display range means the range hides nothing worth
// hiding (the hidden tail is a media or quote link), so the text keeps its end.
constexpr size_t kMinimumHiddenTail = 13;

// The members of a link or media entity that the reader looks at, found in one walk over the entity.
enum EntityKey : size_t {
    kUrl,
    kDisplayUrl,
    kExpandedUrl,
    kIndices,
    kMediaUrlHttps,
    kType,
    kExtAltText,
    kVideoInfo,
    kEntityKeys
};
const MemberTable<kEntityKeys> kEntityTable(
    {"url", "display_url", "expanded_url", "indices", "media_url_https", "type", "ext_alt_text", "video_info"});
using EntityMembers = std::array<JsonValue, kEntityKeys>;

LinkEntity linkEntityOf(const EntityMembers& f, bool unescapeUrl) {
    LinkEntity e;
    if (auto u = f[kUrl].getString()) e.url = unescapeUrl ? unescaped(*u) : std::string(*u);
    if (auto d = f[kDisplayUrl].getString()) {
        std::string shown = unescaped(*d);
        e.display = d->find("http://") == std::string_view::npos ? "http://" + shown : std::move(shown);
    }
    if (auto x = f[kExpandedUrl].getString()) e.expanded = unescaped(*x);
    if (JsonValue first = f[kIndices].at(0); first.isInt() || first.isUInt()) {
        if (auto i = first.getInt64(); i && *i >= 0) e.at = size_t(*i);
    }
    return e;
}

std::string firstVariant(JsonValue videoInfo, bool (*acceptable)(const std::string&)) {
    JsonValue variants = videoInfo["variants"];
    for (JsonValue v : variants.elements()) {
        auto url = v["url"].getString();
        auto type = v["content_type"].getString();
        if (!url || !type) continue;
        if (acceptable(asciiLowercase(*type))) return std::string(*url);
    }
    return {};
}

bool isStreamOrMp4(const std::string& t) { return t == "application/x-mpegurl" || t == "video/mp4"; }
bool isMp4(const std::string& t) { return t == "video/mp4"; }
bool isStream(const std::string& t) { return t == "application/x-mpegurl"; }

// Whether the text with its ASCII letters lowered contains `needle` (as written), without making the
// lowered copy.
bool loweredContains(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    // Every needle here starts with "://", which lowering leaves alone: jump from one ':' to the next.
    const bool jump = lower(needle[0]) == needle[0] && !(needle[0] >= 'a' && needle[0] <= 'z');
    for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
        if (jump) {
            at = text.find(needle[0], at);
            if (at == std::string_view::npos || at + needle.size() > text.size()) return false;
        } else if (lower(text[at]) != needle[0]) {
            continue;
        }
        size_t i = 1;
        while (i < needle.size() && lower(text[at + i]) == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

bool isVideoLink(std::string_view address) {
    for (const char* host : {"://youtu.be/", "://www.youtube.com/", "://youtube.com/", "://m.youtube.com/"})
        if (loweredContains(address, host)) return true;
    return false;
}

bool isInstagramPost(std::string_view address) {
    return loweredContains(address, "://instagram.com/p/") || loweredContains(address, "://www.instagram.com/p/");
}

}  // namespace

LinkEntity linkEntity(JsonValue item, bool unescapeUrl) { return linkEntityOf(kEntityTable.read(item), unescapeUrl); }

// The range counts code points, as the service does: an emoji or any other character beyond the Basic
// Multilingual Plane is one there and two UTF-16 units here, and a combining mark is one in both.
// Converting the ends exactly keeps every character whole.
Displayed displayedPart(std::string_view full, int64_t start, int64_t end) {
    const size_t endByte = end >= 0 ? byteOffsetOfCodePoint(full, uint64_t(end)) : full.size();
    if (start == 0 && end >= 0 && endByte == full.size()) return {full, 0};
    std::string_view shown = full;
    if (end >= 0 && kit::utf16::length(std::string_view(full).substr(endByte)) >= kMinimumHiddenTail)
        shown = shown.substr(0, endByte);
    size_t trimmed = 0;
    if (start >= 1) {
        const size_t startByte = byteOffsetOfCodePoint(shown, uint64_t(start));
        if (startByte < shown.size()) {
            shown.remove_prefix(startByte);
            trimmed = size_t(start);
        }
    }
    return {shown, trimmed};
}

bool hasExtendedMedia(JsonValue extendedEntities) {
    JsonValue media = extendedEntities["media"];
    if (!media.isArray()) return false;
    for (JsonValue item : media.elements()) {
        if (item.isObject()) return true;
    }
    return false;
}

void takeRetweetedMedia(QMBRMessage& wrapper, const QMBRMessage& retweeted, bool photosLoaded) {
    if (photosLoaded) wrapper.setMedia(retweeted.media());
    if (retweeted.video_thumbnail().empty() && retweeted.gif_thumbnail().empty()) return;
    wrapper.setVideo_thumbnail(retweeted.video_thumbnail());
    wrapper.setGif_thumbnail(retweeted.gif_thumbnail());
    wrapper.setVideo_url(retweeted.video_url());
    wrapper.setVideoDuration(retweeted.videoDuration());
}

void readMedia(JsonValue list, bool extended, const MediaRules& rules, Media& m, std::vector<LinkEntity>& links,
               bool linksOnly) {
    for (JsonValue item : list.elements()) {
        if (!item.isObject()) continue;
        const EntityMembers f = kEntityTable.read(item);
        links.push_back(linkEntityOf(f, false));
        m.loaded = true;
        if (linksOnly) continue;
        auto mediaUrl = f[kMediaUrlHttps].getString();
        auto type = f[kType].getString();
        if (!mediaUrl || !type) continue;
        if (!extended && !rules.compactListReadsVideos && *type != "photo") continue;
        std::string address = unescaped(*mediaUrl);
        if (*type == "photo") {
            if (!extended) {
                m.photos.push_back(std::move(address));
            } else {
                // Alt texts line up with the photos by index: one description per extended photo.
                if (std::find(m.photos.begin(), m.photos.end(), address) == m.photos.end())
                    m.photos.push_back(std::move(address));
                if (rules.altTexts) m.descriptions.emplace_back(f[kExtAltText].getStringOrDefault());
            }
        } else if (*type == "video") {
            m.videoThumbnail = std::move(address);
            if (auto ms = int64Value(f[kVideoInfo]["duration_millis"])) m.videoDuration = ms;
            // The compact list offers MP4 as well; the extended one is asked for the stream only.
            if (std::string v = firstVariant(f[kVideoInfo], extended ? isStream : isStreamOrMp4); !v.empty()) m.videoUrl = v;
        } else if (*type == "animated_gif") {
            if (extended) m.gifThumbnail = std::move(address);
            else m.videoThumbnail = std::move(address);
            if (std::string v = firstVariant(f[kVideoInfo], isMp4); !v.empty()) m.videoUrl = v;
        }
    }
}

void rewriteLinks(Texts& t, std::vector<LinkEntity> links, const std::string& webHost, const RewriteRules& rules) {
    std::vector<QMBRShortLinks::Edit> shown, original;
    shown.reserve(links.size());
    std::string moments = "://";
    moments.append(webHost).append("/i/moments");
    std::string webPrefix = "https://";
    webPrefix.append(webHost).append("/");
    // The entities are spent here: their texts move into the edits.
    for (LinkEntity& link : links) {
        if (!link.url || link.url->empty()) continue;
        const bool hasDisplay = link.display && !link.display->empty();
        const bool hasExpanded = link.expanded && !link.expanded->empty();
        if (!hasDisplay && !hasExpanded) continue;
        const bool video = hasExpanded && isVideoLink(*link.expanded);
        const bool instagram = hasExpanded && isInstagramPost(*link.expanded);
        auto show = [&](std::string by) { shown.push_back({std::move(*link.url), std::move(by), link.at}); };
        if (hasDisplay && link.display->find(QMBRTwitterJSONParser::kPhotoShortLinkHost) != std::string::npos) {
            if (video || (instagram && rules.instagramForPhotoLinks)) show(std::move(*link.expanded));
            else show(std::move(*link.display));
        } else if (!hasExpanded) {
            // Nothing to show in its place: the text keeps the short link.
            continue;
        } else if (!hasDisplay || video) {
            show(std::move(*link.expanded));
        } else if (instagram) {
            show(QMBRShortLinks::replaceAll(*link.expanded, "https://", "http://"));
        } else if (loweredContains(*link.expanded, moments) ||
                   (link.expanded->find(webPrefix) != std::string::npos &&
                    link.expanded->find("/timelines/") != std::string::npos)) {
            original.push_back({*link.url, std::move(*link.expanded), link.at});
            show(std::move(*link.display));
        } else {
            show(std::move(*link.display));
        }
    }
    // The display forms lack the front of the text: once the full forms are done, the entities' places
    // move back by as much.
    auto toDisplay = [&](std::vector<QMBRShortLinks::Edit>& edits) {
        for (auto& e : edits) {
            if (e.at) e.at = *e.at >= t.displayStart ? std::optional(*e.at - t.displayStart) : std::nullopt;
        }
    };
    constexpr std::string_view secure = "https://youtu.be/", plain = "http://youtu.be/";
    static_assert(secure.substr(8, 8) == std::string_view(QMBRTwitterJSONParser::kYouTubeShortHost));
    t.text = QMBRShortLinks::apply(t.text, shown);
    replaceAll(t.text, secure, plain);
    if (!original.empty()) t.original = QMBRShortLinks::apply(t.original, original);
    toDisplay(shown);
    toDisplay(original);
    t.display = QMBRShortLinks::apply(t.display, shown);
    replaceAll(t.display, secure, plain);
    if (!original.empty()) t.originalDisplay = QMBRShortLinks::apply(t.originalDisplay, original);
}

std::optional<std::string> quotedStatusId(const std::string& expanded, const std::string& webHost,
                                          std::initializer_list<std::string_view> notQuotes) {
    // Whether "https://" + webHost + "/" occurs anywhere, without building it.
    bool onWebHost = false;
    for (size_t at = expanded.find("https://"); at != std::string::npos && !onWebHost;
         at = expanded.find("https://", at + 1)) {
        const std::string_view rest = std::string_view(expanded).substr(at + 8);
        onWebHost = rest.starts_with(webHost) && rest.substr(webHost.size()).starts_with('/');
    }
    if (!onWebHost) return std::nullopt;
    if (expanded.find("/status/") == std::string::npos || expanded.find("/i/status/") != std::string::npos)
        return std::nullopt;
    std::string last = expanded.substr(expanded.rfind('/') + 1);
    if (size_t q = last.find('?'); q != std::string::npos) last.resize(q);
    for (std::string_view id : notQuotes) {
        if (!id.empty() && last == id) return std::nullopt;
    }
    return last;
}

std::string avatarAddress(std::string address) {
    const auto& device = kit::DeviceInfo::current();
    if (device.screenWidth() * std::max(device.screenScale(), 1.0) > 320)
        replaceAll(address, "_normal.", "_bigger.");
    return address;
}

std::string sourceName(const std::string& anchor) {
    const size_t open = anchor.find("\">");
    const size_t close = anchor.rfind("</");
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return anchor;
    return anchor.substr(open + 2, close - open - 2);
}

}  // namespace QMBRTweetReading
