// The contacts loader and picker against canned following pages: the page chain and its limit, the
// per-account archive, searching, the filter, and what is handed back.
#include <gtest/gtest.h>

#include "model/QMBRColors.h"

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Text.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "people/QMBRContactMenuViewController.h"
#include "people/QMBRContactsViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// Folds the delegate's two calls into one list of text, user id and message flag. The call without
// an id is recorded with an empty one.
struct Received : QMBRContactsViewControllerDelegate {
    std::vector<std::tuple<std::string, std::string, bool>> calls;
    void contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM) override {
        calls.emplace_back(text, "", isDM);
    }
    void contactViewControllerDidDisappearUserIdIsDM(const std::string& text, const std::string& id, bool isDM) override {
        calls.emplace_back(text, id, isDM);
    }
};

// A following list of `total` users served 200 a page; the cursor is the page's number.
Reply followingPage(const RecordedRequest& r, int total) {
    // A missing cursor and "-1" both mean the first page.
    int page = 0;
    for (const auto& [k, v] : r.queryParams())
        if (k == "cursor" && v != "-1") page = std::stoi(v);
    std::vector<std::string> names;
    // The upper bound is clamped to the total: with 250 users, page 1 holds user200 to user249.
    for (int i = page * 200; i < std::min(total, (page + 1) * 200); ++i) names.push_back("user" + std::to_string(i));
    // Cursor "0" ends the chain. With 250 users, page 0 answers "1" because 200 < 250, and page 1
    // answers "0" because 400 is past the end.
    const bool more = (page + 1) * 200 < total;
    return Reply::json(usersPage(names, more ? std::to_string(page + 1) : "0"));
}

class Contacts : public PeopleScreenTest {
protected:
    void SetUp() override {
        // Account "1" is the one whose archive name carries no account prefix; the archive tests
        // below read that path.
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value("1"), "accountId");
        QMBRAccount::sharedInstance().setScreenName("me");
    }
    std::shared_ptr<Received> receiver = std::make_shared<Received>();
};

TEST_F(Contacts, LoaderFetchesAtMostEightPagesAndArchivesThemSorted) {
    // 5000 users would fill 25 pages, so it is the loader's own limit that ends the chain: 8 pages
    // of 200 make the 1600 archived below.
    signedIn.server.route("GET", "/1.1/friends/list.json", [](const RecordedRequest& r) { return followingPage(r, 5000); },
                          true);
    auto loader = QMBRContactsViewController::init();
    loader->setPostViewController(receiver);
    loader->beginCaching();
    loader.reset();  // the borrowed client keeps it alive
    ASSERT_TRUE(waitFor([&] { return !receiver->calls.empty(); }));
    EXPECT_EQ(requestsTo("/1.1/friends/list.json"), 8u);
    // Nothing was picked, so the loader reports an empty text and no id. The test uses that call
    // as the sign that the chain is over.
    EXPECT_EQ(receiver->calls[0], std::make_tuple(std::string(), std::string(), false));
    auto archived = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUser>(QMBRContactsViewController::archivePathForAccount("1"));
    ASSERT_EQ(archived.size(), 1600u);
    // The comparison has to be a strict less-than, as std::is_sorted requires, and it ignores case
    // as the contact list does.
    EXPECT_TRUE(std::is_sorted(archived.begin(), archived.end(), [](const auto& a, const auto& b) {
        return kit::text::compare(a->screen_name(), b->screen_name(), kit::text::CaseInsensitive) < 0;
    }));
    EXPECT_EQ(QMBRContactsViewController::contactsOfCurrentAccount().size(), 1600u);
}

