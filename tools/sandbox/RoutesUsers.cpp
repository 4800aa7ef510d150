// Users and the graph: show, lookup, search, suggestions, friendships, followers and friends,
// blocks, mutes, spam reports.
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Splits on commas and drops empty pieces, so "a,,b," gives "a" and "b", and empty text gives an
// empty list. Pieces aren't trimmed: a space after a comma stays part of the name.
std::vector<std::string> namesOrIds(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t comma = text.find(',', start);
        // With no comma left, the end of the text stands in for one. The last piece is then taken,
        // and start becomes size + 1, which ends the loop.
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// Resolves the user_id list first and the screen_name list second, each in request order. Entries
// that match nobody are left out, so the caller decides what an empty result means. Nothing
// removes duplicates: a user given both by id and by name comes back twice.
std::vector<User> usersNamed(Sandbox& s, const Request& r) {
    std::vector<User> out;
    for (const auto& id : namesOrIds(r.param("user_id"))) {
        // atoll turns text that isn't a number into 0 where stoll would throw, so a malformed id
        // is simply looked up as id 0.
        if (auto u = s.store().user(std::atoll(id.c_str()))) out.push_back(*u);
    }
    for (const auto& name : namesOrIds(r.param("screen_name"))) {
        if (auto u = s.store().userByName(name)) out.push_back(*u);
    }
    return out;
}

// Renders the user, then adds the latest tweet as a "status" member by editing the finished JSON
// text. A user without tweets gets no "status" at all rather than a null one. The cost is one
// timeline query per user, which counts on the routes that return whole pages.
std::string withStatus(Sandbox& s, const User& u, int64_t viewer) {
    std::string out = s.render().user(u, viewer);
    auto latest = s.store().timeline("t.user_id = ?", {u.id}, Page{0, 0, 1});
    if (!latest.empty()) {
        // Removes the closing brace so the new member can go inside the object; the brace is put
        // back at the end of the next line. This relies on the rendered user being a non-empty
        // object that ends in "}" with nothing after it, since a comma is written straight away.
        out.pop_back();
        out += ",\"status\":" + s.render().tweet(latest[0], viewer, true) + "}";
    }
    return out;
}

// Builds both halves of the answer from the same lambda, called with the two users swapped, so
// "following" on one side is "followed_by" on the other.
std::string relationship(Sandbox& s, const User& source, const User& target) {
    Store& st = s.store();
    // Describes a as seen towards b. The argument order carries the meaning: following is the row
    // a to b, followed_by the row b to a.
    auto side = [&](const User& a, const User& b, bool full) {
        json::Object o;
        o.id("id", a.id)
            .str("screen_name", a.screenName)
            .boolean("following", st.follows(a.id, b.id))
            .boolean("followed_by", st.follows(b.id, a.id))
            .boolean("following_received", false)
            .boolean("following_requested", false);
        // The longer set of fields is written for the source alone; the target's half stops at the
        // follow flags.
        if (full) {
            // SELECT 1 gives 1 when the row exists, so comparing with 1 turns its presence into a
            // boolean. blocked_by is the same query as blocking with the ids exchanged, and can_dm
            // depends on b following a, not the reverse.
            o.boolean("blocking", st.scalar("SELECT 1 FROM blocks WHERE src = ? AND dst = ?", {a.id, b.id}) == 1)
                .boolean("muting", st.scalar("SELECT 1 FROM mutes WHERE src = ? AND dst = ?", {a.id, b.id}) == 1)
                .boolean("blocked_by", st.scalar("SELECT 1 FROM blocks WHERE src = ? AND dst = ?", {b.id, a.id}) == 1)
                .boolean("can_dm", st.follows(b.id, a.id))
                .boolean("want_retweets", true)
                .boolean("notifications_enabled", false)
                .boolean("all_replies", false)
                .boolean("marked_spam", false);
        }
        return o.done();
    };
    return "{\"relationship\":{\"source\":" + side(source, target, true) + ",\"target\":" + side(target, source, false) +
           "}}";
}

// A page of users by id with a cursor (an offset).
Response userPage(Sandbox& s, const Request& r, const std::vector<int64_t>& ids, size_t defaultCount) {
    // A missing cursor reads as -1 and is raised to 0, the first page. The clamp has to come
    // before the cast to size_t, where -1 would turn into a huge offset and the page would come
    // out empty.
    const int64_t cursor = std::max<int64_t>(0, r.integer("cursor", -1));
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(r.integer("count", defaultCount), 1, 200));
    std::vector<int64_t> slice;
    // The loop stops at whichever comes first, the end of the list or a full page. With 50 ids,
    // cursor 40 and count 20 it takes positions 40 to 49; a cursor of 50 or more takes nothing and
    // is not an error.
    for (size_t i = static_cast<size_t>(cursor); i < ids.size() && slice.size() < count; ++i) slice.push_back(ids[i]);
    std::vector<std::string> users;
    for (const auto& u : s.store().users(slice)) users.push_back(withStatus(s, u, r.userId));
    return Response::json(cursored("users", users, cursor, ids.size(), count));
}

