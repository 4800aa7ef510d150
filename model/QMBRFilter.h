#pragma once
// One mute rule of the current account: a keyword (with case, whole-word, position and regular-expression
// options), a user or a posting application, optionally ending at a date. Rows of the `globalfilter` table
// become these records (QMBRTwitterClient::getFilterArray); the matching lives in net/QMBRFilterMatcher.
//
// The kind is told by which of statusText, screenName and appSource is set; a record read from the table
// sets exactly one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/foundation/KeyedArchive.h"

// Which kind of screen asked for a read. The mute rules apply to a read when "useFilter" is on, or when the
// screen's own switch is: each tweet-list screen passes the kind it is (a subclass passes its base's kind),
// and a read made for no screen passes None.
enum class QMBRFilterScope : int32_t {
    None = 0,        // not asked for by a screen (no timeline behind the request)
    HomeTimeline,    // the home timeline screen ("filterHome")
    Mentions,        // the mentions screen ("filterMention")
    ListTimeline,    // a list timeline screen ("filterList")
    DirectMessages,  // the direct-message inbox and conversation screens ("filterDM")
    Other,           // every other screen (search, profile, likes ...): only "useFilter" covers it
};

class QMBRFilter final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRFilter";

    enum Position : int32_t { Anywhere = 0, Start = 1, End = 2 };

    QMBRFilter() = default;
    static std::shared_ptr<QMBRFilter> init() { return std::make_shared<QMBRFilter>(); }
    static std::shared_ptr<QMBRFilter> initWithCoder(const kit::Decoder& decoder);
    // Makes the class known to keyed archives (call once at start-up beside the other records).
    static void registerArchiveClass();
    // A mute made while every filter switch ("useFilter", "filterHome", "filterMention",
    // "filterList", "filterDM") is off would change nothing: turns "useFilter" on then (and
    // synchronizes). True when it did.
    static bool enableFilteringIfAllOff();

    const std::optional<std::string>& statusText() const { return m_statusText; }
    void setStatusText(std::optional<std::string> v) { m_statusText = std::move(v); }
    const std::optional<std::string>& screenName() const { return m_screenName; }
    void setScreenName(std::optional<std::string> v) { m_screenName = std::move(v); }
    const std::optional<std::string>& appSource() const { return m_appSource; }
    void setAppSource(std::optional<std::string> v) { m_appSource = std::move(v); }
    // the row id as decimal text; nil for a record not read from the table
    const std::optional<std::string>& dbId() const { return m_dbId; }
    void setDbId(std::optional<std::string> v) { m_dbId = std::move(v); }
    // nil: never ends
    const std::optional<kit::Date>& expires() const { return m_expires; }
    void setExpires(std::optional<kit::Date> v) { m_expires = v; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool v) { m_caseSensitive = v; }
    bool wholeWord() const { return m_wholeWord; }
    void setWholeWord(bool v) { m_wholeWord = v; }
    bool regularExpression() const { return m_regularExpression; }
    void setRegularExpression(bool v) { m_regularExpression = v; }
    // see Position; other values mean anywhere
    int32_t position() const { return m_position; }
    void setPosition(int32_t v) { m_position = v; }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    std::optional<std::string> m_statusText;
    std::optional<std::string> m_screenName;
    std::optional<std::string> m_appSource;
    std::optional<std::string> m_dbId;
    std::optional<kit::Date> m_expires;
    bool m_caseSensitive = false;
    bool m_wholeWord = false;
    bool m_regularExpression = false;
    int32_t m_position = Anywhere;
};
