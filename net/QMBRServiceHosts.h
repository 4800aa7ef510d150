#pragma once
// Where the Twitter services live. Each base is a deployment setting with the real default, so
// tests and the local sandbox point them at 127.0.0.1. Credentials (a signed "Authorization"
// header, an OAuth Echo) only ever go to these hosts over https, or over plain http to a
// loopback host.
#include <optional>
#include <string>

namespace QMBRServiceHosts {

// "https://api.twitter.com" (deployment "twitter.apiBase"), no trailing "/".
std::string apiBase();
// "https://upload.twitter.com" ("twitter.uploadBase").
std::string uploadBase();
// "https://userstream.twitter.com" ("twitter.streamBase").
std::string streamBase();
// The Twitter API root, apiBase() + "/".
std::string apiRoot();
// apiBase() + "/1.1/account/verify_credentials.json" (or ".xml").
std::string verifyCredentialsURL(bool xml = false);

// "host[:port]" of a URL, lower-cased; nullopt when it does not parse as an absolute URL.
std::optional<std::string> authorityOf(const std::string& url);
// https, or http to 127.0.0.1 / localhost / ::1.
bool isSecureTransport(const std::string& url);
// Whether a signed "Authorization" header may go to this URL: a secure transport to one of the
// bases above, or to the user's own proxies (user defaults "proxyTwitter", "proxyoAuth").
bool mayCarryTwitterCredentials(const std::string& url);

}  // namespace QMBRServiceHosts
