// Map figures.
//
// One frame of the nearby map: a 1024 x 768 map at street zoom whose tiles are all in memory, with 100
// pins, drawn into a Cairo surface. Its baseline draws the same tiles' images at the same places
// and scale with no map around them: what any tiled view pays. The bar (3x) keeps the pins, the
// graticule and the map's own bookkeeping small beside the pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/components/MapTileCache.h"
#include "kit/components/MapView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Image.h"
#include "kit/foundation/Paths.h"

namespace {

struct Pin : kit::MapAnnotation {
    explicit Pin(kit::Coordinate2D c) : c(c) {}
    kit::Coordinate2D coordinate() const override { return c; }
    std::string title() const override { return "pin"; }
    kit::Coordinate2D c;
};

// A map whose every visible tile is in the cache's memory (the tiles are plain pictures).
struct Scene {
    Scene() : cache(kit::paths::caches() + "/BenchTiles", 512), tile(kit::Image::blank(256, 256)) {
        map = kit::MapView::make({0, 0, 1024, 768});
        map->setTileCache(&cache);
        map->setTileURLTemplate("http://127.0.0.1:9/{z}/{x}/{y}.png");
        map->setRegion({{51.5, -0.12}, {0.05, 0.05}}, false);
        for (const auto& url : map->visibleTileURLs()) seed(url);
        for (int i = 0; i < 100; ++i)
            map->addAnnotation(std::make_shared<Pin>(kit::Coordinate2D{51.49 + 0.0002 * i, -0.15 + 0.0006 * i}));
    }
    void seed(const std::string& url) { cache.store(url, tile); }
    kit::MapTileCache cache;
    std::shared_ptr<kit::MapView> map;
    std::shared_ptr<kit::Image> tile;
};

void BM_DrawTilesOnly(benchmark::State& state) {
    Scene scene;
    // The same tiles at the same places and scale as the map draws them.
    const double zoom = scene.map->zoomLevel();
    const int z = static_cast<int>(std::floor(zoom + 0.5));
    const double size = 256 * std::exp2(zoom - z);
    const kit::Point centre = kit::mercator::project(scene.map->centerCoordinate(), zoom);
    const double left = centre.x - 512, top = centre.y - 384;
    std::vector<kit::Rect> rects;
    for (double y = std::floor(top / size) * size; y < top + 768; y += size)
        for (double x = std::floor(left / size) * size; x < left + 1024; x += size) rects.push_back({x - left, y - top, size, size});
    for (auto _ : state) {
        kit::CairoContext ctx(1024, 768);
        for (const auto& r : rects) ctx.drawImage(scene.tile, r);
        benchmark::DoNotOptimize(ctx);
    }
    state.counters["tiles"] = double(rects.size());
}
BENCHMARK(BM_DrawTilesOnly)->Unit(benchmark::kMillisecond);

void BM_MapFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        kit::CairoContext ctx(1024, 768);
        scene.map->drawRect(ctx, {0, 0, 1024, 768});
        benchmark::DoNotOptimize(ctx);
    }
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    corvana::bench::RatioReporter reporter({
        {"BM_MapFrame", "BM_DrawTilesOnly", "a nearby-map frame with 100 pins", 3},
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
