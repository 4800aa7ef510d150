#pragma once
// The time zone, locale and preferred languages that dates and localized text use. The app reads
// them from the host; tests inject their own. Every function is safe to call from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The IANA name of the zone in force ("Europe/Berlin"). By default the host's zone through ICU.
std::string defaultTimeZone();
// Installs a zone by IANA name (or "UTC", "GMT+2"); false, and no change, when ICU does not know
// it. An empty name returns to the host's zone.
bool setDefaultTimeZone(std::string_view ianaName);

// The locale in force as an ICU id ("en_US", "de_DE"). By default taken from LANG
// ("de_DE.UTF-8" gives "de_DE"); en_US when LANG is unset, "C" or "POSIX".
std::string currentLocale();
// An empty id returns to the default.
void setCurrentLocale(std::string_view localeId);

// The user's languages in order of preference as BCP 47 tags ("en-GB"); by default the one
// language of the current locale. May be set to an empty list (no preferred language).
std::vector<std::string> preferredLanguages();
// nullopt returns to the default.
void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

// Sets any of the three for the lifetime of the object and restores the previous values after.
class ScopedLocale {
public:
    struct Settings {
        std::optional<std::string> timeZone = std::nullopt;
        std::optional<std::string> locale = std::nullopt;
        std::optional<std::vector<std::string>> preferredLanguages = std::nullopt;
    };
    explicit ScopedLocale(Settings settings);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> m_timeZone;
    std::optional<std::string> m_locale;
    std::optional<std::optional<std::vector<std::string>>> m_languages;
};

}  // namespace kit
