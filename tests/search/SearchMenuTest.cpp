// The search tab: saved searches from the account's archive, then from the service under the 600 s
// rule on the virtual clock; deletion; the completion rows of each scope; Return by scope.
#include <gtest/gtest.h>

#include <future>

#include "services/CorvanaScreenFactory.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/location/LocationManager.h"
#include "kit/ui/SegmentedControl.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "net/QMBRSavedSearches.h"
#include "search/QMBRNearbyListViewController.h"
#include "search/QMBRSearchCompleteTableViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRTopTweets.h"
#include "search/QMBRSearchViewController.h"
#include "search/QMBRUserSearchViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

// The query doubles as the name, so a list compared through names() is compared by its queries
// too.
std::shared_ptr<QMBRSavedSearches> saved(const std::string& sid, const std::string& query) {
    auto s = std::make_shared<QMBRSavedSearches>();
    s->setSid(sid);
    s->setName(query);
    s->setQuery(query);
    return s;
}

// A list that has not arrived yet and an empty one both come out as an empty vector. A test that
// must tell them apart looks at the optional itself, as FailedListEmptiesTheRowsButKeepsTheArchive
// does.
std::vector<std::string> names(const std::optional<std::vector<std::shared_ptr<QMBRSavedSearches>>>& list) {
    std::vector<std::string> out;
    if (list)
        for (const auto& s : *list) out.push_back(s->name());
    return out;
}

// The constructor prepares account "7" and a two-row service list but shows nothing. A test first
// sets its own routes, archive or location script and then calls showMenu(), because the tab asks
// for its list as soon as it appears. A later route for the same path takes the place of the
// constructor's.
class SearchMenu : public TimelineScreenTest {
protected:
    SearchMenu() {
        kit::RunLoop::main().attachToCurrentThread();
        QMBRSavedSearches::registerArchiveClass();
        // An id other than "1" makes the archive name carry the account, so the tests here work on
        // "7-savesearches.plist"; archivePath() repeats the same "7" and has to change with it.
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("7")), "accountId");
        // The server outlives the fixture's own members, so the reply is held by the route itself.
        signedIn.server.route("GET", "/1.1/saved_searches/list.json",
                              Reply::json(R"([{"id":11,"id_str":"11","name":"cats","query":"cats"},{"id":12,"id_str":"12","name":"dogs","query":"dogs"}])"),
                              true);
    }
    // This body runs before the fixture's members and the base class go, so the menu, the window
    // and the server can still be used while the waits run.
    ~SearchMenu() override {
        // Requests the screens started end before the server goes: a client in flight holds its screen.
        waitFor([] {
            // Both counts must be zero in the same look. Type 0 is the one the saved search
            // requests are counted under, as the waits in the tests show.
            auto& pool = QMBRHttpClientPool::sharedInstance();
            return pool.activeClientCountWithType(0) == 0 && pool.activeClientCountWithType(4) == 0;
        });
        // And the popular tweets' lookup the tab starts with its first position.
        waitFor([&] { return !menu || !menu->topTweets() || !menu->topTweets()->isLoading(); });
        // A test that never calls showMenu(), such as the one on archive names, has no window
        // here.
        if (window) window->setRootViewController(nullptr);
        CorvanaScreenFactory::reset();
        // The location script is shared by the whole process. Left in place, the fix set by the
        // nearby test would still be there for the tests that run after it.
        kit::ScriptedLocationManager::setScript({});
        kit::ScriptedLocationManager::resetInstances();
    }
    // Counts every list request since the server started, so the expected numbers are totals for
    // the test and include the one from the first appearance. Each comparison adds 0 or 1.
    size_t listRequests() const {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests()) n += r.path == "/1.1/saved_searches/list.json";
        return n;
    }
    // Builds a new screen on each call and lets go of the one before. The list request may still
    // be unanswered on return, so callers wait on bookmarks() before they look at rows. The menu
    // is the root of the navigation controller, which lets tests read an opened screen as
    // topViewController().
    void showMenu() {
        menu = QMBRSearchMenuViewController::init();
        nav = kit::NavigationController::initWithRootViewController(menu);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Away to a pushed screen and back, as the user does.
    void reappear() {
        // Both moves are made without animation and each is settled on its own, so the menu has
        // really gone before it comes back and its second appearance counts as a new one.
        nav->pushViewController(kit::ViewController::make(), false);
        settle();
        nav->popViewControllerAnimated(false);
        settle();
    }
    // The same directory and name the screen uses for account "7". Tests write here before the
    // screen exists to give it an old list, and read here afterwards to see what it stored.
    std::string archivePath() const {
        return QMBRCache::createArchiverCacheDirectory() + QMBRSearchMenuViewController::savedSearchesArchiveName("7");
    }

    std::shared_ptr<QMBRSearchMenuViewController> menu;
};

