#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

// A row-like view: a background, a coloured block and a label, inside a list that holds a sibling.
struct Scene {
    std::shared_ptr<View> list = View::make(Rect(0, 0, 120, 100));
    std::shared_ptr<View> row = View::make(Rect(0, 10, 120, 40));
    std::shared_ptr<View> block = View::make(Rect(4, 4, 20, 20));
    std::shared_ptr<Label> label = Label::make(Rect(30, 4, 80, 20), "row");
    std::shared_ptr<View> sibling = View::make(Rect(0, 60, 120, 30));

    Scene() {
        row->setBackgroundColor(Color::whiteColor());
        row->setClipsToBounds(true);  // what a cached view draws outside its bounds is cut off either way
        block->setBackgroundColor(Color::redColor());
        sibling->setBackgroundColor(Color::blueColor());
        row->addSubview(block);
        row->addSubview(label);
        list->addSubview(row);
        list->addSubview(sibling);
        drawing_cache::setEnabled(*row, true);
    }
    std::vector<uint32_t> draw() const {
        CairoContext ctx(120, 100);
        list->display(ctx);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) pixels.push_back(ctx.pixelAt(x, y));
        return pixels;
    }
};

}  // namespace

// Whatever the row's subtree shows anew paints the cache again; moving or fading the row itself, or
// changing a view beside it, only copies what it drew. Each frame looks as drawing without the cache.
TEST(DrawingCache, RepaintsOnlyWhenTheSubtreeChanges) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        bool repaints;
        bool asDrawnThrough = true;
    } cases[] = {
        {"nothing", [](Scene&) {}, false},
        {"sibling recoloured", [](Scene& s) { s.sibling->setBackgroundColor(Color::greenColor()); }, false},
        {"row moved", [](Scene& s) { s.row->setFrame(Rect(0, 14, 120, 40)); }, false},
        {"row set to the same frame", [](Scene& s) { s.row->setFrame(s.row->frame()); }, false},
        // Faded as one layer: the block shows red at half strength, not over half a white background.
        {"row faded", [](Scene& s) { s.row->setAlpha(0.5); }, false, false},
        {"row resized", [](Scene& s) { s.row->setFrame(Rect(0, 10, 100, 40)); }, true},
        {"row recoloured", [](Scene& s) { s.row->setBackgroundColor(Color::rgb(1, 1, 0)); }, true},
        {"label text", [](Scene& s) { s.label->setText("liked"); }, true},
        {"block recoloured", [](Scene& s) { s.block->setBackgroundColor(Color::greenColor()); }, true},
        {"block moved", [](Scene& s) { s.block->setFrame(Rect(8, 4, 20, 20)); }, true},
        {"block hidden", [](Scene& s) { s.block->setHidden(true); }, true},
        {"block removed", [](Scene& s) { s.block->removeFromSuperview(); }, true},
        {"subview added", [](Scene& s) { s.row->addSubview(View::make(Rect(0, 0, 5, 5))); }, true},
        {"redraw asked deep down", [](Scene& s) { s.block->setNeedsDisplay(); }, true},
        {"row scrolled", [](Scene& s) { s.row->setBounds(Rect(0, 5, 120, 40)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene cached;
        cached.draw();
        ASSERT_EQ(drawing_cache::renderCount(*cached.row), 1u);
        c.change(cached);
        const auto pixels = cached.draw();
        EXPECT_EQ(drawing_cache::renderCount(*cached.row), c.repaints ? 2u : 1u);

        if (!c.asDrawnThrough) {
            const uint32_t block = pixels[size_t(20 * 120 + 10)];
            EXPECT_NEAR(double(block >> 24), 128, 2);
            EXPECT_EQ(block & 0xFFFFFF, 0xFF0000u);
            continue;
        }
        Scene plain;
        drawing_cache::setEnabled(*plain.row, false);
        c.change(plain);
        EXPECT_EQ(pixels, plain.draw());
    }
}

// A recording (what screen tests read) always gets the drawing itself; a new scale paints again, and a
// discarded cache is painted on the next frame.
TEST(DrawingCache, RecordingsDrawThroughAndScaleOrDiscardPaintsAgain) {
    Scene s;
    RecordingContext recording;
    s.list->display(recording);
    EXPECT_EQ(drawing_cache::renderCount(*s.row), 0u);
    EXPECT_FALSE(recording.strings().empty());

    s.draw();
    CairoContext doubled(120, 100, 2);
    s.list->display(doubled);
    EXPECT_EQ(drawing_cache::renderCount(*s.row), 2u);
    EXPECT_EQ(doubled.pixelAt(10, 30), 0xFFFF0000u);  // the block at (4,14)+ in points, twice the pixels
    s.list->display(doubled);
    EXPECT_EQ(drawing_cache::renderCount(*s.row), 2u);

    drawing_cache::discard(*s.row);
    s.list->display(doubled);
    EXPECT_EQ(drawing_cache::renderCount(*s.row), 3u);
}

// A row's surface let go (the row back in its table's pool, or gone) serves the next row of that
// width and about that height, wiped: the next row shows nothing of the last one, even where it draws
// nothing itself. The surfaces waiting are bounded in memory.
TEST(DrawingCache, SurfacesLetGoServeTheNextRowWiped) {
    drawing_cache::dropSpareSurfaces();
    Scene first;
    first.draw();
    const uint64_t made = drawing_cache::surfaceStats().made;
    drawing_cache::discard(*first.row);
    EXPECT_EQ(drawing_cache::surfaceStats().spares, 1u);

    const auto seeThrough = [](Scene& s) {
        s.row->setBackgroundColor(Color::clearColor());
        s.block->setFrame(Rect(60, 20, 10, 10));
        s.row->setFrame(Rect(0, 10, 120, 44));  // a little taller than the row it takes over from
    };
    Scene second;
    seeThrough(second);
    const auto pixels = second.draw();
    EXPECT_EQ(drawing_cache::surfaceStats().made, made);
    EXPECT_EQ(drawing_cache::surfaceStats().spares, 0u);
    Scene plain;
    drawing_cache::setEnabled(*plain.row, false);
    seeThrough(plain);
    EXPECT_EQ(pixels, plain.draw());

    // Growing within its height step, a row keeps its surface and still shows only itself.
    second.row->setFrame(Rect(0, 10, 120, 48));
    plain.row->setFrame(Rect(0, 10, 120, 48));
    EXPECT_EQ(second.draw(), plain.draw());
    EXPECT_EQ(drawing_cache::renderCount(*second.row), 2u);
    EXPECT_EQ(drawing_cache::surfaceStats().made, made);

    {
        std::vector<std::shared_ptr<View>> rows;
        for (int i = 0; i < 40; ++i) {
            auto row = View::make(Rect(0, 0, 1000, 100));
            row->setBackgroundColor(Color::whiteColor());
            drawing_cache::setEnabled(*row, true);
            CairoContext ctx(1000, 100, 2);
            row->display(ctx);
            rows.push_back(row);
        }
    }
    const auto waiting = drawing_cache::surfaceStats();
    EXPECT_GT(waiting.spares, 0u);
    EXPECT_LE(waiting.spareBytes, size_t(16) << 20);
    drawing_cache::dropSpareSurfaces();
    EXPECT_EQ(drawing_cache::surfaceStats().spareBytes, 0u);
}

// A surface taken again is cleared wherever the next drawing does not paint over it whole: an opaque
// square background covers the pixels inside its edges, so only the cut edge pixels need clearing;
// rounded corners and see-through backgrounds need all of it. Each row shows exactly what it shows on
// a new surface.
TEST(DrawingCache, ATakenSurfaceShowsNothingOfWhatItHeld) {
    struct Case {
        const char* name;
        double scale;
        Rect frame;
        std::function<void(View&)> look;
    } cases[] = {
        {"opaque, whole pixels", 1, Rect(0, 0, 120, 40), [](View& v) { v.setBackgroundColor(Color::whiteColor()); }},
        {"opaque, cut bottom edge", 1, Rect(0, 0, 120, 40.5), [](View& v) { v.setBackgroundColor(Color::whiteColor()); }},
        {"opaque, cut edges at 1.5x", 1.5, Rect(0, 0, 119.7, 40.4),
         [](View& v) { v.setBackgroundColor(Color::whiteColor()); }},
        {"opaque, rounded", 1, Rect(0, 0, 120, 40),
         [](View& v) {
             v.setBackgroundColor(Color::whiteColor());
             v.setCornerRadius(10);
         }},
        {"half see-through", 1, Rect(0, 0, 120, 40), [](View& v) { v.setBackgroundColor(Color::rgb(0, 0, 1, 0.5)); }},
        {"no background", 2, Rect(0, 0, 120, 40), [](View&) {}},
    };
    const auto drawRow = [](const Case& c) {
        auto row = View::make(c.frame);
        c.look(*row);
        row->addSubview(View::make(Rect(10, 10, 8, 8)));
        row->subviews().front()->setBackgroundColor(Color::greenColor());
        drawing_cache::setEnabled(*row, true);
        CairoContext ctx(130, 60, c.scale);
        row->display(ctx);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < ctx.pixelHeight(); ++y)
            for (int x = 0; x < ctx.pixelWidth(); ++x) pixels.push_back(ctx.pixelAt(x, y));
        return pixels;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawing_cache::dropSpareSurfaces();
        const auto fresh = drawRow(c);

        // A magenta row of the same size lets its surface go; the row takes it.
        drawing_cache::dropSpareSurfaces();
        {
            auto before = View::make(c.frame);
            before->setBackgroundColor(Color::rgb(1, 0, 1));
            drawing_cache::setEnabled(*before, true);
            CairoContext ctx(130, 60, c.scale);
            before->display(ctx);
        }
        ASSERT_EQ(drawing_cache::surfaceStats().spares, 1u);
        const uint64_t made = drawing_cache::surfaceStats().made;
        const auto reused = drawRow(c);
        EXPECT_EQ(drawing_cache::surfaceStats().made, made);
        EXPECT_EQ(reused, fresh);
    }
}

// A surface serves only a view of its own width and scale and of about its height; anything else
// gets a surface of its own.
TEST(DrawingCache, ASpareServesOnlyItsOwnWidthScaleAndHeightStep) {
    struct Case {
        const char* name;
        Rect frame;
        double scale;
        bool reused;
    } cases[] = {
        {"same", Rect(0, 0, 120, 40), 1, true},
        {"a little taller", Rect(0, 0, 120, 60), 1, true},
        {"narrower", Rect(0, 0, 100, 40), 1, false},
        {"another scale", Rect(0, 0, 120, 40), 2, false},
        {"much taller", Rect(0, 0, 120, 90), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawing_cache::dropSpareSurfaces();
        {
            auto before = View::make(Rect(0, 0, 120, 40));
            drawing_cache::setEnabled(*before, true);
            CairoContext ctx(120, 40);
            before->display(ctx);
        }
        const uint64_t made = drawing_cache::surfaceStats().made;
        auto row = View::make(c.frame);
        drawing_cache::setEnabled(*row, true);
        CairoContext ctx(130, 100, c.scale);
        row->display(ctx);
        EXPECT_EQ(drawing_cache::surfaceStats().made, made + (c.reused ? 0 : 1));
        EXPECT_EQ(drawing_cache::surfaceStats().spares, c.reused ? 0u : 1u);
    }
}

// A memory warning frees the surfaces waiting, every time it comes.
TEST(DrawingCache, AMemoryWarningFreesTheSpareSurfaces) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            auto row = View::make(Rect(0, 0, 120, 40));
            drawing_cache::setEnabled(*row, true);
            CairoContext ctx(120, 40);
            row->display(ctx);
        }
        ASSERT_GT(drawing_cache::surfaceStats().spareBytes, 0u);
        NotificationCenter::defaultCenter().post("memoryWarning");
        EXPECT_EQ(drawing_cache::surfaceStats().spares, 0u);
        EXPECT_EQ(drawing_cache::surfaceStats().spareBytes, 0u);
    }
}
