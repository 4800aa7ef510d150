// Single tweets: show, lookup, post, delete, retweet, like.
#include "tools/sandbox/Media.h"
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Counts UTF-8 code points, not bytes, so that the 280 limit treats accented letters and emoji as
// one each.
size_t codePointLength(const std::string& text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx only continue a character; the comparison adds 1 for the others
    // and 0 for them. "é" is C3 A9: C3 counts, A9 doesn't, so the result is 1. Unsigned char keeps
    // the mask clear of sign extension.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}


// Lets one handler serve both ways of naming a tweet: the id in the path wins, and the parameter
// is read only when the route captured none. A captured text that doesn't start with a number
// becomes 0.
int64_t idFrom(const Request& r) {
    const std::string captured = r.capture("id");
    if (!captured.empty()) return std::atoll(captured.c_str());
    return r.integer("id");
}

// Posts a tweet for the request's user from the usual parameters; media ids as given, or media drawn
// by the sandbox as for its seeded tweets ("gif", "video", "photo:N").
Response post(Sandbox& s, const Request& r, const std::string& mediaIds, const std::string& drawnMedia = {}) {
    // A status parameter may be present but empty; it may be absent only when media ids are given.
    // Drawn media alone doesn't lift the need for it.
    if (!r.has("status") && mediaIds.empty()) return Response::error(400, 170, "Missing required parameter: status.");
    const std::string status = r.param("status");
    // Measured on the text as sent, before escaping and before any mention or link is added, so
    // those don't use up the limit: 280 code points pass, 281 are refused.
    if (codePointLength(status) > 280) return Response::error(403, 186, "Tweet needs to be a bit shorter.");
    auto last = s.store().timeline("t.user_id = ? AND t.retweeted_id = 0", {r.userId}, Page{0, 0, 1});
    // Stored texts are escaped, so the new one has to be escaped the same way before comparing, or
    // a status with an ampersand would never match. Retweets are left out by the query. The stored
    // text includes any link added on posting, so the comparison is with the finished text.
    if (!last.empty() && last[0].text == escapeMarkup(status, false) && !status.empty()) {
        return Response::error(403, 187, "Status is a duplicate.");
    }
    // Only media the service handed to this user can go into the tweet; anything else is refused
    // whole rather than drawn as some photo.
    for (size_t start = 0; start < mediaIds.size();) {
        // Cuts the list at its commas: "12,34" gives "12" and "34". A trailing comma ends the
        // loop, while a doubled one yields an empty id, which is refused below.
        size_t comma = mediaIds.find(',', start);
        // Without this the last id would leave npos in comma, and comma + 1 would wrap to 0 and
        // start the list over without end.
        if (comma == std::string::npos) comma = mediaIds.size();
        const std::string id = mediaIds.substr(start, comma - start);
        start = comma + 1;
        // Digits are tested before conversion because atoll would read "12abc" as 12 and accept
        // it. Nineteen digits is the length of the largest int64_t.
        const bool digits = !id.empty() && id.size() <= 19 && id.find_first_not_of("0123456789") == std::string::npos;
        // The query asks for id and owner together, so another user's upload counts as unknown.
        // The 0 is what scalar() yields when no row matches.
        if (!digits || s.store().scalar("SELECT 1 FROM uploads WHERE id = ? AND user_id = ?",
                                        {std::atoll(id.c_str()), r.userId}, 0) != 1) {
            return Response::error(400, 324, "The validation of media ids failed.");
        }
    }
    Tweet t;
    // Taken this early because the media link further down contains the tweet's own id.
    t.id = s.store().nextTweetId();
    t.userId = r.userId;
    t.text = escapeMarkup(status, false);
    t.createdAt = s.now();
    t.source = r.param("source").empty() ? "Corvana" : r.param("source");
    // 0 stands for "not a reply". The refusals from here on come before insertTweet, so a refused
    // request stores no tweet.
    if (const int64_t reply = r.integer("in_reply_to_status_id")) {
        auto parent = s.store().tweet(reply);
        if (!parent) return Response::error(403, 385, "You attempted to reply to a Tweet that is deleted or not visible to you.");
        t.replyToId = parent->id;
        t.replyToUserId = parent->userId;
        auto author = s.store().user(parent->userId);
        const std::string mention = "@" + author->screenName;
        // The author's name is put in front only on request and only if the text lacks it:
        // "thanks" in reply to ann becomes "@ann thanks", while "@ann thanks" stays as it is.
        if (r.param("auto_populate_reply_metadata") == "true" && t.text.find(mention) == std::string::npos) {
            t.text = mention + " " + t.text;
        }
    }
    const std::string attachment = r.param("attachment_url");
    if (!attachment.empty()) {
        const size_t at = attachment.find("/status/");
        // The 8 skips "/status/" itself, and atoll stops at the first character that isn't a
        // digit, so an address ending in ann/status/42?s=20 gives 42. Without that segment the id
        // is 0, and the lookup below decides.
        const int64_t quoted = at == std::string::npos ? 0 : std::atoll(attachment.c_str() + at + 8);
        if (!s.store().tweet(quoted)) return Response::error(400, 44, "attachment_url parameter is invalid.");
        t.quotedId = quoted;
        t.text += " https://t.co/Q" + std::to_string(quoted);
    }
    if (!mediaIds.empty() || !drawnMedia.empty()) {
        // Ids given by the caller win over drawn media. They are stored as one text with a prefix,
        // such as "upload:12,34", where drawn media keep their bare form, such as "gif".
        t.media = mediaIds.empty() ? drawnMedia : "upload:" + mediaIds;
        // One link stands for all the media, however many ids there are. The space is left out
        // when there is no text, so a picture on its own has just the link. The std::string is
        // needed because two character pointers can't be added.
        t.text += (t.text.empty() ? "" : " ") + std::string("https://t.co/M") + std::to_string(t.id);
    }
    const std::string placeId = r.param("place_id");
    // An unknown place is dropped and the tweet still goes out, unlike an unknown reply or
    // attachment, which is refused.
    if (!placeId.empty() && s.store().scalar("SELECT 1 FROM places WHERE key = ?", {placeId}) == 1) t.place = placeId;
    // Both values are needed; one on its own is ignored. The pair holds latitude first, and text
    // that isn't a number is read as 0.
    if (r.has("lat") && r.has("long")) {
        t.coordinates = std::make_pair(std::atof(r.param("lat").c_str()), std::atof(r.param("long").c_str()));
    }
    // The order matters: the row must exist before the counts are worked out, the renderer's users
    // are invalidated once the new counts are in, and the announcement comes last so that whoever
    // hears of the tweet can already read it.
    s.store().insertTweet(t);
    s.store().refreshCounts(r.userId);
    s.render().invalidateUsers();
    s.announceTweet(t.id);
    // The writes answer in the form the request asked for, as the reads do.
    return Response::json(s.render().tweet(*s.store().tweet(t.id), r.userId, extendedOf(r)));
}

}  // namespace

