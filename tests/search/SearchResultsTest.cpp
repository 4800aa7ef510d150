// The tweet search screen against a fake Twitter: the exact search/tweets.json requests per filter and
// paging step, the options that save and mute a phrase, and the typed phrase that turns a saved search
// into an ordinary one.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/ui/NavigationController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "model/windowOverlay.h"
#include "search/QMBRSearchViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// Runs one results screen at a time as account "1". shown() opens it and waits for the first page,
// and the tests then compare searches(), the list of search requests in the order they were sent.
class SearchResults : public TimelineScreenTest {
protected:
    SearchResults() {
        kit::RunLoop::main().attachToCurrentThread();
        // The database file has to be in place before its filter table can be checked; the mute
        // tests write to that table.
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        QMBRDatabase::checkFilterTableExists();
        // Every search gets the same page, with ids from 345 down to 321. That makes 345 - 321 + 1
        // = 25 rows, and 345 is the id later loads send as since_id.
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":)" + pageJson(345, 321) + "}"), true);
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("1")), "accountId");
    }
    ~SearchResults() override { CorvanaScreenFactory::reset(); }

    // The parameters stay in the order of the query string, so whole lists can be compared, and
    // tests that need only the phrase read it at index 1.
    std::vector<Params> searches() const {
        std::vector<Params> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == "/1.1/search/tweets.json") out.push_back(r.queryParams());
        return out;
    }
    // n is the total since the server started, not the number of new requests. The second wait
    // lets the timeline finish with the reply, so its rows can be counted. It asks the screen for
    // its timeline on each look, since a new search can replace it.
    bool waitForSearches(size_t n) {
        return waitFor([&] { return searches().size() >= n; }) && waitFor([&] { return !screen->timeline()->isClientActive(); });
    }
    // The phrase is passed before the screen is shown, so the first appearance already searches
    // for it. Counting from the requests made before lets one test call this more than once. An
    // empty phrase sends nothing, so there is nothing to wait for.
    std::shared_ptr<QMBRSearchViewController> shown(const std::string& phrase) {
        screen = QMBRSearchViewController::init();
        screen->passSearchPhrase(phrase);
        const size_t before = searches().size();
        show(screen);
        // Every test starts from the first page shown, with no request left in flight.
        if (!phrase.empty()) {
            EXPECT_TRUE(waitForSearches(before + 1));
        }
        return screen;
    }
    // Read from the configuration, so the expected count follows the setting.
    static std::string pageSize() { return std::to_string(QMBRConfiguration::fetchCount()); }

    std::shared_ptr<QMBRSearchViewController> screen;
};

// Two kinds of request are told apart. A new search sends the phrase and filter with the
// configured page size. A load through the hook asks for 100, names an id, and adds
// "exclude:retweets" because blockRetweets is on.
TEST_F(SearchResults, RequestsFollowTheFilterAndThePagingStep) {
    kit::UserDefaults::standardUserDefaults().setBool(true, "blockRetweets");
    shown("corvana app");
    ASSERT_TRUE(waitForSearches(1));
    // Only the new search goes out on the first appearance, not the discarded timeline's load.
    ASSERT_EQ(searches().size(), 1u);
    EXPECT_EQ(searches()[0], (Params{{"result_type", "recent"}, {"q", "corvana app"}, {"count", pageSize()}, {"tweet_mode", "extended"}}));
    EXPECT_EQ(screen->timeline()->count(), 25);

    screen->actionSheetClickedButton("Photos");
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(searches()[1], (Params{{"result_type", "recent"}, {"q", "corvana app filter:images"}, {"count", pageSize()}, {"tweet_mode", "extended"}}));

    // The timeline's own loads go through the hook, which leaves retweets out.
    screen->timelineRequestForPageSince_id(*screen->timeline(), 0, "345");
    ASSERT_TRUE(waitForSearches(3));
    EXPECT_EQ(searches()[2], (Params{{"result_type", "recent"}, {"q", "corvana app filter:images exclude:retweets"},
                                     {"count", "100"}, {"since_id", "345"}, {"tweet_mode", "extended"}}));
    screen->timelineRequestForPageSince_id(*screen->timeline(), 3, "301");
    ASSERT_TRUE(waitForSearches(4));
    EXPECT_EQ(searches()[3], (Params{{"result_type", "recent"}, {"q", "corvana app filter:images exclude:retweets"},
                                     {"count", "100"}, {"max_id", "301"}, {"tweet_mode", "extended"}}));

    screen->actionSheetClickedButton("All");
    // "All" takes the filter words off again, so the phrase goes out as it was typed.
    ASSERT_TRUE(waitForSearches(5));
    EXPECT_EQ(searches()[4][1], (std::pair<std::string, std::string>{"q", "corvana app"}));
}

