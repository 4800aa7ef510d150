// The map screens: nearby tweets as pins (the region's radius, one pin an author, pins that open their
// tweet), the place screens (a pair used as it is, an address looked up, a place that cannot be found),
// the one-pin map other screens embed, and the coordinate and geocoding readers under them.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "kit/components/MapTileCache.h"
#include "kit/components/MapView.h"
#include <filesystem>

#include "kit/foundation/Deployment.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/location/LocationManager.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/SegmentedControl.h"
#include "search/ParkPlaceMark.h"
#include "net/QMBRAddressLookup.h"
#include "search/QMBRLocationTableViewController.h"
#include "search/QMBRLocationViewController.h"
#include "search/QMBRNearbyViewController.h"
#include "search/QMBRPinMapViewController.h"
#include "search/SearchScreens.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

std::string param(const Params& params, const std::string& key) {
    for (const auto& [k, v] : params)
        if (k == key) return v;
    return "<none>";
}

// A tweet by `who`, placed at (lat, lon) when given, as the service writes coordinates (longitude first).
std::string placedTweet(int64_t id, const std::string& who, std::optional<std::pair<double, double>> at) {
    // The position is spliced into the finished object: the closing brace is popped, the member
    // appended and the brace put back, so tweetJson must end with "}". The pair comes in latitude
    // first and is swapped here: (51.5, -0.12) is written as [-0.120000,51.500000].
    std::string json = tweetJson(id, "hello from " + who, who);
    if (at) {
        json.pop_back();
        json += R"(,"coordinates":{"type":"Point","coordinates":[)" + std::to_string(at->second) + "," +
                std::to_string(at->first) + "]}}";
    }
    return json;
}

