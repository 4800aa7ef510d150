// The mute filters screen and the new filter screen against a real database in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "kit/foundation/Sqlite.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRDatabase.h"
#include "net/QMBRTwitterClient.h"
#include "settings/QMBRFilterCreateViewController.h"
#include "settings/QMBRFilterViewController.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

// Filled by position in storedRows, so the order of these fields, of the columns in its SELECT and
// of its push_back must change together. An empty expires stands for NULL, a filter without an
// end.
struct StoredRow {
    std::string accountid, title, user, appsource;
    std::optional<double> expires;
    int64_t position, casesensitive, wholeword, regex;
};

// Reads through a connection of its own, so it reports what is in the file and not what a screen
// holds in memory. A database that cannot be opened or queried gives an empty list, the same as an
// empty table. The order by id puts the latest filter at the back.
std::vector<StoredRow> storedRows() {
    std::vector<StoredRow> rows;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return rows;
    auto st = db->prepare(
        "SELECT accountid, title, user, appsource, expires, searchposition, casesensitive, wholeword, regex "
        "FROM globalfilter ORDER BY id");
    while (st && st->step() == kit::sqlite::Statement::Step::Row) {
        rows.push_back({st->text(0), st->text(1), st->text(2), st->text(3),
                        st->isNull(4) ? std::nullopt : std::optional<double>(st->real(4)), st->int64(5), st->int64(6),
                        st->int64(7), st->int64(8)});
    }
    return rows;
}

}  // namespace

class FilterScreens : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The fraction is there on purpose: the expiry stored later must be counted from the whole
        // second 1'700'000'000.
        clock.setNow(1'700'000'000.4);
        // This id has to turn up as the accountid of a stored filter.
        defaults().setObject(kit::Value(std::string("7")), "accountId");
        // The database has to be in place before its filter table can be checked.
        QMBRDatabase::createEditableCopyOfDatabaseIfNeeded();
        ASSERT_TRUE(QMBRDatabase::checkFilterTableExists());
        // The observer captures this fixture, so the token that keeps it registered is a member
        // and TearDown drops it before the base class cleans up.
        token = kit::NotificationCenter::defaultCenter().addObserver(this, "addFilter", [this](const kit::Notification& n) {
            // Posted only once the row is in the table.
            rowsWhenPosted = storedRows().size();
            posted.push_back(n.userInfo.dictionary().at("filter").getObject<QMBRFilter>());
        });
    }
    void TearDown() override {
        token = {};
        SettingsTest::TearDown();
    }
    // Opens the filters screen, taps "Add new filter" and the kind, and returns the new filter screen.
    std::shared_ptr<QMBRFilterCreateViewController> openCreate(const std::string& kind) {
        // Each call builds a new filters screen and shows it in place of the last, so after
        // several calls the member is the newest one. Earlier filters are still listed because
        // they come from the database.
        filters = std::make_shared<QMBRFilterViewController>();
        show(filters);
        auto table = filters->tableView();
        // The row that adds a filter is the last of section 0, so its index is the count less one:
        // 0 in an empty table, 2 after two filters.
        table->userSelectRowAtIndexPath({0, table->numberOfRowsInSection(0) - 1});
        // EXPECT rather than ASSERT, since googletest's fatal assertions need a function that
        // returns void. A failure shows up as a null or wrong screen, which callers assert.
        EXPECT_TRUE(kit::testing::chooseAlertAction(*window, kind));
        clock.advance(0);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<QMBRFilterCreateViewController>(nav->topViewController());
    }

    std::shared_ptr<QMBRFilterViewController> filters;
    std::vector<std::shared_ptr<QMBRFilter>> posted;
    // Counted inside the observer, at the moment of the notification. A value of 1 after the first
    // filter proves that the row was written before it was announced.
    size_t rowsWhenPosted = 0;
    kit::Token token;
};

