// The settings-table framework: prototypes bound to user defaults, the base screen's rows and the
// choosers it pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kit/foundation/Bundle.h"
#include "kit/media/SystemSound.h"
#include "kit/testing/ViewDriver.h"
#include "settings/UICTableViewCellSelect.h"
#include "settings/UICTableViewCellSwitch.h"
#include "settings/UICTableViewCellTextInput.h"
#include "tests/settings/SettingsTestSupport.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

const std::vector<std::string> kThemeTitles = {"Light Theme", "Dark Theme", "Dusk Theme", "Pitch Black Theme",
                                               "Custom Theme"};
// Matched to kThemeTitles by position: position 2, Dusk Theme, stands for 10. No value equals its
// own position, so a row that stored the index in place of the value would be caught.
const std::vector<int64_t> kThemeValues = {7, 8, 10, 11, 9};

// A screen made of whatever rows a test gives it.
class FixtureScreen : public UICTableViewController {
public:
    explicit FixtureScreen(std::vector<std::shared_ptr<UICPrototypeTableGroup>> g) : m_pending(std::move(g)) {
        setTitle("Fixture");
    }
    void setupPrototypes() override {
        ++setupCalls;
        // Later calls leave the rows alone, so groups already built, and the prototypes inside
        // them, stay in place.
        if (!groups().empty()) return;
        setGroups(m_pending);
    }
    int setupCalls = 0;

private:
    std::vector<std::shared_ptr<UICPrototypeTableGroup>> m_pending;
};

}  // namespace

using SettingsPrototypes = SettingsTest;

TEST_F(SettingsPrototypes, SelectIndexOutsideChoicesIsRepairedToZeroAndWritten) {
    const std::vector<std::string> titles = {"A", "B", "C"};
    struct Case { std::optional<int64_t> stored; int32_t index; int64_t after; };
    // With three titles the indexes 0 to 2 are valid, so 3 and -1 lie just outside. 1LL << 33 has
    // zero in its low 32 bits and would pass for index 0 if cut to int32_t; only the stored value
    // shows that it was repaired.
    const Case cases[] = {{3, 0, 0}, {-1, 0, 0}, {2, 2, 2}, {std::nullopt, 0, 0}, {1LL << 33, 0, 0}};
    for (const auto& c : cases) {
        if (c.stored) defaults().setInteger(*c.stored, "k"); else defaults().removeObjectForKey("k");
        auto row = P::cellForSelect("Row", titles, "k");
        EXPECT_EQ(row->selectedIndex(), c.index) << c.stored.value_or(-99);
        if (c.stored) {
            EXPECT_EQ(defaults().integerForKey("k"), c.after) << *c.stored;
        }
    }
    // An index inside the range is not written back.
    defaults().setInteger(2, "k");
    defaults().synchronize();
    // A write-back would replace this string with an integer, so the type found afterwards shows
    // whether building the row wrote anything.
    defaults().setObject(kit::Value(std::string("2")), "k");
    P::cellForSelect("Row", titles, "k");
    EXPECT_TRUE(defaults().objectForKey("k").isString());
}

TEST_F(SettingsPrototypes, SelectWithValuesFindsStoredValueAndLeavesUnknownValueStored) {
    defaults().setInteger(10, "uiTheme");
    EXPECT_EQ(P::cellForSelectChange("Theme", kThemeTitles, kThemeValues, "uiTheme")->selectedIndex(), 2);
    // 5 is not among the theme values. The row falls back to position 0 but, unlike a plain
    // select, does not write over what is stored; the choice made below does, and it writes
    // kThemeValues[3], which is 11.
    defaults().setInteger(5, "uiTheme");
    auto row = P::cellForSelectChange("Theme", kThemeTitles, kThemeValues, "uiTheme");
    EXPECT_EQ(row->selectedIndex(), 0);
    EXPECT_EQ(defaults().integerForKey("uiTheme"), 5);
    row->setSelectedIndex(3);
    EXPECT_EQ(defaults().integerForKey("uiTheme"), 11);
}

TEST_F(SettingsPrototypes, SwitchAndTextWriteEveryChangeUnboundOnesWriteNothing) {
    auto sw = P::cellForSwitch("S", "flag");
    EXPECT_FALSE(sw->value());
    sw->setValue(true);
    sw->setValue(false);
    // An unset flag would also read as false, so the type check is what proves that false was
    // stored and is not merely missing.
    EXPECT_TRUE(defaults().objectForKey("flag").isBool());
    EXPECT_FALSE(defaults().boolForKey("flag"));
    auto text = P::cellForTextInput("T", "hint", "name");
    EXPECT_FALSE(text->value().has_value());
    text->setValue("");
    EXPECT_EQ(defaults().stringForKey("name"), std::optional<std::string>(""));

    // These two rows are made without a defaults key. Changing them must leave nothing behind, so
    // the lookup below has to give the type of a default-made Value.
    auto loose = P::cellForSwitchWithSwitch("Loose", true);
    loose->setValue(false);
    auto select = std::make_shared<UICPrototypeTableCellSelect>("Loose", std::vector<std::string>{"a", "b"});
    select->setSelectedIndex(1);
    EXPECT_EQ(defaults().objectForKey("").type(), kit::Value().type());
}