// Fixture for the map screens. It points the geocoding and maps bases at the test server, so
// lookups and searches are both recorded there, and the tests check what a screen asked for by
// reading that record back through searches() and lookups().
class MapScreens : public TimelineScreenTest {
protected:
    MapScreens() {
        kit::RunLoop::main().attachToCurrentThread();
        // The factory's registrations and its list of opened screens are static and outlive a
        // test, so they are reset before the search screens are registered, and again in the
        // destructor.
        CorvanaScreenFactory::reset();
        corvanaRegisterSearchScreens();
        kit::deployment::setOverride("geocoding.base", signedIn.server.url("/"));
        // The maps base carries a path of its own, "/m", so a test of the maps page also shows
        // that the base's path is kept.
        kit::deployment::setOverride("maps.base", signedIn.server.url("/m"));
        kit::deployment::setOverride("maps.tileURL", "");
        // Two addresses are known and both answer with the same point, 48.86, 2.35; any other
        // address gets an empty result list, which stands for a place that cannot be found. The
        // London text is a tweet's place name and country joined by a comma, so it matches only if
        // the screen builds the address that way.
        signedIn.server.route("GET", "/maps/api/geocode/json", [](const RecordedRequest& r) {
            const std::string address = param(r.queryParams(), "address");
            if (address == "Paris, France" || address == "London, England, United Kingdom")
                return Reply::json(R"({"results":[{"geometry":{"location":{"lat":48.86,"lng":2.35}}}],"status":"OK"})");
            return Reply::json(R"({"results":[],"status":"ZERO_RESULTS"})");
        });
    }
    ~MapScreens() override {
        // Requests the screens started end before the server goes: a client in flight holds its screen.
        waitFor([] {
            // Clients of types 0 and 4 must both be idle before the teardown goes on. The outcome
            // is not asserted, so the steps below run even when the wait ends without that.
            auto& pool = QMBRHttpClientPool::sharedInstance();
            return pool.activeClientCountWithType(0) == 0 && pool.activeClientCountWithType(4) == 0;
        });
        // The window is null in a test that showed no screen, such as the radius test.
        if (window) window->setRootViewController(nullptr);
        kit::ScriptedLocationManager::setScript({});
        kit::ScriptedLocationManager::resetInstances();
        CorvanaScreenFactory::reset();
        kit::deployment::clearOverrides();
    }
    // Shows a screen as the root of a new navigation controller in a new 1024 by 768 window. Both
    // members are replaced on each call, so a test that shows several screens in turn always finds
    // the latest ones in nav and window.
    void showPlain(const std::shared_ptr<kit::ViewController>& s) {
        nav = kit::NavigationController::initWithRootViewController(s);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Filters the server's record afresh on each call and keeps its order, so index 0 is the first
    // search of the test and back() the latest. Searches from earlier steps of the same test stay
    // counted.
    std::vector<Params> searches() const {
        std::vector<Params> out;
        for (const auto& r : signedIn.server.requests())
            if (r.path == "/1.1/search/tweets.json") out.push_back(r.queryParams());
        return out;
    }
    size_t lookups() const {
        size_t n = 0;
        for (const auto& r : signedIn.server.requests()) n += r.path == "/maps/api/geocode/json";
        return n;
    }
    // Waits in two steps, because the server records a request before the screen has dealt with
    // the reply. Once n searches are recorded, the second wait holds until no client of type 0 is
    // active, and pins or rows made from the reply can then be checked.
    bool waitForSearches(size_t n) {
        return waitFor([&] { return searches().size() >= n; }) &&
               waitFor([] { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; });
    }
    void routeSearch(const std::vector<std::string>& tweets) {
        // An empty list gives {"statuses":[]}, a valid reply without tweets, for tests that care
        // only about the request.
        std::string body = "{\"statuses\":[";
        for (size_t i = 0; i < tweets.size(); ++i) body += (i ? "," : "") + tweets[i];
        signedIn.server.route("GET", "/1.1/search/tweets.json", Reply::json(body + "]}"), true);
    }
    // Keeps the annotations' order and number. One that is not a ParkPlaceMark becomes a null
    // entry instead of being dropped, so the size still counts everything on the map.
    static std::vector<std::shared_ptr<ParkPlaceMark>> pins(const kit::MapView& map) {
        std::vector<std::shared_ptr<ParkPlaceMark>> out;
        for (const auto& a : map.annotations()) out.push_back(std::dynamic_pointer_cast<ParkPlaceMark>(a));
        return out;
    }
};

// ---- Nearby map ----

TEST_F(MapScreens, NearbyCentresOnTheFixThenSearchesTheRegionWithItsRadius) {
    routeSearch({});
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    auto screen = QMBRNearbyViewController::init();
    showPlain(screen);
    ASSERT_TRUE(waitForSearches(1));
    auto map = screen->mapView();
    EXPECT_NEAR(map->centerCoordinate().latitude, 51.5, 1e-9);
    EXPECT_EQ(map->userLocation(), (kit::Coordinate2D{51.5, -0.12}));
    const auto s = searches()[0];
    // The expected radius is worked out from the region the map really shows, since that depends
    // on the window's size. The parameter's form is latitude, longitude and radius with unit, the
    // coordinates with six decimals.
    EXPECT_EQ(param(s, "geocode"), "51.500000,-0.120000," + QMBRNearbyViewController::radiusForSpan(map->region().span.longitudeDelta) + "km");
    EXPECT_EQ(param(s, "count"), "100");
    EXPECT_EQ(param(s, "tweet_mode"), "extended");
    EXPECT_EQ(screen->title(), "Nearby");
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());

    // A wheel step is a settled region: another search, its radius following the new width.
    map->scrollWheel({100, 100}, 0, kit::MapView::kWheelNotch);
    ASSERT_TRUE(waitForSearches(2));
    // Takes what follows the last comma, so "51.500000,-0.120000,2km" would give "2km". The centre
    // is left out because a wheel step away from the middle may shift it.
    EXPECT_EQ(param(searches()[1], "geocode").substr(param(searches()[1], "geocode").rfind(',') + 1),
              QMBRNearbyViewController::radiusForSpan(map->region().span.longitudeDelta) + "km");
    // Leaving stops the position updates and puts the dot away.
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    settle();
    EXPECT_FALSE(screen->locationManager()->isUpdating());
    EXPECT_FALSE(map->showsUserLocation());
}

TEST_F(MapScreens, RadiusIsFortyTimesTheLongitudeSpan) {
    // The product is written as a whole number without its fraction: 0.05 * 40 is 2, 2.5 * 40 is
    // 100, and 0.01 * 40 is 0.4, which becomes "0".
    const std::pair<double, const char*> cases[] = {{0.05, "2"}, {1, "40"}, {0.01, "0"}, {2.5, "100"}};
    for (const auto& [span, radius] : cases) EXPECT_EQ(QMBRNearbyViewController::radiusForSpan(span), radius) << span;
}