// Pages the way userPage does but doesn't touch the store: the ids go out as given, up to 5000 at
// a time, and that is also the default.
Response idPage(const Request& r, const std::vector<int64_t>& ids) {
    const int64_t cursor = std::max<int64_t>(0, r.integer("cursor", -1));
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(r.integer("count", 5000), 1, 5000));
    // Only the exact text "true" selects strings. Quoted ids matter to clients that read JSON
    // numbers as doubles, which can't hold every integer above 2^53.
    const bool strings = r.param("stringify_ids") == "true";
    std::vector<std::string> out;
    for (size_t i = static_cast<size_t>(cursor); i < ids.size() && out.size() < count; ++i) {
        out.push_back(strings ? json::quote(std::to_string(ids[i])) : std::to_string(ids[i]));
    }
    return Response::json(cursored("ids", out, cursor, ids.size(), count));
}

// The query must have one placeholder, filled with the user, and return the id in its first
// column. Row order is kept, so the query's own ORDER BY decides how the pages run. stoll throws
// if that column isn't a number.
std::vector<int64_t> idsOf(Store& st, const std::string& sql, int64_t user) {
    std::vector<int64_t> out;
    for (const auto& row : st.rows(sql, {user})) out.push_back(std::stoll(row[0]));
    return out;
}

// create/destroy on a src-dst table (blocks, mutes), answering the target user.
void toggleRoutes(Sandbox& s, const std::string& prefix, const std::string& table, const std::string& family) {
    // Registers the two opposite actions from one body; on is captured by value, so each handler
    // keeps its own copy after the loop has moved on.
    for (bool on : {true, false}) {
        // The table name is captured by value because the handler runs long after this function
        // returns, and it is joined into the SQL because placeholders stand for values, not for
        // table names. s is held by reference and must outlive its routes.
        s.route("POST", prefix + (on ? "/create.json" : "/destroy.json"), [&s, table, on](Request& r) {
            auto u = namedUser(s, r, false);
            if (!u) return userNotFound();
            if (on) {
                s.store().exec("INSERT OR IGNORE INTO " + table + "(src, dst) VALUES(?, ?)", {r.userId, u->id});
                // A block also ends the follows in both directions. The cached users are dropped
                // after that and before the answer is rendered, so the rendering doesn't start
                // from what was cached before the change.
                if (table == "blocks") {
                    s.store().setFollow(r.userId, u->id, false);
                    s.store().setFollow(u->id, r.userId, false);
                    s.render().invalidateUsers();
                }
            } else {
                // Removing a row that isn't there is no error here: the answer is the user object
                // either way. The mute routes below treat that case differently.
                s.store().exec("DELETE FROM " + table + " WHERE src = ? AND dst = ?", {r.userId, u->id});
            }
            return Response::json(s.render().user(*u, r.userId));
        }, {.family = family, .limit = 300});
    }
    s.route("GET", prefix + "/list.json", [&s, table](Request& r) {
        return userPage(s, r, idsOf(s.store(), "SELECT dst FROM " + table + " WHERE src = ?", r.userId), 20);
    }, {.family = family, .limit = 75});
    s.route("GET", prefix + "/ids.json", [&s, table](Request& r) {
        return idPage(r, idsOf(s.store(), "SELECT dst FROM " + table + " WHERE src = ?", r.userId));
    }, {.family = family, .limit = 75});
}