// Gives other route files the same checks and the same order of writes as the routes here, since
// post() is hidden in the unnamed namespace.
Response postTweet(Sandbox& s, const Request& r, const std::string& mediaIds, const std::string& drawnMedia) {
    return post(s, r, mediaIds, drawnMedia);
}

// The handlers keep a reference to the sandbox, so it has to outlive the routes. Those that change
// something share a pattern: check, write to the store, announce on the streams, then answer with
// the rendered tweet.
void addStatusRoutes(Sandbox& s) {
    Handler show = [&s](Request& r) {
        auto t = s.store().tweet(idFrom(r));
        if (!t) return statusNotFound();
        return Response::json(s.render().tweet(*t, r.userId, extendedOf(r)));
    };
    s.route("GET", "/1.1/statuses/show.json", show, {.family = "statuses/show", .limit = 900});
    s.route("GET", "/1.1/statuses/show/:id.json", show, {.family = "statuses/show", .limit = 900});

    Handler lookup = [&s](Request& r) {
        std::vector<int64_t> ids;
        const std::string list = r.param("id");
        for (size_t start = 0; start < list.size();) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            // An empty or non-numeric piece becomes id 0 and still counts towards the limit below.
            ids.push_back(std::atoll(list.substr(start, comma - start).c_str()));
            start = comma + 1;
        }
        // Tested on the ids as sent, before the store is asked: 100 pass, 101 are refused.
        if (ids.size() > 100) return Response::error(400, 18, "Too many terms specified in query.");
        auto tweets = s.store().tweets(ids);
        if (r.param("map") == "true") {
            json::Object map;
            // The map goes through the requested ids, not the tweets found, so an id with no tweet
            // still gets its key, with null. The plain form below has no such placeholder.
            for (int64_t id : ids) {
                auto it = std::find_if(tweets.begin(), tweets.end(), [&](const Tweet& t) { return t.id == id; });
                map.raw(std::to_string(id), it == tweets.end() ? "null" : s.render().tweet(*it, r.userId, extendedOf(r)));
            }
            return Response::json("{\"id\":" + map.done() + "}");
        }
        return Response::json(s.render().tweets(tweets, r.userId, extendedOf(r)));
    };
    s.route("GET", "/1.1/statuses/lookup.json", lookup, {.family = "statuses/lookup", .limit = 900});
    s.route("POST", "/1.1/statuses/lookup.json", lookup, {.family = "statuses/lookup", .limit = 900});

    s.route("POST", "/1.1/statuses/update.json", [&s](Request& r) { return post(s, r, r.param("media_ids")); },
            {.family = "statuses/update", .limit = 300});
    s.route("POST", "/1.1/statuses/update_with_media.json", [&s](Request& r) {
        const Part* media = r.part("media[]");
        if (!media) media = r.part("media");
        if (!media) return Response::error(400, 324, "Missing or invalid media.");
        // The file is turned into an ordinary upload first, because post() accepts only ids that
        // have an uploads row for this user; the row must therefore be written before post() is
        // called. Total and received bytes are equal, as the whole file came in one request.
        const int64_t mediaId = nextUploadId(s.store());
        s.store().exec("INSERT INTO uploads(id, user_id, state, media_type, category, total_bytes, received_bytes, "
                       "created_at) VALUES(?, ?, 'succeeded', ?, 'tweet_image', ?, ?, ?)",
                       {mediaId, r.userId, media->contentType, int64_t(media->data.size()), int64_t(media->data.size()),
                        s.now()});
        // The name ends in .png whatever was sent; the real type travels beside the data.
        s.media().put("upload/" + std::to_string(mediaId) + ".png", {media->data, media->contentType});
        return post(s, r, std::to_string(mediaId));
    }, {.family = "statuses/update", .limit = 300, .bodyLimit = 5 * 1024 * 1024});

    s.route("POST", "/1.1/statuses/destroy/:id.json", [&s](Request& r) {
        auto t = s.store().tweet(idFrom(r));
        if (!t) return statusNotFound();
        if (t->userId != r.userId) return Response::error(403, 183, "You may not delete another user's status.");
        // Rendered while the tweet still exists, since the answer shows the deleted tweet and its
        // counts from before the deletion.
        const std::string body = s.render().tweet(*t, r.userId, extendedOf(r));
        s.store().deleteTweet(t->id);
        s.store().refreshCounts(r.userId);
        s.render().invalidateUsers();
        s.announceDelete(t->id, t->userId);
        return Response::json(body);
    }, {.family = "statuses/destroy", .limit = 300});

    s.route("POST", "/1.1/statuses/retweet/:id.json", [&s](Request& r) {
        auto original = s.store().tweet(idFrom(r));
        if (!original) return statusNotFound();
        // A retweet of a retweet is moved to its source: if 30 retweets 10, asking to retweet 30
        // stores a tweet pointing to 10. The source may be gone, hence the second null test.
        if (original->retweetedId) original = s.store().tweet(original->retweetedId);
        if (!original) return statusNotFound();
        // Checked against the resolved source, so a user who retweeted 10 is also refused through
        // 30.
        if (!s.store().retweetedAmong(r.userId, {original->id}).empty()) {
            return Response::error(403, 327, "You have already retweeted this Tweet.");
        }
        auto author = s.store().user(original->userId);
        if (author->isProtected) return Response::error(403, 328, "This Tweet cannot be retweeted.");
        Tweet t;
        t.id = s.store().nextTweetId();
        t.userId = r.userId;
        t.retweetedId = original->id;
        t.text = "RT @" + author->screenName + ": " + original->text;
        t.createdAt = s.now();
        s.store().insertTweet(t);
        s.announceTweet(t.id);
        return Response::json(s.render().tweet(*s.store().tweet(t.id), r.userId, extendedOf(r)));
    }, {.family = "statuses/retweet", .limit = 300});
    s.route("POST", "/1.1/statuses/unretweet/:id.json", [&s](Request& r) {
        auto original = s.store().tweet(idFrom(r));
        if (!original) return statusNotFound();
        // Accepts the id of the source or of any retweet of it. The deletion below looks for the
        // user's own retweet of that source, not for the tweet named in the path.
        const int64_t target = original->retweetedId ? original->retweetedId : original->id;
        auto mine = s.store().timeline("t.user_id = ? AND t.retweeted_id = ?", {r.userId, target}, Page{0, 0, 1});
        // With no retweet to take back, nothing is deleted or announced, and the answer is still
        // the source tweet.
        if (!mine.empty()) {
            s.store().deleteTweet(mine[0].id);
            s.announceDelete(mine[0].id, r.userId);
        }
        return Response::json(s.render().tweet(*s.store().tweet(target), r.userId, extendedOf(r)));
    }, {.family = "statuses/retweet", .limit = 300});
    s.route("GET", "/1.1/statuses/retweets/:id.json", [&s](Request& r) {
        // The service answers for a tweet it has, not an empty list for one it never had.
        if (!s.store().tweet(idFrom(r))) return statusNotFound();
        auto tweets = s.store().timeline("t.retweeted_id = ?", {std::atoll(r.capture("id").c_str())}, pageOf(r, 100, 100));
        return Response::json(s.render().tweets(tweets, r.userId, extendedOf(r)));
    }, {.family = "statuses/retweets", .limit = 75});
    // The conversation around a tweet: what it answers (oldest first), then the answers to it.
    s.route("GET", "/1.1/related_results/show/:id.json", [&s](Request& r) {
        auto t = s.store().tweet(idFrom(r));
        if (!t) return statusNotFound();
        std::vector<std::pair<Tweet, const char*>> conversation;
        // Walks up at most 20 parents, stopping at 0 or at one that can't be found. Each is put at
        // the front, so for 30 answering 20 answering 10 the visits go 20, 10 and the list reads
        // 10, 20.
        for (int64_t up = t->replyToId; up && conversation.size() < 20;) {
            auto parent = s.store().tweet(up);
            if (!parent) break;
            conversation.emplace(conversation.begin(), *parent, "Ancestor");
            up = parent->replyToId;
        }
        // Only direct answers are taken, up to 20; answers to those answers are not. The store
        // lists newest first, so the loop below runs backwards to continue the conversation in
        // time order.
        auto replies = s.store().timeline("t.reply_to_id = ?", {t->id}, Page{0, 0, 20});
        for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) conversation.emplace_back(*reply, "Descendant");
        // A tweet with nothing around it gives a bare empty array, not a group with empty results.
        if (conversation.empty()) return Response::json("[]");
        std::string results;
        for (const auto& [tweet, role] : conversation) {
            if (!results.empty()) results += ',';
            json::Object(results)
                .raw("score", "1.0")
                .raw("annotations", json::Object().str("ConversationRole", role).done())
                .str("kind", "Tweet")
                .raw("value", s.render().tweet(tweet, r.userId, extendedOf(r)))
                .close();
        }
        return Response::json("[" + json::Object()
                                        .raw("score", "1.0")
                                        .str("groupName", "TweetsWithConversation")
                                        .raw("results", "[" + results + "]")
                                        .str("resultType", "Tweet")
                                        .done() +
                              "]");
    }, {.family = "related_results", .limit = 180});
    s.route("GET", "/1.1/statuses/retweeters/ids.json", [&s](Request& r) {
        // Direct SQL has to leave out deleted rows itself, as deletion marks a tweet in this
        // column.
        auto rows = s.store().rows("SELECT user_id FROM tweets WHERE retweeted_id = ? AND deleted = 0 ORDER BY id DESC",
                                   {r.integer("id")});
        std::vector<std::string> ids;
        const bool strings = r.param("stringify_ids") == "true";
        // Rows hold text, so an id can go out as it is for a JSON number and needs quotes only
        // when strings are asked for.
        for (const auto& row : rows) ids.push_back(strings ? json::quote(row[0]) : row[0]);
        return Response::json(cursored("ids", ids, 0, ids.size(), ids.size()));
    }, {.family = "statuses/retweeters", .limit = 75});

    s.route("POST", "/1.1/favorites/create.json", [&s](Request& r) {
        auto t = s.store().tweet(r.integer("id"));
        if (!t) return statusNotFound();
        if (!s.store().likedAmong(r.userId, {t->id}).empty()) {
            return Response::error(403, 139, "You have already favorited this status.");
        }
        s.store().setLike(r.userId, t->id, true);
        s.announceEvent("favorite", r.userId, t->userId, t->id);
        // Read from the store again because t was fetched before the like was written and would
        // show the old state.
        return Response::json(s.render().tweet(*s.store().tweet(t->id), r.userId, extendedOf(r)));
    }, {.family = "favorites", .limit = 300});
    // The web site's liked-by page: the likers' avatars in an HTML fragment, newest like first.
    s.route("GET", "/i/activity/favorited_popup", [&s](Request& r) {
        // Likes made at the same moment are ordered by user id, which keeps the order the same
        // from call to call.
        auto rows = s.store().rows("SELECT user_id FROM likes WHERE tweet_id = ? ORDER BY created_at DESC, user_id",
                                   {r.integer("id")});
        std::string html = "<ol class=\"activity-popup-users\">";
        for (const auto& row : rows) {
            html += "<li><img class=\"avatar\" data-user-id=\"" + row[0] + "\" src=\"/avatars/" + row[0] + ".png\"></li>";
        }
        html += "</ol>";
        // The fragment is full of double quotes, so it is encoded as a JSON string before being
        // set into the object.
        return Response::json("{\"htmlUsers\":" + json::quote(html) + "}");
    }, {.auth = Auth::None, .family = "web", .limit = 100000});
    s.route("POST", "/1.1/favorites/destroy.json", [&s](Request& r) {
        auto t = s.store().tweet(r.integer("id"));
        // A tweet that doesn't exist and one the user hasn't liked get the same answer, so no
        // "unfavorite" is announced for a like that wasn't there.
        if (!t || s.store().likedAmong(r.userId, {t->id}).empty()) return statusNotFound();
        s.store().setLike(r.userId, t->id, false);
        s.announceEvent("unfavorite", r.userId, t->userId, t->id);
        return Response::json(s.render().tweet(*s.store().tweet(t->id), r.userId, extendedOf(r)));
    }, {.family = "favorites", .limit = 300});
}

}  // namespace sandbox