TEST_F(MapScreens, NearbyDrawsOnePinAnAuthorFromTheFirstTweetWithAPosition) {
    // Tweets are taken in reply order and authors compared without regard to case. Ids 10, 9, 8
    // and 6 bring new authors; 7 and 5 repeat carol and Bobby in capitals and are passed over,
    // although both have positions.
    routeSearch({placedTweet(10, "Bobby", std::pair{51.51, -0.13}), placedTweet(9, "bob", std::pair{51.52, -0.11}),
                 placedTweet(8, "carol", std::nullopt), placedTweet(7, "CAROL", std::pair{51.49, -0.1}),
                 placedTweet(6, "dave", std::pair{51.5, -0.12}), placedTweet(5, "BOBBY", std::pair{51.0, 0.0})});
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    auto screen = QMBRNearbyViewController::init();
    showPlain(screen);
    ASSERT_TRUE(waitForSearches(1));
    auto p = pins(*screen->mapView());
    // bob is not Bobby; carol's first tweet has no position, so carol gets none; BOBBY is Bobby again.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->title(), "Bobby");
    EXPECT_EQ(p[1]->title(), "bob");
    EXPECT_EQ(p[2]->title(), "dave");
    EXPECT_EQ(p[2]->coordinate(), (kit::Coordinate2D{51.5, -0.12}));
    EXPECT_EQ(p[2]->subtitle(), "hello from dave");
    // carol's tweet used up pin id 2 though it made no pin.
    EXPECT_EQ(p[0]->getTagId(), 0);
    EXPECT_EQ(p[1]->getTagId(), 1);
    EXPECT_EQ(p[2]->getTagId(), 3);
    // A name is recorded on the author's first tweet even when that tweet has no position, and
    // this is what keeps carol's later, placed tweet from making a pin.
    EXPECT_EQ(screen->screenNames(), (std::vector<std::string>{"Bobby", "bob", "carol", "dave"}));

    // Another settled region brings the same authors again: no new pins, ids go on counting.
    screen->mapView()->panBy(30, 0);
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(pins(*screen->mapView()).size(), 3u);
    // Four authors took ids 0 to 3 in the first search, so a total still at 4 shows that a known
    // author takes no further id in a later one.
    EXPECT_EQ(screen->totalId(), 4);

    // The callout's button opens the tweet behind the pin.
    screen->mapView()->selectAnnotation(p[2]);
    auto style = screen->mapView()->styleFor(*p[2]);
    EXPECT_TRUE(style.hasDetailButton);
    // The tag on the button equals the pin's id, 3 for dave, and it is the value handed to the tap
    // handler below, which uses the pin and tag to reach the tweet.
    EXPECT_EQ(style.detailTag, 3);
    EXPECT_EQ(screen->mapView()->styleFor(*p[2]).color, style.color);  // one colour for the pin's life
    screen->mapViewCalloutAccessoryTapped(*screen->mapView(), p[2], 3);
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    const auto& opened = CorvanaScreenFactory::opened().back();
    EXPECT_EQ(opened.kind, "detail");
    // The tweet travels in the screen's parameters as the message object itself. Status id 6 is
    // dave's tweet in the reply above, which ties the pin back to the right entry.
    auto m = opened.params.dictionary().at("message").getObject<QMBRMessage>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->statusId(), "6");
}

TEST_F(MapScreens, NearbyMovesStartNoSearchBeforeTheFixAndAFailureStillLetsTheMapSearch) {
    routeSearch({});
    auto screen = QMBRNearbyViewController::init();  // no script: waits for a fix
    showPlain(screen);
    screen->mapView()->panBy(40, 40);
    // Events are left to settle first, so that a search wrongly started by the move would have
    // shown up before the record is checked for being empty.
    settle();
    EXPECT_TRUE(searches().empty());
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()->isEnabled());

    // The screen holds its manager through the general type; the cast reaches the scripted one,
    // whose errors a test can deliver by hand.
    auto location = std::dynamic_pointer_cast<kit::ScriptedLocationManager>(screen->locationManager());
    ASSERT_TRUE(location);
    location->deliverError("denied");
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Location Error");
    screen->dismissViewControllerAnimated(false);
    // The same move that was ignored before now has to search: an error ends the wait for a
    // position just as a fix does, or a user who denies access could not use the map.
    screen->mapView()->panBy(40, 40);
    ASSERT_TRUE(waitForSearches(1));
}