TEST_F(Contacts, ChainStopsAtTheLastPageAndTheFirstPageReplacesTheArchive) {
    // An archive from before, of people no longer followed.
    auto old = QMBRUser::init();
    // A name the canned pages do not contain, so one entry too many would show that the old
    // archive had been merged rather than replaced.
    old->setScreen_name("gone");
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector<std::shared_ptr<QMBRUser>>{old},
                                                      QMBRContactsViewController::archivePathForAccount("1")));
    // 250 users make two pages, 200 and 50, the second with cursor "0".
    signedIn.server.route("GET", "/1.1/friends/list.json", [](const RecordedRequest& r) { return followingPage(r, 250); },
                          true);
    auto picker = QMBRContactsViewController::init();
    picker->setPostViewController(receiver);
    show(picker);
    // Both conditions are needed: the second request is counted before its reply has been read
    // into the list.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/friends/list.json") == 2 && !picker->paging(); }));
    // Leaves time for a surplus third request to show before the counts are checked.
    settleNetwork();
    EXPECT_EQ(picker->users().size(), 250u);
    EXPECT_EQ(picker->currentCursor(), "0");
    // 250 and not 251: the archived "gone" has been dropped.
    EXPECT_EQ(QMBRContactsViewController::contactsOfCurrentAccount().size(), 250u);
    // Nothing more is asked for by scrolling.
    picker->scrollViewDidScroll(*picker->tableView());
    settleNetwork();
    EXPECT_EQ(requestsTo("/1.1/friends/list.json"), 2u);
}

TEST_F(Contacts, ArchiveNameCarriesTheAccountExceptForTheFirst) {
    EXPECT_TRUE(QMBRContactsViewController::archivePathForAccount("1").ends_with("/timeline_cache/contacts.plist"));
    EXPECT_TRUE(QMBRContactsViewController::archivePathForAccount("3").ends_with("/timeline_cache/3-contacts.plist"));
}

TEST_F(Contacts, PickedTextByMode) {
    // The mode and the kind of receiver are set apart, because each changes what a pick hands
    // back.
    struct Case {
        bool dmMode;
        bool toMessages;
        std::tuple<std::string, std::string, bool> expected;
    };
    // For compose the name gets an "@". In message mode it is bare, and the user's id is added
    // only when the receiver is the one for messages.
    for (const Case& c : {Case{false, false, {"@user1", "", false}}, Case{true, false, {"user1", "", true}},
                          Case{true, true, {"user1", "1001", true}}}) {
        signedIn.server.route("GET", "/1.1/friends/list.json",
                              Reply::json(usersPage({"user0", "user1"}, "0")), true);
        // A new receiver for each case, so the count of one call below covers this case alone.
        auto r = std::make_shared<Received>();
        auto picker = QMBRContactsViewController::init();
        picker->setDmMode(c.dmMode);
        if (c.toMessages) picker->setDmViewController(r);
        else picker->setPostViewController(r);
        show(picker);
        ASSERT_TRUE(waitFor([&] { return picker->users().size() == 2; }));
        picker->pickRow(1, false);
        ASSERT_EQ(r->calls.size(), 1u);
        EXPECT_EQ(r->calls[0], c.expected);
        // Lets this picker's requests finish before the next case sets the route again.
        settleNetwork();
    }
}

TEST_F(Contacts, FollowFridayNamesTheMarkedUsersAfterTheSetText) {
    // Served as b, a, c but listed in order, so rows 0, 1 and 2 are a, b and c.
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"b", "a", "c"}, "0")), true);
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("#FollowFriday"), "ffText");
    auto picker = QMBRContactsViewController::init();
    picker->setPostViewController(receiver);
    show(picker);
    ASSERT_TRUE(waitFor([&] { return picker->users().size() == 3; }));
    // The same action starts the selection and, when called again, finishes it and hands over the
    // text.
    picker->ffAction();
    EXPECT_TRUE(picker->ffMode());
    EXPECT_EQ(picker->ffButton()->title(), "Done");
    auto& table = *picker->tableView();
    // Marks c, then a, and then b twice. The answer names "@a @c", which is the list's order and
    // not the order of marking.
    table.userSelectRowAtIndexPath({0, 2});
    table.userSelectRowAtIndexPath({0, 0});
    table.userSelectRowAtIndexPath({0, 1});
    table.userSelectRowAtIndexPath({0, 1});  // unmarked again
    picker->ffAction();
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(std::get<0>(receiver->calls[0]), "#FollowFriday @a @c");

    // Nobody marked: the text alone.
    auto again = std::make_shared<Received>();
    auto second = QMBRContactsViewController::init();
    second->setPostViewController(again);
    show(second);
    ASSERT_TRUE(waitFor([&] { return second->users().size() == 3; }));
    // The marks sit on the user objects themselves, so they are cleared by hand to be sure that
    // this selection starts with nobody marked.
    for (const auto& u : second->users()) u->setSelected(false);
    // The first call opens the selection, the second closes it at once.
    second->ffAction();
    second->ffAction();
    ASSERT_EQ(again->calls.size(), 1u);
    EXPECT_EQ(std::get<0>(again->calls[0]), "#FollowFriday");
}

