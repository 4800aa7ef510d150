// The nearby list: the position from the scripted location service, the geocode with radius and unit
// in every request, the radius choice stored without its unit, and nothing sent before a position.
#include <gtest/gtest.h>

#include "kit/location/LocationManager.h"
#include "kit/ui/AlertController.h"
#include "search/QMBRNearbyListViewController.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

std::string param(const Params& params, const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return "<none>";
}

class NearbyList : public TimelineScreenTest {
protected:
    NearbyList() {
        // The main loop belongs to whichever thread first touches it; these tests post to it from here.
        kit::RunLoop::main().attachToCurrentThread();
        // The route is in place before any test shows a screen. The page runs from 45 down to 40,
        // which makes the six rows (45 - 40 + 1) that the first test counts.
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(R"({"statuses":)" + pageJson(45, 40) + "}"), true);
    }
    // The location script and its instances are static, so they are reset here or the next test
    // would start with this one's position.
    ~NearbyList() override {
        if (window) window->setRootViewController(nullptr);
        kit::ScriptedLocationManager::setScript({});
        kit::ScriptedLocationManager::resetInstances();
    }
    // Keeps the order in which the server lists its requests, so searches()[1] is the second
    // search. Requests to other paths are left out, and the result is a new copy on each call.
    std::vector<Params> searches() const {
        std::vector<Params> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == "/1.1/search/tweets.json") out.push_back(r.queryParams());
        return out;
    }
    // A request reaching the server does not mean its reply has been handled, so the second wait
    // runs until no client of type 0 is active. If the first wait times out, the second is
    // skipped. More than n searches also pass, so tests needing an exact number check it
    // themselves.
    bool waitForSearches(size_t n) {
        return waitFor([&] { return searches().size() >= n; }) &&
               waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; });
    }
    // The phrase is set before the screen appears, because the first search may go out as soon as
    // a position is known. Each call replaces the screen member that location() reads.
    std::shared_ptr<QMBRNearbyListViewController> shown(const std::string& phrase = {}) {
        screen = QMBRNearbyListViewController::init();
        screen->setSearchPhrase(phrase);
        show(screen);
        return screen;
    }
    // Needs shown() to have run first. Gives null if the screen's manager is not the scripted one.
    std::shared_ptr<kit::ScriptedLocationManager> location() const {
        return std::dynamic_pointer_cast<kit::ScriptedLocationManager>(screen->locationManager());
    }
    std::shared_ptr<QMBRNearbyListViewController> screen;
};

TEST_F(NearbyList, DefaultRadiusInMilesAroundTheFix) {
    // A script entry pairs an optional fix with an optional error; here there is a fix and no
    // error.
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    shown();
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "5 mi");
    ASSERT_TRUE(waitForSearches(1));
    const auto s = searches()[0];
    // Coordinates are written with six decimals, so 51.5 becomes 51.500000, and the radius follows
    // with its unit attached.
    EXPECT_EQ(param(s, "geocode"), "51.500000,-0.120000,5mi");
    EXPECT_EQ(param(s, "count"), "20");
    EXPECT_EQ(param(s, "q"), "<none>");
    EXPECT_EQ(screen->timeline()->count(), 6);
    // Updates have stopped once the fix has been used for the search.
    EXPECT_FALSE(location()->isUpdating());
}

TEST_F(NearbyList, PhraseAndGeocodeTravelTogetherInEveryRequest) {
    kit::ScriptedLocationManager::setScript({kit::LocationFix{48.85, 2.35}, std::nullopt});
    kit::UserDefaults::standardUserDefaults().setBool(true, "useMetric");
    shown("café crème");
    ASSERT_TRUE(waitForSearches(1));
    // Asks for page 2 directly, without scrolling, so the loop below covers a later page as well
    // as the first.
    screen->timelineRequestForPageSince_id(*screen->timeline(), 2, "40");
    ASSERT_TRUE(waitForSearches(2));
    for (const auto& s : searches()) {
        EXPECT_EQ(param(s, "q"), "café crème");
        EXPECT_EQ(param(s, "geocode"), "48.850000,2.350000,5km");
    }
    EXPECT_EQ(param(searches()[1], "page"), "2");
}

TEST_F(NearbyList, RadiusChoiceIsStoredWithoutItsUnitAndStartsOver) {
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    kit::UserDefaults::standardUserDefaults().setBool(true, "useMetric");
    shown();
    ASSERT_TRUE(waitForSearches(1));
    const auto before = screen->timeline();
    // Choice 3 is the 25 radius. Only the number is stored; the unit is added from the metric
    // setting for the title and the geocode.
    screen->chooseRadius(3);
    EXPECT_EQ(kit::UserDefaults::standardUserDefaults().stringForKey("nearbyRadius"), "25");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "25 km");
    // A new radius gets a new timeline object; the old one is not reloaded.
    EXPECT_NE(screen->timeline(), before);
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(param(searches()[1], "geocode"), "51.500000,-0.120000,25km");

    // Cancel leaves everything as it is.
    screen->chooseRadius(6);
    // Gives an unwanted request time to arrive; without the pause the count would still be two
    // even if cancelling had sent one.
    settle();
    EXPECT_EQ(searches().size(), 2u);

    // Another screen later, without the metric setting, reads the stored radius in miles.
    kit::UserDefaults::standardUserDefaults().setBool(false, "useMetric");
    window->setRootViewController(nullptr);
    shown();
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "25 mi");
    // The server's count runs on across screens, so the new screen's first search is the third
    // overall.
    ASSERT_TRUE(waitForSearches(3));
}

TEST_F(NearbyList, NothingIsSentWithoutAPositionAndAFailureSaysSo) {
    kit::ScriptedLocationManager::setScript({std::nullopt, std::string("denied")});
    shown();
    // Lets the scripted failure be delivered before a pull to refresh and a direct page request
    // both try to search without a position.
    settle();
    screen->pulldownRefresh();
    screen->timelineRequestForPageSince_id(*screen->timeline(), 0, "");
    settle();
    EXPECT_TRUE(searches().empty());
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Location Error");
    // The alert shows fixed wording; the error text "denied" does not appear in it.
    EXPECT_EQ(alert->message(), "We could not get your location, unfortunately this feature requires your location");
}

TEST_F(NearbyList, EmptyStoredRadiusCountsAsFive) {
    // An empty string is a stored value, unlike a missing key, so a default used only for missing
    // keys would not cover it. The radius is read straight after init, with no view shown.
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(std::string()), "nearbyRadius");
    EXPECT_EQ(QMBRNearbyListViewController::init()->distance(), "5");
}

}  // namespace
}  // namespace corvana::testing