// Account "1" keeps the bare file name; "7" is put in front with a dash.
TEST_F(SearchMenu, ArchiveNamesCarryTheAccountExceptTheFirst) {
    EXPECT_EQ(QMBRSearchMenuViewController::savedSearchesArchiveName("1"), "savesearches.plist");
    EXPECT_EQ(QMBRSearchMenuViewController::savedSearchesArchiveName("7"), "7-savesearches.plist");
}

// The compose button and the discovery rows and "Who to Follow" each carry their picture: the shape of its resource, in
// dark grey on the light theme and white on the dark one.
TEST_F(SearchMenu, DiscoveryRowsCarryTheirPicturesInkedForTheTheme) {
    // Each pair is a section and row with the resource expected there. The person picture appears
    // twice, at row 3 of section 1 and at row 0 of section 2.
    const std::pair<kit::IndexPath, const char*> rows[] = {{{1, 0}, "1664-lightning-bolt"}, {{1, 1}, "1666-line-chart"},
                                                           {{1, 2}, "1597-map-location"},   {{1, 3}, "1577-male"},
                                                           {{2, 0}, "1577-male"}};
    // Whole ARGB values, so they are compared only with pixels that are fully opaque.
    const std::pair<int64_t, uint32_t> themes[] = {{QMBRColors::Light, kit::Color::gray(0.3).argb()},
                                                   {QMBRColors::Dark, kit::Color::whiteColor().argb()}};
    for (const auto& [theme, ink] : themes) {
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        // The theme is stored first and the shared colours dropped after it, so the instance made
        // next reads the new value. The screen comes last, since its pictures are inked with those
        // colours.
        QMBRColors::resetInstance();
        showMenu();
        // The compose button on the bar shows its picture too.
        const auto compose = menu->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(compose);
        EXPECT_EQ(compose->image(), kit::imageNamed("1512-compose"));
        // An empty title shows that the button is drawn from its image and has not fallen back to
        // text.
        EXPECT_EQ(compose->displayTitle(), "");
        for (const auto& [path, name] : rows) {
            SCOPED_TRACE(std::string(name) + " theme " + std::to_string(theme));
            auto cell = menu->tableViewCellForRowAtIndexPath(*menu->tableView(), path);
            ASSERT_TRUE(cell);
            const auto shown = cell->imageView()->image();
            const auto file = kit::imageNamed(name);
            ASSERT_TRUE(shown);
            ASSERT_TRUE(file);
            // The sizes are fatal checks because the loops below read both images with the file's
            // width and height; a smaller shown image would be read outside its bounds.
            ASSERT_EQ(shown->pixelWidth(), file->pixelWidth());
            ASSERT_EQ(shown->pixelHeight(), file->pixelHeight());
            // Mismatches are counted and checked once after the loops, so a wrong picture gives
            // one failure for its row and not one for each pixel.
            int inked = 0, otherShape = 0, otherInk = 0;
            for (int y = 0; y < file->pixelHeight(); ++y)
                for (int x = 0; x < file->pixelWidth(); ++x) {
                    // The top eight bits are the alpha. The shape is right when alpha agrees with
                    // the file at every pixel, whatever the colour.
                    const uint32_t px = shown->pixelAt(x, y);
                    otherShape += (px >> 24) != (file->pixelAt(x, y) >> 24);
                    // Colour is judged on opaque pixels only; the partly transparent ones along
                    // the edges are checked for alpha alone.
                    if ((px >> 24) == 0xff) {
                        otherInk += px != ink;
                        ++inked;
                    }
                }
            EXPECT_EQ(otherShape, 0);
            EXPECT_EQ(otherInk, 0);
            // Without this a fully transparent picture would pass: it has no opaque pixel that
            // could have the wrong ink.
            EXPECT_GT(inked, 0);
        }
        // The next pass replaces the menu, and the destructor waits only for the last one, so this
        // screen's lookup has to end here.
        waitFor([&] { return !menu->topTweets() || !menu->topTweets()->isLoading(); });
    }
}

