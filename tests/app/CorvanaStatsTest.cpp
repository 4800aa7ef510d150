// The --stats run's theme switch: asked for by a file in the home's tmp folder, applied once per
// file, light and dark in turn, with the palette and the "themeChanged" notice.
#include <filesystem>
#include <fstream>

#include "app/CorvanaStats.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "model/QMBRColors.h"
#include "tests/app/AppTestSupport.h"

namespace {

class StatsThemeSwitch : public AppTest {};

TEST_F(StatsThemeSwitch, AFileAsksForOneSwitchAndSwitchesAlternate) {
    int announced = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(this, "themeChanged",
                                                                         [&](const kit::Notification&) { ++announced; });
    const std::string request = kit::paths::temporary() + "/" + CorvanaStats::kSwitchThemeFile;
    defaults().setInteger(7, QMBRColors::kThemeUseKey);
    QMBRColors::instance().setupColors();
    ASSERT_FALSE(QMBRColors::instance().themeIsDark());

    EXPECT_FALSE(CorvanaStats::switchThemeIfAsked());
    EXPECT_EQ(defaults().integerForKey(QMBRColors::kThemeUseKey), 7);
    EXPECT_EQ(announced, 0);

    for (const int64_t expected : {8, 7}) {
        SCOPED_TRACE(expected);
        std::ofstream(request) << "";
        EXPECT_TRUE(CorvanaStats::switchThemeIfAsked());
        EXPECT_FALSE(std::filesystem::exists(request));
        EXPECT_EQ(defaults().integerForKey(QMBRColors::kThemeUseKey), expected);
        EXPECT_EQ(defaults().integerForKey("uiTheme"), expected);
        EXPECT_EQ(QMBRColors::instance().themeIsDark(), expected == 8);
        EXPECT_FALSE(CorvanaStats::switchThemeIfAsked()) << "one switch per request";
    }
    EXPECT_EQ(announced, 2);
}

}  // namespace
