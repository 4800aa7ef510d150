#include <gif_lib.h>

#include <random>
#include <strings.h>
#include <gtest/gtest.h>

#include "net/KWEAnimatedGIFUtility.h"
#include "net/KWESimpleImageDownloader.h"
#include "kit/foundation/Dispatch.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

// One frame of a hand-made GIF: a rectangle of one colour (index 1 of a three-colour map: clear,
// the frame's colour, black), optionally with a transparent hole of index 0.
struct GifFrame {
    int delay;  // centiseconds; -1: no control block at all
    uint32_t rgb;
    int left = 0, top = 0, width = 4, height = 4;
    int disposal = DISPOSAL_UNSPECIFIED;
    bool transparentHole = false;  // the frame's top-left pixel is transparent
    bool interlacedStripes = false;  // even rows the colour, odd rows black, stored interlaced
};

int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), size_t(length));
    return length;
}

std::string makeGif(const std::vector<GifFrame>& frames, int width = 4, int height = 4) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeBytes, &error);
    EXPECT_TRUE(gif);
    EGifSetGifVersion(gif, true);
    GifColorType black{0, 0, 0};
    ColorMapObject* screenMap = GifMakeMapObject(4, nullptr);
    for (int i = 0; i < 4; ++i) screenMap->Colors[i] = black;
    EGifPutScreenDesc(gif, width, height, 2, 0, screenMap);
    for (const auto& f : frames) {
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparentHole ? 0 : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        ColorMapObject* map = GifMakeMapObject(4, nullptr);
        map->Colors[0] = black;
        map->Colors[1] = GifColorType{GifByteType(f.rgb >> 16), GifByteType(f.rgb >> 8), GifByteType(f.rgb)};
        map->Colors[2] = black;
        map->Colors[3] = black;
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlacedStripes, map);
        std::vector<int> rows;
        for (int y = 0; y < f.height; ++y) rows.push_back(y);
        if (f.interlacedStripes) {
            rows.clear();
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass]) rows.push_back(y);
        }
        for (int y : rows) {
            std::vector<GifPixelType> line(size_t(f.width), f.interlacedStripes && y % 2 ? 2 : 1);
            if (y == 0 && f.transparentHole) line[0] = 0;
            EGifPutLine(gif, line.data(), f.width);
        }
        GifFreeMapObject(map);
    }
    GifFreeMapObject(screenMap);
    EGifCloseFile(gif, &error);
    return out;
}

std::string pngBytes(uint32_t argb, int side = 8) {
    auto image = kit::Image::blank(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image->setPixel(x, y, argb);
    auto png = image->pngData();
    return std::string(png.begin(), png.end());
}

std::string jpegBytes() {
    auto image = kit::Image::blank(6, 4);
    auto jpeg = image->jpegData(0.9);
    return std::string(jpeg.begin(), jpeg.end());
}

}  // namespace

// The frame list repeats each frame by its share of the common unit, leaving out frames of no
// length; a lone frame or a GIF that never moves is a still.
TEST(AnimatedGIF, FrameListFollowsTheDelaysOverTheirCommonDivisor) {
    struct Case {
        const char* name;
        std::vector<int> delays;
        std::vector<int> frameOfEntry;  // empty: a still
        double duration;
    };
    const std::vector<Case> cases = {
        {"10 20 10", {10, 20, 10}, {0, 1, 1, 2}, 0.4},
        {"0 5 10", {0, 5, 10}, {1, 2, 2}, 0.15},
        {"one frame", {10}, {}, 0},
        {"all zero", {0, 0}, {}, 0},
        {"no control blocks", {-1, -1}, {}, 0},
    };
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GifFrame> frames;
        for (size_t i = 0; i < c.delays.size(); ++i) frames.push_back({c.delays[i], colours[i]});
        auto image = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(makeGif(frames));
        ASSERT_TRUE(image);
        if (c.frameOfEntry.empty()) {
            EXPECT_FALSE(image->isAnimated());
            ASSERT_EQ(image->count(), 1u);
            EXPECT_EQ(image->image()->pixelAt(1, 1), 0xFF000000u | colours[0]);
            continue;
        }
        EXPECT_TRUE(image->isAnimated());
        EXPECT_DOUBLE_EQ(image->duration, c.duration);
        ASSERT_EQ(image->count(), c.frameOfEntry.size());
        for (size_t e = 0; e < c.frameOfEntry.size(); ++e) {
            EXPECT_EQ(image->imageAt(e)->pixelAt(1, 1), 0xFF000000u | colours[c.frameOfEntry[e]]) << "entry " << e;
        }
        // Entries of one frame share its bitmap rather than copies of it.
        if (c.frameOfEntry.size() > 2 && c.frameOfEntry[1] == c.frameOfEntry[2]) {
            EXPECT_EQ(image->imageAt(1), image->imageAt(2));
        }
    }
}

