// The search screens against the in-process sandbox: people found as user rows with their avatars,
// moments as cover cards with their pictures, the search tab's pull and Command-F, and the results
// screen's options button, field and saved-search read position.
#include <gtest/gtest.h>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/TableView.h"
#include "model/QMBRUser.h"
#include "net/QMBRSavedSearches.h"
#include "net/QMBRTimeline.h"
#include "people/QMBRUserCell.h"
#include "search/QMBRLargeCoverImageCell.h"
#include "search/QMBRMoment.h"
#include "search/QMBRMomentsViewController.h"
#include "search/QMBRSearchMenuViewController.h"
#include "search/QMBRSearchViewController.h"
#include "search/QMBRUserSearchViewController.h"
#include "tests/search/SearchSandboxFixture.h"
#include "tools/sandbox/Faults.h"

namespace searchsandbox {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The theme is stored first and the shared colours are then built anew from a fresh instance.
// Tests call this before they create the screen that should appear in the new theme.
void useTheme(QMBRColors::Theme theme) {
    kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
    QMBRColors::resetInstance();
    QMBRColors::instance().setupColors();
}

// ---- People ----

class UserSearchAgainstSandbox : public SearchSandboxTest {
protected:
    // The query is set before the screen is shown, and the end of paging marks the answer as
    // handled. The wait uses EXPECT because ASSERT cannot be used in a function that returns a
    // value. A second call in one test replaces the earlier navigation controller and window.
    std::shared_ptr<QMBRUserSearchViewController> shown(const std::string& query) {
        auto screen = QMBRUserSearchViewController::init();
        screen->setQuery(query);
        show(screen);
        EXPECT_TRUE(until([&] { return !screen->paging(); }));
        return screen;
    }
    // Null when there is no cell for the row or when it is of another type, so callers check the
    // result before using it.
    std::shared_ptr<QMBRUserCell> row(QMBRUserSearchViewController& screen, int64_t r) {
        return std::dynamic_pointer_cast<QMBRUserCell>(screen.tableView()->cellForRowAtIndexPath({0, r}));
    }
    // The default icon counts as not shown: a row passes only once its own picture has taken the
    // placeholder's place.
    bool avatarShown(QMBRUserSearchViewController& screen, int64_t r) {
        auto cell = row(screen, r);
        return cell && cell->iconView()->image() && cell->iconView()->image() != QMBRIconRepository::defaultIcon();
    }
};

TEST_F(UserSearchAgainstSandbox, FirstPageShowsUserRowsInReplyOrderWithAvatarsAndOpensTheTappedUser) {
    auto screen = shown("a");
    // The expected names come from the sandbox's own table: the letter in either name column,
    // ordered by id, cut at 20. The test therefore follows the seed instead of a fixed list of
    // names.
    const Rows expected = store().rows(
        "SELECT screen_name FROM users WHERE screen_name LIKE '%a%' OR name LIKE '%a%' ORDER BY id LIMIT 20");
    // A full 20 matches are needed, both for the row count below and for indexing the expected
    // names by row.
    ASSERT_EQ(expected.size(), 20u) << "the seed has more than a page of matches";
    auto& table = *screen->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 20);
    const auto visible = table.indexPathsForVisibleRows();
    ASSERT_GE(visible.size(), 4u);
    // Only the visible rows are compared, each with the expected name at its own row number. Row 0
    // must be even, row 1 odd, and so on.
    for (const auto& path : visible) {
        SCOPED_TRACE(path.row);
        auto cell = row(*screen, path.row);
        ASSERT_TRUE(cell) << "each row is a user row";
        EXPECT_EQ(cell->user()->screen_name(), expected[size_t(path.row)][0]);
        EXPECT_EQ(cell->isEven(), path.row % 2 == 0);
        EXPECT_EQ(cell->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // Takes the screen as a parameter so that the light and the dark screen share one check. The
    // visible rows are looked up again at each poll, so cells replaced meanwhile are judged as
    // they are now.
    auto allAvatars = [&](QMBRUserSearchViewController& s) {
        for (const auto& path : s.tableView()->indexPathsForVisibleRows())
            if (!avatarShown(s, path.row)) return false;
        return true;
    };
    // Avatars are downloaded apart from the user list, so the end of paging does not mean that
    // they are in.
    EXPECT_TRUE(until([&] { return allAvatars(*screen); }));
    screenshot("user-search-light.png");

    // Row 2 must open the third expected user, which ties the tap to the row order checked above.
    table.userSelectRowAtIndexPath({0, 2});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "profile");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["screen_name"].toString(), expected[2][0]);