TEST_F(Contacts, SearchShowsEachUserOnceAndTheFilterMatchesPrefixes) {
    // Each search answers with the same two users, so a reload that only appended would leave four
    // in the list.
    signedIn.server.route("GET", "/1.1/users/search.json",
                          Reply::json("[" + userJson({.screenName = "Zoe", .name = "Zoë Ärger", .id = "1"}) + "," +
                                      userJson({.screenName = "adam", .id = "2"}) + "]"),
                          true);
    auto picker = QMBRContactsViewController::init();
    picker->setDisplayType(QMBRContactsViewController::Search);
    picker->setSearchKeyword("z");
    show(picker);
    ASSERT_TRUE(waitFor([&] { return picker->users().size() == 2; }));
    picker->reloadContacts();
    settleNetwork();
    // Two requests went out, yet the list still holds two users: the reload did ask again and the
    // repeats were dropped.
    EXPECT_EQ(requestsTo("/1.1/users/search.json"), 2u);
    ASSERT_EQ(picker->users().size(), 2u);
    // The service sent Zoe first. Sorting that heeded case would keep her there, since "Z" comes
    // before "a" by character code.
    EXPECT_EQ(picker->users()[0]->screen_name(), "adam");

    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // The filter ignores case and accents: "zoe a" matches the start of "Zoë Ärger". Only the
    // start of the whole name counts, so "arg" finds nobody and "A" finds adam alone.
    for (const Case& c : {Case{"z", {"Zoe"}}, Case{"zoe a", {"Zoe"}}, Case{"zoe b", {}}, Case{"ZOË", {"Zoe"}}, Case{"arg", {}},
                          Case{"A", {"adam"}}, Case{"adamadamadam", {}}}) {
        // Each call filters the full list anew: "z" still finds Zoe right after a text that
        // matched nobody would have emptied the result.
        picker->filterContentForSearchText(c.text);
        std::vector<std::string> names;
        for (const auto& u : picker->filteredUsers()) names.push_back(u->screen_name());
        EXPECT_EQ(names, c.names) << c.text;
    }
}

}  // namespace


namespace {

// What is typed into the menu's and the picker's search fields shows in the theme's text colour: the
// fields' own black vanished on a dark theme's table.
TEST_F(Contacts, SearchFieldsTypeInTheThemesTextColour) {
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"a"}, "0")), true);
    // Dark comes last on purpose, because the check after the loop reads the colours that the last
    // round left set.
    for (int32_t theme : {QMBRColors::Light, QMBRColors::Dark}) {
        SCOPED_TRACE(theme);
        QMBRColors::instance().setupColors(theme);
        const kit::Color text = QMBRColors::instance().textForground();
        auto menu = QMBRContactMenuViewController::init();
        menu->setDmMode(true);
        menu->setDmViewController(receiver);
        show(menu);
        ASSERT_TRUE(menu->searchField());
        EXPECT_EQ(menu->searchField()->textColor(), text);
        // The picker is reached through the menu's first row, so its search bar is tested as a
        // user would come to it.
        menu->tableView()->userSelectRowAtIndexPath({0, 0});
        settleNetwork();
        // The cast gives null if the menu is still on top, which the assertion below turns into a
        // clear failure.
        auto picker = std::dynamic_pointer_cast<QMBRContactsViewController>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->searchBar());
        EXPECT_EQ(picker->searchBar()->textColor(), text);
    }
    // If the dark theme's text were black, a field that kept its own black would pass the
    // comparisons above.
    EXPECT_NE(QMBRColors::instance().textForground(), kit::Color::blackColor()) << "the dark theme's text is light";
    // The colours belong to a shared instance, so they are set up again rather than left dark for
    // the tests that follow.
    QMBRColors::instance().setupColors();
}

