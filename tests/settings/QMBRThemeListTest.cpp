// The theme list: its files, selecting and duplicating themes from the editor, and installing a
// theme link against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "settings/QMBRThemeEditViewController.h"
#include "settings/QMBRThemeListViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

// Starts from the new-theme colours, so themes made here differ only in title and creator, the
// pair the tests treat as a theme's identity.
std::shared_ptr<QMBRTheme> theme(const std::string& title, const std::string& creator) {
    auto t = QMBRTheme::themeWithNewThemeColors();
    t->title = title;
    t->creator = creator;
    return t;
}

// Gives the keyed archive as the raw bytes a server would send for a theme. If archiving yields
// nothing, the result is an empty string instead of a null dereference.
std::string archiveBytes(const std::shared_ptr<QMBRTheme>& t) {
    auto data = kit::KeyedArchiver::archivedDataWithRootObject(std::static_pointer_cast<const kit::Archivable>(t));
    return data ? std::string(data->begin(), data->end()) : std::string();
}

}  // namespace

// Each test drives the real list controller and then checks three places: the plist files in the
// theme directory, the two theme defaults, and whether base still presents nav. A theme link goes
// through install(), which needs serve() to have set up the routes for that id first.
class ThemeList : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QMBRTheme::registerArchiveClass();
        // The screen name differs from "sam" and "kim", the creators used below, so the themes in
        // these tests are not the signed-in user's own.
        QMBRAccount::sharedInstance().setScreenName("maker");
        // Both keys start at 7. Using a custom theme writes 9, so a value still at 7 shows that
        // nothing was applied.
        defaults().setInteger(7, "uiTheme");
        defaults().setInteger(7, "uiThemeUse");
        // A presented stack holds the list, as a browser showing a theme link does.
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
        list = std::make_shared<QMBRThemeListViewController>();
        nav = kit::NavigationController::initWithRootViewController(list);
        base->presentViewController(nav, false);
        clock.advance(0);
    }
    std::string dir() const { return QMBRCache::createThemeCacheDirectory(); }
    // Reads the file again on every call, so the tests check what reached the disk and not what
    // the list holds in memory. With nothing stored, the tests expect an empty vector.
    std::vector<std::shared_ptr<QMBRTheme>> storedThemes() const {
        return kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRTheme>(dir() + "themes.plist");
    }
    // The theme in use has its own file, apart from the list of themes, which is why a theme can
    // leave the list and still be the current one. Null means none has been stored.
    std::shared_ptr<QMBRTheme> storedCurrent() const {
        return kit::KeyedUnarchiver::unarchiveRootObjectWithFile<QMBRTheme>(dir() + "currenttheme.plist");
    }
    // The alert on screen, wherever it was presented from.
    std::shared_ptr<kit::AlertController> alert() const {
        // While the stack is up, base presents nav, which is not an alert, so the cast fails and
        // the search goes on to list and nav. base is included because an alert may also be
        // presented from there once the stack has closed.
        for (auto* vc : {static_cast<kit::ViewController*>(base.get()), static_cast<kit::ViewController*>(list.get()),
                         static_cast<kit::ViewController*>(nav.get())}) {
            if (auto a = std::dynamic_pointer_cast<kit::AlertController>(vc->presentedViewController())) return a;
        }
        return nullptr;
    }
    // Lets the delayed step run and turns the loop until the network reply has been handled.
    void waitFor(const std::function<bool()>& done) {
        // The clock moves before the loop turns: the delayed step follows the test clock, while
        // the reply arrives over a real socket and needs the loop.
        clock.advance(0.5);
        // A timeout is recorded but does not stop the caller, so callers still have to check for
        // null before using what they waited for.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(done, 10));
        clock.advance(0);
    }
    // Opens the list for a theme link and answers the install question.
    std::shared_ptr<kit::AlertController> install(const std::string& link, const std::string& answer) {
        // Null from this helper means that no alert followed the answer, which is how the tests
        // recognise success. The link has to be set before the list appears, since appearing is
        // what starts the question.
        list->setInstallUrl(link);
        list->viewDidAppear(false);
        waitFor([this] { return alert() != nullptr; });
        auto ask = alert();
        EXPECT_TRUE(ask);
        if (!ask) return nullptr;
        EXPECT_EQ(ask->title(), "Install Theme");
        // The name in the question comes from the text served at /d/, not from the archive. It
        // therefore reads "Ocean" even when the archive behind it is garbage.
        EXPECT_EQ(ask->message(), "Would you like to install theme Ocean");
        EXPECT_TRUE(ask->chooseAction(answer));
        clock.advance(0);
        if (answer == "No") return nullptr;
        // The list empties its link when it has dealt with it, for an install, a preview or an
        // error alike, so this one condition covers all the outcomes.
        waitFor([this] { return list->installUrl().empty(); });
        return alert();
    }
    // A theme link needs two routes. For id "1", /d/1 answers with the plain title for the
    // question and /i/1 with the archive, the address archiveUrlForLink derives from the link.
    void serve(const std::string& id, const std::string& bytes) {
        server.route("GET", "/d/" + id, corvana::testing::Reply::text(200, "Ocean"));
        server.route("GET", "/i/" + id, corvana::testing::Reply::text(200, bytes, "application/x-plist"));
    }

    corvana::testing::FakeServer server;
    // Kept as the window's root beneath the presented stack, so a test can see whether the stack
    // closed and can present it again.
    std::shared_ptr<kit::ViewController> base;
    std::shared_ptr<QMBRThemeListViewController> list;
};

