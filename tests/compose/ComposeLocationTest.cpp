// The compose screen's location against the scripted location service and a fake Twitter: the
// menu, attaching a fix exactly or roughly, removing it, failures, and what the tweet carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "services/CorvanaScreenFactory.h"
#include "compose/ComposeAttachScreens.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeLocation.h"
#include "compose/QMBRTweetPostGeoViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/Deployment.h"
#include "kit/location/Geocoder.h"
#include "kit/location/LocationManager.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Window.h"
#include "model/QMBRDatabase.h"
#include "search/QMBRLocationViewController.h"
#include "kit/graphics/ImageNamed.h"
#include "search/SearchScreens.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/compose/ComposeToolbarPictures.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Returns the value of the first form parameter with this key. An absent key gives "<missing>"
// instead of an empty string, so a parameter left out of the request can be told from one sent
// empty, and the case tables below can list its absence as an expected value.
std::string formValue(const RecordedRequest& r, const std::string& key) {
    for (const auto& [k, v] : r.formParams()) {
        if (k == key) return v;
    }
    return "<missing>";
}

class ComposeLocationTest : public TwitterClientTest {
protected:
    // The routes are added to the inherited server, so the base set-up has to run first. What is
    // shared across tests (location script, geocoder, screen factory) is put into a known state
    // here and reset again in TearDown.
    void SetUp() override {
        TwitterClientTest::SetUp();
        // A fatal failure here ends SetUp early, and GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        server.route("POST", "/1.1/statuses/update.json", Reply::json(tweetJson("900")));
        server.route("POST", "/1.1/account/update_profile.json", Reply::json(R"({"id_str":"5"})"));
        // Scripts one fix and no error. A test that needs to time its fixes clears this with an
        // empty script and calls deliverFix itself; the failure test scripts an error with no fix.
        kit::ScriptedLocationManager::setScript({kit::LocationFix{52.520008, 13.404954}, std::nullopt});
        kit::ScriptedLocationManager::resetInstances();
        kit::ScriptedGeocoder::reset();
        CorvanaScreenFactory::reset();
        // Registered after the factory's reset, so that the reset cannot touch the registration.
        // choose() opens the location screen through it.
        corvanaRegisterComposeAttachScreens();
    }
    // Goes from the outside in: the composer is dismissed and its window released before the
    // services and the shared post state are reset, and the base fixture, which owns the server,
    // goes last.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        kit::ScriptedLocationManager::setScript({});
        kit::ScriptedGeocoder::reset();
        CorvanaScreenFactory::reset();
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    // Builds a new window around a new composer on each call and lets go of the previous window,
    // so a looping test can call it once per pass. The composer is picked up through current()
    // after the run loop has gone idle, and it comes back holding the text "here", which is the
    // status the tweets are expected to carry.
    std::shared_ptr<QMBRTweetPostViewController> open() {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        auto screen = QMBRTweetPostViewController::current();
        screen->textView()->setText("here");
        // The text is set directly and not typed, so the length display is updated by hand before
        // the test goes on to send.
        screen->updateTextLengthView();
        return screen;
    }
    // Opens the location menu through the toolbar's screen kind and chooses an entry.
    void choose(QMBRTweetPostViewController& screen, const std::string& title) {
        // A null result here means no menu was shown, which is what happens when a location is
        // already attached, so this helper is for a composer without one. The ASSERT lines leave
        // only this helper: the calling test carries on after a failure.
        auto sheet = CorvanaScreenFactory::present(screen, QMBRTweetPostViewController::kLocationScreen,
                                                   kit::Value(kit::Value::Dictionary{
                                                       {"composer", kit::Value::object(std::static_pointer_cast<QMBRTweetPostViewController>(screen.shared_from_this()))}}));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(kit::testing::chooseAlertAction(*window, title));
    }
    // The newest tweet posted, and how many were.
    std::optional<RecordedRequest> tweetRequest() {
        // Each match overwrites the one before, so the last in the server's order is left. With no
        // tweet posted the result is nullopt; callers dereference it, so they first wait for the
        // requests to finish.
        std::optional<RecordedRequest> last;
        for (const auto& r : server.requests()) {
            if (r.path == "/1.1/statuses/update.json") last = r;
        }
        return last;
    }
    // Counts over the whole test, as the comparison adds 0 or 1 for each request. Tests that loop
    // remember the count before a pass and wait for one more.
    size_t tweets() {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == "/1.1/statuses/update.json";
        return n;
    }
    std::shared_ptr<kit::Window> window;
};

