// The slippy map: projection, fitting a region, the tiles it asks for and how the cache keeps them,
// drag and wheel, pins and their callouts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "kit/components/MapTileCache.h"
#include "kit/components/MapView.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "tests/kit/UITestSupport.h"
#include "tests/support/FakeServer.h"

namespace {

using kit::Coordinate2D;

struct Pin : kit::MapAnnotation {
    Pin(Coordinate2D c, std::string t, std::string s = {}) : c(c), t(std::move(t)), s(std::move(s)) {}
    Coordinate2D coordinate() const override { return c; }
    std::string title() const override { return t; }
    std::string subtitle() const override { return s; }
    Coordinate2D c;
    std::string t, s;
};

struct Listener : kit::MapViewDelegate {
    void mapViewRegionDidChangeAnimated(kit::MapView&, bool) override { ++changes; }
    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation& a) override {
        kit::MapPinStyle s;
        s.hasDetailButton = true;
        s.detailTag = a.title() == "b" ? 2 : 1;
        return s;
    }
    void mapViewCalloutAccessoryTapped(kit::MapView&, const std::shared_ptr<kit::MapAnnotation>& a, int64_t tag) override {
        tapped = a;
        tappedTag = tag;
    }
    int changes = 0;
    std::shared_ptr<kit::MapAnnotation> tapped;
    int64_t tappedTag = -1;
};

std::string tilePng() { auto bytes = kit::Image::blank(256, 256)->pngData(); return {bytes.begin(), bytes.end()}; }

class MapViewTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        kit::RunLoop::main().attachToCurrentThread();
        controller = std::make_shared<kit::ViewController>();
        map = kit::MapView::make({0, 0, 400, 400});
        map->setTileURLTemplate("");
        map->setTileCache(&cache);
        controller->view()->addSubview(map);
        listener = std::make_shared<Listener>();
        map->setDelegate(listener);
        show(controller);
    }
    kit::MapTileCache cache{kit::paths::caches() + "/TestTiles", 64};
    std::shared_ptr<kit::ViewController> controller;
    std::shared_ptr<kit::MapView> map;
    std::shared_ptr<Listener> listener;
};

TEST(Mercator, ProjectsKnownPlacesAndComesBack) {
    struct Case {
        Coordinate2D c;
        double zoom;
        double x, y;
    };
    const Case cases[] = {
        {{0, 0}, 0, 128, 128},
        {{0, -180}, 1, 0, 256},
        {{kit::mercator::kMaxLatitude, 180}, 2, 1024, 0},
        // London's tile at zoom 10 is column 511, row 340.
        {{51.5, -0.12}, 10, 511 * 256 + 168.6, 340 * 256 + 138.2},
    };
    for (const auto& k : cases) {
        const auto p = kit::mercator::project(k.c, k.zoom);
        EXPECT_NEAR(p.x, k.x, 1) << k.c.latitude << "," << k.c.longitude;
        EXPECT_NEAR(p.y, k.y, 1) << k.c.latitude << "," << k.c.longitude;
        const auto back = kit::mercator::unproject(p, k.zoom);
        EXPECT_NEAR(back.latitude, k.c.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, k.c.longitude, 1e-9);
    }
    EXPECT_EQ(kit::mercator::tileURL("http://h/t/{style}/{z}/{x}/{y}.png?k={key}", 3, 4, 5, "hybrid"),
              "http://h/t/hybrid/3/4/5.png?k={key}");
}

