// Pictures of the settings screens in the light and the dark palette, kept for people to look at
// (never compared pixel by pixel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/CairoContext.h"
#include "model/QMBRCache.h"
#include "model/QMBRTheme.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/ViewDriver.h"
#include "kit/foundation/Dispatch.h"
#include "settings/QMBRAboutSettingsViewController.h"
#include "settings/QMBRBehaviourSettingsViewController.h"
#include "settings/QMBRBufferSettingsViewController.h"
#include "settings/QMBRComposeSettingsViewController.h"
#include "settings/QMBRInstaPaperViewController.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRProxyViewController.h"
#include "settings/QMBRCacheSettingsViewController.h"
#include "settings/QMBRFilterViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/QMBRMufflesViewController.h"
#include "settings/QMBRPushViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"
#include "settings/QMBRThemeEditViewController.h"
#include "settings/QMBRThemeListViewController.h"
#include "settings/QMBRThemeSettingsViewController.h"
#include "settings/YLColorPicker.h"
#include "tests/settings/SettingsTestSupport.h"

using SettingsScreenshots = SettingsTest;

// Every palette is combined with every screen: the screen is built, settled, drawn to a PNG and
// then searched for one known title. With 27 screens and 5 palettes a full run leaves 135
// pictures.
TEST_F(SettingsScreenshots, ScreensInLightAndDark) {
    const char* dir = std::getenv("CORVANA_SCREENSHOTS");
    // Without the environment variable the pictures go under the directory the test is run from.
    // Creating the folder when it already exists is not an error, so repeated runs share it.
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    // A factory is stored instead of a controller, so each palette gets a newly built screen and
    // none carries over colours it took under the previous palette. The title must be the exact
    // text of a label that the screen shows without scrolling or tapping.
    struct Screen { std::string name; std::function<std::shared_ptr<kit::ViewController>()> make; std::string title; };
    const Screen screens[] = {
        {"root", [] { return std::make_shared<QMBRSettingViewController>(); }, "Cache Settings"},
        {"streaming", [] { return std::make_shared<QMBRStreamingSettingsViewController>(); }, "Pin to Top"},
        {"refresh", [] { return std::make_shared<QMBRAutoRefreshSettingsViewController>(); }, "Refresh interval"},
        {"filters", [] { return std::make_shared<QMBRFilterViewController>(); }, "Add new filter"},
        {"cache", [] { return std::make_shared<QMBRCacheSettingsViewController>(); }, "Empty All Caches"},
        {"toolbar", [] { return std::make_shared<QMBRPostOptionsConfigTableViewController>(); }, "Drafts"},
        {"look-and-feel", [] { return std::make_shared<QMBRThemeSettingsViewController>(); }, "Custom Theme Builder"},
        {"themes", [] { return std::make_shared<QMBRThemeListViewController>(); }, "Top Themes"},
        {"theme-editor", [] { return std::make_shared<QMBRThemeEditViewController>(); }, "Tweet Background"},
        {"behaviour", [] { return std::make_shared<QMBRBehaviourSettingsViewController>(); }, "Expand long tweets"},
        {"muffles", [] { return std::make_shared<QMBRMufflesViewController>(); }, "Muffle a user"},
        {"push", [] { return std::make_shared<QMBRPushViewController>(); }, "Retweets"},
        {"color-picker", [] { return std::make_shared<YLColorPicker>(); }, "Color Picker"},
        {"compose", [] { return std::make_shared<QMBRComposeSettingsViewController>(); }, "Split Tweet format"},
        {"contacts", [] { return std::make_shared<QMBRContactSettingsViewController>(); }, "Fuzzy matching"},
        {"media", [] { return std::make_shared<QMBRMediaSettingsViewController>(); }, "Photo Uploading"},
        {"link", [] { return std::make_shared<QMBRLinkSettingsViewController>(); }, "API Key"},
        {"sound", [] { return std::make_shared<QMBRSoundSettingsViewController>(); }, "Haptic feedback"},
        {"keyboard", [] { return std::make_shared<QMBRKeyboardSettingsViewController>(); }, "Twitter Keyboard"},
        {"retweet", [] { return std::make_shared<QMBRRetweetSettingsViewController>(); }, "Quote Format"},
        {"footer", [] { return std::make_shared<QMBRFooterSettingViewController>(); }, "Footer"},
        {"buffer", [] { return std::make_shared<QMBRBufferSettingsViewController>(); }, "Sign-in to Buffer"},
        {"read-later", [] { return std::make_shared<QMBRInstaPaperViewController>(); }, "Password"},
        {"proxy", [] { return std::make_shared<QMBRProxyViewController>(); }, "Search"},
        {"custom-shortener", [] { return std::make_shared<QMBRCustomShortenerViewController>(); }, "URL"},
        {"custom-media", [] { return std::make_shared<QMBRCustomImageViewController>(); }, "yFrog Documentation"},
        {"about", [] { return std::make_shared<QMBRAboutSettingsViewController>(); }, "Legal information"},
    };
    // The custom theme in use: a new theme's colours with a dark bar.
    QMBRTheme::registerArchiveClass();
    // This is written before the loop, so the archive is already on disk when the pass labelled
    // "custom" (theme 9) sets up its palette.
    auto custom = QMBRTheme::themeWithNewThemeColors();
    custom->title = "Harbour";
    custom->navBarBackground = kit::Color::rgb8(20, 60, 90);
    custom->navBarColor = kit::Color::whiteColor();
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::static_pointer_cast<const kit::Archivable>(custom),
                                                      QMBRCache::createThemeCacheDirectory() + "currenttheme.plist"));
    // The label only goes into the file name, while the number selects the palette. A new palette
    // needs a pair here and, if its titles may be black, an exemption in the check at the end of
    // the loop.
    for (const auto& [theme, label] : {std::pair{7, "light"}, std::pair{8, "dark"}, std::pair{10, "dusk"},
                                       std::pair{11, "pitch-black"}, std::pair{9, "custom"}}) {
        // Both keys get the same number, and the palette is rebuilt before any screen of this pass
        // is made.
        defaults().setInteger(theme, "uiThemeUse");
        defaults().setInteger(theme, "uiTheme");
        QMBRColors::instance().setupColors(theme);
        for (const auto& s : screens) {
            show(s.make());
            // Background work is waited for first and the main loop drained second, so that
            // results handed back to the main loop are in the screen before it is drawn.
            kit::dispatch::waitUntilIdle();
            kit::RunLoop::main().runUntilIdle();
            // show() has laid the window out once already, but the work that just ran may have
            // changed rows since then.
            window->layoutIfNeeded();
            // The picture is as large as the fixture's window, 1024 by 768.
            kit::CairoContext ctx(window->frame().width(), window->frame().height());
            window->display(ctx);
            // The name is put together while "label" still means the palette's name, since a found
            // view of the same name hides it further down. The root screen in the first pass gives
            // settings-root-light.png.
            const auto file = folder / ("settings-" + s.name + "-" + label + ".png");
            // A failed write is recorded and the run goes on, so one bad file does not cost the
            // remaining pictures.
            EXPECT_TRUE(ctx.writePNG(file.string())) << file;
            // The screen's rows are in the picture's tree, and a row's title takes the palette's text
            // colour: black titles on a dark table cannot be read.
            auto label = kit::testing::findLabel(*window, s.title);
            // A missing title ends the whole test, because the pointer is used next. The picture
            // has been written by then, so the screen that failed can still be looked at.
            ASSERT_TRUE(label) << s.name;
            // Black titles are accepted in the light palette (7) and the custom theme (9), so the
            // colour is checked for 8, 10 and 11. The colour picker is exempt from the colour
            // check but must still show its title.
            if (theme != 7 && theme != 9 && s.name != "color-picker") {
                EXPECT_FALSE(label->textColor().looksLike(kit::Color::blackColor())) << s.name;
            }
        }
    }
}
