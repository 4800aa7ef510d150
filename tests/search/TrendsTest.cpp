// Trends: the client's requests and reply reading (JSON and the older XML), the trends screen's place
// defaults and rows, and the places picker writing its two keys and keeping its per-account archive.
#include <gtest/gtest.h>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Locale.h"
#include "kit/testing/ViewDriver.h"
#include "model/QMBRCache.h"
#include "net/QMBRTwitterTrendsXMLReader.h"
#include "search/QMBRSearchViewController.h"
#include "model/QMBRTrend.h"
#include "model/QMBRTrendLocations.h"
#include "search/QMBRTrendsSelectionViewController.h"
#include "search/QMBRTrendsViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

// Delegate that counts both callbacks and copies the results during the success call. The copies
// matter because the client goes back to the pool and the tests read the results only after that.
struct Recorder : QMBRTwitterTrendsClientDelegate {
    int succeeded = 0, failed = 0;
    std::vector<std::shared_ptr<QMBRTrend>> trends;
    std::vector<std::shared_ptr<QMBRTrendLocations>> locations;
    // The start value differs from the empty string, so a success that delivered no definition can
    // be told from no success at all.
    std::string definition = "unset";
    void twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& c) override {
        ++succeeded;
        trends = c.trends();
        locations = c.locations();
        definition = c.definition();
    }
    // Stores nothing, so after a failure the lists are still empty.
    void twitterTrendsClientFailed(QMBRTwitterTrendsClient&) override { ++failed; }
};

// Five places in unsorted order with the variations the reader must accept: a woeid as number and
// as quoted text, a null country code and a name in lower case. France and Germany have one town
// each.
constexpr const char* kLocations =
    R"([{"name":"Worldwide","placeType":{"code":19,"name":"Supername"},"url":"u","parentid":0,"country":"","woeid":1,"countryCode":null},
        {"name":"germany","placeType":{"code":12,"name":"Country"},"country":"Germany","woeid":23424829,"countryCode":"DE"},
        {"name":"France","placeType":{"code":12,"name":"Country"},"country":"France","woeid":"23424819","countryCode":"FR"},
        {"name":"Paris","placeType":{"code":7,"name":"Town"},"country":"France","woeid":615702,"countryCode":"FR"},
        {"name":"Berlin","placeType":{"code":7,"name":"Town"},"country":"Germany","woeid":638242,"countryCode":"DE"}])";

// The four trends cover the forms of the volume: a number, null, a missing key and a number large
// enough for two thousands separators.
constexpr const char* kTrends =
    R"([{"trends":[{"name":"#Foo","query":"%23Foo","tweet_volume":120000},{"name":"Bar","query":"Bar","tweet_volume":null},
                   {"name":"Baz","query":"Baz"},{"name":"Big","query":"Big","tweet_volume":1234567}],"locations":[{"name":"Worldwide","woeid":1}]}])";

// Fixture for the trends client and the two trend screens. The tests choose their replies with the
// route helpers, then either drive a pooled client through run or put a screen on a stack.
class Trends : public TimelineScreenTest {
protected:
    Trends() {
        kit::RunLoop::main().attachToCurrentThread();
        // The picker's archive holds objects of this class, and a test reads them back, so the
        // class is registered before any screen exists.
        QMBRTrendLocations::registerArchiveClass();
        // The account id becomes the prefix of the archive's file name, here 7-trendplaces.plist.
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string("7")), "accountId");
    }
    ~Trends() override {
        if (window) window->setRootViewController(nullptr);
    }
    // One request on a pooled client; waits for its one callback and the client's return.
    std::shared_ptr<Recorder> run(const std::function<void(QMBRTwitterTrendsClient&)>& request) {
        auto recorder = std::make_shared<Recorder>();
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterTrendsClient>();
        // An ASSERT cannot be used in a function that returns a value, so this check only records
        // the failure.
        EXPECT_TRUE(client);
        // The delegate is set before the request is made, so even an early callback would reach
        // the recorder.
        client->setDelegate(recorder);
        request(*client);
        // Either callback ends the wait; the caller then looks at which one it was.
        EXPECT_TRUE(waitFor([&] { return recorder->succeeded + recorder->failed > 0; }));
        // The count falls back to zero when the client has been returned. Waiting for it keeps one
        // run from overlapping the next.
        EXPECT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(2) == 0; }));
        return recorder;
    }
    // Can be called again within a test to change the answer for later requests; the pull test
    // does this between the first load and the pull.
    void routeTrends(Reply reply) { signedIn.server.route("GET", "/1.1/trends/place.json", std::move(reply), true); }
    void routeLocations(Reply reply) { signedIn.server.route("GET", "/1.1/trends/available.json", std::move(reply), true); }
    // Makes the screen the root of a new stack in a visible window. Pushes and pops then show in
    // nav, and settle lets the first load begin.
    void showOnStack(const std::shared_ptr<kit::ViewController>& s) {
        nav = kit::NavigationController::initWithRootViewController(s);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
};