TEST_F(MapViewTest, RegionFitsTheSpanAndSettlesOnce) {
    map->setRegion({{51.5, -0.12}, {0.05, 0.05}}, true);
    EXPECT_EQ(listener->changes, 1);
    const auto r = map->region();
    EXPECT_NEAR(r.center.latitude, 51.5, 1e-9);
    // Both spans show; away from the equator a degree of latitude is the taller, so it decides and the
    // square map shows more longitude than asked for.
    EXPECT_NEAR(r.span.latitudeDelta, 0.05, 1e-4);
    EXPECT_GT(r.span.longitudeDelta, 0.05 * 1.5);
    // On the equator a square span is square.
    map->setRegion({{0, 10}, {0.05, 0.05}}, false);
    EXPECT_NEAR(map->region().span.longitudeDelta, 0.05, 1e-5);
    EXPECT_NEAR(map->region().span.latitudeDelta, 0.05, 1e-5);
    EXPECT_EQ(listener->changes, 2);
    // Not a place: nothing moves and nobody hears of it.
    map->setRegion({{120, 0}, {1, 1}}, false);
    map->setRegion({{NAN, 0}, {1, 1}}, false);
    EXPECT_EQ(listener->changes, 2);
    EXPECT_NEAR(map->centerCoordinate().longitude, 10, 1e-9);
}

TEST_F(MapViewTest, RegionSetBeforeTheMapHasASizeIsFittedAtLayout) {
    auto late = kit::MapView::make();
    late->setTileCache(&cache);
    late->setDelegate(listener);
    late->setRegion({{0, 2.35}, {1, 1}}, false);
    EXPECT_EQ(listener->changes, 0);
    EXPECT_NEAR(late->region().span.longitudeDelta, 1, 1e-9);
    late->setFrame({0, 0, 300, 300});
    late->layoutIfNeeded();
    EXPECT_EQ(listener->changes, 1);
    EXPECT_NEAR(late->region().span.longitudeDelta, 1, 1e-4);
    EXPECT_NEAR(late->centerCoordinate().longitude, 2.35, 1e-9);
}

TEST_F(MapViewTest, DragPansWithTheFingerAndSettlesWhenItLifts) {
    map->setRegion({{0, 0}, {0, 10}}, false);
    listener->changes = 0;
    const double before = map->centerCoordinate().longitude;
    const Coordinate2D under = map->coordinateForPoint({300, 200});
    ASSERT_TRUE(kit::testing::drag(*map, {300, 200}, {200, 200}, 8));
    EXPECT_EQ(listener->changes, 1);
    // The place that was under the finger is under it still.
    const auto p = map->pointForCoordinate(under);
    EXPECT_NEAR(p.x, 200, 0.5);
    EXPECT_NEAR(p.y, 200, 0.5);
    EXPECT_GT(map->centerCoordinate().longitude, before);
}

TEST_F(MapViewTest, AStillMapNeitherPansNorZoomsAndLeavesTheWheelToItsHolder) {
    map->setRegion({{0, 0}, {0, 10}}, false);
    map->setScrollEnabled(false);
    map->setZoomEnabled(false);
    listener->changes = 0;
    const Coordinate2D centre = map->centerCoordinate();
    const double zoom = map->zoomLevel();
    ASSERT_TRUE(kit::testing::drag(*map, {300, 200}, {200, 200}, 8));
    EXPECT_FALSE(map->scrollWheel({50, 320}, 0, -kit::MapView::kWheelNotch));
    EXPECT_EQ(map->centerCoordinate(), centre);
    EXPECT_EQ(map->zoomLevel(), zoom);
    EXPECT_EQ(listener->changes, 0);
}

TEST_F(MapViewTest, WheelZoomsAroundThePointer) {
    map->setRegion({{40, -3}, {0, 4}}, false);
    const double zoom = map->zoomLevel();
    const Coordinate2D under = map->coordinateForPoint({50, 320});
    EXPECT_TRUE(map->scrollWheel({50, 320}, 0, -kit::MapView::kWheelNotch));
    EXPECT_NEAR(map->zoomLevel(), zoom + kit::MapView::kWheelZoomStep, 1e-9);
    const auto p = map->pointForCoordinate(under);
    EXPECT_NEAR(p.x, 50, 0.01);
    EXPECT_NEAR(p.y, 320, 0.01);
    map->scrollWheel({50, 320}, 0, kit::MapView::kWheelNotch);
    map->scrollWheel({50, 320}, 0, kit::MapView::kWheelNotch);
    EXPECT_NEAR(map->zoomLevel(), zoom - kit::MapView::kWheelZoomStep, 1e-9);
    for (int i = 0; i < 100; ++i) map->scrollWheel({0, 0}, 0, -kit::MapView::kWheelNotch);
    EXPECT_EQ(map->zoomLevel(), kit::MapView::kMaxZoom);
}

