/*
 * Builds one long JSON string of made-up tweets from a seeded stream of random numbers.
 * homeTimelinePage opens the array and gives falling ids to tweet or retweet, which write their
 * members through a small streaming writer. compose assembles a tweet's text and records where
 * each mention, tag and link sits; entities later turns those records into JSON. The output, the
 * writer's flags and the random state are members shared by these methods, so the order of calls
 * decides both the commas and the content. One draw more or less shifts every draw that follows
 * it.
 */
#pragma once
// Generates, deterministically, a realistic home-timeline page in the Twitter API 1.1 shape
// (extended mode): tweets with full user objects, entities, extended_entities with photos and
// videos, retweets, quotes, places and coordinates, emoji and non-Latin text, with some text
// written with \u escapes as older replies do. 200 tweets come to about 1 MB.
// Header-only so every benchmark (and test) can use the same page.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvana::bench {

// One generator serves one caller at a time, since each write and each draw changes its members.
// The writer does no checking: each begin call needs its matching end call, and inside an object
// each value needs a key first.
class TweetPageGenerator {
public:
    // The default seed is fixed, so callers that take it and make the same calls start from the
    // same draws.
    explicit TweetPageGenerator(uint64_t seed = 0x5eed2024) : m_state(seed) {}

    // A JSON array of `count` tweets, newest first.
    std::string homeTimelinePage(int count = 200) {
        // The previous call moved this string out, which leaves it valid but with unspecified
        // content, so it has to be cleared before reuse. The random state is not reset, so a
        // second call on the same generator goes on with new draws.
        m_out.clear();
        // Room for 5600 bytes a tweet, so 200 tweets reserve 1,120,000 bytes and the string need
        // not regrow step by step. count must not be negative, as size_t would turn it into a huge
        // number; a count of 0 gives an empty array.
        m_out.reserve(size_t(count) * 5600);
        m_stack.clear();
        m_afterKey = false;
        beginArray();
        // Ids of this size do not fit exactly in a double, which holds whole numbers exactly only
        // up to 2^53, so a parser that goes through double loses their last digits.
        int64_t id = 1790000000000000000 + int64_t(next() % 1000000000000);
        for (int i = 0; i < count; ++i) {
            // At least 1000 is taken off each time, so the ids fall strictly from one entry to the
            // next.
            id -= int64_t(1000 + next() % 100000000);
            // One draw splits the page: 0 to 19 makes a retweet, 20 to 29 a tweet with a quote, 30
            // to 99 a tweet without one. The test for kind < 30 below can only mean 20 to 29,
            // because smaller values have gone to retweet.
            const uint64_t kind = next() % 100;
            if (kind < 20) {
                retweet(id);
            } else {
                tweet(id, kind < 30, true);
            }
        }
        endArray();
        // A member is not moved implicitly on return, so without std::move the whole page would be
        // copied.
        return std::move(m_out);
    }

private:
    // ---- randomness (splitmix64: the same numbers on every platform) ----
    uint64_t next() {
        // The state only steps by a constant and wraps modulo 2^64, which is well defined for
        // unsigned numbers. The lines below scramble a copy, so the mixed value never feeds back
        // into the state.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A percent of 0 is never true and 100 always is. Either way one draw is used up.
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        // Equal odds for each slot, so an entry listed several times comes up more often. The
        // reference points into the caller's array, which must outlive its use; the tables passed
        // here are static.
        return items[next() % N];
    }

