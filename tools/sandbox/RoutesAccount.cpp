// The account, configuration, saved searches, trends, places and collections.
#include <openssl/evp.h>

#include <ctime>
#include <tuple>

#include "tools/sandbox/Media.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {


// Turns a row into a saved search's JSON. The row is read by position, so every query that feeds
// it must select id, query and created_at in that order. The query text fills both "name" and
// "query", as the table's rows carry no separate name here.
std::string savedSearch(const Row& row) {
    return json::Object()
        .id("id", std::stoll(row[0]))
        .str("name", row[1])
        .str("query", row[1])
        .null("position")
        .str("created_at", Renderer::date(std::atof(row[2].c_str())))
        .done();
}

// Builds one trend location as JSON text. The order of members matters: trends/place.json cuts the
// name out at a fixed offset, so "name" must stay first, and it searches for the woeid with a
// comma after it, so "woeid" must not become the last member. Worldwide (woeid 1) gets parent 0,
// and each other place gets Worldwide as its parent.
std::string location(int64_t woeid, const std::string& name, const std::string& code, const std::string& type,
                     int typeCode) {
    return json::Object()
        .str("name", name)
        .raw("placeType", json::Object().num("code", typeCode).str("name", type).done())
        .str("url", "http://where.yahooapis.com/v1/place/" + std::to_string(woeid))
        .num("parentid", woeid == 1 ? 0 : 1)
        .str("country", code.empty() ? "" : name)
        .num("woeid", woeid)
        .str("countryCode", code)
        .done();
}

// The order is part of the contract: account/settings.json takes entry 0 as the user's trend
// location, and trends/closest.json picks entries 2, 3 and 4 by index. Add new places at the end,
// or change those indices too.
std::vector<std::string> trendLocations() {
    return {location(1, "Worldwide", "", "Supername", 19), location(23424977, "United States", "US", "Country", 12),
            location(2459115, "New York", "US", "Town", 7), location(44418, "London", "GB", "Town", 7),
            location(1118370, "Tokyo", "JP", "Town", 7)};
}

}  // namespace

