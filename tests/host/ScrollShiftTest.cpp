// Scrolling by moving pixels: a frame that moves what a scrolled list showed and paints only what
// it must gives, pixel for pixel, what painting the whole window again gives, whatever else changed
// in the same frame (rows redrawn before and after the scroll, a badge above the list, a pop-over
// above everything, rounded corners clipping the list, a border over it).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/CairoContext.h"
#include "kit/host/FrameDamage.h"
#include "kit/host/ScrollShift.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace {

using kit::Color;
using kit::Rect;
using kit::host::FrameDamage;
using kit::host::ScrollShift;

constexpr int kSize = 400;

// A backdrop, a rounded clipping panel with a border, a list of striped rows in it, a badge above
// the list inside the panel and a translucent pop-over above the panel.
class ScrollByMoving : public ::testing::Test {
public:
    void build(int scale) {
        m_scale = scale;
        window = kit::Window::make(Rect(0, 0, kSize, kSize));
        auto backdrop = kit::View::make(Rect(0, 0, kSize, kSize));
        backdrop->setBackgroundColor(Color::rgb8(40, 90, 60));
        panel = kit::View::make(Rect(50, 40, 300, 340));
        panel->setClipsToBounds(true);
        panel->setCornerRadius(9);
        panel->setBorderWidth(2);
        panel->setBorderColor(Color::rgb8(200, 30, 30));
        list = kit::ScrollView::make(Rect(0, 0, 300, 340));
        list->setBackgroundColor(Color::rgb8(250, 250, 245));
        list->setContentSize({300, 40 * 37});
        for (int i = 0; i < 40; ++i) {
            auto row = kit::Label::make(Rect(0, i * 37, 300, 37), "row " + std::to_string(i) + " of the list");
            row->setBackgroundColor(i % 2 ? Color::rgb8(230, 236, 250) : Color::rgb8(255, 255, 255));
            rows.push_back(row);
            list->addSubview(row);
        }
        auto badge = kit::View::make(Rect(220, 100, 60, 26));
        badge->setBackgroundColor(Color::rgb8(230, 40, 40));
        popover = kit::Label::make(Rect(140, 290, 120, 40), "pop-over");
        popover->setBackgroundColor(Color::rgb(0.1, 0.1, 0.1, 0.5));
        panel->addSubview(list);
        panel->addSubview(badge);
        window->addSubview(backdrop);
        window->addSubview(panel);
        window->addSubview(popover);
        kit::View::setInvalidationHandler([this](kit::Window&, Rect r) {
            shift.reported(r);
            damage.add(r);
        });
        kit::View::setScrollHandler(
            [this](kit::Window&, const kit::View& v, Rect area, kit::Point delta) { return shift.scrolled(v, area, delta, damage); });
        damage.resize(kSize, kSize, scale);
        window->layoutIfNeeded();
        if (backing) cairo_surface_destroy(backing);
        backing = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize * scale, kSize * scale);
        cairo_surface_set_device_scale(backing, scale, scale);
        frame();
    }
    void TearDown() override {
        kit::View::setInvalidationHandler(nullptr);
        kit::View::setScrollHandler(nullptr);
        if (backing) cairo_surface_destroy(backing);
    }

    // One frame as the window host paints it; the area painted, in square points.
    double frame(bool* moved = nullptr) {
        window->layoutIfNeeded();
        cairo_surface_flush(backing);
        const bool m = shift.apply(cairo_image_surface_get_data(backing), cairo_image_surface_get_stride(backing), damage);
        if (moved) *moved = m;
        cairo_surface_mark_dirty(backing);
        const auto areas = damage.take();
        double painted = 0;
        for (const Rect& a : areas) painted += a.width() * a.height();
        cairo_t* cr = cairo_create(backing);
        {
            kit::CairoContext ctx(cr);
            FrameDamage::paint(*window, ctx, areas);
        }
        cairo_destroy(cr);
        return painted;
    }

    // Whether the backing store holds what painting the whole window now gives.
    ::testing::AssertionResult matchesAFullPaint() {
        cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize * m_scale, kSize * m_scale);
        cairo_surface_set_device_scale(fresh, m_scale, m_scale);
        cairo_t* cr = cairo_create(fresh);
        {
            kit::CairoContext ctx(cr);
            FrameDamage::paint(*window, ctx, {Rect(0, 0, kSize, kSize)});
        }
        cairo_destroy(cr);
        cairo_surface_flush(fresh);
        cairo_surface_flush(backing);
        const int stride = cairo_image_surface_get_stride(fresh);
        const unsigned char* a = cairo_image_surface_get_data(backing);
        const unsigned char* b = cairo_image_surface_get_data(fresh);
        int first = -1, count = 0;
        for (int y = 0; y < kSize * m_scale; ++y)
            for (int x = 0; x < kSize * m_scale; ++x) {
                const size_t at = size_t(y) * size_t(stride) + size_t(x) * 4;
                // RGB24 leaves the top byte undefined. Antialiased edges of a rounded clip come out a
                // few levels apart when painted in a smaller area; anything moved wrongly differs by far more.
                bool differs = false;
                for (int k = 0; k < 3; ++k) differs = differs || std::abs(int(a[at + size_t(k)]) - int(b[at + size_t(k)])) > 8;
                if (differs) {
                    if (first < 0) first = y * 100000 + x;
                    ++count;
                }
            }
        cairo_surface_destroy(fresh);
        if (count == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " pixels differ, the first at x " << first % 100000 << ", y "
                                             << first / 100000 << " (pixels)";
    }

    int m_scale = 1;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::View> panel;
    std::shared_ptr<kit::ScrollView> list;
    std::shared_ptr<kit::Label> popover;
    std::vector<std::shared_ptr<kit::Label>> rows;
    FrameDamage damage;
    ScrollShift shift;
    cairo_surface_t* backing = nullptr;
};

