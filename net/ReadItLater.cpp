/*
 * Builds a form-encoded POST for a save, login check or signup, sends it, and turns the outcome
 * into a reply text and an error text for the delegate. The public operations all end in
 * sendRequest, which creates the object, makes it own itself and starts the connection. The
 * connection's callbacks fill the header fields and body, and the completion callback then passes
 * control to finishConnection, which picks the delegate method from the request's method name.
 * Stored logins are separate from this path, except that the shortest save reads them to fill in
 * the name and password.
 */
#include "net/ReadItLater.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/StoredCredentials.h"

namespace {

constexpr const char* kKeychainService = "ReadItLater";

// One escaping pass per value, so what the service decodes is exactly what was given.
std::string param(const std::string& value) { return ReadItLater::encode(value); }

}  // namespace

std::string ReadItLater::encode(const std::string& text) {
    // The extra set is taken character by character. With it "a&b" becomes "a%26b" and "3" becomes
    // "%33"; a raw "&" would end the value early in the form body, and a raw "+" would be read as
    // a space.
    return kit::url::percentEncode(text, kit::url::CharacterSet::UrlLegal, "%&#38;+");
}

bool ReadItLater::storeCredentials(const std::string& username, const std::string& password) {
    // The password's defaults key is passed as the stale one because storedPassword prefers a
    // password found there over the one in the keychain.
    return StoredCredentials::store({.defaultsKey = kUsernameKey,
                                     .value = username,
                                     .service = kKeychainService,
                                     .secretKey = kPasswordKey,
                                     .secret = password,
                                     .staleDefaultsKey = kPasswordKey});
}

std::string ReadItLater::storedUsername() {
    return kit::UserDefaults::standardUserDefaults().stringForKey(kUsernameKey).value_or("");
}

// Looks in the defaults before the keychain, so a password still waiting to be moved wins. With
// none in either place the result is an empty string.
std::string ReadItLater::storedPassword() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    if (auto legacy = defaults.stringForKey(kPasswordKey)) {
        // The defaults copy goes only after the keychain has accepted the password. If that write
        // fails the copy stays, so the login still works and the next read tries the move again.
        if (kit::Keychain::shared().setString(kKeychainService, kPasswordKey, *legacy)) {
            defaults.removeObjectForKey(kPasswordKey);
            defaults.synchronize();
        }
        return *legacy;
    }
    return kit::Keychain::shared().stringForKey(kKeychainService, kPasswordKey).value_or("");
}

std::shared_ptr<ReadItLater> ReadItLater::save(const std::string& url, const std::string& title,
                                               std::weak_ptr<ReadItLaterDelegate> delegate) {
    // With no stored login both values are empty strings, and the request still goes out with
    // them.
    return save(url, title, std::move(delegate), storedUsername(), storedPassword());
}

std::shared_ptr<ReadItLater> ReadItLater::save(const std::string& url, const std::string& title,
                                               std::weak_ptr<ReadItLaterDelegate> delegate,
                                               const std::string& username, const std::string& password) {
    return sendRequest("add", username, password, "url=" + param(url) + "&title=" + param(title), std::move(delegate));
}

std::shared_ptr<ReadItLater> ReadItLater::save(const std::string& url, const std::string& title,
                                               std::weak_ptr<ReadItLaterDelegate> delegate,
                                               const std::string& username, const std::string& password,
                                               const std::string& statusId) {
    // Each value is escaped before it is joined, since sendRequest appends this string to the body
    // as it is.
    return sendRequest("add", username, password,
                       "ref_id=" + param(statusId) + "&url=" + param(url) + "&title=" + param(title),
                       std::move(delegate));
}

std::shared_ptr<ReadItLater> ReadItLater::authWithUsername(const std::string& username, const std::string& password,
                                                           std::weak_ptr<ReadItLaterDelegate> delegate) {
    // The login travels in the fields sendRequest writes for each request, so there are no further
    // parameters.
    return sendRequest("auth", username, password, {}, std::move(delegate));
}

