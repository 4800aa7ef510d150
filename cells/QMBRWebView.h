#pragma once
// The one shared web view of the older kind: whoever shows it takes it as its view, makes itself
// its delegate while shown and clears that on leaving, so the next user finds it free.
#include <memory>

#include "kit/web/WebView.h"

class QMBRWebView : public kit::WebView {
public:
    static constexpr int64_t kTag = 112;
    explicit QMBRWebView(kit::Rect frame) : kit::WebView(frame) {}
    std::string className() const override { return "QMBRWebView"; }

    // Made on first use (main thread only) with the main screen's frame.
    static const std::shared_ptr<QMBRWebView>& sharedInstance();
    // Forgets the shared view (tests: a fresh one for each run).
    static void resetSharedInstance();
};
