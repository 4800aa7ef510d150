/*
 * Builds multipart POST and query-string GET requests and routes the outcome to one of two stored
 * blocks. Both senders store the blocks, assemble the request, pass it through
 * prepareWithRequest() and start the session. requestSucceeded() or requestFailed() then takes the
 * blocks out and calls at most one. As there is a single pair of blocks, a second request started
 * before the first ends would replace them.
 */
#include "net/DMOAuthHttpClient.h"

#include "kit/foundation/Json.h"
#include "kit/foundation/Url.h"

std::shared_ptr<DMOAuthHttpClient> DMOAuthHttpClient::clientWithBaseURL(std::string baseUrl) {
    return std::make_shared<DMOAuthHttpClient>(std::move(baseUrl));
}

void DMOAuthHttpClient::postMultipart(const std::string& path, const Params& params, const std::optional<FilePart>& file,
                                      Success success, Failure failure) {
    m_success = std::move(success);
    m_failure = std::move(failure);
    const std::string boundary = kMultipartBoundary;
    std::string body;
    for (const auto& [name, value] : params) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    if (file) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file->name + "\"; filename=\"" +
                file->filename + "\"\r\nContent-Type: " + file->contentType + "\r\n\r\n" + file->bytes + "\r\n";
    }
    // The closing delimiter has two extra dashes after the boundary and is written even when there
    // are no parts.
    body += "--" + boundary + "--\r\n";
    kit::UrlRequest request = makeRequest(m_base + path);
    request.method = kit::HttpMethod::Post;
    request.headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);
    // The size has to be read before the body is moved into the request on the next line.
    request.headers.set("Content-Length", std::to_string(body.size()));
    request.body = std::move(body);
    prepareWithRequest(request);
    startSession(std::move(request));
}

void DMOAuthHttpClient::get(const std::string& path, const Params& params, Success success, Failure failure) {
    m_success = std::move(success);
    m_failure = std::move(failure);
    std::string url = m_base + path;
    char sep = '?';
    for (const auto& [name, value] : params) {
        // Names and values are encoded separately: a=1 and b="x y" give "?a=1&b=x%20y". With no
        // parameters the address gets no "?".
        url += sep + kit::url::percentEncode(name, kit::url::CharacterSet::Unreserved) + "=" +
               kit::url::percentEncode(value, kit::url::CharacterSet::Unreserved);
        sep = '&';
    }
    kit::UrlRequest request = makeRequest(url);
    prepareWithRequest(request);
    startSession(std::move(request));
}

void DMOAuthHttpClient::requestSucceeded() {
    // The block may release the last outside reference, so this one keeps the client until the
    // method returns. shared_from_this() needs a client owned by a shared_ptr, as
    // clientWithBaseURL() makes it.
    auto keep = shared_from_this();
    auto success = std::move(m_success);
    auto failure = std::move(m_failure);
    // Both members are emptied before a block runs, so a block can start the next request on this
    // client without its new blocks being wiped afterwards.
    m_success = nullptr;
    m_failure = nullptr;
    if (m_statusCode < 200 || m_statusCode > 299) {
        if (failure) failure("The server responded " + std::to_string(m_statusCode));
        return;
    }
    // Stays null for an empty or non-JSON body; with a 2xx status that is still reported as
    // success.
    kit::Value reply;
    if (!m_recievedData.empty()) {
        if (auto doc = kit::Json::parse(m_recievedData)) reply = doc->root().toValue();
    }
    if (success) success(reply);
}

void DMOAuthHttpClient::requestFailed(const std::optional<kit::UrlError>& error) {
    auto keep = shared_from_this();
    auto failure = std::move(m_failure);
    m_success = nullptr;
    m_failure = nullptr;
    // A call without an error object is reported as a cancellation.
    if (failure) failure(error ? error->description : std::string("The request was cancelled"));
}