TEST_F(SearchMenu, ArchivedListShowsFirstThenTheServiceListReplacesItAndIsStored) {
    // The archive is written before any screen exists. It has one entry where the service has two,
    // so the number of rows tells which source is showing.
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector{saved("1", "old")}, archivePath()));
    // This screen is never put in a window, which lets the archive step be seen alone: no list at
    // first, then exactly what loadArchive() read from disk.
    auto fresh = QMBRSearchMenuViewController::init();
    EXPECT_FALSE(fresh->bookmarks());  // the spinner row
    fresh->loadArchive();
    EXPECT_EQ(names(fresh->bookmarks()), std::vector<std::string>{"old"});
    showMenu();
    // Waiting for two rows skips the moment when the archived "old" is still on show.
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 2; }));
    EXPECT_EQ(names(menu->bookmarks()), (std::vector<std::string>{"cats", "dogs"}));
    // Read back from the file, not from the screen. The second entry must keep its own id and
    // query, "12" and "dogs", so that it can be opened or deleted after a restart.
    auto stored = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRSavedSearches>(archivePath());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1]->sid(), "12");
    EXPECT_EQ(stored[1]->query(), "dogs");
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), 2);
}

// Only the virtual clock moves time on here, so the limit can be tried on both sides without
// waiting. The first fetch is request 1; at 600 s neither coming back nor refresh() adds one, and
// at 601 s coming back makes request 2.
TEST_F(SearchMenu, ListIsFetchedAgainOnlyAfter600Seconds) {
    showMenu();
    ASSERT_TRUE(waitFor([&] { return menu->bookmarks().has_value(); }));
    EXPECT_EQ(listRequests(), 1u);
    clock.advance(600);
    reappear();
    // Asking directly is held to the same interval as an appearance.
    menu->refresh();
    settle();
    EXPECT_EQ(listRequests(), 1u);  // 600 s is not past the rule
    clock.advance(1);
    reappear();
    ASSERT_TRUE(waitFor([&] { return listRequests() == 2; }));
    // The second request has been recorded but may not be answered yet; the test lets it end
    // before it returns.
    EXPECT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
}