    // The theme changes before a second screen is built, so that screen is created with the dark
    // colours.
    useTheme(QMBRColors::Dark);
    auto dark = shown("a");
    EXPECT_TRUE(until([&] { return allAvatars(*dark); }));
    screenshot("user-search-dark.png");
}

TEST_F(UserSearchAgainstSandbox, NoMatchShowsAnEmptyTable) {
    // The helper has already waited for the answer, so the empty list below is the result of the
    // search and not the state before it.
    auto screen = shown("nobody-is-called-this");
    EXPECT_TRUE(screen->users().empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
}

// ---- Moments ----

class MomentsAgainstSandbox : public SearchSandboxTest {
protected:
    // Returns once the first load is over, whether it brought cards or not; the tests check the
    // number of moments themselves where they need some.
    std::shared_ptr<QMBRMomentsViewController> shown() {
        auto screen = QMBRMomentsViewController::init();
        show(screen);
        EXPECT_TRUE(until([&] { return !screen->isRefreshing(); }));
        return screen;
    }
    // Null when the row has no cell or holds another kind of cell.
    std::shared_ptr<QMBRLargeCoverImageCell> card(QMBRMomentsViewController& screen, int64_t r) {
        return std::dynamic_pointer_cast<QMBRLargeCoverImageCell>(screen.tableView()->cellForRowAtIndexPath({0, r}));
    }
};

TEST_F(MomentsAgainstSandbox, CardsShowThePageInOrderWithTheirCoverPictures) {
    auto screen = shown();
    // The sandbox's trends for woeid 1, in rank order, are the yardstick: one moment is expected
    // for each, with the trend's name as its title.
    const Rows trends = store().rows("SELECT name FROM trends WHERE woeid = 1 ORDER BY rank");
    // Two are needed because the tap further down goes to row 1.
    ASSERT_GE(trends.size(), 2u);
    ASSERT_EQ(screen->moments().size(), trends.size());
    auto& table = *screen->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), int64_t(trends.size()));

    auto first = card(*screen, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title()->text(), trends[0][0]);
    EXPECT_EQ(first->subtitle()->text(), "Trending Worldwide");
    // The page's texts come trimmed at both ends.
    std::string about = "What people say about " + trends[0][0];
    while (!about.empty() && about.back() == ' ') about.pop_back();
    EXPECT_EQ(first->descriptionView()->text(), about);
    // The row holds the picture, the category line and the description with room below it.
    const double descriptionHeight =
        QMBRLargeCoverImageCell::descriptionHeight(first->descriptionView()->text(), table.bounds().size.width);
    EXPECT_GT(descriptionHeight, 0);
    // The fixed parts add 395 to the row and 25 to the description view. A description 40 high
    // thus gives a row of 435 and a description view of 65.
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({0, 0}).height(), descriptionHeight + 395);
    EXPECT_DOUBLE_EQ(first->descriptionView()->frame().height(), descriptionHeight + 25);
    // The card spans the list.
    EXPECT_DOUBLE_EQ(first->thumbnail()->frame().width(), table.bounds().size.width);
    // The title sits on the lower edge of the picture.
    const auto& title = *first->title();
    EXPECT_GT(title.contentSize().height, 0);
    // A negative offset pushes the text down by the free space above it. With bounds 100 high and
    // text 30 high the offset is -70, so the last line ends at the lower edge.
    EXPECT_DOUBLE_EQ(title.contentOffset().y, -(title.bounds().height() - title.contentSize().height));

    ASSERT_TRUE(until([&] { return first->thumbnail()->image() != nullptr; })) << "the cover picture loads";
    // The preview size the page names, not the large picture.
    EXPECT_EQ(first->thumbnail()->image()->size().width, 680);
    screenshot("moments-light.png");

    // The second card is tapped, so an address built from the first moment would fail the check on
    // its id.
    table.userSelectRowAtIndexPath({0, 1});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    const std::string url = CorvanaScreenFactory::opened().back().params["url"].toString();
    EXPECT_TRUE(url.ends_with("/i/moments/" + *screen->moments()[1]->momentId)) << url;

    useTheme(QMBRColors::Dark);
    auto dark = shown();
    // A new screen has new cells, so the picture has to be awaited again on this card.
    auto darkCard = card(*dark, 0);
    ASSERT_TRUE(darkCard);
    EXPECT_TRUE(until([&] { return darkCard->thumbnail()->image() != nullptr; }));
    screenshot("moments-dark.png");
}

