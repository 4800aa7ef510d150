// The settings speak of this desktop: no screen names the tablet, its maker's system, browser or
// app store, or asks for a tap, in its title, rows, choices, headers or footers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kit/system/DeviceInfo.h"
#include "kit/testing/ViewDriver.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "settings/QMBRPushSleepViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/QMBRStreamingSettingsViewController.h"
#include "settings/UICPrototypeTableCell.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

// Words that belong to the tablet and not to a desktop with a mouse and keys.
const std::regex kTabletWords(R"(\b(iPad|iPhone|iOS|Apple|AppStore|App Store|Safari|multitasking|[Tt]ap|[Tt]apping)\b)");

class DesktopWording : public SettingsTest {
protected:
    // What the screen shows or offers as text, each with where it was found.
    std::vector<std::string> textsOf(const std::shared_ptr<kit::TableViewController>& screen) {
        show(screen);
        std::vector<std::string> texts{"title: " + screen->title()};
        auto table = screen->tableView();
        for (int64_t s = 0; s < table->numberOfSections(); ++s) {
            texts.push_back("header: " + screen->tableViewTitleForHeaderInSection(*table, s));
            texts.push_back("footer: " + screen->tableViewTitleForFooterInSection(*table, s));
        }
        for (const auto& text : kit::testing::visibleTexts(*screen->view())) texts.push_back("shown: " + text);
        if (auto settings = std::dynamic_pointer_cast<UICTableViewController>(screen))
            for (const auto& group : settings->groups())
                for (const auto& cell : group->cells()) {
                    texts.push_back("row: " + cell->title());
                    if (auto select = std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(cell))
                        for (const auto& choice : select->titles()) texts.push_back("choice of " + cell->title() + ": " + choice);
                }
        return texts;
    }
};

TEST_F(DesktopWording, NoSettingsScreenSpeaksOfTheTablet) {
    // The review row shows only on a recent system.
    kit::DeviceInfo::current().setSystemVersion("14.4");
    std::vector<std::pair<std::string, std::shared_ptr<kit::TableViewController>>> screens = {
        {"Settings", std::make_shared<QMBRSettingViewController>()},
        {"Web Page Previews", std::make_shared<QMBRMobilizerSettingsViewController>()},
        {"Keyboard Settings", std::make_shared<QMBRKeyboardSettingsViewController>()},
        {"Push sleep", std::make_shared<QMBRPushSleepViewController>()},
        {"New Tweet Configuration", std::make_shared<QMBRPostOptionsConfigTableViewController>()},
    };
    for (const auto& [name, make] : QMBRSettingViewController::screenMakers())
        if (auto table = std::dynamic_pointer_cast<kit::TableViewController>(make())) screens.emplace_back(name, table);
    for (const auto& [name, screen] : screens)
        for (const auto& text : textsOf(screen)) EXPECT_FALSE(std::regex_search(text, kTabletWords)) << name << " " << text;
}

}  // namespace
