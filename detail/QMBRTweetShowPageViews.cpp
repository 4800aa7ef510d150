#include "detail/QMBRTweetShowPageViews.h"

#include "kit/web/WebView.h"

namespace QMBRTweetShowPageViews {

namespace {

std::shared_ptr<kit::WebView>& slot() {
    static std::shared_ptr<kit::WebView> view;
    return view;
}

// What a kept view shows until the next document replaces it is nothing, so the next detail never
// shows the last one's tweet before its own is drawn.
constexpr const char* kClear = "document.documentElement && document.documentElement.remove(); 0";

}  // namespace

std::shared_ptr<kit::WebView> take() {
    auto view = std::move(slot());
    slot() = nullptr;
    if (!view) return kit::WebView::make();
    view->engine().keepRendering(false);
    return view;
}

void giveBack(const std::shared_ptr<kit::WebView>& view) {
    if (!view) return;
    view->removeFromSuperview();
    view->setNavigationDelegate({});
    view->setProgressObserver({});
    view->setTitleObserver({});
    // A view closed while loading is not kept: it would report that load's end to its next screen.
    const bool loading = view->isLoading();
    if (loading) view->stopLoading();
    if (loading || slot() || !view->engine().worthKeeping()) return;
    // Emptied in place: a load would report its start and end to whoever takes the view next.
    view->evaluateJavaScript(kClear);
    view->engine().keepRendering(true);
    slot() = view;
}

std::shared_ptr<kit::WebView> kept() { return slot(); }

void reset() { slot() = nullptr; }

}  // namespace QMBRTweetShowPageViews