// One card is given two moments in a row without the loop turning in between, as happens when a
// row is reused while its picture is still on the way.
TEST_F(MomentsAgainstSandbox, ACardReusedBeforeItsPictureCameKeepsItsNewMomentsPicture) {
    auto screen = shown();
    ASSERT_GE(screen->moments().size(), 2u);
    auto cell = QMBRLargeCoverImageCell::initWithFrame({0, 0, 1024, 44});
    cell->updateByMoment(screen->moments()[0]);
    auto bare = std::make_shared<QMBRMoment>();
    bare->title = "No picture";
    cell->updateByMoment(bare);
    // The first moment's picture arrives (from memory now or the sandbox later) and must not land.
    auto other = QMBRLargeCoverImageCell::initWithFrame({0, 0, 1024, 44});
    other->updateByMoment(screen->moments()[0]);
    // The second card wants the same picture, so its arrival shows that the picture could have
    // reached the first card too. Checking the first card before this wait would prove little.
    ASSERT_TRUE(until([&] { return other->thumbnail()->image() != nullptr; }));
    EXPECT_EQ(cell->thumbnail()->image(), nullptr);
    EXPECT_EQ(cell->title()->text(), "No picture");
}

// The fault is added after the first load, so the cards come from a good answer and only the pull
// meets the 503. It applies once.
TEST_F(MomentsAgainstSandbox, APullWhenThePageFailsEndsRefreshingAndKeepsTheCards) {
    auto screen = shown();
    const size_t count = screen->moments().size();
    ASSERT_GT(count, 0u);
    sandbox::Fault unavailable;
    unavailable.method = "GET";
    unavailable.path = "/i/moments";
    unavailable.status = 503;
    unavailable.times = 1;
    server().faults().add(unavailable);
    ASSERT_TRUE(kit::testing::drag(*screen->tableView(), {500, 200}, {500, 400}, 8, true));
    // Checked before the loop turns again, so the refresh must have begun with the pull itself and
    // not with the answer.
    EXPECT_TRUE(screen->isRefreshing());
    ASSERT_TRUE(until([&] { return !screen->isRefreshing(); }));
    // The failed answer must neither clear the moments nor leave the table out of step with them,
    // so both counts are compared with the one taken before the pull.
    EXPECT_EQ(screen->moments().size(), count);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), int64_t(count));
    EXPECT_TRUE(server().faults().list().empty()) << "the pull asked for the page";
}

// Follows the control from rest through the pull to the answer. The screen and the control each
// report their own refreshing state, and both have to end.
TEST_F(MomentsAgainstSandbox, APullShowsTheSpinnerUntilThePageIsBack) {
    auto screen = shown();
    auto control = screen->refreshControl();
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isRefreshing());
    ASSERT_TRUE(kit::testing::drag(*screen->tableView(), {500, 200}, {500, 400}, 8, true));
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_TRUE(control->spinner()->isAnimating());
    ASSERT_TRUE(until([&] { return !screen->isRefreshing(); }));
    EXPECT_FALSE(control->isRefreshing());
    // The room made for the spinner has to be given back: no top inset remains and the list is not
    // left pulled below its top.
    EXPECT_EQ(screen->tableView()->contentInset().top, 0);
    EXPECT_GE(screen->tableView()->contentOffset().y, 0);
}

// Needs no sandbox, since it sets the texts on moments directly and reads back what the card makes
// of them.
TEST(LargeCoverImageCellTexts, EntitiesReadAsCharactersAndTheSubtitleLineJoinsWhatThePageGave) {
    struct Case {
        std::optional<std::string> category, context;
        std::string line;
    };
    // A space is put in only between two parts that have text. A missing part leaves none, and
    // neither does an empty one: "Rock &amp; roll" with "" gives "Rock & roll" without a trailing
    // space. Entities are turned into characters on the way.
    const Case cases[] = {
        {"Weather", "Today", "Weather Today"},
        {std::nullopt, "Today", "Today"},
        {"Weather", std::nullopt, "Weather"},
        {std::nullopt, std::nullopt, ""},
        {"Rock &amp; roll", "", "Rock & roll"},
    };
    for (const auto& c : cases) {
        QMBRMoment m;
        m.subtitle = c.category;
        m.context = c.context;
        EXPECT_EQ(QMBRLargeCoverImageCell::subtitleLine(m), c.line);
    }
    // The same decoding is checked on the card's own title and description, which do not go
    // through the subtitle line.
    auto cell = QMBRLargeCoverImageCell::initWithFrame({0, 0, 1024, 44});
    auto m = std::make_shared<QMBRMoment>();
    m->title = "Rain &amp; shine";
    m->description = "Umbrellas &lt;everywhere&gt;";
    cell->updateByMoment(m);
    EXPECT_EQ(cell->title()->text(), "Rain & shine");
    EXPECT_EQ(cell->descriptionView()->text(), "Umbrellas <everywhere>");
    EXPECT_EQ(cell->thumbnail()->image(), nullptr) << "a moment without a picture shows its texts only";
}