std::shared_ptr<ReadItLater> ReadItLater::signupWithUsername(const std::string& username, const std::string& password,
                                                             std::weak_ptr<ReadItLaterDelegate> delegate) {
    return sendRequest("signup", username, password, {}, std::move(delegate));
}

std::shared_ptr<ReadItLater> ReadItLater::sendRequest(const std::string& method, const std::string& username,
                                                      const std::string& password, const std::string& params,
                                                      std::weak_ptr<ReadItLaterDelegate> delegate) {
    auto object = std::make_shared<ReadItLater>();
    // The callbacks below hold only a raw pointer, so this self-reference is what keeps the object
    // alive when the caller ignores the returned pointer. It has to be set before the connection
    // starts.
    object->m_self = object;
    object->m_delegate = std::move(delegate);
    object->m_method = method;
    object->m_requestData.clear();

    std::string base = kit::deployment::value("pocket.base", "https://readitlaterlist.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    kit::UrlRequest request;
    request.url = base + "/v2/" + method;
    request.timeoutSeconds = kTimeoutSeconds;
    request.method = kit::HttpMethod::Post;
    request.headers.set("User-Agent", kUserAgent);
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    request.body = "apikey=" + param(kit::deployment::value("pocket.apiKey")) + "&username=" + encode(username) +
                   "&password=" + encode(password);
    // The parameters must arrive already escaped, without a leading "&".
    if (!params.empty()) request.body += "&" + params;

    ReadItLater* self = object.get();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [self](const kit::UrlResponse& response) {
        self->m_apiResponse = response.headers;
        // Set after the headers are copied, so the real status replaces any reply header of the
        // same name. errorText depends on this field to recognise success.
        self->m_apiResponse.set("statusCode", std::to_string(response.statusCode));
        // The body starts anew with each response, so that it belongs to the same response as the
        // headers.
        self->m_requestData.clear();
    };
    callbacks.didReceiveData = [self](const std::string& chunk) { self->m_requestData += chunk; };
    callbacks.didComplete = [self](const std::optional<kit::UrlError>& error) {
        // Moving the self-reference into a local breaks the ownership cycle but keeps the object
        // valid for the lines below. Clearing the member directly could destroy the object in the
        // middle of its own callback.
        auto keep = std::move(self->m_self);  // released when this callback ends
        if (error) {
            // Headers from a response that arrived before the failure are dropped. A leftover
            // status of 200 would make errorText report success for a transfer that broke off.
            self->m_apiResponse = kit::HttpHeaders{};
            self->m_apiResponse.set("X-Error", error->description.empty() ? "The connection failed" : error->description);
        } else {
            self->m_stringResponse = self->m_requestData;
        }
        self->finishConnection();
        self->m_connection.reset();
    };
    object->m_connection = kit::UrlSession::create(std::move(request), std::move(callbacks));
    object->m_connection->start();
    return object;
}

std::string ReadItLater::errorText() const {
    // Only exactly 200 counts as success. Otherwise the X-Error text is preferred: a 401 with "Bad
    // login" yields "Bad login", while a 503 without that header yields "The service answered with
    // status 503".
    auto status = m_apiResponse.exactValue("statusCode");
    if (status && *status == "200") return {};
    if (auto error = m_apiResponse.value("X-Error"); error && !error->empty()) return *error;
    // A refusal that names no reason must still read as one: callers take an empty text for
    // success.
    return "The service answered with status " + status.value_or("0");
}

void ReadItLater::finishConnection() {
    std::string error = errorText();
    auto delegate = m_delegate.lock();
    // A delegate that has gone away just misses the result; the completion callback still releases
    // the object.
    if (!delegate) return;
    if (m_method == "auth") {
        delegate->readItLaterLoginFinishedError(m_stringResponse, error);
    } else if (m_method == "signup") {
        delegate->readItLaterSignupFinishedError(m_stringResponse, error);
    } else {
        delegate->readItLaterSaveFinishedError(m_stringResponse, error);
    }
}