TEST_F(MapScreens, NearbyOptionsLeadToTheList) {
    routeSearch({});
    kit::ScriptedLocationManager::setScript({kit::LocationFix{51.5, -0.12}, std::nullopt});
    auto screen = QMBRNearbyViewController::init();
    showPlain(screen);
    ASSERT_TRUE(waitForSearches(1));
    screen->postButton();
    auto sheet = std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->chooseAction("List of Nearby Tweets"));
    settle();
    EXPECT_EQ(CorvanaScreenFactory::opened().back().kind, "search.nearby.list");
}

TEST_F(MapScreens, MapTypeControlSetsTheMapsStyle) {
    routeSearch({});
    auto screen = QMBRNearbyViewController::init();
    showPlain(screen);
    auto control = screen->mapTypeControl();
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    // Setting the index and sending the action are separate steps here; the test sends the
    // value-changed event itself, as a user's choice would.
    control->setSelectedSegmentIndex(2);
    control->sendActionsForControlEvents(kit::ControlEventValueChanged);
    EXPECT_EQ(screen->mapView()->mapType(), kit::MapType::Hybrid);
}

TEST_F(MapScreens, EveryMapFollowsTheThemeAndThePlaceScreensShowTheirPictures) {
    routeSearch({});
    // No tile needs to arrive: the test reads just the addresses the map asks for, in which
    // {style} becomes "dark" or "standard".
    kit::deployment::setOverride("maps.tileURL", "http://127.0.0.1:1/t/{style}/{z}/{x}/{y}.png");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is set before the screens are made, so each map has to pick it up while it is
        // being built or shown.
        QMBRColors::instance().setupColors(dark ? QMBRColors::Dark : QMBRColors::Light);
        auto nearby = QMBRNearbyViewController::init();
        auto place = QMBRLocationTableViewController::init();
        place->setUsername("ann");
        place->setViewLocation("51.5,-0.12");
        auto picker = QMBRLocationViewController::init();
        picker->setUsername("My Current Location");
        picker->setLocation("51.5,-0.12");
        picker->setCentreHandler([](kit::Coordinate2D) {});
        auto pin = QMBRPinMapViewController::initWithParams(
            kit::Value(kit::Value::Dictionary{{"lat", kit::Value(48.86)}, {"lon", kit::Value(2.35)}}));
        // Each screen is paired with a function rather than with its map, so the map is asked for
        // after the screen has been shown and need not exist before that. The functions refer to
        // the locals above, which live until the end of this round.
        const std::vector<std::pair<std::shared_ptr<kit::ViewController>, std::function<std::shared_ptr<kit::MapView>()>>> screens = {
            {nearby, [&] { return nearby->mapView(); }},
            {place, [&] { return place->mapView(); }},
            {picker, [&] { return picker->mapView(); }},
            {pin, [&] { return pin->mapView(); }},
        };
        for (const auto& [screen, mapOf] : screens) {
            SCOPED_TRACE(screen->className());
            showPlain(screen);
            auto map = mapOf();
            ASSERT_TRUE(map);
            EXPECT_EQ(map->isDarkAppearance(), dark);
            const auto urls = map->visibleTileURLs();
            ASSERT_FALSE(urls.empty());
            EXPECT_NE(urls[0].find(dark ? "/t/dark/" : "/t/standard/"), std::string::npos) << urls[0];
            window->setRootViewController(nullptr);
        }
        // The place screens' "Maps" button carries its icon beside the title, and the picker its reticle.
        for (const auto& screen : {std::static_pointer_cast<kit::ViewController>(place), std::static_pointer_cast<kit::ViewController>(picker)}) {
            auto item = screen->navigationItem().rightBarButtonItem();
            ASSERT_TRUE(item);
            EXPECT_EQ(item->title(), "Maps");
            EXPECT_TRUE(item->image());
        }
        ASSERT_TRUE(picker->reticle());
        EXPECT_TRUE(picker->reticle()->image());
    }
    // The colours are one shared object, so the light theme is put back for the tests that follow.
    QMBRColors::instance().setupColors(QMBRColors::Light);
}

