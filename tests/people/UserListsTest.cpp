// The smaller lists of people opened by kind through the screen factory: what each asks for, its
// title, and how it ends its paging.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kit/foundation/Deployment.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "people/PeopleScreens.h"
#include "people/QMBRUserFavoriteCell.h"
#include "people/QMBRUserListViewController.h"
#include "people/QMBRUserSimilarViewController.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// Signs in as "me", registers the list screens with the factory and sends the profile service's
// requests to the same local server that answers the API. One request log therefore covers both
// kinds of list, and a test can count requests without caring which service a list uses.
class PeopleLists : public PeopleScreenTest {
protected:
    void SetUp() override {
        corvanaRegisterListScreens();
        QMBRAccount::sharedInstance().setScreenName("me");
        // The override is just a host and port, so the recent lists' requests arrive at
        // signedIn.server as /profiles/follows.php and /profiles/favorites.php.
        kit::deployment::setOverride("corvana.profileBase", "http://localhost:" + std::to_string(signedIn.server.port()));
    }
    // Overrides are set through a free function, not on an object the fixture owns, so they would
    // outlive the test and leave the next one pointing at this server's port.
    void TearDown() override { kit::deployment::clearOverrides(); }
    // Returns null when the factory makes nothing for these params or makes another type of
    // screen, so callers assert on the result before using it. The network is settled before
    // returning, which means the first page has already been applied, or has failed, when the
    // caller looks.
    std::shared_ptr<QMBRUserListViewController> open(kit::Value::Dictionary params) {
        auto screen = std::dynamic_pointer_cast<QMBRUserListViewController>(
            CorvanaScreenFactory::make("users", kit::Value(std::move(params))));
        if (screen) show(screen);
        settleNetwork();
        return screen;
    }
};

// Opens each kind in turn against one server. Queries are compared as whole strings, so the order
// of the parameters counts as well as their values.
TEST_F(PeopleLists, EachKindAsksForItsListAndTitlesItself) {
    struct Case {
        std::string kind, screenName, method, path, query, title;
        bool searchBar;
    };
    const std::vector<Case> cases = {
        {"blocks", "", "GET", "/1.1/blocks/list.json", "cursor=-1", "Blocked Users", false},
        {"suggestions", "", "GET", "/1.1/users/recommendations.json",
         "pc=true&display_location=wtf-view-all-stream&algorithm=&connections=true&cursor=-1", "Suggested Users", true},
        {"similar", "ann", "GET", "/1.1/users/recommendations.json", "screen_name=ann&limit=20", "Similar to @ann", true},
        {"recentFollowers", "", "GET", "/profiles/follows.php", "screen_name=me", "Recent Followers", false},
        {"recentLikes", "", "GET", "/profiles/favorites.php", "screen_name=me", "Recently Liked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The two kinds with this prefix are served under /profiles/. They get a bare "users"
        // array with no cursor in it, and the opposite last argument to route().
        const bool recent = c.kind.starts_with("recent");
        const std::string page = recent
                                     ? R"({"users":[{"screen_name":"a","name":"A"},{"screen_name":"b","name":"B"}]})"
                                     : usersPage({"a", "b"}, "0");
        signedIn.server.route(c.method, c.path, Reply::json(page), !recent);
        // The log keeps growing through the loop, so each case counts from here: before + 1 means
        // exactly one request for opening the screen.
        const size_t before = signedIn.server.requests().size();
        auto screen = open({{"kind", kit::Value(c.kind)}, {"screen_name", kit::Value(c.screenName)}});
        ASSERT_NE(screen, nullptr);
        auto requests = signedIn.server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().path, c.path);
        EXPECT_EQ(requests.back().query, c.query);
        EXPECT_EQ(screen->title(), c.title);
        EXPECT_EQ(screen->searchBar() != nullptr, c.searchBar);
        EXPECT_EQ(screen->users().size(), 2u);
        // Every one of them has nothing more to ask for at the end.
        EXPECT_EQ(screen->currentCursor(), "0");
        // The delegate method is called directly, so the check does not depend on how tall two
        // rows are. With the cursor at "0" the scroll must leave the count at before + 1.
        screen->scrollViewDidScroll(*screen->tableView());
        settleNetwork();
        EXPECT_EQ(signedIn.server.requests().size(), before + 1);
    }
}