TEST_F(ThemeList, ArchiveAddressReplacesEveryThemeLinkSegment) {
    // Both "/d/" segments change, not just the last one: /d/x/d/7 becomes /i/x/i/7. An address
    // without such a segment comes back as it was.
    EXPECT_EQ(QMBRThemeListViewController::archiveUrlForLink("https://t.example/d/x/d/7"), "https://t.example/i/x/i/7");
    EXPECT_EQ(QMBRThemeListViewController::archiveUrlForLink("https://t.example/top/"), "https://t.example/top/");
}

TEST_F(ThemeList, InstallsOnceThenRefusesTheSameThemeAndChangesNothing) {
    serve("1", archiveBytes(theme("Ocean", "sam")));
    EXPECT_FALSE(install(server.url("/d/1"), "Install"));  // no error alert
    ASSERT_EQ(storedThemes().size(), 1u);
    EXPECT_EQ(*storedThemes()[0]->title, "Ocean");
    ASSERT_TRUE(storedCurrent());
    EXPECT_EQ(*storedCurrent()->creator, "sam");
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 9);
    EXPECT_EQ(defaults().integerForKey("uiTheme"), 9);
    // The downloaded archive stays in the theme directory after the install.
    EXPECT_TRUE(std::filesystem::exists(dir() + "themeToDownload.plist"));
    // The install closes the presented stack it came in.
    EXPECT_FALSE(base->presentedViewController());

    base->presentViewController(nav, false);
    // 8 is neither the starting 7 nor the 9 an install writes, so finding 8 afterwards shows that
    // the refused install left the setting alone.
    defaults().setInteger(8, "uiThemeUse");
    auto error = install(server.url("/d/1"), "Install");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "This theme is already installed, please remove the old one first if you'd like to reinstall");
    EXPECT_EQ(storedThemes().size(), 1u);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 8);
    EXPECT_TRUE(list->installUrl().empty());
}