TEST_F(Trends, TrendsReplyReadsVolumesAndDecodedQueries) {
    routeTrends(Reply::json(kTrends));
    auto r = run([](QMBRTwitterTrendsClient& c) { c.getTrendsForWoeId("23424819"); });
    ASSERT_EQ(r->succeeded, 1);
    const auto requests = signedIn.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The target includes the query string, so this also proves that nothing but the id is sent.
    EXPECT_EQ(requests[0].target, "/1.1/trends/place.json?id=23424819");
    ASSERT_EQ(r->trends.size(), 4u);
    // The JSON reader decodes the query: %23Foo in the reply becomes #Foo.
    EXPECT_EQ(r->trends[0]->query(), "#Foo");
    EXPECT_EQ(r->trends[0]->tweetVolume(), 120000);
    // A null volume and a missing one both read as no value, not as zero.
    EXPECT_FALSE(r->trends[1]->tweetVolume());
    EXPECT_FALSE(r->trends[2]->tweetVolume());
    // The success callback replaced the start value "unset" by an empty string, because a trends
    // reply brings no definition.
    EXPECT_EQ(r->definition, "");
}

// The identifiers become text whatever their JSON type is: the number 1 gives "1" and the quoted
// 23424819 stays as it is.
TEST_F(Trends, LocationsReplyHoldsWoeidsAsText) {
    routeLocations(Reply::json(kLocations));
    auto r = run([](QMBRTwitterTrendsClient& c) { c.getTrendLocations(); });
    ASSERT_EQ(r->locations.size(), 5u);
    EXPECT_EQ(r->locations[0]->woeid(), "1");
    // A null country code reads as no value.
    EXPECT_FALSE(r->locations[0]->countryCode());
    EXPECT_EQ(r->locations[1]->woeid(), "23424829");
    EXPECT_EQ(r->locations[1]->placeType(), "Country");
    EXPECT_EQ(r->locations[1]->placeTypeInt(), 12);
    EXPECT_EQ(r->locations[2]->woeid(), "23424819");
}

// Runs bad replies one after the other through the pool. Each must give exactly one callback and
// leave no active client.
TEST_F(Trends, FailuresAreReportedAndTheClientGoesBackToThePool) {
    struct Case {
        const char* what;
        Reply reply;
        int succeeded;
    };
    // The 429 reply has a valid trends body, so there the status alone makes it fail. A valid
    // reply with an empty list, in contrast, is a success with nothing in it.
    const std::vector<Case> cases = {
        {"rate limited", Reply::json(kTrends, 429), 0},
        {"html", Reply::text(200, "<html></html>", "text/html"), 0},
        {"json that does not parse", Reply::json("[{\"trends\":[{\"name\":"), 0},
        {"not UTF-8", Reply::json(std::string("[{\"trends\":[{\"name\":\"\xff\xfe\",\"query\":\"q\"}]}]")), 0},
        {"no trends list", Reply::json(R"({"errors":[]})"), 0},
        {"empty trends", Reply::json(R"([{"trends":[]}])"), 1},
    };
    for (const auto& c : cases) {
        routeTrends(c.reply);
        auto r = run([](QMBRTwitterTrendsClient& client) { client.getTrendsForWoeId("1"); });
        EXPECT_EQ(r->succeeded, c.succeeded) << c.what;
        // Together with the check above this demands one callback in total: 0 and 1 for a failure,
        // 1 and 0 for a success.
        EXPECT_EQ(r->failed, 1 - c.succeeded) << c.what;
        // Holds for the successful case too, since its list is empty.
        EXPECT_TRUE(r->trends.empty()) << c.what;
        EXPECT_EQ(QMBRHttpClientPool::sharedInstance().activeClientCountWithType(2), 0) << c.what;
    }
}