// Three screens are opened on the same path, with the route registered again before the second and
// third. An empty array is a valid answer and shows no alert, while an error status shows one.
TEST_F(PeopleLists, SimilarUsersFailureSaysSoAndAnEmptyReplyDoesNot) {
    signedIn.server.route("GET", "/1.1/users/recommendations.json", Reply::json("[]"), true);
    auto empty = open({{"kind", kit::Value("similar")}, {"screen_name", kit::Value("ann")}});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->presentedViewController(), nullptr);
    EXPECT_TRUE(empty->users().empty());

    signedIn.server.route("GET", "/1.1/users/recommendations.json", Reply::json("{}", 500), true);
    auto failed = open({{"kind", kit::Value("similar")}, {"screen_name", kit::Value("ann")}});
    // The cast gives null both when nothing is presented and when something other than an alert
    // is, so the one assertion below covers both.
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(failed->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The body "{}" carries no errors array, so the alert holds the fixed message with nothing
    // after it.
    EXPECT_EQ(alert->message(), QMBRUserSimilarViewController::kFailedMessage);

    // A refusal that says why: the service's words follow ours.
    signedIn.server.route("GET", "/1.1/users/recommendations.json",
                          Reply::json(R"({"errors":[{"code":88,"message":"Rate limit exceeded"}]})", 429), true);
    auto refused = open({{"kind", kit::Value("similar")}, {"screen_name", kit::Value("ann")}});
    alert = std::dynamic_pointer_cast<kit::AlertController>(refused->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The added sentence is not the reply's "Rate limit exceeded": a 429 with code 88 is shown in
    // the app's own wording, after a blank line.
    EXPECT_EQ(alert->message(),
              std::string(QMBRUserSimilarViewController::kFailedMessage) + "\n\nYour account has exceeded the rate limit.");
}

// Checks three layouts: a backdrop with linen (themes 7 and 8), a backdrop without it (10 and 11),
// and a plain table with no backdrop (blocked users, even in theme 8).
TEST_F(PeopleLists, SimilarAndRecentlyLikedStandOnTheDarkLinenInTheLinenThemes) {
    signedIn.server.route("GET", "/1.1/users/recommendations.json", Reply::json(usersPage({"a"}, "0")), true);
    signedIn.server.route("GET", "/profiles/favorites.php", Reply::json(R"({"users":[{"screen_name":"a","name":"A","tweet":"liked"}]})"));
    signedIn.server.route("GET", "/1.1/blocks/list.json", Reply::json(usersPage({"a"}, "0")), true);
    auto linen = kit::imageNamed("darklinen.png");
    ASSERT_TRUE(linen);
    struct Case {
        std::string kind;
        int64_t theme;
        bool backdrop, linen;
    };
    const Case cases[] = {
        {"similar", 7, true, true},       {"recentLikes", 8, true, true},  {"similar", 8, true, true},
        {"similar", 10, true, false},     {"recentLikes", 11, true, false}, {"blocks", 8, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " in theme " + std::to_string(c.theme));
        // The stored theme number and the colour set are separate pieces of shared state. Both are
        // set before the screen is opened so that it is built under the theme being tested.
        kit::UserDefaults::standardUserDefaults().setInteger(c.theme, "uiThemeUse");
        QMBRColors::instance().setupColors(c.theme == 7 ? QMBRColors::Light : QMBRColors::Dark);
        auto screen = open({{"kind", kit::Value(c.kind)}, {"screen_name", kit::Value("ann")}});
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->users().size(), 1u);
        auto table = screen->tableView();
        // Similar users' rows have no background of their own, so the linen shows through them.
        if (c.kind != "recentLikes") {
            auto row = table->cellForRowAtIndexPath({0, 0});
            ASSERT_TRUE(row);
            // No colour at all is expected for similar users, which differs from a clear colour.
            // The blocks case expects plain white although the dark colours are set.
            EXPECT_EQ(row->backgroundColor(), c.kind == "similar" ? std::nullopt : std::optional(kit::Color::whiteColor()));
        }
        auto backdrop = screen->backdrop();
        ASSERT_EQ(backdrop != nullptr, c.backdrop);
        if (!backdrop) {
            // Without a backdrop the table is itself the screen's view, so none of the checks
            // below apply.
            EXPECT_EQ(screen->view(), table);
            continue;
        }
        // The table's superview is the backdrop, and it fills it.
        EXPECT_EQ(screen->view(), backdrop);
        EXPECT_EQ(table->superview(), backdrop);
        EXPECT_EQ(table->frame(), backdrop->bounds());
        EXPECT_EQ(backdrop->patternImage(), c.linen ? linen : nullptr);
        // A table with a colour of its own would hide the linen behind it, so it has to be clear
        // there. In the other themes it takes the scroll view colour of the current set.
        EXPECT_EQ(table->backgroundColor(), c.linen ? kit::Color::clearColor() : QMBRColors::instance().scrollViewBackground());
        // The linen is tiled over the whole backdrop, and only over it.
        kit::RecordingContext context(backdrop->bounds());
        backdrop->drawRect(context, backdrop->bounds());
        const auto tiles = context.images();
        if (!c.linen) {
            EXPECT_TRUE(tiles.empty());
            continue;
        }
        ASSERT_FALSE(tiles.empty());
        // The union is a bounding box: it shows that the tiles reach all four edges but would not
        // reveal a gap between them. The tile count below complements it.
        kit::Rect covered = tiles.front().rect;
        for (const auto& t : tiles) {
            EXPECT_EQ(t.image, linen);
            covered = covered.unionWith(t.rect);
        }
        EXPECT_LE(covered.minX(), 0);
        EXPECT_LE(covered.minY(), 0);
        EXPECT_GE(covered.maxX(), backdrop->bounds().maxX());
        EXPECT_GE(covered.maxY(), backdrop->bounds().maxY());
        // Whole tiles are drawn even where the last column or row overhangs. A 320 by 480 backdrop
        // with linen of 100 by 100 would take 4 * 5 = 20 tiles.
        EXPECT_EQ(tiles.size(), size_t(std::ceil(backdrop->bounds().size.width / linen->size().width) *
                                       std::ceil(backdrop->bounds().size.height / linen->size().height)));
        // A picture of the screen for people to look at, beside the window tests' screenshots.
        const std::string dir = std::filesystem::current_path().string() + "/window-screenshots";
        // Does nothing when the directory is already there. Cases without linen have left the loop
        // body by now, so pictures are written for the linen ones, such as
        // people-similar-theme7.png.
        std::filesystem::create_directories(dir);
        kit::CairoContext picture(backdrop->bounds().size.width, backdrop->bounds().size.height);
        backdrop->display(picture);
        EXPECT_TRUE(picture.writePNG(dir + "/people-" + c.kind + "-theme" + std::to_string(c.theme) + ".png"));
    }
    // The colours belong to a shared instance, so the light set is put back for the tests that run
    // afterwards.
    QMBRColors::instance().setupColors(QMBRColors::Light);
}