TEST_F(SettingsPrototypes, SoundSelectPlaysChosenResourceExceptDefaultAndAlwaysStores) {
    // A resource folder of the test's own holding one alert sound.
    const auto dir = std::filesystem::path(home.path()) / "resources";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(dir / "sounds");
    // Only the chime exists on disk; the third choice, no-such, has no file behind it.
    std::ofstream(dir / "sounds" / "chime.aiff") << "FORM";
    ::setenv("CORVANA_RESOURCES", dir.c_str(), 1);
    std::vector<std::string> played;
    // The player is replaced by one that notes each path, so the test can compare and count the
    // sounds.
    kit::SystemSound::setPlayer([&](const std::string& p) { played.push_back(p); });
    auto row = P::cellForSoundSelect("Alert", {"Default", "Chime", "Missing"}, {"default", "chime", "no-such"},
                                     "pushSound");
    row->setSelectedIndex(1);
    EXPECT_EQ(played, std::vector<std::string>{(dir / "sounds" / "chime.aiff").string()});
    EXPECT_EQ(row->soundFileURLRef(), (dir / "sounds" / "chime.aiff").string());
    // Choosing the default or a sound without a file stores the index as usual but plays nothing,
    // so played keeps its single entry from the chime.
    for (int32_t index : {0, 2}) {
        row->setSelectedIndex(index);
        EXPECT_EQ(defaults().integerForKey("pushSound"), index);
    }
    EXPECT_EQ(played.size(), 1u);
    // The player is global and the lambda refers to the local played, so it must be taken out
    // before that vector goes away.
    kit::SystemSound::setPlayer(nullptr);
    ::unsetenv("CORVANA_RESOURCES");
}

using SettingsScreens = SettingsTest;

TEST_F(SettingsScreens, RowsShowValuesAndTwoListKindsShareOneReusableView) {
    defaults().setInteger(1, "pick");
    // 8 sits at position 1 of kThemeValues, hence Dark Theme below. Used as an index it would lie
    // outside the five titles.
    defaults().setInteger(8, "uiTheme");
    defaults().setBool(true, "flag");
    auto screen = std::make_shared<FixtureScreen>(std::vector{
        G::groupWithCells({P::cellForSelect("Pick", {"Zero", "One"}, "pick"),
                           P::cellForSelectChange("Theme", kThemeTitles, kThemeValues, "uiTheme"),
                           P::cellForSwitch("Flag", "flag"), P::cellForTitle("Plain")},
                          "Header")});
    show(screen);
    auto table = screen->tableView();
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(*table, 0), "Header");
    EXPECT_EQ(*screen->tableViewHeightForRowAtIndexPath(*table, {0, 0}), 44.0);

    auto pick = std::dynamic_pointer_cast<UICTableViewCellSelect>(cellFor("Pick"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->label()->text(), "One");
    EXPECT_EQ(pick->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);
    auto theme = std::dynamic_pointer_cast<UICTableViewCellSelect>(cellFor("Theme"));
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->label()->text(), "Dark Theme");
    EXPECT_EQ(theme->accessoryType(), kit::TableViewCellAccessoryType::None);
    auto flag = std::dynamic_pointer_cast<UICTableViewCellSwitch>(cellFor("Flag"));
    ASSERT_TRUE(flag);
    EXPECT_TRUE(flag->sw()->isOn());
    EXPECT_EQ(cellFor("Plain")->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);

    // A view made for the select row shown for the select-change prototype.
    auto reused = UICTableViewCellSelect::make("TBCSL");
    // The view was made for one list kind and is filled from the other. This must work because a
    // table view hands a reused cell to any row that asks for the same identifier.
    reused->updateWithPrototype(std::static_pointer_cast<UICPrototypeTableCellSelect>(
        P::cellForSelectChange("Theme", kThemeTitles, kThemeValues, "uiTheme")));
    EXPECT_EQ(reused->label()->text(), "Dark Theme");

    // Flipping the switch by a tap writes at once.
    ASSERT_TRUE(kit::testing::tap(*flag->sw()));
    EXPECT_FALSE(defaults().boolForKey("flag"));

    // The description is built once per screen.
    window->setRootViewController(nullptr);
    // Taking the screen off the window and putting it back makes it appear again. Rows built a
    // second time and appended would show in the counts below.
    window->setRootViewController(nav);
    EXPECT_EQ(screen->groups().size(), 1u);
    EXPECT_EQ(screen->groups()[0]->cells().size(), 4u);
}

