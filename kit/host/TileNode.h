#pragma once
// A tile of the window's backing store as a render node of its own, for the toolkit to present.
#include <cairo.h>
#include <gsk/gsk.h>

#include "kit/host/FrameDamage.h"

namespace kit::host {

// The node for the pixels of `tile` (in the backing store's pixels; the backing store has device
// scale `scale`) as they are now: painting the backing store later leaves the node as it was.
GskRenderNode* tileNode(cairo_surface_t* backing, const FrameDamage::PixelRect& tile, int scale);

}  // namespace kit::host