// Draws the view into a recording context and returns the strings in the order the context lists
// them. The row tests rely on that order to tell the first line from the tweet text.
std::vector<std::string> drawnStrings(kit::View& view) {
    kit::RecordingContext context(view.bounds());
    view.drawRect(context, view.bounds());
    return context.strings();
}

std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\n" : "") + ("line " + std::to_string(i));
    return text;
}

// The same lines as they stand inside a JSON string.
std::string jsonLines(int n) {
    std::string text;
    // This appends a backslash and an n as two characters. A raw line break inside a JSON string
    // would make the whole reply invalid.
    for (int i = 0; i < n; ++i) text += (i ? "\\n" : "") + ("line " + std::to_string(i));
    return text;
}

// The three users cover a short tweet, a null tweet and a tweet of 40 lines, which is more than a
// row will show.
TEST_F(PeopleLists, RecentlyLikedRowsShowWhoLikedWhichTweetAndOpenTheirProfile) {
    signedIn.server.route("GET", "/profiles/favorites.php",
                          Reply::json(R"({"users":[{"screen_name":"ann","name":"Ann","tweet":"hello there"},)"
                                      R"({"screen_name":"ben","name":"Ben","tweet":null},)"
                                      R"({"screen_name":"cy","name":"Cy","tweet":")" +
                                      jsonLines(40) + R"("}]})"));
    auto screen = open({{"kind", kit::Value("recentLikes")}});
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->users().size(), 3u);
    auto table = screen->tableView();
    // Gives null when the cell is missing or is not a QMBRUserFavoriteCell, so the assertions on
    // it also check the cell's type.
    auto row = [&](int64_t i) { return std::dynamic_pointer_cast<QMBRUserFavoriteCell>(table->cellForRowAtIndexPath({0, i})); };
    // The delegate's answer is dereferenced, so the screen has to supply a height of its own for
    // these rows.
    auto height = [&](int64_t i) { return *screen->tableViewHeightForRowAtIndexPath(*table, {0, i}); };

    auto ann = row(0);
    ASSERT_TRUE(ann);
    EXPECT_TRUE(ann->isEven());
    EXPECT_EQ(ann->accessibilityLabel(), "ann");
    EXPECT_EQ(drawnStrings(*ann), (std::vector<std::string>{"@ann liked your tweet", "hello there"}));
    EXPECT_GT(height(0), 44);

    // No tweet text: the first line alone in a row of the bare 44 points.
    ASSERT_TRUE(row(1));
    EXPECT_FALSE(row(1)->isEven());
    EXPECT_EQ(drawnStrings(*row(1)), (std::vector<std::string>{"@ben liked your tweet"}));
    EXPECT_EQ(height(1), 44);

    // A long text is measured to 25 lines and the row follows it.
    const kit::Rect frame = table->frame();
    // This line and the next pin the limit exactly: 40 lines measure the same as 25, so nothing
    // past 25 counts, and 25 measure more than 24, so the 25th still does.
    EXPECT_EQ(QMBRUserFavoriteCell::getTextboxHeight(lines(40), frame), QMBRUserFavoriteCell::getTextboxHeight(lines(25), frame));
    EXPECT_GT(QMBRUserFavoriteCell::getTextboxHeight(lines(25), frame), QMBRUserFavoriteCell::getTextboxHeight(lines(24), frame));
    // The 44 points hold the "liked your tweet" line, and the measured text is added on top. That
    // is why the row without a tweet is 44 exactly.
    EXPECT_EQ(height(2), QMBRUserFavoriteCell::getTextboxHeight(lines(25), frame) + 44);

    // With display names on, the first line names the person.
    kit::UserDefaults::standardUserDefaults().setInteger(1, "displayName");
    QMBRConfiguration::instance().reload();
    // The same cell object from before the setting changed is drawn again, so the name style must
    // be looked up when drawing and not fixed when the cell is filled.
    EXPECT_EQ(drawnStrings(*ann).front(), "Ann liked your tweet");

    table->userSelectRowAtIndexPath({0, 1});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "profile");
    EXPECT_EQ(CorvanaScreenFactory::opened().back().params["screen_name"].toString(), "ben");
}

