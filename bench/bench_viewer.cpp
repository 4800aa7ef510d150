// The full-screen image viewer's figures, each against a reference measured in the same run:
//  - a 4032 x 3024 JPEG to the first sharp frame on a 1920 x 1080 screen: the quick screen-sized
//    decode, the image handed to a presented viewer, and the viewer drawn once; reference: the plain
//    full-size decode of the same bytes. Bar: 120 ms absolute.
//  - a 100-frame GIF, timed as the user waits for it and each against giflib doing the same work:
//    until its first frame shows (the frame list made, which walks the file's structure, and the
//    first frame composited) against giflib reading the first image onto a canvas; and one pass of
//    playback compositing every frame against giflib decoding every image (DGifSlurp) and laying
//    each over the last, one picture kept per frame. Measured 1.3x and 0.9-1.1x on a busy machine;
//    bars 2x (the walk through the other 99 frames is the difference, and it must stay a walk, not a
//    decode; measured with giflib in turns, as apart the small reference swung by half between runs)
//    and 1.5x (compositing on demand must not cost much more than decoding all at once).
//  - pan and zoom frames: one drag step or one zoom step of a presented viewer, then the frame the
//    window host's painter paints for it (bench/WindowFrames.h); the 95th percentile of the frame
//    times. Bar: 8 ms; reference: painting the whole window again with nothing changed. Also
//    reported: the 95th percentile of zoom steps and of drag steps alone, and of the main thread's
//    processor time per frame (what the frame costs, without the time a busy machine gave to other
//    processes).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "bench/BenchSupport.h"
#include "bench/WindowFrames.h"
#include "net/KWEAnimatedGIFUtility.h"
#include "browser/KWEImageViewController.h"
#include "net/KWESimpleImageDownloader.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/ImageView.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;

// A photo-like JPEG: smooth gradients with some texture, so the encoder does real work.
const std::string& bigJpeg() {
    static const std::string bytes = [] {
        auto image = kit::Image::blank(4032, 3024);
        for (int y = 0; y < 3024; ++y)
            for (int x = 0; x < 4032; ++x) {
                const uint32_t r = uint32_t((x * 255) / 4032), g = uint32_t((y * 255) / 3024);
                const uint32_t b = uint32_t(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03));
                image->setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
            }
        auto data = image->jpegData(0.85);
        return std::string(data.begin(), data.end());
    }();
    return bytes;
}

int writeToString(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

// 100 frames of 320 x 240, full-frame each, with delays of 4 and 8 centiseconds.
const std::string& hundredFrameGif() {
    static const std::string bytes = [] {
        std::string out;
        int error = 0;
        GifFileType* gif = EGifOpen(&out, writeToString, &error);
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        for (int i = 0; i < 256; ++i) map->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType((i * 7) & 255)};
        EGifSetGifVersion(gif, true);
        EGifPutScreenDesc(gif, 320, 240, 8, 0, map);
        std::vector<GifByteType> row(320);
        for (int f = 0; f < 100; ++f) {
            GraphicsControlBlock gcb{};
            gcb.DelayTime = f % 2 ? 8 : 4;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
            EGifPutImageDesc(gif, 0, 0, 320, 240, false, nullptr);
            for (int y = 0; y < 240; ++y) {
                for (int x = 0; x < 320; ++x) row[size_t(x)] = GifByteType((x / 8 + y / 8 + f) & 255);
                EGifPutLine(gif, row.data(), 320);
            }
        }
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        return out;
    }();
    return bytes;
}

struct Reader {
    const std::string* data;
    size_t offset = 0;
};
int readFromString(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(size_t(length), r->data->size() - r->offset);
    std::memcpy(out, r->data->data() + r->offset, n);
    r->offset += n;
    return int(n);
}

// A window with a plain screen, and a viewer presented over it with the image in place.
struct Stage {
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<KWEImageViewController> viewer;

    std::unique_ptr<corvana::bench::WindowFrames> frames;

    explicit Stage(std::shared_ptr<kit::Image> image) {
        window = kit::Window::make(kit::Rect(0, 0, kScreenW, kScreenH));
        window->makeKeyAndVisible();
        frames = std::make_unique<corvana::bench::WindowFrames>(window, kScreenW, kScreenH);
        root = kit::ViewController::make();
        window->setRootViewController(root);
        KWEImageInfo info;
        info.image = std::move(image);
        viewer = KWEImageViewController::initWithImageInfo(std::move(info), 0, 3);
        viewer->showFromViewController(*root, 0);
        kit::RunLoop::main().runUntil([&] { return viewer->isPresented(); }, 5);
        // A large photo's screen copy arrives from a background decode.
        if (viewer->image() && viewer->image()->pixelWidth() > 2 * kScreenW)
            kit::RunLoop::main().runUntil([&] { return viewer->displayImage() != nullptr; }, 10);
    }
    // The frame the window paints for what changed since the last one.
    void draw() { frames->paint(); }
    // The whole window, as after a change of size.
    void drawAll() {
        frames->invalidateAll();
        frames->paint();
    }
    // Between frames the app's main loop takes in what background work finished (the picture's
    // smaller levels among it).
    static void betweenFrames() { kit::RunLoop::main().runUntilIdle(); }
};