TEST_F(SearchResults, APullAsksForTheNewestPageAgainWhileAnAutomaticLoadAsksForWhatIsNewer) {
    shown("corvana app");
    // The pull must start from a timeline that is already filled; with no rows, asking for the
    // newest page would prove nothing.
    ASSERT_GE(screen->timeline()->count(), QMBRTimelineViewController::kPageRows);
    screen->pulldownRefresh();
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(searches()[1], (Params{{"result_type", "recent"}, {"q", "corvana app"}, {"count", pageSize()}, {"tweet_mode", "extended"}}));
    // The timeline's own load (once one is due) still only asks for what came since its newest row.
    screen->timeline()->removeLastReloadTime();
    screen->timeline()->getTimelineWithPage(0, true);
    ASSERT_TRUE(waitForSearches(3));
    EXPECT_EQ(searches()[2], (Params{{"result_type", "recent"}, {"q", "corvana app"}, {"count", "100"}, {"since_id", "345"}, {"tweet_mode", "extended"}}));
}

// Tries the three ways a request could start: the first appearance, a pull and the timeline's
// hook.
TEST_F(SearchResults, EmptyPhraseSendsNothing) {
    shown("");
    screen->pulldownRefresh();
    screen->timelineRequestForPageSince_id(*screen->timeline(), 0, "");
    settle();
    signedIn.server.route("GET", "/1.1/ping", Reply::json("{}"));
    EXPECT_TRUE(searches().empty());
    EXPECT_EQ(screen->timeline()->count(), 0);
}

TEST_F(SearchResults, SavedSearchKeepsItsRowsWhenFilteredUntilATypedPhrase) {
    screen = QMBRSearchViewController::initWithSavedSearch("77");
    screen->passSearchPhrase("saved words");
    show(screen);
    ASSERT_TRUE(waitForSearches(1));
    // The saved search's own load: through the hook, no new timeline.
    EXPECT_EQ(searches()[0][1].second, "saved words");
    const auto timelineBefore = screen->timeline();
    // On a saved search the filter is only remembered: the same timeline stays and no request goes
    // out. settle() gives a request the chance to show itself before the count is checked.
    screen->actionSheetClickedButton("Videos");
    settle();
    EXPECT_EQ(screen->timeline(), timelineBefore);
    EXPECT_EQ(searches().size(), 1u);
    EXPECT_EQ(screen->filter(), "filter:videos");

    screen->searchField()->setText("typed");
    screen->textFieldShouldReturn(*screen->searchField());
    // Return with a typed phrase clears the saved id and starts a new timeline. The filter chosen
    // earlier now takes effect, so "typed" is sent as "typed filter:videos".
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_TRUE(screen->savedSearchId().empty());
    EXPECT_EQ(searches()[1][1].second, "typed filter:videos");
    EXPECT_NE(screen->timeline(), timelineBefore);
}

// Here account "1" is written into the name like any other, unlike in the archive of the list
// itself, where it is left out.
TEST_F(SearchResults, SavedSearchTimelineIsArchivedUnderAccountAndId) {
    EXPECT_EQ(QMBRSearchViewController::savedSearchArchiveName("1", "77"), "1_savedsearch_77.plist");
    EXPECT_EQ(QMBRSearchViewController::savedSearchArchiveName("9", "5"), "9_savedsearch_5.plist");
}