// ---- The search tab ----

class SearchTabAgainstSandbox : public SearchSandboxTest {
protected:
    // The list may not exist yet, and that counts as no rows.
    size_t savedSearchRows(QMBRSearchMenuViewController& menu) {
        return menu.bookmarks() ? menu.bookmarks()->size() : 0;
    }
    // Drags 200 points down the list. A failed ASSERT in a helper ends the helper only, so the
    // test records the failure and carries on after the call.
    void pull(QMBRSearchMenuViewController& menu) {
        auto& table = *menu.tableView();
        ASSERT_TRUE(kit::testing::drag(table, {500, 200}, {500, 400}, 8, true));
    }
};

TEST_F(SearchTabAgainstSandbox, APullFetchesTheSavedSearchesAgainOnceTheyAreDue) {
    auto menu = QMBRSearchMenuViewController::init();
    show(menu);
    ASSERT_TRUE(allIdle());
    ASSERT_EQ(savedSearchRows(*menu), 3u);
    // Written straight into the store, so the screen can learn of the fourth search only by
    // fetching the list again.
    store().exec("INSERT INTO saved_searches(user_id, query, created_at) VALUES(?, ?, ?)",
                 {alice, std::string("pulled words"), 0.0});

    // A short drag is a scroll, not a pull.
    ASSERT_TRUE(kit::testing::drag(*menu->tableView(), {500, 200}, {500, 230}, 4, true));
    EXPECT_FALSE(menu->isRefreshing());

    // Pulled again within the 600 s: the list is not asked for again.
    pull(*menu);
    // Holds at once if the pull started nothing, and otherwise waits for it to finish.
    ASSERT_TRUE(until([&] { return !menu->isRefreshing(); }));
    ASSERT_TRUE(allIdle());
    // Still 3 although the store now has 4, which shows that the early pull did not fetch the
    // list.
    EXPECT_EQ(savedSearchRows(*menu), 3u);

    // One second past the interval on the virtual clock, so the list falls due without any real
    // waiting.
    clock.advance(QMBRSearchMenuViewController::kReloadInterval + 1);
    pull(*menu);
    EXPECT_TRUE(menu->isRefreshing());
    ASSERT_TRUE(until([&] { return !menu->isRefreshing(); }));
    ASSERT_EQ(savedSearchRows(*menu), 4u);
    // The new search comes last, after the three that were there before.
    EXPECT_EQ(menu->bookmarks()->back()->query(), "pulled words");
}

TEST_F(SearchTabAgainstSandbox, ThePullsSpinnerTurnsUntilTheListsAreBackAndNotOverTheCompletionList) {
    auto menu = QMBRSearchMenuViewController::init();
    show(menu);
    ASSERT_TRUE(allIdle());
    auto control = menu->refreshControl();
    ASSERT_TRUE(control);
    // Makes the lists due, so that the pull has something to fetch and the spinner has something
    // to wait for.
    clock.advance(QMBRSearchMenuViewController::kReloadInterval + 1);
    pull(*menu);
    EXPECT_TRUE(control->isRefreshing());
    ASSERT_TRUE(until([&] { return !menu->isRefreshing(); }));
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(menu->tableView()->contentInset().top, 0);

    // Over the completion list a pull refreshes nothing.
    menu->searchField()->setText("pul");
    // The test reports the change of text itself after setting it, and the next line makes sure
    // that the completion list is really up before the pull.
    menu->searchTextChanged();
    ASSERT_TRUE(menu->isShowingCompletion());
    // The lists are due once more, so a pull that refreshes nothing can only be held back by the
    // completion list and not by the interval.
    clock.advance(QMBRSearchMenuViewController::kReloadInterval + 1);
    pull(*menu);
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_FALSE(menu->isRefreshing());
    // Back from the completion list, pulls work again.
    menu->searchField()->setText("");
    // The field is emptied and gives up the focus before the change is reported, and the
    // completion list must then be gone.
    menu->searchField()->resignFirstResponder();
    menu->searchTextChanged();
    ASSERT_FALSE(menu->isShowingCompletion());
    // The clock needs no further move: it went past the interval before the ignored pull, and
    // nothing has been fetched since.
    pull(*menu);
    EXPECT_TRUE(control->isRefreshing());
    ASSERT_TRUE(until([&] { return !menu->isRefreshing(); }));
}