void BM_JpegFullDecode(benchmark::State& state) {
    const std::string& bytes = bigJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(kit::Image::decode(bytes));
}

void BM_ViewerFirstSharpFrame(benchmark::State& state) {
    const std::string& bytes = bigJpeg();
    Stage stage(kit::Image::blank(4, 3));
    for (auto _ : state) {
        auto quick = KWESimpleImageDownloader::previewFromData(bytes, "https://x/y.jpg", "", kScreenW, kScreenH);
        if (!quick) {
            state.SkipWithError("no quick picture");
            break;
        }
        stage.viewer->updateInterfaceWithImage(quick);
        stage.draw();
    }
}

// giflib's reading of one image's pixels onto an ARGB canvas the size of the logical screen, through
// the image's colour map (or the screen's), leaving its transparent pixels as they were.
bool giflibImageOnto(GifFileType* gif, const GifImageDesc& desc, const GifByteType* indices, int transparent,
                     std::vector<uint32_t>& canvas) {
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return false;
    for (int y = 0; y < desc.Height; ++y) {
        const int cy = desc.Top + y;
        if (cy < 0 || cy >= gif->SHeight) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int cx = desc.Left + x;
            const int index = indices[size_t(y) * size_t(desc.Width) + size_t(x)];
            if (cx < 0 || cx >= gif->SWidth || index == transparent || index >= map->ColorCount) continue;
            const GifColorType c = map->Colors[index];
            canvas[size_t(cy) * size_t(gif->SWidth) + size_t(cx)] = 0xFF000000u | uint32_t(c.Red) << 16 |
                                                                      uint32_t(c.Green) << 8 | c.Blue;
        }
    }
    return true;
}

// The reference for the first frame shown: giflib opens the bytes and reads the first image's
// pixels onto a canvas, and stops there.
// giflib reading the GIF up to its first image and laying it onto a canvas; false when it could not.
bool giflibFirstFrame(const std::string& bytes) {
    Reader r{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&r, readFromString, &error);
    if (!gif) return false;
    std::vector<uint32_t> canvas(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
    int transparent = NO_TRANSPARENT_COLOR;
    bool shown = false;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (!shown && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block) {
                GraphicsControlBlock gcb{};
                DGifExtensionToGCB(block[0], block + 1, &gcb);
                transparent = gcb.TransparentColor;
            }
            while (block && DGifGetExtensionNext(gif, &block) == GIF_OK && block) {
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            const GifImageDesc& desc = gif->Image;
            std::vector<GifByteType> indices(size_t(desc.Width) * size_t(desc.Height));
            bool read = true;
            for (int y = 0; read && y < desc.Height; ++y)
                read = DGifGetLine(gif, indices.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_OK;
            shown = read && giflibImageOnto(gif, desc, indices.data(), transparent, canvas);
        }
    }
    benchmark::DoNotOptimize(canvas.data());
    DGifCloseFile(gif, &error);
    return shown;
}

void BM_GifGiflibFirstFrame(benchmark::State& state) {
    const std::string& bytes = hundredFrameGif();
    for (auto _ : state) {
        if (!giflibFirstFrame(bytes)) {
            state.SkipWithError("giflib read no first frame");
            break;
        }
    }
}

// What the user waits for before the GIF shows: its frame list made, with the first frame composited.
void BM_GifFirstFrame(benchmark::State& state) {
    const std::string& bytes = hundredFrameGif();
    for (auto _ : state) {
        auto decoded = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
        if (!decoded || decoded->count() != 150 || !decoded->image()) {
            state.SkipWithError("unexpected frame list");
            break;
        }
        benchmark::DoNotOptimize(decoded->image().get());
    }
}

// The same two in turns within each iteration: the ratio that carries the bar.
void BM_GifFirstFrameInTurnWithGiflib(benchmark::State& state) {
    const std::string& bytes = hundredFrameGif();
    corvana::bench::inTurns(
        state,
        [&] {
            auto decoded = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
            if (!decoded || !decoded->image()) state.SkipWithError("no first frame");
            else benchmark::DoNotOptimize(decoded->image().get());
        },
        [&] {
            if (!giflibFirstFrame(bytes)) state.SkipWithError("giflib read no first frame");
        });
}

// The reference for playing it through: giflib decodes every image (DGifSlurp) and each is laid over
// what the ones before left, one picture kept per frame.
void BM_GifGiflibAllFrames(benchmark::State& state) {
    const std::string& bytes = hundredFrameGif();
    for (auto _ : state) {
        Reader r{&bytes};
        int error = 0;
        GifFileType* gif = DGifOpen(&r, readFromString, &error);
        if (DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib could not decode the GIF");
            DGifCloseFile(gif, &error);
            break;
        }
        std::vector<uint32_t> canvas(size_t(gif->SWidth) * size_t(gif->SHeight), 0);
        std::vector<std::vector<uint32_t>> frames;
        frames.reserve(size_t(gif->ImageCount));
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const SavedImage& image = gif->SavedImages[i];
            giflibImageOnto(gif, image.ImageDesc, image.RasterBits, gcb.TransparentColor, canvas);
            frames.push_back(canvas);
        }
        benchmark::DoNotOptimize(frames.data());
        DGifCloseFile(gif, &error);
    }
}