TEST_F(ComposeLocationTest, ExactAndNearbyFixesGoWithTheTweet) {
    struct Case {
        const char* entry;
        std::string displayCoords;
    };
    // Exact coordinates are shown by default; a nearby area says not to show them.
    for (const Case& c : {Case{"Attach Exact Location", "<missing>"}, Case{"Attach Nearby Location", "false"}}) {
        // The server keeps its requests across both passes: the first waits for the count to go
        // from 0 to 1, the second from 1 to 2.
        const size_t before = tweets();
        auto screen = open();
        choose(*screen, c.entry);
        // Checked before the loop is run for the fix: the overlay belongs to the time between the
        // choice and the position's arrival, and has to be gone right after it.
        EXPECT_EQ(screen->hudText(), "Getting location...");
        auto location = screen->attach()->location();
        // A latitude of 0 stands for "nothing attached", here and after a removal, so a nonzero
        // one is the sign that the fix has arrived.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20)) << c.entry;
        EXPECT_FALSE(screen->isHudShown());
        // No geocoder answer is given in this test, so the badge keeps the plain coordinates with
        // six decimals.
        EXPECT_EQ(location->geoButton()->text(), "52.520008, 13.404954");
        screen->sendButtonPushed();
        // Waiting for the tweet alone would not do: lent() has to fall to 0 as well, so that no
        // tweet client is still busy when the next pass replaces the composer.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return tweets() == before + 1 && lent() == 0; }, 20));
        const auto r = tweetRequest();
        EXPECT_EQ(formValue(*r, "lat"), "52.520008") << c.entry;
        EXPECT_EQ(formValue(*r, "long"), "13.404954") << c.entry;
        EXPECT_EQ(formValue(*r, "display_coordinates"), c.displayCoords) << c.entry;
        EXPECT_EQ(formValue(*r, "status"), "here");
    }
}

// "Geotag all": the screen asks for a fix as it comes up, with no menu and no overlay, and the tweet
// takes it exactly or as an area as "Precise location" says. The service stops when the screen goes.
TEST_F(ComposeLocationTest, GeotagAllAttachesAFixAsTheScreenComesUp) {
    struct Case {
        bool geoAll, precise;
        std::string lat, displayCoords;
    };
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The first row has "Precise location" on but "Geotag all" off and expects no position, which
    // shows that precision alone attaches nothing. The other two differ only in precision, and so
    // only in display_coordinates: left out when precise, "false" when not.
    for (const Case& c : {Case{false, true, "<missing>", "<missing>"}, Case{true, true, "52.520008", "<missing>"},
                          Case{true, false, "52.520008", "false"}}) {
        SCOPED_TRACE(testing::Message() << "geoAll " << c.geoAll << ", precise " << c.precise);
        // Both settings are written before open(), because the composer acts on them as it comes
        // up.
        defaults.setBool(c.geoAll, "geoAll");
        defaults.setBool(c.precise, "preciseLocation");
        // Empties the list of location managers, so that the checks below see those of this pass
        // and not those of an earlier one.
        kit::ScriptedLocationManager::resetInstances();
        const size_t before = tweets();
        auto screen = open();
        EXPECT_FALSE(screen->isHudShown());
        if (c.geoAll) {
            auto location = screen->attach()->location();
            ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
            EXPECT_FALSE(screen->isHudShown());
            EXPECT_EQ(location->geoButton()->text(), "52.520008, 13.404954");
        } else {
            kit::RunLoop::main().runUntilIdle();
            // Stronger than finding no position: not even a location manager was created.
            EXPECT_TRUE(kit::ScriptedLocationManager::instances().empty()) << "no fix is asked for";
        }
        screen->sendButtonPushed();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return tweets() == before + 1 && lent() == 0; }, 20));
        const auto r = tweetRequest();
        EXPECT_EQ(formValue(*r, "lat"), c.lat);
        EXPECT_EQ(formValue(*r, "display_coordinates"), c.displayCoords);
        // Taking the composer out of the window makes it disappear, and the idle run lets that
        // take effect before the managers are looked at.
        window->setRootViewController(nullptr);
        kit::RunLoop::main().runUntilIdle();
        // The list holds weak pointers. A manager destroyed together with its screen cannot be
        // locked and counts as stopped; one that something still holds must have stopped updating.
        for (const auto& weak : kit::ScriptedLocationManager::instances()) {
            if (auto manager = weak.lock()) {
                EXPECT_FALSE(manager->isUpdating()) << "still locating after the screen went";
            }
        }
    }
}

