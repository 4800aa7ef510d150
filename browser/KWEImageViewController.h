#pragma once
// The full-screen image viewer: grows the image out of the thumbnail that was tapped over a
// shrunken, blurred picture of the screen, shows the thumbnail until the full image has arrived,
// zooms (double tap to 3 and back, keys), pans, springs a drag back or throws the image away on a
// fast release, and shrinks back into the thumbnail when it closes. For a tweet with several photos
// Back and Next hand the step to the screen that opened it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/KWEImageViewControllerIndicators.h"
#include "net/KWEAnimatedGIFUtility.h"
#include "cells/KWEImageInfo.h"
#include "kit/foundation/Token.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/ui/MagnifyTarget.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class ImageView;
class ProgressView;
class ActivityIndicatorView;
class TextView;
class GestureRecognizer;
class PanGestureRecognizer;
}  // namespace kit
class KWEImageDownloadTask;
class QMBRMessage;

class KWEImageViewController;

// What the opening screen answers. An empty entry is an operation the delegate does not answer.
struct KWEImageViewControllerInteractions {
    std::function<void(KWEImageViewController&, kit::Rect)> didLongPressAtRect;
    std::function<bool(KWEImageViewController&)> allowCopyToPasteboard;
    std::function<bool(KWEImageViewController&)> shouldTemporarilyIgnoreTouches;
    using Step = std::function<void(KWEImageViewController&, const std::shared_ptr<QMBRMessage>&,
                                    const std::vector<std::string>& images, int32_t index)>;
    Step didPressNext;
    Step didPressPrevious;
};

struct KWEImageViewControllerOptions {
    std::function<bool(KWEImageViewController&)> shouldFadeThumbnails;
    std::function<double(KWEImageViewController&)> dimmingAlpha;  // 0.85 without an answer
    std::function<double(KWEImageViewController&)> blurRadius;    // 2 without an answer
    std::function<kit::Color(KWEImageViewController&)> imageBackgroundColor;
    // The alt-text card's font (system 21 without an answer) and link tint (the text view's own).
    std::function<std::optional<kit::Font>(KWEImageViewController&)> fontForAltText;
    std::function<std::optional<kit::Color>(KWEImageViewController&)> accentColorForAltText;
};

