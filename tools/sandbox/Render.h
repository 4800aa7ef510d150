#pragma once
// Records as the service writes them: users, tweets (with entities, media, places, quotes and
// retweets nested), direct messages in both the older and the event form, places.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sandbox/Store.h"

namespace sandbox {

class Sandbox;
struct Tweet;

class Renderer {
public:
    explicit Renderer(Sandbox& sandbox) : m_sandbox(sandbox) {}

    // "Wed Aug 27 13:08:45 +0000 2025"
    static std::string date(double seconds);

    // `following`, when given, is the viewer's friends (one page asks once, not once a row).
    std::string user(const User& user, int64_t viewer, const std::set<int64_t>* following = nullptr);
    void userInto(std::string& out, const User& user, int64_t viewer, const std::set<int64_t>* following = nullptr);
    std::string userById(int64_t id, int64_t viewer);
    // Forgets cached users (after counts or a profile changed).
    void invalidateUsers();
    // A user's picture and banner addresses: a new one each time the user uploads a new picture,
    // so that clients caching by address show it.
    std::string avatarUrl(int64_t userId);
    std::string bannerUrl(int64_t userId);

    std::string tweet(const Tweet& tweet, int64_t viewer, bool extended);
    // A tweet as the user stream sends it.
    std::string streamedTweet(const Tweet& tweet, int64_t viewer);
    // A JSON array of the tweets, as a timeline page.
    std::string tweets(const std::vector<Tweet>& tweets, int64_t viewer, bool extended);
    std::string place(const std::string& key);

    // The older direct-message form, and the event form.
    std::string directMessage(int64_t id, int64_t viewer);
    std::string directMessageEvent(int64_t id);

    // The entities of a text as sent (its short links on this server's short-link base): hashtags,
    // user mentions, urls (indices in code points).
    std::string entities(const std::string& text);

    // A kept text as sent: each "https://t.co/<code>" becomes the short-link base and "/<code>".
    std::string withShortLinks(std::string_view kept) const;
    // Where a short link's code leads (the expanded address its entity names): "L<code>" an article
    // page here, "Q<id>" the quoted tweet, "W<id>" the whole tweet, "M<id>" the tweet's first
    // medium; nullopt for a code of no such kind or no such tweet.
    std::optional<std::string> expandedShortLink(const std::string& code, const std::map<int64_t, Tweet>* known = nullptr);

private:
    struct Context {
        int64_t viewer = 0;
        bool extended = true;
        const std::set<int64_t>* liked = nullptr;
        const std::set<int64_t>* retweeted = nullptr;
        const std::set<int64_t>* following = nullptr;
        // The user stream's form: the short compatible text, with the full text, its display range
        // and its entities under "extended_tweet" when the text is longer than the short form holds.
        bool streamed = false;
        // Tweets a page refers to (retweeted, quoted), read in one query; others are asked for.
        const std::map<int64_t, Tweet>* related = nullptr;
    };
    // Users by id and by lower-cased screen name, kept with their JSON until invalidateUsers().
    std::optional<User> record(int64_t id);
    std::optional<User> recordNamed(const std::string& screenName);
    void tweetInto(std::string& out, const Tweet& tweet, const Context& context, int depth);
    std::optional<Tweet> related(int64_t id, const Context& context);
    // The entities object without its closing brace (media may follow); `known` tweets spare a
    // query for a quoted link's author.
    void entitiesInto(std::string& out, const std::string& text, const std::map<int64_t, Tweet>* known);
    std::string media(const Tweet& tweet, const std::string& screenName, bool all);
    std::string makeMedia(const Tweet& tweet, const std::string& screenName, bool all);

    Sandbox& m_sandbox;
    std::mutex m_lock;
    std::map<int64_t, std::string> m_users;  // without the viewer's "following"
    std::map<int64_t, std::optional<User>> m_records;
    std::map<std::string, std::optional<User>> m_named;
    std::map<std::string, std::string> m_places;
    // Media entities by tweet id and whether all items are listed, with the media they describe.
    std::map<std::pair<int64_t, bool>, std::pair<std::string, std::string>> m_media;
};

}  // namespace sandbox
