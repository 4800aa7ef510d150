/*
 * Builds a shortening request for the provider number in the user default "urlProvider", sends it,
 * and turns the reply into one delegate callback. Both public calls go through send(), which notes
 * the provider and whether an original URL belongs to the request, then issues a GET from
 * requestURLForProvider() or, when that yields nothing, a JSON POST. The reply handlers rely on
 * those two notes, so they must stay unchanged until the reply is in. Bitly credentials come from
 * the user's settings or from the deployment, and the user's key is kept in the keychain.
 */
#include "net/QMBRShortenerClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"

namespace {

// Trailing slashes are dropped because callers append paths that begin with one: a base ending in
// "//" still joins "/create.php" with a single slash.
std::string setting(const char* key, const char* fallback) {
    std::string value = kit::deployment::value(key, fallback);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

std::string userDefault(const char* key) {
    return kit::UserDefaults::standardUserDefaults().stringForKey(key).value_or("");
}

constexpr const char* kKeychainService = "Corvana";
constexpr const char* kApiKeyName = "bitLyAPI";

struct Login {
    std::string login;
    std::string apiKey;
};

// The user's own Bitly login when one is set, else the application's.
Login bitlyLogin() {
    std::string user = userDefault("bitLyUser");
    // Login and key stay a pair: a user login without a stored key gives an empty key, not the
    // application's key.
    if (!user.empty()) return {user, QMBRShortenerClient::userApiKey().value_or("")};
    return {kit::deployment::value("bitly.login"), kit::deployment::value("bitly.apiKey")};
}

}  // namespace

std::optional<std::string> QMBRShortenerClient::userApiKey() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    if (auto legacy = defaults.stringForKey(kApiKeyName)) {
        // The old default is removed only once the keychain has taken the key. If that write
        // fails, the key stays where it was, is still returned, and the move is tried again at the
        // next read.
        if (kit::Keychain::shared().setString(kKeychainService, kApiKeyName, *legacy)) {
            defaults.removeObjectForKey(kApiKeyName);
            defaults.synchronize();
        }
        return legacy;
    }
    return kit::Keychain::shared().stringForKey(kKeychainService, kApiKeyName);
}

void QMBRShortenerClient::setUserApiKey(const std::optional<std::string>& key) {
    if (key) kit::Keychain::shared().setString(kKeychainService, kApiKeyName, *key);
    else kit::Keychain::shared().removeItem(kKeychainService, kApiKeyName);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // A leftover default must go even when the key is being removed: userApiKey() looks there
    // first and would copy the old value back over the keychain's.
    if (!defaults.objectForKey(kApiKeyName).isNull()) {
        defaults.removeObjectForKey(kApiKeyName);
        defaults.synchronize();
    }
}

