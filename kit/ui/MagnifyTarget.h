#pragma once
// What a touchpad pinch or Ctrl+wheel zooms: a scroll view's delegate that also implements this
// is offered each step of the magnification about the point under the fingers or the pointer.
namespace kit {

class ScrollView;
struct Point;

class MagnifyTarget {
public:
    virtual ~MagnifyTarget() = default;
    // anchor: scroll view coordinates. True when the target zoomed.
    virtual bool magnifyScrollViewAboutPoint(ScrollView& scrollView, double factor, Point anchor) = 0;
};

}  // namespace kit
