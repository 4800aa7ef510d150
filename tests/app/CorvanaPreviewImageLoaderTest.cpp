// The app's media-preview loader over real HTTP on loopback: images arrive decoded, the second
// load of an address comes from memory, failures complete with no image.
#include <gtest/gtest.h>

#include "app/CorvanaPreviewImageLoader.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/testing/VirtualClock.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

namespace {

using corvana::testing::FakeServer;
using corvana::testing::Reply;

// Loads images through one loader from a local server, and tells a network load from a cached one
// by the flag, the object returned and the number of requests.
TEST(PreviewImageLoader, LoadsDecodesCachesAndReportsFailures) {
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    FakeServer server;
    const auto png = kit::Image::blank(3, 2)->pngData();
    server.route("GET", "/a.png", Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    server.route("GET", "/missing.png", Reply::text(404, "no"));
    server.route("GET", "/garbage.png", Reply::text(200, "not a picture", "image/png"));

    CorvanaPreviewImageLoader loader;
    struct Result {
        bool done = false;
        std::shared_ptr<kit::Image> image;
        bool fromCache = false;
    };
    // The callback fills the local r by reference, so the helper turns the main loop until done is
    // set, for at most 20 seconds, before it returns r.
    auto load = [&](const std::string& path) {
        Result r;
        loader.loadImage(server.url(path), [&r](std::shared_ptr<kit::Image> image, bool fromCache) {
            r = {true, std::move(image), fromCache};
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return r.done; }, 20)) << path;
        return r;
    };

    Result first = load("/a.png");
    ASSERT_TRUE(first.image);
    EXPECT_EQ(first.image->size().width, 3);
    EXPECT_FALSE(first.fromCache);
    Result second = load("/a.png");
    EXPECT_TRUE(second.fromCache);
    // Compares pointers: the cache hands back the same decoded image, not a second decoding.
    EXPECT_EQ(second.image, first.image);
    EXPECT_EQ(server.requests().size(), 1u);

    // The first fails by its status; the second arrives with 200 and an image type but cannot be
    // decoded. Neither may stay in the cache.
    for (const char* path : {"/missing.png", "/garbage.png"}) {
        Result failed = load(path);
        EXPECT_FALSE(failed.image) << path;
        EXPECT_FALSE(loader.cachedImage(server.url(path))) << path;
    }
    // Lets background work end before the loader and the server are destroyed.
    kit::dispatch::waitUntilIdle();
}

}  // namespace