class KWEImageViewController : public kit::ViewController,
                               public kit::ScrollViewDelegate,
                               public kit::MagnifyTarget {
public:
    enum Mode : int64_t { ModeImage = 0, ModeAltText = 1 };
    enum BackgroundOptions : int64_t { BackgroundScaled = 1, BackgroundBlurred = 2 };
    static constexpr double kMaximumZoomScale = 8;
    static constexpr double kDoubleTapZoomScale = 3;
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kFlickSpeed = 800;          // points per second
    static constexpr double kScrollDismissSpeed = 1600;  // points per second
    static constexpr double kBackgroundScale = 0.94;
    static constexpr double kOffscreenScale = 1.25;

    static std::shared_ptr<KWEImageViewController> initWithImageInfo(KWEImageInfo info, int64_t mode,
                                                                     int64_t backgroundOptions);
    ~KWEImageViewController() override;

    void setMessage(std::shared_ptr<QMBRMessage> message) { m_message = std::move(message); }
    void setImageArray(std::vector<std::string> photos) { m_photoArray = std::move(photos); }
    void setIndex(int32_t index) { m_selectedIndex = index; }
    void setInteractions(KWEImageViewControllerInteractions i) { m_interactions = std::move(i); }
    void setOptions(KWEImageViewControllerOptions o) { m_options = std::move(o); }
    void setDidDismiss(std::function<void(KWEImageViewController&)> f) { m_didDismiss = std::move(f); }

    // Presents over `from` (0 grows out of the thumbnail, 1 scales in from off-screen).
    void showFromViewController(kit::ViewController& from, int64_t transition);
    // Closes the viewer when it is presented; ignored otherwise.
    void dismiss(bool animated = true);

    const KWEImageInfo& imageInfo() const { return m_info; }
    std::shared_ptr<kit::Image> image() const { return m_image; }
    // A copy of a large still at twice the size it is shown at: drawn instead of the full image
    // until the zoom needs more pixels, so panning and zooming do not scale the full image each frame.
    std::shared_ptr<kit::Image> displayImage() const { return m_displayImage; }
    std::shared_ptr<kit::ImageView> imageView() const { return m_imageView; }
    std::shared_ptr<kit::ScrollView> scrollView() const { return m_scrollView; }
    std::shared_ptr<kit::View> backdrop() const { return m_backdrop; }
    std::shared_ptr<kit::View> snapshotView() const { return m_snapshot; }
    std::shared_ptr<kit::ImageView> blurredSnapshotView() const { return m_blurred; }
    std::shared_ptr<KWEShadowedButton> backButton() const { return m_backButton; }
    std::shared_ptr<KWEShadowedButton> nextButton() const { return m_nextButton; }
    std::shared_ptr<kit::View> progressContainer() const { return m_progressContainer; }
    // Mode 1: the card's text (the info's title, else its alt text), centred; null in mode 0.
    std::shared_ptr<kit::TextView> altTextView() const { return m_altTextView; }
    std::shared_ptr<KWESpinnerView> spinner() const { return m_spinner; }
    std::shared_ptr<KWEProgressBar> progressView() const { return m_progressView; }
    std::shared_ptr<KWEImageDownloadTask> downloadTask() const { return m_task; }
    int64_t mode() const { return m_mode; }
    int64_t transition() const { return m_transition; }
    int64_t backgroundOptions() const { return m_backgroundOptions; }
    const std::vector<std::string>& photoArray() const { return m_photoArray; }
    int32_t selectedIndex() const { return m_selectedIndex; }
    std::shared_ptr<QMBRMessage> message() const { return m_message; }

    double zoomScale() const { return m_zoomScale; }
    bool isPresented() const { return m_isPresented; }
    bool isDismissing() const { return m_isDismissing; }
    bool isAnimatingAPresentationOrDismissal() const { return m_isAnimating; }
    bool isDraggingImage() const { return m_isDraggingImage; }
    bool imageIsFlickingAwayForDismissal() const { return m_flicking; }
    bool imageDownloadFailed() const { return m_downloadFailed; }
    bool imageIsBeingReadFromDisk() const { return m_readFromDisk; }
    kit::Rect startingReferenceFrameForThumbnail() const { return m_startingFrame; }
    double dimmingAlpha();

    // Geometry, exposed for the layout and its tests.
    kit::Rect resizedFrameForAutorotatingImageView(kit::Size size) const;
    kit::EdgeInsets contentInsetForScrollView(double targetZoomScale) const;
    void updateScrollViewAndImageViewForCurrentMetrics();
    void updateDimmingViewForCurrentZoomScale(bool animated);
    void cancelCurrentImageDrag(bool animated);
    // Zooms so the scale becomes `scale`, keeping `anchor` (a point of the viewer's view) in place.
    void zoomToScale(double scale, kit::Point anchor, bool animated);

    std::string accessibilityHintZoomedIn() const;
    std::string accessibilityHintZoomedOut() const;
    std::string scrollViewAccessibilityHint() const { return m_scrollHint; }

    // Gesture handlers (also what the key commands and tests call).
    void imageSingleTapped(kit::GestureRecognizer&);
    void imageDoubleTapped(kit::GestureRecognizer&);
    void imageLongPressed(kit::GestureRecognizer&);
    void dismissingPanGestureRecognizerPanned(kit::GestureRecognizer&);
    void backButtonPushed();
    void nextButtonPushed();
    bool canBecomeFirstResponder() const;
    void copy();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews();
    bool prefersStatusBarHidden() const override;
    std::vector<kit::KeyCommand> keyCommands() override;

    // Scroll view.
    void scrollViewDidEndDraggingWillDecelerate(kit::ScrollView&, bool decelerate) override;
    void scrollViewDidZoom();
    void scrollViewDidEndZoomingAtScale(double scale);
    // Pinch and Ctrl+wheel from the window: zoom about the point under the fingers or the pointer.
    bool magnifyScrollViewAboutPoint(kit::ScrollView&, double factor, kit::Point anchor) override;

    // The image's arrival (a download, or a ready image).
    void updateInterfaceWithImage(const std::shared_ptr<KWEDecodedImage>& image);
    // One turn of the image thrown away (what the animator does each frame); exposed for the frame
    // timing benchmark.
    void stepFlick(double seconds);

private:
    KWEImageViewController() = default;
    std::weak_ptr<KWEImageViewController> weakSelf() {
        return std::static_pointer_cast<KWEImageViewController>(shared_from_this());
    }
    kit::Size viewSize() const;
    void setupImageAndDownloadIfNecessary();
    void viewDidLoadForAltTextMode();
    void takeBackgroundSnapshot(kit::ViewController& from);
    void showAltTextFromViewController(kit::ViewController& from);
    void verticallyCenterTextInTextView();
    // A picture of the card's text, for its growing in and out.
    std::shared_ptr<kit::View> altTextSnapshot();
    void startProgressTimer();
    void cancelProgressTimer();
    void progressTimerFired();
    bool refusesTouch();
    void startImageDragging(kit::Point at, kit::Point translationOffset);
    void dismissImageWithFlick(kit::Point velocity);
    void scheduleFlickStep();
    void presentationCompleted();
    void runDismissal();
    void finishDismissal();
    void setSnapshotScale(double scale);
    void followWindowSize(kit::Size before, kit::Size after);
    void showBackground();
    void showFrame(size_t index);
    void makeDisplayImage();
    void chooseShownImage();

    KWEImageInfo m_info;
    int64_t m_mode = ModeImage;
    int64_t m_backgroundOptions = 0;
    int64_t m_transition = 0;
    std::shared_ptr<QMBRMessage> m_message;
    std::vector<std::string> m_photoArray;
    int32_t m_selectedIndex = 0;
    KWEImageViewControllerInteractions m_interactions;
    KWEImageViewControllerOptions m_options;
    std::function<void(KWEImageViewController&)> m_didDismiss;

    std::shared_ptr<kit::Image> m_image;
    std::shared_ptr<kit::Image> m_displayImage;
    std::shared_ptr<KWEDecodedImage> m_decoded;  // the frames of an animated image
    kit::Token m_frameTimer;
    size_t m_frame = 0;
    std::shared_ptr<KWEImageDownloadTask> m_task;
    std::optional<kit::Timer> m_progressTimer;

    std::shared_ptr<kit::View> m_snapshot;
    std::shared_ptr<kit::ImageView> m_blurred;
    kit::Rect m_snapshotRestFrame;
    kit::Size m_laidOutSize;
    std::shared_ptr<kit::View> m_backdrop;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::ImageView> m_imageView;
    std::shared_ptr<KWEShadowedButton> m_backButton, m_nextButton;
    std::shared_ptr<kit::View> m_progressContainer;
    std::shared_ptr<KWEProgressBar> m_progressView;
    std::shared_ptr<KWESpinnerView> m_spinner;
    std::shared_ptr<kit::TextView> m_altTextView;
    std::shared_ptr<kit::View> m_altTextSnapshot;
    std::shared_ptr<kit::PanGestureRecognizer> m_pan;
    std::string m_scrollHint;

    double m_zoomScale = 1;
    kit::Point m_dragStart;
    kit::Point m_dragOffsetFromTranslation;
    kit::Point m_dragOffsetFromCenter;
    kit::Point m_imageRestCenter;
    kit::Point m_flickVelocity;
    kit::Token m_flickTimer;
    kit::Rect m_startingFrame;
    bool m_statusBarHiddenPriorToPresentation = false;
    std::vector<kit::Token> m_pending;

    bool m_isAnimating = false;
    bool m_isDismissing = false;
    bool m_isTransitioning = false;
    bool m_isPresented = false;
    bool m_flicking = false;
    bool m_isDraggingImage = false;
    bool m_zoomAnimating = false;
    bool m_readFromDisk = false;
    bool m_resizingScrollView = false;
    bool m_downloadFailed = false;
};