// A search saved from its results is in the list when the user comes back, though the list was asked
// for moments before; a save that answers once the user is back (the results screen gone) shows then.
// A refused save asks for nothing.
TEST_F(SearchMenu, ASavedSearchShowsInTheListWithoutWaitingOutTheInterval) {
    // The clock is never moved in this test, so any list request after the first comes from a save
    // and not from the 600 s running out. The totals go 1, 2, 3 and then stay at 3 after the
    // refused save.
    showMenu();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 2; }));
    // A fatal assertion in a lambda leaves only the lambda. That is why each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE, which ends the test as well. On return the results screen is still
    // on top of the list.
    const auto saveFromResults = [&](const std::string& phrase) {
        menu->runSearch(phrase);
        settle();
        auto results = std::dynamic_pointer_cast<QMBRSearchViewController>(nav->topViewController());
        ASSERT_TRUE(results);
        results->actionSheetClickedButton("Save Search");
    };
    const auto creates = [&] {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests()) n += r.path == "/1.1/saved_searches/create.json";
        return n;
    };
    // A recorded create request shows only that it reached the server. The pool being idle as well
    // means that the client has finished with the reply.
    const auto idle = [] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; };

    signedIn.server.route("POST", "/1.1/saved_searches/create.json",
                          Reply::json(R"({"id":13,"id_str":"13","query":"birds","name":"birds"})"), true);
    // Replaced only after the first list is on screen, so "birds" can come only from a new fetch.
    signedIn.server.route("GET", "/1.1/saved_searches/list.json",
                          Reply::json(R"([{"id":11,"id_str":"11","name":"cats","query":"cats"},)"
                                      R"({"id":12,"id_str":"12","name":"dogs","query":"dogs"},)"
                                      R"({"id":13,"id_str":"13","name":"birds","query":"birds"}])"),
                          true);
    ASSERT_NO_FATAL_FAILURE(saveFromResults("birds"));
    ASSERT_TRUE(waitFor([&] { return creates() == 1 && idle(); }));
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 3; }));
    EXPECT_EQ(names(menu->bookmarks()), (std::vector<std::string>{"cats", "dogs", "birds"}));
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), 3);
    // One request for the first appearance and one for the save.
    EXPECT_EQ(listRequests(), 2u);

    // The service answers the save only once the user is back on the list.
    std::promise<void> back;
    // The handler is given its own copy of the shared future and waits on it until set_value(). If
    // an assertion leaves the test early, the promise is destroyed unset, which also makes the
    // future ready, so the server is not left blocked when the fixture goes.
    std::shared_future<void> userBack = back.get_future().share();
    signedIn.server.route("POST", "/1.1/saved_searches/create.json", [userBack](const RecordedRequest&) {
        userBack.wait();
        return Reply::json(R"({"id":14,"id_str":"14","query":"fish","name":"fish"})");
    }, true);
    // A list with "fish" alone cannot be mistaken for the three rows already showing, so the wait
    // below ends only on the third fetch.
    signedIn.server.route("GET", "/1.1/saved_searches/list.json",
                          Reply::json(R"([{"id":14,"id_str":"14","name":"fish","query":"fish"}])"), true);
    ASSERT_NO_FATAL_FAILURE(saveFromResults("fish"));
    // The order matters: the results screen is popped and settled first and the reply is released
    // after that, so the save ends with the list already in view.
    nav->popViewControllerAnimated(false);
    settle();
    back.set_value();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()) == std::vector<std::string>{"fish"}; }));
    ASSERT_TRUE(waitFor(idle));
    EXPECT_EQ(listRequests(), 3u);

    signedIn.server.route("POST", "/1.1/saved_searches/create.json",
                          Reply::json(R"({"errors":[{"code":172,"message":"You cannot save more searches."}]})", 403), true);
    ASSERT_NO_FATAL_FAILURE(saveFromResults("owls"));
    // creates() counts all three saves of the test, so 3 means that the refused one has been sent.
    ASSERT_TRUE(waitFor([&] { return creates() == 3 && idle(); }));
    // The results screen is still on top, so this goes away from it and back to it. The pop after
    // it is what returns to the list, and neither may cause a fetch.
    reappear();
    nav->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(waitFor(idle));
    EXPECT_EQ(listRequests(), 3u);
}

TEST_F(SearchMenu, FailedListEmptiesTheRowsButKeepsTheArchive) {
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector{saved("1", "old")}, archivePath()));
    // Here the service answers with an empty array, while the archive has one search.
    signedIn.server.route("GET", "/1.1/saved_searches/list.json", Reply::json("[]"), true);
    showMenu();
    // The optional has to be filled and empty. names() would give an empty vector for a missing
    // list too, and the wait could end before the reply.
    ASSERT_TRUE(waitFor([&] { return menu->bookmarks() && menu->bookmarks()->empty(); }));
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), 0);
    // The empty answer is not written over the archive, so the old search is still there to be
    // loaded next time.
    EXPECT_EQ(kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRSavedSearches>(archivePath()).size(), 1u);
}

// The row and the archive entry are checked straight after the call, with no wait between, so
// neither depends on the reply. Only the request itself is waited for.
TEST_F(SearchMenu, DeleteSendsTheIdAndDropsTheRowAtOnce) {
    signedIn.server.route("POST", "/1.1/saved_searches/destroy/11.json", Reply::json("{}"), true);
    showMenu();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 2; }));
    menu->deleteBookmarkAtRow(0);
    EXPECT_EQ(names(menu->bookmarks()), std::vector<std::string>{"dogs"});
    EXPECT_EQ(kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRSavedSearches>(archivePath()).size(), 1u);
    // Row 0 was "cats" with id "11", and it is that id, not the row number, that goes into the
    // path.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : signedIn.server.requests())
            if (r.method == "POST" && r.path == "/1.1/saved_searches/destroy/11.json") return true;
        return false;
    }));
}

