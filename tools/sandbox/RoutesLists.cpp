// Lists: own, memberships, subscriptions, members and subscribers, and their changes.
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

// Registers the REST routes for lists and answers them from three tables: lists, list_members and
// list_subscribers. A read or change of one list first turns the request into an id through
// listIdOf, and an empty result becomes the shared 404. Edits to the list itself or to its members
// then pass owns before any SQL runs. Replies that describe a list are built by listJson from the
// rows as they stand, so a handler writes first and renders afterwards, except when it deletes.
// The handlers keep a reference to the Sandbox, which must outlive its routes.
std::optional<int64_t> listIdOf(Sandbox& s, const Request& r);

namespace {

// Builds the list as one viewer sees it: "following" and the nested user depend on viewer, while
// the two counts are taken afresh from the link tables on each call. An id with no row gives the
// JSON text "null", not an error, so callers that need a 404 must test the id beforehand.
std::string listJson(Sandbox& s, int64_t id, int64_t viewer) {
    auto rows = s.store().rows("SELECT id, owner, slug, name, description, mode, created_at FROM lists WHERE id = ?", {id});
    if (rows.empty()) return "null";
    const auto& l = rows[0];
    // The owner may be absent from the user table; the list is still rendered, with an empty name
    // in uri and full_name and a null user.
    auto owner = s.store().user(std::stoll(l[1]));
    const std::string ownerName = owner ? owner->screenName : "";
    return json::Object()
        .id("id", id)
        .str("name", l[3])
        .str("slug", l[2])
        .str("uri", "/" + ownerName + "/lists/" + l[2])
        .str("full_name", "@" + ownerName + "/" + l[2])
        .str("description", l[4])
        .str("mode", l[5])
        .num("member_count", s.store().scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ?", {id}))
        .num("subscriber_count", s.store().scalar("SELECT COUNT(*) FROM list_subscribers WHERE list_id = ?", {id}))
        .str("created_at", Renderer::date(std::atof(l[6].c_str())))
        .boolean("following",
                 s.store().scalar("SELECT 1 FROM list_subscribers WHERE list_id = ? AND user_id = ?", {id, viewer}) == 1)
        .raw("user", owner ? s.render().user(*owner, viewer) : "null")
        .done();
}

// The SQL must take exactly one placeholder, the user id, and return the list id as its first
// column. Each id is then rendered by listJson with several queries of its own, so the cost grows
// with the number of lists.
std::vector<std::string> listsWhere(Sandbox& s, const std::string& sql, int64_t user, int64_t viewer) {
    std::vector<std::string> out;
    for (const auto& row : s.store().rows(sql, {user})) out.push_back(listJson(s, std::stoll(row[0]), viewer));
    return out;
}

Response listNotFound() { return Response::error(404, 34, "Sorry, that page does not exist."); }

// Matches id and owner in one query, so a list that does not exist gives false just like a list of
// somebody else.
bool owns(Sandbox& s, int64_t list, int64_t user) {
    return s.store().scalar("SELECT 1 FROM lists WHERE id = ? AND owner = ?", {list, user}) == 1;
}

// Lowercases byte by byte and turns each space into a hyphen: "My Daily News" becomes
// "my-daily-news", and two spaces in a row give two hyphens. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which bytes above 127 can be where char
// is signed.
std::string slugOf(const std::string& name) {
    std::string slug;
    for (char c : name) slug.push_back(c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return slug;
}

}  // namespace

void addListRoutes(Sandbox& s) {
    const RouteOptions reads{.family = "lists", .limit = 75};
    const RouteOptions writes{.family = "lists/write", .limit = 300};
    s.route("GET", "/1.1/lists/list.json", [&s](Request& r) {
        auto u = namedUser(s, r);
        if (!u) return userNotFound();
        auto lists = listsWhere(s, "SELECT id FROM lists WHERE owner = ? ORDER BY id", u->id, r.userId);
        auto subscribed = listsWhere(s, "SELECT list_id FROM list_subscribers WHERE user_id = ?", u->id, r.userId);
        // Owned lists come first in id order, then the subscribed ones in whatever order the table
        // yields them.
        lists.insert(lists.end(), subscribed.begin(), subscribed.end());
        return Response::json(json::array(lists));
    }, reads);
    // Pairs a path with the query behind it; the three routes below differ in nothing else.
    struct Kind {
        const char* path;
        const char* sql;
    };
    for (const Kind& k : {Kind{"/1.1/lists/ownerships.json", "SELECT id FROM lists WHERE owner = ? ORDER BY id"},
                          Kind{"/1.1/lists/subscriptions.json", "SELECT list_id FROM list_subscribers WHERE user_id = ?"},
                          Kind{"/1.1/lists/memberships.json", "SELECT list_id FROM list_members WHERE user_id = ?"}}) {
        // The handler runs long after this loop has ended, so it captures its own copy of the
        // query, not a reference to the loop's variable.
        const std::string sql = k.sql;
        s.route("GET", k.path, [&s, sql](Request& r) {
            auto u = namedUser(s, r);
            if (!u) return userNotFound();
            auto lists = listsWhere(s, sql, u->id, r.userId);
            // The whole result goes out as a single page: offset 0, with the total and the page
            // size both equal to the number of lists.
            return Response::json(cursored("lists", lists, 0, lists.size(), lists.size()));
        }, reads);
    }
    s.route("GET", "/1.1/lists/show.json", [&s](Request& r) {
        auto id = listIdOf(s, r);
        if (!id) return listNotFound();
        return Response::json(listJson(s, *id, r.userId));
    }, reads);
    for (bool members : {true, false}) {
        // A placeholder can stand for a value but not for a table name, so the name is joined into
        // the SQL. It comes from these two literals and not from the request.
        const std::string table = members ? "list_members" : "list_subscribers";
        s.route("GET", std::string("/1.1/lists/") + (members ? "members" : "subscribers") + ".json", [&s, table](Request& r) {
            auto id = listIdOf(s, r);
            if (!id) return listNotFound();
            // The cursor is an offset into the rows ordered by user_id. A missing cursor or the
            // customary -1 becomes 0, the first page. With 45 rows, cursor 20 and count 20 give
            // rows 20 to 39; a cursor past the end gives an empty page.
            const int64_t cursor = std::max<int64_t>(0, r.integer("cursor", -1));
            const int64_t count = std::clamp<int64_t>(r.integer("count", 20), 1, 5000);
            // The fixed order is what lets an offset mean the same place from one page to the
            // next.
            auto rows = s.store().rows("SELECT user_id FROM " + table + " WHERE list_id = ? ORDER BY user_id", {*id});
            std::vector<std::string> users;
            for (size_t i = static_cast<size_t>(cursor); i < rows.size() && users.size() < static_cast<size_t>(count); ++i) {
                users.push_back(s.render().userById(std::stoll(rows[i][0]), r.userId));
            }
            return Response::json(cursored("users", users, cursor, rows.size(), static_cast<size_t>(count)));
        }, reads);
        s.route("GET", std::string("/1.1/lists/") + (members ? "members" : "subscribers") + "/show.json",
                [&s, table](Request& r) {
            auto id = listIdOf(s, r);
            auto u = namedUser(s, r, false);
            // An unknown list and an unknown user get the same 404; error 109 is left for the case
            // where both exist but are not linked.
            if (!id || !u) return listNotFound();
            if (s.store().scalar("SELECT 1 FROM " + table + " WHERE list_id = ? AND user_id = ?", {*id, u->id}) != 1) {
                return Response::error(404, 109, "The specified user is not a member of this list.");
            }
            return Response::json(s.render().user(*u, r.userId));
        }, reads);
    }
    s.route("POST", "/1.1/lists/create.json", [&s](Request& r) {
        const std::string name = r.param("name");
        if (name.empty()) return missing("name");
        // Any mode other than exactly "private" is stored as "public", including a missing one.
        s.store().exec("INSERT INTO lists(owner, slug, name, description, mode, created_at) VALUES(?,?,?,?,?,?)",
                       {r.userId, slugOf(name), name, r.param("description"),
                        std::string(r.param("mode") == "private" ? "private" : "public"), s.now()});
        // The new id is read straight after the insert; another insert in between would change
        // what lastInsertId returns.
        return Response::json(listJson(s, s.store().lastInsertId(), r.userId));
    }, writes);
    s.route("POST", "/1.1/lists/update.json", [&s](Request& r) {
        auto id = listIdOf(s, r);
        if (!id) return listNotFound();
        if (!owns(s, *id, r.userId)) return Response::error(403, 34, "You may not update another user's list.");
        // Each field is written only if it was sent, so the rest keep their values. The slug
        // follows the name, which means a rename also changes the list's uri.
        if (r.has("name")) s.store().exec("UPDATE lists SET name = ?, slug = ? WHERE id = ?", {r.param("name"), slugOf(r.param("name")), *id});
        if (r.has("description")) s.store().exec("UPDATE lists SET description = ? WHERE id = ?", {r.param("description"), *id});
        if (r.has("mode")) s.store().exec("UPDATE lists SET mode = ? WHERE id = ?", {r.param("mode"), *id});
        return Response::json(listJson(s, *id, r.userId));
    }, writes);
    s.route("POST", "/1.1/lists/destroy.json", [&s](Request& r) {
        auto id = listIdOf(s, r);
        if (!id) return listNotFound();
        if (!owns(s, *id, r.userId)) return Response::error(403, 34, "You may not delete another user's list.");
        // Rendered before the rows go, since afterwards listJson would find nothing and answer
        // "null".
        const std::string body = listJson(s, *id, r.userId);
        s.store().exec("DELETE FROM lists WHERE id = ?", {*id});
        // The link rows must go along with the list, or memberships and subscriptions would still
        // select its id and show a "null" entry for it.
        s.store().exec("DELETE FROM list_members WHERE list_id = ?", {*id});
        s.store().exec("DELETE FROM list_subscribers WHERE list_id = ?", {*id});
        return Response::json(body);
    }, writes);
    for (bool add : {true, false}) {
        s.route("POST", std::string("/1.1/lists/members/") + (add ? "create" : "destroy") + ".json", [&s, add](Request& r) {
            auto id = listIdOf(s, r);
            if (!id) return listNotFound();
            if (!owns(s, *id, r.userId)) return Response::error(403, 34, "You may not change another user's list.");
            auto u = namedUser(s, r, false);
            if (!u) return userNotFound();
            // OR IGNORE skips a row that would break a uniqueness constraint instead of failing,
            // and deleting an absent member changes nothing. Either way the reply is the current
            // list.
            if (add) s.store().exec("INSERT OR IGNORE INTO list_members(list_id, user_id) VALUES(?, ?)", {*id, u->id});
            else s.store().exec("DELETE FROM list_members WHERE list_id = ? AND user_id = ?", {*id, u->id});
            return Response::json(listJson(s, *id, r.userId));
        }, writes);
        // Unlike the member routes, this one has no ownership test: the row it adds or removes is
        // the caller's own, taken from r.userId, so people can follow lists they do not own.
        s.route("POST", std::string("/1.1/lists/subscribers/") + (add ? "create" : "destroy") + ".json", [&s, add](Request& r) {
            auto id = listIdOf(s, r);
            if (!id) return listNotFound();
            if (add) s.store().exec("INSERT OR IGNORE INTO list_subscribers(list_id, user_id) VALUES(?, ?)", {*id, r.userId});
            else s.store().exec("DELETE FROM list_subscribers WHERE list_id = ? AND user_id = ?", {*id, r.userId});
            return Response::json(listJson(s, *id, r.userId));
        }, writes);
    }
}

}  // namespace sandbox