// Checks the XML side: trends through the client, places and definitions by giving text directly
// to their readers.
TEST_F(Trends, XmlRepliesAreReadByTheOlderReaders) {
    routeTrends(Reply::text(200, R"(<matching_trends><trends><trend query="%23a &amp; b">A &amp; B</trend></trends></matching_trends>)",
                            "application/xml"));
    auto r = run([](QMBRTwitterTrendsClient& c) { c.getTrendsForWoeId("1"); });
    ASSERT_EQ(r->trends.size(), 1u);
    EXPECT_EQ(r->trends[0]->name(), "A & B");
    // Only the XML entity is resolved here. The percent code stays in the query, unlike in the
    // JSON reply, where %23 is decoded.
    EXPECT_EQ(r->trends[0]->query(), "%23a & b");

    // This reader is used without client or server, so the test covers the parsing only.
    QMBRTwitterTrendLocationsXMLReader places;
    places.parseXMLData(R"(<locations><location><woeid>2</woeid><name>Arts &amp; Town</name><placeTypeName code="7">Town</placeTypeName>)"
                        R"(<country code="FR">France</country></location></locations>)");
    ASSERT_EQ(places.locations().size(), 1u);
    EXPECT_EQ(places.locations()[0]->name(), "Arts & Town");
    EXPECT_EQ(places.locations()[0]->placeType(), "Town");
    EXPECT_EQ(places.locations()[0]->woeid(), "2");

    // Expected definitions: the last text wins, a later empty blurb clears an earlier text, and a
    // document without a blurb gives no value, which is not the same as an empty one.
    struct DefinitionCase {
        const char* xml;
        std::optional<std::string> definition;
    };
    for (const auto& c : std::vector<DefinitionCase>{
             {"<api><blurb><text>first</text><text>second</text></blurb></api>", "second"},
             {"<api><blurb><text>old</text></blurb><blurb></blurb></api>", ""},
             {"<api><other/></api>", std::nullopt},
         }) {
        // A new reader for each document keeps a definition from carrying over into the next case.
        QMBRTrendDefinitionXMLReader d;
        d.parseXMLData(c.xml);
        EXPECT_EQ(d.definition(), c.definition) << c.xml;
    }
}

// Builds the address from two overridden settings. The base already ends in a slash and no second
// one is added; the space in the name becomes %20.
TEST_F(Trends, DefinitionRequestTakesItsHostAndKeyFromTheDeployment) {
    kit::deployment::setOverride("trends.definitionBase", "http://defs.example/");
    kit::deployment::setOverride("trends.definitionKey", "k1");
    EXPECT_EQ(QMBRTwitterTrendsClient::definitionURL("a b"), "http://defs.example/api/trend/getByName/a%20b/xml?api_key=k1");
    // The overrides are set through free functions, not on an object of this test, so they would
    // stay in force for later tests.
    kit::deployment::clearOverrides();
}