TEST_F(FilterScreens, KeywordFilterIsStoredThenAnnouncedAndListed) {
    auto create = openCreate("Keyword or Phrase");
    ASSERT_TRUE(create);
    // The keyboard is up for the text as soon as the screen shows.
    EXPECT_TRUE(create->wordEntry()->isFirstResponder());
    EXPECT_EQ(create->title(), "Keyword Filter");
    EXPECT_EQ(create->wordEntry()->placeholder(), "Word(s) or phrase to mute");
    create->wordEntry()->setText("spoiler");
    // The same method serves both menus, told apart by the title: the first choice ends up as
    // position 1, the second as the expiry.
    create->chooseTitle("Start of Tweet");
    create->chooseTitle("1 Month");
    EXPECT_EQ(create->expirySelect()->currentTitle(), "Duration: 1 Month");
    create->regularExpression()->setOn(true);
    // Called by hand after the switch is set, as a tap would do. A regular expression rules out
    // whole word matching, so that switch is disabled and the row stores regex 1 and wholeword 0.
    create->changeRegExp();
    EXPECT_FALSE(create->wholeWord()->isEnabled());
    // True means that the filter was stored and announced. The return to the filters screen needs
    // the clock to run, hence the step after it.
    ASSERT_TRUE(create->doneButton());
    clock.advance(0);

    auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].accountid, "7");
    EXPECT_EQ(rows[0].title, "spoiler");
    // One month counts as 2629743 seconds, about 30.44 days, so the stored value is 1702629743
    // exactly.
    EXPECT_EQ(rows[0].expires, std::optional<double>(1'700'000'000 + 2629743));
    EXPECT_EQ(rows[0].position, 1);
    EXPECT_EQ(rows[0].regex, 1);
    EXPECT_EQ(rows[0].wholeword, 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(rowsWhenPosted, 1u);
    EXPECT_EQ(posted[0]->statusText(), std::optional<std::string>("spoiler"));

    // Back on the filters screen the row is listed and the readers see the rule.
    EXPECT_EQ(nav->topViewController(), filters);
    window->layoutIfNeeded();
    ASSERT_EQ(filters->filter().size(), 1u);
    EXPECT_EQ(filters->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "spoiler");
    // Goes past the screen to the list the client uses, which must hold the new rule without a
    // restart.
    EXPECT_EQ(QMBRTwitterClient::getFilterArray().size(), 1u);
}

TEST_F(FilterScreens, UserAndSourceFiltersStoreCleanedTextForever) {
    struct Case { std::string kind, typed, user, appsource, title; };
    // Both leading at signs are dropped from the user name, while the space inside the source name
    // is kept. The last field is the title of the screen, not the title column.
    for (const Case& c : {Case{"Mute User", "@@bob", "bob", "", "User Filter"},
                          Case{"Mute App Source", "Spam App", "", "Spam App", "App Source Filter"}}) {
        auto create = openCreate(c.kind);
        ASSERT_TRUE(create);
        EXPECT_EQ(create->title(), c.title);
        EXPECT_FALSE(create->regularExpression()->isEnabled());
        EXPECT_EQ(create->expirySelect()->currentTitle(), "Duration: Forever");
        create->wordEntry()->setText(c.typed);
        ASSERT_TRUE(create->doneButton());
        if (!c.user.empty()) {
            // The cleaned name is also put back into the text field, so "@@bob" now reads "bob"
            // there.
            EXPECT_EQ(create->wordEntry()->text(), c.user);
        }
        auto rows = storedRows();
        ASSERT_FALSE(rows.empty());
        // The table keeps the filter of the round before, so only the newest row is checked.
        EXPECT_EQ(rows.back().user, c.user);
        EXPECT_EQ(rows.back().appsource, c.appsource);
        EXPECT_FALSE(rows.back().expires);
        EXPECT_EQ(rows.back().regex, 0);
    }
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(FilterScreens, EachRowShowsThePictureOfItsFiltersKind) {
    struct Kind { const char *menu, *typed, *shown, *image; };
    const Kind kinds[] = {{"Keyword or Phrase", "spoiler", "spoiler", "filter_word.png"},
                          {"Mute User", "bob", "@bob", "filter_user.png"},
                          {"Mute App Source", "Spam App", "Spam App", "filter_source.png"}};
    for (const Kind& k : kinds) {
        auto create = openCreate(k.menu);
        ASSERT_TRUE(create);
        create->wordEntry()->setText(k.typed);
        ASSERT_TRUE(create->doneButton());
        clock.advance(0);
    }
    window->layoutIfNeeded();
    auto table = filters->tableView();
    // Three filters and the row that adds one.
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    // Keyed by the text on screen, so the test does not depend on the order in which the filters
    // are listed.
    std::map<std::string, std::shared_ptr<kit::Image>> shown;
    for (int64_t row = 0; row < 3; ++row) {
        auto cell = filters->tableViewCellForRowAtIndexPath(*table, {0, row});
        shown[cell->textLabel()->text()] = cell->imageView()->image();
    }
    for (const Kind& k : kinds) {
        ASSERT_TRUE(shown.contains(k.shown)) << k.shown;
        // Checked before the comparison, because two missing pictures would also be equal.
        EXPECT_TRUE(shown[k.shown]) << k.shown;
        // Compares pointers, so it holds only while imageNamed hands out the same object for the
        // same name.
        EXPECT_EQ(shown[k.shown], kit::imageNamed(k.image)) << k.shown;
    }
    // The row that adds a filter has no picture, also when its cell was a filter's before.
    EXPECT_FALSE(filters->tableViewCellForRowAtIndexPath(*table, {0, 3})->imageView()->image());
}

TEST_F(FilterScreens, EmptyTextAndUnwritableDatabaseShowErrorPostNothingAndStay) {
    auto create = openCreate("Keyword or Phrase");
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->doneButton());
    // The first alert is closed, so that the one found later can only come from the second
    // attempt.
    EXPECT_TRUE(kit::testing::chooseAlertAction(*window, "OK"));
    clock.advance(0);

    // The file has to go first, as a folder cannot be created over it. With a folder at that path
    // the database cannot be opened, even by a user who may write anywhere.
    std::filesystem::remove(QMBRDatabase::path());
    std::filesystem::create_directory(QMBRDatabase::path());  // a folder where the file should be
    create->wordEntry()->setText("word");
    EXPECT_FALSE(create->doneButton());
    auto alert = kit::testing::presentedAlert(*window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Error");
    // Covers both attempts: neither the empty text nor the failed write may announce a filter.
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(nav->topViewController(), create);
}

TEST_F(FilterScreens, DeleteRemovesStoredRowAndSwitchesWriteTheirKeys) {
    ASSERT_TRUE(openCreate("Keyword or Phrase"));
    std::static_pointer_cast<QMBRFilterCreateViewController>(nav->topViewController())->wordEntry()->setText("a");
    std::static_pointer_cast<QMBRFilterCreateViewController>(nav->topViewController())->doneButton();
    clock.advance(0);
    window->layoutIfNeeded();
    auto table = filters->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(filters->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "Expires: Never");
    // Row 1 adds a filter and is not one, so it must not offer deletion.
    EXPECT_EQ(filters->tableViewEditingStyleForRowAtIndexPath(*table, {0, 1}), kit::TableViewCellEditingStyle::None);
    // Calls the table's delete step directly in place of a swipe. It has to remove the stored row
    // and the visible one together, or the two would disagree.
    filters->tableViewCommitEditingStyleForRowAtIndexPath(*table, kit::TableViewCellEditingStyle::Delete, {0, 0});
    EXPECT_TRUE(storedRows().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);

    const std::pair<kit::IndexPath, std::string> switches[] = {
        {{1, 0}, "useFilter"}, {{1, 1}, "filterHome"}, {{1, 2}, "filterMention"}, {{1, 3}, "filterList"},
        {{1, 4}, "filterDM"},  {{2, 0}, "blockRetweets"}, {{2, 1}, "blockDefaultAvatars"}};
    for (const auto& [path, key] : switches) {
        auto sw = std::dynamic_pointer_cast<kit::Switch>(table->cellForRowAtIndexPath(path)->accessoryView());
        ASSERT_TRUE(sw) << key;
        // The two snapshots must match once the switch's own key is left out, so a switch that
        // writes a second key fails. Switches turned on in earlier rounds are in both. One tap
        // must give true, so each one has to start off.
        auto before = defaults().dictionaryRepresentation();
        ASSERT_TRUE(kit::testing::tap(*sw)) << key;
        auto after = defaults().dictionaryRepresentation();
        EXPECT_TRUE(defaults().boolForKey(key)) << key;
        after.erase(key);
        before.erase(key);
        EXPECT_EQ(before, after) << key;
    }
}

TEST_F(FilterScreens, TitlesWithoutADetailLineSitInTheMiddleOfTheirRow) {
    auto create = openCreate("Mute User");
    ASSERT_TRUE(create);
    create->wordEntry()->setText("bob");
    ASSERT_TRUE(create->doneButton());
    clock.advance(0);
    window->layoutIfNeeded();
    auto table = filters->tableView();
    // The middle is measured from the top of the view that holds the label, so it can be set
    // against half the height of the cell's content view.
    auto middleOf = [](const std::shared_ptr<kit::View>& v) { return v->frame().origin.y + v->frame().height() / 2; };
    // One row of each section: the row that adds a filter, the "useFilter" switch and the
    // "blockDefaultAvatars" switch.
    for (const kit::IndexPath& p : {kit::IndexPath{0, 1}, kit::IndexPath{1, 0}, kit::IndexPath{2, 1}}) {
        auto cell = table->cellForRowAtIndexPath(p);
        ASSERT_TRUE(cell);
        // The label has its final frame only after the cell is laid out. The half point of
        // tolerance allows for rounding.
        cell->layoutIfNeeded();
        EXPECT_NEAR(middleOf(cell->textLabel()), cell->contentView()->bounds().height() / 2, 0.5) << p.section << "," << p.row;
    }
    // A filter row keeps its title above its detail line.
    auto filterRow = table->cellForRowAtIndexPath({0, 0});
    filterRow->layoutIfNeeded();
    // Vertical positions grow downwards, so the smaller middle is the higher line.
    EXPECT_LT(middleOf(filterRow->textLabel()), middleOf(filterRow->detailTextLabel()));
}