// A scheduled tweet takes the attached position with it to the scheduling service, shown or not as
// for an immediate one.
TEST_F(ComposeLocationTest, AScheduledTweetCarriesItsPosition) {
    server.route("POST", "/addschedule2.php", Reply::json(tweetJson("1")));
    // Points the scheduler at the fake server. The base ends in a slash, and the request is then
    // expected at "/addschedule2.php".
    kit::deployment::setOverride("corvana.schedulerBase", server.url("/"));
    for (const char* entry : {"Attach Exact Location", "Attach Nearby Location"}) {
        // The composer's own look-ups are left out of this count. Otherwise one of them could end
        // the wait below, or turn up as the last request in place of the scheduling one.
        const size_t before = requestsBesideComposerLookups(server).size();
        auto screen = open();
        choose(*screen, entry);
        auto location = screen->attach()->location();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20)) << entry;
        // Hands the composer a date as the schedule screen does when it closes, without opening
        // that screen. The string has to reach the service unchanged as "time".
        screen->scheduleViewControllerDidDisappear("2026-12-24 10:00:00");
        screen->sendButtonPushed();
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return requestsBesideComposerLookups(server).size() > before && lent() == 0; }, 20));
        const RecordedRequest r = requestsBesideComposerLookups(server).back();
        ASSERT_EQ(r.path, "/addschedule2.php") << entry;
        EXPECT_EQ(formValue(r, "lat"), "52.520008") << entry;
        EXPECT_EQ(formValue(r, "long"), "13.404954") << entry;
        // Differs from an immediate tweet, which leaves display_coordinates out for an exact
        // location: the scheduling service is sent "true" explicitly.
        EXPECT_EQ(formValue(r, "display_coordinates"),
                  std::string(entry) == "Attach Exact Location" ? "true" : "false") << entry;
        EXPECT_EQ(formValue(r, "time"), "2026-12-24 10:00:00");
    }
    // Covers both passes, since the count runs over the whole test.
    EXPECT_EQ(tweets(), 0u) << "nothing went out at once";
}

kit::Placemark composePlacemark(std::map<std::string, std::string> address) {
    kit::Placemark p;
    p.location = {52.52, 13.4};
    p.addressDictionary = std::move(address);
    return p;
}

