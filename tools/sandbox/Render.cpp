#include "tools/sandbox/Render.h"

#include <ctime>

#include "tools/sandbox/Json.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace sandbox {

namespace {

bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Code points before each byte offset are counted as the text is walked.
size_t codePoints(std::string_view text, size_t endByte) {
    size_t n = 0;
    for (size_t i = 0; i < endByte && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string indices(std::string_view text, size_t from, size_t to) {
    return "[" + std::to_string(codePoints(text, from)) + "," + std::to_string(codePoints(text, to)) + "]";
}

std::string sizes(int w, int h) {
    auto size = [](int sw, int sh, const char* resize) {
        return json::Object().num("w", sw).num("h", sh).str("resize", resize).done();
    };
    auto fit = [&](int limit) {
        const double scale = std::min(1.0, double(limit) / std::max(w, h));
        return size(int(w * scale), int(h * scale), "fit");
    };
    return json::Object()
        .raw("thumb", size(150, 150, "crop"))
        .raw("small", fit(680))
        .raw("medium", fit(1200))
        .raw("large", fit(2048))
        .done();
}

}  // namespace

std::string Renderer::date(double seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S +0000 %Y", &tm);
    return buffer;
}

void Renderer::invalidateUsers() {
    std::lock_guard lock(m_lock);
    m_users.clear();
    m_records.clear();
    m_named.clear();
}

std::string Renderer::avatarUrl(int64_t userId) {
    const int64_t version = m_sandbox.store().scalar(
        "SELECT value FROM service_state WHERE service = 'profile' AND user_id = ? AND key = 'avatar'", {userId});
    return m_sandbox.base() + "/media/profile_images/" + std::to_string(userId) + "/" +
           (version > 0 ? std::to_string(version) + "/" : "") + "avatar_normal.png";
}

std::string Renderer::bannerUrl(int64_t userId) {
    const int64_t version = m_sandbox.store().scalar(
        "SELECT value FROM service_state WHERE service = 'profile' AND user_id = ? AND key = 'banner'", {userId}, 1);
    return m_sandbox.base() + "/media/profile_banners/" + std::to_string(userId) + "/" + std::to_string(version);
}

std::optional<User> Renderer::record(int64_t id) {
    {
        std::lock_guard lock(m_lock);
        auto it = m_records.find(id);
        if (it != m_records.end()) return it->second;
    }
    auto u = m_sandbox.store().user(id);
    std::lock_guard lock(m_lock);
    m_records[id] = u;
    return u;
}

std::optional<User> Renderer::recordNamed(const std::string& screenName) {
    std::string key = screenName;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    {
        std::lock_guard lock(m_lock);
        auto it = m_named.find(key);
        if (it != m_named.end()) return it->second;
    }
    auto u = m_sandbox.store().userByName(screenName);
    std::lock_guard lock(m_lock);
    m_named[key] = u;
    return u;
}

std::string Renderer::user(const User& u, int64_t viewer, const std::set<int64_t>* followingSet) {
    std::string out;
    userInto(out, u, viewer, followingSet);
    return out;
}

void Renderer::userInto(std::string& out, const User& u, int64_t viewer, const std::set<int64_t>* followingSet) {
    bool found = false;
    {
        std::lock_guard lock(m_lock);
        auto it = m_users.find(u.id);
        if (it != m_users.end()) {
            out += it->second;
            found = true;
        }
    }
    if (!found) {
        std::string cached;
        const std::string media = m_sandbox.base() + "/media";
        const std::string avatar = avatarUrl(u.id);
        std::string urlEntities = "{\"urls\":[]}";
        if (!u.url.empty()) {
            urlEntities = "{\"urls\":[" +
                          json::Object()
                              .str("url", u.url)
                              .str("expanded_url", u.url)
                              .str("display_url", u.url.substr(u.url.find("//") + 2))
                              .raw("indices", "[0," + std::to_string(codePoints(u.url, u.url.size())) + "]")
                              .done() +
                          "]}";
        }
        const std::string description = withShortLinks(u.description);
        std::string descriptionEntities = entities(description);
        std::string descriptionUrls = descriptionEntities.substr(descriptionEntities.find("\"urls\":") + 7);
        descriptionUrls.pop_back();
        json::Object o;
        o.id("id", u.id)
            .str("name", u.name)
            .str("screen_name", u.screenName)
            .str("location", u.location)
            .str("description", description);
        if (u.url.empty()) o.null("url"); else o.str("url", u.url);
        o.raw("entities", "{\"url\":" + urlEntities + ",\"description\":{\"urls\":" + descriptionUrls + "}}")
            .boolean("protected", u.isProtected)
            .num("followers_count", u.followersCount)
            .num("friends_count", u.friendsCount)
            .num("listed_count", u.listedCount)
            .str("created_at", date(u.createdAt))
            .num("favourites_count", u.favouritesCount)
            .boolean("geo_enabled", true)
            .boolean("verified", u.verified)
            .num("statuses_count", u.statusesCount)
            .str("lang", "en")
            .str("profile_image_url", avatar)
            .str("profile_image_url_https", avatar)
            .str("profile_banner_url", bannerUrl(u.id))
            .str("profile_link_color", "1DA1F2")
            .boolean("default_profile", false)
            .boolean("default_profile_image", false);
        cached = o.done();
        cached.pop_back();
        out += cached;
        std::lock_guard lock(m_lock);
        m_users[u.id] = std::move(cached);
    }
    const bool following = viewer && viewer != u.id &&
                           (followingSet ? followingSet->count(u.id) > 0 : m_sandbox.store().follows(viewer, u.id));
    out += following ? ",\"following\":true" : ",\"following\":false";
    out += ",\"follow_request_sent\":false}";
}

std::string Renderer::userById(int64_t id, int64_t viewer) {
    auto u = m_sandbox.store().user(id);
    return u ? user(*u, viewer) : "null";
}

std::string Renderer::entities(const std::string& text) {
    std::string out;
    entitiesInto(out, text, nullptr);
    out += '}';
    return out;
}

void Renderer::entitiesInto(std::string& out, const std::string& text, const std::map<int64_t, Tweet>* known) {
    std::string hashtags, mentions, urls;  // each a list of objects, in the order of the text
    auto next = [](std::string& list) -> std::string& {
        if (!list.empty()) list += ',';
        return list;
    };
    const std::string shortPrefix = m_sandbox.shortLinkBase() + "/";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool boundary = i == 0 || !isWordByte(static_cast<unsigned char>(text[i - 1]));
        if ((c == '#' || c == '@') && boundary) {
            size_t end = i + 1;
            while (end < text.size() && isWordByte(static_cast<unsigned char>(text[end]))) ++end;
            if (end == i + 1) continue;
            const std::string word = text.substr(i + 1, end - i - 1);
            if (c == '#') {
                json::Object(next(hashtags)).str("text", word).raw("indices", indices(text, i, end)).close();
            } else if (auto u = recordNamed(word)) {
                json::Object(next(mentions))
                    .str("screen_name", u->screenName)
                    .str("name", u->name)
                    .id("id", u->id)
                    .raw("indices", indices(text, i, end))
                    .close();
            }
            i = end - 1;
        } else if (text.compare(i, 7, "http://") == 0 || text.compare(i, 8, "https://") == 0) {
            size_t end = text.find_first_of(" \n\t", i);
            if (end == std::string::npos) end = text.size();
            const std::string link = text.substr(i, end - i);
            std::string expanded = link;
            if (link.starts_with(shortPrefix) && link.size() > shortPrefix.size()) {
                const std::string code = link.substr(shortPrefix.size());
                if (code[0] == 'M') {  // the media link, described by the media entities instead
                    i = end - 1;
                    continue;
                }
                if (auto e = expandedShortLink(code, known)) expanded = *e;
            }
            std::string display = expanded.substr(expanded.find("//") + 2);
            if (display.starts_with("twitter.com/i/web/status/")) {
                display = display.substr(0, 26) + "\xE2\x80\xA6";
            } else if (display.size() > 26) {
                display = display.substr(0, 25) + "\xE2\x80\xA6";
            }
            json::Object(next(urls))
                .str("url", link)
                .str("expanded_url", expanded)
                .str("display_url", display)
                .raw("indices", indices(text, i, end))
                .close();
            i = end - 1;
        }
    }
    out += "{\"hashtags\":[";
    out += hashtags;
    out += "],\"symbols\":[],\"user_mentions\":[";
    out += mentions;
    out += "],\"urls\":[";
    out += urls;
    out += ']';
}

std::string Renderer::withShortLinks(std::string_view kept) const {
    constexpr std::string_view tco = "https://t.co/";
    const std::string prefix = m_sandbox.shortLinkBase() + "/";
    std::string out;
    out.reserve(kept.size());
    size_t from = 0;
    for (size_t at = kept.find(tco); at != std::string_view::npos; at = kept.find(tco, from)) {
        out.append(kept.substr(from, at - from)).append(prefix);
        from = at + tco.size();
    }
    out.append(kept.substr(from));
    return out;
}

std::optional<std::string> Renderer::expandedShortLink(const std::string& code, const std::map<int64_t, Tweet>* known) {
    if (code.size() < 2) return std::nullopt;
    const char kind = code[0];
    const std::string rest = code.substr(1);
    if (kind == 'L') return m_sandbox.base() + "/web/article/" + rest;
    // The link a shortened text ends with, to the whole tweet.
    if (kind == 'W') return "https://twitter.com/i/web/status/" + rest;
    if (kind != 'Q' && kind != 'M') return std::nullopt;
    const int64_t id = std::atoll(rest.c_str());
    std::optional<Tweet> t;
    if (auto it = known ? known->find(id) : std::map<int64_t, Tweet>::const_iterator(); known && it != known->end()) {
        t = it->second;
    } else {
        t = m_sandbox.store().tweet(id);
    }
    std::optional<User> author = t ? record(t->userId) : std::nullopt;
    if (kind == 'Q') return "https://twitter.com/" + (author ? author->screenName : std::string("i")) + "/status/" + rest;
    if (!t || !author || t->media.empty()) return std::nullopt;
    return "https://twitter.com/" + author->screenName + "/status/" + rest + "/" +
           (t->media.starts_with("photo:") || t->media.starts_with("upload:") ? "photo" : "video") + "/1";
}

std::string Renderer::media(const Tweet& t, const std::string& screenName, bool all) {
    // A seeded tweet's media never change (screen names do not either), so each is written once.
    // A posted tweet's are read each time: its uploads' alt text may still be set.
    if (t.media.starts_with("upload:")) return makeMedia(t, screenName, all);
    const auto key = std::make_pair(t.id, all);
    {
        std::lock_guard lock(m_lock);
        auto it = m_media.find(key);
        if (it != m_media.end() && it->second.first == t.media) return it->second.second;
    }
    std::string out = makeMedia(t, screenName, all);
    std::lock_guard lock(m_lock);
    m_media[key] = {t.media, out};
    return out;
}

std::string Renderer::makeMedia(const Tweet& t, const std::string& screenName, bool all) {
    const std::string base = m_sandbox.base() + "/media";
    const std::string id = std::to_string(t.id);
    const std::string link = m_sandbox.shortLinkBase() + "/M" + id;
    const std::string text = withShortLinks(t.text);
    const size_t at = text.find(link);
    const std::string where = at == std::string::npos ? "[0,0]" : indices(text, at, at + link.size());
    // One media entity; photos carry alt text (null when none was given), videos their variants.
    // The compact list shows a video or GIF by its thumbnail, typed as a photo; only the extended list
    // says what it is and carries its variants.
    auto item = [&](int64_t mediaId, const std::string& type, const std::string& image, int w, int h, int n,
                    const std::optional<std::string>& alt, const std::string& videoInfo) {
        const std::string shownType = all ? type : "photo";
        json::Object o;
        o.id("id", mediaId)
            .raw("indices", where)
            .str("media_url", image)
            .str("media_url_https", image)
            .str("url", link)
            .str("display_url", "pic.twitter.com/M" + id)
            .str("expanded_url", "https://twitter.com/" + screenName + "/status/" + id + "/" +
                                     (type == "photo" ? "photo" : "video") + "/" + std::to_string(n))
            .str("type", shownType)
            .raw("sizes", sizes(w, h))
            .raw("original_info", json::Object().num("width", w).num("height", h).done());
        if (type == "photo") {
            if (alt) o.str("ext_alt_text", *alt); else o.null("ext_alt_text");
        }
        if (!videoInfo.empty() && all) o.raw("video_info", videoInfo);
        return o.done();
    };
    auto generated = [](int n) { return std::optional<std::string>("Generated picture " + std::to_string(n)); };
    std::vector<std::string> items;
    if (t.media.starts_with("photo:")) {
        const int count = std::atoi(t.media.c_str() + 6);
        for (int i = 0; i < count && (all || i == 0); ++i) {
            items.push_back(item(t.id + i + 1, "photo", base + "/photo/" + id + "_" + std::to_string(i) + ".jpg",
                                 1200 - 200 * (i % 2), 900, i + 1, generated(i + 1), ""));
        }
    } else if (t.media == "gif") {
        const std::string info =
            "{\"aspect_ratio\":[4,3],\"variants\":[" +
            json::Object().num("bitrate", 0).str("content_type", "video/mp4").str("url", base + "/tweet_video/" + id + ".mp4").done() +
            "]}";
        items.push_back(item(t.id + 1, "animated_gif", base + "/tweet_video_thumb/" + id + ".jpg", 480, 360, 1, {}, info));
    } else if (t.media == "video") {
        const std::string info =
            "{\"aspect_ratio\":[16,9],\"duration_millis\":4000,\"variants\":[" +
            json::Object().num("bitrate", 832000).str("content_type", "video/mp4").str("url", base + "/ext_tw_video/" + id + "/640x360.mp4").done() +
            "," + json::Object().str("content_type", "application/x-mpegURL").str("url", base + "/ext_tw_video/" + id + "/pl.m3u8").done() +
            "," + json::Object().num("bitrate", 2176000).str("content_type", "video/mp4").str("url", base + "/ext_tw_video/" + id + "/1280x720.mp4").done() +
            "]}";
        items.push_back(item(t.id + 1, "video", base + "/ext_tw_video_thumb/" + id + ".jpg", 1280, 720, 1, {}, info));
    } else if (t.media.starts_with("upload:")) {
        std::string ids = t.media.substr(7);
        int n = 0;
        for (size_t start = 0; start < ids.size() && (all || n == 0);) {
            size_t comma = ids.find(',', start);
            if (comma == std::string::npos) comma = ids.size();
            const std::string mediaId = ids.substr(start, comma - start);
            start = comma + 1;
            ++n;
            // What was uploaded decides how it shows: a video, a GIF that loops, or a photo with the
            // alt text its poster gave.
            auto rows = m_sandbox.store().rows("SELECT media_type, category, alt_text FROM uploads WHERE id = ?",
                                               {std::atoll(mediaId.c_str())});
            const std::string type = rows.empty() ? "" : rows[0][0];
            const std::string category = rows.empty() ? "" : rows[0][1];
            const bool video = type.starts_with("video/") || category == "tweet_video" || category == "amplify_video";
            const bool gif = !video && type == "image/gif" && category == "tweet_gif";
            if (!video && !gif) {
                std::optional<std::string> alt;
                if (!rows.empty() && !rows[0][2].empty()) alt = rows[0][2];
                items.push_back(item(std::atoll(mediaId.c_str()), "photo", base + "/upload/" + mediaId + ".png", 1024, 768,
                                     n, alt, ""));
                continue;
            }
            json::Object variant;
            if (!gif) variant.num("bitrate", 832000);
            else variant.num("bitrate", 0);
            variant.str("content_type", "video/mp4").str("url", base + "/upload/" + mediaId + ".mp4");
            const std::string info = std::string("{\"aspect_ratio\":[16,9],\"variants\":[") + variant.done() + "]}";
            items.push_back(item(std::atoll(mediaId.c_str()), gif ? "animated_gif" : "video",
                                 base + "/upload/" + mediaId + "_thumb.png", 640, 360, n, {}, info));
        }
    }
    return json::array(items);
}

std::string Renderer::place(const std::string& key) {
    {
        std::lock_guard lock(m_lock);
        auto it = m_places.find(key);
        if (it != m_places.end()) return it->second;
    }
    auto r = m_sandbox.store().rows(
        "SELECT key, name, full_name, country, country_code, place_type, lat, lon FROM places WHERE key = ?", {key});
    if (r.empty()) return "null";
    const double lat = std::atof(r[0][6].c_str()), lon = std::atof(r[0][7].c_str());
    auto corner = [](double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; };
    std::string box = "{\"type\":\"Polygon\",\"coordinates\":[[" + corner(lon - 0.2, lat - 0.2) + "," +
                      corner(lon + 0.2, lat - 0.2) + "," + corner(lon + 0.2, lat + 0.2) + "," +
                      corner(lon - 0.2, lat + 0.2) + "]]}";
    std::string out = json::Object()
                          .str("id", r[0][0])
                          .str("url", m_sandbox.base() + "/1.1/geo/id/" + r[0][0] + ".json")
                          .str("place_type", r[0][5])
                          .str("name", r[0][1])
                          .str("full_name", r[0][2])
                          .str("country_code", r[0][4])
                          .str("country", r[0][3])
                          .raw("bounding_box", box)
                          .raw("attributes", "{}")
                          .done();
    std::lock_guard lock(m_lock);
    m_places[key] = out;
    return out;
}

std::optional<Tweet> Renderer::related(int64_t id, const Context& c) {
    if (c.related) {
        if (auto it = c.related->find(id); it != c.related->end()) return it->second;
    }
    return m_sandbox.store().tweet(id);
}

void Renderer::tweetInto(std::string& out, const Tweet& t, const Context& c, int depth) {
    Store& store = m_sandbox.store();
    auto author = record(t.userId);
    if (!author) {
        out += "null";
        return;
    }
    json::Object o(out);
    o.str("created_at", date(t.createdAt)).id("id", t.id);
    // A retweet carries copies of the original's media entities, placed in its own text.
    const std::optional<Tweet> original = t.retweetedId && depth == 0 ? related(t.retweetedId, c) : std::nullopt;
    std::optional<Tweet> mediaOf;
    std::string mediaAuthor = author->screenName;
    if (t.media.empty() && original && !original->media.empty()) {
        mediaOf = *original;
        mediaOf->text = t.text;
        if (auto a = record(original->userId)) mediaAuthor = a->screenName;
    }
    auto mediaList = [&](bool all) {
        if (mediaOf) return makeMedia(*mediaOf, mediaAuthor, all);
        return t.media.empty() ? std::string() : this->media(t, author->screenName, all);
    };
    const std::string text = withShortLinks(t.text);
    const size_t mediaAt = text.find(m_sandbox.shortLinkBase() + "/M");
    const size_t shown = mediaAt == std::string::npos ? text.size() : (mediaAt > 0 ? mediaAt - 1 : 0);
    // Measured as kept: the service counts a link the same whatever its host, so whether a text
    // needs the short form does not depend on where this server runs.
    const size_t length = codePoints(t.text, t.text.size());
    // A reply opens with the mentions of whom it answers; the extended form keeps them outside the
    // range it shows, as the reader shows them apart from the words.
    auto replyMentionsEnd = [&](const std::string& text) {
        size_t end = 0;
        for (size_t at = 0; at < text.size() && text[at] == '@';) {
            size_t word = at + 1;
            while (word < text.size() && isWordByte(static_cast<unsigned char>(text[word]))) ++word;
            if (word == at + 1 || !recordNamed(text.substr(at + 1, word - at - 1))) break;
            end = word;
            while (end < text.size() && text[end] == ' ') ++end;
            at = end;
        }
        return end;
    };
    const size_t shownFrom = t.replyToId ? std::min(replyMentionsEnd(text), shown) : 0;
    const std::string displayRange =
        "[" + std::to_string(codePoints(text, shownFrom)) + "," + std::to_string(codePoints(text, shown)) + "]";
    bool truncated = false;
    std::string shortText;  // the short form's text when it is cut
    if (c.extended) {
        o.str("full_text", text).boolean("truncated", false);
        o.raw("display_text_range", displayRange);
    } else if (length <= 140) {
        o.str("text", text).boolean("truncated", false);
    } else {
        // The older form cuts a long text at a word's end, so that it fits in 140 characters with an
        // ellipsis and a link to the whole tweet; its entities are those of what is left, and the media
        // (past the cut) are left out.
        const std::string whole = "https://t.co/W" + std::to_string(t.id);
        const size_t keep = 140 - 2 - whole.size();
        size_t cut = 0, n = 0;
        while (cut < t.text.size() && n < keep) {
            ++cut;
            while (cut < t.text.size() && (static_cast<unsigned char>(t.text[cut]) & 0xC0) == 0x80) ++cut;
            ++n;
        }
        if (cut < t.text.size() && t.text[cut] != ' ') {
            const size_t space = t.text.rfind(' ', cut);
            if (space != std::string::npos && space > 0) cut = space;
        }
        shortText = withShortLinks(t.text.substr(0, cut) + "\xE2\x80\xA6 " + whole);
        o.str("text", shortText).boolean("truncated", true);
        truncated = true;
    }
    const std::string media = mediaList(true);
    // The entities end with the first media item when there is media; the extended form lists them all.
    auto writeEntities = [&](std::string& into, bool whole) {
        entitiesInto(into, whole ? text : shortText, c.related);
        if (!media.empty() && whole) {
            into += ",\"media\":";
            into += mediaList(false);
        }
        into += '}';
    };
    auto writeExtendedEntities = [&](json::Object& into) {
        if (media.empty()) return;
        std::string& m = into.member("extended_entities");
        m += "{\"media\":";
        m += media;
        m += '}';
    };
    writeEntities(o.member("entities"), !truncated);
    if (!truncated) writeExtendedEntities(o);
    if (c.streamed && truncated) {
        json::Object ext(o.member("extended_tweet"));
        ext.str("full_text", text);
        ext.raw("display_text_range", displayRange);
        writeEntities(ext.member("entities"), true);
        writeExtendedEntities(ext);
        ext.close();
    }
    {
        std::string& source = o.member("source");
        const std::string link = "<a href=\"" + m_sandbox.base() + "/web/app\" rel=\"nofollow\">" + t.source + "</a>";
        json::quoteInto(source, link);
    }
    if (t.replyToId) {
        o.id("in_reply_to_status_id", t.replyToId).id("in_reply_to_user_id", t.replyToUserId);
        auto to = record(t.replyToUserId);
        if (to) o.str("in_reply_to_screen_name", to->screenName); else o.null("in_reply_to_screen_name");
    } else {
        o.null("in_reply_to_status_id").null("in_reply_to_status_id_str").null("in_reply_to_user_id");
        o.null("in_reply_to_user_id_str").null("in_reply_to_screen_name");
    }
    userInto(o.member("user"), *author, c.viewer, c.following);
    if (t.coordinates) {
        const std::string lat = std::to_string(t.coordinates->first), lon = std::to_string(t.coordinates->second);
        o.raw("geo", "{\"type\":\"Point\",\"coordinates\":[" + lat + "," + lon + "]}");
        o.raw("coordinates", "{\"type\":\"Point\",\"coordinates\":[" + lon + "," + lat + "]}");
    } else {
        o.null("geo").null("coordinates");
    }
    if (t.place.empty()) o.null("place"); else o.raw("place", place(t.place));
    o.null("contributors");
    if (original) tweetInto(o.member("retweeted_status"), *original, c, depth + 1);
    o.boolean("is_quote_status", t.quotedId != 0);
    if (t.quotedId) {
        o.id("quoted_status_id", t.quotedId);
        if (depth < 2) {
            if (auto quoted = related(t.quotedId, c)) tweetInto(o.member("quoted_status"), *quoted, c, depth + 1);
        }
    }
    const bool liked = c.liked ? c.liked->count(t.id) > 0 : (c.viewer && !store.likedAmong(c.viewer, {t.id}).empty());
    // A retweet counts and marks the retweets of its original: that is what was retweeted.
    std::optional<Tweet> counted = original;
    if (t.retweetedId && !counted) counted = related(t.retweetedId, c);
    const int64_t retweetOf = counted ? counted->id : t.id;
    const bool retweeted = c.retweeted ? c.retweeted->count(retweetOf) > 0
                                       : (c.viewer && !store.retweetedAmong(c.viewer, {retweetOf}).empty());
    o.num("retweet_count", counted ? counted->retweetCount : t.retweetCount)
        .num("favorite_count", t.favoriteCount)
        .boolean("favorited", liked)
        .boolean("retweeted", retweeted);
    if (!media.empty()) o.boolean("possibly_sensitive", false);
    o.str("lang", "en");
    o.close();
}

std::string Renderer::streamedTweet(const Tweet& t, int64_t viewer) {
    Context c;
    c.viewer = viewer;
    c.extended = false;
    c.streamed = true;
    std::string out;
    tweetInto(out, t, c, 0);
    return out;
}

std::string Renderer::tweet(const Tweet& t, int64_t viewer, bool extended) {
    Context c;
    c.viewer = viewer;
    c.extended = extended;
    std::string out;
    tweetInto(out, t, c, 0);
    return out;
}

std::string Renderer::tweets(const std::vector<Tweet>& list, int64_t viewer, bool extended) {
    // What a page refers to is read up front, a query each: the retweeted and quoted tweets (and
    // the tweets those quote), the viewer's likes and retweets among them, and the viewer's friends.
    Store& store = m_sandbox.store();
    std::map<int64_t, Tweet> related;
    std::vector<int64_t> ids, nested;
    for (const auto& t : list) {
        ids.push_back(t.id);
        if (t.retweetedId) nested.push_back(t.retweetedId);
        if (t.quotedId) nested.push_back(t.quotedId);
    }
    ids.insert(ids.end(), nested.begin(), nested.end());
    for (int round = 0; round < 2 && !nested.empty(); ++round) {
        std::vector<int64_t> next;
        for (auto& t : store.tweets(nested)) {
            if (t.quotedId && !related.count(t.quotedId)) next.push_back(t.quotedId);
            related.emplace(t.id, std::move(t));
        }
        nested = std::move(next);
    }
    const auto liked = viewer ? store.likedAmong(viewer, ids) : std::set<int64_t>();
    const auto retweeted = viewer ? store.retweetedAmong(viewer, ids) : std::set<int64_t>();
    std::set<int64_t> following;
    if (viewer) {
        for (int64_t id : store.friends(viewer)) following.insert(id);
    }
    Context c;
    c.viewer = viewer;
    c.extended = extended;
    c.liked = &liked;
    c.retweeted = &retweeted;
    c.following = &following;
    c.related = &related;
    std::string out;
    out.reserve(list.size() * 3072 + 2);
    out += '[';
    for (const auto& t : list) {
        if (out.size() > 1) out += ',';
        tweetInto(out, t, c, 0);
    }
    out += ']';
    return out;
}

std::string Renderer::directMessage(int64_t id, int64_t viewer) {
    auto r = m_sandbox.store().rows("SELECT sender, recipient, text, created_at, media FROM dms WHERE id = ?", {id});
    if (r.empty()) return "null";
    const int64_t sender = std::stoll(r[0][0]), recipient = std::stoll(r[0][1]);
    auto s = m_sandbox.store().user(sender);
    auto to = m_sandbox.store().user(recipient);
    if (!s || !to) return "null";
    const std::string text = withShortLinks(r[0][2]);
    std::string ents = entities(text);
    if (!r[0][4].empty()) {
        ents.pop_back();
        ents += ",\"media\":[" +
                json::Object()
                    .id("id", id + 1)
                    .str("media_url_https", m_sandbox.base() + "/media/dm/" + std::to_string(id) + ".jpg")
                    .str("media_url", m_sandbox.base() + "/media/dm/" + std::to_string(id) + ".jpg")
                    .str("type", "photo")
                    .str("url", m_sandbox.shortLinkBase() + "/M" + std::to_string(id))
                    .raw("sizes", sizes(800, 600))
                    .done() +
                "]}";
    }
    return json::Object()
        .id("id", id)
        .str("created_at", date(std::atof(r[0][3].c_str())))
        .str("text", text)
        .raw("entities", ents)
        .raw("sender", user(*s, viewer))
        .id("sender_id", sender)
        .str("sender_screen_name", s->screenName)
        .raw("recipient", user(*to, viewer))
        .id("recipient_id", recipient)
        .str("recipient_screen_name", to->screenName)
        .done();
}

std::string Renderer::directMessageEvent(int64_t id) {
    auto r = m_sandbox.store().rows("SELECT sender, recipient, text, created_at, media FROM dms WHERE id = ?", {id});
    if (r.empty()) return "null";
    json::Object data;
    const std::string text = withShortLinks(r[0][2]);
    data.str("text", text).raw("entities", entities(text));
    if (!r[0][4].empty()) {
        const std::string image = m_sandbox.base() + "/media/dm/" + std::to_string(id) + ".jpg";
        data.raw("attachment", "{\"type\":\"media\",\"media\":" +
                                   json::Object().id("id", id + 1).str("media_url_https", image).str("media_url", image)
                                       .str("type", "photo").raw("sizes", sizes(800, 600)).done() +
                                   "}");
    }
    return json::Object()
        .str("type", "message_create")
        .str("id", std::to_string(id))
        .str("created_timestamp", std::to_string(static_cast<int64_t>(std::atof(r[0][3].c_str()) * 1000)))
        .raw("message_create", "{\"target\":{\"recipient_id\":" + json::quote(r[0][1]) + "},\"sender_id\":" +
                                   json::quote(r[0][0]) + ",\"message_data\":" + data.done() + "}")
        .done();
}

}  // namespace sandbox
