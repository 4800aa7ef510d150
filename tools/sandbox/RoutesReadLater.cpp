// The read-later and posting-queue services as the app meets them: Readability's xAuth sign-in and
// bookmarks (OAuth 1.0a with its own consumer), and Buffer's OAuth 2 sign-in page, code exchange,
// profiles and queue. Each answers with the status and body the service gives, so the app's own
// reading of the replies is what a test exercises.
#include <nlohmann/json.hpp>

#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

namespace {

// Plays two outside services for the app, Readability and Buffer, each with its own credentials
// instead of the sandbox's sign-in. Tokens, codes, bookmarks and queued updates are rows in
// service_state, told apart by a key prefix such as "token:" or "bookmark:", written by hold and
// found by held. Readability trades a name and password for a token that signs later requests;
// Buffer sends a person through a page to get a code, trades the code for a token and takes the
// token as a plain parameter. API calls are recorded before they are checked, so refused ones
// appear in the record too.
constexpr const char* kReadabilityKey = "sandbox-readability-key";
constexpr const char* kReadabilitySecret = "sandbox-readability-secret";
// The handlers compare against these constants and readLaterDeployment prints them, so a change
// here reaches both sides at once.
constexpr const char* kBufferClientId = "5a1b0c0ffee5a1b0c0ffee00";
constexpr const char* kBufferClientSecret = "5a9hu9ecb97oiix46j5nk7nuk11zwlz5";

// The first user that holds `key` for the service, and its value.
std::optional<std::pair<int64_t, std::string>> held(Store& st, const std::string& service, const std::string& key) {
    // The lookup does not filter by user, and the row tells whose key it is. Keys must therefore
    // be unique across users: tokens and codes are random, and bookmark keys include the user's
    // id.
    auto rows = st.rows("SELECT user_id, value FROM service_state WHERE service = ? AND key = ?", {service, key});
    if (rows.empty()) return std::nullopt;
    return std::pair{std::stoll(rows[0][0]), rows[0][1]};
}

// A row that clashes with the table's uniqueness rule is replaced, so holding the same key again
// for a user updates its value instead of failing.
void hold(Store& st, const std::string& service, int64_t user, const std::string& key, const std::string& value) {
    st.exec("INSERT OR REPLACE INTO service_state(service, user_id, key, value) VALUES(?, ?, ?, ?)",
            {service, user, key, value});
}

// A seeded user signing in with the sandbox's password, by name or "@name".
std::optional<User> credentialsUser(Sandbox& s, std::string name, const std::string& password) {
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    auto user = s.store().userByName(name);
    // An unknown name and a wrong password both give nullopt, so callers cannot tell them apart in
    // their replies.
    if (!user || password != s.options().password) return std::nullopt;
    return user;
}

// Checks a request signed with the Readability consumer; with `requireToken`, also with a token
// its xAuth handed out, whose user is returned in `user`.
oauth::Verdict readabilitySigned(Sandbox& s, const Request& r, bool requireToken, int64_t& user) {
    // Rebuilds what the client signed from the request as received and lets oauth::verify compare.
    // `user` is written as a side effect of the token lookup, which can happen even if the
    // signature then fails, so callers must check the verdict before using it.
    oauth::SignedRequest signedRequest;
    signedRequest.method = r.method;
    // The signature covers the URL without its query: "/a/b?x=1" is cut to "/a/b", and a target
    // with no "?" is kept whole because substr accepts npos. The host must be the one the client
    // addressed, so the Host header comes before the local fallback.
    signedRequest.baseUrl = "http://" + r.header("Host").value_or("127.0.0.1:" + std::to_string(s.port())) +
                            r.target.substr(0, r.target.find('?'));
    signedRequest.rawQuery = r.rawQuery;
    // OAuth 1.0a signs body parameters for form posts alone, so another body type is left out.
    // Searching within the header value also accepts a charset suffix.
    if (r.contentType.find("application/x-www-form-urlencoded") != std::string::npos) signedRequest.formBody = r.body;
    signedRequest.authorization = r.header("Authorization").value_or("");
    auto consumerSecret = [](const std::string& key) -> std::optional<std::string> {
        if (key == kReadabilityKey) return std::string(kReadabilitySecret);
        return std::nullopt;
    };
    // The value held under a token's key is its secret, and the row's user is the reader it was
    // issued to.
    auto tokenSecret = [&s, &user](const std::string& key) -> std::optional<std::string> {
        auto token = held(s.store(), "readability", "token:" + key);
        if (!token) return std::nullopt;
        user = token->first;
        return token->second;
    };
    return oauth::verify(signedRequest, consumerSecret, tokenSecret, s.now(), requireToken);
}

// The HTTP status and the code in the body are separate numbers: a bad profile id is status 400
// with code 1004.
Response bufferError(int status, const std::string& message, int code) {
    return Response::json(json::Object().boolean("success", false).num("code", code).str("message", message).done(), status);
}

// The Buffer user a token belongs to.
std::optional<User> bufferUser(Sandbox& s, const Request& r) {
    // An empty token is turned away explicitly, so the bare key "token:" can never stand for a
    // signed-in user.
    auto token = held(s.store(), "buffer", "token:" + r.param("access_token"));
    if (!token || r.param("access_token").empty()) return std::nullopt;
    return s.store().user(token->first);
}

Response bufferSignInPage(const Request& r, const std::string& problem) {
    // Repeats a request parameter as a hidden field. The form's POST does not carry the page's
    // query, so client, redirect and state would be lost without it; the value comes from the
    // request and is escaped for the attribute.
    auto hidden = [&r](const char* name) {
        return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escapeMarkup(r.param(name), true) + "\">\n";
    };
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width\"><title>Connect to Buffer</title>\n"
        "<style>body{font-family:sans-serif;max-width:26em;margin:3em auto;color:#323b43}"
        "input{display:block;width:100%;margin:.4em 0 1em;padding:.5em;font-size:1em}"
        "button{background:#168eea;color:#fff;border:0;border-radius:.3em;padding:.6em 1.4em;font-size:1em}"
        ".problem{color:#c00}</style></head><body>\n"
        "<h1>Corvana would like to connect to your Buffer account</h1>\n";
    if (!problem.empty()) page += "<p class=\"problem\" id=\"problem\">" + escapeMarkup(problem, true) + "</p>\n";
    // The action is relative: from /buffer/oauth2/authorize it leads back to the same path, now as
    // a POST. Both buttons are named "decision", and the browser sends the value of the one
    // pressed.
    page += "<form id=\"buffer_form\" action=\"authorize\" method=\"post\">\n" + hidden("client_id") +
            hidden("redirect_uri") + hidden("response_type") + hidden("state") +
            "<label>Email or username<input type=\"text\" name=\"username\" id=\"username\" autocapitalize=\"off\" "
            "autocorrect=\"off\"></label>\n"
            "<label>Password<input type=\"password\" name=\"password\" id=\"password\"></label>\n"
            "<button type=\"submit\" name=\"decision\" value=\"allow\" id=\"allow\">Allow Access</button>\n"
            "<button type=\"submit\" name=\"decision\" value=\"deny\" id=\"deny\">Cancel</button>\n"
            "</form>\n<p>Sandbox accounts: any seeded user (alice, bob, carol ...), password \"sandbox\".</p>\n"
            "</body></html>\n";
    return Response::text(problem.empty() ? 200 : 401, page, "text/html;charset=utf-8");
}

// The helper of the same name in RoutesOAuth.cpp sits in that file's unnamed namespace and cannot
// be called from here.
std::string withQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

}  // namespace