// Later frames draw over what the earlier ones left, as their disposal says: a transparent pixel
// shows the frame below, "background" clears the frame's area, "previous" restores what was there.
TEST(AnimatedGIF, FramesAreCompositedByTheirDisposal) {
    const std::vector<GifFrame> frames = {
        {10, 0xFF0000, 0, 0, 4, 4, DISPOSE_DO_NOT},
        {10, 0x00FF00, 2, 2, 2, 2, DISPOSE_BACKGROUND, true},
        {10, 0x0000FF, 0, 0, 1, 1, DISPOSE_PREVIOUS},
        {10, 0xFFFFFF, 3, 0, 1, 1, DISPOSE_DO_NOT},
    };
    // Composited in order, and again after the cache has dropped every earlier frame: an evicted
    // frame is rebuilt from the start, so "previous" still has the right picture to restore.
    for (size_t cacheBytes : {KWEGifFrameSource::kDefaultCacheBytes, size_t(1)}) {
        SCOPED_TRACE(cacheBytes);
        auto source = KWEGifFrameSource::open(makeGif(frames), cacheBytes);
        ASSERT_TRUE(source);
        ASSERT_EQ(source->frameCount(), 4u);
        for (int round = 0; round < 2; ++round) {
            std::vector<std::shared_ptr<kit::Image>> f;
            for (size_t i = 0; i < 4; ++i) f.push_back(source->frame(i));
            EXPECT_EQ(f[1]->pixelAt(0, 0), 0xFFFF0000u) << "untouched by the small frame";
            EXPECT_EQ(f[1]->pixelAt(2, 2), 0xFFFF0000u) << "transparent pixel shows the frame below";
            EXPECT_EQ(f[1]->pixelAt(3, 3), 0xFF00FF00u);
            EXPECT_EQ(f[2]->pixelAt(3, 3), 0u) << "the green frame's area was cleared";
            EXPECT_EQ(f[2]->pixelAt(0, 0), 0xFF0000FFu);
            EXPECT_EQ(f[3]->pixelAt(0, 0), 0xFFFF0000u) << "restored to before the blue frame";
            EXPECT_EQ(f[3]->pixelAt(3, 0), 0xFFFFFFFFu);
            // Going back to frame 2 after 3 rebuilds it in place of a stale canvas.
            EXPECT_EQ(source->frame(2)->pixelAt(3, 3), 0u);
            EXPECT_EQ(source->frame(2)->pixelAt(0, 0), 0xFF0000FFu);
        }
        if (cacheBytes == 1) {
            EXPECT_EQ(source->cachedCount(), 1u);
        }
    }

    EXPECT_FALSE(KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData("GIF89a not really"));
    EXPECT_FALSE(KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(pngBytes(0xFF000000)));
}

// Opening a GIF composites only what is shown first; the rest waits until asked for, once.
TEST(AnimatedGIF, FramesAreCompositedWhenFirstShown) {
    std::vector<GifFrame> frames;
    for (uint32_t i = 0; i < 6; ++i) frames.push_back({10, 0x100000u * (i + 1)});
    auto image = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(makeGif(frames));
    ASSERT_TRUE(image && image->isAnimated());
    const auto& source = image->frames();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->compositedCount(), 1u);
    EXPECT_EQ(image->imageAt(3)->pixelAt(0, 0), 0xFF400000u);
    EXPECT_EQ(source->compositedCount(), 4u);
    EXPECT_EQ(image->imageAt(3), image->imageAt(3 + 6)) << "cached, and entries wrap around";
    EXPECT_EQ(source->compositedCount(), 4u);
}