// Registers the handlers on the given sandbox. Those that need it hold a reference to it, not a
// copy, so the sandbox must outlive its routes. Values that differ from one loop turn to the next
// are captured by copy, because the handlers run long after the loops have ended.
void addAccountRoutes(Sandbox& s) {
    Handler verify = [&s](Request& r) {
        auto u = s.store().user(r.userId);
        if (!u) return Response::error(401, 89, "Invalid or expired token.");
        std::string body = s.render().user(*u, r.userId);
        // The user's own tweets are asked for so that the newest can be nested in the profile. A
        // user without tweets gets the plain user object, with no "status" member.
        auto latest = s.store().timeline("t.user_id = ?", {u->id}, Page{0, 0, 1});
        if (!latest.empty()) {
            // Drops the closing brace of the finished user object so that "status" can be added as
            // its last member, then the brace is put back. This needs user() to return a non-empty
            // object that ends exactly in "}", with nothing after it.
            body.pop_back();
            body += ",\"status\":" + s.render().tweet(latest[0], r.userId, true) + "}";
        }
        return Response::json(body);
    };
    s.route("GET", "/1.1/account/verify_credentials.json", verify, {.family = "account/verify_credentials", .limit = 75});
    // The XML form: what an Echo's provider answers to the photo hosts that still read XML.
    s.route("GET", "/1.1/account/verify_credentials.xml", [&s](Request& r) {
        auto u = s.store().user(r.userId);
        if (!u) return Response::text(401, "<errors><error code=\"89\">Invalid or expired token.</error></errors>",
                                      "application/xml;charset=utf-8");
        // Escapes text for use between XML tags. Working one character at a time means the "&" of
        // an entity just written is not escaped again: "a<b&c" becomes "a&lt;b&amp;c". Quotes are
        // left as they are, so the result fits element text but not attribute values.
        auto x = [](const std::string& text) {
            std::string out;
            for (char c : text) {
                if (c == '&') out += "&amp;";
                else if (c == '<') out += "&lt;";
                else if (c == '>') out += "&gt;";
                else out.push_back(c);
            }
            return out;
        };
        const std::string id = std::to_string(u->id);
        return Response::text(200,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user><id>" + id + "</id><name>" + x(u->name) +
                                  "</name><screen_name>" + u->screenName + "</screen_name><location>" + x(u->location) +
                                  "</location><description>" + x(u->description) + "</description><profile_image_url>" +
                                  s.render().avatarUrl(u->id) + "</profile_image_url><url>" +
                                  x(u->url) + "</url><protected>" + (u->isProtected ? "true" : "false") +
                                  "</protected><followers_count>" + std::to_string(u->followersCount) +
                                  "</followers_count><friends_count>" + std::to_string(u->friendsCount) +
                                  "</friends_count><created_at>" + Renderer::date(u->createdAt) + "</created_at><verified>" +
                                  (u->verified ? "true" : "false") + "</verified><statuses_count>" +
                                  std::to_string(u->statusesCount) + "</statuses_count></user>\n",
                              "application/xml;charset=utf-8");
    }, {.family = "account/verify_credentials", .limit = 75});
    s.route("GET", "/1.1/account/settings.json", [&s](Request& r) {
        auto u = s.store().user(r.userId);
        // Only the screen name and the protected flag come from the store, and the rest is the
        // same for everyone. A user who is not found gives an empty name and false, since the
        // check on u comes before its use.
        return Response::json(json::Object()
                                  .str("screen_name", u ? u->screenName : "")
                                  .boolean("protected", u && u->isProtected)
                                  .boolean("geo_enabled", true)
                                  .str("language", "en")
                                  .boolean("always_use_https", true)
                                  .boolean("discoverable_by_email", false)
                                  .raw("sleep_time", "{\"enabled\":false,\"start_time\":null,\"end_time\":null}")
                                  .raw("time_zone", "{\"name\":\"UTC\",\"utc_offset\":0,\"tzinfo_name\":\"Etc/UTC\"}")
                                  .raw("trend_location", "[" + trendLocations()[0] + "]")
                                  .str("allow_dms_from", "following")
                                  .done());
    }, {.family = "account/settings", .limit = 15});
    s.route("POST", "/1.1/account/settings.json", [&s](Request& r) {
        // The request is recorded, but no setting is applied: the GET route above answers with
        // literals for everything except the screen name and the protected flag.
        s.store().record("account/settings", "POST", r.path, r.body);
        return Response::json(json::Object().str("screen_name", s.store().user(r.userId)->screenName).done());
    }, {.family = "account/settings", .limit = 15});
    s.route("POST", "/1.1/account/update_profile.json", [&s](Request& r) {
        // A column name cannot be a bound parameter, so it is joined into the SQL text. That is
        // acceptable only because it comes from this fixed list; keep request text out of it, and
        // bind the value as done here. A field absent from the request keeps its stored value.
        for (const char* field : {"name", "url", "location", "description"}) {
            if (r.has(field)) {
                s.store().exec(std::string("UPDATE users SET ") + field + " = ? WHERE id = ?", {r.param(field), r.userId});
            }
        }
        // Must come after the updates and before userById(): the renderer keeps users and their
        // JSON, so without this the reply would still show the old profile.
        s.render().invalidateUsers();
        return Response::json(s.render().userById(r.userId, r.userId));
    }, {.family = "account/update_profile", .limit = 300});
    // A new picture gets a new address (clients cache pictures by address); its bytes are kept in
    // memory, and after a restart the address shows a drawn picture instead.
    for (const char* what : {"image", "banner"}) {
        const bool image = std::string(what) == "image";
        s.route("POST", std::string("/1.1/account/update_profile_") + what + ".json", [&s, image](Request& r) {
            const char* name = image ? "image" : "banner";
            std::string bytes;
            // A multipart file part holds the raw bytes. Without one, or when the part has no
            // filename, the parameter of the same name is read as base64 text.
            if (const Part* p = r.part(name); p && !p->filename.empty()) bytes = p->data;
            else bytes = base64Decode(r.param(name));
            if (bytes.empty()) return Response::error(400, 38, std::string(name) + " parameter is missing.");
            // The type is taken from the first bytes of the data, not from a filename or a
            // declared type. Anything that starts like none of PNG, GIF or JPEG leaves the type
            // empty and is refused below.
            const std::string type = bytes.starts_with("\x89PNG")  ? "image/png"
                                     : bytes.starts_with("GIF8")    ? "image/gif"
                                     : bytes.starts_with("\xFF\xD8") ? "image/jpeg"
                                                                   : "";
            if (type.empty()) return Response::error(400, 324, "The image could not be read.");
            Store& st = s.store();
            const std::string key = image ? "avatar" : "banner";
            // The default applies when nothing has been uploaded yet, so a first avatar gets
            // version 1 and a first banner version 2; each later upload adds one. The number
            // becomes part of the address, which is how the address changes.
            const int64_t version =
                st.scalar("SELECT value FROM service_state WHERE service = 'profile' AND user_id = ? AND key = ?",
                          {r.userId, key}, image ? 0 : 1) + 1;
            // The version is kept in the store, while the picture's bytes go to the media holder
            // below.
            st.exec("INSERT OR REPLACE INTO service_state(service, user_id, key, value) VALUES('profile', ?, ?, ?)",
                    {r.userId, key, std::to_string(version)});
            // For user 7 and version 3 the folder is "7/3", so an avatar is put at
            // "profile_images/7/3/avatar_normal.png" and a banner at "profile_banners/7/3/web".
            const std::string folder = std::to_string(r.userId) + "/" + std::to_string(version);
            if (image) {
                // The same bytes are put under each size's name; nothing is resized. The name ends
                // in ".png" for JPEG and GIF uploads as well, so the type stored with the bytes is
                // what tells the real format.
                for (const char* suffix : {"", "_normal", "_bigger", "_mini", "_400x400"}) {
                    s.media().put("profile_images/" + folder + "/avatar" + suffix + ".png", {bytes, type});
                }
            } else {
                // A banner is put at the bare address as well as under each size, so both forms
                // lead to the new picture.
                s.media().put("profile_banners/" + folder, {bytes, type});
                for (const char* size : {"web", "web_retina", "mobile", "mobile_retina", "ipad", "ipad_retina",
                                         "300x100", "600x200", "1500x500"}) {
                    s.media().put("profile_banners/" + folder + "/" + size, {bytes, type});
                }
            }
            // Has to follow the version change, or the user JSON rendered next could come from the
            // cache made before this upload.
            s.render().invalidateUsers();
            // The two uploads answer differently: an avatar returns the updated user, a banner
            // just status 201 with an empty body.
            if (image) return Response::json(s.render().userById(r.userId, r.userId));
            return Response::text(201, "");
        }, {.family = "account/update_profile", .limit = 300});
    }
    s.route("GET", "/1.1/help/configuration.json", [](Request&) {
        auto size = [](int w, int h, const char* resize) {
            return json::Object().num("w", w).num("h", h).str("resize", resize).done();
        };
        // All values are constants, so this handler needs neither the sandbox nor the request.
        return Response::json(json::Object()
                                  .num("characters_reserved_per_media", 24)
                                  .num("dm_text_character_limit", 10000)
                                  .num("max_media_per_upload", 1)
                                  .raw("non_username_paths", "[\"about\",\"account\",\"download\",\"help\",\"i\",\"login\",\"logout\",\"search\",\"settings\",\"signup\",\"tos\"]")
                                  .num("photo_size_limit", 3145728)
                                  .raw("photo_sizes", json::Object()
                                                          .raw("thumb", size(150, 150, "crop"))
                                                          .raw("small", size(340, 480, "fit"))
                                                          .raw("medium", size(600, 1200, "fit"))
                                                          .raw("large", size(1024, 2048, "fit"))
                                                          .done())
                                  .num("short_url_length", 23)
                                  .num("short_url_length_https", 23)
                                  .done());
    }, {.family = "help", .limit = 15});

    // ---- Saved searches ----
    s.route("GET", "/1.1/saved_searches/list.json", [&s](Request& r) {
        std::vector<std::string> out;
        for (const auto& row : s.store().rows("SELECT id, query, created_at FROM saved_searches WHERE user_id = ? ORDER BY id",
                                              {r.userId})) {
            out.push_back(savedSearch(row));
        }
        return Response::json(json::array(out));
    }, {.family = "saved_searches", .limit = 15});
    s.route("GET", "/1.1/saved_searches/show/:id.json", [&s](Request& r) {
        // Matching on the user as well makes another user's search look the same as one that does
        // not exist: both give 404. An id that is not a number is read as 0 by atoll.
        auto rows = s.store().rows("SELECT id, query, created_at FROM saved_searches WHERE id = ? AND user_id = ?",
                                   {std::atoll(r.capture("id").c_str()), r.userId});
        if (rows.empty()) return Response::error(404, 34, "Sorry, that page does not exist.");
        return Response::json(savedSearch(rows[0]));
    }, {.family = "saved_searches", .limit = 15});
    s.route("POST", "/1.1/saved_searches/create.json", [&s](Request& r) {
        const std::string query = r.param("query");
        if (query.empty()) return missing("query");
        // The count is taken before the insert, so with 24 saved the 25th is still accepted, and
        // with 25 saved the next is refused.
        if (s.store().scalar("SELECT COUNT(*) FROM saved_searches WHERE user_id = ?", {r.userId}) >= 25) {
            return Response::error(403, 172, "You have reached the limit of saved searches.");
        }
        s.store().exec("INSERT INTO saved_searches(user_id, query, created_at) VALUES(?, ?, ?)", {r.userId, query, s.now()});
        // The new row is read back so that the reply shows the id and time as stored. The last
        // insert id must be read before anything else inserts.
        auto rows = s.store().rows("SELECT id, query, created_at FROM saved_searches WHERE id = ?", {s.store().lastInsertId()});
        return Response::json(savedSearch(rows[0]));
    }, {.family = "saved_searches/write", .limit = 300});
    s.route("POST", "/1.1/saved_searches/destroy/:id.json", [&s](Request& r) {
        const int64_t id = std::atoll(r.capture("id").c_str());
        // The row is read before it is deleted because the reply shows the search that was
        // removed. This read also checks the owner, which is why the DELETE below can go by id
        // alone.
        auto rows = s.store().rows("SELECT id, query, created_at FROM saved_searches WHERE id = ? AND user_id = ?", {id, r.userId});
        if (rows.empty()) return Response::error(404, 34, "Sorry, that page does not exist.");
        s.store().exec("DELETE FROM saved_searches WHERE id = ?", {id});
        return Response::json(savedSearch(rows[0]));
    }, {.family = "saved_searches/write", .limit = 300});

    // ---- Trends and places ----
    s.route("GET", "/1.1/trends/place.json", [&s](Request& r) {
        if (!r.has("id")) return missing("id");
        const int64_t woeid = r.integer("id");
        // Trends are sent in rank order. A place with no trend rows counts as unknown and gives
        // 404, even if trendLocations() lists it.
        auto rows = s.store().rows("SELECT name, query, volume FROM trends WHERE woeid = ? ORDER BY rank", {woeid});
        if (rows.empty()) return Response::error(404, 34, "Sorry, that page does not exist.");
        std::vector<std::string> trends;
        for (const auto& row : rows) {
            json::Object t;
            t.str("name", row[0]).str("url", s.base() + "/search?q=" + oauth::encode(row[1])).null("promoted_content")
                .str("query", oauth::encode(row[1]));
            // A stored volume of 0 stands for no figure and is sent as null rather than as a
            // number.
            if (row[2] == "0") t.null("tweet_volume"); else t.num("tweet_volume", std::stoll(row[2]));
            trends.push_back(t.done());
        }
        std::string name = "Worldwide";
        for (const auto& l : trendLocations()) {
            // The comma ends the number: without it, woeid 1 would also match "woeid":1118370, and
            // Worldwide would be renamed Tokyo. A woeid that has trends but is not in the list
            // keeps the name "Worldwide".
            if (l.find("\"woeid\":" + std::to_string(woeid) + ",") != std::string::npos) {
                // The opening {"name":" is 9 characters long, so the name starts at offset 9 and
                // runs to the next quote. For London that quote is at 15, giving 15 - 9 = 6
                // characters. This relies on JSON written without spaces and on names that contain
                // no quotes.
                name = l.substr(9, l.find('"', 9) - 9);
            }
        }
        // A fixed time, so the same trends give the same reply whenever they are asked for.
        const std::string when = "2026-01-01T00:00:00Z";
        return Response::json("[" + json::Object().raw("trends", json::array(trends)).str("as_of", when).str("created_at", when)
                                        .raw("locations", "[" + json::Object().str("name", name).num("woeid", woeid).done() + "]")
                                        .done() + "]");
    }, {.family = "trends", .limit = 75});
    // The older worldwide trends, grouped by when they trended: the last hour, the last day by
    // hour, the last week by day; newest group first.
    for (const auto& [kind, step, groups] : {std::tuple{"current", 0, 1}, std::tuple{"daily", 3600, 24},
                                             std::tuple{"weekly", 86400, 7}}) {
        s.route("GET", std::string("/1.1/trends/") + kind + ".json", [&s, step, groups](Request&) {
            auto rows = s.store().rows("SELECT name, query FROM trends WHERE woeid = 1 ORDER BY rank");
            const auto now = static_cast<int64_t>(s.now());
            std::string dates;
            // The object writes directly into dates, which is not valid JSON until byDate.close()
            // runs after the loop. Read dates only after that.
            json::Object byDate(dates);
            for (int g = 0; g < groups; ++g) {
                // Rounds now down to a whole step, then goes back one step per group. With now =
                // 1000000 and step 3600, the remainder is 2800, so group 0 is at 997200 and group
                // 1 at 993600. For "current" the step is 0; taking at least 60 avoids a division
                // by zero and rounds to the minute.
                const std::time_t when = static_cast<std::time_t>(now - now % std::max(step, 60) - int64_t(g) * step);
                std::tm tm{};
                gmtime_r(&when, &tm);
                char name[32];
                // Groups a day apart are named by date alone, the others by date and minute. Since
                // groups lie a whole step apart, no two in a reply share a name. Times are in UTC,
                // from gmtime_r.
                std::strftime(name, sizeof name, step >= 86400 ? "%Y-%m-%d" : "%Y-%m-%d %H:%M", &tm);
                // The list is built in place through this reference, so it must be finished with
                // its closing bracket before the next member is started.
                std::string& list = byDate.member(name);
                list += '[';
                // Each group a different turn of the same trends, so the groups differ.
                for (size_t i = 0; i < rows.size(); ++i) {
                    // Starts g rows further on and wraps round: with 3 rows, group 1 lists rows 1,
                    // 2, 0. Group 3 then equals group 0, so there are only as many different
                    // orders as rows. With no rows the loop body never runs, so the remainder by
                    // zero is not reached and the list is empty.
                    const auto& row = rows[(i + static_cast<size_t>(g)) % rows.size()];
                    if (i) list += ',';
                    json::Object(list).str("name", row[0]).str("query", oauth::encode(row[1])).null("promoted_content").close();
                }
                list += ']';
            }
            byDate.close();
            return Response::json("{\"trends\":" + dates + ",\"as_of\":" + std::to_string(now) + "}");
        }, {.family = "trends", .limit = 75});
    }
    s.route("GET", "/1.1/trends/available.json", [](Request&) { return Response::json(json::array(trendLocations())); },
            {.family = "trends", .limit = 75});
    s.route("GET", "/1.1/trends/closest.json", [](Request& r) {
        if (!r.has("lat") || !r.has("long")) return missing("lat");
        const double lon = std::atof(r.param("long").c_str());
        auto all = trendLocations();
        // Only the longitude decides, though both parameters are required. Above 100 gives Tokyo,
        // above -30 up to 100 gives London, and the rest New York: 139.7 is Tokyo, -0.1 London,
        // -74 New York.
        return Response::json("[" + (lon > 100 ? all[4] : lon > -30 ? all[3] : all[2]) + "]");
    }, {.family = "trends", .limit = 75});
    // One handler serves both search and reverse_geocode, so either address accepts either kind of
    // input. A text query wins when coordinates are sent too, and the coordinates are then
    // ignored.
    Handler geo = [&s](Request& r) {
        std::string sql = "SELECT key FROM places";
        std::vector<Bind> binds;
        if (r.has("query")) {
            // Finds the text anywhere in either name. The value is bound, but "%" and "_" inside
            // it still act as LIKE wildcards. This branch has no limit on the number of places,
            // unlike the one by coordinates.
            sql += " WHERE name LIKE ? OR full_name LIKE ?";
            binds = {"%" + r.param("query") + "%", "%" + r.param("query") + "%"};
        } else if (r.has("lat") && r.has("long")) {
            // Orders by the squared difference in degrees; a square root would not change the
            // order, so it is left out. This is a plain ranking, not a distance on the globe, and
            // the three nearest are returned however far away they are. Each placeholder takes its
            // own value, hence lat and lon twice, in this order.
            sql += " ORDER BY (lat - ?) * (lat - ?) + (lon - ?) * (lon - ?) LIMIT 3";
            const double lat = std::atof(r.param("lat").c_str()), lon = std::atof(r.param("long").c_str());
            binds = {lat, lat, lon, lon};
        } else {
            return Response::error(400, 25, "Query parameters are missing.");
        }
        std::vector<std::string> places;
        // The query yields only keys, and the renderer turns each into a place object. The order
        // from the SQL is kept, so the nearest place comes first in a search by coordinates.
        for (const auto& row : s.store().rows(sql, binds)) places.push_back(s.render().place(row[0]));
        return Response::json("{\"result\":{\"places\":" + json::array(places) + "},\"query\":" +
                              json::Object().str("url", s.base() + r.target).str("type", "search").done() + "}");
    };
    s.route("GET", "/1.1/geo/search.json", geo, {.family = "geo", .limit = 15});
    s.route("GET", "/1.1/geo/reverse_geocode.json", geo, {.family = "geo", .limit = 15});
    s.route("GET", "/1.1/geo/id/:id.json", [&s](Request& r) {
        std::string place = s.render().place(r.capture("id"));
        // The renderer's answer for an unknown key is the JSON text "null", not an empty string,
        // so that text is what marks a missing place.
        if (place == "null") return Response::error(404, 34, "Sorry, that page does not exist.");
        return Response::json(place);
    }, {.family = "geo", .limit = 75});

    // ---- Collections ----
    s.route("POST", "/1.1/collections/create.json", [&s](Request& r) {
        const std::string name = r.param("name");
        if (name.empty()) return missing("name");
        // The number comes from the same source as tweet ids, and the prefix makes the id text, so
        // it must be bound and compared as a string.
        const std::string id = "custom-" + std::to_string(s.store().nextTweetId());
        s.store().exec("INSERT INTO collections(id, user_id, name, created_at) VALUES(?, ?, ?, ?)", {id, r.userId, name, s.now()});
        return Response::json("{\"objects\":{},\"response\":{\"timeline_id\":" + json::quote(id) + "}}");
    }, {.family = "collections", .limit = 300});
    s.route("POST", "/1.1/collections/entries/add.json", [&s](Request& r) {
        const std::string id = r.param("id");
        // Adding needs a collection that belongs to this user. Someone else's collection gives the
        // same 404 as one that does not exist.
        if (s.store().scalar("SELECT 1 FROM collections WHERE id = ? AND user_id = ?", {id, r.userId}) != 1) {
            return Response::error(404, 34, "Sorry, that page does not exist.");
        }
        const int64_t tweet = r.integer("tweet_id");
        if (!s.store().tweet(tweet)) return statusNotFound();
        // A row that would break a uniqueness rule of the table is skipped without an error, and
        // the reply is still a success; the entry already there keeps its sort value. That value
        // is the time in milliseconds, so entries can be ordered by when they were added.
        s.store().exec("INSERT OR IGNORE INTO collection_entries(collection_id, tweet_id, sort) VALUES(?, ?, ?)",
                       {id, tweet, static_cast<int64_t>(s.now() * 1000)});
        return Response::json("{\"objects\":{},\"response\":{\"errors\":[]}}");
    }, {.family = "collections", .limit = 300});
}

}  // namespace sandbox