TEST_F(Contacts, FindPeopleMenuOpensThePickerForEachChoice) {
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"a", "b"}, "0")), true);
    signedIn.server.route("GET", "/1.1/followers/list.json", Reply::json(usersPage({"c"}, "0")), true);
    signedIn.server.route("GET", "/1.1/users/search.json", Reply::json("[" + userJson({.screenName = "zed"}) + "]"), true);
    // Follow Friday opens the same display type as the following list, 0, so isFF is what tells
    // the two apart.
    struct Case {
        bool dmMode;
        int64_t row;  // -1: the search field
        int32_t displayType;
        bool isFF;
    };
    for (const Case& c : {Case{false, 0, 0, false}, Case{false, 1, 1, false}, Case{false, 2, 0, true},
                          Case{true, 1, 1, false}, Case{true, -1, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.row) + (c.dmMode ? " dm" : ""));
        auto menu = QMBRContactMenuViewController::init();
        menu->setDmMode(c.dmMode);
        // As the openers do: the conversation list asks for a recipient, compose for a mention.
        if (c.dmMode) menu->setDmViewController(receiver);
        else menu->setPostViewController(receiver);
        show(menu);
        EXPECT_EQ(menu->title(), "Find People");
        // The message menu has no Follow Friday row, so row 2 is used only in the compose cases.
        EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), c.dmMode ? 2 : 3);
        if (c.row >= 0) {
            menu->tableView()->userSelectRowAtIndexPath({0, c.row});
        } else {
            // Setting the text does not start a search by itself here; the button's handler is
            // called to open the picker.
            menu->searchField()->setText("zed");
            menu->searchBarSearchButtonClicked();
        }
        settleNetwork();
        auto picker = std::dynamic_pointer_cast<QMBRContactsViewController>(nav->topViewController());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->displayType(), c.displayType);
        EXPECT_EQ(picker->isFF(), c.isFF);
        EXPECT_FALSE(picker->isModal());
        // The Follow Friday row opens the picker with the selection already running, with no
        // further press.
        EXPECT_EQ(picker->ffMode(), c.isFF);
        if (c.row < 0) {
            // The search ignores the menu's message mode: "@name", not a message.
            ASSERT_TRUE(waitFor([&] { return !picker->users().empty(); }));
            // The receiver is shared by the cases, so earlier calls are cleared before this pick
            // is counted.
            receiver->calls.clear();
            picker->pickRow(0, false);
            ASSERT_EQ(receiver->calls.size(), 1u);
            EXPECT_EQ(std::get<0>(receiver->calls[0]), "@zed");
            EXPECT_FALSE(std::get<2>(receiver->calls[0]));
        }
    }
}

}  // namespace

