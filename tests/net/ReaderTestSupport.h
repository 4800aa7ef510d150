#pragma once
// What the reader tests share: a clean home, a fixed clock and account, fixtures by name, and mute rules
// written into a real database file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestData.h"

namespace readertest {

// 2026-01-01 00:00:00 UTC, the virtual clock's start.
inline constexpr double kNow = 1767225600.0;

inline std::string fixture(const std::string& name) {
    auto text = corvana::testing::readFixture("tweets/" + name);
    EXPECT_TRUE(text) << "missing fixture " << name;
    return text.value_or("");
}

// One row of `globalfilter`.
struct Row {
    std::string title = {}, user = {}, appsource = {};
    std::optional<double> expires = std::nullopt;
    int position = 0, wholeword = 0, casesensitive = 0, regex = 0;
    std::string accountid = "1";
};

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("1")), "accountId");
    }
    static void setSwitch(const std::string& key, bool on) { kit::UserDefaults::standardUserDefaults().setBool(on, key); }
    // Creates the database with its filter table (once) and adds the row; returns its id.
    static int64_t addRule(const Row& row);

    corvana::testing::TempHome m_home;
    kit::testing::VirtualClock m_clock{kNow};
};

}  // namespace readertest
