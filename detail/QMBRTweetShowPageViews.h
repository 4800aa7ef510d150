#pragma once
// The web views the detail pages show in, kept from one detail to the next. A new view in a real
// engine waits for a page of its own in the web process and for its first composited frame; a kept
// view only loads the next document. One view is kept (a detail opened from a
// detail takes a new one); the stand-in engine keeps nothing, so every screen starts with a clean
// record.
#include <memory>

namespace kit {
class WebView;
}

namespace QMBRTweetShowPageViews {

// A kept view when there is one, else a new one.
std::shared_ptr<kit::WebView> take();
// A closing detail's view: taken off its screen and cut from it (delegate, observers); kept blank
// for the next detail when its engine is worth keeping and no other view is kept, else dropped.
void giveBack(const std::shared_ptr<kit::WebView>& view);
// The kept view, or null (tests).
std::shared_ptr<kit::WebView> kept();
void reset();

}  // namespace QMBRTweetShowPageViews