TEST_F(MapViewTest, TapOnAPinShowsItsCalloutWhoseButtonReportsThePin) {
    map->setRegion({{51.5, -0.12}, {0.2, 0.2}}, false);
    auto a = std::make_shared<Pin>(Coordinate2D{51.5, -0.12}, "a", "first");
    auto b = std::make_shared<Pin>(Coordinate2D{51.52, -0.08}, "b");
    map->addAnnotation(a);
    map->addAnnotation(b);
    map->addAnnotation(b);
    EXPECT_EQ(map->annotations().size(), 2u);

    const auto tipB = map->pointForCoordinate(b->coordinate());
    ASSERT_TRUE(kit::testing::tap(*map, kit::Point{tipB.x, tipB.y - 20}));
    EXPECT_EQ(map->selectedAnnotation(), b);
    auto callout = map->calloutView();
    ASSERT_TRUE(callout);
    std::shared_ptr<kit::Button> button;
    std::vector<std::string> texts;
    for (const auto& v : callout->subviews()) {
        if (auto l = std::dynamic_pointer_cast<kit::Label>(v)) texts.push_back(l->text());
        if (auto bt = std::dynamic_pointer_cast<kit::Button>(v)) button = bt;
    }
    EXPECT_EQ(texts, std::vector<std::string>{"b"});
    ASSERT_TRUE(button);
    ASSERT_TRUE(kit::testing::tap(*button));
    EXPECT_EQ(listener->tapped, b);
    EXPECT_EQ(listener->tappedTag, 2);

    // A tap on open map puts the callout away; removing the selected pin does too.
    ASSERT_TRUE(kit::testing::tap(*map, kit::Point{20, 380}));
    EXPECT_FALSE(map->selectedAnnotation());
    EXPECT_FALSE(map->calloutView());
    map->selectAnnotation(a);
    map->removeAnnotation(a);
    EXPECT_FALSE(map->calloutView());
}

