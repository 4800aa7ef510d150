/*
 * Checks how the stored font preference is turned into regular and bold fonts. The preference is
 * an index into two parallel lists, where 0 and values outside the lists mean the system font. The
 * lists are built once per service and depend on the system version, while the preference is read
 * again on each call.
 */
#include <gtest/gtest.h>

#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "tests/support/TempHome.h"

namespace {

struct FontsTest : ::testing::Test {
    corvana::testing::TempHome home;
    FontsTest() {
        // The temporary home already exists when this body runs, so instances created later read
        // its defaults and not those of an earlier test.
        QMBRConfiguration::resetInstance();
        QMBRFonts::resetInstance();
    }
    static void setFontType(int64_t t) {
        kit::UserDefaults::standardUserDefaults().setInteger(t, "fontType");
        // The configuration holds its own copy of the settings, so a new value takes effect only
        // after a reload.
        QMBRConfiguration::instance().reload();
    }
};

}  // namespace

TEST_F(FontsTest, PreferenceZeroIsTheSystemFont) {
    setFontType(0);
    auto& fonts = QMBRFonts::sharedInstance();
    EXPECT_EQ(fonts.fontOfSize(15), kit::Font::systemFont(15));
    EXPECT_EQ(fonts.boldFontOfSize(15), kit::Font::boldSystemFont(15));
    EXPECT_EQ(fonts.fontName(), "HelveticaNeue");
    EXPECT_EQ(fonts.cssName(), "HelveticaNeue");
    EXPECT_FALSE(fonts.fontNameForPreference());
    EXPECT_FALSE(fonts.boldFontNameForPreference());
    // Values the settings never store fall back to the system font too.
    for (int64_t bad : {21, -1, 1000}) {
        setFontType(bad);
        EXPECT_EQ(fonts.fontOfSize(12), kit::Font::systemFont(12)) << bad;
        EXPECT_EQ(fonts.fontName(), "HelveticaNeue");
    }
}

// One reference is kept through all changes, so a font remembered from the previous case would
// fail the next one.
TEST_F(FontsTest, PreferenceIsReadOnEveryCall) {
    auto& fonts = QMBRFonts::sharedInstance();
    struct Case {
        int64_t type;
        const char* regular;
        const char* bold;
    } cases[] = {
        {17, "Superclarendon-Light", "Superclarendon-Regular"},
        {13, "HelveticaNeue-Thin", "HelveticaNeue-Light"},
        {12, "HelveticaNeue-UltraLight", "HelveticaNeue-Light"},
        {9, "GillSans-Light", "GillSans"},
        {8, "GillSans", "GillSans-Bold"},
        {1, "AvenirNext-Medium", "AvenirNext-Bold"},
    };
    for (const auto& c : cases) {
        setFontType(c.type);
        EXPECT_EQ(fonts.fontOfSize(14)->fontName(), c.regular);
        EXPECT_EQ(fonts.fontOfSize(14)->pointSize(), 14);
        EXPECT_EQ(fonts.boldFontOfSize(14)->fontName(), c.bold);
        EXPECT_EQ(fonts.fontName(), c.regular);
        EXPECT_EQ(fonts.boldFontNameForPreference(), c.bold);
    }
    // Every name of both lists is a font this platform knows, and each row's bold is no lighter.
    ASSERT_EQ(fonts.fontArray().size(), 21u);
    ASSERT_EQ(fonts.boldFontArray().size(), 21u);
    // Entry 0 stands for the system font and has no name to look up. The weight test is strict: a
    // bold of equal weight fails.
    for (size_t i = 1; i < 21; ++i) {
        auto regular = kit::Font::named(fonts.fontArray()[i], 12);
        auto bold = kit::Font::named(fonts.boldFontArray()[i], 12);
        ASSERT_TRUE(regular && bold) << i;
        EXPECT_EQ(regular->familyName(), bold->familyName()) << i;
        EXPECT_GT(bold->weight(), regular->weight()) << i;
    }
}

TEST_F(FontsTest, SystemFaceEntriesDependOnTheSystemVersion) {
    // The version must be set before the service is first asked for, because that is when the
    // lists are filled.
    kit::DeviceInfo::current().setSystemVersion("9.3");
    auto& old = QMBRFonts::sharedInstance();
    EXPECT_EQ(old.fontArray()[18], ".SFUIText-Regular");
    EXPECT_EQ(old.fontArray()[20], ".SFUIText-Thin");
    EXPECT_EQ(old.boldFontArray()[19], ".SFUIText-Medium");
    // The lists were built once: a later version change needs a new service.
    kit::DeviceInfo::current().setSystemVersion("10.0");
    EXPECT_EQ(old.fontArray()[18], ".SFUIText-Regular");
    // From here on the old reference must not be used; the next sharedInstance call builds new
    // lists.
    QMBRFonts::resetInstance();
    auto& current = QMBRFonts::sharedInstance();
    EXPECT_EQ(current.fontArray()[18], kit::Font::systemFont(18).fontName());
    EXPECT_EQ(current.fontArray()[19], kit::Font::systemFont(18, kit::FontWeight::Light).fontName());
    EXPECT_EQ(current.boldFontArray()[18], kit::Font::systemFont(18, kit::FontWeight::Semibold).fontName());
    setFontType(18);
    EXPECT_EQ(current.fontOfSize(16), kit::Font::systemFont(16));
    EXPECT_EQ(current.boldFontOfSize(16), kit::Font::systemFont(16, kit::FontWeight::Semibold));
}
