/*
 * Answers which time zone, locale and languages are in force: a value installed by the program
 * wins, otherwise one is worked out from the host through ICU or the environment. The installed
 * values share one State and one mutex, with nullopt meaning nothing is installed. Getters look
 * there under the lock, release it, and only then work out the fallback. ScopedLocale swaps values
 * in the same State and puts the earlier ones back when it is destroyed.
 */
#include "kit/foundation/Locale.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace kit {
namespace {

struct State {
    std::mutex lock;
    std::optional<std::string> timeZone;  // nullopt: the host's
    std::optional<std::string> locale;    // nullopt: from LANG
    std::optional<std::vector<std::string>> languages;
};

State& state() {
    static State s;
    return s;
}

std::string detectHostTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    if (out.empty() || out == "Etc/Unknown") return "UTC";
    return out;
}

// Detecting the host's zone reads the system's zone files: each row drawn asks for it to format its
// time. What was found is used for a second, or until TZ changes; a change of the system's zone
// shows within that second.
std::string hostTimeZone() {
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static std::string found, foundForTZ;
    static Clock::time_point foundAt;
    const char* tz = std::getenv("TZ");
    // Unset and empty TZ get different keys, so going from one to the other also triggers a new
    // detection.
    const std::string_view tzNow = tz ? std::string_view(tz) : std::string_view("\n");  // "\n": unset
    // Held during detection too, so threads that find the entry stale at the same moment wait for
    // one lookup instead of each reading the zone files.
    std::lock_guard guard(lock);
    const auto now = Clock::now();
    if (found.empty() || tzNow != foundForTZ || now - foundAt >= std::chrono::seconds(1)) {
        found = detectHostTimeZone();
        foundForTZ = tzNow;
        foundAt = now;
    }
    return found;
}

std::string localeFromEnvironment() {
    const char* vars[] = {"LC_ALL", "LC_TIME", "LANG"};
    for (const char* var : vars) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        std::string id(value);
        // Drops the encoding and modifier: "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8" becomes
        // "C", which the next line turns into en_US.
        if (auto cut = id.find_first_of(".@"); cut != std::string::npos) id.resize(cut);
        if (id.empty() || id == "C" || id == "POSIX") return "en_US";
        return id;
    }
    return "en_US";
}

}  // namespace

std::string defaultTimeZone() {
    {
        std::lock_guard guard(state().lock);
        if (state().timeZone) return *state().timeZone;
    }
    return hostTimeZone();
}

bool setDefaultTimeZone(std::string_view ianaName) {
    if (ianaName.empty()) {
        std::lock_guard guard(state().lock);
        state().timeZone.reset();
        return true;
    }
    auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(ianaName.data(), static_cast<int32_t>(ianaName.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    // For an id it does not recognise, ICU returns its unknown zone rather than null, so a null
    // check alone would accept misspelt names.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return false;
    std::lock_guard guard(state().lock);
    state().timeZone = std::string(ianaName);
    return true;
}

std::string currentLocale() {
    {
        std::lock_guard guard(state().lock);
        if (state().locale) return *state().locale;
    }
    return localeFromEnvironment();
}

void setCurrentLocale(std::string_view localeId) {
    std::lock_guard guard(state().lock);
    if (localeId.empty())
        state().locale.reset();
    else
        state().locale = std::string(localeId);
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard guard(state().lock);
        if (state().languages) return *state().languages;
    }
    // The block above has released the lock by now; currentLocale() takes the same non-recursive
    // mutex and would deadlock otherwise.
    icu::Locale locale(currentLocale().c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::string tag = locale.toLanguageTag<std::string>(status);
    if (U_FAILURE(status) || tag.empty() || tag == "und") tag = "en-US";
    return {tag};
}

void setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    std::lock_guard guard(state().lock);
    state().languages = std::move(languages);
}

// For the zone and locale, a saved nullopt means this object left the setting alone, and a saved
// "" means the default was in force. Nested scopes must end in reverse order, or an outer value
// comes back too early.
ScopedLocale::ScopedLocale(Settings settings) {
    std::lock_guard guard(state().lock);
    if (settings.timeZone) {
        m_timeZone = state().timeZone.value_or("");
        state().timeZone = settings.timeZone->empty() ? std::nullopt : settings.timeZone;
    }
    if (settings.locale) {
        m_locale = state().locale.value_or("");
        state().locale = settings.locale->empty() ? std::nullopt : settings.locale;
    }
    if (settings.preferredLanguages) {
        // The outer optional records that the list was changed, the inner one holds the earlier
        // value, nullopt for the default. An empty list cannot stand for the default as "" does
        // above, because it is a real setting.
        m_languages = state().languages;
        state().languages = std::move(settings.preferredLanguages);
    }
}

ScopedLocale::~ScopedLocale() {
    std::lock_guard guard(state().lock);
    if (m_timeZone) state().timeZone = m_timeZone->empty() ? std::nullopt : m_timeZone;
    if (m_locale) state().locale = m_locale->empty() ? std::nullopt : m_locale;
    if (m_languages) state().languages = *m_languages;
}

}  // namespace kit