// Pins are copied from a picture made once per look and device scale; each must look as its shapes
// drawn in place, on both appearances and at any scale (a picture made at one scale and stretched to
// another blurs its edges well past antialiasing), and a pin at the map's edge is cut there.
TEST_F(MapViewTest, PinsLookAsTheirShapesDrawnAtTheTipOnEveryScale) {
    struct Colours : kit::MapViewDelegate {
        kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation& a) override {
            kit::MapPinStyle s;
            if (a.title() == "green") s.color = kit::Color::rgb8(40, 200, 60);
            if (a.title() == "purple") s.color = kit::Color::rgb8(150, 60, 200);
            return s;
        }
    };
    auto colours = std::make_shared<Colours>();
    const kit::CoordinateRegion region{{51.5, -0.12}, {0.2, 0.2}};
    auto bare = kit::MapView::make({0, 0, 200, 150});  // the same map without pins, to draw the shapes on
    for (auto* m : {map.get(), bare.get()}) {
        m->setFrame({0, 0, 200, 150});
        m->setTileURLTemplate("");
        m->setTileCache(&cache);
        m->setRegion(region, false);
        m->setDelegate(colours);
    }
    const std::pair<Coordinate2D, std::string> places[] = {
        {{51.5, -0.12}, "red"},
        {{51.47, -0.16}, "green"},
        {{51.53, -0.07}, "purple"},
        {map->coordinateForPoint({196, 100}), "red"},  // over the right edge
        {map->coordinateForPoint({60, 14}), "purple"},  // the head over the top edge
    };
    std::vector<std::shared_ptr<Pin>> pins;
    for (const auto& [where, colour] : places) {
        pins.push_back(std::make_shared<Pin>(where, colour));
        map->addAnnotation(pins.back());
    }
    map->selectAnnotation(pins[1]);

    // The map lies 20 points in from the corner of a larger picture, so what a pin draws past the
    // map's edge would show. The picture may also be clipped (a window redrawing part of itself), on
    // whole pixels or between them: the clip, which here cuts through the middle pin's head, then
    // cuts the pins as it cuts any picture.
    constexpr double kInset = 20;
    const kit::Rect clips[] = {{6, 60, 100, 80}, {6.3, 60.7, 100, 80}};
    // Compared as shown (premultiplied), the worst difference of any channel of any pixel.
    const auto worstDifference = [](const kit::CairoContext& a, const kit::CairoContext& b) {
        const auto shownAs = [](uint32_t argb, int shift) {
            return shift == 24 ? int(argb >> 24) : int((argb >> shift) & 255) * int(argb >> 24) / 255;
        };
        int worst = 0;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(shownAs(a.pixelAt(x, y), shift) - shownAs(b.pixelAt(x, y), shift)));
        return worst;
    };
    for (const double scale : {1.0, 2.0, 1.5}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (dark ? " dark" : " light"));
            map->setDarkAppearance(dark);
            bare->setDarkAppearance(dark);
            kit::CairoContext first(240, 190, scale), drawn(240, 190, scale), shapes(240, 190, scale);
            for (auto* c : {&first, &drawn, &shapes}) c->translate(kInset, kInset);
            map->drawRect(first, map->bounds());
            map->drawRect(drawn, map->bounds());  // the pictures the first frame made, copied
            bare->drawRect(shapes, bare->bounds());
            shapes.clipToRect(bare->bounds());
            for (const auto& pin : pins) {
                const auto tip = map->pointForCoordinate(pin->coordinate());
                const kit::Point placed{std::round((tip.x + kInset) * scale) / scale - kInset,
                                        std::round((tip.y + kInset) * scale) / scale - kInset};
                kit::MapView::drawPin(shapes, placed, map->styleFor(*pin).color, pin == pins[1]);
                // The head's middle shows the pin's own colour, where the head is in the map.
                if (placed.y - 22 < 0 || placed.x > 200) continue;
                const auto head = drawn.pixelAt(int((placed.x + kInset) * scale), int((placed.y - 22 + kInset) * scale));
                EXPECT_EQ(head, map->styleFor(*pin).color.argb()) << pin->title();
            }
            // An edge pixel may differ by its antialiasing, which at a fractional scale can round a
            // stroke's edge a little differently; a pin out of place or stretched from another scale
            // differs by far more.
            EXPECT_LE(worstDifference(drawn, shapes), scale == std::round(scale) ? 3 : 16);

            const auto whole = drawn.makeImage();
            for (const kit::Rect& clip : clips) {
                SCOPED_TRACE("clip at " + std::to_string(clip.origin.x) + "," + std::to_string(clip.origin.y));
                kit::CairoContext clipped(240, 190, scale), cut(240, 190, scale);
                for (auto* c : {&clipped, &cut}) {
                    c->translate(kInset, kInset);
                    c->clipToRect(clip);
                }
                map->drawRect(clipped, map->bounds());
                cut.drawImage(whole, {-kInset, -kInset, 240, 190});
                // Something of the middle pin shows, and nothing past the clip.
                const auto tip = map->pointForCoordinate(pins[0]->coordinate());
                EXPECT_NE(clipped.pixelAt(int((tip.x + kInset) * scale), int((tip.y - 12 + kInset) * scale)), 0u);
                // Between pixels, strokes that overlap (the grid's shared edges) blend at the clip's edge a
                // little differently from a picture cut after it was drawn.
                EXPECT_LE(worstDifference(clipped, cut), clip.origin.x == std::round(clip.origin.x) ? 1 : 16);
            }
        }
    }
}

class MapTiles : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        server.route("GET", "/tiles/standard/2/1/1.png", [this](const corvana::testing::RecordedRequest&) {
            return corvana::testing::Reply::text(200, png, "image/png");
        });
    }
    size_t tileRequests(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    corvana::testing::FakeServer server;
    std::string png = tilePng();
};