// The badge names the position once the geocoder answers with exactly one placemark: its city, else
// its wider area; after the coordinates for an exact location, alone for a nearby one. Any other
// answer leaves the coordinates.
TEST_F(ComposeLocationTest, BadgeNamesThePlaceTheGeocoderFinds) {
    // Holds a city and a wider area together, so that the expected "Berlin" proves the city is
    // preferred. The next one lacks the city, and the third has just a country, which is not used
    // as a name.
    const auto berlin = composePlacemark({{"City", "Berlin"}, {"SubAdministrativeArea", "Mitte"}, {"Country", "Germany"}});
    const auto county = composePlacemark({{"SubAdministrativeArea", "Landkreis Rostock"}, {"Country", "Germany"}});
    const auto country = composePlacemark({{"Country", "Germany"}});
    struct Case {
        const char* what;
        const char* entry;
        std::vector<kit::Placemark> answer;
        std::string badge;
    };
    const std::string coordinates = "52.520008, 13.404954";
    // Naming an exact location also shortens its coordinates to two decimals: 52.520008, 13.404954
    // becomes "52.52, 13.40 Berlin". Where no name is found the six decimals stay, for a nearby
    // location too, as the row with two placemarks shows.
    const std::vector<Case> cases{
        {"a city, exact", "Attach Exact Location", {berlin}, "52.52, 13.40 Berlin"},
        {"a city, nearby", "Attach Nearby Location", {berlin}, "Berlin"},
        {"no city but a wider area", "Attach Nearby Location", {county}, "Landkreis Rostock"},
        {"no city, no area", "Attach Exact Location", {country}, coordinates},
        {"two placemarks", "Attach Nearby Location", {berlin, county}, coordinates},
        // What a failed lookup answers as well.
        {"no placemarks", "Attach Exact Location", {}, coordinates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the look-ups of the previous pass; without this the check for exactly one request
        // would fail from the second pass on.
        kit::ScriptedGeocoder::reset();
        auto screen = open();
        choose(*screen, c.entry);
        auto location = screen->attach()->location();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
        // The badge shows the coordinates while the look-up is pending, so it has a text before
        // any answer comes.
        EXPECT_EQ(location->geoButton()->text(), coordinates);
        ASSERT_EQ(kit::ScriptedGeocoder::requests().size(), 1u);
        EXPECT_EQ(kit::ScriptedGeocoder::requests()[0].latitude, 52.520008);
        EXPECT_EQ(kit::ScriptedGeocoder::requests()[0].longitude, 13.404954);
        // The answer takes effect within this call, so the badge can be checked at once without
        // running the loop.
        ASSERT_TRUE(kit::ScriptedGeocoder::answerNext(c.answer));
        EXPECT_EQ(location->geoButton()->text(), c.badge);
        EXPECT_FALSE(location->geoButton()->isHidden());
        QMBRTweetPostViewController::dismiss();
    }
}

// An answer for a position that was since replaced or removed names nothing; a place picked by name
// is not looked up at all.
TEST_F(ComposeLocationTest, ALateGeocoderAnswerNeverOverwritesANewerLocation) {
    kit::ScriptedLocationManager::setScript({});  // fixes come when the test sends them
    auto screen = open();
    choose(*screen, "Attach Exact Location");
    auto location = screen->attach()->location();
    // The cast gives access to deliverFix, with which the test decides when a position arrives.
    // The manager exists once the menu entry is chosen, so this has to follow choose().
    auto manager = std::dynamic_pointer_cast<kit::ScriptedLocationManager>(location->locationManager());
    ASSERT_TRUE(manager);
    // Wraps the city in a list of one, because any other number of placemarks would leave the
    // badge unnamed and hide what is tested here.
    const auto named = [](const char* city) { return std::vector<kit::Placemark>{composePlacemark({{"City", city}})}; };

    // The device moved before the first position was named.
    manager->deliverFix({48.1, 11.5});
    manager->deliverFix({48.2, 11.6});
    // A newer fix does not cancel the older look-up: both wait, and are answered oldest first.
    // "Munich" thus belongs to 48.1, 11.5, which is no longer attached, and must not show;
    // "Freising" belongs to the current 48.2, 11.6 and does.
    ASSERT_EQ(kit::ScriptedGeocoder::pendingCount(), 2u);
    ASSERT_TRUE(kit::ScriptedGeocoder::answerNext(named("Munich")));
    EXPECT_EQ(location->geoButton()->text(), "48.200000, 11.600000");
    ASSERT_TRUE(kit::ScriptedGeocoder::answerNext(named("Freising")));
    EXPECT_EQ(location->geoButton()->text(), "48.20, 11.60 Freising");

    // A picked place replaces a position still being looked up.
    manager->deliverFix({48.3, 11.7});
    // Takes the longitude first and the latitude second, the other way round from the fixes: 11.7
    // is the longitude here.
    location->updateLocationWithCoords(11.7, 48.3, "p1", "Cafe, Freising");
    // The one look-up still waiting is that of the fix delivered just before; attaching the named
    // place has not added a second.
    EXPECT_EQ(kit::ScriptedGeocoder::pendingCount(), 1u) << "a named place needs no lookup";
    ASSERT_TRUE(kit::ScriptedGeocoder::answerNext(named("Neufahrn")));
    EXPECT_EQ(location->geoButton()->text(), "Cafe, Freising");

    // Removed while being looked up: the badge stays away.
    manager->deliverFix({48.4, 11.8});
    location->removeLocation();
    // The look-up outlives the removal, so its answer still comes in and has to be ignored: the
    // badge stays hidden and does not even take the name as its text.
    ASSERT_TRUE(kit::ScriptedGeocoder::answerNext(named("Eching")));
    EXPECT_TRUE(location->geoButton()->isHidden());
    EXPECT_EQ(location->geoButton()->text().find("Eching"), std::string::npos);
}

// The badge opens the places near the attached position: points of interest (with their street)
// apart from wider areas; a picked place goes with the tweet at the chooser's position, and "Remove
// Location" drops everything.
TEST_F(ComposeLocationTest, PlaceChooserAttachesThePickedPlaceOrRemovesTheLocation) {
    // The chooser makes two searches and both get this same reply, with a point of interest and a
    // city in it. The chooser must still end up with a single point of interest and list the city
    // separately.
    server.route("GET", "/1.1/geo/search.json",
                 Reply::json(R"({"result":{"places":[)"
                             R"({"id":"p1","name":"Cafe","full_name":"Cafe, Berlin","place_type":"poi","attributes":{"street_address":"Main St 1"}},)"
                             R"({"id":"c1","name":"Berlin","full_name":"Berlin, Germany","place_type":"city","attributes":{}}]}})"));
    auto screen = open();
    choose(*screen, "Attach Exact Location");
    auto location = screen->attach()->location();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
    ASSERT_TRUE(kit::testing::tap(*location->geoButton()));
    auto nav = screen->navigationController();
    ASSERT_TRUE(nav);
    auto chooser = std::dynamic_pointer_cast<QMBRTweetPostGeoViewController>(nav->topViewController());
    ASSERT_TRUE(chooser);
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return chooser->pois().size() == 1 && lent() == 0; }, 20));
    std::vector<std::string> granularities;
    for (const auto& r : server.requests()) {
        if (r.path != "/1.1/geo/search.json") continue;
        const auto params = r.queryParams();
        // Copied into a map so that a missing parameter reads as an empty string and fails its
        // check with a readable message.
        std::map<std::string, std::string> q(params.begin(), params.end());
        granularities.push_back(q["granularity"]);
        // The search carries eight decimals, while the tweet and the badge carry six.
        EXPECT_EQ(q["lat"], "52.52000800");
        EXPECT_EQ(q["long"], "13.40495400");
        EXPECT_EQ(q["max_results"], "10");
    }
    // Sorted because the check should not depend on which of the two searches reached the server
    // first.
    std::sort(granularities.begin(), granularities.end());
    EXPECT_EQ(granularities, (std::vector<std::string>{"neighborhood", "poi"}));

    auto table = chooser->tableView();
    // Asks the chooser for its cells directly, whether or not they are on screen. Section 0 holds
    // the entries for coordinates, section 1 the points of interest and section 2 the wider areas.
    auto cell = [&](int64_t section, int64_t row) { return chooser->tableViewCellForRowAtIndexPath(*table, {section, row}); };
    EXPECT_EQ(cell(0, 0)->textLabel()->text(), QMBRTweetPostGeoViewController::kUseCoordinates);
    EXPECT_EQ(cell(1, 0)->textLabel()->text(), "Cafe");
    EXPECT_EQ(cell(1, 0)->detailTextLabel()->text(), "Main St 1");
    EXPECT_EQ(cell(2, 0)->textLabel()->text(), "Berlin");

    // The map moved the chooser's position before the pick: that position goes, with the place.
    chooser->setLocation({52.5, 13.4});
    table->userSelectRowAtIndexPath({1, 0});
    kit::RunLoop::main().runUntilIdle();
    // Picking a place closes the chooser and leaves the composer's location with the place's id
    // and the chooser's position, 52.5 instead of the fix's 52.520008. The badge takes the full
    // name, "Cafe, Berlin", where the list showed the short "Cafe".
    EXPECT_NE(nav->topViewController(), chooser);
    EXPECT_EQ(location->placeId(), "p1");
    EXPECT_EQ(location->currentlat(), 52.5);
    EXPECT_EQ(location->geoButton()->text(), "Cafe, Berlin");
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return tweets() == 1 && lent() == 0; }, 20));
    EXPECT_EQ(formValue(*tweetRequest(), "place_id"), "p1");

    // The second half starts over with a new composer, since the first has sent its tweet.
    screen = open();
    choose(*screen, "Attach Nearby Location");
    location = screen->attach()->location();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
    // Opens the chooser without a tap on the badge and returns it, which saves looking for it on
    // the navigation stack.
    chooser = location->openPlaces();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !chooser->locations().empty() && lent() == 0; }, 20));
    chooser->removeLocation();
    kit::RunLoop::main().runUntilIdle();
    // Removing from the chooser clears the position, the place and the badge, and closes the
    // chooser. After that openPlaces() gives null, as there is no position to search around.
    EXPECT_EQ(location->currentlat(), 0);
    EXPECT_TRUE(location->placeId().empty());
    EXPECT_TRUE(location->geoButton()->isHidden());
    EXPECT_NE(screen->navigationController()->topViewController(), chooser);
    EXPECT_FALSE(location->openPlaces());
}

