/*
 * Fills a store with a small, repeatable social network built from a seed number and an end time:
 * places, users, follows, a week of tweets, likes, messages, lists, saved searches and trends. One
 * Dice makes the random choices, so the order of the draws is part of the result, and an added or
 * removed draw shifts everything drawn after it. Traits meant to stay put are taken from an index
 * instead. The order of the steps matters as well: tweets refer back to earlier tweets and look up
 * their authors in the store, and the featured tweet reads the follows. The rows go in as one
 * transaction, and the counts are refreshed after it.
 */
#include "tools/sandbox/Seed.h"

#include <random>
#include <string_view>

#include "tools/sandbox/Store.h"

namespace sandbox {

namespace {

// mt19937_64's output is fixed by the standard; the distributions are not, so none are used.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_engine(seed) {}
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the sequence doesn't advance.
    uint64_t below(uint64_t n) { return n ? m_engine() % n : 0; }
    // Takes one draw whatever the percentage is; 0 is never true and 100 always is.
    bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }
    // The list must not be empty, since below(0) returns 0 and there would be no element there.
    // The reference points into the list, which must outlive its use.
    template <class T>
    const T& pick(const std::vector<T>& list) { return list[below(list.size())]; }

private:
    std::mt19937_64 m_engine;
};

// Bios, trends and the sentences of long tweets pick from this list by position, so reordering it
// or changing its length alters them even for the same seed. No entry may be empty, because
// longerThoughts looks at the last character.
const std::vector<std::string> kPhrases = {
    "Shipping the new build today", "Coffee first, then code", "Anyone else watching the launch?",
    "Three things I learned this week", "The train is late again", "Reading about type systems",
    "Just finished a long run", "This bug took me all afternoon", "Sunset over the harbour",
    "New blog post is up", "Thinking about caching strategies", "Weekend plans: nothing at all",
    "Finally fixed the flaky test", "Who wants to pair on this?", "Lunch at the usual place",
    "The demo went better than expected", "Slides from my talk", "Quiet morning in the office",
    "Is it Friday yet", "Great thread on API design", "Learning to bake bread",
    "Road trip photos coming soon", "A small win for accessibility", "Rain all day here",
};
const std::vector<std::string> kEmoji = {"\xF0\x9F\x8E\x89", "\xE2\x98\x95", "\xF0\x9F\x9A\x80", "\xF0\x9F\x98\x82",
                                         "\xE2\x9D\xA4\xEF\xB8\x8F", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                         "\xF0\x9F\x8C\xA7\xEF\xB8\x8F", "\xF0\x9F\x90\x88"};
const std::vector<std::string> kCjk = {"\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97",
                                       "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA",
                                       "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C",
                                       "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94"};
// The suggestions route lists the same tags, and the two have to be kept in step.
const std::vector<std::string> kTags = {"cpp", "linux", "coffee", "running", "design", "music", "travel", "books"};

// The text fields are plain pointers, which works because they are filled from string literals
// that live as long as the program.
struct Place {
    const char *key, *name, *full, *country, *code, *type;
    int64_t woeid;
    double lat, lon;
};
const std::vector<Place> kPlaces = {
    {"5a110d312052166f", "San Francisco", "San Francisco, CA", "United States", "US", "city", 2487956, 37.77, -122.42},
    {"27485069891a7938", "New York", "New York, NY", "United States", "US", "city", 2459115, 40.71, -74.0},
    {"457b4814b4240d87", "London", "London, England", "United Kingdom", "GB", "city", 44418, 51.5, -0.12},
    {"0a81b3e2f1c9a6d4", "Tokyo", "Tokyo, Japan", "Japan", "JP", "city", 1118370, 35.68, 139.69},
    {"3078869807f9dd36", "Berlin", "Berlin, Germany", "Germany", "DE", "city", 638242, 52.52, 13.4},
    {"09f6a7707f18e0b1", "Paris", "Paris, France", "France", "FR", "city", 615702, 48.86, 2.35},
};

