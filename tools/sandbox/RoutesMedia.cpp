// Uploads (simple, and chunked INIT / APPEND / FINALIZE / STATUS with processing for video),
// alt text, and the media host that serves every picture the sandbox draws.
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "tools/sandbox/Media.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Takes in uploaded media, reports on its processing and serves stored files back, along with a
// few simple web pages. An upload lives in two places under one id: a row in the uploads table
// holds its owner, state and sizes, and the media store holds the bytes at "upload/<id>.png". A
// one-request upload is "succeeded" at once. A chunked one goes from "init" through "appending" to
// "succeeded", or to "pending" if it needs processing, and from there STATUS requests alone move
// it on. Handlers given a media id check that the caller owns it before touching either place.
constexpr size_t kImageLimit = 5 * 1024 * 1024;
// Compared with the total declared at INIT, while the image limit above applies to the actual
// bytes of a one-request upload.
constexpr int64_t kVideoLimit = 512 * 1024 * 1024;


// The uploaded bytes: a "media" file part (taken from the request, which needs it no more), or
// "media_data" in base64.
std::optional<std::string> mediaBytes(Request& r) {
    // A file part wins over "media_data". The move leaves the part without its bytes, so this may
    // be called only once per request.
    if (const Part* p = r.part("media")) return std::move(const_cast<Part*>(p)->data);
    if (r.has("media_data")) return base64Decode(r.param("media_data"));
    return std::nullopt;
}

// A copy of one uploads row. Changing it does not change the table, so a handler that sets state
// must also run the UPDATE. Total is the size the client declared, received the sum of the
// segments so far.
struct Upload {
    int64_t id = 0, userId = 0, total = 0, received = 0, checks = 0;
    std::string state, mediaType, category;
};

// The indexes below follow the column order of the SELECT, so the two must change together.
std::optional<Upload> upload(Store& st, int64_t id) {
    auto rows = st.rows("SELECT id, user_id, state, media_type, category, total_bytes, received_bytes, checks FROM uploads "
                        "WHERE id = ?",
                        {id});
    if (rows.empty()) return std::nullopt;
    Upload u;
    u.id = std::stoll(rows[0][0]);
    u.userId = std::stoll(rows[0][1]);
    u.state = rows[0][2];
    u.mediaType = rows[0][3];
    u.category = rows[0][4];
    // The inserts leave some counters to the table's default. Text that holds no number gives 0
    // with atoll, where stoll would throw.
    u.total = std::atoll(rows[0][5].c_str());
    u.received = std::atoll(rows[0][6].c_str());
    u.checks = std::atoll(rows[0][7].c_str());
    return u;
}

// FINALIZE uses this to choose the next state and STATUS to decide whether there is anything to
// report, so both must ask the same question. Type or category is enough: image/gif qualifies
// under any category, while image/png with "tweet_image" does not.
bool needsProcessing(const Upload& u) {
    return u.mediaType.starts_with("video/") || u.mediaType == "image/gif" || u.category == "tweet_video" ||
           u.category == "tweet_gif" || u.category == "amplify_video";
}

// The percentages are fixed per state, not measured: none while pending, 50 in progress, 100 when
// done. The wait hint is given only while another check would still change something.
std::string processingInfo(const Upload& u) {
    json::Object o;
    o.str("state", u.state);
    if (u.state == "pending" || u.state == "in_progress") o.num("check_after_secs", 1);
    if (u.state == "in_progress") o.num("progress_percent", 50);
    if (u.state == "succeeded") o.num("progress_percent", 100);
    return o.done();
}

// The id goes out both as a number and as a string, because clients that read JSON numbers as
// doubles lose digits above 2^53. Width and height are constants; the picture is not decoded.
std::string describe(const Upload& u, bool withProcessing) {
    json::Object o;
    o.num("media_id", u.id).str("media_id_string", std::to_string(u.id)).str("media_key", "3_" + std::to_string(u.id)).num("size", u.total).num("expires_after_secs", 86400);
    if (u.mediaType.starts_with("video/")) {
        o.raw("video", json::Object().str("video_type", u.mediaType).done());
    } else {
        o.raw("image", json::Object().str("image_type", u.mediaType.empty() ? "image/png" : u.mediaType).num("w", 1024).num("h", 768).done());
    }
    if (withProcessing) o.raw("processing_info", processingInfo(u));
    return o.done();
}

Response invalidMedia() { return Response::error(400, 324, "Invalid media id."); }

}  // namespace

