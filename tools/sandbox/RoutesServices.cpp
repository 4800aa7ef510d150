// The maker's services and the outside services the clients call. Each records what it was sent
// (a test asks "what did the push server get" through the control route) and answers in the
// shape its client reads.
#include <algorithm>
#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

// The first string of an entry is a dotted setting name, the second the service's name, the third
// whether its calls need an Echo. The name is both the path segment after /services/ and the word
// answer() compares against, so renaming one here without changing answer() sends its calls to the
// plain "OK" at the end. The table is a function-local static, built on the first call, so the
// returned reference stays valid for the life of the program.
const std::vector<ServiceMount>& serviceMounts() {
    static const std::vector<ServiceMount> mounts = {
        {"corvana.pushApiBase", "push", false},     {"corvana.syncBase", "sync", false},
        {"corvana.themeBase", "themes", true},      {"tweetmarker.base", "tweetmarker", true},
        {"instapaper.base", "instapaper", false},   {"translator.base", "translator", false},
        {"favstar.base", "favstar", true},          {"storify.base", "storify", true},
        {"tweetblocker.base", "tweetblocker", true}, {"followcost.base", "followcost", false},
        {"twitlonger.base", "twitlonger", false},   {"pastebin.base", "pastebin", false},
        {"twitmore.base", "twitmore", false},
        {"pocket.base", "pocket", false},           {"readability.base", "readability", false},
        {"buffer.apiBase", "buffer", false},        {"trends.definitionBase", "whatthetrend", false},
        {"yfrog.base", "yfrog", true},              {"twitrpix.base", "twitrpix", true},
        {"imgly.base", "imgly", true},              {"twitpic.base", "twitpic", true},
        {"mobypicture.apiBase", "mobypicture", true}, {"posterous.base", "posterous", true},
        {"shortener.bitlyApiBase", "bitly", false}, {"shortener.jmpApiBase", "jmp", false},
        {"shortener.tinyurlBase", "tinyurl", false}, {"shortener.isgdBase", "isgd", false},
        {"shortener.trimBase", "trim", false},      {"shortener.vgdBase", "vgd", false},
        {"shortener.googleBase", "google", false},
        {"conversation.lookupBase", "conversation", false},
    };
    return mounts;
}

namespace {

// An absent row and a stored empty value both come back as an empty string. Callers that must tell
// "nothing there" from a value therefore treat empty as absent, as the tweetmarker and api_read
// branches do with their 404.
std::string state(Store& st, const std::string& service, int64_t user, const std::string& key) {
    auto rows = st.rows("SELECT value FROM service_state WHERE service = ? AND user_id = ? AND key = ?", {service, user, key});
    return rows.empty() ? std::string() : rows[0][0];
}

// Parsing runs with exceptions turned off: malformed text gives a discarded value, which is not an
// object, so it ends in the same empty string as a missing key. The type is tested before get(),
// which would throw on a number or null.
std::string jsonString(const std::string& text, const char* key) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return {};
    return doc[key].get<std::string>();
}

