#pragma once
// One HTTP exchange recorded for support while debug mode is on: URL, time, status and reply
// text. Secrets never reach a record: the URL's credentials and the values of fields named for
// tokens, signatures, secrets, keys, passwords or cookies are masked when set, in whatever form the
// field takes (query or form, percent-encoded once or twice, Authorization header parameters,
// header lines, JSON strings and numbers, XML elements and attributes, property-list entries).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/KeyedArchive.h"

class QMBRDebugObject final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRDebugObject";
    // The log file in the archive cache folder keeps at most this many records, newest first.
    static constexpr size_t kMaxLoggedRecords = 50;
    static constexpr const char* kLogFileName = "debugResponses.plist";

    QMBRDebugObject() = default;
    explicit QMBRDebugObject(const kit::Decoder& decoder);
    static void registerArchiveClass();

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

    const std::string& response() const { return m_response; }
    // The reply body read as ASCII (other bytes become "?"), with secret values masked.
    void setResponse(const std::string& body);
    const std::string& request() const { return m_request; }
    // The request as sent (line, headers, body), with secret values masked.
    void setRequest(const std::string& request) { m_request = redacted(request); }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& url);
    const std::optional<kit::Date>& requestDate() const { return m_requestDate; }
    void setRequestDate(kit::Date date) { m_requestDate = date; }
    int32_t statusCode() const { return m_statusCode; }
    void setStatusCode(int32_t status) { m_statusCode = status; }

    // The text with the values of secret-bearing fields ("oauth_token=...", "oauth_token=\"...\"",
    // "\"password\": ...", "<oauth_token>...</oauth_token>") replaced by "[redacted]" and any
    // "user:password@" of a URL dropped.
    static std::string redacted(const std::string& text);

private:
    std::string m_response;
    std::string m_request;
    std::string m_url;
    std::optional<kit::Date> m_requestDate;
    int32_t m_statusCode = 0;
};

// The log file the debug screens show.
namespace QMBRDebugLog {

// <archive cache folder>/debugResponses.plist.
std::string defaultPath();
// The records of the file in file order; empty when it is missing or unreadable.
std::vector<std::shared_ptr<QMBRDebugObject>> load(const std::string& path = defaultPath());
// Writes the first 50 records as the file's root list (no root list for an empty one).
bool save(const std::vector<std::shared_ptr<QMBRDebugObject>>& records, const std::string& path = defaultPath());

}  // namespace QMBRDebugLog