TEST_F(MapTiles, VisibleTilesCoverTheMapAndWrapAroundTheWorld) {
    map->setTileURLTemplate(server.url("/tiles/{style}/{z}/{x}/{y}.png"));
    map->setMapType(kit::MapType::Satellite);
    map->setRegion({{0, 180}, {0, 360 * 400.0 / 1024}}, false);  // zoom 2: 4 by 4 tiles of 256
    ASSERT_NEAR(map->zoomLevel(), 2, 1e-9);
    const auto urls = map->visibleTileURLs();
    // 400 points around the antimeridian: columns 3 and 0 (wrapped), rows 1 and 2.
    EXPECT_EQ(urls, (std::vector<std::string>{server.url("/tiles/satellite/2/3/1.png"), server.url("/tiles/satellite/2/0/1.png"),
                                              server.url("/tiles/satellite/2/3/2.png"), server.url("/tiles/satellite/2/0/2.png")}));
}

TEST_F(MapTiles, DarkAppearanceAsksForDarkTilesOfTheStandardMapOnlyAndDarkensItsSheetAndCallout) {
    map->setTileURLTemplate(server.url("/tiles/{style}/{z}/{x}/{y}.png"));
    map->setRegion({{0, 0}, {0, 360 * 400.0 / 1024}}, false);
    auto pin = std::make_shared<Pin>(Coordinate2D{0, 0}, "a", "first");
    map->addAnnotation(pin);
    map->selectAnnotation(pin);
    auto calloutTitle = [&]() -> std::shared_ptr<kit::Label> {
        if (!map->calloutView()) return nullptr;
        for (const auto& v : map->calloutView()->subviews())
            if (auto l = std::dynamic_pointer_cast<kit::Label>(v)) return l;
        return nullptr;
    };
    const auto lightSheet = map->backgroundColor();
    struct Case {
        kit::MapType type;
        bool dark;
        std::string style;
    };
    const Case cases[] = {
        {kit::MapType::Standard, false, "standard"}, {kit::MapType::Standard, true, "dark"},
        {kit::MapType::Satellite, true, "satellite"}, {kit::MapType::Hybrid, true, "hybrid"},
        {kit::MapType::Hybrid, false, "hybrid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style + (c.dark ? " dark" : " light"));
        map->setMapType(c.type);
        map->setDarkAppearance(c.dark);
        EXPECT_EQ(kit::MapView::styleName(c.type, c.dark), c.style);
        const auto urls = map->visibleTileURLs();
        ASSERT_FALSE(urls.empty());
        for (const auto& url : urls) EXPECT_NE(url.find("/tiles/" + c.style + "/"), std::string::npos) << url;
        // The sheet under missing tiles and the open callout follow the appearance.
        EXPECT_EQ(map->backgroundColor() == lightSheet, !c.dark);
        auto title = calloutTitle();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "a");
        EXPECT_EQ(title->textColor(), c.dark ? kit::Color::whiteColor() : kit::Color::blackColor());
        EXPECT_EQ(map->calloutView()->backgroundColor() == kit::Color::whiteColor(), !c.dark);
    }
}

TEST_F(MapTiles, ATileComesOnceFromTheNetworkThenFromDisk) {
    const std::string url = server.url("/tiles/standard/2/1/1.png");
    std::shared_ptr<kit::Image> first, second;
    int answers = 0;
    cache.fetch(url, [&](const std::shared_ptr<kit::Image>& i) { first = i; ++answers; });
    cache.fetch(url, [&](const std::shared_ptr<kit::Image>& i) { second = i; ++answers; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answers == 2; }, 20));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(tileRequests("/tiles/standard/2/1/1.png"), 1u);  // the two asks shared one request
    EXPECT_EQ(cache.cached(url), first);

    // A cache with nothing in memory finds the file.
    kit::MapTileCache again(kit::paths::caches() + "/TestTiles", 4);
    std::shared_ptr<kit::Image> fromDisk;
    again.fetch(url, [&](const std::shared_ptr<kit::Image>& i) { fromDisk = i; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return fromDisk != nullptr; }, 20));
    EXPECT_EQ(fromDisk->pixelWidth(), 256);
    EXPECT_EQ(tileRequests("/tiles/standard/2/1/1.png"), 1u);
}

