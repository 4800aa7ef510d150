// The user stream, and the control routes (this machine only) that tests and people use to act
// as other users, push stream messages, script faults and read what services were sent.
#include <nlohmann/json.hpp>

#include "tools/sandbox/Faults.h"
#include "tools/sandbox/RoutesCommon.h"
#include "tools/sandbox/Stream.h"

namespace sandbox {

// Declared here by hand, so the parameters must match those of the definition or the program will
// not link.
Response postTweet(Sandbox& s, const Request& r, const std::string& mediaIds, const std::string& drawnMedia);

namespace {

// The control routes act for the user named by "as" (a screen name).
std::optional<int64_t> actor(Sandbox& s, const Request& r) {
    // An unknown name gives an empty result, which each caller must test before using the id.
    auto u = s.store().userByName(r.param("as"));
    if (!u) return std::nullopt;
    return u->id;
}

}  // namespace

void addStreamRoutes(Sandbox& s) {
    Handler stream = [&s](Request& r) {
        std::vector<std::string> ids;
        // The flag changes both the key and the form of the ids: friends 1 and 2 go out as numbers
        // under "friends", or as quoted strings under "friends_str". Strings spare clients that
        // read JSON numbers as doubles from rounding large ids.
        const bool strings = r.param("stringify_friend_ids") == "true";
        for (int64_t id : s.store().friends(r.userId)) ids.push_back(strings ? json::quote(std::to_string(id)) : std::to_string(id));
        const std::string first = std::string("{\"") + (strings ? "friends_str" : "friends") + "\":" + json::array(ids) + "}";
        Response out;
        out.contentType = "application/json";
        // The user id and the cut settings are copied out of the request because the stream
        // callback is kept in the response and can run after this handler has returned, when a
        // reference to r might no longer be good.
        const int64_t user = r.userId;
        const StreamCut cut{r.dropStreamAfter, r.endStreamAfter, r.disconnectCode};
        out.stream = [&s, user, first, cut](StreamSink& sink) { s.streams().serve(user, first, sink, cut); };
        return out;
    };
    s.route("POST", "/1.1/user.json", stream, {.family = "user-stream", .limit = 50});
    s.route("GET", "/1.1/user.json", stream, {.family = "user-stream", .limit = 50});
}

void addControlRoutes(Sandbox& s) {
    // Shared by every route below; the body limit comes to 15,728,640 bytes.
    const RouteOptions control{.auth = Auth::Loopback, .bodyLimit = 15 * 1024 * 1024};
    s.route("POST", "/sandbox/tweet", [&s](Request& r) {
        auto id = actor(s, r);
        if (!id) return userNotFound();
        // Posting is done with a copy of the request that carries the actor's id, so the tweet is
        // made in that user's name while r keeps its own.
        Request as = r;
        as.userId = *id;
        // "media" gives the tweet pictures, a GIF or a video drawn like the seeded tweets' media.
        const std::string media = r.param("media");
        // The length test comes first so that media[6] is read only when it exists. "photo:3"
        // passes; "photo:5" and "photo:12" do not. An empty value is accepted by the next check
        // and asks for no drawn media.
        const bool photos = media.size() == 7 && media.starts_with("photo:") && media[6] >= '1' && media[6] <= '4';
        if (!media.empty() && media != "gif" && media != "video" && !photos)
            return Response::error(400, 324, "media must be gif, video or photo:1 to photo:4.");
        return postTweet(s, as, r.param("media_ids"), media);
    }, control);
    s.route("POST", "/sandbox/like", [&s](Request& r) {
        auto id = actor(s, r);
        auto t = s.store().tweet(r.integer("id"));
        // An unknown actor and an unknown tweet get the same answer, so a 404 here does not tell
        // which one was wrong.
        if (!id || !t) return statusNotFound();
        s.store().setLike(*id, t->id, true);
        s.announceEvent("favorite", *id, t->userId, t->id);
        // The tweet is read again because t was fetched before the like was stored.
        return Response::json(s.render().tweet(*s.store().tweet(t->id), *id, true));
    }, control);
    s.route("POST", "/sandbox/follow", [&s](Request& r) {
        auto id = actor(s, r);
        auto target = s.store().userByName(r.param("screen_name"));
        if (!id || !target) return userNotFound();
        s.store().setFollow(*id, target->id, true);
        // Comes after the follow is stored and before the user is rendered, so the answer is not
        // built from user data the renderer held before the change.
        s.render().invalidateUsers();
        s.announceEvent("follow", *id, target->id);
        return Response::json(s.render().user(*target, *id));
    }, control);
    s.route("POST", "/sandbox/delete", [&s](Request& r) {
        // Takes no "as": any tweet can be deleted by id. The tweet is read before it is deleted
        // because the announcement still needs its author's id.
        auto t = s.store().tweet(r.integer("id"));
        if (!t) return statusNotFound();
        s.store().deleteTweet(t->id);
        s.announceDelete(t->id, t->userId);
        return Response::json("{}");
    }, control);
    s.route("POST", "/sandbox/dm", [&s](Request& r) {
        auto id = actor(s, r);
        auto to = s.store().userByName(r.param("screen_name"));
        if (!id || !to) return userNotFound();
        // The new id is 1000 above the highest id in either table, so it clashes with no message
        // or tweet: with maxima of 5000 and 7200 it becomes 8200.
        const int64_t messageId = std::max(s.store().scalar("SELECT MAX(id) FROM dms", {}, 0),
                                           s.store().scalar("SELECT MAX(id) FROM tweets", {}, 0)) + 1000;
        s.store().exec("INSERT INTO dms(id, sender, recipient, text, created_at) VALUES(?,?,?,?,?)",
                       {messageId, *id, to->id, r.param("text"), s.now()});
        // Only the id is passed on, so the row has to be inserted before this call and before the
        // render below.
        s.announceDirectMessage(messageId);
        return Response::json(s.render().directMessage(messageId, *id));
    }, control);
    // Any text, as one stream line, to a user's open streams: scripted events and broken messages.
    s.route("POST", "/sandbox/stream", [&s](Request& r) {
        auto u = s.store().userByName(r.param("screen_name"));
        if (!u) return userNotFound();
        std::string message = r.param("message");
        // The raw body is used only when no form fields came with the request, so a message can be
        // posted as plain text. A form with an empty message publishes the empty text.
        if (message.empty() && r.form.empty()) message = r.body;
        s.streams().publish(u->id, message);
        return Response::json("{\"published\":true}");
    }, control);
    s.route("POST", "/sandbox/keepalive", [&s](Request&) {
        s.streams().wake();
        return Response::json("{}");
    }, control);
    s.route("POST", "/sandbox/faults", [&s](Request& r) {
        std::string error;
        // When loading fails, the loader's own error text is returned with a 400; otherwise the
        // answer gives the size of the list after loading.
        if (!s.faults().load(r.body, &error)) return Response::error(400, 38, error);
        return Response::json("{\"faults\":" + std::to_string(s.faults().list().size()) + "}");
    }, control);
    s.route("DELETE", "/sandbox/faults", [&s](Request&) {
        s.faults().clear();
        return Response::json("{\"faults\":0}");
    }, control);
    s.route("GET", "/sandbox/recorded", [&s](Request& r) {
        std::vector<std::string> out;
        // The service name is bound twice: an empty one makes the first test true and lets every
        // row through, while "buffer" leaves just the rows recorded under that name. The row
        // indexes below follow the column order of this SELECT.
        for (const auto& row : s.store().rows("SELECT service, method, path, body FROM recorded WHERE ? = '' OR service = ? "
                                              "ORDER BY id",
                                              {r.param("service"), r.param("service")})) {
            out.push_back(json::Object().str("service", row[0]).str("method", row[1]).str("path", row[2]).str("body", row[3]).done());
        }
        return Response::json(json::array(out));
    }, control);
    s.route("POST", "/sandbox/token", [&s](Request& r) {
        auto u = s.store().userByName(r.param("screen_name"));
        if (!u) return userNotFound();
        // Issues a token for the named user directly, with no password or sign-in step, and
        // returns both key and secret for signing later requests.
        Token t = issueAccessToken(s, u->id);
        return Response::json(json::Object().str("oauth_token", t.key).str("oauth_token_secret", t.secret)
                                  .id("user_id", u->id).str("screen_name", u->screenName).done());
    }, control);
    // Deleted tweets stay in the table with a mark, so the count has to filter them out.
    s.route("GET", "/sandbox/status", [&s](Request&) {
        return Response::json(json::Object()
                                  .num("users", s.store().scalar("SELECT COUNT(*) FROM users"))
                                  .num("tweets", s.store().scalar("SELECT COUNT(*) FROM tweets WHERE deleted = 0"))
                                  .num("streams", static_cast<int64_t>(s.streams().connectionCount()))
                                  .done());
    }, control);
}

}  // namespace sandbox