// The delete's reply is not the list's: whatever it says, the rows left and the toasts stay as they are.
TEST_F(SearchMenu, ADeleteThatFailsLeavesTheRestOfTheListAlone) {
    Reply cut = Reply::json("{}");
    // Zero bytes means the connection ends before any of the reply is sent, so the client gets no
    // status at all.
    cut.dropAfterBytes = 0;
    // The first case has status 200 with an error in its body, the second has no reply. Both must
    // leave the screen just as a delete that worked does.
    struct Case {
        const char* name;
        Reply reply;
    } cases[] = {
        {"an error at status 200", Reply::json(R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})")},
        {"a dropped connection", cut},
    };
    showMenu();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 2; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signedIn.server.route("POST", "/1.1/saved_searches/destroy/11.json", c.reply, true);
        // The pass before has taken "cats" out of both the rows and the file. Writing both
        // searches again and loading them brings row 0 back without another list request.
        ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector{saved("11", "cats"), saved("12", "dogs")}, archivePath()));
        menu->loadArchive();
        const auto before = signedIn.server.requests().size();
        menu->deleteBookmarkAtRow(0);
        // An idle pool alone would also be true before the request goes out, so the number of
        // recorded requests must have grown past the count taken before the delete.
        ASSERT_TRUE(waitFor([&] {
            return signedIn.server.requests().size() > before &&
                   QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0;
        }));
        settle();
        EXPECT_EQ(names(menu->bookmarks()), std::vector<std::string>{"dogs"});
        EXPECT_EQ(menu->tableView()->numberOfRowsInSection(0), 1);
        // The errors gather over both cases, so a toast from either one fails here.
        EXPECT_TRUE(toasts->errors.empty());
    }
}

TEST_F(SearchMenu, TappingASavedSearchOpensItsResults) {
    showMenu();
    ASSERT_TRUE(waitFor([&] { return names(menu->bookmarks()).size() == 2; }));
    // Section 0, row 1 is "dogs". The results screen must get its id "12" as well as the phrase,
    // since the id is what marks it as a saved search.
    menu->tableViewDidSelectRowAtIndexPath(*menu->tableView(), {0, 1});
    auto results = std::dynamic_pointer_cast<QMBRSearchViewController>(nav->topViewController());
    ASSERT_TRUE(results);
    EXPECT_EQ(results->savedSearchId(), "12");
    EXPECT_EQ(results->keyword(), "dogs");
}

// The text is set once and stays in the field through all three scopes. Each opened screen is
// popped before the next Return, so the top controller is the one that Return has just pushed. The
// first Return uses the scope the tab starts with.
TEST_F(SearchMenu, ReturnOpensTheScreenOfTheScope) {
    showMenu();
    menu->searchField()->setText("tea time");
    menu->searchButtonClicked();
    auto tweets = std::dynamic_pointer_cast<QMBRSearchViewController>(nav->topViewController());
    ASSERT_TRUE(tweets);
    EXPECT_EQ(tweets->keyword(), "tea time");
    nav->popViewControllerAnimated(false);

    menu->setSelectedScope(1);
    menu->searchButtonClicked();
    auto people = std::dynamic_pointer_cast<QMBRUserSearchViewController>(nav->topViewController());
    ASSERT_TRUE(people);
    EXPECT_EQ(people->query(), "tea time");
    nav->popViewControllerAnimated(false);

    menu->setSelectedScope(2);
    menu->searchButtonClicked();
    auto nearby = std::dynamic_pointer_cast<QMBRNearbyListViewController>(nav->topViewController());
    ASSERT_TRUE(nearby);
    EXPECT_EQ(nearby->searchPhrase(), "tea time");
}

