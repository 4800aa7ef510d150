// Direct messages: the event API and the older forms.
#include <nlohmann/json.hpp>

#include "tools/sandbox/Media.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Serves direct messages in two shapes, the older forms and the event API, over one dms table.
// Sending in either shape passes through refuseMessage and then store, which picks an id, inserts
// the row and announces it; an event may also carry an uploaded picture. Reads select ids first
// and leave the bodies to the renderer. Deleting sets a flag on the row, and the listing and show
// queries skip flagged rows. New ids start 1000 above the highest id in dms and tweets together,
// so a message never takes the id of an existing tweet.
int64_t nextMessageId(Store& st) {
    return std::max(st.scalar("SELECT MAX(id) FROM dms", {}, 0), st.scalar("SELECT MAX(id) FROM tweets", {}, 0)) + 1000;
}

// Gives the error to answer with, or nullopt when the message may be stored. The checks run in
// order and the first failure wins, so an unknown recipient is reported even if the text is also
// empty. Both send routes call this before store, which checks nothing itself.
std::optional<Response> refuseMessage(Sandbox& s, int64_t sender, int64_t recipient, const std::string& text) {
    if (!s.store().user(recipient)) return userNotFound();
    if (text.empty()) return Response::error(400, 151, "There was an error sending your message: the text is empty.");
    // The length is measured in bytes: 10000 pass, 10001 are refused.
    if (text.size() > 10000) return Response::error(400, 354, "The text of your direct message is over the max character limit.");
    // A message to oneself skips this rule. Otherwise the recipient must follow the sender or have
    // written to the sender before; the query does not look at the deleted flag, so an earlier
    // message that was since deleted still opens the conversation.
    if (sender != recipient && !s.store().follows(recipient, sender) &&
        s.store().scalar("SELECT 1 FROM dms WHERE sender = ? AND recipient = ?", {recipient, sender}) != 1) {
        return Response::error(403, 150, "You cannot send messages to users who are not following you.");
    }
    return std::nullopt;
}

// Inserts before announcing, because the announcement is given nothing but the id and the row has
// to be there to be looked up. The media column holds "photo" or an empty string; the picture
// itself is kept by the caller.
int64_t store(Sandbox& s, int64_t sender, int64_t recipient, const std::string& text, bool photo) {
    const int64_t id = nextMessageId(s.store());
    s.store().exec("INSERT INTO dms(id, sender, recipient, text, created_at, media) VALUES(?,?,?,?,?,?)",
                   {id, sender, recipient, text, s.now(), std::string(photo ? "photo" : "")});
    s.announceDirectMessage(id);
    return id;
}

// The file an event's attachment names: a finished upload of the sender's, made for direct messages
// ("dm_image", "dm_gif", "dm_video"); nullopt for anything else.
std::optional<MediaFile> attachedUpload(Sandbox& s, int64_t sender, const nlohmann::json& attachment) {
    if (!attachment.is_object() || attachment.value("type", "") != "media") return std::nullopt;
    const auto media = attachment.value("media", nlohmann::json::object());
    const std::string id = media.is_object() ? media.value("id", "") : "";
    // The id must be digits alone because it also becomes part of a media name below, where a
    // slash or dots would point elsewhere. The test also stops atoll from reading "12abc" as 12.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    auto rows = s.store().rows("SELECT user_id, state, category FROM uploads WHERE id = ?", {std::atoll(id.c_str())});
    if (rows.empty() || std::atoll(rows[0][0].c_str()) != sender) return std::nullopt;
    const std::string& state = rows[0][1];
    // Three states are refused by name, so a new unfinished state has to be added here or it will
    // pass. The "dm_" prefix keeps out uploads made for tweets.
    if (state == "init" || state == "appending" || state == "failed" || !rows[0][2].starts_with("dm_")) return std::nullopt;
    return s.media().get("upload/" + id + ".png");
}