// A GIF's header and delays are the file's own claims: a few bytes may ask for a logical screen of
// gigabytes or for hundreds of thousands of frame entries. Such files are refused like broken ones,
// and one just inside the limits still decodes.
TEST(AnimatedGIF, FilesAskingForMoreThanAnImageMayTakeAreRefused) {
    struct Case {
        const char* what;
        std::vector<GifFrame> frames;
        int width, height;
        bool decodes;
    };
    const Case cases[] = {
        {"a 65535 x 65535 screen", {{10, 0xFF0000}, {10, 0x00FF00}}, 65535, 65535, false},
        {"a screen just over the limit", {{10, 0xFF0000}, {10, 0x00FF00}}, 4097, 4096, false},
        {"a screen at the limit", {{10, 0xFF0000}, {10, 0x00FF00}}, 4096, 4096, true},
        {"long delays with no common measure", {{65535, 0xFF0000}, {65535, 0x00FF00}, {65535, 0xFF}, {1, 0xFF00FF}}, 4, 4, false},
        {"long delays with a common measure", {{65000, 0xFF0000}, {65000, 0x00FF00}, {500, 0xFF}}, 4, 4, true},
    };
    for (const auto& c : cases) {
        const std::string bytes = makeGif(c.frames, c.width, c.height);
        auto image = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
        EXPECT_EQ(bool(image), c.decodes) << c.what;
        if (image) {
            EXPECT_EQ(image->image()->pixelAt(0, 0), 0xFFFF0000u) << c.what;
        }
        // The row's own route for a ".gif" address: nothing shown, nothing crashed.
        EXPECT_EQ(bool(KWESimpleImageDownloader::imageFromData(bytes, "http://h/a.gif", "")), c.decodes) << c.what;
    }
}

// Random damage to a small animation (fixed seed, bounded rounds): every frame of whatever still
// decodes composites without reading or writing outside its buffers (the sanitizers watch), and the
// screen stays within the limit.
TEST(AnimatedGIF, RandomDamageNeverBreaksTheDecoder) {
    GifFrame moved{7, 0x00FF00};
    moved.left = 2;
    moved.top = 1;
    moved.disposal = DISPOSE_PREVIOUS;
    moved.transparentHole = true;
    GifFrame striped{3, 0x0000FF};
    striped.height = 8;
    striped.interlacedStripes = true;
    striped.disposal = DISPOSE_BACKGROUND;
    const std::string whole = makeGif({{10, 0xFF0000}, moved, striped}, 6, 8);
    std::mt19937 rng(20261215);
    size_t decoded = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = whole;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0: bytes[at] = char(rng() % 256); break;
            case 1: bytes.erase(at, std::min<size_t>(rng() % 16, bytes.size() - at)); break;
            case 2: bytes.insert(at, bytes.substr(at, rng() % 16)); break;
            default: bytes[6 + rng() % 4] = char(0xFF); break;  // the screen's width or height
            }
            if (bytes.empty()) bytes = whole;
        }
        auto image = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
        if (!image) continue;
        ++decoded;
        const auto& source = image->frames();
        if (!source) continue;
        EXPECT_LE(size_t(source->width()) * size_t(source->height()), KWEGifFrameSource::kMaxCanvasPixels);
        for (size_t i = 0; i < source->frameCount(); ++i) (void)source->frame(i);
        (void)source->frame(0);  // back to the start: rebuilt from a fresh canvas
    }
    EXPECT_GT(decoded, 0u) << "no damaged file decoded: the damage is too coarse to reach the decoder";
}

// An interlaced frame's rows arrive in four passes and land on their own rows.
TEST(AnimatedGIF, InterlacedFrameRowsAreInPlace) {
    GifFrame f{10, 0xFF0000};
    f.height = 8;
    f.interlacedStripes = true;
    auto source = KWEGifFrameSource::open(makeGif({f}, 4, 8));
    ASSERT_TRUE(source);
    auto image = source->frame(0);
    ASSERT_TRUE(image);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(image->pixelAt(2, y), y % 2 ? 0xFF000000u : 0xFFFF0000u) << "row " << y;
}

// A file cut inside a frame keeps the frames before the cut.
TEST(AnimatedGIF, CutFileKeepsTheWholeFrames) {
    const std::string whole = makeGif({{10, 0xFF0000}, {10, 0x00FF00}, {10, 0x0000FF}});
    auto cut = KWEGifFrameSource::open(whole.substr(0, whole.size() - 8));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frameCount(), 2u);
    EXPECT_EQ(cut->frame(1)->pixelAt(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(cut->frame(2));
}

TEST(SimpleImageDownloader, GifTestAndDecodingByTheDecidingAddress) {
    for (const auto& [url, gif] : std::vector<std::pair<std::string, bool>>{
             {"http://a/b.gif", true}, {"gif", true}, {"http://a/b.GIF", false}, {"http://a/b.gif?x=1", false},
             {"if", false}, {"", false}}) {
        EXPECT_EQ(KWESimpleImageDownloader::imageURLIsAGIF(url), gif) << url;
    }
    const std::string animated = makeGif({{10, 0xFF0000}, {20, 0x00FF00}});
    // A GIF address animates; the canonical address decides over the URL.
    EXPECT_TRUE(KWESimpleImageDownloader::imageFromData(animated, "http://h/a.gif", "")->isAnimated());
    EXPECT_FALSE(KWESimpleImageDownloader::imageFromData(animated, "http://h/a.gif", "http://h/a.png")->isAnimated());
    EXPECT_TRUE(KWESimpleImageDownloader::imageFromData(animated, "http://h/a", "http://h/a.gif")->isAnimated());
    // Elsewhere a GIF's bytes still give its first frame.
    auto still = KWESimpleImageDownloader::imageFromData(animated, "http://h/a.png", "");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->image()->pixelAt(0, 0), 0xFFFF0000u);
    // A ".gif" address whose bytes are a JPEG yields the JPEG.
    auto jpeg = KWESimpleImageDownloader::imageFromData(jpegBytes(), "http://h/a.gif", "");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->image()->pixelWidth(), 6);
    EXPECT_FALSE(KWESimpleImageDownloader::imageFromData("", "http://h/a.png", ""));
    EXPECT_FALSE(KWESimpleImageDownloader::imageFromData("<html>", "http://h/a.png", ""));
}