// Every frame of the same GIF composited once, as one pass of playback does.
void BM_GifPlayThrough(benchmark::State& state) {
    const std::string& bytes = hundredFrameGif();
    for (auto _ : state) {
        auto decoded = KWEAnimatedGIFUtility::animatedImageWithAnimatedGIFData(bytes);
        if (!decoded) {
            state.SkipWithError("no frames");
            break;
        }
        for (size_t e = 0; e < decoded->count(); ++e) benchmark::DoNotOptimize(decoded->imageAt(e));
    }
}

void BM_WindowRedraw(benchmark::State& state) {
    static auto photo = kit::Image::decode(bigJpeg());
    Stage stage(photo);
    for (auto _ : state) stage.drawAll();
}

// One frame per iteration, alternating a drag step and a zoom step; p95 of the frame times.
void BM_PanZoomFrame(benchmark::State& state) {
    static auto photo = kit::Image::decode(bigJpeg());
    Stage stage(photo);
    stage.drawAll();
    std::vector<double> frames, zooms, pans, cpu;
    // The main thread's own processor time per frame as well: on a busy machine the wall time of a
    // frame includes the time other processes held the processor.
    auto threadSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    auto& viewer = *stage.viewer;
    const kit::Point centre = viewer.view()->bounds().center();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Stage::betweenFrames();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        if (i % 2 == 0) {
            // Zoom steps between 1 and 4 about the middle.
            const double target = 1 + std::fabs(std::sin(i * 0.05)) * 3;
            viewer.zoomToScale(target, centre, false);
        } else {
            auto image = viewer.imageView();
            const kit::Point c = image->center();
            image->setCenter({c.x + ((i / 2) % 20 < 10 ? 3 : -3), c.y});
        }
        stage.draw();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames.push_back(seconds);
        cpu.push_back(threadSeconds() - cpuStart);
        (i % 2 == 0 ? zooms : pans).push_back(seconds);
        ++i;
    }
    // Also by kind of step: a zoom step draws at a new scale, a drag step at the scale of the frame before.
    auto p95 = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[size_t(double(v.size() - 1) * 0.95)] * 1000;
    };
    if (!frames.empty()) {
        state.counters["p95_ms"] = p95(frames);
        state.counters["p95_zoom_ms"] = p95(zooms);
        state.counters["p95_pan_ms"] = p95(pans);
        state.counters["p95_cpu_ms"] = p95(cpu);
    }
}

BENCHMARK(BM_JpegFullDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerFirstSharpFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifGiflibFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFirstFrameInTurnWithGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifGiflibAllFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifPlayThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomFrame)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::DeviceInfo::current().setScreenSize(kScreenW, kScreenH);
    kit::DeviceInfo::current().setScreenScale(1);
    corvana::bench::RatioReporter reporter(
        {
            {"BM_ViewerFirstSharpFrame", "BM_JpegFullDecode", "(first sharp frame against the full decode)", 0},
            {"BM_GifFirstFrame", "BM_GifGiflibFirstFrame", "(the GIF's first frame shown, run apart)", 0},
            {"BM_GifPlayThrough", "BM_GifGiflibAllFrames", "(every frame composited once)", 1.5},
            {"BM_PanZoomFrame", "BM_WindowRedraw", "(mean frame against an unchanged redraw)", 0},
        },
        [](const corvana::bench::RatioReporter& r) {
            r.check("first sharp frame of a 4032 x 3024 JPEG, ms", r.seconds("BM_ViewerFirstSharpFrame") * 1000, 120);
            r.check("pan and zoom frame p95, ms", r.counter("BM_PanZoomFrame/iterations:400", "p95_ms"), 8);
            if (const double ratio = r.counter("BM_GifFirstFrameInTurnWithGiflib", "ratio"); ratio > 0)
                r.check("the GIF's first frame shown / giflib's first frame, in turns", ratio, 2);
        });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