void addMediaRoutes(Sandbox& s) {
    // The body limit applies to one request, so a video of 512 MiB has to arrive in at least 35
    // segments (34 × 15 = 510).
    const RouteOptions uploads{.family = "media/upload", .limit = 500, .bodyLimit = 15 * 1024 * 1024};
    s.route("POST", "/1.1/media/upload.json", [&s](Request& r) {
        Store& st = s.store();
        const std::string command = r.param("command");
        // No command means the simple form: the whole file in this one request.
        if (command.empty()) {
            auto bytes = mediaBytes(r);
            if (!bytes || bytes->empty()) return Response::error(400, 38, "media parameter is missing.");
            if (bytes->size() > kImageLimit) return Response::error(413, 324, "File size exceeds 5242880 bytes.");
            const int64_t id = nextUploadId(st);
            // The type is judged by the leading bytes, not by what the client claims. "GIF8"
            // covers both GIF87a and GIF89a; whatever is neither PNG nor GIF counts as JPEG.
            const std::string type = bytes->starts_with("\x89PNG") ? "image/png" : bytes->starts_with("GIF8") ? "image/gif" : "image/jpeg";
            st.exec("INSERT INTO uploads(id, user_id, state, media_type, category, total_bytes, received_bytes, created_at) "
                    "VALUES(?, ?, 'succeeded', ?, 'tweet_image', ?, ?, ?)",
                    {id, r.userId, type, int64_t(bytes->size()), int64_t(bytes->size()), s.now()});
            // Must come after the insert, which still reads the size of these bytes. The path ends
            // in .png for every type; the content type served later is the one stored here.
            s.media().put("upload/" + std::to_string(id) + ".png", {std::move(*bytes), type});
            return Response::json(describe(*upload(st, id), false));
        }
        if (command == "INIT") {
            // With -1 as the default, a missing total, zero and a negative one all fail the same
            // test.
            const int64_t total = r.integer("total_bytes", -1);
            const std::string type = r.param("media_type");
            if (total <= 0) return Response::error(400, 38, "total_bytes parameter is missing.");
            if (type.empty()) return Response::error(400, 38, "media_type parameter is missing.");
            const bool video = type.starts_with("video/");
            if (total > (video ? kVideoLimit : static_cast<int64_t>(15 * 1024 * 1024))) {
                return Response::error(400, 324, "File size exceeds the limit.");
            }
            const int64_t id = nextUploadId(st);
            st.exec("INSERT INTO uploads(id, user_id, state, media_type, category, total_bytes, created_at) "
                    "VALUES(?, ?, 'init', ?, ?, ?, ?)",
                    {id, r.userId, type, r.param("media_category"), total, s.now()});
            // An empty file with the declared type holds the place, and APPEND fills it.
            s.media().put("upload/" + std::to_string(id) + ".png", {"", type});
            return Response::json(json::Object().num("media_id", id).str("media_id_string", std::to_string(id)).str("media_key", "3_" + std::to_string(id))
                                      .num("expires_after_secs", 86399).done(), 202);
        }
        // INIT has returned by now, so every other command needs an existing media_id. An upload
        // of another user gets the same answer as an unknown id.
        auto u = upload(st, r.integer("media_id"));
        if (!u || u->userId != r.userId) return invalidMedia();
        const std::string path = "upload/" + std::to_string(u->id) + ".png";
        if (command == "APPEND") {
            if (u->state != "init" && u->state != "appending") return Response::error(400, 324, "The media is already finalized.");
            if (!r.has("segment_index")) return Response::error(400, 38, "segment_index parameter is missing.");
            // The index is checked for range but does not place the bytes: segments are joined in
            // order of arrival, so a client has to send them in sequence.
            const int64_t segment = r.integer("segment_index", -1);
            if (segment < 0 || segment > 999) return Response::error(400, 324, "Segment index must be between 0 and 999.");
            auto bytes = mediaBytes(r);
            if (!bytes) return Response::error(400, 38, "media parameter is missing.");
            // Checked before anything is stored, so a refused segment leaves the upload as it was.
            // With a total of 10 and 6 received, a segment of 5 is refused and one of 4 completes
            // the file.
            if (u->received + static_cast<int64_t>(bytes->size()) > u->total) {
                return Response::error(400, 324, "Segments exceed the total file size.");
            }
            // Taken now because the bytes may be moved away below, and the UPDATE still needs
            // their size.
            const int64_t appended = static_cast<int64_t>(bytes->size());
            auto file = s.media().get(path).value_or(MediaFile{"", u->mediaType});
            // The first segment is moved in whole, which spares a copy; later ones are added to
            // the end.
            if (file.bytes.empty()) file.bytes = std::move(*bytes);
            else file.bytes += *bytes;
            s.media().put(path, std::move(file));
            // The counters are raised inside SQL, so u still holds the values from before this
            // segment.
            st.exec("UPDATE uploads SET state = 'appending', received_bytes = received_bytes + ?, segments = segments + 1 "
                    "WHERE id = ?",
                    {appended, u->id});
            return Response::text(204, "");
        }
        if (command == "FINALIZE") {
            // Only a stored segment sets "appending", so FINALIZE straight after INIT is refused,
            // and so is a second FINALIZE.
            if (u->state != "appending") return Response::error(400, 324, "The media is not ready to finalize.");
            if (u->received != u->total) {
                return Response::json("{\"request\":\"/1.1/media/upload.json\",\"error\":\"Segments do not add up to "
                                      "provided total file size.\"}",
                                      400);
            }
            // Set on the copy as well as in the table, because the reply is built from the copy.
            u->state = needsProcessing(*u) ? "pending" : "succeeded";
            st.exec("UPDATE uploads SET state = ? WHERE id = ?", {u->state, u->id});
            return Response::json(describe(*u, needsProcessing(*u)), 201);
        }
        return Response::error(400, 38, "command parameter is invalid.");
    }, uploads);
    s.route("GET", "/1.1/media/upload.json", [&s](Request& r) {
        if (r.param("command") != "STATUS") return Response::error(400, 38, "command parameter is invalid.");
        auto u = upload(s.store(), r.integer("media_id"));
        if (!u || u->userId != r.userId) return invalidMedia();
        // Uploads that are still receiving data, and kinds that skip processing, have no progress
        // to show.
        if (!needsProcessing(*u) || u->state == "init" || u->state == "appending") {
            return Response::error(400, 324, "The media has no processing to report.");
        }
        // Each check moves processing one step on: pending, in progress, done.
        if (u->state == "pending") u->state = "in_progress";
        else if (u->state == "in_progress") u->state = "succeeded";
        // The step is taken before the reply is built, so the first check after FINALIZE already
        // reports "in_progress" at 50, the second "succeeded" at 100, and later ones repeat that.
        // "pending" is seen only in the FINALIZE reply.
        s.store().exec("UPDATE uploads SET state = ?, checks = checks + 1 WHERE id = ?", {u->state, u->id});
        return Response::json(describe(*u, true));
    }, {.family = "media/status", .limit = 1000});
    s.route("POST", "/1.1/media/metadata/create.json", [&s](Request& r) {
        // With exceptions turned off, a malformed body gives a discarded value, which the next
        // line answers with a 400.
        auto doc = nlohmann::json::parse(r.body, nullptr, false);
        if (doc.is_discarded() || !doc.contains("media_id")) return Response::error(400, 38, "media_id parameter is missing.");
        // Clients may send the id as a string or as a number; dump turns the number into its
        // digits, so both reach the lookup as text.
        const std::string id = doc["media_id"].is_string() ? doc["media_id"].get<std::string>() : doc["media_id"].dump();
        auto u = upload(s.store(), std::atoll(id.c_str()));
        if (!u || u->userId != r.userId) return invalidMedia();
        // The text sits one level down, as in {"alt_text":{"text":"A cat"}}. If either key is
        // missing the result is empty, and that clears any earlier text.
        const std::string alt = doc.value("alt_text", nlohmann::json::object()).value("text", "");
        // size() counts bytes, and a UTF-8 character takes up to four, so 1000 characters of any
        // script fit.
        if (alt.size() > 1000 * 4) return Response::error(400, 324, "Alt text is too long.");
        s.store().exec("UPDATE uploads SET alt_text = ? WHERE id = ?", {alt, u->id});
        return Response::text(200, "");
    }, {.family = "media/metadata", .limit = 500});

    s.route("GET", "/media/*", [&s](Request& r) {
        std::string path = r.capture("rest");
        // "?name=small" is the newer spelling of ":small".
        if (r.has("name")) path += ":" + r.param("name");
        auto file = s.media().get(path);
        if (!file) return Response::text(404, "Not found");
        Response out = Response::text(200, file->bytes, file->contentType);
        // Clients may keep the file for seven days (7 × 86400 seconds).
        out.headers.emplace_back("Cache-Control", "max-age=604800");
        return out;
    }, {.auth = Auth::None});
    s.route("GET", "/web/*", [&s](Request& r) {
        // Any path gets a page. The path is escaped once here because it is placed in the markup
        // twice, in the title and in the body.
        const std::string page = markupEscaped(r.capture("rest"));
        return Response::text(200,
                              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + page +
                                  "</title></head><body><h1>A page on the sandbox</h1><p>" + page +
                                  "</p><p><a href=\"" + s.base() + "/web/article/next\">Next</a></p></body></html>",
                              "text/html;charset=utf-8");
    }, {.auth = Auth::None});
    // The short links of the tweets, as the service's short-link host answers a client that follows
    // redirects: a permanent redirect to the address the link's entity expands to.
    s.route("GET", "/short/*", [&s](Request& r) {
        // A code with no known expansion falls through to the 404.
        if (auto expanded = s.render().expandedShortLink(r.capture("rest"))) return Response::redirect(*expanded, 301);
        return Response::text(404, "Not found");
    }, {.auth = Auth::None});
    // The reader the tweet detail's link preview and the reader screen load: the linked article as
    // plain text in the asked theme. It names the link and never fetches it.
    s.route("GET", "/read/index.php", [](Request& r) {
        // Any theme other than "dark", including none, gives the light colours.
        const bool dark = r.param("theme") == "dark";
        const std::string link = markupEscaped(r.param("url"));
        return Response::text(200,
                              std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Reader</title><style>body{") +
                                  (dark ? "background:#1c1c1e;color:#e5e5ea" : "background:#ffffff;color:#1c1c1e") +
                                  ";font-family:serif;margin:16px}</style></head><body><h1>An article on the sandbox</h1><p>" +
                                  link + "</p><p>The reader shows the article's text here, without its page.</p></body></html>",
                              "text/html;charset=utf-8");
    }, {.auth = Auth::None});
}

}  // namespace sandbox