// ---- Place screens ----

TEST_F(MapScreens, PlaceFromAPairIsUsedAsItIsAndSearchedWithinTwoMiles) {
    routeSearch({});
    // The three forms are a bare pair, one behind a "ÜT:" prefix, and one behind "iPhone:" with a
    // space in place of the comma. All must read as the same point without a lookup.
    for (const std::string location : {"51.5,-0.12", "ÜT: 51.5,-0.12", "iPhone: 51.5 -0.12"}) {
        auto screen = QMBRLocationTableViewController::init();
        screen->setUsername("ann");
        screen->setViewLocation(location);
        // The server's record grows across the rounds, so each round waits for one search more
        // than there were before it.
        const size_t before = searches().size();
        show(screen);
        ASSERT_TRUE(waitForSearches(before + 1)) << location;
        ASSERT_TRUE(screen->location()) << location;
        EXPECT_EQ(*screen->location(), (kit::Coordinate2D{51.5, -0.12})) << location;
        auto p = pins(*screen->mapView());
        ASSERT_EQ(p.size(), 1u);
        // A place given as a pair gets this fixed title even though a username is set; a place
        // found by its address gets the username, as the next test shows.
        EXPECT_EQ(p[0]->title(), "sometitle");
        EXPECT_EQ(param(searches().back(), "geocode"), "51.500000,-0.120000,2mi");
        EXPECT_EQ(lookups(), 0u) << location;
        window->setRootViewController(nullptr);
    }
}

TEST_F(MapScreens, PlaceFromAnAddressIsLookedUpAndOneThatCannotBeFoundSaysSo) {
    routeSearch({});
    auto screen = QMBRLocationTableViewController::init();
    screen->setUsername("ann");
    screen->setViewLocation("Paris, France");
    // The timeline may ask before the pin stands: nothing to search around yet.
    screen->timelineRequestForPageSince_id(*screen->timeline(), 1, "");
    // Without a location the request is dropped, not sent with a made-up point; the search comes
    // later, once the lookup has answered.
    EXPECT_TRUE(searches().empty());
    show(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLookingUp(); }));
    ASSERT_TRUE(waitForSearches(1));
    EXPECT_EQ(*screen->location(), (kit::Coordinate2D{48.86, 2.35}));
    EXPECT_EQ(pins(*screen->mapView())[0]->title(), "ann");
    EXPECT_EQ(param(searches()[0], "geocode"), "48.860000,2.350000,2mi");
    screen->goToGoogleMaps();
    // The maps page writes the coordinates with five decimals, while the search parameter above
    // uses six.
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs().back(),
              signedIn.server.url("/m") + "/maps?q=48.86000,2.35000&fll=48.86000,2.35000");
    window->setRootViewController(nullptr);

    // A single word is an address too; Atlantis is nowhere: no pin, no search, no (0, 0), and a line saying so.
    auto lost = QMBRLocationTableViewController::init();
    lost->setViewLocation("Atlantis");
    show(lost);
    ASSERT_TRUE(waitFor([&] { return !lost->isLookingUp(); }));
    // One lookup was for Paris and one for Atlantis, so a word without a comma or digits is still
    // sent to the geocoder.
    EXPECT_EQ(lookups(), 2u);
    EXPECT_TRUE(lost->mapView()->annotations().empty());
    EXPECT_FALSE(lost->location());
    ASSERT_TRUE(lost->notFoundLabel());
    EXPECT_EQ(lost->notFoundLabel()->text(), "This place could not be found.");
    // The number of opened addresses is kept because Paris has already opened one; without a
    // location the button must add none.
    const size_t opened = kit::Application::sharedApplication().openedURLs().size();
    lost->goToGoogleMaps();
    EXPECT_EQ(kit::Application::sharedApplication().openedURLs().size(), opened);
    settle();
    // The single search is still the one for Paris. It is counted after settling, so a late search
    // for the lost place would be seen.
    EXPECT_EQ(searches().size(), 1u);
}