TEST_F(ScrollByMoving, AMovedFrameMatchesAFullPaintAndPaintsLess) {
    struct Case {
        const char* name;
        int scale;
        std::function<void(ScrollByMoving&)> change;
        bool moves;
    } cases[] = {
        {"a wheel step down", 1, [](ScrollByMoving& t) { t.list->setContentOffset({0, 350}); }, true},
        {"two steps down and one up in a frame, rows redrawn before and after", 1,
         [](ScrollByMoving& t) {
             t.rows[3]->setText("row 3 redrawn before the scroll");
             t.list->setContentOffset({0, 350});
             t.rows[9]->setText("row 9 redrawn between");
             t.list->setContentOffset({0, 400});
             t.list->setContentOffset({0, 363});
             t.rows[5]->setText("row 5 redrawn after");
         },
         true},
        {"a pop-over hidden after the scroll", 1,
         [](ScrollByMoving& t) {
             t.list->setContentOffset({0, 350});
             t.popover->setHidden(true);
         },
         true},
        {"down and back in one frame, a row redrawn between", 1,
         [](ScrollByMoving& t) {
             t.list->setContentOffset({0, 350});
             t.rows[12]->setText("row 12 redrawn between");
             t.list->setContentOffset({0, 300});
         },
         false},
        {"at twice the pixels", 2, [](ScrollByMoving& t) { t.list->setContentOffset({0, 381.5}); }, true},
        {"a step of a fraction of a pixel is painted whole", 1, [](ScrollByMoving& t) { t.list->setContentOffset({0, 340.25}); },
         false},
        {"a translucent list is painted whole", 1,
         [](ScrollByMoving& t) {
             t.list->setBackgroundColor(Color::rgb(1, 1, 1, 0.5));
             t.frame();
             t.list->setContentOffset({0, 350});
         },
         false},
        {"a list that moves as it scrolls is painted whole", 1,
         [](ScrollByMoving& t) {
             t.list->setContentOffset({0, 350});
             t.panel->setFrame(Rect(40, 40, 300, 340));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows.clear();
        build(c.scale);
        // Scrolled down first, so that a step up moves pixels too.
        list->setContentOffset({0, 300});
        frame();
        ASSERT_TRUE(matchesAFullPaint());
        c.change(*this);
        bool moved = false;
        const double painted = frame(&moved);
        EXPECT_EQ(moved, c.moves);
        EXPECT_TRUE(matchesAFullPaint());
        if (c.moves) {
            EXPECT_LT(painted, 0.6 * 300 * 340) << "less than the list's area is painted";
        }
        // And back up by a step.
        list->setContentOffset({0, list->contentOffset().y - 74});
        frame();
        EXPECT_TRUE(matchesAFullPaint());
    }
}

}  // namespace