// Gives the app's settings for these services, one per line. The web base ends in /buffer because
// the sign-in page is routed there, while the API routes are under /services/buffer.
std::string readLaterDeployment(const std::string& base) {
    return "readability.consumerKey = " + std::string(kReadabilityKey) + "\nreadability.consumerSecret = " +
           kReadabilitySecret + "\nbuffer.clientId = " + kBufferClientId + "\nbuffer.clientSecret = " +
           kBufferClientSecret + "\nbuffer.webBase = " + base + "/buffer\n";
}

void addReadLaterRoutes(Sandbox& s) {
    // The sandbox's own authentication is off for these routes. A handler that needs credentials
    // checks them itself, by Readability signature or by Buffer client id, secret or token.
    const RouteOptions open{.auth = Auth::None, .family = "readlater", .limit = 1000};

    // ---- Readability ----
    s.route("POST", "/services/readability/api/rest/v1/oauth/access_token/", [&s](Request& r) {
        s.store().record("readability", r.method, "/api/rest/v1/oauth/access_token/", "");  // never the password
        // The call needs somewhere to put a user, but no token exists at this step; the user comes
        // from the name and password instead.
        int64_t unused = 0;
        auto verdict = readabilitySigned(s, r, false, unused);
        if (!verdict.ok) return Response::text(401, "Invalid consumer.", "text/plain;charset=utf-8");
        // A mode other than "client_auth" ends in the same 401 as a wrong password.
        auto user = r.param("x_auth_mode") == "client_auth"
                        ? credentialsUser(s, r.param("x_auth_username"), r.param("x_auth_password"))
                        : std::nullopt;
        if (!user) return Response::text(401, "xAuth error: invalid username or password.", "text/plain;charset=utf-8");
        // User 7 gets "rdb-7-" and 16 random characters. Letters, digits and hyphens can go into
        // the form reply without encoding.
        const std::string key = "rdb-" + std::to_string(user->id) + "-" + randomText(16);
        const std::string secret = randomText(32);
        // Stored in the form that readabilitySigned looks up: the prefixed token as key, its
        // secret as value.
        hold(s.store(), "readability", user->id, "token:" + key, secret);
        return Response::text(200,
                              "oauth_token_secret=" + secret + "&oauth_token=" + key + "&oauth_callback_confirmed=true",
                              "application/x-www-form-urlencoded");
    }, open);
    s.route("POST", "/services/readability/api/rest/v1/bookmarks", [&s](Request& r) {
        s.store().record("readability", r.method, "/api/rest/v1/bookmarks", r.body);
        int64_t user = 0;
        // On success `user` holds the token's owner, and the bookmark is filed under that id.
        auto verdict = readabilitySigned(s, r, true, user);
        if (!verdict.ok) return Response::json("{\"success\": false, \"messages\": [\"Authentication failed.\"]}", 401);
        const std::string url = r.param("url");
        if (url.empty()) return Response::json("{\"success\": false, \"messages\": [\"Missing URL.\"]}", 400);
        // A new bookmark is accepted (the article is fetched later) and named by Location; one the
        // reader already has is a conflict that still names it.
        const std::string base = s.base() + "/services/readability/api/rest/v1/bookmarks/";
        // The user's id is part of the key, so two readers can each keep the same URL, while one
        // reader saving it twice gets the 409.
        if (auto existing = held(s.store(), "readability", "bookmark:" + std::to_string(user) + ":" + url)) {
            Response conflict = Response::json("{\"success\": false, \"messages\": [\"Bookmark already exists.\"]}", 409);
            conflict.headers.emplace_back("Location", base + existing->second);
            return conflict;
        }
        // Ids count bookmarks across all readers: with three stored, the next is "4". This gives
        // distinct ids as long as bookmark rows are not deleted; deleting one would let a number
        // come up twice.
        const std::string id = std::to_string(
            s.store().scalar("SELECT COUNT(*) FROM service_state WHERE service = 'readability' AND key LIKE 'bookmark:%'") + 1);
        hold(s.store(), "readability", user, "bookmark:" + std::to_string(user) + ":" + url, id);
        // The body is empty, so the Location header is where the app learns the new bookmark's id.
        Response accepted = Response::text(202, "", "text/plain;charset=utf-8");
        accepted.headers.emplace_back("Location", base + id);
        return accepted;
    }, open);

    // ---- Buffer: the sign-in page a person sees, then the code exchange ----
    s.route("GET", "/buffer/oauth2/authorize", [](Request& r) {
        // Answered with a plain error page and not a redirect, since a request with the wrong
        // client or no address gives nowhere proper to send the person.
        if (r.param("client_id") != kBufferClientId || r.param("response_type") != "code" || r.param("redirect_uri").empty()) {
            return Response::text(400, "<!DOCTYPE html><html><body><h1>Invalid client or redirect.</h1></body></html>",
                                  "text/html;charset=utf-8");
        }
        return bufferSignInPage(r, "");
    }, open);
    s.route("POST", "/buffer/oauth2/authorize", [&s](Request& r) {
        const std::string redirect = r.param("redirect_uri");
        // Checked again because the values now come from the submitted form, which need not be the
        // one the GET handler drew.
        if (r.param("client_id") != kBufferClientId || redirect.empty()) {
            return Response::text(400, "<!DOCTYPE html><html><body><h1>Invalid client or redirect.</h1></body></html>",
                                  "text/html;charset=utf-8");
        }
        // The state goes back to the app unchanged apart from encoding, on refusal as on success,
        // so it can match the reply to its request. An empty state is left out altogether.
        const std::string state = r.param("state").empty() ? "" : "&state=" + oauth::encode(r.param("state"));
        // Anything but "allow" counts as a refusal, a missing decision included. This comes before
        // the password check, so cancelling needs no credentials.
        if (r.param("decision") != "allow") return Response::redirect(withQuery(redirect, "error=access_denied" + state));
        auto user = credentialsUser(s, r.param("username"), r.param("password"));
        if (!user) return bufferSignInPage(r, "The email or password you entered is incorrect.");
        const std::string code = randomText(24);
        // The redirect address is kept as the code's value, so the token exchange can demand the
        // same one.
        hold(s.store(), "buffer", user->id, "code:" + code, redirect);
        return Response::redirect(withQuery(redirect, "code=" + oauth::encode(code) + state));
    }, open);
    s.route("POST", "/services/buffer/1/oauth2/token.json", [&s](Request& r) {
        s.store().record("buffer", r.method, "/1/oauth2/token.json", "");  // never the client secret
        if (r.param("client_id") != kBufferClientId || r.param("client_secret") != kBufferClientSecret) {
            return Response::json("{\"error\": \"invalid_client\"}", 401);
        }
        if (r.param("grant_type") != "authorization_code") return Response::json("{\"error\": \"unsupported_grant_type\"}", 400);
        // A code works once, and only with the address it was sent to.
        auto code = held(s.store(), "buffer", "code:" + r.param("code"));
        if (!code || r.param("code").empty() || code->second != r.param("redirect_uri")) {
            return Response::json("{\"error\": \"invalid_grant\"}", 400);
        }
        // Removed before the token is issued, so the code cannot be used again. `code` holds its
        // own copy of the row, so its user id is still good below. A mismatched address returned
        // earlier and left the code in place.
        s.store().exec("DELETE FROM service_state WHERE service = 'buffer' AND key = ?", {"code:" + r.param("code")});
        const std::string token = "1/" + randomText(32);
        // The value stays empty because bufferUser needs just the row's user id.
        hold(s.store(), "buffer", code->first, "token:" + token, "");
        return Response::json(json::Object().str("access_token", token).done());
    }, open);

    // ---- Buffer: the profiles and the queue ----
    s.route("GET", "/services/buffer/1/profiles.json", [&s](Request& r) {
        s.store().record("buffer", r.method, "/1/profiles.json", "");
        auto user = bufferUser(s, r);
        if (!user) return bufferError(401, "OAuth error: invalid access token", 401);
        // The account's own Twitter profile, after another service's, as a Buffer account links several.
        return Response::json("[" +
                              json::Object()
                                  .str("id", "fb" + std::to_string(user->id))
                                  .str("service", "facebook")
                                  .str("service_username", user->screenName)
                                  .str("formatted_username", user->name)
                                  .done() +
                              "," +
                              json::Object()
                                  .str("id", "tw" + std::to_string(user->id))
                                  .str("service", "twitter")
                                  .str("service_username", user->screenName)
                                  .str("formatted_username", "@" + user->screenName)
                                  .done() +
                              "]");
    }, open);
    s.route("POST", "/services/buffer/1/updates/create.json", [&s](Request& r) {
        s.store().record("buffer", r.method, "/1/updates/create.json", r.param("text"));
        auto user = bufferUser(s, r);
        if (!user) return bufferError(401, "OAuth error: invalid access token", 401);
        const std::string profile = r.param("profile_ids[]");
        // The ids follow from the user: user 7 owns "tw7" and "fb7", the two that profiles.json
        // lists. Building them from the token's user stops one account from queueing to another's
        // profile. Change both places together.
        if (profile != "tw" + std::to_string(user->id) && profile != "fb" + std::to_string(user->id)) {
            return bufferError(400, "Invalid profile id.", 1004);
        }
        if (r.param("text").empty()) return bufferError(400, "Please include text.", 1010);
        // Numbers updates across all users, so with two stored the next is "up3". Like the
        // bookmark ids, this relies on rows staying in the table.
        const int64_t n = s.store().scalar("SELECT COUNT(*) FROM service_state WHERE service = 'buffer' AND key LIKE 'update:%'") + 1;
        const std::string id = "up" + std::to_string(n);
        // The stored copy leaves out the status; the reply below adds "buffer" to mark the update
        // as queued.
        hold(s.store(), "buffer", user->id, "update:" + id,
             json::Object().str("id", id).str("profile_id", profile).str("text", r.param("text")).done());
        const std::string update = json::Object()
                                       .str("id", id)
                                       .str("profile_id", profile)
                                       .str("status", "buffer")
                                       .str("text", r.param("text"))
                                       .done();
        // `update` is already finished JSON, so it goes into the array without quotes or further
        // escaping.
        return Response::json("{\"success\": true, \"buffer_count\": " + std::to_string(n) +
                              ", \"message\": \"One more update for your Buffer.\", \"updates\": [" + update + "]}");
    }, open);
}

}  // namespace sandbox
