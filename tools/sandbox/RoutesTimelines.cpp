// Timelines: home, mentions, a user's, likes, a list's, search, retweets of me, collections.
#include <cmath>
#include <cstdlib>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// The follow lookup comes last, so public accounts and the viewer's own cost no query.
bool mayRead(Sandbox& s, const User& u, int64_t viewer) {
    return !u.isProtected || u.id == viewer || s.store().follows(viewer, u.id);
}

// The shared end of the plain timeline routes. `where` is an SQL condition on the tweet table
// under the alias t, and binds must hold one value for each "?" in the order they appear. Request
// values belong in binds, not in the text.
Response page(Sandbox& s, const Request& r, const std::string& where, const std::vector<Bind>& binds) {
    auto tweets = s.store().timeline(where, binds, pageOf(r));
    return Response::json(s.render().tweets(tweets, r.userId, extendedOf(r)));
}

// An explicit list_id wins and is returned without checking that such a list exists. Otherwise the
// owner is looked up through the owner_ parameters, then through the plain ones, and the slug is
// matched among that owner's lists, since the query needs both.
std::optional<int64_t> listId(Sandbox& s, const Request& r) {
    if (r.has("list_id")) return r.integer("list_id");
    auto owner = namedUser(s, r, false, "owner_");
    if (!owner) owner = namedUser(s, r, false);
    if (!owner) return std::nullopt;
    auto rows = s.store().rows("SELECT id FROM lists WHERE owner = ? AND slug = ?", {owner->id, r.param("slug")});
    if (rows.empty()) return std::nullopt;
    return std::stoll(rows[0][0]);
}

}  // namespace

// Gives code outside this file the lookup, which is local to the unnamed namespace.
std::optional<int64_t> listIdOf(Sandbox& s, const Request& r) { return listId(s, r); }

