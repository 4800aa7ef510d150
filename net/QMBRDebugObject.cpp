#include "net/QMBRDebugObject.h"

#include "kit/foundation/Paths.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Value.h"

namespace {

constexpr const char* kResponseKey = "response";
constexpr const char* kRequestKey = "request";
constexpr const char* kUrlKey = "url";
constexpr const char* kRequestDateKey = "requestDate";
constexpr const char* kStatusCodeKey = "statusCode";

// Field names whose values are credentials.
constexpr const char* kSecretName =
    R"([\w.\-]*(?:token|secret|password|passwd|pass|signature|verifier|key|authorization|credentials|cookie)[\w.\-]*)";

kit::Regex secretPattern(const std::string& before, const std::string& after,
                         kit::RegexOptions extra = kit::RegexNone) {
    return *kit::Regex::compile(before + kSecretName + after, kit::RegexCaseInsensitive | extra);
}

// "Authorization: ..." and the like, a whole header line.
const kit::Regex& headerLinePattern() {
    static const kit::Regex re = secretPattern(R"(^([ \t]*)", R"([ \t]*:[ \t]*)[^\r\n]+)", kit::RegexAnchorsMatchLines);
    return re;
}

// Where a field name may begin: the text's start, a separator, or the "%" of an encoded one.
constexpr const char* kFieldStart = R"(((?:^|[?&;,\s"'{%])\s*)";
// "=" as written, encoded once ("%3D") or twice ("%253D").
constexpr const char* kEquals = R"((?:=|%3D|%253D))";

// name="value" and name='value', as in an Authorization header or an XML attribute.
const kit::Regex& quotedFieldPattern() {
    static const kit::Regex re = secretPattern(kFieldStart, std::string(kEquals) + R"()(["'])(?:\\.|(?!\2).)*\2)");
    return re;
}

// name=value in a query or form, plain or percent-encoded; the value ends at the next separator
// in the same encoding ("&", "%26" or "%2526"), and an encoded quote around it goes with it.
const kit::Regex& formFieldPattern() {
    static const kit::Regex re = secretPattern(
        kFieldStart, std::string(kEquals) + R"()(?!["'\[])(?:%22)?(?:(?!%26|%2526|%22|%2C|%20)[^&\s"',}<])*)");
    return re;
}

// "name": "value" and "name": 123 in JSON.
const kit::Regex& jsonFieldPattern() {
    static const kit::Regex re =
        secretPattern(R"(("\s*)", R"("\s*:\s*)(?:"(?:[^"\\]|\\.)*"|-?\d[\d.eE+\-]*))");
    return re;
}

// <name attr="...">value</name> (a CDATA section included) in XML; not the property-list <key>.
const kit::Regex& xmlElementPattern() {
    static const kit::Regex re = secretPattern(R"((<(?!key[\s>])(?:[\w\-]+:)?)",
                                               R"((?:\s[^>]*)?>)(?:<!\[CDATA\[.*?\]\]>|[^<])*(</))");
    return re;
}

// <key>name</key><string>value</string> in an XML property list.
const kit::Regex& plistEntryPattern() {
    static const kit::Regex re = secretPattern(R"((<key>\s*)",
                                               R"(\s*</key>\s*<(?:string|integer|real|data)>)[^<]*(<))");
    return re;
}

const kit::Regex& urlCredentialsPattern() {
    static const kit::Regex re = *kit::Regex::compile(R"(([a-zA-Z][a-zA-Z0-9+.\-]*://)[^/@\s?#]+@)");
    return re;
}

}  // namespace

QMBRDebugObject::QMBRDebugObject(const kit::Decoder& decoder)
    : m_response(decoder.decodeString(kResponseKey)),
      m_request(decoder.decodeString(kRequestKey)),
      m_url(decoder.decodeString(kUrlKey)),
      m_requestDate(decoder.decodeDate(kRequestDateKey)),
      m_statusCode(decoder.decodeInt32(kStatusCodeKey)) {}

void QMBRDebugObject::registerArchiveClass() {
    kit::ArchiveRegistry::shared().registerClass<QMBRDebugObject>(kClassName);
}

void QMBRDebugObject::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeString(m_request, kRequestKey);
    coder.encodeString(m_response, kResponseKey);
    coder.encodeInt32(m_statusCode, kStatusCodeKey);
    coder.encodeString(m_url, kUrlKey);
    coder.encodeDate(m_requestDate, kRequestDateKey);
}

void QMBRDebugObject::setResponse(const std::string& body) {
    std::string ascii = body;
    for (char& c : ascii) {
        if (static_cast<unsigned char>(c) > 0x7F) c = '?';
    }
    m_response = redacted(ascii);
}

void QMBRDebugObject::setUrl(const std::string& url) { m_url = redacted(url); }

std::string QMBRDebugObject::redacted(const std::string& text) {
    std::string out = urlCredentialsPattern().replaceAll(text, "$1");
    out = headerLinePattern().replaceAll(out, "$1[redacted]");
    out = plistEntryPattern().replaceAll(out, "$1[redacted]$2");
    out = xmlElementPattern().replaceAll(out, "$1[redacted]$2");
    out = jsonFieldPattern().replaceAll(out, "$1\"[redacted]\"");
    out = quotedFieldPattern().replaceAll(out, "$1$2[redacted]$2");
    out = formFieldPattern().replaceAll(out, "$1[redacted]");
    return out;
}

namespace QMBRDebugLog {

std::string defaultPath() {
    // The archive cache folder (Documents/timeline_cache/), where the timeline archives live too.
    std::string folder = kit::paths::documents() + "/timeline_cache";
    kit::paths::createDirectories(folder);
    return folder + "/" + QMBRDebugObject::kLogFileName;
}

std::vector<std::shared_ptr<QMBRDebugObject>> load(const std::string& path) {
    QMBRDebugObject::registerArchiveClass();
    return kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRDebugObject>(path);
}

bool save(const std::vector<std::shared_ptr<QMBRDebugObject>>& records, const std::string& path) {
    QMBRDebugObject::registerArchiveClass();
    std::vector<std::shared_ptr<QMBRDebugObject>> newest(
        records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), QMBRDebugObject::kMaxLoggedRecords)));
    return kit::KeyedArchiver::archiveRootObject(newest, path);
}

}  // namespace QMBRDebugLog