TEST_F(SearchTabAgainstSandbox, CommandFPutsTheFocusIntoTheSearchField) {
    auto menu = QMBRSearchMenuViewController::init();
    show(menu);
    ASSERT_TRUE(allIdle());
    // Scrolls away from the top first, so the last check proves that the command brings the list
    // back.
    menu->tableView()->setContentOffset({0, 300});
    bool offered = false;
    // The command must be listed with its key, its modifier and its title together; a match on the
    // key alone is not enough.
    for (const auto& k : window->availableKeyCommands())
        offered = offered || (k.input == "f" && k.modifierFlags == kit::KeyModifierCommand && k.discoverabilityTitle == "Run Search");
    EXPECT_TRUE(offered);
    EXPECT_TRUE(window->handleKeyCommand("f", kit::KeyModifierCommand));
    EXPECT_TRUE(menu->searchField()->isFirstResponder());
    // The top of the list lies at minus the inset: with no inset that is offset 0.
    EXPECT_EQ(menu->tableView()->contentOffset().y, -menu->tableView()->contentInset().top) << "the field is in view";
}

// ---- Results ----

class SearchResultsAgainstSandbox : public SearchSandboxTest {
protected:
    // One of alice's saved searches: id and query.
    std::vector<std::string> savedSearch() {
        // Ordered by id, so the same search is picked on each run. An empty result means alice has
        // none, and the caller asserts against that.
        auto rows = store().rows("SELECT id, query FROM saved_searches WHERE user_id = ? ORDER BY id LIMIT 1", {alice});
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    // No value means that no position is stored for the collection, which differs from a stored
    // empty text.
    std::optional<std::string> position(const std::string& collection) {
        auto rows = store().rows(
            "SELECT value FROM service_state WHERE service = 'positions' AND user_id = ? AND key = ?", {alice, collection});
        if (rows.empty()) return std::nullopt;
        return rows[0][0];
    }
    // Looks for the collection's name anywhere in the path or the body of the recorded requests.
    // The caller compares a count taken before with one taken after, not with a fixed number.
    int64_t positionRequests(const std::string& collection) {
        return store().scalar("SELECT COUNT(*) FROM recorded WHERE path LIKE '%' || ? || '%' OR body LIKE '%' || ? || '%'",
                              {collection, collection});
    }
};

TEST_F(SearchResultsAgainstSandbox, TheOptionsButtonStandsAloneAndCommandFFocusesTheSearchTwitterField) {
    auto screen = QMBRSearchViewController::init();
    // The phrase is passed before the screen is shown, so the first load already has it.
    screen->passSearchPhrase("coffee");
    show(screen);
    ASSERT_TRUE(allIdle());
    // The size is asserted before the first item is read. A failure there ends only this lambda,
    // not the test.
    auto checkBar = [&] {
        const auto items = screen->navigationItem().rightBarButtonItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], screen->saveButton());
        EXPECT_EQ(items[0]->title(), "Options");
        EXPECT_TRUE(items[0]->image());
    };
    checkBar();
    // Shown again after a screen above it went: still the one button.
    nav->pushViewController(QMBRUserSearchViewController::init(), false);
    settle();
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(allIdle());
    checkBar();

    EXPECT_TRUE(window->handleKeyCommand("f", kit::KeyModifierCommand));
    EXPECT_TRUE(screen->searchField()->isFirstResponder());
    // The field stays the list's header; no search among the shown rows takes its place.
    auto header = screen->tableView()->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(screen->searchField()->superview(), header);
    EXPECT_EQ(screen->searchField()->placeholder(), "Search Twitter");
    EXPECT_FALSE(screen->searchBar());

    // Sends the button's action directly and then reads the sheet from the window. The titles are
    // compared as a whole list, so their order counts as well.
    screen->saveButton()->sendAction();
    auto sheet = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Search", "Tweet Search Result", "Mute Search Result",
                                                "Filter Results", "Cancel"}));
}