void addTimelineRoutes(Sandbox& s) {
    // One options object for every timeline route and collections; search has its own family
    // below.
    const RouteOptions timelines{.auth = Auth::User, .family = "timelines", .limit = 180};
    s.route("GET", "/1.1/statuses/home_timeline.json", [&s](Request& r) {
        // "+" keeps SQLite off the user index: it would gather every tweet of every friend and sort
        // them, where walking the ids downwards stops after one page (friends write half of all).
        return page(s, r, "+t.user_id = ? OR +t.user_id IN (SELECT dst FROM follows WHERE src = ?)", {r.userId, r.userId});
    }, timelines);
    s.route("GET", "/1.1/statuses/mentions_timeline.json", [&s](Request& r) {
        return page(s, r, "t.id IN (SELECT tweet_id FROM mentions WHERE user_id = ?)", {r.userId});
    }, timelines);
    s.route("GET", "/1.1/statuses/user_timeline.json", [&s](Request& r) {
        auto u = namedUser(s, r);
        if (!u) return userNotFound();
        // The user is known to exist here, so a protected account gets a 401 while an unknown name
        // has already got the not-found answer.
        if (!mayRead(s, *u, r.userId)) return Response::error(401, 179, "Sorry, you are not authorized to see this status.");
        std::string where = "t.user_id = ?";
        // A reply_to_id of 0 marks a tweet that answers none, and a retweeted_id of 0 one that is
        // no retweet. Both conditions add no "?", so the single bind stays right.
        if (r.param("exclude_replies") == "true" || r.param("exclude_replies") == "1") where += " AND t.reply_to_id = 0";
        if (r.param("include_rts") == "false" || r.param("include_rts") == "0") where += " AND t.retweeted_id = 0";
        return page(s, r, where, {u->id});
    }, timelines);
    s.route("GET", "/1.1/favorites/list.json", [&s](Request& r) {
        auto u = namedUser(s, r);
        if (!u) return userNotFound();
        return page(s, r, "t.id IN (SELECT tweet_id FROM likes WHERE user_id = ?)", {u->id});
    }, timelines);
    // The viewer's own originals that someone has retweeted; the two routes below select retweets
    // instead, by the viewer and by those the viewer follows.
    s.route("GET", "/1.1/statuses/retweets_of_me.json", [&s](Request& r) {
        return page(s, r, "t.user_id = ? AND t.retweeted_id = 0 AND t.retweet_count > 0", {r.userId});
    }, timelines);
    s.route("GET", "/1.1/statuses/retweeted_by_me.json", [&s](Request& r) {
        return page(s, r, "t.user_id = ? AND t.retweeted_id != 0", {r.userId});
    }, timelines);
    s.route("GET", "/1.1/statuses/retweeted_to_me.json", [&s](Request& r) {
        return page(s, r, "t.retweeted_id != 0 AND t.user_id IN (SELECT dst FROM follows WHERE src = ?)", {r.userId});
    }, timelines);
    // The condition "1" is true for each row, so paging alone limits the result.
    s.route("GET", "/1.1/statuses/public_timeline.json", [&s](Request& r) { return page(s, r, "1", {}); }, timelines);
    s.route("GET", "/1.1/lists/statuses.json", [&s](Request& r) {
        auto id = listId(s, r);
        if (!id) return Response::error(404, 34, "Sorry, that page does not exist.");
        std::string where = "t.user_id IN (SELECT user_id FROM list_members WHERE list_id = ?)";
        if (r.param("include_rts") == "false") where += " AND t.retweeted_id = 0";
        return page(s, r, where, {*id});
    }, timelines);

    s.route("GET", "/1.1/search/tweets.json", [&s](Request& r) {
        const std::string q = r.param("q");
        if (q.empty() && !r.has("geocode")) return Response::error(400, 25, "Query parameters are missing.");
        std::string where = "1";
        std::vector<Bind> binds;
        // Terms must all match; "a OR b" matches either side; "filter:" operators are not modelled.
        std::vector<std::vector<std::string>> alternatives(1);
        // Splits at spaces, and each "OR" opens a new group, so it divides everything on its left
        // from everything on its right. "cat dog OR from:alice" gives the groups {cat, dog} and
        // {from:alice}, hence (1 AND LIKE AND LIKE) OR (1 AND user), with the binds %cat%, %dog%,
        // alice.
        size_t start = 0;
        while (start < q.size()) {
            size_t end = q.find(' ', start);
            if (end == std::string::npos) end = q.size();
            std::string term = q.substr(start, end - start);
            start = end + 1;
            if (term.empty() || term.starts_with("filter:")) continue;
            if (term == "OR") alternatives.emplace_back();
            else alternatives.back().push_back(std::move(term));
        }
        std::string any;
        for (const auto& terms : alternatives) {
            // A leading, trailing or doubled OR leaves an empty group. Turned into SQL it would be
            // "(1)", which matches every tweet and cancels the other groups.
            if (terms.empty()) continue;
            std::string all = "1";
            for (const auto& term : terms) {
                if (term.starts_with("from:")) {
                    // An unknown name makes the subquery NULL, and comparing with NULL is never
                    // true, so the group finds nothing.
                    all += " AND t.user_id = (SELECT id FROM users WHERE screen_name = ?)";
                    binds.emplace_back(term.substr(5));
                } else {
                    all += " AND t.text LIKE ?";
                    binds.emplace_back("%" + term + "%");
                }
            }
            any += (any.empty() ? "(" : " OR (") + all + ")";
        }
        // The outer brackets keep the ORs together, so that the geocode conditions added next
        // apply to all groups. A query made only of "filter:" terms adds nothing here.
        if (!any.empty()) where += " AND (" + any + ")";
        if (r.has("geocode")) {
            // "lat,long,radius" with the radius in km or mi: tweets inside the box around the circle.
            where += " AND t.lat IS NOT NULL";
            const std::string g = r.param("geocode");
            // With fewer than two commas c2 is npos and no box is added; the search is then
            // narrowed only to tweets that have a latitude.
            const auto c1 = g.find(','), c2 = c1 == std::string::npos ? c1 : g.find(',', c1 + 1);
            if (c2 != std::string::npos) {
                const double lat = std::atof(g.c_str()), lon = std::atof(g.c_str() + c1 + 1);
                double radius = std::atof(g.c_str() + c2 + 1);
                if (g.ends_with("mi")) radius *= 1.609344;
                // A degree of latitude is taken as 111 km, and a degree of longitude shrinks with
                // the cosine of the latitude. "60,10,111km" gives dLat 1 and dLon 2, so latitudes
                // 59 to 61 and longitudes 8 to 12. The floor of 0.01 keeps the divisor from
                // reaching zero at the poles.
                const double dLat = radius / 111.0;
                const double dLon = radius / (111.0 * std::max(0.01, std::cos(lat * 3.14159265358979 / 180)));
                where += " AND t.lat BETWEEN ? AND ? AND t.lon BETWEEN ? AND ?";
                // The values must follow the order of the four placeholders, and come after the
                // term binds because this condition is appended last.
                for (double v : {lat - dLat, lat + dLat, lon - dLon, lon + dLon}) binds.emplace_back(v);
            }
        }
        Page p = pageOf(r, 15, 100);
        auto tweets = s.store().timeline(where, binds, p);
        const std::string statuses = s.render().tweets(tweets, r.userId, extendedOf(r));
        json::Object meta;
        // front() is taken as the newest tweet and back() as the oldest, so this block depends on
        // the store returning ids in descending order.
        meta.num("completed_in", 0).id("max_id", tweets.empty() ? 0 : tweets.front().id).str("query", oauth::encode(q));
        // A full page may have more behind it, so only then is a next page offered. It starts one
        // below the last id shown: after 500 comes max_id=499, which avoids repeating tweet 500.
        if (tweets.size() == static_cast<size_t>(p.count)) {
            meta.str("next_results", "?max_id=" + std::to_string(tweets.back().id - 1) + "&q=" + oauth::encode(q) +
                                         "&count=" + std::to_string(p.count));
        }
        // An empty page hands back the since_id it was given, so a client that polls with this
        // address keeps its place.
        meta.str("refresh_url", "?since_id=" + std::to_string(tweets.empty() ? p.sinceId : tweets.front().id) +
                                    "&q=" + oauth::encode(q))
            .num("count", p.count)
            .id("since_id", p.sinceId);
        return Response::json("{\"statuses\":" + statuses + ",\"search_metadata\":" + meta.done() + "}");
    }, {.auth = Auth::User, .family = "search", .limit = 180});

    s.route("GET", "/1.1/collections/entries.json", [&s](Request& r) {
        const std::string id = r.param("id");
        // The highest sort values come first, and up to 200 entries are read when no count is
        // given. No entries is not an error on this route.
        auto rows = s.store().rows("SELECT tweet_id FROM collection_entries WHERE collection_id = ? ORDER BY sort DESC "
                                   "LIMIT ?",
                                   {id, r.integer("count", 200)});
        std::vector<int64_t> ids;
        for (const auto& row : rows) ids.push_back(std::stoll(row[0]));
        auto tweets = s.store().tweets(ids);
        json::Object objectsTweets, objectsUsers;
        std::vector<std::string> timeline;
        // Full tweets and authors go into the two objects under their ids, while the timeline
        // lists only references to them. The ids there are written as strings, because large ones
        // lose digits in readers that hold numbers as doubles.
        for (const auto& t : tweets) {
            objectsTweets.raw(std::to_string(t.id), s.render().tweet(t, r.userId, extendedOf(r)));
            objectsUsers.raw(std::to_string(t.userId), s.render().userById(t.userId, r.userId));
            timeline.push_back("{\"tweet\":{\"id\":" + json::quote(std::to_string(t.id)) + ",\"sort_index\":" +
                               json::quote(std::to_string(t.id)) + "}}");
        }
        return Response::json("{\"objects\":{\"tweets\":" + objectsTweets.done() + ",\"users\":" + objectsUsers.done() +
                              "},\"response\":{\"timeline_id\":" + json::quote(id) +
                              ",\"timeline\":" + json::array(timeline) + ",\"position\":{\"was_truncated\":false}}}");
    }, timelines);
}

}  // namespace sandbox