// "View or Change Coordinates" opens the location map with its reticle; moving the map attaches the
// new centre to the tweet (dropping a picked place) and becomes the chooser's position.
TEST_F(ComposeLocationTest, MovingTheCoordinatesMapSendsItsCentreBack) {
    server.route("GET", "/1.1/geo/search.json",
                 Reply::json(R"({"result":{"places":[{"id":"p1","name":"Cafe","full_name":"Cafe, Berlin","place_type":"poi","attributes":{}}]}})"));
    // The map belongs to the search screens, which SetUp does not register.
    corvanaRegisterSearchScreens();
    auto screen = open();
    choose(*screen, "Attach Exact Location");
    auto location = screen->attach()->location();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
    // Attaches a place first, longitude before latitude, so that the later check for an empty
    // place id proves that moving the map dropped it.
    location->updateLocationWithCoords(13.404954, 52.520008, "p1", "Cafe, Berlin");
    auto chooser = location->openPlaces();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return lent() == 0; }, 20));
    auto nav = screen->navigationController();
    // Row 1 of the first section opens the map; row 0, selected further down, is "Use
    // Coordinates".
    chooser->tableView()->userSelectRowAtIndexPath({0, 1});
    kit::RunLoop::main().runUntilIdle();
    auto map = std::dynamic_pointer_cast<QMBRLocationViewController>(nav->topViewController());
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->reticle());
    // The map is handed the position with five decimals: 52.520008 rounds up to 52.52001 and
    // 13.404954 rounds down to 13.40495.
    EXPECT_EQ(map->userLocation(), "52.52001,13.40495");

    // A drag of the map moves its centre north-west.
    map->mapView()->panBy(120, 80);
    // The new centre is read from the map and not worked out from the pixels. The two bounds only
    // make sure that it really moved, north by more than 0.0009 degrees and west past 13.40.
    const kit::Coordinate2D centre = map->mapView()->centerCoordinate();
    ASSERT_GT(centre.latitude, 52.521);
    ASSERT_LT(centre.longitude, 13.40);
    // Compared exactly, because the chooser and the composer's location both receive the centre
    // unrounded while the map is still open.
    EXPECT_EQ(chooser->location(), centre);
    EXPECT_EQ(location->currentlat(), centre.latitude);
    EXPECT_EQ(location->currentlong(), centre.longitude);
    EXPECT_TRUE(location->placeId().empty());

    // Back in the chooser, "Use Coordinates" attaches the moved position.
    nav->popViewControllerAnimated(false);
    chooser->tableView()->userSelectRowAtIndexPath({0, 0});
    kit::RunLoop::main().runUntilIdle();
    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return tweets() == 1 && lent() == 0; }, 20));
    const auto r = tweetRequest();
    // The tweet carries six decimals, so rounding may shift each value by up to 0.0000005, which
    // the tolerance of 0.000001 allows. A missing parameter makes std::stod throw on "<missing>",
    // which fails the test too.
    EXPECT_NEAR(std::stod(formValue(*r, "lat")), centre.latitude, 1e-6);
    EXPECT_NEAR(std::stod(formValue(*r, "long")), centre.longitude, 1e-6);
    EXPECT_EQ(formValue(*r, "place_id"), "<missing>");
}