TEST_F(SearchResults, SaveSearchPostsTheBarePhraseAndHidesTheOverlay) {
    signedIn.server.route("POST", "/1.1/saved_searches/create.json", Reply::json(R"({"id":5,"id_str":"5","query":"x","name":"x"})"), true);
    shown("cats");
    ASSERT_TRUE(waitForSearches(1));
    // A filter is set first on purpose: the results now come from "cats filter:images", yet the
    // saved query must be "cats".
    screen->actionSheetClickedButton("Photos");
    ASSERT_TRUE(waitForSearches(2));
    screen->actionSheetClickedButton("Save Search");
    // Checked straight after the tap, before the reply is waited for; the overlay goes once the
    // save has ended.
    EXPECT_FALSE(screen->overlay()->overlayView()->isHidden());
    EXPECT_EQ(screen->overlay()->textView()->text(), "Saving search...");
    ASSERT_TRUE(waitFor([&] { return screen->overlay()->overlayView()->isHidden(); }));
    std::vector<RecordedRequest> posts;
    for (const auto& r : signedIn.server.requests())
        if (r.method == "POST") posts.push_back(r);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/1.1/saved_searches/create.json");
    EXPECT_EQ(posts[0].formParams(), (Params{{"query", "cats"}}));
}

// The phrase and a blank go into the composer: the whole text when nothing was being written,
// after the unsent text otherwise (which is kept, not replaced).
TEST_F(SearchResults, TweetSearchResultAddsThePhraseAndABlankToTheTextBeingWritten) {
    shown("#corvana");
    // With the makers installed the factory builds the real composer, which the checks below look
    // into.
    corvanaInstallScreenMakers();
    for (const auto& [draft, expected] : {std::pair<std::string, std::string>{"", "#corvana "},
                                          std::pair<std::string, std::string>{"Reading about ", "Reading about #corvana "}}) {
        SCOPED_TRACE(draft);
        // The text being written lives in a shared object, so each pass sets its own start: ""
        // becomes "#corvana ", and "Reading about " becomes "Reading about #corvana ".
        QMBRTwitterPost::shardInstance()->updateText(draft);
        screen->actionSheetClickedButton("Tweet Search Result");
        ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
        const auto& opened = CorvanaScreenFactory::opened().back();
        EXPECT_EQ(opened.kind, "compose");
        // The factory's record holds the screen weakly, so lock() gives null once the screen is
        // gone. The composer sits inside a navigation controller, hence the second cast.
        auto made = std::dynamic_pointer_cast<kit::NavigationController>(opened.screen.lock());
        ASSERT_TRUE(made);
        auto composer = std::dynamic_pointer_cast<QMBRTweetPostViewController>(made->topViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), expected);
        EXPECT_EQ(composer->title(), "Compose") << "a reply to no tweet is a new tweet";
        // Closes the composer so that the next pass opens its own.
        QMBRTweetPostViewController::dismiss();
    }
}

// Editing the search field shows "Cancel" beside it; Cancel empties the field and keeps the results.
TEST_F(SearchResults, SearchFieldCancelEmptiesTheFieldAndKeepsTheResults) {
    shown("cats");
    ASSERT_TRUE(waitForSearches(1));
    auto field = screen->searchField();
    auto cancel = screen->searchCancelButton();
    ASSERT_TRUE(field && cancel);
    EXPECT_TRUE(cancel->isHidden());
    field->becomeFirstResponder();
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_LE(field->frame().maxX(), cancel->frame().minX()) << "the field makes room for the button";
    // The row count is taken before the tap and compared after it; a missing timeline counts as 0
    // both times.
    const size_t rows = screen->timeline() ? size_t(screen->timeline()->count()) : 0;
    ASSERT_TRUE(kit::testing::tap(*cancel));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(cancel->isHidden());
    EXPECT_EQ(screen->timeline() ? size_t(screen->timeline()->count()) : 0, rows);
}

// The keys in "on" are switched on after all five have been cleared; the two flags are the values
// expected once the phrase is muted.
struct MuteCase {
    std::vector<const char*> on;
    bool useFilterAfter;
    bool homeAfter;
};