// The place is stored as a name and a woeid, and the pair is usable only as a whole. If one is
// missing, both go back to the worldwide place.
TEST_F(Trends, ScreenResetsMissingPlaceKeysAndShowsVolumes) {
    struct Case {
        std::optional<std::string> name, woeid;
    };
    // In the second case a name is there without a woeid. France is then overwritten as well, so
    // that the name cannot stand beside the id of another place.
    for (const auto& c : {Case{std::nullopt, std::nullopt}, Case{std::string("France"), std::nullopt}}) {
        auto& d = kit::UserDefaults::standardUserDefaults();
        // The defaults are shared, and the previous round has written both keys, so they are
        // removed before each case.
        d.removeObjectForKey("trendLocation");
        d.removeObjectForKey("trendLocation2");
        if (c.name) d.setObject(kit::Value(*c.name), "trendLocation");
        routeTrends(Reply::json(kTrends));
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), true);
        auto screen = QMBRTrendsViewController::init();
        // Loading the view is enough to repair the keys; the checks below run before the screen is
        // in a window.
        screen->view();
        EXPECT_EQ(d.stringForKey("trendLocation"), "Worldwide");
        EXPECT_EQ(d.stringForKey("trendLocation2"), "1");
        // The general title stands until the trends are in. After that the title is the place's
        // name.
        EXPECT_EQ(screen->title(), "Trends");
        showOnStack(screen);
        ASSERT_TRUE(waitFor([&] { return screen->trends().size() == 4; }));
        EXPECT_EQ(screen->title(), "Worldwide");
        // The loaded trends start a search for the cover photo. It has to end before the next case
        // replaces the screen.
        EXPECT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    }
    bool sawPlace = false;
    // One request with id 1 is enough; this looks over the requests of both cases.
    for (const auto& r : signedIn.server.requests()) sawPlace = sawPlace || r.target == "/1.1/trends/place.json?id=1";
    EXPECT_TRUE(sawPlace);
    // The cover search looks for a photo of the first trend.
    bool sawCover = false;
    for (const auto& r : signedIn.server.requests())
        for (const auto& [k, v] : r.queryParams()) sawCover = sawCover || (k == "q" && v == "#Foo filter:images exclude:retweets");
    EXPECT_TRUE(sawCover);
}

TEST_F(Trends, VolumeTextAndCoverAddress) {
    // Fixes the locale, because the grouping of the digits depends on it: 1234567 becomes
    // 1,234,567 in en_US.
    kit::ScopedLocale locale({.locale = "en_US"});
    QMBRTrend t;
    // Without a volume the text is empty, so the row claims no number.
    EXPECT_EQ(QMBRTrendsViewController::volumeText(t), "");
    t.setTweetVolume(1234567);
    EXPECT_EQ(QMBRTrendsViewController::volumeText(t), "1,234,567 Tweets in last 24 hours");
    // The size suffix goes on addresses of the image host only. The host is matched without regard
    // to case, the address keeps its spelling, and other hosts are left unchanged.
    EXPECT_EQ(QMBRTrendsViewController::coverURL("https://PBS.twimg.com/media/a.jpg"), "https://PBS.twimg.com/media/a.jpg:large");
    EXPECT_EQ(QMBRTrendsViewController::coverURL("https://example.com/a.jpg"), "https://example.com/a.jpg");
}

TEST_F(Trends, TappingATrendSearchesItsQueryAndAnEmptyListIgnoresTheCover) {
    // The trends reply is held open until the cover has been tapped, so the list is surely empty then.
    auto feed = std::make_shared<ChunkFeed>();
    // The streamed reply begins with no chunks, and the test decides through the feed when the
    // body arrives and ends.
    routeTrends(Reply::streamed({}, feed));
    signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), true);
    auto screen = QMBRTrendsViewController::init();
    showOnStack(screen);
    screen->handleIconSingleTap();  // nothing yet
    // With an empty list there is no first trend to search for, so the tap must not push a screen.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    feed->send(kTrends);
    feed->finish();
    ASSERT_TRUE(waitFor([&] { return screen->trends().size() == 4; }));
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    auto search = std::dynamic_pointer_cast<QMBRSearchViewController>(nav->topViewController());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->keyword(), "#Foo");
    // The search screen has sent its own request; it is allowed to finish before the screens go
    // away.
    ASSERT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
}