// The location tool shows in the bar's blue from the moment a position is attached (pressed in on
// the older set) until it is removed.
TEST_F(ComposeLocationTest, TheLocationToolShowsWhileALocationIsAttached) {
    ComposeSystemVersion system;
    // Set before the composer is opened, so that its toolbar is built under this version.
    system.set("10.3");
    auto screen = open();
    const uint32_t grey = kit::Color::darkGrayColor().argb(), blue = kit::Color::rgb8(78, 171, 243).argb();
    // Fetches the picture anew on each call, since attaching or removing a location changes what
    // the tool shows.
    auto shown = [&] { return composeToolShown(*screen, "Location"); };
    EXPECT_EQ(composeToolInk(shown()), grey);
    choose(*screen, "Attach Exact Location");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->attach()->location()->currentlat() != 0; }, 20));
    EXPECT_EQ(composeToolInk(shown()), blue);
    // The shape is compared as well as the colour, because the selected state has a picture of its
    // own and is not just a tinted copy of the plain one.
    EXPECT_TRUE(composeToolSameShape(shown(), kit::imageNamed("723-location-arrow-toolbar-selected")));
    screen->attach()->location()->removeLocation();
    EXPECT_EQ(composeToolInk(shown()), grey);
    EXPECT_TRUE(composeToolSameShape(shown(), kit::imageNamed("723-location-arrow-toolbar")));
}

