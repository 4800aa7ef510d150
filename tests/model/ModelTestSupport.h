#pragma once
// What the model tests share: a fresh home (which resets every singleton), a virtual clock, a fixed
// zone and locale, and the archive classes registered.
#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRRateLimit.h"
#include "tests/support/TempHome.h"

namespace corvana::testing {

class ModelTest : public ::testing::Test {
protected:
    ModelTest() { QMBRRegisterArchiveClasses(); }

    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    // The current account as a fresh launch would read it.
    static void signInAs(const std::string& screenName) {
        defaults().setObject(kit::Value(screenName), "userId");
        QMBRAccount::resetSharedInstance();
    }

    // A setting the settings screen wrote, then reloaded into the cache.
    static void setSetting(const std::string& key, const kit::Value& value) {
        defaults().setObject(value, key);
        QMBRConfiguration::instance().reload();
    }

    // The archive's root record as a dictionary, for tests that edit a file by hand.
    static kit::Value rootOf(const std::vector<uint8_t>& bytes) {
        auto plist = kit::PropertyList::fromBinary(bytes);
        return plist ? (*plist)["$root"] : kit::Value();
    }
    static std::vector<uint8_t> withRoot(const std::vector<uint8_t>& bytes, const kit::Value& root) {
        auto plist = kit::PropertyList::fromBinary(bytes);
        plist->mutableDictionary()["$root"] = root;
        return *kit::PropertyList::toBinary(*plist);
    }

    TempHome m_home;
    kit::testing::VirtualClock m_clock;
    kit::ScopedLocale m_locale{{.timeZone = std::string("America/New_York"),
                                .locale = std::string("en_US"),
                                .preferredLanguages = std::vector<std::string>{"en-GB"}}};
};

}  // namespace corvana::testing