TEST_F(SearchResultsAgainstSandbox, ASavedSearchReadsItsPositionAndSendsItBackOnlyWithASyncService) {
    const auto saved = savedSearch();
    ASSERT_FALSE(saved.empty());
    // For a saved search with id 7 the collection is "searches.7".
    const std::string collection = "searches." + saved[0];
    // Runs the same steps without a sync service (0) and with one (1). Each round sets up its own
    // state and clears it at the end.
    for (int64_t syncType : {0, 1}) {
        SCOPED_TRACE(syncType);
        kit::UserDefaults::standardUserDefaults().setInteger(syncType, "syncType");
        // Puts the position back to 1234 in each round, so a value left by an earlier one cannot
        // pass for this round's result.
        store().exec("INSERT OR REPLACE INTO service_state(service, user_id, key, value) VALUES('positions', ?, ?, ?)",
                     {alice, collection, std::string("1234")});
        // Counted before the screen exists, so requests made while it loads are included in the
        // comparison.
        const int64_t before = positionRequests(collection);
        auto screen = QMBRSearchViewController::initWithSavedSearch(saved[0]);
        screen->passSearchPhrase(saved[1]);
        EXPECT_EQ(screen->syncCollection(), collection);
        show(screen);
        ASSERT_TRUE(allIdle());
        // Also guards the line that reads the latest id: value_or evaluates its argument even when
        // a scroll position exists, so the timeline must not be empty.
        ASSERT_GT(screen->timeline()->count(), 0) << "the saved search finds tweets";
        // The last load of a saved search is kept under its own key.
        EXPECT_FALSE(kit::UserDefaults::standardUserDefaults()
                         .objectForKey("lastReload-savedsearch-" + saved[0] + "-1")
                         .isNull());
        const auto reading = screen->statusIdAtScrollPosition().value_or(*screen->timeline()->latestStatusId());
        if (syncType == 1) {
            EXPECT_EQ(screen->timeline()->remoteSyncId(), 1234) << "the service's position was read";
            EXPECT_TRUE(screen->implementsUpdateSyncAndDisplay());
            // A while after a scroll: the position is sent and the marker moves to the reading row.
            screen->updateSyncAndDisplay();
            ASSERT_TRUE(allIdle());
            EXPECT_EQ(position(collection), reading);
            EXPECT_EQ(std::to_string(screen->timeline()->remoteSyncId()), reading);
            EXPECT_EQ(std::to_string(screen->timeline()->lastSyncId()), reading);
            // Overwrites the position just sent, so the check after leaving can pass only if it is
            // sent a second time.
            store().exec("UPDATE service_state SET value = '1' WHERE service = 'positions' AND user_id = ? AND key = ?",
                         {alice, collection});
        }
        screen->viewWillDisappear(false);
        ASSERT_TRUE(allIdle());
        if (syncType == 0) {
            // Covers the whole round: neither loading nor leaving may mention the collection, the
            // timeline has no remote position, and the stored 1234 stays as it was.
            EXPECT_EQ(positionRequests(collection), before);
            EXPECT_EQ(screen->timeline()->remoteSyncId(), 0);
            EXPECT_EQ(position(collection), "1234");
        } else {
            EXPECT_EQ(position(collection), reading) << "leaving the screen sends the position";
        }
        window->setRootViewController(nullptr);
        // Without this the next round would find the key of this one, and its check for a kept
        // reload would pass without a load.
        kit::UserDefaults::standardUserDefaults().removeObjectForKey("lastReload-savedsearch-" + saved[0] + "-1");
    }
}

TEST_F(SearchResultsAgainstSandbox, AnOrdinarySearchAsksForNoPosition) {
    // The sync service is switched on, so the absence of requests below comes from the kind of
    // search and not from the setting.
    kit::UserDefaults::standardUserDefaults().setInteger(1, "syncType");
    // Matches any saved-search collection, since an ordinary search has no id to look for.
    const int64_t before = store().scalar("SELECT COUNT(*) FROM recorded WHERE path LIKE '%searches.%'");
    auto screen = QMBRSearchViewController::init();
    screen->passSearchPhrase("coffee");
    EXPECT_EQ(screen->syncCollection(), "");
    show(screen);
    ASSERT_TRUE(allIdle());
    // Leaving is the moment at which a saved search sends its position, so it is tried here too
    // before counting again.
    screen->viewWillDisappear(false);
    ASSERT_TRUE(allIdle());
    EXPECT_EQ(store().scalar("SELECT COUNT(*) FROM recorded WHERE path LIKE '%searches.%'"), before);
}

}  // namespace
}  // namespace searchsandbox
