/*
 * Checks that the process-wide time zone, locale and language list can be overridden for a scope
 * and return to their earlier values when it ends, and that a refused zone name leaves the current
 * zone in place.
 */
#include <gtest/gtest.h>

#include "kit/foundation/Locale.h"

TEST(Locale, ScopedSettingsAreRestored) {
    const std::string zone = kit::defaultTimeZone();
    const std::string locale = kit::currentLocale();
    const auto languages = kit::preferredLanguages();
    {
        kit::ScopedLocale outer({.timeZone = "Asia/Tokyo", .locale = "de_DE", .preferredLanguages = {{"en-GB", "de"}}});
        EXPECT_EQ(kit::defaultTimeZone(), "Asia/Tokyo");
        EXPECT_EQ(kit::currentLocale(), "de_DE");
        EXPECT_EQ(kit::preferredLanguages(), (std::vector<std::string>{"en-GB", "de"}));
        {
            // An empty list is a setting in its own right, not an unset field: it replaces the two
            // outer languages, while the locale, left unset here, stays de_DE.
            kit::ScopedLocale inner({.preferredLanguages = std::vector<std::string>{}});
            EXPECT_TRUE(kit::preferredLanguages().empty());
            EXPECT_EQ(kit::currentLocale(), "de_DE");
        }
        EXPECT_EQ(kit::preferredLanguages().size(), 2u);
        // A plain setter changes the value inside the outer scope, whose end must still restore
        // the languages read at the start.
        kit::setPreferredLanguages(std::nullopt);
        // Without an explicit list the language comes from the locale.
        EXPECT_EQ(kit::preferredLanguages(), (std::vector<std::string>{"de-DE"}));
    }
    EXPECT_EQ(kit::defaultTimeZone(), zone);
    EXPECT_EQ(kit::currentLocale(), locale);
    EXPECT_EQ(kit::preferredLanguages(), languages);
}

TEST(Locale, UnknownZonesAreRefused) {
    kit::ScopedLocale scoped({.timeZone = "Europe/Paris"});
    EXPECT_FALSE(kit::setDefaultTimeZone("Not/AZone"));
    EXPECT_EQ(kit::defaultTimeZone(), "Europe/Paris");
    EXPECT_TRUE(kit::setDefaultTimeZone("UTC"));
    EXPECT_EQ(kit::defaultTimeZone(), "UTC");
    EXPECT_TRUE(kit::setDefaultTimeZone(""));  // back to the host's zone, which ICU always knows
    EXPECT_FALSE(kit::defaultTimeZone().empty());
}