// Counts the bytes that don't have the form 10xxxxxx, which in UTF-8 marks the continuation of a
// character. A three-byte character therefore counts once, while an emoji made of several code
// points counts once for each of them.
size_t codePointCount(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Tweets with k = 10, 30, 50 and so on get the longer text, unless that position turned into a
// retweet.
constexpr int kLongTweetEvery = 20;

// More sentences for a tweet's first phrase, enough to take the tweet past 140 characters and no
// further than 280 (the text around them is counted as it stands).
std::string longerThoughts(const std::string& text, const std::string& phrase, int k) {
    // The result begins with the punctuation that ends the first phrase, so the caller must insert
    // it directly behind that phrase and not at the end of the tweet.
    std::string more;
    // Starts at 1 because the tweet already holds its first phrase. Steps of 5 through 24 phrases
    // don't repeat a position within the 23 possible rounds; for k = 10 the positions are 15, 20,
    // 1 and so on.
    for (size_t i = 1; i < kPhrases.size() && codePointCount(text) + codePointCount(more) <= 140; ++i) {
        // A phrase that ends in its own mark ("?") needs no full stop after it.
        const std::string& last = i == 1 ? phrase : kPhrases[(static_cast<size_t>(k) + 5 * (i - 1)) % kPhrases.size()];
        const std::string sentence = (last.back() == '?' || last.back() == '!' ? " " : ". ") +
                                     kPhrases[(static_cast<size_t>(k) + 5 * i) % kPhrases.size()];
        // Tested before the sentence is added, so the limit holds for the finished tweet, with
        // mentions, tags and links included.
        if (codePointCount(text) + codePointCount(more) + codePointCount(sentence) > 280) break;
        more += sentence;
    }
    return more;
}

// The newest tweet in the first user's Home: plain words first, then a mention and a hashtag, liked by
// people the liked-by page lists, so each of the tweet's roads (to a profile, a search, the likers)
// can be followed from its detail. It comes after every random draw, so the rest of the seed is the
// same with it as without it.
void seedFeaturedTweet(Store& store, int tweetCount, double endTime) {
    const auto& names = seededScreenNames();
    const int64_t reader = kFirstUserId;
    // Someone the reader follows wrote it; whoever that is for this seed.
    int64_t author = store.scalar("SELECT MIN(dst) FROM follows WHERE src = ?", {reader}, 0);
    // 0 means the reader follows nobody in this seed. The second user then becomes the author, and
    // the follow is added so that the tweet still belongs in the reader's Home.
    if (!author) {
        author = kFirstUserId + 1;
        store.exec("INSERT OR IGNORE INTO follows(src, dst, created_at) VALUES(?, ?, ?)", {reader, author, endTime - 86400});
    }
    // Keeps the author from mentioning themselves: it is normally names[2], but names[1] when the
    // author is that third user.
    const std::string mentioned = names[author - kFirstUserId == 2 ? 1 : 2];
    const std::vector<int64_t> likers = {kFirstUserId + 3, kFirstUserId + 4, kFirstUserId + 5, kFirstUserId + 9,
                                         kFirstUserId + 12};
    Tweet t;
    // One step of 1000 beyond the last ordinary tweet, whose k is tweetCount - 1, so the id is
    // both unused and the highest.
    t.id = kFirstTweetId + int64_t(tweetCount) * 1000;
    t.userId = author;
    // Later than the ordinary tweets: with 5000 of them in a week, the last starts about 121
    // seconds before the end and is moved forward by at most 59, which leaves it some 62 seconds
    // before the end.
    t.createdAt = endTime - 45;
    t.text = "Notes from the morning walk along the harbour, shared with @" + mentioned + " #coffee";
    t.source = "Corvana";
    // Adds 1 for each liker who isn't the author. The loop below skips the author too, so the
    // count and the stored likes agree: five normally, four when the author is among them.
    for (int64_t liker : likers) t.favoriteCount += liker != author;
    store.insertTweet(t);
    for (size_t i = 0; i < likers.size(); ++i) {
        if (likers[i] == author) continue;
        // A plain INSERT is enough, as the earlier likes are drawn from the ordinary tweets and
        // can't include this one. The times lie ten seconds apart, giving the likers a definite
        // order.
        store.exec("INSERT INTO likes(user_id, tweet_id, created_at) VALUES(?, ?, ?)",
                   {likers[i], t.id, t.createdAt + 10.0 * double(i + 1)});
    }
}

}  // namespace

