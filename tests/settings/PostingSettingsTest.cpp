// The compose hub and the screens it opens: what each row stores, which screens open how, the
// text screens that store on Done, and the shortener key kept out of the defaults file.
#include <gtest/gtest.h>

#include <typeinfo>

#include "app/CorvanaAppDelegate.h"
#include "kit/system/Keychain.h"
#include "kit/ui/NavigationBar.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRShortenerClient.h"
#include "settings/QMBRBufferSettingsViewController.h"
#include "settings/QMBRComposeSettingsViewController.h"
#include "settings/QMBRMediaSettingsViewController.h"
#include "settings/QMBRPostOptionsConfigTableViewController.h"
#include "settings/QMBRProxyViewController.h"
#include "settings/QMBRSettingViewController.h"
#include "settings/UICTableViewCellSelect.h"
#include "settings/UICTableViewCellTextInput.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

// The navigation controller presented over the stack, and its root screen.
std::shared_ptr<kit::NavigationController> presentedNav(kit::NavigationController& nav) {
    // A modal may hang from the navigation controller or from the screen on top of it, so both are
    // asked, the controller first. Anything presented that is not itself a navigation controller
    // is passed over, and null comes back if neither has one. The stack must not be empty, as its
    // top screen is dereferenced.
    for (kit::ViewController* vc : {static_cast<kit::ViewController*>(&nav), nav.topViewController().get()}) {
        if (auto p = std::dynamic_pointer_cast<kit::NavigationController>(vc->presentedViewController())) return p;
    }
    return nullptr;
}

}  // namespace

// Adds two helpers for rows found by their title: textCell() for those that take typing and
// choose() for those that open a list of choices.
class PostingSettings : public SettingsTest {
protected:
    // Gives null if the row is of another kind, so callers assert the result before using it.
    std::shared_ptr<UICTableViewCellTextInput> textCell(const std::string& title) {
        return std::dynamic_pointer_cast<UICTableViewCellTextInput>(cellFor(title));
    }
    // Picks a choice in the chooser the row opened and comes back.
    void choose(const std::string& row, const std::string& choice) {
        tapRow(row);
        clock.advance(0);
        tapRow(choice);
        clock.advance(0);
        // Goes back only while the chooser is still on top. If it has closed by itself after the
        // choice, another step back would leave the settings screen the test is working on.
        if (nav->viewControllers().size() > 1 && std::dynamic_pointer_cast<UICTableViewControllerSelect>(nav->topViewController()))
            goBack();
    }
};