namespace {

std::string esc(const std::string& value) { return kit::url::escapeComponent(value); }

std::string v3Query(const std::string& domain, const Login& login, const std::string& longUrl) {
    std::string query = "/v3/shorten?";
    // An empty domain leaves the parameter out altogether instead of sending it blank.
    if (!domain.empty()) query += "domain=" + esc(domain) + "&";
    return query + "format=txt&login=" + esc(login.login) + "&apiKey=" + esc(login.apiKey) + "&longUrl=" + esc(longUrl);
}

std::string v2Query(const Login& login, const std::string& longUrl) {
    return "/shorten?version=2.0.1&format=text&login=" + esc(login.login) + "&apiKey=" + esc(login.apiKey) +
           "&longUrl=" + esc(longUrl);
}

std::string brandedRequest(const std::string& longUrl) {
    Login builtIn{kit::deployment::value("bitly.brandedLogin"), kit::deployment::value("bitly.brandedApiKey")};
    return setting("shortener.bitlyApiBase", "https://api-ssl.bitly.com") +
           v3Query(kit::deployment::value("shortener.bitlyBrandedDomain", "bitly.com"), builtIn, longUrl);
}

// The user's template with the long URL (escaped, so it stays one value) in place of each
// "%@". Any other "%" sequence is left as typed: nothing but the long URL goes into it.
std::string fillTemplate(const std::string& templ, const std::string& longUrl) {
    std::string out;
    // One pass over the template, so a "%@" inside the long URL is not expanded again. With "a%%@"
    // the first "%" is followed by another "%" and copied; the second starts "%@" and is replaced,
    // giving "a%" and the escaped URL. A "%" at the very end is copied too.
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == '@') {
            out += esc(longUrl);
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

}  // namespace

std::string QMBRShortenerClient::encodeURL(const std::string& text) { return kit::url::escapeComponent(text); }

std::optional<std::string> QMBRShortenerClient::requestURLForProvider(int64_t provider, const std::string& longUrl,
                                                                      bool append) {
    // Every value is escaped as it goes in, so a long URL with its own "&" or "#" reaches the
    // service whole instead of adding parameters of its own.
    std::string url;
    switch (provider) {
    case 0: url = setting("shortener.tinyurlBase", "http://tinyurl.com") + "/api-create.php?url=" + esc(longUrl); break;
    case 1: url = setting("shortener.isgdBase", "http://is.gd") + "/api.php?longurl=" + esc(longUrl); break;
    case 2: {
        std::string api = setting("shortener.bitlyApiBase", "https://api-ssl.bitly.com");
        bool own = !userDefault("bitLyUser").empty();
        // Appending takes precedence over the user's own login, which then only decides the
        // credentials bitlyLogin() returns.
        if (append) {
            url = api + v2Query(bitlyLogin(), longUrl);
        } else if (own) {
            url = api + v3Query("", bitlyLogin(), longUrl);
        } else {
            url = api + v3Query(kit::deployment::value("shortener.bitlyClassicDomain", "bit.ly"), bitlyLogin(), longUrl);
        }
        break;
    }
    case 3: url = setting("shortener.trimBase", "http://api.tr.im") + "/v1/trim_simple?url=" + esc(longUrl); break;
    case 4:
        if (append) {
            url = setting("shortener.jmpApiBase", "https://api-ssl.bitly.com") + v2Query(bitlyLogin(), longUrl);
        } else {
            url = setting("shortener.bitlyApiBase", "https://api-ssl.bitly.com") +
                  v3Query(kit::deployment::value("shortener.bitlyAltDomain", "j.mp"), bitlyLogin(), longUrl);
        }
        break;
    case 5: url = brandedRequest(longUrl); break;
    case 6: url = setting("shortener.vgdBase", "http://v.gd") + "/create.php?format=simple&url=" + esc(longUrl); break;
    // No GET exists for this provider; the empty result is what makes send() build the POST.
    case 7: return std::nullopt;
    // Any number outside 0 to 7 means the custom template, negative ones included. With no
    // template set, the request is the same as provider 5's.
    default: {
        std::string templ = userDefault("urlCustom");
        url = templ.empty() ? brandedRequest(longUrl) : fillTemplate(templ, longUrl);
        break;
    }
    }
    // What the user typed into a template may hold spaces and the like.
    return kit::url::percentEncode(url, kit::url::CharacterSet::UrlLegal);
}

void QMBRShortenerClient::shorten(const std::string& url) {
    m_originalUrl = url;
    send(url, false);
}

void QMBRShortenerClient::shortenAndAppend(const std::string& url) {
    // Cleared so that originalUrl() does not go on showing the URL of an earlier shorten().
    m_originalUrl.clear();
    send(url, true);
}

void QMBRShortenerClient::send(const std::string& longUrl, bool append) {
    // Read once per request: if the setting changes while the reply is awaited, a plain text
    // answer is still not parsed as JSON.
    m_provider = kit::UserDefaults::standardUserDefaults().integerForKey("urlProvider");
    m_hasOriginal = !append;
    if (auto url = requestURLForProvider(m_provider, longUrl, append)) {
        requestGET(*url);
        return;
    }
    reset();
    kit::Value::Dictionary body;
    body.emplace("longUrl", kit::Value(longUrl));
    kit::UrlRequest request = makeRequest(setting("shortener.googleBase", "https://www.googleapis.com") +
                                          "/urlshortener/v1/url");
    request.headers.remove("User-Agent");
    request.headers.set("Content-Type", "application/json");
    request.timeoutSeconds = kGoogleTimeoutSeconds;
    request.method = kit::HttpMethod::Post;
    // If the body cannot be encoded, an empty JSON object is sent in its place.
    request.body = kit::Json::write(kit::Value(std::move(body))).value_or("{}");
    startConnection(std::move(request));
}

void QMBRShortenerClient::requestSucceeded() {
    // Holds the client for the whole method, since the delegate may let go of its own reference
    // during the callback.
    auto self = weak_from_this().lock();
    std::string shortUrl;
    // Another status, unparsable JSON or an empty body all leave shortUrl empty, which is reported
    // below as unknown content.
    if (m_statusCode == 200) {
        if (m_provider == 7) {
            if (auto doc = kit::Json::parse(m_recievedData)) {
                shortUrl = std::string((*doc)["id"].getStringOrDefault());
            }
        } else {
            shortUrl = m_recievedData;
        }
    }
    // The local copy keeps the delegate alive through its callback, even if the callback sets
    // another one.
    if (auto delegate = m_delegate) {
        if (shortUrl.empty()) {
            delegate->shortenerClientFailedWithError(*this, kUnknownContentMessage);
        } else {
            delegate->shortenerClientSucceededWithURLOriginalUrl(
                *this, shortUrl, m_hasOriginal ? std::optional<std::string>(m_originalUrl) : std::nullopt);
        }
    }
    // Last, because going back to the pool clears the delegate and m_hasOriginal, both needed
    // above.
    returnToPool();
}

void QMBRShortenerClient::requestFailed(const std::optional<kit::UrlError>&) {
    auto self = weak_from_this().lock();
    if (auto delegate = m_delegate) delegate->shortenerClientFailedWithError(*this, kFailedMessage);
    returnToPool();
}

// The provider and original URL may stay: shorten() and shortenAndAppend() set both anew before
// the next request.
void QMBRShortenerClient::prepareForReuse() {
    m_delegate.reset();
    m_hasOriginal = false;
    QMBRHttpClient::prepareForReuse();
}
