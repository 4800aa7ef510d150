#include "kit/host/TileNode.h"

namespace kit::host {

GskRenderNode* tileNode(cairo_surface_t* backing, const FrameDamage::PixelRect& t, int scale) {
    cairo_surface_flush(backing);
    // A surface over the tile's part of the backing store, without copying it: the node records a
    // paint from it, and a recorded source is copied by the recording when the source goes away. So
    // destroying this view below makes the node's own copy of the tile, once, while the backing
    // store still holds these pixels. (A copy of our own first would be copied again there.)
    const int stride = cairo_image_surface_get_stride(backing);
    unsigned char* at = cairo_image_surface_get_data(backing) + t.y * stride + t.x * 4;
    cairo_surface_t* view = cairo_image_surface_create_for_data(at, CAIRO_FORMAT_RGB24, t.width, t.height, stride);
    cairo_surface_set_device_scale(view, scale, scale);
    const double s = scale;
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, float(t.x / s), float(t.y / s), float(t.width / s), float(t.height / s));
    GskRenderNode* node = gsk_cairo_node_new(&bounds);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, view, t.x / s, t.y / s);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(view);
    return node;
}

}  // namespace kit::host