// The completion rows show in the tab's own table: a scope change reloads that table, so it never
// keeps the row count of the scope before (People has five rows, Nearby one) and a scroll never asks
// for a row that is gone.
TEST_F(SearchMenu, ScopeChangeReloadsTheCompletionRowsOnScreen) {
    showMenu();
    menu->searchField()->setText("tea");
    // Called by hand after the text is set, in place of the user's typing.
    menu->searchTextChanged();
    ASSERT_TRUE(menu->isShowingCompletion());
    auto table = menu->tableView();
    struct Step {
        int64_t scope;
        int64_t rows;
        std::string first;
    };
    // The order makes the count go down from 5 to 1, up again to 5 and down to 2. A table that
    // kept its old count would be wrong in at least one of these steps.
    for (const Step& step : {Step{QMBRSearchCompleteTableViewController::People, 5, "Find \"tea\""},
                             Step{QMBRSearchCompleteTableViewController::Nearby, 1, "Search \"tea\""},
                             Step{QMBRSearchCompleteTableViewController::People, 5, "Find \"tea\""},
                             Step{QMBRSearchCompleteTableViewController::Tweets, 2, "Search \"tea\""}}) {
        menu->setSelectedScope(step.scope);
        settle();
        EXPECT_EQ(table->numberOfRowsInSection(0), step.rows) << "scope " << step.scope;
        // Asked of the table, not of the data source, so the text is that of the cell the table
        // itself gives after the reload.
        auto cell = table->cellForRowAtIndexPath({0, 0});
        ASSERT_TRUE(cell) << "scope " << step.scope;
        EXPECT_EQ(cell->textLabel()->text(), step.first) << "scope " << step.scope;
        // Every row the table counts can be drawn.
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            EXPECT_TRUE(menu->tableViewCellForRowAtIndexPath(*table, {0, row})) << "scope " << step.scope;
        }
    }
    // A row asked for after it is gone (a stale scroll) gives an empty cell, not an exception.
    EXPECT_TRUE(menu->resultsViewController()->tableViewCellForRowAtIndexPath(*table, {0, 4}));
    EXPECT_TRUE(menu->resultsViewController()->tableViewCellForRowAtIndexPath(*table, {3, 0}));
}

// ---- Completion ----

std::shared_ptr<QMBRUser> user(const std::string& screenName, const std::string& name) {
    auto u = std::make_shared<QMBRUser>();
    u->setScreen_name(screenName);
    u->setName(name);
    return u;
}

// Each section opens its own inner list before its rows are added, so a section without rows still
// shows as {} and the comparison covers the number of sections too.
std::vector<std::vector<std::string>> texts(const std::vector<QMBRSearchCompleteTableViewController::Section>& sections) {
    std::vector<std::vector<std::string>> out;
    for (const auto& s : sections) {
        out.emplace_back();
        for (const auto& r : s.rows) out.back().push_back(r.text);
    }
    return out;
}

// sectionsFor() gets all it needs as arguments, so the rows can be checked without a screen, a
// server or an account.
TEST(SearchCompletion, RowsPerScope) {
    using C = QMBRSearchCompleteTableViewController;
    const std::vector<std::shared_ptr<QMBRUser>> none;
    struct Case {
        int64_t scope;
        std::string text;
        std::vector<std::string> tags;
        std::vector<std::shared_ptr<QMBRUser>> friends;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> headers;
    };
    // The scopes treat a missing second group differently. Tweets keeps its second section without
    // tags, empty and with no header, while People has a second section only when a friend
    // matches. For People a blank in the phrase becomes an underscore in the screen name: "ann
    // lee" gives "@ann_lee", but the "Find" row keeps the text as typed.
    const std::vector<Case> cases = {
        {C::Tweets, "tea", {"cake", "scones"}, none, {{"Search \"tea\"", "#tea"}, {"#cake", "#scones"}}, {"", "Recent Hashtags"}},
        {C::Tweets, "tea", {}, none, {{"Search \"tea\"", "#tea"}, {}}, {"", ""}},
        {C::Tweets, "", {}, none, {{"Search \"\"", "#"}, {}}, {"", ""}},
        {C::People, "ann lee", {}, none,
         {{"Find \"ann lee\"", "Go to \"@ann_lee\"", "\"@ann_lee\" Recent Tweets", "\"@ann_lee\" Recent Photos & Videos",
           "\"@ann_lee\" Mentions"}},
         {""}},
        {C::People, "an", {}, {user("anna", "Anna")},
         {{"Find \"an\"", "Go to \"@an\"", "\"@an\" Recent Tweets", "\"@an\" Recent Photos & Videos", "\"@an\" Mentions"}, {"@anna"}},
         {"", "My Friends"}},
    };
    for (const auto& c : cases) {
        // The last argument is the position text, which these scopes are given empty.
        const auto sections = C::sectionsFor(c.scope, c.text, c.tags, c.friends, "");
        EXPECT_EQ(texts(sections), c.rows) << c.scope << " " << c.text;
        std::vector<std::string> headers;
        for (const auto& s : sections) headers.push_back(s.header);
        EXPECT_EQ(headers, c.headers) << c.scope << " " << c.text;
    }
}

