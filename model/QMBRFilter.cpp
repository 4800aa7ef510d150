/*
 * Saves a mute rule to a keyed archive, restores it, and switches filtering on when nothing else
 * has. Encoding and decoding meet only through the shared key names, so a new field needs its key,
 * a line in each direction and a default in the class. Whether a record is a keyword, user or
 * application rule is not stored separately; it follows from which texts are set.
 */
#include "model/QMBRFilter.h"

#include "kit/foundation/UserDefaults.h"

namespace {
// The archive keys, shared by encoding and decoding.
constexpr const char* kStatusText = "statusText";
constexpr const char* kScreenName = "screenName";
constexpr const char* kAppSource = "appSource";
constexpr const char* kExpires = "expires";
constexpr const char* kDbId = "dbId";
constexpr const char* kCaseSensitive = "caseSensitive";
constexpr const char* kWholeWord = "wholeWord";
constexpr const char* kRegularExpression = "regularExpression";
constexpr const char* kPosition = "position";

// Keeps an absent text apart from an empty one, which matters because the set field tells the
// rule's kind. The view borrows the string, so it must not outlive the record being encoded.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}
}  // namespace

std::shared_ptr<QMBRFilter> QMBRFilter::initWithCoder(const kit::Decoder& d) {
    auto f = std::make_shared<QMBRFilter>();
    f->m_statusText = d.decodeOptionalString(kStatusText);
    f->m_screenName = d.decodeOptionalString(kScreenName);
    f->m_appSource = d.decodeOptionalString(kAppSource);
    f->m_expires = d.decodeDate(kExpires);
    f->m_dbId = d.decodeOptionalString(kDbId);
    f->m_caseSensitive = d.decodeBool(kCaseSensitive);
    f->m_wholeWord = d.decodeBool(kWholeWord);
    f->m_regularExpression = d.decodeBool(kRegularExpression);
    // Taken as stored, without a check against Position.
    f->m_position = d.decodeInt32(kPosition);
    return f;
}

void QMBRFilter::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeString(view(m_statusText), kStatusText);
    coder.encodeString(view(m_screenName), kScreenName);
    coder.encodeString(view(m_appSource), kAppSource);
    coder.encodeDate(m_expires, kExpires);
    coder.encodeString(view(m_dbId), kDbId);
    coder.encodeBool(m_caseSensitive, kCaseSensitive);
    coder.encodeBool(m_wholeWord, kWholeWord);
    coder.encodeBool(m_regularExpression, kRegularExpression);
    coder.encodeInt32(m_position, kPosition);
}

void QMBRFilter::registerArchiveClass() {
    auto& registry = kit::ArchiveRegistry::shared();
    // The check lets a repeated call leave the first registration in place.
    if (!registry.isRegistered(kClassName)) registry.registerClass<QMBRFilter>(kClassName);
}

bool QMBRFilter::enableFilteringIfAllOff() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // One switch that is on ends the search and leaves the rest untouched: with only "filterDM"
    // on, "useFilter" stays off and the new mute covers direct messages alone.
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"})
        if (defaults.boolForKey(key)) return false;
    defaults.setBool(true, "useFilter");
    defaults.synchronize();
    return true;
}
