#pragma once
// The modal busy display a screen puts over itself while a request runs: a dimmed layer over the
// whole screen with a dark rounded box, a spinner, one line of text and a progress bar that shows
// only while progress is reported. The screen creates it on its own view (hidden) and drives it.
#include <memory>
#include <string>

#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/View.h"
#include "model/RoundedRectView.h"

class windowOverlay {
public:
    static constexpr const char* kZoomKey = "zoomin";
    static constexpr double kOverlayAlpha = 0.6;

    // Builds the views and adds the (hidden) overlay to the host view.
    static std::shared_ptr<windowOverlay> initWithView(const std::shared_ptr<kit::View>& host);
    windowOverlay() = default;
    windowOverlay(const windowOverlay&) = delete;
    windowOverlay& operator=(const windowOverlay&) = delete;

    // The box zooms in from four times its size over 0.4 s while spinner and text fade in over 1 s.
    void show();
    void showWithoutAnimation();
    // Hidden at once (the 0.2 s fade is committed but the overlay is hidden right after it); the
    // overlay's alpha is restored so the next show looks the same.
    void hide();
    void hideWithoutAnimation();
    // New wording; hides the progress bar and resets it.
    void setText(const std::string& text);
    // Shows the progress bar at the value (0 to 1).
    void updateProgress(float value);
    // A clear layer (the screen stays undimmed) or the black one.
    void hideBackground(bool hide);

    // The zoom every overlay and the tweet card start on their box.
    static QMBRLayerAnimation zoomInAnimation();

    const std::shared_ptr<kit::View>& overlayView() const { return m_overlayView; }
    const std::shared_ptr<RoundedRectView>& roundedRect() const { return m_roundedRect; }
    const std::shared_ptr<kit::ActivityIndicatorView>& indicator() const { return m_indicator; }
    const std::shared_ptr<kit::Label>& textView() const { return m_textView; }
    const std::shared_ptr<kit::ProgressView>& progress() const { return m_progress; }
    void setOverlayView(std::shared_ptr<kit::View> v) { m_overlayView = std::move(v); }
    void setRoundedRect(std::shared_ptr<RoundedRectView> v) { m_roundedRect = std::move(v); }
    void setIndicator(std::shared_ptr<kit::ActivityIndicatorView> v) { m_indicator = std::move(v); }
    void setTextView(std::shared_ptr<kit::Label> v) { m_textView = std::move(v); }
    void setProgress(std::shared_ptr<kit::ProgressView> v) { m_progress = std::move(v); }

private:
    std::shared_ptr<kit::View> m_overlayView;
    std::shared_ptr<RoundedRectView> m_roundedRect;
    std::shared_ptr<kit::ActivityIndicatorView> m_indicator;
    std::shared_ptr<kit::Label> m_textView;
    std::shared_ptr<kit::ProgressView> m_progress;
};
