// The three sign-in steps and the authorize page a person uses.
#include <openssl/rand.h>

#include "tools/sandbox/RoutesCommon.h"
#include "tools/sandbox/Seed.h"

namespace sandbox {

// Carries a sign-in from request token to access token. The app obtains a request token, a person
// approves it on the authorize page, which attaches the user and a verifier to that token, and the
// app then trades token and verifier for an access token. The stored token is the state the steps
// share: its kind and userId tell how far the sign-in has come, and it is dropped at the exchange.
// issueAccessToken goes straight to the final result.
std::string randomText(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    RAND_bytes(raw.data(), static_cast<int>(raw.size()));
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // One character per random byte, so the text is as long as the number asked for; byte 65 gives
    // index 3, "D". Letters and digits need no escaping in URLs or form bodies, which the token
    // replies rely on.
    for (unsigned char c : raw) out.push_back(alphabet[c % 62]);
    return out;
}

namespace {

// Extends a URL that may already have a query: "cb?x=1" with "denied=t" becomes "cb?x=1&denied=t".
// The query must arrive encoded, since it is appended as it is.
std::string withQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// Draws the form for a first visit (200) and, with a problem text, for a failed attempt (401). The
// token key travels in a hidden field, so the person can try again with the same request token.
Response authorizePage(const Token& token, const std::string& problem) {
    // Cancelling goes back to the app with the token named in "denied". A PIN sign-in has no
    // address to return to, so it gets the local denied page.
    const std::string cancel = token.callback == "oob" || token.callback.empty()
                                   ? "/oauth/denied"
                                   : withQuery(token.callback, "denied=" + oauth::encode(token.key));
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width\"><title>Authorize app</title>\n"
        "<style>body{font-family:sans-serif;max-width:26em;margin:3em auto;color:#14171a}"
        "input{display:block;width:100%;margin:.4em 0 1em;padding:.5em;font-size:1em}"
        "button{background:#1da1f2;color:#fff;border:0;border-radius:1em;padding:.6em 1.4em;font-size:1em}"
        ".problem{color:#c00}</style></head><body>\n"
        "<h1>Authorize Corvana to use your account?</h1>\n";
    if (!problem.empty()) page += "<p class=\"problem\" id=\"problem\">" + escapeMarkup(problem, true) + "</p>\n";
    page += "<form id=\"oauth_form\" action=\"/oauth/authorize\" method=\"post\">\n"
            "<input type=\"hidden\" name=\"oauth_token\" value=\"" + escapeMarkup(token.key, true) + "\">\n"
            "<label>Username<input type=\"text\" name=\"session[username_or_email]\" id=\"username_or_email\" "
            "autocapitalize=\"off\" autocorrect=\"off\"></label>\n"
            "<label>Password<input type=\"password\" name=\"session[password]\" id=\"password\"></label>\n"
            "<button type=\"submit\" id=\"allow\">Authorize app</button>\n"
            "<a href=\"" + escapeMarkup(cancel, true) + "\" id=\"cancel\">Cancel</a>\n"
            "</form>\n<p>Sandbox accounts: any seeded user (alice, bob, carol ...), password \"sandbox\".</p>\n"
            "</body></html>\n";
    return Response::text(problem.empty() ? 200 : 401, page, "text/html;charset=utf-8");
}

}  // namespace

void addOAuthRoutes(Sandbox& s) {
    Handler requestToken = [&s](Request& r) {
        // Only the signed protocol parameter counts: a callback outside the signature could be
        // swapped on the way, and the page would send the verifier there.
        std::string callback = r.oauthCallback;
        // Storing "oob" for an empty callback lets the authorize step tell the PIN case by that
        // one word.
        if (callback.empty()) callback = "oob";
        Token t;
        t.key = randomText(32);
        t.secret = randomText(40);
        // The kind keeps the two sorts of token apart: the page accepts "request" tokens alone, so
        // an access token's key cannot open it. No user is set yet, and the exchange refuses the
        // token until one is.
        t.kind = "request";
        t.callback = callback;
        t.consumerKey = s.options().consumerKey;
        s.store().putToken(t);
        return Response::text(200,
                              "oauth_token=" + t.key + "&oauth_token_secret=" + t.secret +
                                  "&oauth_callback_confirmed=true",
                              "text/html;charset=utf-8");
    };
    s.route("POST", "/oauth/request_token", requestToken, {.auth = Auth::Consumer, .family = "oauth"});
    s.route("GET", "/oauth/request_token", requestToken, {.auth = Auth::Consumer, .family = "oauth"});

    Handler page = [&s](Request& r) {
        auto t = s.store().token(r.param("oauth_token"));
        if (!t || t->kind != "request") {
            return Response::text(400,
                                  "<!DOCTYPE html><html><body><h1>This page is no longer valid.</h1><p>The request "
                                  "token is unknown or was used already.</p></body></html>",
                                  "text/html;charset=utf-8");
        }
        return authorizePage(*t, "");
    };
    s.route("GET", "/oauth/authorize", page, {.auth = Auth::None});
    s.route("GET", "/oauth/authenticate", page, {.auth = Auth::None});

    s.route("POST", "/oauth/authorize", [&s](Request& r) {
        auto t = s.store().token(r.param("oauth_token"));
        if (!t || t->kind != "request") {
            return Response::text(400, "<!DOCTYPE html><html><body><h1>This page is no longer valid.</h1></body></html>",
                                  "text/html;charset=utf-8");
        }
        std::string name = r.param("session[username_or_email]");
        // "@alice" and "alice" name the same account.
        if (!name.empty() && name[0] == '@') name.erase(0, 1);
        auto user = s.store().userByName(name);
        // An unknown name and a wrong password get the same message, so the page does not tell
        // which accounts exist.
        if (!user || r.param("session[password]") != s.options().password) {
            return authorizePage(*t, "The username and password you entered did not match our records.");
        }
        // Approval is recorded on the request token itself. It has to be stored before the reply,
        // because the app may come back with the verifier as soon as it gets the redirect.
        t->userId = user->id;
        t->verifier = randomText(24);
        s.store().putToken(*t);
        if (t->callback == "oob") {
            return Response::text(200, "<!DOCTYPE html><html><body><p>Your PIN: <code id=\"oauth_pin\">" +
                                           t->verifier + "</code></p></body></html>",
                                  "text/html;charset=utf-8");
        }
        return Response::redirect(withQuery(t->callback, "oauth_token=" + oauth::encode(t->key) +
                                                             "&oauth_verifier=" + oauth::encode(t->verifier)));
    }, {.auth = Auth::None});
    s.route("GET", "/oauth/denied", [](Request&) {
        return Response::text(200, "<!DOCTYPE html><html><body><p>You did not authorize the app.</p></body></html>",
                              "text/html;charset=utf-8");
    }, {.auth = Auth::None});

    s.route("POST", "/oauth/access_token", [&s](Request& r) {
        auto t = s.store().token(r.token);
        // The verifier from the OAuth protocol parameters wins; the plain request parameter is the
        // fallback.
        std::string verifier = r.oauthVerifier.empty() ? r.param("oauth_verifier") : r.oauthVerifier;
        // The userId test is needed beside the verifier test: before approval the token has no
        // verifier, so a request that sends none would otherwise compare equal.
        if (!t || t->userId == 0 || verifier != t->verifier) {
            return Response::text(401, "Invalid request token.", "text/plain;charset=utf-8");
        }
        // Dropped before the access token is made, so a request token can be exchanged once. A
        // wrong verifier returns earlier and leaves it in place for another try.
        s.store().dropToken(t->key);
        Token access;
        // The key starts with the user's id: user 12 gets "12-" followed by 40 random characters.
        access.key = std::to_string(t->userId) + "-" + randomText(40);
        access.secret = randomText(45);
        access.kind = "access";
        access.userId = t->userId;
        access.consumerKey = t->consumerKey;
        s.store().putToken(access);
        auto user = s.store().user(t->userId);
        return Response::text(200,
                              "oauth_token=" + access.key + "&oauth_token_secret=" + access.secret + "&user_id=" +
                                  std::to_string(user->id) + "&screen_name=" + user->screenName,
                              "text/plain;charset=utf-8");
    }, {.auth = Auth::RequestToken, .family = "oauth"});
}

// Tests and the benchmark sign in without the page: an access token for a seeded user.
Token issueAccessToken(Sandbox& s, int64_t userId) {
    // Builds the same kind of token as the exchange above, but with no request token or verifier,
    // and takes the consumer key from the options. It must be in the store before the caller signs
    // with it; the returned copy gives the caller the secret.
    Token access;
    access.key = std::to_string(userId) + "-" + randomText(40);
    access.secret = randomText(45);
    access.kind = "access";
    access.userId = userId;
    access.consumerKey = s.options().consumerKey;
    s.store().putToken(access);
    return access;
}

}  // namespace sandbox
