#pragma once
// The sandbox's own SQLite file: users, tweets, the follow graph, likes, direct messages, lists,
// saved searches, trends, OAuth tokens, uploads and what the outside services were sent. One
// connection behind a lock; every value is bound.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace sandbox {

class Database;

using Bind = std::variant<int64_t, double, std::string>;
using Row = std::vector<std::string>;

struct User {
    int64_t id = 0;
    std::string screenName, name, description, location, url;
    bool isProtected = false, verified = false;
    double createdAt = 0;
    int64_t followersCount = 0, friendsCount = 0, statusesCount = 0, favouritesCount = 0, listedCount = 0;
};

struct Tweet {
    int64_t id = 0, userId = 0;
    std::string text;  // as served: &, < and > already escaped
    double createdAt = 0;
    int64_t replyToId = 0, replyToUserId = 0, quotedId = 0, retweetedId = 0;
    // "", "photo:N", "gif", "video", or "upload:ID,ID" for media a client uploaded.
    std::string media;
    std::string place;  // a key of the place table, or ""
    std::optional<std::pair<double, double>> coordinates;  // latitude, longitude
    int64_t favoriteCount = 0, retweetCount = 0;
    std::string source = "Sandbox";
};

class Store;
// A fresh media id: above every tweet id and every earlier upload.
int64_t nextUploadId(Store& store);

// Which part of a timeline a request asks for.
struct Page {
    int64_t sinceId = 0;  // exclusive
    int64_t maxId = 0;    // inclusive; 0 means none
    int32_t count = 20;
};

struct Token {
    std::string key, secret, kind;  // kind "request" or "access"
    int64_t userId = 0;
    std::string verifier, callback, consumerKey;
};

class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (creating when needed) the file and its tables. False when it cannot.
    bool open(const std::string& path);
    // The value of a key of the meta table ("seed"), or "".
    std::string meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);
    void begin();
    void commit();

    // ---- Generic access for the less-travelled routes ----
    int exec(const std::string& sql, const std::vector<Bind>& binds = {});
    std::vector<Row> rows(const std::string& sql, const std::vector<Bind>& binds = {});
    int64_t scalar(const std::string& sql, const std::vector<Bind>& binds = {}, int64_t fallback = 0);
    int64_t lastInsertId();

    // ---- Users ----
    void insertUser(const User& user);
    std::optional<User> user(int64_t id);
    std::optional<User> userByName(const std::string& screenName);
    std::vector<User> users(const std::vector<int64_t>& ids);
    // Counts come from the graph and the tweets; call after a change.
    void refreshCounts(int64_t userId);
    std::vector<int64_t> friends(int64_t userId);
    std::vector<int64_t> followers(int64_t userId);
    bool follows(int64_t source, int64_t target);
    void setFollow(int64_t source, int64_t target, bool on);

    // ---- Tweets ----
    int64_t nextTweetId();
    void insertTweet(const Tweet& tweet);
    std::optional<Tweet> tweet(int64_t id);
    std::vector<Tweet> tweets(const std::vector<int64_t>& ids);
    // Tweets matching `where` (SQL over the tweets table aliased t, with ? for binds), newest first.
    std::vector<Tweet> timeline(const std::string& where, const std::vector<Bind>& binds, const Page& page);
    bool deleteTweet(int64_t id);
    void setLike(int64_t userId, int64_t tweetId, bool on);
    // Of these tweet ids, the ones the viewer liked / retweeted.
    std::set<int64_t> likedAmong(int64_t viewer, const std::vector<int64_t>& ids);
    std::set<int64_t> retweetedAmong(int64_t viewer, const std::vector<int64_t>& ids);

    // ---- Tokens ----
    void putToken(const Token& token);
    std::optional<Token> token(const std::string& key);
    void dropToken(const std::string& key);

    // ---- What an outside service was sent ----
    void record(const std::string& service, const std::string& method, const std::string& path,
                const std::string& body);

private:
    std::vector<Tweet> readTweets(const std::string& sql, const std::vector<Bind>& binds);

    std::recursive_mutex m_lock;
    std::unique_ptr<Database> m_db;
};

}  // namespace sandbox