TEST_F(SearchResults, MuteStoresTheFilterThenSaysSoAndTurnsOnFilteringOnlyWhenAllScopesWereOff) {
    // With every scope off, muting turns on useFilter, as the new filter would otherwise apply
    // nowhere. With filterHome already on, the user's choice stands and useFilter stays off.
    for (const MuteCase& c : {MuteCase{{}, true, false}, MuteCase{{"filterHome"}, false, true}}) {
        auto& d = kit::UserDefaults::standardUserDefaults();
        for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"}) d.setBool(false, key);
        for (const char* key : c.on) d.setBool(true, key);
        shown("spoilers");
        std::vector<std::string> announced;
        // The token is declared after the vector its callback writes to, so it is destroyed first
        // at the end of the pass.
        auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "addFilter", [&](const kit::Notification& n) {
            announced.push_back(n.userInfo.dictionary().at("filter").getObject<QMBRFilter>()->statusText().value_or(""));
        });
        ASSERT_TRUE(screen->muteSearchResult());
        EXPECT_EQ(announced, std::vector<std::string>{"spoilers"});
        EXPECT_EQ(d.boolForKey("useFilter"), c.useFilterAfter);
        EXPECT_EQ(d.boolForKey("filterHome"), c.homeAfter);
        auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Mute Search Keyword");
        // The alert is closed before the next pass shows a new screen.
        alert->chooseAction("OK");
        settle();
    }
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    ASSERT_TRUE(db);
    // Read through a separate connection, in the order of insertion: each pass has added one row
    // for account "1".
    auto st = db->prepare("SELECT accountid, title FROM globalfilter ORDER BY rowid");
    ASSERT_TRUE(st);
    int rows = 0;
    while (st->step() == kit::sqlite::Statement::Step::Row) {
        EXPECT_EQ(st->text(0), "1");
        EXPECT_EQ(st->text(1), "spoilers");
        ++rows;
    }
    // The checks in the loop would all pass on an empty table, so the number of rows is checked as
    // well.
    EXPECT_EQ(rows, 2);
}

// The options menu and the filter sheet it leads to, tapped as a user would: each entry runs its own
// action, and the filter sheet comes only once the menu has had time to go.
TEST_F(SearchResults, EveryMenuEntryRunsItsOwnAction) {
    shown("cats");
    // Gives an empty list when no alert is up, so a menu that failed to appear shows as a mismatch
    // and not as a crash.
    auto sheetTitles = [&] {
        std::vector<std::string> out;
        if (auto a = kit::testing::presentedAlert(*window))
            for (const auto& action : a->actions()) out.push_back(action.title);
        return out;
    };
    screen->saveButtonAction();
    EXPECT_EQ(sheetTitles(),
              (std::vector<std::string>{"Save Search", "Tweet Search Result", "Mute Search Result", "Filter Results", "Cancel"}));
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Mute Search Result"));
    settle();
    auto muted = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->title(), "Mute Search Keyword");
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
    EXPECT_EQ(screen->filter(), "");

    // "All" comes last, when the filter is still "filter:verified", so the empty result shows that
    // it was cleared and not that it was never set.
    const struct {
        const char* entry;
        const char* filter;
    } filters[] = {{"Photos", "filter:images"},   {"Videos", "filter:videos"}, {"News", "filter:news"},
                   {"Links", "filter:links"},     {"Replies", "filter:replies"}, {"Verified", "filter:verified"},
                   {"All", ""}};
    for (const auto& c : filters) {
        SCOPED_TRACE(c.entry);
        screen->saveButtonAction();
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Filter Results"));
        // Nothing is up right after the choice; the sheet comes only when the clock has moved on,
        // and half a second is enough.
        EXPECT_FALSE(kit::testing::presentedAlert(*window));
        clock.advance(0.5);
        EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"All", "Photos", "Videos", "News", "Links", "Replies",
                                                           "Verified", "Cancel"}));
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, c.entry));
        EXPECT_EQ(screen->filter(), c.filter);
        // Each choice starts a load, which has to end before the next entry is tried.
        ASSERT_TRUE(waitFor([&] { return !screen->timeline()->isClientActive(); }));
    }
}

TEST_F(SearchResults, MuteThatCannotBeStoredShowsAnErrorAndAnnouncesNothing) {
    shown("spoilers");
    // A database without the filter table: the insert fails.
    {
        // The inner block closes this connection before the mute runs, so the insert fails for
        // want of the table and not because of a second open handle.
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("DROP TABLE globalfilter"));
    }
    int announced = 0;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(this, "addFilter", [&](const kit::Notification&) { ++announced; });
    // When the insert fails nothing else may happen: no notification, no alert saying that the
    // phrase is muted, and useFilter unchanged. The user sees one error toast.
    EXPECT_FALSE(screen->muteSearchResult());
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(screen->presentedViewController());
    ASSERT_EQ(toasts->errors.size(), 1u);
    EXPECT_FALSE(kit::UserDefaults::standardUserDefaults().boolForKey("useFilter"));
}

}  // namespace
}  // namespace corvana::testing
