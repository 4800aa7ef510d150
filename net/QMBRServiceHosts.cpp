/*
 * Builds the service addresses from deployment settings and decides which URLs may carry
 * credentials. Nothing is cached here: settings and proxies are asked for again on each call. The
 * decision parses the target once, checks its transport, then compares its host and port with
 * those of the bases and the user's proxies.
 */
#include "net/QMBRServiceHosts.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"

namespace QMBRServiceHosts {

namespace {

std::string withoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string apiBase() { return withoutTrailingSlash(kit::deployment::value("twitter.apiBase", "https://api.twitter.com")); }
std::string uploadBase() {
    return withoutTrailingSlash(kit::deployment::value("twitter.uploadBase", "https://upload.twitter.com"));
}
std::string streamBase() {
    return withoutTrailingSlash(kit::deployment::value("twitter.streamBase", "https://userstream.twitter.com"));
}
std::string apiRoot() { return apiBase() + "/"; }
std::string verifyCredentialsURL(bool xml) {
    return apiBase() + (xml ? "/1.1/account/verify_credentials.xml" : "/1.1/account/verify_credentials.json");
}

namespace {

std::optional<std::string> authorityOfParsed(const std::optional<kit::url::Url>& parsed) {
    if (!parsed || !parsed->isAbsolute() || !parsed->host || parsed->host->empty()) return std::nullopt;
    std::string out = *parsed->host;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int32_t port = parsed->port.value_or(parsed->scheme == "https" ? 443 : parsed->scheme == "http" ? 80 : -1);
    return out + ":" + std::to_string(port);
}

bool isSecureTransportParsed(const std::optional<kit::url::Url>& parsed) {
    if (!parsed || !parsed->host) return false;
    if (parsed->scheme == "https") return true;
    const std::string& host = *parsed->host;
    return parsed->scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "::1");
}

}  // namespace

std::optional<std::string> authorityOf(const std::string& url) { return authorityOfParsed(kit::url::Url::parse(url)); }

bool isSecureTransport(const std::string& url) { return isSecureTransportParsed(kit::url::Url::parse(url)); }

bool mayCarryTwitterCredentials(const std::string& url) {
    const auto parsed = kit::url::Url::parse(url);
    if (!isSecureTransportParsed(parsed)) return false;
    auto target = authorityOfParsed(parsed);
    if (!target) return false;
    std::vector<std::string> bases = {apiBase(), uploadBase(), streamBase()};
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // A proxy that is unset or empty adds no base.
    for (const char* key : {"proxyTwitter", "proxySearch", "proxyoAuth"}) {
        if (auto proxy = defaults.stringForKey(key); proxy && !proxy->empty()) bases.push_back(*proxy);
    }
    for (const auto& base : bases) {
        // A base that does not parse gives nullopt, which cannot equal the target, known to hold a
        // value here.
        if (authorityOf(base) == target) return true;
    }
    return false;
}

}  // namespace QMBRServiceHosts