TEST_F(ComposeLocationTest, RemovingStopsUpdatesSoALaterFixNeverGoesWithTheTweet) {
    kit::ScriptedLocationManager::setScript({});  // fixes come when the test sends them
    auto screen = open();
    choose(*screen, "Attach Exact Location");
    auto location = screen->attach()->location();
    auto manager = std::dynamic_pointer_cast<kit::ScriptedLocationManager>(location->locationManager());
    ASSERT_TRUE(manager);
    manager->deliverFix({48.1, 11.5});
    EXPECT_EQ(location->currentlat(), 48.1);

    // The button removes an attached location at once, without the menu.
    EXPECT_FALSE(CorvanaScreenFactory::present(*screen, QMBRTweetPostViewController::kLocationScreen,
                                               kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(screen)}})));
    // Asking for the location screen with a position attached returned no menu and removed
    // everything in one go: the position, the flag that puts it on the tweet, the updates and the
    // badge.
    EXPECT_EQ(location->currentlat(), 0);
    EXPECT_FALSE(location->locationTweet());
    EXPECT_FALSE(manager->isUpdating());
    EXPECT_TRUE(location->geoButton()->isHidden());
    // The test still holds the manager, so it can push a fix through after the updates were
    // stopped. The latitude has to stay 0, and the tweet below must go out without a position.
    manager->deliverFix({48.2, 11.6});
    EXPECT_EQ(location->currentlat(), 0);

    screen->sendButtonPushed();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return tweets() == 1 && lent() == 0; }, 20));
    EXPECT_EQ(formValue(*tweetRequest(), "lat"), "<missing>");
}