TEST_F(MapScreens, ATweetsTwitterPlaceWinsOverItsCoordinates) {
    routeSearch({});
    auto m = message("77", "ann");
    m->setPlaceId("457b4814b4240d87");
    m->setPlaceFullName("London, England");
    m->setPlaceCountry("United Kingdom");
    // A valid pair on purpose: if the coordinates won, the location would be 10, 10 and not the
    // point the lookup gives for the place's name.
    m->setGeo("10 10");
    kit::Value::Dictionary params{{"message", kit::Value::object(m)}, {"screen_name", kit::Value(std::string("ann"))}};
    auto screen = std::dynamic_pointer_cast<QMBRLocationTableViewController>(CorvanaScreenFactory::make("location", kit::Value(params)));
    ASSERT_TRUE(screen);
    show(screen);
    ASSERT_TRUE(waitForSearches(1));
    auto p = pins(*screen->mapView());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->title(), "London, England");
    EXPECT_EQ(p[0]->subtitle(), "United Kingdom");
    EXPECT_EQ(*screen->location(), (kit::Coordinate2D{48.86, 2.35}));  // where the lookup put it
}

TEST_F(MapScreens, PickerMapHandsItsCentreOverOnEverySettledMove) {
    std::vector<kit::Coordinate2D> centres;
    auto screen = QMBRLocationViewController::init();
    screen->setUsername("My Current Location");
    screen->setLocation("51.50000,-0.12000");
    screen->setCentreHandler([&](kit::Coordinate2D c) { centres.push_back(c); });
    showPlain(screen);
    ASSERT_TRUE(screen->place());
    auto p = pins(*screen->mapView());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0]->title(), "sometitle");
    EXPECT_EQ(p[0]->coordinate(), (kit::Coordinate2D{51.5, -0.12}));
    EXPECT_TRUE(screen->reticle());
    // The handler has to run once when the map is first shown, before any drag, so a user who
    // accepts the starting place still hands over a centre.
    ASSERT_FALSE(centres.empty());
    EXPECT_NEAR(centres.back().latitude, 51.5, 1e-9);
    // The picker's closer zoom: the map fits 0.04 degrees.
    const auto r = screen->mapView()->region();
    // The window is not square, so the map can fit 0.04 degrees in one direction and must show
    // more in the other; the smaller span is the one held to the limit, with a little room for
    // rounding.
    EXPECT_LE(std::min(r.span.latitudeDelta, r.span.longitudeDelta), 0.04 + 1e-6);
    const size_t before = centres.size();
    auto map = screen->mapView();
    // The drag pulls the map 100 points to the left, so its centre moves east and the longitude
    // grows. The whole drag reports one centre, not one for each step along the way.
    ASSERT_TRUE(kit::testing::drag(*map, {600, 400}, {500, 400}, 6));
    EXPECT_EQ(centres.size(), before + 1);
    EXPECT_GT(centres.back().longitude, -0.12);
}

TEST_F(MapScreens, OnePinMapForOtherScreens) {
    auto made = CorvanaScreenFactory::make(
        "map", kit::Value(kit::Value::Dictionary{{"lat", kit::Value(48.86)}, {"lon", kit::Value(std::string("2.35"))},
                                                 {"title", kit::Value(std::string("Paris"))}}));
    auto screen = std::dynamic_pointer_cast<QMBRPinMapViewController>(made);
    ASSERT_TRUE(screen);
    auto map = std::dynamic_pointer_cast<kit::MapView>(screen->view());
    ASSERT_TRUE(map);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->title(), "Paris");
    EXPECT_EQ(map->centerCoordinate(), (kit::Coordinate2D{48.86, 2.35}));
    // Each set breaks one rule: a latitude above 90, a latitude that is not a number, and no
    // longitude at all. All are refused with a null screen, while a number written as text, like
    // the "2.35" above, is accepted.
    for (const auto& bad : {kit::Value::Dictionary{{"lat", kit::Value(91.0)}, {"lon", kit::Value(0.0)}},
                            kit::Value::Dictionary{{"lat", kit::Value(std::string("north"))}, {"lon", kit::Value(0.0)}},
                            kit::Value::Dictionary{{"lat", kit::Value(1.0)}}}) {
        EXPECT_FALSE(QMBRPinMapViewController::initWithParams(kit::Value(bad)));
    }
}

