#include "browser/QMBRFavouritesPages.h"

#include <memory>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "model/QMBRAccount.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRServiceHosts.h"

namespace QMBRFavouritesPages {

namespace {

constexpr const char* kIdentityHeaders[] = {"X-Verify-Credentials-Authorization", "X-Favstar-API-Key", "X-Twitter-User-ID",
                                            "X-Auth-Service-Provider"};

// The service's base, parsed, when it may receive the headers at all.
std::optional<kit::url::Url> secureBase() {
    const std::string base = webBase();
    if (!QMBRServiceHosts::isSecureTransport(base)) return std::nullopt;
    auto parsed = kit::url::Url::parse(base);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    return parsed;
}

// The link's path, query and fragment, with an empty path read as "/".
std::string rest(const kit::url::Url& u) {
    std::string out = u.path.empty() ? "/" : u.path;
    if (u.query) out += "?" + *u.query;
    if (u.fragment) out += "#" + *u.fragment;
    return out;
}

std::string authorityText(const kit::url::Url& u) {
    const bool ipv6 = u.host->find(':') != std::string::npos;
    std::string out = ipv6 ? "[" + *u.host + "]" : *u.host;
    if (u.port) out += ":" + std::to_string(*u.port);
    return out;
}

// The methods a page's request may carry on to the service.
std::optional<kit::HttpMethod> methodFor(const std::string& name) {
    const std::string upper = kit::text::uppercase(name.empty() ? std::string("GET") : name);
    if (upper == "GET") return kit::HttpMethod::Get;
    if (upper == "POST") return kit::HttpMethod::Post;
    if (upper == "PUT") return kit::HttpMethod::Put;
    if (upper == "DELETE") return kit::HttpMethod::Delete;
    return std::nullopt;
}

bool sameService(const std::string& url) {
    return QMBRServiceHosts::isSecureTransport(url) && QMBRServiceHosts::authorityOf(url) &&
           QMBRServiceHosts::authorityOf(url) == QMBRServiceHosts::authorityOf(webBase());
}

}  // namespace

std::string webBase() {
    std::string base = kit::deployment::value("favstar.base", "https://favstar.fm");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::optional<std::string> signedURLFor(const std::string& link) {
    auto base = secureBase();
    auto parsed = kit::url::Url::parse(link);
    if (!base || !parsed || !parsed->host || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
    // The link names the service by its host, and by its port when it gives one; a plain-http link
    // to it still loads securely.
    const int32_t basePort = base->port.value_or(base->scheme == "https" ? 443 : 80);
    if (*parsed->host != *base->host || (parsed->port && *parsed->port != basePort)) return std::nullopt;
    return std::string(kScheme) + "://" + authorityText(*base) + rest(*parsed);
}

std::optional<std::string> serviceURLFor(const std::string& signedUrl) {
    auto base = secureBase();
    auto parsed = kit::url::Url::parse(signedUrl);
    if (!base || !parsed || parsed->scheme != kScheme || !parsed->host) return std::nullopt;
    const std::string url = base->scheme + "://" + authorityText(*parsed) + rest(*parsed);
    if (!sameService(url)) return std::nullopt;
    return url;
}

kit::HttpHeaders identityHeaders() {
    auto client = std::make_shared<QMBROAuthClient>();
    const std::string provider = QMBRServiceHosts::verifyCredentialsURL();
    kit::UrlRequest echo = client->makeRequestEcho(provider);
    kit::HttpHeaders headers;
    headers.set(kIdentityHeaders[0], client->getEcho(echo));
    headers.set(kIdentityHeaders[1], kit::deployment::value("favstar.apiKey"));
    headers.set(kIdentityHeaders[2], QMBRAccount::sharedInstance().screenName());
    headers.set(kIdentityHeaders[3], provider);
    return headers;
}

void load(const kit::WebSchemeRequest& request, std::function<void(kit::WebSchemeReply)> finish) {
    auto url = serviceURLFor(request.url);
    if (!url) {
        finish(kit::WebSchemeReply{0, {}, {}, kit::WebError{-1, "Not a page of the favourites service", request.url}});
        return;
    }
    const auto method = methodFor(request.method);
    if (!method) {
        finish(kit::WebSchemeReply{0, {}, {}, kit::WebError{-1, "Unsupported request method " + request.method, request.url}});
        return;
    }
    kit::UrlRequest fetch;
    fetch.url = *url;
    // The fragment stays with the page; only the path and query are requested.
    if (auto hash = fetch.url.find('#'); hash != std::string::npos) fetch.url.erase(hash);
    fetch.method = *method;
    fetch.headers = identityHeaders();
    // What the page sends goes on as sent: its data and the headers that say how to read it. The
    // identity headers are the app's own, so a page cannot replace them.
    for (const auto& [name, value] : request.headers) {
        if (kit::text::lowercase(name) == "content-type" || kit::text::lowercase(name) == "accept")
            fetch.headers.set(name, value);
    }
    fetch.body = request.body;
    fetch.redirectPolicy = kit::RedirectPolicy::Follow;

    struct Pending {
        kit::WebSchemeReply reply;
        std::function<void(kit::WebSchemeReply)> finish;
    };
    auto pending = std::make_shared<Pending>();
    pending->finish = std::move(finish);
    kit::UrlSessionCallbacks callbacks;
    callbacks.willRedirect = [](const kit::UrlResponse&, kit::UrlRequest& next) {
        // The identity stays with the service: a hop anywhere else goes without it.
        if (!sameService(next.url))
            for (const char* name : kIdentityHeaders) next.headers.remove(name);
        return kit::RedirectAction::Follow;
    };
    callbacks.didReceiveResponse = [pending](const kit::UrlResponse& response) {
        pending->reply.statusCode = response.statusCode;
        pending->reply.contentType = response.headers.value("Content-Type").value_or("");
    };
    callbacks.didReceiveData = [pending](const std::string& chunk) { pending->reply.body += chunk; };
    callbacks.didComplete = [pending](const std::optional<kit::UrlError>& error) {
        if (error) pending->reply.error = kit::WebError{-1, error->description, {}};
        if (pending->finish) pending->finish(std::move(pending->reply));
        pending->finish = nullptr;
    };
    kit::UrlSession::create(std::move(fetch), std::move(callbacks))->start();
}

void registerScheme() { kit::WebView::registerURLScheme(kScheme, load); }

}  // namespace QMBRFavouritesPages
