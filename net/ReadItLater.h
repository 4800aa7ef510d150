#pragma once
// Saves a link to the user's Pocket (Read It Later) list through the service's version 2 form
// interface, and can check or create a Pocket login. Each class operation makes one object that
// sends one POST, reports to its delegate (not owned) and then lets itself go; nothing reuses it.
//
// Deployment settings: pocket.base ("https://readitlaterlist.com"), pocket.apiKey (the
// application's API key). The user's Pocket login: the user name in the user default
// "ReadItLaterUsername", the password in the keychain (storeCredentials).
#include <memory>
#include <optional>
#include <string>

#include "kit/net/UrlSession.h"

class ReadItLaterDelegate {
public:
    virtual ~ReadItLaterDelegate() = default;
    // Each with the reply text and the error text; the error text is empty on success. A
    // delegate that leaves one out hears nothing for that kind of request.
    virtual void readItLaterLoginFinishedError(const std::string& /*reply*/, const std::string& /*error*/) {}
    virtual void readItLaterSignupFinishedError(const std::string& /*reply*/, const std::string& /*error*/) {}
    virtual void readItLaterSaveFinishedError(const std::string& /*reply*/, const std::string& /*error*/) {}
};

class ReadItLater : public std::enable_shared_from_this<ReadItLater> {
public:
    static constexpr double kTimeoutSeconds = 90;
    static constexpr const char* kUserAgent = "Corvana iPhone";
    static constexpr const char* kUsernameKey = "ReadItLaterUsername";
    static constexpr const char* kPasswordKey = "ReadItLaterPassword";

    // Each returns the object while its request runs; callers may ignore it.
    static std::shared_ptr<ReadItLater> save(const std::string& url, const std::string& title,
                                             std::weak_ptr<ReadItLaterDelegate> delegate);
    static std::shared_ptr<ReadItLater> save(const std::string& url, const std::string& title,
                                             std::weak_ptr<ReadItLaterDelegate> delegate, const std::string& username,
                                             const std::string& password);
    static std::shared_ptr<ReadItLater> save(const std::string& url, const std::string& title,
                                             std::weak_ptr<ReadItLaterDelegate> delegate, const std::string& username,
                                             const std::string& password, const std::string& statusId);
    static std::shared_ptr<ReadItLater> authWithUsername(const std::string& username, const std::string& password,
                                                         std::weak_ptr<ReadItLaterDelegate> delegate);
    static std::shared_ptr<ReadItLater> signupWithUsername(const std::string& username, const std::string& password,
                                                           std::weak_ptr<ReadItLaterDelegate> delegate);

    // Percent-escaped UTF-8: every character URLs do not allow, "%", and each of "&#38;+" (the
    // service's own list, digits 3 and 8 included), so a value decodes back exactly.
    static std::string encode(const std::string& text);

    // The stored login: the name in the defaults, the password in the keychain. A password
    // left in the defaults by an older version moves to the keychain on first read. False when
    // either could not be written; then the stored login is unchanged.
    [[nodiscard]] static bool storeCredentials(const std::string& username, const std::string& password);
    static std::string storedUsername();
    static std::string storedPassword();

    const std::weak_ptr<ReadItLaterDelegate>& delegate() const { return m_delegate; }
    const std::string& method() const { return m_method; }
    // The reply's header fields plus "statusCode"; after a failed connection only "X-Error".
    const kit::HttpHeaders& apiResponse() const { return m_apiResponse; }
    const std::string& requestData() const { return m_requestData; }
    const std::string& stringResponse() const { return m_stringResponse; }
    // The error text handed to the delegate.
    std::string errorText() const;

    ReadItLater() = default;

private:
    static std::shared_ptr<ReadItLater> sendRequest(const std::string& method, const std::string& username,
                                                    const std::string& password, const std::string& params,
                                                    std::weak_ptr<ReadItLaterDelegate> delegate);
    void finishConnection();

    std::weak_ptr<ReadItLaterDelegate> m_delegate;
    std::string m_method;
    kit::HttpHeaders m_apiResponse;
    std::string m_requestData;
    std::string m_stringResponse;
    std::shared_ptr<kit::UrlSession> m_connection;
    // The object owns itself from its creation until it has reported.
    std::shared_ptr<ReadItLater> m_self;
};
