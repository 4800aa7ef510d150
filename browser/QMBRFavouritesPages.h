#pragma once
// Pages of the favourites service in the in-app browser. The service shows a signed-in reader's
// pages only to requests that carry the account's verified identity in four headers, which a web
// view cannot add to its own loads. So the browser hands such a link to a scheme the application
// serves ("corvana-signed://host/path" stands for the service's page at that path): each request of
// that scheme is fetched here with the headers and the reply handed to the page. The headers go
// only to the service's configured host over a secure transport; a redirect elsewhere is followed
// without them.
#include <functional>
#include <optional>
#include <string>

#include "kit/net/UrlSession.h"
#include "kit/web/WebView.h"

namespace QMBRFavouritesPages {

inline constexpr const char* kScheme = "corvana-signed";

// The service's web base ("favstar.base" in the deployment), without a trailing "/".
std::string webBase();

// The scheme's address for a link to the service's pages: the link's path, query and fragment on
// the service's host. nullopt for a link to any other host (compared exactly, port included), a
// link that is not http or https, or a service base that is not a secure transport.
std::optional<std::string> signedURLFor(const std::string& link);
// The service's own address for one of the scheme's addresses (nullopt for any other host).
std::optional<std::string> serviceURLFor(const std::string& signedUrl);

// The four headers for the current account, as the service checks them.
kit::HttpHeaders identityHeaders();

// Answers one request of the scheme: sends it to the service with the page's method, body and
// content type plus the identity headers, and finishes with the reply's status, type and body. A
// request for another host, or with a method other than GET, POST, PUT or DELETE, fails unsent.
void load(const kit::WebSchemeRequest& request, std::function<void(kit::WebSchemeReply)> finish);

// Makes every web view serve the scheme through load().
void registerScheme();

}  // namespace QMBRFavouritesPages