class SimpleImageDownloaderNet : public NetTest {
protected:
    struct Result {
        bool called = false;
        std::shared_ptr<KWEDecodedImage> image;
    };
    std::shared_ptr<Result> start(const std::string& url, std::optional<std::string> header = std::nullopt) {
        auto result = std::make_shared<Result>();
        task = KWESimpleImageDownloader::downloadImageForURL(url, "", header, [result](auto image) {
            EXPECT_FALSE(result->called) << "one completion";
            result->called = true;
            result->image = std::move(image);
        });
        return result;
    }
    bool wait(const std::shared_ptr<Result>& r) {
        return kit::RunLoop::main().runUntil([&] { return r->called; }, 20);
    }
    std::shared_ptr<KWEImageDownloadTask> task;
};

TEST_F(SimpleImageDownloaderNet, DecodesWhatArrivesWhateverTheStatus) {
    server.route("GET", "/a.png", Reply::text(200, pngBytes(0xFF112233), "image/png"));
    server.route("GET", "/missing.png", Reply::text(404, pngBytes(0xFF445566), "image/png"));
    server.route("GET", "/page.png", Reply::text(404, "<html>gone</html>", "text/html"));
    server.route("GET", "/anim.gif", Reply::text(200, makeGif({{10, 0xFF0000}, {10, 0x0000FF}}), "image/gif"));
    struct Case {
        const char* path;
        uint32_t pixel;  // 0: no image
        bool animated;
    };
    for (const Case& c : {Case{"/a.png", 0xFF112233, false}, Case{"/missing.png", 0xFF445566, false},
                          Case{"/page.png", 0, false}, Case{"/anim.gif", 0xFFFF0000, true}}) {
        SCOPED_TRACE(c.path);
        auto r = start(server.url(c.path));
        ASSERT_TRUE(task);
        ASSERT_TRUE(wait(r));
        if (!c.pixel) {
            EXPECT_FALSE(r->image);
            continue;
        }
        ASSERT_TRUE(r->image);
        EXPECT_EQ(r->image->image()->pixelAt(0, 0), c.pixel);
        EXPECT_EQ(r->image->isAnimated(), c.animated);
    }
    EXPECT_GT(task->countOfBytesReceived(), 0);
}

TEST_F(SimpleImageDownloaderNet, HeaderIsSentOnceAsGivenAndUnusableUrlsEndAtOnce) {
    server.route("GET", "/dm.png", Reply::text(200, pngBytes(0xFF000000), "image/png"));
    auto r = start(server.url("/dm.png"), std::string("OAuth oauth_token=\"t\""));
    ASSERT_TRUE(wait(r));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    size_t authorizations = 0;
    for (const auto& [name, value] : requests[0].headers) {
        if (strcasecmp(name.c_str(), "Authorization") == 0) {
            ++authorizations;
            EXPECT_EQ(value, "OAuth oauth_token=\"t\"");
        }
    }
    EXPECT_EQ(authorizations, 1u);

    // Empty: nothing starts and nothing is called, ever.
    auto empty = start("");
    EXPECT_FALSE(task);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(empty->called);
    // No request can be made of it: no task, and the completion hears null.
    auto bad = start("not a url");
    EXPECT_FALSE(task);
    ASSERT_TRUE(wait(bad));
    EXPECT_FALSE(bad->image);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(SimpleImageDownloaderNet, CancellingCompletesWithNullOnALaterTurn) {
    Reply slow = Reply::text(200, pngBytes(0xFF000000), "image/png");
    slow.delaySeconds = 5;
    server.route("GET", "/slow.png", slow);
    auto r = start(server.url("/slow.png"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    EXPECT_FALSE(r->called) << "not from inside cancel";
    ASSERT_TRUE(wait(r));
    EXPECT_FALSE(r->image);
    EXPECT_TRUE(task->isCancelled());
}