// Pictures of the place screens as the window draws them, light and dark, with the map's tiles from a
// stand-in tile server, kept beside the window tests' screenshots for people to look at.
TEST_F(MapScreens, PicturesOfThePlaceScreens) {
    routeSearch({placedTweet(3, "amy", std::pair{51.5, -0.12})});
    kit::CairoContext tile(256, 256);
    tile.setFillColor(kit::Color::rgb8(236, 234, 227));
    tile.fillRect({0, 0, 256, 256});
    tile.setFillColor(kit::Color::whiteColor());
    tile.fillRect({0, 120, 256, 8});
    tile.fillRect({120, 0, 8, 256});
    const auto png = tile.pngData();
    signedIn.server.route("GET", "/tile/standard.png", Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    kit::CairoContext night(256, 256);
    night.setFillColor(kit::Color::rgb8(43, 46, 51));
    night.fillRect({0, 0, 256, 256});
    night.setFillColor(kit::Color::rgb8(77, 79, 87));
    night.fillRect({0, 120, 256, 8});
    night.fillRect({120, 0, 8, 256});
    const auto darkPng = night.pngData();
    signedIn.server.route("GET", "/tile/dark.png", Reply::text(200, std::string(darkPng.begin(), darkPng.end()), "image/png"));
    // The tile's numbers stand in the query, so one route per style answers for every tile while
    // each tile still has an address of its own.
    kit::deployment::setOverride("maps.tileURL", signedIn.server.url("/tile/{style}.png?{z}/{x}/{y}"));
    const std::string dir = std::filesystem::current_path().string() + "/window-screenshots";
    std::filesystem::create_directories(dir);
    for (const bool dark : {false, true}) {
        QMBRColors::instance().setupColors(dark ? QMBRColors::Dark : QMBRColors::Light);
        auto screen = QMBRLocationTableViewController::init();
        screen->setUsername("ann");
        screen->setViewLocation("Paris, France");
        show(screen);
        ASSERT_TRUE(waitFor([&] { return !screen->isLookingUp(); }));
        // The number asked for is already reached, so this call waits just for the clients in
        // flight; the next line then waits for the tweet to reach the timeline.
        ASSERT_TRUE(waitForSearches(searches().size()));
        waitFor([&] { return screen->timeline()->count() > 0; });
        kit::CairoContext ctx(1024, 768);
        window->layoutIfNeeded();
        window->display(ctx);
        EXPECT_TRUE(ctx.writePNG(dir + "/maps-" + std::string(dark ? "dark" : "light") + "-location.png"));
        window->setRootViewController(nullptr);

        auto picker = QMBRLocationViewController::init();
        picker->setUsername("My Current Location");
        picker->setLocation("51.50000,-0.12000");
        picker->setCentreHandler([](kit::Coordinate2D) {});
        showPlain(picker);
        // The picture is drawn once each visible tile is in the shared cache; drawn sooner, it
        // could show gaps where tiles had yet to come.
        waitFor([&] {
            for (const auto& url : picker->mapView()->visibleTileURLs())
                if (!kit::MapTileCache::shared().cached(url)) return false;
            return true;
        });
        settle();
        kit::CairoContext pickerCtx(1024, 768);
        window->layoutIfNeeded();
        window->display(pickerCtx);
        EXPECT_TRUE(pickerCtx.writePNG(dir + "/maps-" + std::string(dark ? "dark" : "light") + "-picker.png"));
        window->setRootViewController(nullptr);
    }
    QMBRColors::instance().setupColors(QMBRColors::Light);
}

// ---- Readers ----

TEST(AddressLookup, CoordinatePairs) {
    struct Case {
        const char* text;
        bool longitudeFirst;
        std::optional<kit::Coordinate2D> place;
    };
    // Accepted pairs may be split by a comma or a space and have spaces around them;
    // longitudeFirst swaps the order read, but the result has latitude first either way. Refused
    // are one number or three, text, "nan", an empty string, and values out of range: 95 is above
    // 90 for a latitude, 190 above 180 for a longitude.
    const Case cases[] = {
        {"51.5,-0.12", false, kit::Coordinate2D{51.5, -0.12}},
        {"51.5 -0.12", false, kit::Coordinate2D{51.5, -0.12}},
        {" 51.5, -0.12 ", false, kit::Coordinate2D{51.5, -0.12}},
        {"-0.12 51.5", true, kit::Coordinate2D{51.5, -0.12}},
        {"Paris", false, std::nullopt},
        {"Paris, France", false, std::nullopt},
        {"51.5", false, std::nullopt},
        {"1,2,3", false, std::nullopt},
        {"95,10", false, std::nullopt},
        {"10,190", false, std::nullopt},
        {"nan,1", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QMBRAddressLookup::parseCoordinatePair(c.text, c.longitudeFirst), c.place) << c.text;
    // The space after the colon is left in place, which is harmless because the pair reader
    // accepts spaces at either end.
    EXPECT_EQ(QMBRAddressLookup::withoutLocationPrefixes("ÜT: 51.5,-0.12"), " 51.5,-0.12");
    EXPECT_EQ(QMBRAddressLookup::withoutLocationPrefixes("iPhone:51.5,-0.12"), "51.5,-0.12");
}

TEST(AddressLookup, Replies) {
    // The first result decides; the empty second one does not spoil the reply.
    EXPECT_EQ(QMBRAddressLookup::placeFromReply(R"({"results":[{"geometry":{"location":{"lat":48.86,"lng":2.35}}},{}]})"),
              (kit::Coordinate2D{48.86, 2.35}));
    // The last reply has its latitude as text. The reader wants real numbers here, unlike the
    // one-pin map's parameters, and gives no place instead of throwing.
    for (const char* bad : {R"({"results":[]})", R"({"results":[{"geometry":{}}]})", "not json", R"({"results":{}})",
                            R"({"results":[{"geometry":{"location":{"lat":"48","lng":2}}}]})"})
        EXPECT_FALSE(QMBRAddressLookup::placeFromReply(bad)) << bad;

    // The street comes from the component typed "route" and the town from the one typed
    // "locality", joined by a comma. Results without components give an empty string, with no
    // stray comma.
    const std::string one = R"({"results":[{"address_components":[{"long_name":"High Street","types":["route"]},
        {"long_name":"Berlin","types":["locality","political"]}]}]})";
    EXPECT_EQ(QMBRAddressLookup::streetAndLocalityFromReply(one), "High Street, Berlin");
    const std::string two = R"({"results":[{"address_components":[]},{"address_components":[]}]})";
    EXPECT_EQ(QMBRAddressLookup::streetAndLocalityFromReply(two), "");
}