// Lists one side of the caller's messages, newest first: those sent, or those received. The lower
// bound is exclusive and the upper one inclusive, so sinceId 100 with maxId 200 gives ids 101 to
// 200.
Response oldPage(Sandbox& s, Request& r, bool sent) {
    Page p = pageOf(r);
    std::string sql = std::string("SELECT id FROM dms WHERE deleted = 0 AND ") + (sent ? "sender" : "recipient") +
                      " = ? AND id > ?";
    // Binds are positional, so each condition added to the SQL must push its value at the same
    // point, with the limit last.
    std::vector<Bind> binds = {r.userId, p.sinceId};
    if (p.maxId) {
        sql += " AND id <= ?";
        binds.emplace_back(p.maxId);
    }
    sql += " ORDER BY id DESC LIMIT ?";
    binds.emplace_back(int64_t(p.count));
    std::vector<std::string> out;
    for (const auto& row : s.store().rows(sql, binds)) out.push_back(s.render().directMessage(std::stoll(row[0]), r.userId));
    return Response::json(json::array(out));
}

}  // namespace

void addMessageRoutes(Sandbox& s) {
    const RouteOptions reads{.family = "direct_messages", .limit = 300};
    // The event routes that send and destroy use these options too, so a change here reaches both
    // API shapes.
    const RouteOptions writes{.family = "direct_messages/write", .limit = 1000};
    s.route("GET", "/1.1/direct_messages.json", [&s](Request& r) { return oldPage(s, r, false); }, reads);
    s.route("GET", "/1.1/direct_messages/sent.json", [&s](Request& r) { return oldPage(s, r, true); }, reads);
    s.route("GET", "/1.1/direct_messages/show.json", [&s](Request& r) {
        const int64_t id = r.integer("id");
        // A missing message, a deleted one and one between other people give the same 404, so the
        // caller cannot learn which ids exist.
        if (s.store().scalar("SELECT 1 FROM dms WHERE id = ? AND deleted = 0 AND (sender = ? OR recipient = ?)",
                             {id, r.userId, r.userId}) != 1) {
            return Response::error(404, 34, "Sorry, that page does not exist.");
        }
        return Response::json(s.render().directMessage(id, r.userId));
    }, reads);
    s.route("POST", "/1.1/direct_messages/new.json", [&s](Request& r) {
        auto to = namedUser(s, r, false);
        if (!to) return userNotFound();
        if (auto refused = refuseMessage(s, r.userId, to->id, r.param("text"))) return *refused;
        const int64_t id = store(s, r.userId, to->id, r.param("text"), false);
        return Response::json(s.render().directMessage(id, r.userId));
    }, writes);
    // Shared by both destroy forms: the id comes from the path when the route captured one,
    // otherwise from the parameter.
    Handler destroyOld = [&s](Request& r) {
        const int64_t id = r.capture("id").empty() ? r.integer("id") : std::atoll(r.capture("id").c_str());
        if (s.store().scalar("SELECT 1 FROM dms WHERE id = ? AND deleted = 0 AND (sender = ? OR recipient = ?)",
                             {id, r.userId, r.userId}) != 1) {
            return Response::error(404, 34, "Sorry, that page does not exist.");
        }
        // Rendered before the flag is set, so the reply shows the message as it stood. The row has
        // a single flag, so the message disappears for both participants.
        const std::string body = s.render().directMessage(id, r.userId);
        s.store().exec("UPDATE dms SET deleted = 1 WHERE id = ?", {id});
        return Response::json(body);
    };
    s.route("POST", "/1.1/direct_messages/destroy.json", destroyOld, writes);
    s.route("POST", "/1.1/direct_messages/destroy/:id.json", destroyOld, writes);

    s.route("GET", "/1.1/direct_messages/events/list.json", [&s](Request& r) {
        // A count of 0 becomes 1 and 200 becomes 50. The lower bound matters below, where a full
        // page is taken to have a last row.
        const int64_t count = std::clamp<int64_t>(r.integer("count", 20), 1, 50);
        const int64_t cursor = r.integer("cursor", 0);
        std::string sql = "SELECT id FROM dms WHERE deleted = 0 AND (sender = ? OR recipient = ?)";
        std::vector<Bind> binds = {r.userId, r.userId};
        if (cursor > 0) {
            sql += " AND id < ?";
            binds.emplace_back(cursor);
        }
        sql += " ORDER BY id DESC LIMIT ?";
        binds.emplace_back(count);
        auto rows = s.store().rows(sql, binds);
        std::vector<std::string> events;
        for (const auto& row : rows) events.push_back(s.render().directMessageEvent(std::stoll(row[0])));
        json::Object o;
        o.raw("events", json::array(events)).raw("apps", "{}");
        // A full page hands out its last id as the cursor, and the next request takes ids strictly
        // below it, so nothing repeats. If exactly 20 messages exist and 20 are asked for, a
        // cursor is still given; the page after it is empty and has none.
        if (static_cast<int64_t>(rows.size()) == count) o.str("next_cursor", rows.back()[0]);
        return Response::json(o.done());
    }, {.family = "direct_messages/events", .limit = 15});
    s.route("GET", "/1.1/direct_messages/events/show.json", [&s](Request& r) {
        const int64_t id = r.integer("id");
        if (s.store().scalar("SELECT 1 FROM dms WHERE id = ? AND deleted = 0 AND (sender = ? OR recipient = ?)",
                             {id, r.userId, r.userId}) != 1) {
            return Response::error(404, 34, "Sorry, that page does not exist.");
        }
        return Response::json("{\"event\":" + s.render().directMessageEvent(id) + "}");
    }, {.family = "direct_messages/events", .limit = 900});
    s.route("POST", "/1.1/direct_messages/events/new.json", [&s](Request& r) {
        // With exceptions turned off, malformed JSON comes back as a discarded value and gets the
        // 400 below.
        auto doc = nlohmann::json::parse(r.body, nullptr, false);
        if (doc.is_discarded() || !doc.contains("event")) return Response::error(400, 214, "event parameter is missing.");
        const auto& create = doc["event"].value("message_create", nlohmann::json::object());
        const std::string recipient = create.value("target", nlohmann::json::object()).value("recipient_id", "");
        const auto data = create.value("message_data", nlohmann::json::object());
        const std::string text = data.value("text", "");
        if (recipient.empty()) return Response::error(400, 214, "recipient_id parameter is missing.");
        const int64_t to = std::atoll(recipient.c_str());
        // The text rules apply with or without an attachment, so a picture with empty text is
        // refused.
        if (auto refused = refuseMessage(s, r.userId, to, text)) return *refused;
        std::optional<MediaFile> attached;
        // The attachment is resolved before anything is stored, so a bad media id leaves no
        // message behind.
        if (data.contains("attachment")) {
            auto media = attachedUpload(s, r.userId, data["attachment"]);
            if (!media) return Response::error(400, 324, "The media id is not valid for a direct message.");
            attached = std::move(*media);
        }
        const int64_t id = store(s, r.userId, to, text, attached.has_value());
        // The message's picture is the uploaded file itself.
        if (attached) s.media().put("dm/" + std::to_string(id) + ".jpg", *attached);
        return Response::json("{\"event\":" + s.render().directMessageEvent(id) + "}");
    }, writes);
    s.route("DELETE", "/1.1/direct_messages/events/destroy.json", [&s](Request& r) {
        const int64_t id = r.integer("id");
        // The update carries its own ownership test, and no matching row means 404. It does not
        // ask whether the flag is already set, so repeating the call gives 204 again, where the
        // older destroy gives 404.
        if (s.store().exec("UPDATE dms SET deleted = 1 WHERE id = ? AND (sender = ? OR recipient = ?)",
                           {id, r.userId, r.userId}) <= 0) {
            return Response::error(404, 34, "Sorry, that page does not exist.");
        }
        return Response::text(204, "");
    }, writes);
}

}  // namespace sandbox