// The account's mutes, as the service keeps them: muting yourself and lifting a mute that is not
// there are refused with their own codes; the list comes newest mute first, 20 users a page whatever
// count asks (the service takes no page size here), the user objects with their latest tweet unless
// skip_status says otherwise.
void addMuteRoutes(Sandbox& s) {
    const RouteOptions options{.family = "mutes", .limit = 300};
    s.route("POST", "/1.1/mutes/users/create.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        // Tested after the lookup, so that naming yourself by id or by screen name is caught
        // alike.
        if (u->id == r.userId) return Response::error(403, 271, "You can't mute yourself.");
        s.store().exec("INSERT OR IGNORE INTO mutes(src, dst) VALUES(?, ?)", {r.userId, u->id});
        return Response::json(s.render().user(*u, r.userId));
    }, options);
    s.route("POST", "/1.1/mutes/users/destroy.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        // The result of the DELETE itself tells whether there was a mute to lift, which spares a
        // SELECT beforehand.
        if (s.store().exec("DELETE FROM mutes WHERE src = ? AND dst = ?", {r.userId, u->id}) == 0)
            return Response::error(403, 272, "You are not muting the specified user.");
        return Response::json(s.render().user(*u, r.userId));
    }, options);
    // Shared by the list and ids routes so that both page through the same order. rowid grows as
    // rows are added, so descending order puts the newest first, and a mute that was lifted and
    // made again moves to the front.
    auto muted = [&s](const Request& r) {
        return idsOf(s.store(), "SELECT dst FROM mutes WHERE src = ? ORDER BY rowid DESC", r.userId);
    };
    s.route("GET", "/1.1/mutes/users/list.json", [&s, muted](Request& r) {
        const auto ids = muted(r);
        const int64_t cursor = std::max<int64_t>(0, r.integer("cursor", -1));
        constexpr size_t kPage = 20;
        const std::string skip = r.param("skip_status");
        // Three spellings count as yes. Anything else, a missing parameter included, keeps the
        // latest tweet in the user objects.
        const bool skipStatus = skip == "true" || skip == "t" || skip == "1";
        std::vector<int64_t> slice;
        for (size_t i = static_cast<size_t>(cursor); i < ids.size() && slice.size() < kPage; ++i) slice.push_back(ids[i]);
        std::vector<std::string> users;
        for (const auto& u : s.store().users(slice))
            users.push_back(skipStatus ? s.render().user(u, r.userId) : withStatus(s, u, r.userId));
        // The page size passed on is the fixed one, so the cursors step by 20 even if the request
        // carries a count.
        return Response::json(cursored("users", users, cursor, ids.size(), kPage));
    }, {.family = "mutes", .limit = 75});
    // Unlike the list route, this one goes through idPage, so count and stringify_ids do apply.
    s.route("GET", "/1.1/mutes/users/ids.json", [muted](Request& r) { return idPage(r, muted(r)); },
            {.family = "mutes", .limit = 75});
}

}  // namespace

