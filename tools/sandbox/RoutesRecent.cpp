// The maker's profile server's two short lists about an account: who followed it lately and who
// liked one of its tweets lately (with that tweet's text), newest first, at most 20. An unknown
// account or an empty list answers with no users, which the client takes as no answer.
#include "tools/sandbox/Json.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

constexpr int kMostRecent = 20;

Response recentUsers(Sandbox& s, const std::string& sql, const Request& r) {
    auto owner = s.store().userByName(r.param("screen_name"));
    std::string users;
    if (owner) {
        for (const auto& row : s.store().rows(sql, {owner->id, int64_t(kMostRecent)})) {
            if (!users.empty()) users += ",";
            json::Object user;
            user.str("screen_name", row[1]).str("name", row[2]).str("profile_image_url_https",
                                                                    s.render().avatarUrl(std::stoll(row[0])));
            if (row.size() > 3) user.str("tweet", s.render().withShortLinks(row[3]));
            else user.raw("tweet", "null");
            users += user.done();
        }
    }
    return Response::json("{\"users\":[" + users + "]}");
}

}  // namespace

void addRecentRoutes(Sandbox& s) {
    s.route("GET", "/corvana/profiles/follows.php", [&s](Request& r) {
        return recentUsers(s,
                           "SELECT u.id, u.screen_name, u.name FROM follows f JOIN users u ON u.id = f.src "
                           "WHERE f.dst = ? ORDER BY f.created_at DESC, f.rowid DESC LIMIT ?",
                           r);
    }, {.auth = Auth::None});
    s.route("GET", "/corvana/profiles/favorites.php", [&s](Request& r) {
        return recentUsers(s,
                           "SELECT u.id, u.screen_name, u.name, t.text FROM likes l JOIN tweets t ON t.id = l.tweet_id "
                           "JOIN users u ON u.id = l.user_id WHERE t.user_id = ? AND l.user_id != t.user_id "
                           "ORDER BY l.created_at DESC, l.rowid DESC LIMIT ?",
                           r);
    }, {.auth = Auth::None});
}

}  // namespace sandbox