    // ---- a small streaming JSON writer ----
    void separate() {
        // A value straight after its key takes no comma, because key has already written the one
        // for the whole member. For {"a":1,"b":2} the call for a finds the flag false and sets it,
        // the 1 only clears m_afterKey, and the call for b writes the comma.
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        // The stack is empty only for the outermost value, which has no neighbours to be parted
        // from.
        if (!m_stack.empty()) {
            if (m_stack.back()) m_out.push_back(',');
            m_stack.back() = true;
        }
    }
    void beginObject() {
        // This has to come before the push: the comma belongs to the container around this one.
        // The false pushed afterwards says that the new container has no member yet.
        separate();
        m_out.push_back('{');
        m_stack.push_back(false);
    }
    void endObject() {
        // No call to separate here, so an empty container closes as {} and no comma trails the
        // last member. The outer container was already marked as having a member when this one was
        // opened.
        m_out.push_back('}');
        m_stack.pop_back();
    }
    void beginArray() {
        separate();
        m_out.push_back('[');
        m_stack.push_back(false);
    }
    void endArray() {
        m_out.push_back(']');
        m_stack.pop_back();
    }
    void key(std::string_view k) {
        separate();
        // Keys are written without Unicode escapes whatever the tweet's style, while str follows
        // m_escapeUnicode.
        writeString(k, false);
        m_out.push_back(':');
        m_afterKey = true;
    }
    void str(std::string_view s) {
        separate();
        writeString(s, m_escapeUnicode);
    }
    void num(int64_t v) {
        separate();
        m_out += std::to_string(v);
    }
    void real(double v, int decimals) {
        separate();
        char buf[48];
        // Fixed notation, since %f writes no exponent. The largest values passed are longitudes
        // such as 139.70 with 8 decimals, 12 characters, far below the 48 of the buffer.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        m_out += buf;
    }
    void boolean(bool b) {
        separate();
        m_out += b ? "true" : "false";
    }
    void null() {
        separate();
        m_out += "null";
    }
    void field(std::string_view k, std::string_view v) { key(k), str(v); }
    // Needed for string literals: without this overload a const char* would turn into bool, a
    // built-in conversion that C++ prefers to building a string_view, and the text would come out
    // as true.
    void field(std::string_view k, const char* v) { key(k), str(v); }
    void field(std::string_view k, int64_t v) { key(k), num(v); }
    // Without this overload a plain int would be ambiguous between int64_t and bool, as both are
    // conversions of the same rank.
    void field(std::string_view k, int v) { key(k), num(v); }
    void field(std::string_view k, bool v) { key(k), boolean(v); }
    void nullField(std::string_view k) { key(k), null(); }
    // Writes the id as a number and again as a string under the name with _str added, so id 42
    // gives "id":42,"id_str":"42". The string form survives readers that hold numbers as doubles.
    void idFields(std::string_view name, int64_t id) {
        field(name, id);
        field(std::string(name) + "_str", std::to_string(id));
    }
    // Start and end of a half-open range: a three-character tag at the very beginning is written
    // as [0,3].
    void indices(int64_t a, int64_t b) {
        key("indices");
        beginArray();
        num(a);
        num(b);
        endArray();
    }

