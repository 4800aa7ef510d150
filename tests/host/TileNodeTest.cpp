// A tile handed to the toolkit shows the backing store's pixels as they were when it was made, at the
// tile's place, whatever is painted in the backing store afterwards, and at a device scale of 2.
#include <cairo.h>
#include <gsk/gsk.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "kit/host/FrameDamage.h"
#include "kit/host/TileNode.h"

namespace {

using kit::host::FrameDamage;

uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffffu;
}

// The backing store: each pixel's colour names its place.
cairo_surface_t* patternedBacking(int w, int h, int scale) {
    cairo_surface_t* b = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* data = cairo_image_surface_get_data(b);
    const int stride = cairo_image_surface_get_stride(b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(x << 12 | y);
    cairo_surface_mark_dirty(b);
    cairo_surface_set_device_scale(b, scale, scale);
    return b;
}

TEST(TileNode, KeepsThePixelsItWasMadeFromAtItsPlace) {
    g_type_ensure(GSK_TYPE_CAIRO_NODE);  // the node types register with their first type query
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const int w = 300 * scale, h = 200 * scale;
        cairo_surface_t* backing = patternedBacking(w, h, scale);
        const FrameDamage::PixelRect tile{128 * scale, 64 * scale, 100 * scale, 70 * scale};
        GskRenderNode* node = kit::host::tileNode(backing, tile, scale);

        // The backing store painted over afterwards, as the next frame does.
        cairo_t* over = cairo_create(backing);
        cairo_set_source_rgb(over, 1, 0, 0);
        cairo_paint(over);
        cairo_destroy(over);

        // The node drawn as the toolkit draws it, into a window-sized target at the same scale.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_surface_set_device_scale(target, scale, scale);
        cairo_t* cr = cairo_create(target);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        for (auto [x, y] : {std::pair{tile.x, tile.y}, std::pair{tile.x + tile.width - 1, tile.y + tile.height - 1},
                            std::pair{tile.x + 37, tile.y + 11}}) {
            EXPECT_EQ(pixelAt(target, x, y), uint32_t(x << 12 | y)) << x << "," << y;
        }
        EXPECT_EQ(pixelAt(target, tile.x - 1, tile.y), 0u);  // nothing drawn outside the tile
        EXPECT_EQ(pixelAt(target, tile.x, tile.y + tile.height), 0u);
        gsk_render_node_unref(node);
        cairo_surface_destroy(target);
        cairo_surface_destroy(backing);
    }
}

}  // namespace