TEST_F(ThemeList, BadDownloadsAreInvalidAndLeaveFilesAlone) {
    struct Case { const char* name; std::string body; };
    // The title is optional. Resetting it gives an archive of a real theme that lacks only its
    // title, unlike the garbage case, which is no archive at all.
    auto untitled = theme("x", "sam");
    untitled->title.reset();
    const Case cases[] = {
        {"garbage", "not an archive"},
        {"no title", archiveBytes(untitled)},
        {"over the size cap", std::string(QMBRThemeListViewController::kMaxArchiveBytes + 1, 'a')},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Ids run 1, 2, 3, so each case has routes of its own and no reply from an earlier case is
        // served again.
        const std::string id = std::to_string(++n);
        serve(id, c.body);
        if (!base->presentedViewController()) base->presentViewController(nav, false);
        auto error = install(server.url("/d/" + id), "Install");
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->message(), "This theme is invalid or corrupt") << c.name;
        // The alert has to go before the next round; otherwise alert() would find this one and
        // take it for the install question.
        error->chooseAction("OK");
        clock.advance(0);
        EXPECT_TRUE(storedThemes().empty()) << c.name;
        EXPECT_FALSE(storedCurrent()) << c.name;
        EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 7) << c.name;
    }
}

TEST_F(ThemeList, PreviewInstallsOnlyThroughUseTheme) {
    serve("1", archiveBytes(theme("Ocean", "sam")));
    // Null here means no error alert; the preview itself shows up as an editor pushed on nav.
    EXPECT_FALSE(install(server.url("/d/1"), "Preview"));
    auto editor = std::dynamic_pointer_cast<QMBRThemeEditViewController>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(storedThemes().empty());
    // Back without using it: nothing installed, and the presented stack closes.
    nav->popViewControllerAnimated(false);
    clock.advance(0);
    EXPECT_TRUE(storedThemes().empty());
    EXPECT_FALSE(base->presentedViewController());

    base->presentViewController(nav, false);
    clock.advance(0);
    EXPECT_FALSE(install(server.url("/d/1"), "Preview"));
    editor = std::dynamic_pointer_cast<QMBRThemeEditViewController>(nav->topViewController());
    ASSERT_TRUE(editor);
    // Using the theme from the editor does what "Install" does: it stores the theme, sets 9 and
    // closes the stack.
    editor->useButton();
    clock.advance(0);
    ASSERT_EQ(storedThemes().size(), 1u);
    EXPECT_EQ(defaults().integerForKey("uiThemeUse"), 9);
    EXPECT_FALSE(base->presentedViewController());
}

TEST_F(ThemeList, SelectReplacesSameIdentityDuplicateRefusesItDeleteKeepsThemeInUse) {
    // After the three selections the list holds sam's theme at index 0 and kim's at index 1. The
    // dark one shares title and creator with the first, so it takes that place instead of becoming
    // a third entry, and being selected last it is also the current theme.
    list->selectTheme(theme("Ocean", "sam"));
    list->selectTheme(theme("Ocean", "kim"));  // same title, another creator: a second theme
    auto replaced = theme("Ocean", "sam");
    replaced->isDark = true;
    list->selectTheme(replaced);
    auto stored = storedThemes();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0]->isDark);
    EXPECT_EQ(*storedCurrent()->creator, "sam");

    // Selecting a theme with a known identity replaces the stored one, but duplicating refuses it:
    // kim already has an "Ocean", so the list stays at two.
    list->duplicateTheme(theme("Ocean", "kim"));
    auto error = alert();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "A theme by this title by this author already exists");
    error->chooseAction("OK");
    clock.advance(0);
    EXPECT_EQ(storedThemes().size(), 2u);

    // Deleting the checked theme keeps "currenttheme.plist": the colours in use stay.
    list->viewWillAppear(false);
    auto table = list->tableView();
    // Rows are laid out first, so that there is a cell to ask for at row 0.
    window->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->accessoryType(), kit::TableViewCellAccessoryType::Checkmark);
    list->tableViewCommitEditingStyleForRowAtIndexPath(*table, kit::TableViewCellEditingStyle::Delete, {0, 0});
    ASSERT_EQ(storedThemes().size(), 1u);
    EXPECT_EQ(*storedThemes()[0]->creator, "kim");
    ASSERT_TRUE(storedCurrent());
    EXPECT_EQ(*storedCurrent()->creator, "sam");
    list->viewWillAppear(false);
    window->layoutIfNeeded();
    // Row 0 is now kim's theme. It has the same title as the current theme but another creator, so
    // it gets no checkmark.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);
}