// Closes the screen while its cover search is still waiting. The pending request must not keep the
// screen alive, and the late answer must not lead to an image request.
TEST_F(Trends, AScreenClosedBeforeItsCoverSearchAnswersIsLetGoAndLoadsNoCover) {
    routeTrends(Reply::json(kTrends));
    auto feed = std::make_shared<ChunkFeed>();
    signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::streamed({}, feed), true);
    // The image is served by the test server, so an attempt to load it would appear among the
    // recorded requests even though the answer is 404.
    signedIn.server.route("GET", "/cover.jpg", Reply::text(404, ""), true);
    // Counts the requests for one path; each comparison adds 1 or 0.
    auto requestsTo = [&](const std::string& path) {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests()) n += r.path == path;
        return n;
    };
    auto screen = QMBRTrendsViewController::init();
    showOnStack(screen);
    // The search must be on its way before the screen is closed, otherwise there would be no late
    // answer to test.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/1.1/search/tweets.json") == 1; }));
    // Watches the screen without holding it. The next lines release the three owners the test
    // knows of: the window, the stack and its own pointer.
    std::weak_ptr<QMBRTrendsViewController> closed = screen;
    window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    settle();
    // If the client or a callback still held the screen, this pointer would not be expired.
    EXPECT_TRUE(closed.expired());

    // A photo tweet: an open screen would take it for its cover.
    const std::string cover = signedIn.server.url("/cover.jpg");
    const std::string media = R"({"id_str":"1","type":"photo","media_url_https":")" + cover +
                              R"(","url":"https://t.co/p","display_url":"pic","expanded_url":"https://t.co/p","indices":[0,0]})";
    std::string tweet = tweetJson(300);
    // Inserts the media just before the tweet's closing brace, which is its last character.
    tweet.insert(tweet.size() - 1, R"(,"extended_entities":{"media":[)" + media + "]}");
    feed->send(R"({"statuses":[)" + tweet + "]}");
    feed->finish();
    // The answer must be fully handled before the image requests are counted, or a zero would
    // prove nothing.
    ASSERT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
    settle();
    EXPECT_EQ(requestsTo("/cover.jpg"), 0u);
}

// A pull asks for the place's trends again; the spinner stops when the answer is in, and also when
// the request fails (the rows stay then).
TEST_F(Trends, APullFetchesTheTrendsAgainAndEndsOnTheAnswerOrAFailure) {
    // One trend under a name that the first reply does not have, so the rows show which answer
    // they came from.
    constexpr const char* kFresh = R"([{"trends":[{"name":"Fresh","query":"Fresh"}],"locations":[{"name":"Worldwide","woeid":1}]}])";
    struct Case {
        const char* name;
        Reply reply;
        std::vector<std::string> names;
        // Whether toolbar items are expected after the pull: none after the fresh answer, some
        // after the refused one.
        bool toolbar;
    };
    const Case cases[] = {
        {"answered", Reply::json(kFresh), {"Fresh"}, false},
        {"refused", Reply::text(503, "{}"), {"#Foo", "Bar", "Baz", "Big"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routeTrends(Reply::json(kTrends));
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":[]})"), true);
        auto screen = QMBRTrendsViewController::init();
        showOnStack(screen);
        ASSERT_TRUE(waitFor([&] { return screen->trends().size() == 4; }));
        // The list can be filled before the client is back in the pool. The pull begins only when
        // the first request is entirely over.
        ASSERT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(2) == 0; }));
        auto control = screen->refreshControl();
        ASSERT_TRUE(control);
        // The new answer is set after the first load, so only the pull can get it.
        routeTrends(c.reply);
        // Marks the end of the requests made so far. The loop further down starts here and so
        // cannot take the first load for the pull's request.
        const size_t before = signedIn.server.requests().size();
        // A short drag is a scroll, not a pull.
        ASSERT_TRUE(kit::testing::drag(*screen->tableView(), {500, 200}, {500, 230}, 4, true));
        EXPECT_FALSE(control->isRefreshing());
        // This drag covers 200 points and starts a refresh, while the 30 points of the one before
        // do not.
        ASSERT_TRUE(kit::testing::drag(*screen->tableView(), {500, 200}, {500, 400}, 8, true));
        EXPECT_TRUE(control->isRefreshing());
        // The spinner must stop in both cases, so a refused request may not leave it running.
        ASSERT_TRUE(waitFor([&] { return !control->isRefreshing(); }));
        settle();
        std::vector<std::string> names;
        for (const auto& t : screen->trends()) names.push_back(t->name());
        // After the answer the rows are the fresh ones; after the failure the four old rows are
        // still there.
        EXPECT_EQ(names, c.names);
        bool asked = false;
        const auto requests = signedIn.server.requests();
        for (size_t i = before; i < requests.size(); ++i) asked = asked || requests[i].path == "/1.1/trends/place.json";
        EXPECT_TRUE(asked);
        EXPECT_EQ(!screen->toolbarItems().empty(), c.toolbar);
        ASSERT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }));
        // Takes the screen out of its window before the next case builds a new stack.
        window->setRootViewController(nullptr);
    }
}

// ---- Places picker ----