TEST_F(ComposeLocationTest, MapLinkAndProfileLocationDoNotPutCoordinatesOnTheTweet) {
    auto screen = open();
    choose(*screen, "Update Profile Location");
    auto location = screen->attach()->location();
    // This entry fetches a position as well, but for the profile: currentlat() becomes nonzero
    // although the tweet is not to carry it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
    screen->sendButtonPushed();
    // The profile goes through a users client, which the tweet clients' count leaves out.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return server.requestCount() >= 2 && QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20));
    EXPECT_EQ(formValue(*tweetRequest(), "lat"), "<missing>");
    // The check inside the loop would pass unnoticed if no profile request had been sent, so the
    // flag records that there was one.
    bool profile = false;
    for (const auto& r : server.requests()) {
        if (r.path == "/1.1/account/update_profile.json") {
            profile = true;
            EXPECT_EQ(formValue(r, "location"), "iPhone: 52.520008,13.404954");
        }
    }
    EXPECT_TRUE(profile);
    EXPECT_EQ(QMBRComposeLocation::mapLink(52.520008, 13.404954), "https://maps.google.com/maps?q=52.520008,13.404954");
}

// A tweet sent from two accounts updates the profile's location once, not once per account.
TEST_F(ComposeLocationTest, ProfileLocationIsUpdatedOncePerSend) {
    auto screen = open();
    choose(*screen, "Update Profile Location");
    auto location = screen->attach()->location();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return location->currentlat() != 0; }, 20));
    // Lists the same account twice, which counts as two senders: two tweets are expected, with a
    // single profile update beside them.
    screen->setUserArray({"1", "1"});
    screen->sendButtonPushed();
    // Waits for the whole client pool and not for lent(), so that a second profile update would
    // have reached the server before the count below.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return tweets() == 2 && QMBRHttpClientPool::sharedInstance().activeClientCount() == 0; }, 20));
    size_t profiles = 0;
    for (const auto& r : server.requests()) profiles += r.path == "/1.1/account/update_profile.json";
    EXPECT_EQ(profiles, 1u);
}

TEST_F(ComposeLocationTest, FailureSaysSoAndKeepsWhatWasAttached) {
    // The script's second value is the error: the service reports a failure and never a fix.
    kit::ScriptedLocationManager::setScript({std::nullopt, std::string("denied")});
    auto screen = open();
    choose(*screen, "Attach Exact Location");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::testing::presentedAlert(*window) != nullptr; }, 20));
    auto alert = kit::testing::presentedAlert(*window);
    EXPECT_EQ(alert->title(), "Location Error");
    EXPECT_EQ(alert->message(), "We could not get your location, unfortunately this feature requires your location");
    EXPECT_FALSE(screen->isHudShown());
    // Nothing had been attached before the failure, so the badge stays hidden.
    EXPECT_TRUE(screen->attach()->location()->geoButton()->isHidden());
}

}  // namespace