TEST(AddressLookup, NoHostMeansNoLookupAndNoMapsPage) {
    TempHome home;
    // Unset, the location screens use the public services.
    kit::deployment::clearOverrides();
    EXPECT_EQ(QMBRAddressLookup::geocodingURL("Paris"), "https://maps.googleapis.com/maps/api/geocode/json?address=Paris&sensor=true");
    EXPECT_EQ(QMBRAddressLookup::mapsURL({1, 2}), "https://maps.google.com/maps?q=1.00000,2.00000&fll=1.00000,2.00000");
    // An empty base is not the same as an unset one: unset falls back to the public service, while
    // empty turns the feature off, and the addresses built from it come back empty.
    kit::deployment::setOverride("geocoding.base", "");
    kit::deployment::setOverride("maps.base", "");
    EXPECT_EQ(QMBRAddressLookup::geocodingURL("Paris"), "");
    EXPECT_FALSE(QMBRAddressLookup::addressLocation("Paris"));
    EXPECT_EQ(QMBRAddressLookup::mapsURL({1, 2}), "");
    kit::deployment::setOverride("geocoding.base", "http://127.0.0.1:9/");
    // The base's trailing slash is not doubled, and the address is encoded byte by byte in UTF-8:
    // "É" becomes %C3%89 and the space %20, not a plus sign.
    EXPECT_EQ(QMBRAddressLookup::geocodingURL("Été 5"),
              "http://127.0.0.1:9/maps/api/geocode/json?address=%C3%89t%C3%A9%205&sensor=true");
    kit::deployment::clearOverrides();
}

}  // namespace
}  // namespace corvana::testing