// Registers the routes of this group with the sandbox. The handlers run later, once per request,
// and reach the store and the renderer through the captured reference to s, so s must live as long
// as they do. Ahead of the lists at the end come profiles, suggestions, spam reports and
// friendships. Changes to follows are followed by invalidateUsers before a user is rendered.
void addUserRoutes(Sandbox& s) {
    s.route("GET", "/1.1/users/show.json", [&s](Request& r) {
        // A request that names nobody is told apart from one whose name can't be found: the first
        // gets 403 with code 50, the second the userNotFound answer.
        if (!r.has("user_id") && !r.has("screen_name")) return Response::error(403, 50, "User not found.");
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        return Response::json(withStatus(s, *u, r.userId));
    }, {.family = "users/show", .limit = 900});
    // Kept in a variable because GET and POST share it. An error is returned only if not one of
    // the terms matched; otherwise the users found are listed and the unknown ones are silently
    // missing.
    Handler lookup = [&s](Request& r) {
        auto users = usersNamed(s, r);
        if (users.empty()) return Response::error(404, 17, "No user matches for specified terms.");
        std::vector<std::string> out;
        for (const auto& u : users) out.push_back(withStatus(s, u, r.userId));
        return Response::json(json::array(out));
    };
    s.route("GET", "/1.1/users/lookup.json", lookup, {.family = "users/lookup", .limit = 900});
    s.route("POST", "/1.1/users/lookup.json", lookup, {.family = "users/lookup", .limit = 900});
    s.route("GET", "/1.1/users/search.json", [&s](Request& r) {
        const std::string q = r.param("q");
        if (q.empty()) return Response::error(400, 25, "Query parameters are missing.");
        // The text may stand anywhere in the screen name or the display name. count is held
        // between 1 and 20, so a request for 100 gets at most 20, and ordering by id keeps
        // repeated searches in the same order.
        auto rows = s.store().rows("SELECT id FROM users WHERE screen_name LIKE ? OR name LIKE ? ORDER BY id LIMIT ?",
                                   {"%" + q + "%", "%" + q + "%", std::clamp<int64_t>(r.integer("count", 20), 1, 20)});
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(withStatus(s, *s.store().user(std::stoll(row[0])), r.userId));
        return Response::json(json::array(out));
    }, {.family = "users/search", .limit = 900});

    // Suggestions: a category a tag, its users the ones whose bio names it.
    s.route("GET", "/1.1/users/suggestions.json", [&s](Request&) {
        std::vector<std::string> out;
        // These are the tags the seed puts in the bios, in the same order as its kTags. A tag
        // added there has to be added here too before it shows up as a category.
        for (const char* tag : {"cpp", "linux", "coffee", "running", "design", "music", "travel", "books"}) {
            // The pattern has no % at its end, so the tag must be the last thing in the bio. The
            // seed writes it there; a bio with words after the tag isn't counted.
            const int64_t size = s.store().scalar("SELECT COUNT(*) FROM users WHERE description LIKE ?",
                                                  {std::string("%#") + tag});
            std::string name = tag;
            // toupper needs a value in the range of unsigned char, hence the inner cast. The name
            // becomes "Cpp" while the slug stays "cpp", which is the form the category routes
            // below match against.
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            out.push_back(json::Object().str("name", name).str("slug", tag).num("size", size).done());
        }
        return Response::json(json::array(out));
    }, {.family = "users/suggestions", .limit = 15});
    // Serves both category routes: wrapped gives an object with name, slug, size and users,
    // otherwise the bare array of users goes out.
    auto category = [&s](Request& r, bool wrapped) {
        const std::string slug = r.capture("slug");
        std::vector<std::string> users;
        for (const auto& row : s.store().rows("SELECT id FROM users WHERE description LIKE ? ORDER BY id", {"%#" + slug})) {
            users.push_back(withStatus(s, *s.store().user(std::stoll(row[0])), r.userId));
        }
        // An unknown slug and a known tag that nobody's bio ends in give the same 404, because the
        // check looks at the users found and not at the list of tags.
        if (users.empty()) return Response::error(404, 34, "Sorry, that page does not exist.");
        if (!wrapped) return Response::json(json::array(users));
        return Response::json(json::Object().str("name", slug).str("slug", slug).num("size", int64_t(users.size()))
                                  .raw("users", json::array(users)).done());
    };
    s.route("GET", "/1.1/users/suggestions/:slug.json", [category](Request& r) { return category(r, true); },
            {.family = "users/suggestions", .limit = 15});
    s.route("GET", "/1.1/users/suggestions/:slug/members.json", [category](Request& r) { return category(r, false); },
            {.family = "users/suggestions", .limit = 15});
    s.route("GET", "/1.1/users/recommendations.json", [&s](Request& r) {
        // Leaves out the reader and the people already followed, then takes the 20 with the
        // highest stored followers_count. The result is therefore only as current as that column.
        auto rows = s.store().rows("SELECT id FROM users WHERE id != ? AND id NOT IN (SELECT dst FROM follows WHERE src = ?) "
                                   "ORDER BY followers_count DESC LIMIT 20",
                                   {r.userId, r.userId});
        std::vector<std::string> out;
        for (const auto& row : rows) {
            out.push_back("{\"user_id\":" + json::quote(row[0]) + ",\"user\":" +
                          s.render().userById(std::stoll(row[0]), r.userId) + "}");
        }
        return Response::json(json::array(out));
    }, {.family = "users/suggestions", .limit = 15});
    s.route("POST", "/1.1/users/report_spam.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        // A report also blocks the account, and is then recorded under the reported screen name.
        s.store().exec("INSERT OR IGNORE INTO blocks(src, dst) VALUES(?, ?)", {r.userId, u->id});
        s.store().record("report_spam", "POST", "/1.1/users/report_spam.json", u->screenName);
        return Response::json(s.render().user(*u, r.userId));
    }, {.family = "users/report_spam", .limit = 15});

    // ---- Friendships ----
    s.route("GET", "/1.1/friendships/show.json", [&s](Request& r) {
        // The prefixes let one request name two users without their parameters colliding.
        auto source = namedUser(s, r, true, "source_");
        auto target = namedUser(s, r, false, "target_");
        if (!source || !target) return Response::error(404, 163, "Could not determine source user.");
        return Response::json(relationship(s, *source, *target));
    }, {.family = "friendships/show", .limit = 180});
    s.route("GET", "/1.1/friendships/exists.json", [&s](Request& r) {
        auto a = s.store().userByName(r.param("user_a"));
        auto b = s.store().userByName(r.param("user_b"));
        if (!a || !b) return userNotFound();
        // Asks about one direction, whether user_a follows user_b, and the body is a bare true or
        // false instead of an object. Both are looked up by screen name only.
        return Response::json(s.store().follows(a->id, b->id) ? "true" : "false");
    }, {.family = "friendships/show", .limit = 180});
    s.route("POST", "/1.1/friendships/create.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        if (u->id == r.userId) return Response::error(403, 158, "You can't follow yourself.");
        // Has to be read before setFollow, after which the answer would be yes in any case. It
        // keeps a repeated follow from being announced a second time.
        const bool was = s.store().follows(r.userId, u->id);
        s.store().setFollow(r.userId, u->id, true);
        s.render().invalidateUsers();
        if (!was) s.announceEvent("follow", r.userId, u->id);
        // The user is fetched again because u was read before the follow was stored; the answer is
        // rendered from the row as it stands now.
        return Response::json(s.render().user(*s.store().user(u->id), r.userId));
    }, {.family = "friendships", .limit = 400});
    s.route("POST", "/1.1/friendships/destroy.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        if (!u) return userNotFound();
        // Unfollowing someone who wasn't followed gets the normal answer, and no event is
        // announced in either case.
        s.store().setFollow(r.userId, u->id, false);
        s.render().invalidateUsers();
        return Response::json(s.render().user(*s.store().user(u->id), r.userId));
    }, {.family = "friendships", .limit = 400});
    s.route("POST", "/1.1/friendships/update.json", [&s](Request& r) {
        auto u = namedUser(s, r, false);
        auto me = s.store().user(r.userId);
        if (!u || !me) return userNotFound();
        // The request body is recorded and no relation is changed, so the answer shows the
        // relationship exactly as it was before the call.
        s.store().record("friendships/update", "POST", "/1.1/friendships/update.json", r.body);
        return Response::json(relationship(s, *me, *u));
    }, {.family = "friendships", .limit = 400});
    // Follows the order of usersNamed and leaves out unknown users; if nobody matches, the answer
    // is an empty array, not an error.
    Handler lookupFriendships = [&s](Request& r) {
        std::vector<std::string> out;
        for (const auto& u : usersNamed(s, r)) {
            std::vector<std::string> connections;
            if (s.store().follows(r.userId, u.id)) connections.push_back("\"following\"");
            if (s.store().follows(u.id, r.userId)) connections.push_back("\"followed_by\"");
            // "none" stands alone: it is added only when neither direction holds, while a mutual
            // follow gives both other entries. The strings carry their own quotes because the
            // array is inserted as raw JSON.
            if (connections.empty()) connections.push_back("\"none\"");
            out.push_back(json::Object().str("name", u.name).str("screen_name", u.screenName).id("id", u.id)
                              .raw("connections", json::array(connections)).done());
        }
        return Response::json(json::array(out));
    };
    s.route("GET", "/1.1/friendships/lookup.json", lookupFriendships, {.family = "friendships/lookup", .limit = 15});
    // Follows take effect at once here, so no requests are ever waiting. An empty list sent
    // through idPage still gives clients the usual page with cursors.
    s.route("GET", "/1.1/friendships/incoming.json", [](Request& r) { return idPage(r, {}); },
            {.family = "friendships/incoming", .limit = 15});
    s.route("GET", "/1.1/friendships/outgoing.json", [](Request& r) { return idPage(r, {}); },
            {.family = "friendships/incoming", .limit = 15});

    // Runs once for followers and once for friends, registering three routes each time, so a
    // change in the body reaches both families.
    for (bool followers : {true, false}) {
        const std::string noun = followers ? "followers" : "friends";
        // Keeps an unknown user (nullopt) apart from a user with an empty list, which is a valid
        // empty page. The return type is spelled out because the two returns have different types.
        auto ids = [&s, followers](const Request& r) -> std::optional<std::vector<int64_t>> {
            auto u = namedUser(s, r);
            if (!u) return std::nullopt;
            return followers ? s.store().followers(u->id) : s.store().friends(u->id);
        };
        s.route("GET", "/1.1/" + noun + "/list.json", [&s, ids](Request& r) {
            auto list = ids(r);
            if (!list) return userNotFound();
            return userPage(s, r, *list, 20);
        }, {.family = noun + "/list", .limit = 15});
        s.route("GET", "/1.1/" + noun + "/ids.json", [ids](Request& r) {
            auto list = ids(r);
            if (!list) return userNotFound();
            return idPage(r, *list);
        }, {.family = noun + "/ids", .limit = 15});
        // The older forms answer a bare array, 100 users a page counted from 1.
        s.route("GET", "/1.1/statuses/" + noun + ".json", [&s, ids](Request& r) {
            auto list = ids(r);
            if (!list) return userNotFound();
            std::vector<std::string> out;
            // Page numbers below 1 count as 1, and the offset is capped at the list's length so
            // the iterators below stay in range. With 250 followers, page 3 covers positions 200
            // to 249, while page 4 starts at 250 and comes out empty.
            const size_t from = std::min(list->size(), static_cast<size_t>(std::max<int64_t>(r.integer("page", 1), 1) - 1) * 100);
            std::vector<int64_t> slice(list->begin() + static_cast<ptrdiff_t>(from),
                                       list->begin() + static_cast<ptrdiff_t>(std::min(list->size(), from + 100)));
            for (const auto& u : s.store().users(slice)) out.push_back(withStatus(s, u, r.userId));
            return Response::json(json::array(out));
        }, {.family = noun + "/list", .limit = 15});
    }

    // Blocks fit the general routes. Mutes have their own because they refuse certain requests and
    // fix the page size.
    toggleRoutes(s, "/1.1/blocks", "blocks", "blocks");
    addMuteRoutes(s);
}

}  // namespace sandbox