TEST_F(MapTiles, MemoryKeepsTheMostRecentlyUsed) {
    kit::MapTileCache small(kit::paths::caches() + "/SmallTiles", 2);
    for (const char* p : {"/a.png", "/b.png", "/c.png"}) server.route("GET", p, corvana::testing::Reply::text(200, png, "image/png"));
    int answers = 0;
    auto fetch = [&](const char* p) {
        small.fetch(server.url(p), [&](const std::shared_ptr<kit::Image>&) { ++answers; });
    };
    fetch("/a.png");
    fetch("/b.png");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answers == 2; }, 20));
    EXPECT_TRUE(small.cached(server.url("/a.png")));  // a is now the most recent
    fetch("/c.png");
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answers == 3; }, 20));
    EXPECT_EQ(small.memoryCount(), 2u);
    EXPECT_TRUE(small.cached(server.url("/a.png")));
    EXPECT_FALSE(small.cached(server.url("/b.png")));
}

TEST_F(MapTiles, AFailedTileIsNotAskedForAgainForAWhile) {
    server.route("GET", "/broken.png", corvana::testing::Reply::text(200, "<html>not a tile</html>", "text/html"));
    server.route("GET", "/missing.png", corvana::testing::Reply::text(404, "no"));
    for (const char* path : {"/broken.png", "/missing.png"}) {
        const std::string url = server.url(path);
        auto ask = [&] {
            bool answered = false;
            std::shared_ptr<kit::Image> got;
            cache.fetch(url, [&](const std::shared_ptr<kit::Image>& i) { got = i; answered = true; });
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return answered; }, 20));
            EXPECT_FALSE(got) << path;
        };
        ask();
        ask();
        EXPECT_EQ(tileRequests(path), 1u) << path;
        clock.advance(kit::MapTileCache::kRetryAfter + 1);
        ask();
        EXPECT_EQ(tileRequests(path), 2u) << path;
        EXPECT_FALSE(std::filesystem::exists(cache.pathForURL(url))) << path;
    }
}

TEST_F(MapTiles, TheMapAsksForWhatItShowsAndRedrawsWhenTilesArrive) {
    map->setTileURLTemplate(server.url("/tiles/{style}/{z}/{x}/{y}.png"));
    map->setRegion({{0, 0}, {0, 360 * 400.0 / 1024}}, false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cache.cached(server.url("/tiles/standard/2/1/1.png")) != nullptr; }, 20));
    // The four tiles around the centre were asked for; only one of them exists.
    EXPECT_EQ(tileRequests("/tiles/standard/2/1/1.png"), 1u);
    EXPECT_EQ(tileRequests("/tiles/standard/2/2/2.png"), 1u);
    EXPECT_TRUE(map->needsDisplay());
}

}  // namespace

namespace {

// What a native map engine is told, in order.
struct RecordingEngine : kit::MapEngine {
    void showRegion(Coordinate2D c, double zoom) override { regions.push_back({c, zoom}); }
    void setTileSource(const std::string& url) override { sources.push_back(url); }
    void annotationsChanged() override { ++pinChanges; }
    void overlayChanged() override { ++overlays; }
    void setInteractive(bool on) override { interactive.push_back(on); }
    std::vector<std::pair<Coordinate2D, double>> regions;
    std::vector<bool> interactive;
    std::vector<std::string> sources;
    int pinChanges = 0, overlays = 0;
};

// A map with an engine hands it the region, the tile source and the pins, fetches no tiles itself,
// and takes the user's moves from it: the delegate hears once a move has settled.
class MapEngineTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        kit::RunLoop::main().attachToCurrentThread();
        kit::MapView::setEngineFactory([this](kit::MapView&) {
            auto e = std::make_unique<RecordingEngine>();
            engine = e.get();
            return e;
        });
        controller = std::make_shared<kit::ViewController>();
        map = kit::MapView::make({0, 0, 400, 400});
        map->setTileCache(&cache);
        controller->view()->addSubview(map);
        listener = std::make_shared<Listener>();
        map->setDelegate(listener);
        show(controller);
    }
    void TearDown() override {
        kit::MapView::setEngineFactory(nullptr);
        UITest::TearDown();
    }
    RecordingEngine* engine = nullptr;
    corvana::testing::FakeServer server;
    kit::MapTileCache cache{kit::paths::caches() + "/TestTiles", 64};
    std::shared_ptr<kit::ViewController> controller;
    std::shared_ptr<kit::MapView> map;
    std::shared_ptr<Listener> listener;
};