// The composer sends the moment as "yyyy-MM-dd HH:mm:00" in UTC; the list names it the long way.
std::string scheduleTime(const std::string& utc) {
    // Zeroed first because strptime fills only the fields its format names and leaves the others
    // as they were.
    std::tm tm{};
    // A text that doesn't match the format, the empty one included, gives an empty time and not an
    // error, so the schedule list still shows the entry.
    if (!strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return {};
    // timegm reads the fields as UTC; mktime would read them in the machine's own zone and shift
    // the moment by its offset.
    return Renderer::date(static_cast<double>(timegm(&tm)));
}

// The write covers both first use and change, so callers don't look for an old value first.
// Replacing relies on the table holding service, user and key as unique together; without that, a
// second write would add a row beside the first.
void setState(Store& st, const std::string& service, int64_t user, const std::string& key, const std::string& value) {
    st.exec("INSERT OR REPLACE INTO service_state(service, user_id, key, value) VALUES(?, ?, ?, ?)",
            {service, user, key, value});
}

// Unknown names become user 0 instead of an error. State written under different unknown names
// therefore lands in the same rows of a service, and a read with another unknown name finds it.
int64_t userNamed(Store& st, const std::string& name) {
    auto u = st.userByName(name);
    return u ? u->id : 0;
}

// The conversation-lookup service: the ids of the tweets a tweet answers, nearest first, as a JSON
// array of strings. The tweet must be the named author's.
Response conversationLookup(Sandbox& s, Request& r) {
    if (!r.has("id")) return missing("id");
    auto t = s.store().tweet(r.integer("id"));
    if (!t) return statusNotFound();
    // The author check applies only when a name is sent; a lookup by id alone skips it. A tweet
    // whose author can't be found compares as the empty name, so it matches no real one.
    if (r.has("screen_name")) {
        auto author = s.store().user(t->userId);
        std::string named = r.param("screen_name"), actual = author ? author->screenName : std::string();
        // Both names are lowered so that "Ann" and "ann" agree. The lambda takes unsigned char
        // because std::tolower is undefined for negative values, which a plain char can hold.
        std::transform(named.begin(), named.end(), named.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(actual.begin(), actual.end(), actual.begin(), [](unsigned char c) { return std::tolower(c); });
        if (named != actual) return statusNotFound();
    }
    std::vector<std::string> ids;
    // Climbs one parent at a time until a tweet answers nothing (0), a parent can't be found, or
    // 50 ids are gathered; the cap also ends a chain that loops. If 30 answers 20 and 20 answers
    // 10, asking for 30 gives "20", "10", and 30 itself is not listed.
    for (int64_t up = t->replyToId; up && ids.size() < 50;) {
        auto parent = s.store().tweet(up);
        if (!parent) break;
        // Ids go out as quoted strings because clients that read JSON numbers as doubles lose
        // digits above 2^53.
        ids.push_back(json::quote(std::to_string(parent->id)));
        up = parent->replyToId;
    }
    return Response::json(json::array(ids));
}

// The story service: a story made from a conversation's tweet addresses ("elements"), published
// under the user the path names. The answer's "content" carries the story's address and title.
Response createStory(Sandbox& s, Request& r, const std::string& rest) {
    Store& st = s.store();
    // v1/stories/<user>/create
    const std::string prefix = "v1/stories/", suffix = "/create";
    // The length test matters because prefix and suffix can share a slash: "v1/stories/create" is
    // 17 characters and passes both the starts_with and ends_with tests, yet 17 - 11 - 7 would
    // wrap around in the substr below. More than 18 characters means the name has at least one.
    if (r.method != "POST" || !rest.starts_with(prefix) || !rest.ends_with(suffix) ||
        rest.size() <= prefix.size() + suffix.size()) {
        return Response::error(404, 34, "Sorry, that page does not exist.");
    }
    // For "v1/stories/ann/create", 21 characters, this takes 21 - 11 - 7 = 3 characters from
    // position 11: "ann".
    const std::string name = rest.substr(prefix.size(), rest.size() - prefix.size() - suffix.size());
    auto user = st.userByName(name);
    if (!user) return userNotFound();
    if (!r.has("story")) return missing("story");
    auto story = nlohmann::json::parse(r.param("story"), nullptr, false);
    // The tests run from left to right and each relies on the one before: contains() comes ahead
    // of the subscript, which on a non-const object would insert a null for a missing key. A story
    // with no elements is refused like one that can't be parsed.
    if (!story.is_object() || !story.contains("elements") || !story["elements"].is_array() || story["elements"].empty()) {
        return Response::error(400, 44, "story parameter is invalid.");
    }
    const std::string title = story.value("title", std::string("Untitled story"));
    std::string slug = story.value("slug", std::string());
    // A slug that is missing and one sent empty both end up as "story", so the permalink has a
    // last segment.
    if (slug.empty()) slug = "story";
    // The id is the row count of the recorded table at this moment. The route handler calls
    // record() before answer(), so the call is logged before its id is worked out.
    const std::string sid = std::to_string(st.scalar("SELECT COUNT(*) FROM recorded"));
    const std::string permalink = s.base() + "/services/storify/" + user->screenName + "/" + slug;
    // The story is kept whole, as sent, under the user and slug. Publishing again with the same
    // slug writes to the same key and gives the same permalink.
    setState(st, "storify", user->id, slug, story.dump());
    nlohmann::json content = {{"sid", sid},
                              {"title", title},
                              {"slug", slug},
                              {"permalink", permalink},
                              {"elements", story["elements"]}};
    return Response::json(nlohmann::json{{"content", content}, {"code", 200}}.dump());
}

// An upload to one of the photo hosts whose reply forms are documented: yFrog answers
// <rsp stat="ok"> with the media's id and page; TwitPic, and img.ly after it, an <image> with the
// id, the message and the page. Each page is on the host's own short domain. A missing file or a
// wrong application key is refused in the host's own form.
Response photoHostUpload(Sandbox& s, const std::string& service, Request& r) {
    const bool yfrog = service == "yfrog";
    const Part* media = r.part("media");
    // Shared by both refusals below so that the error form is chosen in one place. The code is
    // passed apart from the HTTP status because yFrog has numbers of its own (1001, 1002), while
    // the other form repeats the status.
    auto refuse = [&](int status, const std::string& code, const std::string& message) {
        if (yfrog) {
            return Response::text(status,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp stat=\"fail\"><err code=\"" + code +
                                      "\" msg=\"" + markupEscaped(message) + "\" /></rsp>",
                                  "application/xml");
        }
        return Response::text(status,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><errors><error><code>" + code +
                                  "</code><message>" + markupEscaped(message) + "</message></error></errors>",
                              "application/xml");
    };
    // The file is looked at before the key, so a request lacking both is told about the file. The
    // null test has to come first, as part() gives null when the field is absent.
    if (!media || media->data.empty()) return refuse(400, yfrog ? "1002" : "400", "Image/video not found");
    // img.ly takes uploads without a key of the application's.
    if (service != "imgly" && r.param("key") != kPhotoHostKey) return refuse(401, yfrog ? "1001" : "401", "Invalid API key");
    // With 12 recorded rows the id is "sbx12"; the same text closes the page address, so a client
    // can get from one to the other.
    const std::string id = "sbx" + std::to_string(s.store().scalar("SELECT COUNT(*) FROM recorded"));
    if (yfrog) {
        return Response::text(200,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp stat=\"ok\"><mediaid>" + id +
                                  "</mediaid><mediaurl>http://yfrog.com/" + id + "</mediaurl></rsp>",
                              "application/xml");
    }
    // yFrog has returned by now and answer() sends only three services here, so whatever isn't
    // TwitPic is img.ly. A further host would need its own domain at this point.
    const std::string host = service == "twitpic" ? "twitpic.com" : "img.ly";
    return Response::text(200,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><image><id>" + id + "</id><text>" +
                              markupEscaped(r.param("message")) + "</text><url>http://" + host + "/" + id +
                              "</url></image>",
                          "application/xml");
}

// Branches are tried from top to bottom and the first that returns wins. Several also test the
// path, so a known service with an unknown path falls through to the plain "OK" at the end. The
// caller has checked any Echo and recorded the request already; state and ids made here depend on
// that order.
Response answer(Sandbox& s, const std::string& service, Request& r) {
    Store& st = s.store();
    const std::string rest = r.capture("rest");
    if (service == "conversation" && rest == "conversation") return conversationLookup(s, r);
    if (service == "storify" && rest.starts_with("v1/")) return createStory(s, r, rest);
    if (service == "sync") {
        const int64_t user = userNamed(st, r.param("u"));
        if (rest == "setSync.php") {
            // A sync call that names a list stores tlv under that list's name. Without one, three
            // values are joined under "main": h=5, n=6, d=7 is kept as "5,6,7", and getSync.php
            // without tl returns just that text. With nothing stored, getSync.php answers 200 with
            // an empty body.
            if (r.has("tl")) setState(st, "sync", user, r.param("tl"), r.param("tlv"));
            else setState(st, "sync", user, "main", r.param("h") + "," + r.param("n") + "," + r.param("d"));
            return Response::text(200, "OK");
        }
        if (rest == "getSync.php") return Response::text(200, state(st, "sync", user, r.has("tl") ? r.param("tl") : "main"));
    }
    if (service == "tweetmarker" && rest == "v1/lastread") {
        const int64_t user = userNamed(st, r.param("username"));
        if (r.method == "POST") {
            // The marker is the whole request body, decoded, and not a parameter; it is kept per
            // user and collection, and a read returns it unchanged.
            setState(st, "tweetmarker", user, r.param("collection"), oauth::decode(r.body, true));
            return Response::text(200, "OK");
        }
        const std::string value = state(st, "tweetmarker", user, r.param("collection"));
        // A marker never set, or set to an empty body, reads as not found, unlike sync, which
        // answers 200 with nothing in it.
        if (value.empty()) return Response::text(404, "");
        return Response::text(200, value);
    }
    // Nothing is translated: the target language is put in front of the text, so to=de with
    // text=Hello gives "[de] Hello", which lets a test see that both parameters arrived.
    if (service == "translator") {
        return Response::text(200,
                              "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">[" +
                                  r.param("to") + "] " + r.param("text") + "</string>",
                              "application/xml");
    }
    if (service == "bitly" || service == "jmp" || service == "tinyurl" || service == "isgd" || service == "trim" ||
        service == "vgd" || service == "google") {
        // The short address is numbered by the recorded count, 12 rows giving /s/12, and not
        // derived from the long one. Shortening the same address twice can therefore give two
        // results.
        const std::string shortUrl = s.base() + "/s/" + std::to_string(st.scalar("SELECT COUNT(*) FROM recorded"));
        if (service == "google") return Response::json(json::Object().str("kind", "urlshortener#url").str("id", shortUrl).done());
        // The path picks the form: any shortener here called with "v3" in its path gets the JSON
        // envelope, the rest get the bare address as text.
        if (rest.find("v3") != std::string::npos) {
            return Response::json("{\"status_code\":200,\"status_txt\":\"OK\",\"data\":" +
                                  json::Object().str("url", shortUrl).str("long_url", r.param("longUrl")).done() + "}");
        }
        return Response::text(200, shortUrl);
    }
    if (service == "followcost") {
        return Response::json(json::Object().str("milliscobles_all_time", "12.5").str("milliscobles_recently", "3.2").done());
    }
    if (service == "tweetblocker") return Response::json(json::Object().str("score", "B").done());
    if (service == "whatthetrend") {
        if (rest == "api/current_trends") {
            // The trends with what they are about; the service writes a space after the first colon.
            std::string list;
            for (const auto& row : st.rows("SELECT name, query FROM trends WHERE woeid = 1 ORDER BY rank")) {
                // The separator has to be written before the object is opened, since opening it
                // makes the list non-empty.
                if (!list.empty()) list += ", ";
                // Built on list, the object writes straight into that string and close() ends it;
                // the nested description is built apart, and done() hands back its text for raw()
                // to insert unquoted.
                json::Object(list)
                    .boolean("locked", false)
                    .str("name", row[0])
                    .str("query", row[1])
                    .raw("description", json::Object().str("text", "What people say about " + row[0] + ".").done())
                    .close();
            }
            return Response::json("{\"trends\": [" + list + "]}");
        }
        return Response::json("{\"api\":{\"trend\":{\"blurb\":{\"text\":\"A trend the sandbox made up.\"}}}}");
    }
    if (service == "yfrog" || service == "twitpic" || service == "imgly") return photoHostUpload(s, service, r);
    // These three share one reply form, in which url and mediaurl name the same address under the
    // host's own mount.
    if (service == "twitrpix" || service == "mobypicture" || service == "posterous") {
        const std::string id = std::to_string(st.scalar("SELECT COUNT(*) FROM recorded"));
        return Response::text(200,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><image><id>" + id + "</id><url>" + s.base() +
                                  "/services/" + service + "/" + id + "</url><mediaurl>" + s.base() + "/services/" +
                                  service + "/" + id + "</mediaurl></image>",
                              "application/xml");
    }
    if (service == "pocket" || service == "instapaper") return Response::text(201, "201");
    if ((service == "twitlonger" || service == "twitmore") && rest.starts_with("api_read/")) {
        // A long text by its short link's id, as posted (or as a test stored it). Both long-tweet
        // services answer a read with the same post document.
        const std::string id = rest.substr(std::string("api_read/").size());
        // The texts are kept under user 0, since a short link names no user. An empty id skips the
        // lookup and gets the same 404 as an unknown one.
        const std::string text = id.empty() ? std::string() : state(st, service, 0, id);
        if (text.empty()) return Response::text(404, "<error>Post not found</error>", "application/xml");
        return Response::text(200, "<" + service + "><post><id>" + markupEscaped(id) + "</id><content>" +
                                       markupEscaped(text) + "</content></post></" + service + ">",
                              "application/xml");
    }
    if (service == "twitlonger" && rest == "api_post") {
        // The id is fixed, so each post writes to the same key and api_read/abc gives back the
        // latest text. The whole message is stored; the answer carries only its first 100 bytes.
        setState(st, "twitlonger", 0, "abc", r.param("message"));
        return Response::text(200, "<twitlonger><post><id>abc</id><link>" + s.base() +
                                       "/services/twitlonger/show/abc</link><short>http://tl.gd/abc</short>"
                                       "<content>" + r.param("message").substr(0, 100) + "</content></post></twitlonger>",
                              "application/xml");
    }
    // Reached by mounts with no branch of their own, such as push, pastebin and buffer, and by
    // unmatched paths. Their calls are on record, which is what a test looks at.
    return Response::text(200, "OK");
}

}  // namespace

void addServiceRoutes(Sandbox& s) {
    for (const auto& mount : serviceMounts()) {
        // Copied out because the handler runs long after this loop: a local captured by reference
        // would be gone by then. The sandbox itself is captured by reference and has to outlive
        // its routes.
        const std::string service = mount.name;
        const bool echo = mount.echo;
        Handler h = [&s, service, echo](Request& r) {
            // An Echo, when present, must verify; it is required only for uploads and writes.
            const bool required = echo && r.method == "POST" && service != "tweetmarker";
            // Checked ahead of record(), so a refused call leaves neither a record nor any state
            // behind.
            if (auto refused = s.checkEcho(r, required)) return *refused;
            // Records the path from the slash after the service name. "/services/" is 10
            // characters and "yfrog" 5, so "/services/yfrog/upload" is cut at 15 and kept as
            // "/upload".
            s.store().record(service, r.method, r.target.substr(r.target.find("/services/" + service) + 10 + service.size()), r.body);
            return answer(s, service, r);
        };
        for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
            s.route(method, "/services/" + service + "/*", h, {.auth = Auth::None});
        }
    }
    // The maker's own site: sign-in callback, scheduling, the profile server.
    Handler corvana = [&s](Request& r) {
        const std::string rest = r.capture("rest");
        // Here the cut comes after the 8 characters of "/corvana". Recording precedes the path
        // tests, so calls to unknown pages are kept too.
        s.store().record("corvana", r.method, r.target.substr(r.target.find("/corvana") + 8), r.body);
        if (rest == "iphone/oauth_callback") {
            return Response::text(200, "<!DOCTYPE html><html><body><p>Signed in. You can return to Corvana.</p></body></html>",
                                  "text/html;charset=utf-8");
        }
        if (rest == "addschedule2.php") {
            const int64_t user = userNamed(s.store(), r.param("u"));
            // Ids only grow, so a deleted entry's id is never handed out again.
            const std::string id = std::to_string(
                s.store().scalar("SELECT COALESCE(MAX(CAST(key AS INTEGER)), 0) + 1 FROM service_state WHERE service = 'schedule'"));
            // The id serves twice: as the key that deletion looks for, and inside the value for
            // the list. All fields are written as strings because jsonString() returns nothing for
            // other types. Numbering runs across all users, and COALESCE turns the empty table's
            // null into 0, so the first entry is 1.
            setState(s.store(), "schedule", user, id,
                     json::Object().str("id", id).str("status", r.param("status")).str("time", r.param("time")).done());
            return Response::text(200, "OK");
        }
        if (rest == "myschedule2.php") {
            // The list comes back as XML: one status element per waiting tweet, its time in the
            // service's long form.
            std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><statuses>";
            // Keys are text, so they are cast for sorting; as text, "10" would come before "9".
            for (const auto& row : s.store().rows(
                     "SELECT value FROM service_state WHERE service = 'schedule' AND user_id = ? ORDER BY CAST(key AS INTEGER)",
                     {userNamed(s.store(), r.param("u"))})) {
                const std::string value = row[0];
                auto field = [&](const char* key) { return jsonString(value, key); };
                xml += "<status><id>" + markupEscaped(field("id")) + "</id><text>" + markupEscaped(field("status")) +
                       "</text><time>" + scheduleTime(field("time")) + "</time></status>";
            }
            xml += "</statuses>";
            return Response::text(200, xml, "text/xml;charset=utf-8");
        }
        // As ids are numbered across users, the id alone picks the entry. The answer is "OK"
        // whether or not a row matched.
        if (rest == "deleteschedule2.php") {
            s.store().exec("DELETE FROM service_state WHERE service = 'schedule' AND key = ?", {r.param("id")});
            return Response::text(200, "OK");
        }
        return Response::text(200, "OK");
    };
    for (const char* method : {"GET", "POST"}) s.route(method, "/corvana/*", corvana, {.auth = Auth::None});
}

}  // namespace sandbox