namespace {

// Adds the menu's real surroundings to the contacts fixture, so that tests can see whether closing
// the picker takes the menu with it.
class ContactsMenuStack : public Contacts {
protected:
    // The menu presented over a screen in its own navigation stack, as its openers show it.
    std::shared_ptr<QMBRContactMenuViewController> presentMenu(bool dmMode) {
        // The menu needs a screen beneath it. Later calls in the same test find the window there
        // and present over the same one.
        if (!window) show(std::make_shared<kit::ViewController>());
        auto menu = QMBRContactMenuViewController::init();
        menu->setDmMode(dmMode);
        if (dmMode) menu->setDmViewController(receiver);
        else menu->setPostViewController(receiver);
        // The menu gets a navigation controller of its own, so pickers are pushed there and not on
        // nav. Once the whole menu is closed, nav has no presented controller left.
        nav->presentViewController(kit::NavigationController::initWithRootViewController(menu), false);
        settle();
        return menu;
    }
    // Returns null when no picker came up, so callers have to assert the result before using it.
    std::shared_ptr<QMBRContactsViewController> choose(QMBRContactMenuViewController& menu, int64_t row) {
        menu.tableView()->userSelectRowAtIndexPath({0, row});
        settle();
        auto picker = std::dynamic_pointer_cast<QMBRContactsViewController>(menu.navigationController()->topViewController());
        // Waits for exactly three users, so it suits only tests that serve a page of three names.
        // It has to be EXPECT, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(picker && waitFor([&] { return picker->users().size() == 3 && !picker->isLoading(); }));
        return picker;
    }
    // A bar button as the window shows it.
    std::shared_ptr<kit::Button> barButton(const std::string& title) { return kit::testing::findButton(*window, title); }
};

TEST_F(ContactsMenuStack, FollowFridayIsFinishedOnTheBarAndAPickOrDoneClosesTheWholeMenu) {
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"b", "a", "c"}, "0")), true);
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value("#FF"), "ffText");

    // Follow Friday from the menu: the bar's item reads "Done", beside the refresh item.
    auto menu = presentMenu(false);
    auto picker = choose(*menu, 2);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->ffMode());
    auto done = barButton("Done");
    auto refresh = barButton("Reload Contacts");
    ASSERT_TRUE(done && refresh);
    // The positions compared next mean something only if both buttons lie in the same parent view.
    EXPECT_EQ(done->superview(), refresh->superview());
    EXPECT_LT(done->frame().maxX(), refresh->frame().minX());
    EXPECT_EQ(done->accessibilityLabel(), "Done");
    // Coming back on screen (something shown over it and gone) leaves the selection running.
    auto stack = std::dynamic_pointer_cast<kit::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(stack);
    // Any plain screen will do; it makes the picker leave and come back without being closed.
    stack->pushViewController(std::make_shared<kit::ViewController>(), false);
    settle();
    stack->popViewControllerAnimated(false);
    settle();
    ASSERT_EQ(stack->topViewController(), picker);
    EXPECT_TRUE(picker->ffMode());
    // Being covered must not count as finishing: no text may have been handed over yet.
    EXPECT_TRUE(receiver->calls.empty());
    // Marks c and then a, since the rows are sorted as a, b, c.
    picker->tableView()->userSelectRowAtIndexPath({0, 2});
    picker->tableView()->userSelectRowAtIndexPath({0, 0});
    ASSERT_TRUE(kit::testing::tap(*done));
    settle();
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(receiver->calls[0], std::make_tuple(std::string("#FF @a @c"), std::string(), false));
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the menu went with the picker";

    // A pick from the following list.
    receiver->calls.clear();
    // In message mode the pick hands back the bare name: row 1 is "b", without the "@".
    menu = presentMenu(true);
    picker = choose(*menu, 0);
    ASSERT_TRUE(picker);
    picker->tableView()->userSelectRowAtIndexPath({0, 1});
    settle();
    ASSERT_EQ(receiver->calls.size(), 1u);
    EXPECT_EQ(std::get<0>(receiver->calls[0]), "b");
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Cancel closes the menu and tells nobody.
    receiver->calls.clear();
    // No picker is opened this time, so Cancel is pressed on the menu's own bar.
    menu = presentMenu(false);
    auto cancel = barButton("Cancel");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(kit::testing::tap(*cancel));
    settle();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(receiver->calls.empty());
}