// An empty list, a server error and a 200 that is not JSON all end the same way: no rows and no
// alert. Similar users, by contrast, present an alert on an error status.
TEST_F(PeopleLists, RecentlyLikedStaysEmptyAndQuietOnAFailureOrNoUsers) {
    for (const auto& reply : {Reply::json(R"({"users":[]})"), Reply::json("{}", 500), Reply::text(200, "<html>", "text/html")}) {
        signedIn.server.route("GET", "/profiles/favorites.php", reply);
        auto screen = open({{"kind", kit::Value("recentLikes")}});
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->users().empty());
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
}

TEST_F(PeopleLists, BlockedUsersPageOnUntilTheLastCursor) {
    // The first page holds a0 to a29 and points to cursor 77. Any other query gets b0 to b29 and
    // the closing cursor "0", so the two pages share no names.
    signedIn.server.route("GET", "/1.1/blocks/list.json", [](const RecordedRequest& r) {
        const bool first = r.query == "cursor=-1";
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i) names.push_back((first ? "a" : "b") + std::to_string(i));
        return Reply::json(usersPage(names, first ? "77" : "0"));
    }, true);
    auto screen = open({{"kind", kit::Value("blocks")}});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->users().size(), 30u);
    auto table = screen->tableView();
    // Moving the offset to the full content height puts the end of the list in view. Here the
    // table itself has to set off the next page, since the test does not call the delegate.
    table->setContentOffset({0, table->contentSize().height});
    settleNetwork();
    EXPECT_EQ(screen->users().size(), 60u);
    EXPECT_EQ(screen->currentCursor(), "0");
    EXPECT_EQ(signedIn.server.requests().back().query, "cursor=77");
}

}  // namespace
