// A burst of other people's activity around one user in a single call (this machine only), for
// long runs that keep a client busy: tweets from the people the user follows (with photos, GIFs,
// quotes and mentions of the user), likes of the user's tweets, follows of the user, deletions of
// earlier burst tweets and direct messages to the user, each announced on the open streams.
#include <deque>
#include <memory>
#include <mutex>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// What successive bursts share: a running number for unique texts and the burst tweets still
// standing (oldest first, the ones a delete takes).
struct BurstState {
    std::mutex lock;
    int64_t serial = 0;
    std::deque<int64_t> standing;
};

// Tweet n's look: every 4th names the user (it reaches their mentions), and the media rotate
// through photos (one to three), a GIF, a quote of an earlier burst tweet and plain text.
Tweet burstTweet(Sandbox& s, int64_t n, int64_t author, const User& viewer, const std::deque<int64_t>& standing) {
    Tweet t;
    t.id = s.store().nextTweetId();
    t.userId = author;
    t.createdAt = s.now();
    t.source = "Sandbox";
    t.text = "Burst " + std::to_string(n) + ": " + (n % 4 == 0 ? "@" + viewer.screenName + " " : "") +
             "a line of activity #soak";
    switch (n % 8) {
        case 0:
        case 1:
        case 2: t.media = "photo:" + std::to_string(1 + n % 3); break;
        case 3: t.media = "gif"; break;
        case 4:
            if (!standing.empty()) {
                t.quotedId = standing[static_cast<size_t>(n) % standing.size()];
                t.text += " https://t.co/Q" + std::to_string(t.quotedId);
            }
            break;
        default: break;
    }
    if (!t.media.empty()) t.text += " https://t.co/M" + std::to_string(t.id);
    return t;
}

}  // namespace

void addSoakRoutes(Sandbox& s) {
    const RouteOptions control{.auth = Auth::Loopback};
    auto state = std::make_shared<BurstState>();
    // screen_name: whose streams the burst is for; tweets, likes, follows, deletes, dms: how many of each.
    s.route("POST", "/sandbox/burst", [&s, state](Request& r) {
        auto viewer = s.store().userByName(r.param("screen_name"));
        if (!viewer) return userNotFound();
        const auto friends = s.store().friends(viewer->id);
        if (friends.empty()) return Response::error(400, 38, "The user follows nobody.");
        std::lock_guard lock(state->lock);
        std::vector<std::string> posted, deleted;

        for (int64_t i = 0, count = r.integer("tweets"); i < count; ++i) {
            const int64_t n = ++state->serial;
            Tweet t = burstTweet(s, n, friends[static_cast<size_t>(n) % friends.size()], *viewer, state->standing);
            s.store().insertTweet(t);
            s.announceTweet(t.id);
            state->standing.push_back(t.id);
            posted.push_back(std::to_string(t.id));
        }

        auto own = s.store().timeline("t.user_id = ? AND t.retweeted_id = 0", {viewer->id}, Page{0, 0, 1});
        for (int64_t i = 0, count = r.integer("likes"); i < count && !own.empty(); ++i) {
            const int64_t liker = friends[static_cast<size_t>(++state->serial) % friends.size()];
            s.store().setLike(liker, own[0].id, true);
            s.announceEvent("favorite", liker, viewer->id, own[0].id);
        }

        // Follows come from people who follow the user already: dropped and taken up again, so
        // the counts stay where they were.
        for (int64_t i = 0, count = r.integer("follows"); i < count; ++i) {
            const int64_t n = ++state->serial;
            const auto followers = s.store().followers(viewer->id);
            const int64_t who = followers.empty() ? friends[0] : followers[static_cast<size_t>(n) % followers.size()];
            if (who == viewer->id) continue;
            s.store().setFollow(who, viewer->id, false);
            s.store().setFollow(who, viewer->id, true);
            s.announceEvent("follow", who, viewer->id);
        }
        s.render().invalidateUsers();

        for (int64_t i = 0, count = r.integer("deletes"); i < count && state->standing.size() > 1; ++i) {
            const int64_t id = state->standing.front();
            state->standing.pop_front();
            auto t = s.store().tweet(id);
            if (!t || !s.store().deleteTweet(id)) continue;
            s.announceDelete(id, t->userId);
            deleted.push_back(std::to_string(id));
        }
        // Quotes draw from a bounded window of recent tweets.
        while (state->standing.size() > 200) state->standing.pop_front();

        for (int64_t i = 0, count = r.integer("dms"); i < count; ++i) {
            const int64_t n = ++state->serial;
            const int64_t sender = friends[static_cast<size_t>(n) % friends.size()];
            const int64_t messageId = std::max(s.store().scalar("SELECT MAX(id) FROM dms", {}, 0),
                                               s.store().scalar("SELECT MAX(id) FROM tweets", {}, 0)) + 1000;
            s.store().exec("INSERT INTO dms(id, sender, recipient, text, created_at) VALUES(?,?,?,?,?)",
                           {messageId, sender, viewer->id, "Burst message " + std::to_string(n), s.now()});
            s.announceDirectMessage(messageId);
        }
        return Response::json(json::Object().raw("tweets", json::array(posted)).raw("deleted", json::array(deleted)).done());
    }, control);
}

}  // namespace sandbox