TEST_F(SettingsScreens, SelectChooserStoresAtOnceAndScreenShowsChoiceOnReturn) {
    auto screen = std::make_shared<FixtureScreen>(std::vector{G::groupWithCells(
        {P::cellForSelect("Interval", {"Off", "One", "Two", "Three"}, "interval")})});
    show(screen);
    tapRow("Interval");
    auto chooser = std::dynamic_pointer_cast<UICTableViewControllerSelect>(nav->topViewController());
    ASSERT_TRUE(chooser);
    window->layoutIfNeeded();
    EXPECT_EQ(chooser->title(), "Interval");
    // Nothing is stored for this key yet, so the index reads as 0 and the first row carries the
    // checkmark.
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 0})->accessoryType(),
              kit::TableViewCellAccessoryType::Checkmark);
    chooser->tableView()->userSelectRowAtIndexPath({0, 2});
    EXPECT_EQ(defaults().integerForKey("interval"), 2);
    EXPECT_EQ(nav->topViewController(), chooser);  // stays until the user goes back
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 2})->accessoryType(),
              kit::TableViewCellAccessoryType::Checkmark);
    // The mark has to move: leaving the old one would show two choices at once.
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 0})->accessoryType(),
              kit::TableViewCellAccessoryType::None);
    goBack();
    window->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<UICTableViewCellSelect>(cellFor("Interval"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label()->text(), "Two");
}

TEST_F(SettingsScreens, ThemeChooserStoresValuePaintsPaletteAndCloses) {
    struct Case { std::string choice; int64_t stored; bool dark; };
    const std::vector<std::string> titles = {"Disabled", "Light Theme", "Dark Theme", "Dusk Theme"};
    const std::vector<int64_t> values = {0, 7, 8, 10};
    for (const Case& c : {Case{"Dark Theme", 8, true}, Case{"Disabled", 0, false}}) {
        // Each case starts from the opposite palette, 7 for light before the dark choice and 8 for
        // dark before Disabled, so themeIsDark must really change for the check to pass.
        QMBRColors::instance().setupColors(c.dark ? 7 : 8);
        auto screen = std::make_shared<FixtureScreen>(
            std::vector{G::groupWithCells({P::cellForSelectChange("Night Theme", titles, values, "uiNightTheme")})});
        show(screen);
        tapRow("Night Theme");
        auto chooser = std::dynamic_pointer_cast<UICTableViewControllerSelectChange>(nav->topViewController());
        ASSERT_TRUE(chooser);
        window->layoutIfNeeded();
        // The row is looked up by title: Dark Theme is row 2 and stores 8, Disabled is row 0 and
        // stores 0.
        int64_t row = std::find(titles.begin(), titles.end(), c.choice) - titles.begin();
        chooser->tableView()->userSelectRowAtIndexPath({0, row});
        clock.advance(0);
        EXPECT_EQ(defaults().integerForKey("uiNightTheme"), c.stored) << c.choice;
        EXPECT_EQ(QMBRColors::instance().themeIsDark(), c.dark) << c.choice;
        // Unlike the plain select chooser above, this one leaves by itself once a choice is made.
        EXPECT_EQ(nav->topViewController(), screen) << c.choice;
    }
}

TEST_F(SettingsScreens, TextRowStoresWhenEditingEndsNotWhileTyping) {
    auto screen = std::make_shared<FixtureScreen>(std::vector{G::groupWithCells(
        {P::cellForTextInput("User", "name", "user"), P::cellForTextInput("Other", "other", "other")})});
    show(screen);
    auto user = std::dynamic_pointer_cast<UICTableViewCellTextInput>(cellFor("User"));
    auto other = std::dynamic_pointer_cast<UICTableViewCellTextInput>(cellFor("Other"));
    ASSERT_TRUE(user && other);
    EXPECT_EQ(user->textField()->placeholder(), "name");
    ASSERT_TRUE(kit::testing::tap(*user->textField()));
    user->textField()->insertText("alice");
    // The typed text is still only in the field here; the default appears when Return ends the
    // editing.
    EXPECT_FALSE(defaults().stringForKey("user"));
    user->textField()->pressReturn();
    EXPECT_EQ(defaults().stringForKey("user"), std::optional<std::string>("alice"));
    EXPECT_FALSE(user->textField()->isEditing());

    ASSERT_TRUE(kit::testing::tap(*user->textField()));
    // The field still holds alice, so this typed mark makes alice! the text to be stored.
    user->textField()->insertText("!");
    ASSERT_TRUE(kit::testing::tap(*other->textField()));  // another field ends the editing
    EXPECT_EQ(defaults().stringForKey("user"), std::optional<std::string>("alice!"));
}

TEST_F(SettingsScreens, DisappearingWritesDefaultsFileAndReloadsSettingsCache) {
    auto screen = std::make_shared<FixtureScreen>(std::vector{G::groupWithCells({P::cellForSwitch("Flag", "flag")})});
    show(screen);
    // The prototype is changed directly, with no tap. Pushing another screen then makes this one
    // disappear, which is what writes the defaults to disk.
    std::static_pointer_cast<UICPrototypeTableCellSwitch>(screen->groups()[0]->cells()[0])->setValue(true);
    nav->pushViewController(std::make_shared<FixtureScreen>(std::vector<std::shared_ptr<UICPrototypeTableGroup>>{}),
                            false);
    clock.advance(0);
    // resetAll drops the defaults held in memory, so the flag read next has to come from the file.
    kit::UserDefaults::resetAll();
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().boolForKey("flag"));
}