// While Follow Friday selection runs, the picker's bar carries the prompt above its title and the
// list starts below the taller bar; leaving the selection takes both back.
TEST_F(ContactsMenuStack, FollowFridayPromptShowsAboveTheTitleWhileSelecting) {
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"b", "a", "c"}, "0")), true);
    auto menu = presentMenu(false);
    auto picker = choose(*menu, 2);
    ASSERT_TRUE(picker && picker->ffMode());
    auto stack = picker->navigationController();
    ASSERT_TRUE(stack);
    auto bar = stack->navigationBar();
    auto prompt = bar->promptLabel();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), "Select contacts for Follow Friday");
    EXPECT_FALSE(prompt->isHidden());
    EXPECT_LE(prompt->frame().maxY(), bar->titleLabel()->frame().minY());
    // The bar grows by the prompt's height, and the list's view has to start at that same sum or
    // the prompt would cover its top.
    const double tall = kit::NavigationBar::kHeight + kit::NavigationBar::kPromptHeight;
    EXPECT_EQ(bar->frame().height(), tall);
    EXPECT_EQ(picker->view()->frame().minY(), tall);

    // Unlike ffAction, which hands over the set text even with nobody marked, this leaves the
    // selection without telling the receiver.
    picker->doneButtonPushed();
    settle();
    EXPECT_FALSE(picker->ffMode());
    // The label is gone rather than hidden, and the search by text that follows finds no other
    // copy of it in the bar.
    EXPECT_EQ(bar->promptLabel(), nullptr);
    EXPECT_EQ(kit::testing::findLabel(*bar, "Select contacts for Follow Friday"), nullptr);
    EXPECT_EQ(bar->frame().height(), kit::NavigationBar::kHeight);
    EXPECT_EQ(picker->view()->frame().minY(), kit::NavigationBar::kHeight);
    EXPECT_TRUE(receiver->calls.empty());
}

// The "#FF" item is on the bar only where the answer may be a tweet: a Follow Friday text handed to
// a message recipient's field or to the conversation list would open nonsense.
TEST_F(ContactsMenuStack, FollowFridayItemOnlyWhereTheAnswerIsATweet) {
    signedIn.server.route("GET", "/1.1/friends/list.json", Reply::json(usersPage({"b", "a", "c"}, "0")), true);
    signedIn.server.route("GET", "/1.1/users/search.json", Reply::json("[" + userJson({.screenName = "zed"}) + "]"), true);
    struct Case {
        const char* name;
        int32_t displayType;
        // These two are set apart because either one alone is enough to take the item away.
        bool dmMode, toMessages, offered;
    };
    for (const Case& c : {Case{"following for compose", QMBRContactsViewController::Following, false, false, true},
                          Case{"search for compose", QMBRContactsViewController::Search, false, false, true},
                          Case{"recipient for compose", QMBRContactsViewController::Following, true, false, false},
                          Case{"search for the messages", QMBRContactsViewController::Search, false, true, false}}) {
        SCOPED_TRACE(c.name);
        auto picker = QMBRContactsViewController::init();
        picker->setDisplayType(c.displayType);
        picker->setSearchKeyword("z");
        picker->setDmMode(c.dmMode);
        picker->setIsModal(false);
        if (c.toMessages) picker->setDmViewController(receiver);
        else picker->setPostViewController(receiver);
        show(picker);
        // The list must be filled and loading over, so that the bar is looked at in its final
        // state.
        ASSERT_TRUE(waitFor([&] { return !picker->users().empty() && !picker->isLoading(); }));
        auto ff = barButton("#FF");
        EXPECT_EQ(ff != nullptr, c.offered);
        // Present in each case, which shows that the bar was drawn and that a missing "#FF" was
        // left out on purpose.
        EXPECT_TRUE(barButton("Reload Contacts"));
        // Called directly, past the button: where the item is not offered, the action itself has
        // to refuse and leave the mode off.
        picker->ffAction();
        EXPECT_EQ(picker->ffMode(), c.offered);
        settleNetwork();
    }
}

}  // namespace
