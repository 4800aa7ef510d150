#pragma once
// A small OAuth 1.0a HTTP client with a base address: multipart form POSTs and GETs of paths under
// that base, signed with the application's consumer and the current account's token, each reporting
// to a success block with the decoded JSON reply or to a failure block with a readable reason. The
// direct-message thread uses it for the chunked media upload and the permission check. Blocks run on
// the main thread; one request at a time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Value.h"
#include "net/QMBROAuthClient.h"

class DMOAuthHttpClient : public QMBROAuthClient {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;
    // The decoded reply (null when the body is empty or not JSON).
    using Success = std::function<void(const kit::Value& reply)>;
    using Failure = std::function<void(const std::string& description)>;
    struct FilePart {
        std::string name, filename, contentType, bytes;
    };

    // baseUrl ends with "/" ("https://upload.twitter.com/1.1/").
    static std::shared_ptr<DMOAuthHttpClient> clientWithBaseURL(std::string baseUrl);
    explicit DMOAuthHttpClient(std::string baseUrl) : m_base(std::move(baseUrl)) {}
    std::string className() const override { return "DMOAuthHttpClient"; }
    const std::string& baseURL() const { return m_base; }

    void postMultipart(const std::string& path, const Params& params, const std::optional<FilePart>& file,
                       Success success, Failure failure);
    void get(const std::string& path, const Params& params, Success success, Failure failure);

protected:
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    Success m_success;
    Failure m_failure;
    std::string m_base;
};
