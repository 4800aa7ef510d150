// The current account as the user defaults hold it: every form a home may have stored, and what
// reads as no account.
#include <gtest/gtest.h>

#include "model/QMBRCurrentAccount.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using corvana::testing::ModelTest;

class QMBRCurrentAccountTest : public ModelTest {
protected:
    // What a fresh process reads from the settings file as it is now.
    static void relaunch() {
        ASSERT_TRUE(defaults().synchronize());
        kit::UserDefaults::resetAll();
    }
};

struct StoredAccountCase {
    const char* what;
    kit::Value stored;
    std::optional<int64_t> rowId;
    const char* text;
};

TEST_F(QMBRCurrentAccountTest, ReadsEveryStoredFormAndTellsNoAccountApartFromTheFirst) {
    const StoredAccountCase cases[] = {
        {"decimal text, as written today", kit::Value("3"), 3, "3"},
        {"the first account", kit::Value("1"), 1, "1"},
        {"an integer from an older home", kit::Value(int64_t(12)), 12, "12"},
        {"a whole real", kit::Value(4.0), 4, "4"},
        {"a large row id", kit::Value("9007199254740993"), 9007199254740993, "9007199254740993"},
        {"nothing stored", kit::Value(), std::nullopt, ""},
        {"empty text", kit::Value(""), std::nullopt, ""},
        {"zero", kit::Value("0"), std::nullopt, ""},
        {"integer zero", kit::Value(int64_t(0)), std::nullopt, ""},
        {"a negative id", kit::Value("-2"), std::nullopt, ""},
        {"a word", kit::Value("alice"), std::nullopt, ""},
        {"digits then a word", kit::Value("2x"), std::nullopt, ""},
        {"a fraction", kit::Value(1.5), std::nullopt, ""},
        // A flag reads as "1" through the plain string reader: it must not become the first account.
        {"a flag", kit::Value(true), std::nullopt, ""},
        {"data", kit::Value(kit::Value::Data{'1'}), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults().setObject(c.stored, QMBRCurrentAccount::kDefaultsKey);
        relaunch();
        EXPECT_EQ(QMBRCurrentAccount::rowId(), c.rowId);
        EXPECT_EQ(QMBRCurrentAccount::rowIdText(), c.text);
        EXPECT_EQ(QMBRCurrentAccount::isSet(), c.rowId.has_value());
        EXPECT_EQ(QMBRCurrentAccount::isFirstAccount(), c.rowId == 1);
    }
}

TEST_F(QMBRCurrentAccountTest, SwitchingStoresDecimalTextThatTheNextLaunchReads) {
    defaults().setObject(kit::Value(int64_t(2)), QMBRCurrentAccount::kDefaultsKey);
    QMBRCurrentAccount::setRowId(7);
    relaunch();
    // The stored form stays text, as the account screens have always written it.
    EXPECT_EQ(defaults().objectForKey("accountId"), kit::Value("7"));
    EXPECT_EQ(QMBRCurrentAccount::rowId(), 7);
    EXPECT_EQ(QMBRCurrentAccount::rowIdText(), "7");
}

}  // namespace