// An empty position text means that none has been found yet and gives "Locating..."; any other
// text is put after "Near " as it stands.
TEST(SearchCompletion, NearbyRowSaysWhereItSearches) {
    using C = QMBRSearchCompleteTableViewController;
    auto before = C::sectionsFor(C::Nearby, "pub", {}, {}, "");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].rows[0].detail, "Locating...");
    auto after = C::sectionsFor(C::Nearby, "pub", {}, {}, "51.5000, -0.1200");
    EXPECT_EQ(after[0].rows[0].detail, "Near 51.5000, -0.1200");
    EXPECT_TRUE(after[0].rows[0].highlighted);
}

TEST(SearchCompletion, FriendsMatchByPrefixOfScreenNameOrNameIgnoringCaseAndAccents) {
    // "Eloise" matches by screen name despite the capital, "bob" by the name "Élodie Brun" once
    // the accent is ignored, and "el" because the whole of it equals the text. "carl" matches by
    // neither. The result keeps the order of the input.
    const std::vector<std::shared_ptr<QMBRUser>> users = {user("Eloise", "x"), user("bob", "Élodie Brun"), user("el", "E"),
                                                          user("carl", "Carl")};
    std::vector<std::string> matched;
    for (const auto& u : QMBRSearchMenuViewController::usersMatching(users, "el")) matched.push_back(u->screen_name());
    EXPECT_EQ(matched, (std::vector<std::string>{"Eloise", "bob", "el"}));
    // Shorter than the text: no match.
    EXPECT_TRUE(QMBRSearchMenuViewController::usersMatching({user("e", "e")}, "el").empty());
}

TEST_F(SearchMenu, CompletionOpensWhatItsRowSays) {
    showMenu();
    // Gives the second section of the Tweets scope its one row, which the case at section 1, row 0
    // opens.
    menu->setHashTags({"cake"});
    menu->searchField()->setText("ann lee");
    menu->searchTextChanged();
    ASSERT_TRUE(menu->isShowingCompletion());
    struct Case {
        int64_t scope, section, row;
        std::string kind;
        std::string param;
    };
    // The numbers are scope, section and row. The hashtag row keeps the blank, "#ann lee", while
    // the People rows use "ann_lee": the profile gets it without the "@", and the mentions row
    // searches for it with the "@".
    for (const Case& c : {Case{0, 0, 1, "search", "#ann lee"}, Case{0, 1, 0, "search", "#cake"},
                          Case{1, 0, 1, "profile", "ann_lee"}, Case{1, 0, 4, "search", "@ann_lee"}}) {
        menu->openCompletion(c.scope, c.section, c.row);
        auto top = nav->topViewController();
        if (c.kind == "search") {
            auto s = std::dynamic_pointer_cast<QMBRSearchViewController>(top);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->keyword(), c.param);
        } else {
            // A search screen is read from the navigation controller, but the profile is checked
            // through the factory's record of what it was asked to open. The record grows, so the
            // latest entry is at the back.
            ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
            EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, c.kind);
            EXPECT_EQ(CorvanaScreenFactory::opened().back().params.dictionary().at("screen_name").string(), c.param);
        }
        // Back to the menu, so that the next case cannot be judged by the screen this one opened.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(SearchMenu, NearbyScopeFindsThePositionForTheCompletionRow) {
    // Set before the tab is shown, so that the fix is already there whenever the screen starts to
    // look for a position.
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    showMenu();
    menu->searchField()->setText("pub");
    menu->setSelectedScope(2);
    menu->searchTextChanged();
    ASSERT_TRUE(waitFor([&] { return !menu->currentLocationa().empty(); }));
    // Latitude first, each with four decimals: 51.5 becomes "51.5000" and -0.12 becomes "-0.1200".
    EXPECT_EQ(menu->currentLocationa(), "51.5000, -0.1200");
    EXPECT_EQ(menu->resultsViewController()->sections()[0].rows[0].detail, "Near 51.5000, -0.1200");
}

}  // namespace
}  // namespace corvana::testing