TEST_F(PostingSettings, FirstRunShowsTheShellsDefaultsAndChoicesStoreTheirIndex) {
    // Fills in the first-run values, so it has to run before the screen is made and its rows are
    // read.
    CorvanaAppDelegate::init()->setDefaults();
    show(std::make_shared<QMBRComposeSettingsViewController>());
    auto split = std::dynamic_pointer_cast<UICTableViewCellSelect>(cellFor("Split Tweet format"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->prototype()->selectedTitle(), "RodozevAdezo: 1/");
    tapRow("Contacts");
    clock.advance(0);
    ASSERT_TRUE(std::dynamic_pointer_cast<QMBRContactSettingsViewController>(nav->topViewController()));
    auto count = std::dynamic_pointer_cast<UICTableViewCellSelect>(cellFor("Cache Number"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->prototype()->selectedTitle(), "700");
    choose("Cache Number", "5000");
    EXPECT_EQ(defaults().integerForKey("contactPages"), 13);  // the index, not the count
    // Leaves Contacts again, since the rows chosen next belong to the compose hub.
    goBack();
    choose("GIF Provider", "Tenor");
    // What is stored is the position in the list, counted from 0, so Tenor is the second provider.
    EXPECT_EQ(defaults().integerForKey("gifProvider"), 1);
    choose("Split Tweet format", "Suffix: (part 1)");
    // The first run had selected a different title, so this 0 is the new choice's index and not
    // the value the screen started with.
    EXPECT_EQ(defaults().integerForKey("splitFormat"), 0);
}

TEST_F(PostingSettings, HubRowsOpenTheirScreens) {
    struct Case {
        const char* row;
        // A std::type_info lives until the program ends and cannot be copied, so the table holds
        // references to it.
        const std::type_info& pushed;
    };
    const Case cases[] = {
        {"Photos & videos", typeid(QMBRMediaSettingsViewController)},
        {"Link shortening", typeid(QMBRLinkSettingsViewController)},
        {"Buffer", typeid(QMBRBufferSettingsViewController)},
        {"Contacts", typeid(QMBRContactSettingsViewController)},
        {"Keyboard", typeid(QMBRKeyboardSettingsViewController)},
        {"Retweets", typeid(QMBRRetweetSettingsViewController)},
    };
    show(std::make_shared<QMBRComposeSettingsViewController>());
    for (const auto& c : cases) {
        tapRow(c.row);
        clock.advance(0);
        // The hub and one screen over it. The goBack() at the end of the loop brings the count
        // down to one again for the next row.
        ASSERT_EQ(nav->viewControllers().size(), 2u) << c.row;
        // typeid on a reference to a polymorphic object gives the object's real class. The match
        // is therefore exact, where a cast would also let a subclass through.
        const auto& top = *nav->topViewController();
        EXPECT_EQ(typeid(top), c.pushed) << c.row;
        goBack();
    }
}

TEST_F(PostingSettings, ToolbarOpensWithAnOpaqueBarAndFooterWithATranslucentOne) {
    show(std::make_shared<QMBRComposeSettingsViewController>());
    tapRow("Compose Toolbar");
    clock.advance(0);
    auto toolbar = presentedNav(*nav);
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRPostOptionsConfigTableViewController>(toolbar->topViewController()));
    EXPECT_FALSE(toolbar->navigationBar()->isTranslucent());
    // The toolbar has to be gone before the next row is tapped, or presentedNav() could find it
    // again in place of the footer.
    toolbar->dismissViewControllerAnimated(false);
    clock.advance(0);

    tapRow("Tweet footer");
    clock.advance(0);
    auto footer = presentedNav(*nav);
    ASSERT_TRUE(footer);
    EXPECT_TRUE(std::dynamic_pointer_cast<QMBRFooterSettingViewController>(footer->topViewController()));
    EXPECT_TRUE(footer->navigationBar()->isTranslucent());
}

// The footer, the custom shortener and the custom media host are typed into at once and store
// what was typed when "Done" closes them, with no return-key tap.
TEST_F(PostingSettings, TextScreensTakeTheKeyboardAndStoreOnDone) {
    struct Case {
        // A maker and not a finished screen, so that each screen is built only when its turn in
        // the loop comes.
        std::function<std::shared_ptr<UICTableViewControllerTextEntry>()> make;
        const char* key;
    };
    const Case cases[] = {
        {[] { return std::make_shared<QMBRFooterSettingViewController>(); }, "footer"},
        {[] { return std::make_shared<QMBRCustomShortenerViewController>(); }, "urlCustom"},
        {[] { return std::make_shared<QMBRCustomImageViewController>(); }, "imageCustom"},
    };
    for (const auto& c : cases) {
        // A fresh base for each case, so the check that nothing is presented any more speaks of
        // this case's modal alone.
        auto base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
        auto screen = c.make();
        auto modal = kit::NavigationController::initWithRootViewController(screen);
        base->presentViewController(modal, false);
        clock.advance(0);
        auto field = std::dynamic_pointer_cast<UICTableViewCellTextInput>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(field) << c.key;
        // The test neither taps the field nor calls becomeFirstResponder(): opening the screen
        // must already have given it the keyboard.
        ASSERT_TRUE(field->textField()->isFirstResponder()) << c.key;
        // The "%@" has to reach the defaults exactly as typed and must not be treated as part of a
        // format.
        field->textField()->insertText("typed %@");
        EXPECT_TRUE(defaults().objectForKey(c.key).isNull()) << c.key;  // nothing stored while typing
        // Done is pressed with the field still being edited, so it has to commit the text itself
        // before it closes the modal.
        screen->doneButtonPushed();
        clock.advance(0);
        EXPECT_FALSE(base->presentedViewController()) << c.key;
        EXPECT_EQ(defaults().stringForKey(c.key), "typed %@") << c.key;
    }
}

// The shortener's key and the custom media host's key are secrets: typed into a secure field, kept
// in the keychain, and moved there from the defaults file an older version wrote them to.
TEST_F(PostingSettings, ServiceKeysLiveInTheKeychainAndOldDefaultsMoveThere) {
    struct Case {
        std::function<std::shared_ptr<kit::ViewController>()> make;
        const char* key;
        // Reads the key through the client that uses it, which is also the path that moves an old
        // value out of the defaults.
        std::function<std::optional<std::string>()> stored;
    };
    const Case cases[] = {
        {[] { return std::make_shared<QMBRLinkSettingsViewController>(); }, "bitLyAPI",
         [] { return QMBRShortenerClient::userApiKey(); }},
        {[] { return std::make_shared<QMBRCustomImageViewController>(); }, "imageCustomKey",
         [] { return QMBRImageClient::customApiKey(); }},
    };
    for (const auto& c : cases) {
        show(c.make());
        clock.advance(0);
        auto field = textCell("API Key");
        ASSERT_TRUE(field) << c.key;
        EXPECT_TRUE(field->textField()->isSecureTextEntry()) << c.key;
        // The text is stored when the field loses the keyboard, so each edit is framed by gaining
        // and giving up first responder.
        field->textField()->becomeFirstResponder();
        field->textField()->setText("s3cret");
        field->textField()->resignFirstResponder();
        EXPECT_EQ(c.stored(), "s3cret") << c.key;
        EXPECT_TRUE(defaults().objectForKey(c.key).isNull()) << c.key;
        // Looked up under the same name the defaults once used, so the two stores differ only in
        // place, not in key.
        EXPECT_EQ(kit::Keychain::shared().stringForKey("Corvana", c.key), "s3cret") << c.key;
        // Emptying the field removes the key.
        field->textField()->becomeFirstResponder();
        field->textField()->setText("");
        field->textField()->resignFirstResponder();
        // An emptied key must read as absent, not as an empty string.
        EXPECT_EQ(c.stored(), std::nullopt) << c.key;

        // Written after the keychain entry was removed, so "legacy" can only come from the
        // defaults. The first read has to return it and move it in one go.
        defaults().setObject(kit::Value("legacy"), c.key);
        EXPECT_EQ(c.stored(), "legacy") << c.key;
        EXPECT_TRUE(defaults().objectForKey(c.key).isNull()) << c.key;
        // The defaults no longer hold the value at this point, so a second read that still finds
        // it shows that it was moved and not merely deleted.
        EXPECT_EQ(c.stored(), "legacy") << c.key;
    }
}

TEST_F(PostingSettings, MediaAndLinkScreensPresentTheirCustomServiceAndCloseWhenPresented) {
    struct Case {
        std::function<std::shared_ptr<UICTableViewController>()> make;
        const char* row;
        const std::type_info& presented;
    };
    const Case cases[] = {
        {[] { return std::make_shared<QMBRMediaSettingsViewController>(); }, "Custom Media Provider",
         typeid(QMBRCustomImageViewController)},
        {[] { return std::make_shared<QMBRLinkSettingsViewController>(); }, "Custom Shortener",
         typeid(QMBRCustomShortenerViewController)},
    };
    for (const auto& c : cases) {
        // The compose screen presents the screen in a navigation controller of its own.
        auto base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
        auto screen = c.make();
        // From here on nav means the presented stack, so presentedNav(*nav) looks for the custom
        // service above it and does not find this modal itself.
        nav = kit::NavigationController::initWithRootViewController(screen);
        base->presentViewController(nav, false);
        clock.advance(0);
        tapRow(c.row);
        clock.advance(0);
        auto custom = presentedNav(*nav);
        ASSERT_TRUE(custom) << c.row;
        const auto& top = *custom->topViewController();
        EXPECT_EQ(typeid(top), c.presented) << c.row;
        // The inner modal is closed first, so that what remains over the base is only the screen
        // whose close button is tested next.
        custom->dismissViewControllerAnimated(false);
        clock.advance(0);
        // Only one of these two casts succeeds in each case, as closeButtonPushed() is called on
        // the concrete screen and the table holds just the common base type.
        if (auto media = std::dynamic_pointer_cast<QMBRMediaSettingsViewController>(screen)) media->closeButtonPushed();
        if (auto link = std::dynamic_pointer_cast<QMBRLinkSettingsViewController>(screen)) link->closeButtonPushed();
        clock.advance(0);
        EXPECT_FALSE(base->presentedViewController()) << c.row;
    }
}

TEST_F(PostingSettings, ContactsPrefixIsStoredWhenLeavingWithoutReloadingTheCache) {
    show(std::make_shared<QMBRComposeSettingsViewController>());
    tapRow("Contacts");
    clock.advance(0);
    auto prefix = textCell("Prefix");
    ASSERT_TRUE(prefix);
    // Nothing has been typed yet and this test does not call setDefaults(), so the field shows its
    // placeholder.
    EXPECT_EQ(prefix->textField()->placeholder(), "#FF");
    prefix->textField()->becomeFirstResponder();
    prefix->textField()->insertText("#FollowFriday");
    // The field still has the keyboard and no return key was pressed, so leaving the screen is
    // what has to store the prefix.
    goBack();
    EXPECT_EQ(defaults().stringForKey("ffText"), "#FollowFriday");
}

TEST_F(PostingSettings, RootRowsOpenTheNewScreens) {
    // The pair's second member is a reference, because a std::type_info cannot be copied into the
    // array.
    const std::pair<const char*, const std::type_info&> cases[] = {
        {"Proxy", typeid(QMBRProxyViewController)},
        {"Sound & Haptic", typeid(QMBRSoundSettingsViewController)},
        {"Compose", typeid(QMBRComposeSettingsViewController)},
    };
    show(std::make_shared<QMBRSettingViewController>());
    for (const auto& [row, type] : cases) {
        tapRow(row);
        clock.advance(0);
        ASSERT_EQ(nav->viewControllers().size(), 2u) << row;
        // Bound to a reference so that typeid sees the pushed screen's real class and not the base
        // type of the pointer.
        const auto& top = *nav->topViewController();
        EXPECT_EQ(typeid(top), type) << row;
        goBack();
    }
}
