#pragma once
// Where a native widget standing in for a kit view may show: the part of the view's frame (window
// coordinates) that the kit drawing would show. Native widgets lie above the whole Cairo-drawn
// tree, so without this they would run over the bars and pop-overs the view tree draws above them.
#include <optional>

#include "kit/graphics/Geometry.h"

namespace kit {
class View;
}

namespace kit::host {

struct NativePlacement {
    // The widget's whole frame in window coordinates, rounded to whole points: the view's frame, or
    // for a web view its page's (WebView::pageFrame), moved down while a pull shows the band above it.
    Rect frame;
    Rect visible;  // the part of `frame` to show (empty: show nothing)
};

// The widget's frame cut to the view's own, by every ancestor that clips to its bounds, and by the
// views drawn above it (later siblings of the view or of an ancestor, down their transparent
// containers): one that covers an edge band of the visible part cuts it off; one that lies inside it (a pop-over, an alert) hides
// the widget, as a rectangle cannot show around it. Nothing when the view or an ancestor is hidden
// or fully transparent, or when it is not in a window.
std::optional<NativePlacement> nativePlacement(const View& view);

}  // namespace kit::host