    static void appendHex4(std::string& out, unsigned u) {
        static const char digits[] = "0123456789abcdef";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(u >> shift) & 0xF]);
    }
    // Twitter's style: slashes escaped; non-ASCII raw, or as \u escapes (surrogate pairs for
    // emoji) in the tweets that use the older form.
    void writeString(std::string_view s, bool escapeUnicode) {
        m_out.push_back('"');
        for (size_t i = 0; i < s.size(); ++i) {
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // pass for control characters in the test below.
            const unsigned char c = static_cast<unsigned char>(s[i]);
            switch (c) {
            // Each continue goes on with the next byte of the for loop, skipping the tests after
            // the switch.
            case '"': m_out += "\\\""; continue;
            case '\\': m_out += "\\\\"; continue;
            case '/': m_out += "\\/"; continue;
            case '\n': m_out += "\\n"; continue;
            case '\t': m_out += "\\t"; continue;
            default: break;
            }
            if (c < 0x20) {
                appendHex4(m_out, c);
            } else if (c < 0x80 || !escapeUnicode) {
                // In raw mode a multi-byte character passes through here one byte at a time and
                // comes out unchanged.
                m_out.push_back(char(c));
            } else {
                // The lead byte tells how many continuation bytes follow. The input has to be
                // valid UTF-8, as a stray continuation byte would be taken for the start of a
                // two-byte character.
                const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                // The shifted mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for
                // one, two or three following bytes. For é, bytes C3 A9, this gives 3, and the
                // loop makes it 3 * 64 + 0x29 = 0xE9.
                unsigned cp = c & (0x3F >> extra);
                // Moves i past the continuation bytes so that the outer loop does not see them
                // again, and stops at the end of the string if the character is cut short.
                for (int k = 0; k < extra && i + 1 < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    appendHex4(m_out, 0xD800 + (cp >> 10));
                    appendHex4(m_out, 0xDC00 + (cp & 0x3FF));
                } else {
                    appendHex4(m_out, cp);
                }
            }
        }
        m_out.push_back('"');
    }
    // Code points, the unit of Twitter's entity indices.
    static int64_t codePoints(std::string_view s) {
        int64_t n = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "café" has 5 bytes
        // but counts 4. An emoji followed by a variation selector counts as 2.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }

    // ---- content ----
    struct Person {
        int64_t id;
        std::string screenName;
        std::string name;
    };
    Person person() {
        static const char* const first[] = {"Alice", "Bruno", "Chiara", "Dmitri", "Emeka", "Fatima", "Gustav",
                                            "Hana", "Ivan", "Jun", "Kofi", "Lena", "Mateo", "Noor", "Olu", "Priya"};
        static const char* const last[] = {"Nakamura", "Okafor", "Rossi", "Ivanova", "García", "Schmidt", "Kowalski",
                                           "Haddad", "Lindqvist", "Tanaka", "Dubois", "Mensah"};
        // Three of the eight entries are empty, so three names in eight carry no suffix on
        // average.
        static const char* const fancy[] = {"", "", "", " 🌸", " ✈️", " (she/her)", " 🇯🇵", " | 中文"};
        Person p;
        p.id = int64_t(10000 + next() % 1500000000000000000ull);
        std::string f = pick(first), l = pick(last);
        // Gives handles such as Alice_Nak42. substr counts bytes, so each last name needs only to
        // be non-empty, but a cut could fall inside a multi-byte letter.
        p.screenName = f + "_" + l.substr(0, 3) + std::to_string(next() % 10000);
        for (char& c : p.screenName) {
            // Replaces each byte outside ASCII, so a split letter cannot leave broken UTF-8 in the
            // handle.
            if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
        }
        p.name = f + " " + l + pick(fancy);
        return p;
    }

    // Writes one complete user object as a value, so the caller must have written the key before.
    // Most flags and counts are drawn while writing, so the order of the fields also fixes the
    // order of the draws.
    void user(const Person& p) {
        static const char* const places[] = {"Tokyo, Japan", "Lagos", "San Francisco, CA", "Berlin", "Москва",
                                             "القاهرة", "São Paulo", "", "Earth 🌍"};
        static const char* const bios[] = {
            "Engineer. Coffee. Opinions are my own.",
            "写真と旅行が好きです。📷",
            "Developer advocate @ somewhere • building things on the web • he/him",
            "Журналист. Пишу о технологиях и науке.",
            "مهندس برمجيات ومحب للقراءة",
            "",
            "Cat person 🐈 | runner 🏃‍♀️ | https://example.org",
        };
        static const char* const colors[] = {"1DA1F2", "C0DEED", "000000", "F5F8FA", "FFFFFF", "E81C4F", "17BF63"};
        beginObject();
        idFields("id", p.id);
        field("name", p.name);
        field("screen_name", p.screenName);
        field("location", pick(places));
        field("description", pick(bios));
        const bool hasUrl = chance(60);
        // Drawn even if the user turns out to have no address, so both cases use the same number
        // of draws and the rest of the user does not depend on it.
        const std::string tco = "https://t.co/" + token(10);
        if (hasUrl) field("url", tco);
        else nullField("url");
        key("entities");
        beginObject();
        // The same flag decides the url field above and this entity, so the two cannot disagree.
        if (hasUrl) {
            key("url");
            beginObject();
            key("urls");
            beginArray();
            beginObject();
            field("url", tco);
            field("expanded_url", "https://www.example.com/" + p.screenName);
            field("display_url", "example.com/" + p.screenName);
            // The address is 13 characters of prefix plus a token of 10, so it covers 0 to 23. A
            // different token length needs a change here too.
            indices(0, 23);
            endObject();
            endArray();
            endObject();
        }
        key("description");
        beginObject();
        key("urls");
        beginArray();
        endArray();
        endObject();
        endObject();
        field("protected", chance(5));
        field("followers_count", int64_t(next() % 2000000));
        field("friends_count", int64_t(next() % 5000));
        field("listed_count", int64_t(next() % 3000));
        field("created_at", date());
        field("favourites_count", int64_t(next() % 90000));
        nullField("utc_offset");
        nullField("time_zone");
        field("geo_enabled", chance(40));
        field("verified", chance(10));
        field("statuses_count", int64_t(next() % 300000));
        nullField("lang");
        field("contributors_enabled", false);
        field("is_translator", false);
        field("is_translation_enabled", chance(5));
        field("profile_background_color", pick(colors));
        field("profile_background_image_url", "http://abs.twimg.com/images/themes/theme1/bg.png");
        field("profile_background_image_url_https", "https://abs.twimg.com/images/themes/theme1/bg.png");
        field("profile_background_tile", chance(10));
        // Built once so that the http and https fields name the same picture.
        const std::string image = "profile_images/" + std::to_string(next() % 1000000000000000000ull) + "/" + token(8);
        field("profile_image_url", "http://pbs.twimg.com/" + image + "_normal.jpg");
        field("profile_image_url_https", "https://pbs.twimg.com/" + image + "_normal.jpg");
        if (chance(70)) field("profile_banner_url", "https://pbs.twimg.com/profile_banners/" + std::to_string(p.id) + "/" + std::to_string(1500000000 + next() % 200000000));
        field("profile_link_color", pick(colors));
        field("profile_sidebar_border_color", pick(colors));
        field("profile_sidebar_fill_color", pick(colors));
        field("profile_text_color", pick(colors));
        field("profile_use_background_image", chance(80));
        field("has_extended_profile", chance(50));
        field("default_profile", chance(50));
        field("default_profile_image", chance(3));
        field("following", chance(60));
        field("follow_request_sent", false);
        field("notifications", chance(5));
        field("translator_type", chance(90) ? "none" : "regular");
        key("withheld_in_countries");
        beginArray();
        endArray();
        endObject();
    }

    std::string token(int length) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string t;
        // 62 is the number of letters and digits. pick would count the array's closing zero byte
        // as a 63rd choice and could put it into the token.
        for (int i = 0; i < length; ++i) t.push_back(alphabet[next() % 62]);
        return t;
    }
    std::string date() {
        static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char buf[64];
        // Days stop at 28 so that the date exists in every month, February included. Years run
        // from 2009 to 2024.
        std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d +0000 %d", pick(days), pick(months),
                      int(1 + next() % 28), int(next() % 24), int(next() % 60), int(next() % 60), int(2009 + next() % 16));
        return buf;
    }

    struct Entity {
        enum Kind { Mention, Hashtag, Symbol, Url, Media } kind;
        // Half-open range in code points, counted from the start of the whole text, with the @, #
        // or $ sign inside it.
        int64_t start, end;
        std::string text;  // screen name, tag, symbol or t.co address
        Person who;        // mentions
    };

    struct Composed {
        std::string text;
        std::vector<Entity> entities;
        // The part of the text meant for display, in code points: a leading reply mention lies
        // before it and a media link after it.
        int64_t displayStart = 0, displayEnd = 0;
    };

    // Builds the text strictly from left to right and measures positions as it grows, so nothing
    // may be inserted before a piece already recorded. Entities therefore end up in text order.
    // replyTo may be null, which means the tweet is no reply.
    Composed compose(const Person* replyTo, bool withMedia, bool quoteLink) {
        static const char* const phrases[] = {
            "Just shipped the new release, thanks everyone who tested it",
            "今日はとても良い天気ですね。散歩に行きましょう",
            "Не могу поверить, что уже пятница",
            "هذا أفضل يوم في حياتي",
            "Thread on how we cut our build times in half 🧵",
            "This is the best coffee in town ☕️ no contest",
            "新しいプロジェクトを始めました！",
            "Can't stop laughing at this 😂😂😂",
            "Reading a great book about distributed systems",
            "우리 팀이 이겼어요 🎉",
            "Sunset from the office today 🌅 not bad",
            "Quick reminder: back up your files ✅",
        };
        static const char* const tags[] = {"cpp", "TravelTuesday", "東京", "WWDC", "opensource", "café", "F1"};
        static const char* const symbols[] = {"AAPL", "TSLA", "BTC", "GOOG"};
        Composed c;
        auto add = [&](const std::string& piece) { c.text += piece; };
        auto entity = [&](Entity::Kind kind, const std::string& shown, std::string value, Person who = {}) {
            // Measured before the piece is added, and the end after it, so the range covers
            // exactly what was shown.
            const int64_t start = codePoints(c.text);
            add(shown);
            c.entities.push_back({kind, start, codePoints(c.text), std::move(value), std::move(who)});
        };
        if (replyTo) {
            entity(Entity::Mention, "@" + replyTo->screenName, replyTo->screenName, *replyTo);
            add(" ");
            // Display starts after the mention and its space: for a reply to Ivan_Oka7 the mention
            // covers 0 to 10 and displayStart is 11.
            c.displayStart = codePoints(c.text);
        }
        add(pick(phrases));
        // One to six further pieces. Each is a mention, hashtag, symbol, link or plain phrase with
        // equal odds, so a text can have no entities at all.
        const int pieces = int(1 + next() % 6);
        for (int i = 0; i < pieces; ++i) {
            add(" ");
            switch (next() % 5) {
            case 0: {
                Person p = person();
                entity(Entity::Mention, "@" + p.screenName, p.screenName, p);
                break;
            }
            case 1: {
                std::string tag = pick(tags);
                entity(Entity::Hashtag, "#" + tag, tag);
                break;
            }
            case 2: {
                std::string sym = pick(symbols);
                entity(Entity::Symbol, "$" + sym, sym);
                break;
            }
            case 3: {
                std::string url = "https://t.co/" + token(10);
                entity(Entity::Url, url, url);
                break;
            }
            default: add(pick(phrases)); break;
            }
        }
        if (quoteLink) {
            add(" ");
            std::string url = "https://t.co/" + token(10);
            entity(Entity::Url, url, url);
        }
        // Taken between the two links on purpose: the quote link stays inside the displayed range,
        // the media link falls outside. With displayEnd at 40, the space is character 40 and the
        // media link covers 41 to 64.
        c.displayEnd = codePoints(c.text);
        if (withMedia) {
            add(" ");
            std::string url = "https://t.co/" + token(10);
            entity(Entity::Media, url, url);
        }
        return c;
    }

    // The same four sizes for photos and videos, with no draws, so calling it does not shift the
    // random stream.
    void sizes() {
        key("sizes");
        beginObject();
        const struct { const char* name; int w, h; const char* resize; } all[] = {
            {"thumb", 150, 150, "crop"}, {"medium", 1200, 900, "fit"}, {"small", 680, 510, "fit"}, {"large", 2048, 1536, "fit"}};
        for (const auto& s : all) {
            key(s.name);
            beginObject();
            field("w", s.w);
            field("h", s.h);
            field("resize", s.resize);
            endObject();
        }
        endObject();
    }

    // Writes one element of a media array. The indices and the short link come from the text's
    // media entity, so several photos of one tweet share them and differ by id.
    void mediaObject(int64_t mediaId, const Entity& e, int64_t tweetId, const std::string& screenName, bool video) {
        const std::string base = video ? "http://pbs.twimg.com/ext_tw_video_thumb/" + std::to_string(mediaId) + "/pu/img/" + token(16)
                                       : "http://pbs.twimg.com/media/" + token(15);
        beginObject();
        idFields("id", mediaId);
        indices(e.start, e.end);
        field("media_url", base + ".jpg");
        // Swaps the scheme by dropping the first 4 characters, so base has to begin with "http"
        // followed by "://".
        field("media_url_https", "https" + base.substr(4) + ".jpg");
        field("url", e.text);
        field("display_url", "pic.twitter.com/" + token(10));
        field("expanded_url", "https://twitter.com/" + screenName + "/status/" + std::to_string(tweetId) +
                                  (video ? "/video/1" : "/photo/1"));
        field("type", video ? "video" : "photo");
        sizes();
        if (video) {
            key("video_info");
            beginObject();
            key("aspect_ratio");
            beginArray();
            num(16);
            num(9);
            endArray();
            field("duration_millis", int64_t(5000 + next() % 120000));
            key("variants");
            beginArray();
            const int bitrates[] = {2176000, 832000, 256000};
            for (int b : bitrates) {
                beginObject();
                field("bitrate", b);
                field("content_type", "video/mp4");
                // The size in the path is derived from the bitrate: 2176000 gives 2176x1088 and
                // 256000 gives 256x128.
                field("url", "https://video.twimg.com/ext_tw_video/" + std::to_string(mediaId) + "/pu/vid/" +
                                 std::to_string(b / 1000) + "x" + std::to_string(b / 2000) + "/" + token(16) + ".mp4?tag=12");
                endObject();
            }
            // The playlist variant comes last and has no bitrate, so a reader choosing by bitrate
            // has to cope with its absence.
            beginObject();
            field("content_type", "application/x-mpegURL");
            field("url", "https://video.twimg.com/ext_tw_video/" + std::to_string(mediaId) + "/pu/pl/" + token(16) + ".m3u8?tag=12");
            endObject();
            endArray();
            endObject();
            key("additional_media_info");
            beginObject();
            field("monetizable", false);
            endObject();
        }
        endObject();
    }

    // Writes either member, depending on extended: entities in any case, with empty lists where
    // nothing matches, but extended_entities only if the text has a media link. mediaId is the id
    // of the first item.
    void entities(const Composed& c, int64_t tweetId, const std::string& screenName, bool extended, int photos, bool video,
                  int64_t mediaId) {
        auto list = [&](const char* name, Entity::Kind kind) {
            key(name);
            beginArray();
            // Goes through all the recorded entities once per list and keeps one kind, so each
            // list stays in text order.
            for (const Entity& e : c.entities) {
                if (e.kind != kind) continue;
                beginObject();
                switch (kind) {
                case Entity::Hashtag:
                case Entity::Symbol:
                    field("text", e.text);
                    indices(e.start, e.end);
                    break;
                case Entity::Mention:
                    field("screen_name", e.who.screenName);
                    field("name", e.who.name);
                    idFields("id", e.who.id);
                    indices(e.start, e.end);
                    break;
                // Reached for links only, as list is called with the other three kinds above and
                // media has its own path.
                default:
                    field("url", e.text);
                    field("expanded_url", "https://example.com/articles/" + token(12));
                    field("display_url", "example.com/articles/" + token(6) + "…");
                    indices(e.start, e.end);
                    break;
                }
                endObject();
            }
            endArray();
        };
        // Points into c.entities, which does not change during this call. Null means no media;
        // compose adds at most one such entity.
        const Entity* media = nullptr;
        for (const Entity& e : c.entities) {
            if (e.kind == Entity::Media) media = &e;
        }
        if (!extended) {
            key("entities");
            beginObject();
            list("hashtags", Entity::Hashtag);
            list("symbols", Entity::Symbol);
            list("user_mentions", Entity::Mention);
            list("urls", Entity::Url);
            if (media) {
                key("media");
                beginArray();
                // The plain form carries just the first item, even when the tweet has four photos;
                // the full set goes into extended_entities.
                mediaObject(mediaId, *media, tweetId, screenName, video);
                endArray();
            }
            endObject();
        } else if (media) {
            key("extended_entities");
            beginObject();
            key("media");
            beginArray();
            // A video stands alone and ignores the photo count. Photos get consecutive ids
            // starting at mediaId, the first matching the one in entities.
            const int n = video ? 1 : photos;
            for (int i = 0; i < n; ++i) mediaObject(mediaId + i, *media, tweetId, screenName, video);
            endArray();
            endObject();
        }
    }

    // Writes three members of the open tweet object, place, geo and coordinates. The caller writes
    // the same three as null when it does not call this.
    void place() {
        static const struct { const char* name; const char* full; const char* cc; const char* country; double lon, lat; } all[] = {
            {"Shibuya", "Shibuya-ku, Tokyo", "JP", "日本", 139.70, 35.66},
            {"Brooklyn", "Brooklyn, NY", "US", "United States", -73.95, 40.65},
            {"Kreuzberg", "Kreuzberg, Berlin", "DE", "Deutschland", 13.40, 52.49},
            {"Lagos Island", "Lagos Island, Nigeria", "NG", "Nigeria", 3.39, 6.45},
        };
        const auto& p = pick(all);
        key("place");
        beginObject();
        field("id", token(16));
        field("url", "https://api.twitter.com/1.1/geo/id/" + token(16) + ".json");
        field("place_type", "city");
        field("name", p.name);
        field("full_name", p.full);
        field("country_code", p.cc);
        field("country", p.country);
        key("contained_within");
        beginArray();
        endArray();
        key("bounding_box");
        beginObject();
        field("type", "Polygon");
        key("coordinates");
        beginArray();
        beginArray();
        // Offsets from the centre, longitude first, that go round a box 0.1 degrees wide and 0.08
        // high. The first corner is not repeated at the end.
        const double corners[4][2] = {{-0.05, -0.04}, {0.05, -0.04}, {0.05, 0.04}, {-0.05, 0.04}};
        for (const auto& d : corners) {
            beginArray();
            real(p.lon + d[0], 6);
            real(p.lat + d[1], 6);
            endArray();
        }
        endArray();
        endArray();
        endObject();
        key("attributes");
        beginObject();
        endObject();
        endObject();
        // Between 0 and 0.00999 degrees, so the point stays inside the box around the centre.
        const double jitter = double(next() % 1000) / 100000.0;
        key("geo");
        beginObject();
        field("type", "Point");
        key("coordinates");
        beginArray();
        // geo puts latitude first, while coordinates below puts longitude first. For Shibuya with
        // a jitter of 0.005, geo gets 35.665, 139.695 and coordinates gets 139.695, 35.665.
        real(p.lat + jitter, 8);
        real(p.lon - jitter, 8);
        endArray();
        endObject();
        key("coordinates");
        beginObject();
        field("type", "Point");
        key("coordinates");
        beginArray();
        real(p.lon - jitter, 8);
        real(p.lat + jitter, 8);
        endArray();
        endObject();
    }

    // A tweet object. `allowQuote` adds a quoted tweet (never nested deeper than one level).
    void tweet(int64_t id, bool quote, bool allowQuote) {
        static const char* const sources[] = {
            R"(<a href="http://twitter.com/download/iphone" rel="nofollow">Twitter for iPhone</a>)",
            R"(<a href="https://mobile.twitter.com" rel="nofollow">Twitter Web App</a>)",
            R"(<a href="http://twitter.com/download/android" rel="nofollow">Twitter for Android</a>)",
            R"(<a href="https://about.twitter.com/products/tweetdeck" rel="nofollow">TweetDeck</a>)",
        };
        static const char* const langs[] = {"en", "ja", "ru", "ar", "ko", "und"};
        // Ends the recursion: the quoted tweet is written with allowQuote false, so it cannot
        // quote another.
        quote = quote && allowQuote;
        const Person author = person();
        const bool reply = chance(15);
        const Person replyTo = reply ? person() : Person{};
        const bool withMedia = chance(45);
        // The second draw happens only if there is media, so tweets with and without it use up
        // different numbers of draws.
        const bool video = withMedia && chance(25);
        // One to four photos, or 0 for a video or a tweet without media.
        const int photos = withMedia && !video ? int(1 + next() % 4) : 0;
        // Composed before anything is written, because the text, its display range and both entity
        // members need the finished result.
        const Composed c = compose(reply ? &replyTo : nullptr, withMedia, quote);
        const int64_t mediaId = id - int64_t(next() % 1000000);
        // Set before the first member so that one style covers the text, the entities and the
        // author alike.
        m_escapeUnicode = chance(30);

        beginObject();
        field("created_at", date());
        idFields("id", id);
        field("full_text", c.text);
        field("truncated", false);
        key("display_text_range");
        beginArray();
        num(c.displayStart);
        num(c.displayEnd);
        endArray();
        entities(c, id, author.screenName, false, photos, video, mediaId);
        entities(c, id, author.screenName, true, photos, video, mediaId);
        field("source", pick(sources));
        if (reply) {
            idFields("in_reply_to_status_id", id - int64_t(next() % 100000000000));
            // The same person as the mention that compose put at the start of the text, so the two
            // agree.
            idFields("in_reply_to_user_id", replyTo.id);
            field("in_reply_to_screen_name", replyTo.screenName);
        } else {
            nullField("in_reply_to_status_id");
            // The _str names are written by hand here because idFields can only write a real id.
            nullField("in_reply_to_status_id_str");
            nullField("in_reply_to_user_id");
            nullField("in_reply_to_user_id_str");
            nullField("in_reply_to_screen_name");
        }
        key("user");
        user(author);
        if (chance(15)) {
            place();
        } else {
            nullField("geo");
            nullField("coordinates");
            nullField("place");
        }
        nullField("contributors");
        field("is_quote_status", quote);
        if (quote) {
            const int64_t quotedId = id - int64_t(next() % 10000000000);
            idFields("quoted_status_id", quotedId);
            key("quoted_status_permalink");
            beginObject();
            field("url", "https://t.co/" + token(10));
            field("expanded", "https://twitter.com/someone/status/" + std::to_string(quotedId));
            field("display", "twitter.com/someone/status/…");
            endObject();
            key("quoted_status");
            // Writes the quoted tweet as a value in the middle of this object. Its own author,
            // text and escape style are drawn anew.
            tweet(quotedId, false, false);
        }
        field("retweet_count", int64_t(next() % 50000));
        field("favorite_count", int64_t(next() % 200000));
        field("favorited", chance(10));
        field("retweeted", chance(5));
        // With media the field is always there; without it, it appears in about one tweet in five,
        // so readers have to handle its absence.
        if (withMedia || chance(20)) field("possibly_sensitive", chance(3));
        field("lang", pick(langs));
        endObject();
        // A quoted tweet resets this as well, so the outer tweet continues unescaped after it.
        // Only ASCII follows there; non-ASCII text added after the quote would come out raw.
        m_escapeUnicode = false;
    }

    // A thin wrapper with a fixed text and empty entity lists; the real content sits in
    // retweeted_status. Its own user is written unescaped, as the flag is false between tweets.
    void retweet(int64_t id) {
        const Person who = person();
        const int64_t originalId = id - int64_t(next() % 100000000000);
        beginObject();
        field("created_at", date());
        idFields("id", id);
        field("full_text", "RT @someone: …");
        field("truncated", false);
        key("display_text_range");
        beginArray();
        num(0);
        num(140);
        endArray();
        key("entities");
        beginObject();
        for (const char* name : {"hashtags", "symbols", "user_mentions", "urls"}) {
            key(name);
            beginArray();
            endArray();
        }
        endObject();
        field("source", R"(<a href="http://twitter.com/download/iphone" rel="nofollow">Twitter for iPhone</a>)");
        for (const char* name : {"in_reply_to_status_id", "in_reply_to_status_id_str", "in_reply_to_user_id",
                                 "in_reply_to_user_id_str", "in_reply_to_screen_name"}) {
            nullField(name);
        }
        key("user");
        user(who);
        nullField("geo");
        nullField("coordinates");
        nullField("place");
        nullField("contributors");
        key("retweeted_status");
        // The original may hold a quote of its own, so the deepest nesting is retweet, original,
        // quoted tweet.
        tweet(originalId, chance(15), true);
        field("is_quote_status", false);
        field("retweet_count", int64_t(next() % 50000));
        field("favorite_count", 0);
        field("favorited", false);
        field("retweeted", chance(5));
        field("lang", "en");
        endObject();
    }

    // Advances with every draw and is set only by the constructor.
    uint64_t m_state;
    std::string m_out;
    std::vector<bool> m_stack;  // per open container: has it a member yet
    // True only between a key and its value.
    bool m_afterKey = false;
    bool m_escapeUnicode = false;
};

}  // namespace corvana::bench