const std::vector<std::string>& seededScreenNames() {
    // Built on the first call and shared from then on. The position of a name is its user's offset
    // from kFirstUserId, so inserting a name in the middle would give the users after it other
    // ids.
    static const std::vector<std::string> names = {
        "alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan", "judy",
        "mallory", "niaj", "olivia", "peggy", "rupert", "sybil", "trent", "victor", "walter", "yuki",
        "zoe", "arthur", "bianca", "cedric", "delia", "elif", "fatima", "gunnar", "hana", "igor",
        "jonas", "keiko", "lars", "mei", "nadia", "omar", "priya", "quinn", "rosa", "sven",
        "tariq", "uma", "vera", "wen", "xavier", "yara", "zeno", "amara", "bruno", "chloe"};
    return names;
}

// The ids follow from fixed starting points and not from the seed number, so this expects a store
// that doesn't hold them yet. endTime is the reference point for the dates, which makes it
// possible to reproduce the same data at a later time.
void seed(Store& store, uint64_t seedNumber, double endTime) {
    Dice dice(seedNumber);
    const auto& names = seededScreenNames();
    const int64_t userCount = static_cast<int64_t>(names.size());
    const double week = 7 * 86400;
    // One transaction around the thousands of inserts, so that they aren't committed one by one.
    store.begin();

    for (const auto& p : kPlaces) {
        store.exec("INSERT INTO places(key, woeid, name, full_name, country, country_code, place_type, lat, lon) "
                   "VALUES(?,?,?,?,?,?,?,?,?)",
                   {p.key, p.woeid, p.name, p.full, p.country, p.code, p.type, p.lat, p.lon});
    }

    for (int64_t i = 0; i < userCount; ++i) {
        User u;
        u.id = kFirstUserId + i;
        u.screenName = names[i];
        u.name = names[i];
        u.name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(u.name[0])));
        // Names, protection and verification depend on the index alone, so a given user has the
        // same traits under any seed number. For instance i = 3 gets an emoji, i = 2 is verified
        // and i = 8 is protected.
        if (i % 5 == 3) u.name += " " + kEmoji[i % kEmoji.size()];
        // substr counts bytes. Six bytes are two whole characters here because the characters in
        // kCjk take three bytes each; an entry with characters of another width could be cut in
        // the middle.
        if (i % 11 == 4) u.name = kCjk[i % kCjk.size()].substr(0, 6) + " " + u.name;
        // The tag has to stay at the very end of the bio, because the suggestion routes match it
        // there.
        u.description = kPhrases[i % kPhrases.size()] + ". Notes at https://t.co/Lbio" + std::to_string(u.id) +
                        " #" + kTags[i % kTags.size()];
        u.location = kPlaces[i % kPlaces.size()].full;
        u.url = i % 3 == 0 ? "https://example.com/~" + names[i] : "";
        u.isProtected = i % 9 == 8;
        u.verified = i % 7 == 2;
        // The first account is 400 days old and each further one 37 days older. The oldest
        // possible follow is about 307 days back, so no follow predates the accounts.
        u.createdAt = endTime - 86400.0 * (400 + 37 * i);
        store.insertUser(u);
    }
    // Everyone follows about half of the others.
    for (int64_t a = 0; a < userCount; ++a) {
        for (int64_t b = 0; b < userCount; ++b) {
            // The comparison comes first, so a user paired with themselves uses no draw.
            if (a != b && dice.chance(50)) {
                store.exec("INSERT INTO follows(src, dst, created_at) VALUES(?, ?, ?)",
                           {kFirstUserId + a, kFirstUserId + b, endTime - week - dice.below(86400 * 300)});
            }
        }
    }

    const int tweetCount = 5000;
    // Kept in memory beside the store so that later tweets can pick an earlier one to retweet,
    // answer, quote or like.
    std::vector<Tweet> made;
    made.reserve(tweetCount);
    for (int k = 0; k < tweetCount; ++k) {
        Tweet t;
        t.id = kFirstTweetId + int64_t(k) * 1000;
        t.userId = kFirstUserId + static_cast<int64_t>(dice.below(userCount));
        // Tweets are spaced about 121 seconds apart and moved by less than 60, so their times rise
        // in the same order as their ids.
        t.createdAt = endTime - week + week * k / tweetCount + static_cast<double>(dice.below(60));
        t.favoriteCount = static_cast<int64_t>(dice.below(200));
        t.retweetCount = static_cast<int64_t>(dice.below(40));
        t.source = k % 4 ? "Corvana" : "Sandbox Web";
        // One roll decides the kind of tweet, so the kinds exclude each other: below 10 a retweet,
        // 10 to 24 a reply, 25 to 32 a quote, the rest plain. A roll whose chosen tweet doesn't
        // qualify ends up as a plain tweet.
        const int roll = static_cast<int>(dice.below(100));
        if (roll < 10 && !made.empty()) {
            // A retweet of an earlier original.
            const Tweet* original = &made[made.size() - 1 - dice.below(std::min<size_t>(made.size(), 300))];
            // A retweet is not retweeted again, which keeps the chain one step long; the next test
            // rules out retweeting yourself.
            if (original->retweetedId) original = nullptr;
            if (original && original->userId != t.userId) {
                auto author = store.user(original->userId);
                t.retweetedId = original->id;
                t.text = "RT @" + author->screenName + ": " + original->text;
                // Clears the numbers drawn above, since likes and retweets belong to the original.
                t.retweetCount = 0;
                t.favoriteCount = 0;
                made.push_back(t);
                store.insertTweet(t);
                continue;
            }
        }
        const std::string phrase = dice.pick(kPhrases);
        std::string text;
        if (roll >= 10 && roll < 25 && !made.empty()) {
            const Tweet& parent = made[made.size() - 1 - dice.below(std::min<size_t>(made.size(), 50))];
            if (!parent.retweetedId) {
                t.replyToId = parent.id;
                t.replyToUserId = parent.userId;
                text = "@" + store.user(parent.userId)->screenName + " ";
            }
        }
        // Remembered as a byte offset before anything is appended, because a long tweet gets its
        // extra sentences here, ahead of the mentions, tags and links.
        const size_t phraseEnd = text.size() + phrase.size();
        text += phrase;
        if (dice.chance(10)) text += " with @" + names[dice.below(userCount)];
        if (dice.chance(20)) text += " #" + dice.pick(kTags);
        if (dice.chance(20)) text += " " + dice.pick(kEmoji);
        if (dice.chance(8)) text += " " + dice.pick(kCjk);
        if (dice.chance(15)) text += " https://t.co/L" + std::to_string(k);
        if (roll >= 25 && roll < 33 && made.size() > 10) {
            const Tweet& quoted = made[made.size() - 1 - dice.below(std::min<size_t>(made.size(), 200))];
            if (!quoted.retweetedId) {
                t.quotedId = quoted.id;
                text += " https://t.co/Q" + std::to_string(quoted.id);
            }
        }
        // Of 100 values, 12 give one to four photos, 3 a gif and 3 a video; the others leave media
        // empty.
        const int mediaRoll = static_cast<int>(dice.below(100));
        if (mediaRoll < 12) t.media = "photo:" + std::to_string(1 + dice.below(4));
        else if (mediaRoll < 15) t.media = "gif";
        else if (mediaRoll < 18) t.media = "video";
        if (!t.media.empty()) text += " https://t.co/M" + std::to_string(t.id);
        // Every so often a longer tweet, past the old 140-character limit, so that the short form of
        // the older reads (cut, ending in a link to the whole tweet) turns up in ordinary use. Chosen
        // by position rather than by the dice, so the rest of the seed is the same with them.
        if (k % kLongTweetEvery == kLongTweetEvery / 2) text.insert(phraseEnd, longerThoughts(text, phrase, k));
        if (dice.chance(6)) {
            const Place& p = kPlaces[dice.below(kPlaces.size())];
            // The key matches a row inserted into places at the start.
            t.place = p.key;
            if (dice.chance(60)) t.coordinates = std::make_pair(p.lat + 0.01 * double(dice.below(10)), p.lon);
        }
        t.text = text;
        made.push_back(t);
        store.insertTweet(t);
    }
    // Likes, so the likes timelines and the favourite marks have something.
    for (int i = 0; i < 1500; ++i) {
        const Tweet& t = made[dice.below(made.size())];
        // The dice can pick the same user and tweet twice, which OR IGNORE passes over, so there
        // may be fewer than 1500 likes.
        store.exec("INSERT OR IGNORE INTO likes(user_id, tweet_id, created_at) VALUES(?, ?, ?)",
                   {kFirstUserId + static_cast<int64_t>(dice.below(userCount)), t.id, t.createdAt + 60});
    }
    seedFeaturedTweet(store, tweetCount, endTime);

    // Direct-message conversations: each user talks with three others, some messages with photos.
    int64_t messageId = kFirstMessageId;
    double when = endTime - week;
    for (int64_t a = 0; a < userCount; ++a) {
        for (int c = 0; c < 3; ++c) {
            // The offset lies between 1 and userCount - 1, so nobody writes to themselves, and the
            // remainder wraps past the last user: a = 49 with a draw of 0 gives b = 0. The same
            // partner can come up more than once.
            const int64_t b = (a + 1 + static_cast<int64_t>(dice.below(userCount - 1))) % userCount;
            for (int m = 0; m < 6; ++m) {
                const bool fromA = m % 2 == 0;
                // Id and time advance together before each insert, so sorting by either gives the
                // same order across the conversations.
                messageId += 1000;
                when += 40;
                store.exec("INSERT INTO dms(id, sender, recipient, text, created_at, media) VALUES(?,?,?,?,?,?)",
                           {messageId, kFirstUserId + (fromA ? a : b), kFirstUserId + (fromA ? b : a),
                            dice.pick(kPhrases) + (dice.chance(20) ? " " + dice.pick(kEmoji) : std::string()),
                            when, std::string(dice.chance(10) ? "photo" : "")});
            }
        }
    }

    // Lists with members and subscribers.
    int64_t listId = 5000;
    for (int64_t a = 0; a < userCount; ++a) {
        for (int l = 0; l < 2; ++l) {
            ++listId;
            // The first user gets "cpp friends" and "linux people", whose slugs become
            // "cpp-friends" and "linux-people".
            const std::string name = kTags[(a + l) % kTags.size()] + (l ? " people" : " friends");
            std::string slug = name;
            for (char& ch : slug) ch = ch == ' ' ? '-' : ch;
            store.exec("INSERT INTO lists(id, owner, slug, name, description, mode, created_at) VALUES(?,?,?,?,?,?,?)",
                       {listId, kFirstUserId + a, slug, name, "People who post about " + kTags[(a + l) % kTags.size()],
                        std::string(l ? "private" : "public"), endTime - 86400.0 * 30});
            // Eight draws with repeats ignored, so a list has at most eight members.
            for (int m = 0; m < 8; ++m) {
                store.exec("INSERT OR IGNORE INTO list_members(list_id, user_id) VALUES(?, ?)",
                           {listId, kFirstUserId + static_cast<int64_t>(dice.below(userCount))});
            }
            // Only the public list, l = 0, gets a subscriber: the next user, with the last user
            // wrapping round to the first.
            if (!l) {
                store.exec("INSERT OR IGNORE INTO list_subscribers(list_id, user_id) VALUES(?, ?)",
                           {listId, kFirstUserId + (a + 1) % userCount});
            }
        }
        for (int s = 0; s < 3; ++s) {
            store.exec("INSERT INTO saved_searches(user_id, query, created_at) VALUES(?, ?, ?)",
                       {kFirstUserId + a, std::string(s == 0 ? "#" : "") + kTags[(a + s) % kTags.size()],
                        endTime - 86400.0 * (s + 1)});
        }
    }

    // Trends for the world and a few places.
    for (int64_t woeid : {int64_t(1), int64_t(23424977), int64_t(2459115), int64_t(44418), int64_t(1118370)}) {
        for (int r = 0; r < 10; ++r) {
            // Odd positions give a hashtag with its number, even ones the start of a phrase. For
            // woeid 1 and r = 1 the name is "#coffee1".
            std::string name = r % 2 ? "#" + kTags[(r + woeid) % kTags.size()] + std::to_string(r)
                                     : kPhrases[(r * 3 + woeid) % kPhrases.size()].substr(0, 14);
            // The volume is 0 when r is divisible by 3, so trends without a figure occur too; r =
            // 1 gives 10731.
            store.exec("INSERT INTO trends(woeid, rank, name, query, volume) VALUES(?,?,?,?,?)",
                       {woeid, int64_t(r + 1), name, name, int64_t(r % 3 ? 10000 + 731 * r : 0)});
        }
    }
    store.commit();
    // Comes last, once the rows are in place; the users above were inserted without follower
    // totals.
    store.refreshCounts(0);
}

}  // namespace sandbox