TEST_F(MapEngineTest, TheEngineShowsTheStyledTilesTheRegionAndThePins) {
    ASSERT_TRUE(engine);
    ASSERT_EQ(map->engine(), engine);
    map->setTileURLTemplate(server.url("/t/{style}/{z}/{x}/{y}.png?s={style}"));
    map->setDarkAppearance(true);
    map->setMapType(kit::MapType::Hybrid);
    // Only the style is filled in: the engine asks for its own tiles, and the map for none.
    const std::vector<std::string> sources = {server.url("/t/standard/{z}/{x}/{y}.png?s=standard"),
                                              server.url("/t/dark/{z}/{x}/{y}.png?s=dark"),
                                              server.url("/t/hybrid/{z}/{x}/{y}.png?s=hybrid")};
    ASSERT_GE(engine->sources.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(engine->sources.end() - 3, engine->sources.end()), sources);

    map->setRegion({{51.5, -0.12}, {0.2, 0.2}}, false);
    ASSERT_FALSE(engine->regions.empty());
    EXPECT_EQ(engine->regions.back().first, (Coordinate2D{51.5, -0.12}));
    EXPECT_EQ(engine->regions.back().second, map->zoomLevel());
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server.requests().empty());

    const int before = engine->pinChanges;
    auto pin = std::make_shared<Pin>(Coordinate2D{51.5, -0.12}, "a");
    map->addAnnotation(pin);
    map->selectAnnotation(pin);
    map->setUserLocation(Coordinate2D{51.49, -0.1});
    EXPECT_EQ(engine->pinChanges, before + 3);
}

TEST_F(MapEngineTest, TheEngineTakesInputOnlyWhileTheMapMayMove) {
    map->setScrollEnabled(false);
    map->setZoomEnabled(false);
    map->setZoomEnabled(true);
    EXPECT_EQ(engine->interactive, (std::vector<bool>{true, false, true}));
}

TEST_F(MapEngineTest, MovesFromTheEngineUpdateTheMapAndSettleOnce) {
    map->setRegion({{51.5, -0.12}, {0.2, 0.2}}, false);
    auto pin = std::make_shared<Pin>(Coordinate2D{51.5, -0.12}, "a");
    map->addAnnotation(pin);
    map->selectAnnotation(pin);
    ASSERT_TRUE(map->calloutView());
    const kit::Rect calloutBefore = map->calloutView()->frame();
    const size_t shown = engine->regions.size();
    const int changes = listener->changes;

    // While the user drags, the map follows without telling its delegate or echoing the engine.
    map->engineRegionMoved({51.6, -0.2}, 11.5, false);
    EXPECT_EQ(map->centerCoordinate(), (Coordinate2D{51.6, -0.2}));
    EXPECT_EQ(map->zoomLevel(), 11.5);
    EXPECT_EQ(listener->changes, changes);
    EXPECT_EQ(engine->regions.size(), shown);
    // The callout follows its pin.
    EXPECT_NE(map->calloutView()->frame().origin, calloutBefore.origin);
    EXPECT_GT(engine->overlays, 0);

    map->engineRegionMoved({51.61, -0.21}, 40, true);
    EXPECT_EQ(listener->changes, changes + 1);
    EXPECT_EQ(map->zoomLevel(), kit::MapView::kMaxZoom);
    // A place off the globe is not taken.
    map->engineRegionMoved({95, 0}, 3, true);
    EXPECT_EQ(map->centerCoordinate(), (Coordinate2D{51.61, -0.21}));
    EXPECT_EQ(listener->changes, changes + 1);
}

}  // namespace