TEST_F(Trends, PickerSaysSoWhenThePlacesDoNotCome) {
    routeLocations(Reply::text(500, "down"));
    auto root = kit::ViewController::make();
    // The picker is pushed on top of another screen, which gives it a screen to go back to.
    showOnStack(root);
    auto picker = QMBRTrendsSelectionViewController::init();
    nav->pushViewController(picker, false);
    settle();
    // Each recorded error is a pair, and its second part is the message the user sees.
    ASSERT_TRUE(waitFor([&] { return !toasts->errors.empty(); }));
    EXPECT_EQ(toasts->errors.back().second, "Could not load the trend places.");
}

// Walks through the picker: the index of countries, one country's towns, a choice, and the archive
// left behind.
TEST_F(Trends, PickerSortsByNameIgnoringCaseAndWritesTheChosenCountry) {
    routeLocations(Reply::json(kLocations));
    auto& d = kit::UserDefaults::standardUserDefaults();
    // The check mark follows the stored woeid, so the worldwide row is expected to be checked at
    // first.
    d.setObject(kit::Value(std::string("1")), "trendLocation2");
    auto root = kit::ViewController::make();
    showOnStack(root);
    auto picker = QMBRTrendsSelectionViewController::init();
    nav->pushViewController(picker, false);
    settle();
    ASSERT_TRUE(waitFor([&] { return picker->locations().size() == 5; }));
    EXPECT_EQ(picker->rowInfo(0, 0).text, "Set Location to Worldwide");
    EXPECT_TRUE(picker->rowInfo(0, 0).checked);
    // The index lists the two countries only. The world has its own row in section 0, and the
    // towns appear after their country is opened.
    ASSERT_EQ(picker->sectionOneEntries().size(), 2u);
    EXPECT_EQ(picker->rowInfo(1, 0).text, "France");
    EXPECT_EQ(picker->rowInfo(1, 1).text, "germany");
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);

    picker->selectRow(1, 0);  // opens France
    EXPECT_FALSE(picker->isIndex());
    // An opened country adds a row for the country as a whole below the worldwide row.
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(picker->rowInfo(0, 1).text, "Set Location to France");
    // The worldwide row is still checked, because opening a country does not change the stored
    // place.
    EXPECT_TRUE(picker->rowInfo(0, 0).checked);
    // Of the two towns in the reply only Paris belongs to France.
    ASSERT_EQ(picker->sectionOneEntries().size(), 1u);
    EXPECT_EQ(picker->rowInfo(1, 0).text, "Paris");
    EXPECT_EQ(d.stringForKey("trendLocation2"), "1");  // opening writes nothing

    // Row 1 of section 0 is the choice itself: it writes the name and the woeid together and then
    // leaves the picker.
    picker->selectRow(0, 1);
    EXPECT_EQ(d.stringForKey("trendLocation"), "France");
    EXPECT_EQ(d.stringForKey("trendLocation2"), "23424819");
    settle();
    EXPECT_EQ(nav->topViewController(), root);

    auto stored = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRTrendLocations>(
        QMBRCache::createArchiverCacheDirectory() + "7-trendplaces.plist");
    // All five places are archived, not just the chosen one or the ones on display.
    ASSERT_EQ(stored.size(), 5u);
    // The archive is in sorted order: Berlin comes first although the reply begins with Worldwide.
    EXPECT_EQ(stored[0]->name(), "Berlin");
    EXPECT_EQ(stored[0]->placeType(), "Town");
    // The numeric type code survives the way through the archive along with its name.
    EXPECT_EQ(stored[0]->placeTypeInt(), 7);
}

// With nothing to list, the worldwide row remains, so a place can still be chosen. The country
// section exists but has no rows.
TEST_F(Trends, PickerWithoutArchiveOrNetworkListsOnlyTheWorld) {
    routeLocations(Reply::json("", 500));
    auto picker = QMBRTrendsSelectionViewController::init();
    showOnStack(picker);
    ASSERT_TRUE(waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(2) == 0; }));
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(1), 0);
    // The account id is part of the file name, so accounts do not share an archive.
    EXPECT_EQ(QMBRTrendsSelectionViewController::archiveName("1"), "1-trendplaces.plist");
}

}  // namespace
}  // namespace corvana::testing
