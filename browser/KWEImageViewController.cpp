/*
 * Shows a picture, or a card of text, full screen over a drawing of the screen behind it. Creation
 * starts the load, and what arrives waits in m_decoded and m_image until the view exists; after
 * that updateInterfaceWithImage puts it on screen. Showing takes the background drawing, presents
 * without animation, runs its own entrance and only then sets m_isPresented, which dismiss
 * requires. Taps, pans and keys lead to zoomToScale, to a drag that settles or flies off, or to
 * dismiss. The flags for animating, dragging and flicking decide which code may move the image
 * view at any moment.
 */
#include "browser/KWEImageViewController.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "browser/KWEImageEffects.h"
#include "browser/KWEImageLevelsView.h"
#include "browser/KWEImageViewControllerIndicators.h"
#include "net/KWESimpleImageDownloader.h"
#include "browser/QMBRBrowserIcons.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "model/QMBRConfiguration.h"

namespace {

constexpr double kProgressInterval = 0.05;
constexpr double kFlickStep = 1.0 / 60;
// The backdrop reaches this far past each side of the root view: a root 800 points wide gets a
// backdrop 1824 wide.
constexpr double kBackdropOutset = 512;
constexpr double kButtonSize = 44;

// The viewer's root view: lays the viewer out after every layout pass.
class KWEViewerRootView final : public kit::View {
public:
    // Set by loadView; an empty function is allowed and means that nothing more is laid out.
    std::function<void()> onLayout;
    std::string className() const override { return "KWEImageViewerView"; }
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        if (onLayout) onLayout();
    }
};

// Keeps the centre and scales both sides: a 100 x 200 rectangle at the origin, scaled by 0.5,
// becomes 50 x 100 at (25, 50).
kit::Rect scaledAbout(kit::Rect r, double s) {
    const kit::Point c = r.center();
    const double w = r.width() * s, h = r.height() * s;
    return kit::Rect(c.x - w / 2, c.y - h / 2, w, h);
}

// The largest size with the picture's proportions that fits the box. Into 100 x 100, a 400 x 200
// picture becomes 100 x 50 and a 200 x 400 one 50 x 100. An empty size or box returns the box
// itself, which also keeps the divisions below away from zero.
kit::Size fit(kit::Size size, kit::Size box) {
    if (size.width <= 0 || size.height <= 0 || box.width <= 0 || box.height <= 0) return box;
    // Relatively taller than the box: fit its height; else its width.
    if (size.height / size.width > box.height / box.width) return {box.height * size.width / size.height, box.height};
    return {box.width, box.width * size.height / size.width};
}

// Draws a view tree into an image of `scale` times its size.
std::shared_ptr<kit::Image> render(kit::View& view, double scale, double margin = 0) {
    const kit::Size size = view.bounds().size;
    if (size.width <= 0 || size.height <= 0) return nullptr;
    // The margin is in points and is added on each side before scaling: a 400 x 800 view at 0.25
    // with a margin of 20 gives 110 x 210 pixels. It stays black, so a blur of the result has
    // something to fade into beyond the view's edges.
    kit::CairoContext ctx((size.width + 2 * margin) * scale, (size.height + 2 * margin) * scale);
    ctx.fillRect(kit::Rect(0, 0, (size.width + 2 * margin) * scale, (size.height + 2 * margin) * scale),
                 kit::Color::blackColor());
    ctx.scale(scale, scale);
    ctx.translate(margin, margin);
    view.display(ctx);
    return ctx.makeImage();
}

// The screen at the top of the presenting window: its root's presented chain to the end.
std::shared_ptr<kit::ViewController> parentmost(kit::ViewController& from) {
    // Null when the presenter is not in a window. Followed after the viewer has been presented,
    // this chain would end at the viewer itself, so the background must be drawn before that.
    auto* window = from.window();
    std::shared_ptr<kit::ViewController> vc = window ? window->rootViewController() : nullptr;
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

}  // namespace

// ---- Creation and the image

std::shared_ptr<KWEImageViewController> KWEImageViewController::initWithImageInfo(KWEImageInfo info, int64_t mode,
                                                                                   int64_t backgroundOptions) {
    // The shared pointer has to exist before the setup below, because setup hands weak references
    // to the viewer to its callbacks.
    auto viewer = std::shared_ptr<KWEImageViewController>(new KWEImageViewController());
    viewer->m_info = std::move(info);
    viewer->m_mode = mode;
    viewer->m_backgroundOptions = backgroundOptions;
    viewer->m_scrollHint = viewer->accessibilityHintZoomedOut();
    // The download runs while the caller finishes setting up.
    if (mode == ModeImage) viewer->setupImageAndDownloadIfNecessary();
    return viewer;
}

// The callbacks hold the viewer weakly, so neither the task nor the timer would end just because
// the viewer is gone; both are stopped here.
KWEImageViewController::~KWEImageViewController() {
    if (m_task) m_task->cancel();
    cancelProgressTimer();
}

void KWEImageViewController::setupImageAndDownloadIfNecessary() {
    if (m_info.image) {
        // A finished image supplied by the caller ends the setup: no download, no progress timer.
        m_image = m_info.image;
        return;
    }
    m_image = m_info.placeholderImage;
    const std::string& url = m_info.imageURL;
    m_readFromDisk = url.starts_with("file://");
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // Receives the full image, or null on failure. Before the view is loaded the result is only
    // stored, and viewDidLoad picks it up. A failure matters only when there is no picture at all,
    // since a placeholder or preview simply stays. If it comes during the entrance animation, only
    // the flag is set and presentationCompleted dismisses.
    auto arrived = [weak](std::shared_ptr<KWEDecodedImage> decoded) {
        auto self = weak.lock();
        if (!self) return;
        self->cancelProgressTimer();
        if (decoded && decoded->image()) {
            if (self->isViewLoaded()) {
                self->updateInterfaceWithImage(decoded);
            } else {
                self->m_decoded = decoded;
                self->m_image = decoded->image();
            }
        } else if (!self->m_image) {
            self->m_downloadFailed = true;
            if (self->m_isPresented && !self->m_isAnimating) self->dismiss();
        }
    };
    // A screen-sized picture first (a large JPEG decodes quicker reduced), then the full image.
    const kit::Rect screen = kit::Screen::mainScreen().bounds();
    const double scale = kit::Screen::mainScreen().scale();
    // The screen in device pixels, the size the preview is asked for: 375 points at scale 2 is
    // 750.
    const int pw = int(screen.width() * scale), ph = int(screen.height() * scale);
    // Unlike the final result, a preview leaves the progress timer running, because the full image
    // is still on its way. A null preview is ignored and changes nothing.
    auto preview = [weak](std::shared_ptr<KWEDecodedImage> quick) {
        auto self = weak.lock();
        if (!self || !quick || !quick->image()) return;
        if (self->isViewLoaded()) {
            self->updateInterfaceWithImage(quick);
        } else {
            self->m_decoded = quick;
            self->m_image = quick->image();
        }
    };
    if (m_readFromDisk) {
        // A local file is read and decoded off the main thread like a download.
        const std::string path = kit::url::percentDecode(url.substr(7)).value_or(url.substr(7));
        const std::string canonical = m_info.canonicalImageURL;
        // The block takes copies of everything it reads, so it does not touch the viewer from the
        // background thread. The preview is posted to the main thread before the full image is
        // decoded, so the larger picture replaces the smaller one and not the other way round.
        kit::dispatch::async([path, url, canonical, arrived, preview, pw, ph] {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (auto quick = KWESimpleImageDownloader::previewFromData(bytes, url, canonical, pw, ph))
                kit::dispatch::toMain([preview, quick] { preview(quick); });
            auto decoded = KWESimpleImageDownloader::imageFromData(bytes, url, canonical);
            kit::dispatch::toMain([arrived, decoded] { arrived(decoded); });
        });
    } else {
        m_task = KWESimpleImageDownloader::downloadImageForURL(url, m_info.canonicalImageURL, m_info.oauthHeader, pw, ph,
                                                               preview, arrived);
    }
    startProgressTimer();
}

void KWEImageViewController::startProgressTimer() {
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    m_progressTimer = kit::Timer::scheduled(kProgressInterval, true, [weak] {
        if (auto self = weak.lock()) self->progressTimerFired();
    });
    // One reading is taken at once instead of waiting for the first interval.
    progressTimerFired();
}

// May be called repeatedly: once the timer is reset, a further call does nothing.
void KWEImageViewController::cancelProgressTimer() {
    if (m_progressTimer) m_progressTimer->invalidate();
    m_progressTimer.reset();
}

void KWEImageViewController::progressTimerFired() {
    if (!m_progressView) return;
    // The expected count must be at least 1: it is the divisor below, and a server need not
    // announce a length. Until it is known the spinner stays and the bar stands at zero. With 300
    // of 1200 bytes received the bar shows 0.25.
    if (m_task && m_task->countOfBytesExpectedToReceive() >= 1 && !m_readFromDisk) {
        auto spinner = m_spinner;
        auto bar = m_progressView;
        kit::View::animateWithDuration(0.25, [spinner, bar] {
            spinner->setAlpha(0);
            bar->setAlpha(1);
        });
        m_progressView->setProgress(float(m_task->countOfBytesReceived()) / float(m_task->countOfBytesExpectedToReceive()));
    } else {
        m_progressView->setProgress(0);
    }
}

// Runs once for each picture that arrives: placeholder, preview, then full image. It needs the
// view to be loaded, as it writes to the image view and the backdrop without checking them.
void KWEImageViewController::updateInterfaceWithImage(const std::shared_ptr<KWEDecodedImage>& decoded) {
    if (!decoded || !decoded->image()) return;
    m_decoded = decoded;
    m_image = decoded->image();
    // What belonged to the former picture goes first: its reduced copy and its pending frame step
    // would otherwise be applied to the new one.
    m_displayImage.reset();
    m_frameTimer = {};
    m_frame = 0;
    m_imageView->setImage(m_image);
    if (decoded->isAnimated())
        showFrame(0);
    else
        makeDisplayImage();
    m_progressContainer->setAlpha(0);
    m_imageView->setBackgroundColor(m_options.imageBackgroundColor ? m_options.imageBackgroundColor(*this)
                                                                   : kit::Color::clearColor());
    // Edge 0 is the top row, so the backdrop takes on the picture's average colour there.
    const kit::Color edge = KWEImageEffects::backgroundColourForEdge(*m_image, 0);
    auto backdrop = m_backdrop;
    kit::View::animateWithDuration(kAnimationDuration, [backdrop, edge] { backdrop->setBackgroundColor(edge); });
    // A layout pass during a drag is left out; ending the drag updates the metrics itself.
    if (!m_isDraggingImage) viewDidLayoutSubviews();
}

void KWEImageViewController::makeDisplayImage() {
    const kit::Size view = viewSize();
    if (!m_image || view.width <= 0 || view.height <= 0) return;
    const kit::Size fitted = fit(m_image->size(), view);
    const double scale = kit::Screen::mainScreen().scale();
    // The copy gets twice the device pixels of the fitted picture, which leaves room to zoom
    // before the original is needed. A 4000 pixel wide image fitted to 400 points at scale 2 gives
    // 1600 / 4000 = 0.4; a 2000 pixel one gives 0.8 and gets no copy.
    const double factor = 2 * fitted.width * scale / m_image->pixelWidth();
    if (factor >= 0.75) return;  // not large enough to be worth a copy
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    auto source = m_image;
    kit::dispatch::async([weak, source, factor] {
        auto copy = KWEImageEffects::scaled(*source, factor);
        kit::dispatch::toMain([weak, source, copy] {
            auto self = weak.lock();
            // Another picture may have arrived while this copy was being made; a copy of the old
            // one must not replace it.
            if (!self || self->m_image != source || !copy) return;
            // Gives the copy the source's width in points, so swapping the two changes sharpness
            // and not layout.
            copy->setScale(double(copy->pixelWidth()) / source->size().width);
            self->m_displayImage = copy;
            self->chooseShownImage();
        });
    });
}

// The frame already includes the zoom. With a copy 1600 pixels wide on a screen of scale 2, a 400
// point frame needs 800 and shows the copy, while a zoom of 3 needs 2400 and shows the original.
// Animated pictures are left out because showFrame sets their images.
void KWEImageViewController::chooseShownImage() {
    if (!m_imageView || !m_image || (m_decoded && m_decoded->isAnimated())) return;
    const double needed = m_imageView->frame().width() * kit::Screen::mainScreen().scale();
    const bool copyIsEnough = m_displayImage && needed <= m_displayImage->pixelWidth();
    const auto shown = copyIsEnough ? m_displayImage : m_image;
    if (m_imageView->image() != shown) m_imageView->setImage(shown);
}

// Shows one entry and schedules the next, so the animation drives itself until m_frameTimer is
// replaced or cleared. The index wraps: after entry 11 of 12, a request for 12 shows entry 0.
void KWEImageViewController::showFrame(size_t index) {
    if (!m_decoded || m_decoded->count() == 0) return;
    m_frame = index % m_decoded->count();
    m_imageView->setImage(m_decoded->imageAt(m_frame));
    // All entries last equally long: 1.2 seconds over 12 entries is 0.1 each. A long frame simply
    // takes up several entries in a row.
    const double each = m_decoded->duration / double(m_decoded->count());
    // Composite the next frame off the main thread while this one shows.
    const size_t next = (m_frame + 1) % m_decoded->count();
    // Neighbouring entries of the same frame share their picture, so there is nothing to prepare
    // between them.
    if (m_decoded->frameOfEntry(next) != m_decoded->frameOfEntry(m_frame)) {
        kit::dispatch::async([decoded = m_decoded, next] { decoded->imageAt(next); });
    }
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    m_frameTimer = kit::RunLoop::main().after(each, [weak] {
        if (auto self = weak.lock()) self->showFrame(self->m_frame + 1);
    });
}

// ---- The view

void KWEImageViewController::loadView() {
    auto root = std::make_shared<KWEViewerRootView>();
    root->setFrame(kit::Screen::mainScreen().bounds());
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // Weak, because the controller holds the root view and the root view holds this function; a
    // strong reference would keep both alive for good.
    root->onLayout = [weak] {
        if (auto self = weak.lock()) self->viewDidLayoutSubviews();
    };
    setView(root);
}

// Builds the tree from back to front: backdrop, scroll view, buttons, progress indicator. The
// image view is created here but gets its parent in showFromViewController, since that depends on
// the transition.
void KWEImageViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(kit::Color::blackColor());
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    const kit::Rect bounds = root->bounds();

    m_backdrop = kit::View::make(bounds.insetBy(-kBackdropOutset, -kBackdropOutset));
    m_backdrop->setBackgroundColor(kit::Color::blackColor());
    m_backdrop->setAlpha(0);
    m_backdrop->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    root->addSubview(m_backdrop);
    // The text card stops here, so the scroll view, image view, buttons and progress views stay
    // null in that mode. Code shared by both modes has to check for that, as viewDidLayoutSubviews
    // does with m_scrollView.
    if (m_mode == ModeAltText) {
        viewDidLoadForAltTextMode();
        return;
    }

    m_scrollView = kit::ScrollView::make(bounds);
    m_scrollView->setScrollDelegate(weak);
    // Off while the picture fits, which leaves one-finger drags to the dismissing pan;
    // scrollViewDidEndZoomingAtScale turns it on above scale 1.
    m_scrollView->setScrollEnabled(false);
    m_scrollView->setIsAccessibilityElement(true);
    m_scrollView->setAccessibilityLabel("Image");
    m_scrollView->setClipsToBounds(true);
    root->addSubview(m_scrollView);

    m_imageView = KWEImageLevelsView::make();
    // The thumbnail's place is converted to window coordinates and from there to the root view's,
    // so the image view starts exactly over it. Without a reference view it starts empty.
    m_imageView->setFrame(m_info.referenceView
                              ? root->convertRectFromView(m_info.referenceView->convertRectToView(m_info.referenceRect, nullptr), nullptr)
                              : kit::Rect());
    m_imageView->setCornerRadius(m_info.referenceCornerRadius);
    m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_imageView->setUserInteractionEnabled(true);
    m_imageView->setClipsToBounds(true);
    if (m_options.shouldFadeThumbnails && m_options.shouldFadeThumbnails(*this)) m_imageView->setAlpha(0);

    double W = QMBRConfiguration::getScreenWidth(), H = QMBRConfiguration::getScreenHeight();
    if (W <= 0 || H <= 0) W = bounds.width(), H = bounds.height();
    auto makeButton = [&](const std::string& icon, float x, const std::string& label) {
        auto b = KWEShadowedButton::make(kit::Rect(x, float(H) - float(kButtonSize), kButtonSize, kButtonSize));
        b->setImage(QMBRBrowserIcons::tinted(icon, kit::Color::whiteColor()));
        b->setShadowImage(QMBRBrowserIcons::tinted(icon, kit::Color::darkGrayColor()));
        b->setAccessibilityLabel(label);
        b->setAlpha(0);
        root->addSubview(b);
        return b;
    };
    // The two buttons stand 10 points either side of the middle: for a width of 400, Previous
    // covers 146 to 190 and Next 210 to 254.
    m_backButton = makeButton("browser_icons_01.png", float(W) * 0.5f - float(kButtonSize) - 10.0f, "Previous photo");
    m_nextButton = makeButton("browser_icons_03.png", float(W) * 0.5f + 10.0f, "Next photo");
    // The buttons exist for every picture but stay at alpha 0 and without targets unless there is
    // a message with more than one photo. At either end of the list the button that leads nowhere
    // is disabled.
    if (m_message && m_photoArray.size() > 1) {
        m_backButton->setAlpha(1);
        m_nextButton->setAlpha(1);
        m_backButton->setEnabled(m_selectedIndex != 0);
        m_nextButton->setEnabled(size_t(m_selectedIndex) + 1 != m_photoArray.size());
        m_backButton->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->backButtonPushed(); },
                                kit::ControlEventTouchUpInside);
        m_nextButton->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->nextButtonPushed(); },
                                kit::ControlEventTouchUpInside);
    }

    // Recognisers: a single tap waits for the double tap and the long press to fail.
    auto guarded = [weak](void (KWEImageViewController::*handler)(kit::GestureRecognizer&)) {
        return [weak, handler](kit::GestureRecognizer& g) {
            if (auto s = weak.lock()) ((*s).*handler)(g);
        };
    };
    auto refuse = [weak](kit::GestureRecognizer&) {
        // Despite the name, true lets the gesture begin: the viewer is alive and the hook does not
        // ask for touches to be ignored.
        auto s = weak.lock();
        return s && !s->refusesTouch();
    };
    auto doubleTap = kit::TapGestureRecognizer::make(guarded(&KWEImageViewController::imageDoubleTapped));
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->setShouldBegin(refuse);
    auto longPress = kit::LongPressGestureRecognizer::make(guarded(&KWEImageViewController::imageLongPressed));
    longPress->setShouldBegin(refuse);
    auto singleTap = kit::TapGestureRecognizer::make(guarded(&KWEImageViewController::imageSingleTapped));
    singleTap->setShouldBegin(refuse);
    singleTap->requireGestureRecognizerToFail(doubleTap);
    root->addGestureRecognizer(doubleTap);
    root->addGestureRecognizer(longPress);
    root->addGestureRecognizer(singleTap);
    m_pan = kit::PanGestureRecognizer::make(guarded(&KWEImageViewController::dismissingPanGestureRecognizerPanned));
    // Dragging the image away is possible only at scale 1; above that the same movement belongs to
    // the scroll view, which pans the enlarged picture.
    m_pan->setShouldBegin([weak](kit::GestureRecognizer&) {
        auto s = weak.lock();
        return s && !s->refusesTouch() && s->m_zoomScale == 1 && !s->m_zoomAnimating;
    });
    m_scrollView->addGestureRecognizer(m_pan);

    m_progressContainer = kit::View::make(kit::Rect(0, 0, 128, 128));
    m_progressContainer->setAlpha(0);
    m_progressView = KWEProgressBar::make();
    // The bar's middle is at y = 62 + 2 = 64, the spinner's centre, so the bar fades in just where
    // the spinner fades out.
    m_progressView->setFrame(kit::Rect(0, 62, 128, 4));
    m_progressView->setProgressTintColor(kit::Color::whiteColor());
    m_progressView->setTrackTintColor(kit::Color::darkGrayColor());
    m_progressView->setAlpha(0);
    m_progressContainer->addSubview(m_progressView);
    m_spinner = KWESpinnerView::make(KWESpinnerView::Style::WhiteLarge);
    m_spinner->setCenter({64, 64});
    m_spinner->startAnimating();
    m_progressContainer->addSubview(m_spinner);
    root->addSubview(m_progressContainer);

    if (m_image) {
        // A placeholder hides the download indicator again: it is seen only without one.
        updateInterfaceWithImage(m_decoded && m_decoded->image() == m_image ? m_decoded : KWEDecodedImage::still(m_image));
    }
}

void KWEImageViewController::viewDidLoadForAltTextMode() {
    auto root = view();
    // The card is the tablet's: its text keeps well in from the sides.
    constexpr double kAltTextSideInset = 80;
    m_altTextView = kit::TextView::make(root->bounds().insetBy(kAltTextSideInset, 0));
    m_altTextView->setTextColor(kit::Color::whiteColor());
    m_altTextView->setBackgroundColor(kit::Color::clearColor());
    // No hook, or a hook that returns nothing, both lead to the 21 point system font.
    std::optional<kit::Font> font = m_options.fontForAltText ? m_options.fontForAltText(*this) : std::nullopt;
    m_altTextView->setFont(font ? *font : kit::Font::systemFont(21));
    m_altTextView->setText(m_info.displayableTitleAltTextSummary());
    if (m_options.accentColorForAltText) {
        if (auto accent = m_options.accentColorForAltText(*this)) m_altTextView->setTintColor(*accent);
    }
    m_altTextView->setTextAlignment(kit::TextAlignment::Center);
    m_altTextView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_altTextView->setEditable(false);
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    m_altTextView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto s = weak.lock()) s->dismiss();
    }));
    root->addSubview(m_altTextView);
}

// Centres the text by its top inset: 300 points of text in a height of 800 gets an inset of 250,
// and text taller than the view gets 0 and scrolls. The old insets are taken off the content
// height first, so repeated layout passes give the same answer instead of adding up.
void KWEImageViewController::verticallyCenterTextInTextView() {
    if (!m_altTextView) return;
    m_altTextView->layoutSubviews();
    kit::EdgeInsets inset = m_altTextView->textContainerInset();
    const double used = m_altTextView->contentSize().height - inset.top - inset.bottom;
    const double height = view()->bounds().height();
    inset.top = used < height ? std::round(height - used) / 2 : 0;
    m_altTextView->setTextContainerInset(inset);
    m_altTextView->setContentOffset({0, -inset.top}, false);
}

// A picture of the text can be scaled and faded without the text wrapping anew at each width. It
// is placed over the text view, and the caller then hides or removes the real one.
std::shared_ptr<kit::View> KWEImageViewController::altTextSnapshot() {
    auto picture = kit::ImageView::make(render(*m_altTextView, 1));
    picture->setFrame(m_altTextView->frame());
    view()->insertSubviewAboveSubview(picture, *m_altTextView);
    return picture;
}

// Reached from the root view's layout and directly when a new picture arrives. The text is not
// centred during a transition, when its picture is what moves on screen.
void KWEImageViewController::viewDidLayoutSubviews() {
    if (m_altTextView && !m_isTransitioning) verticallyCenterTextInTextView();
    if (!isViewLoaded()) return;
    const kit::Size size = view()->bounds().size;
    const kit::Size before = m_laidOutSize;
    // Recorded before followWindowSize runs, so a layout pass started from there would not see the
    // same change twice. The first pass has an empty old size and counts as no change.
    m_laidOutSize = size;
    if (before.width > 0 && before != size) followWindowSize(before, size);
    if (!m_scrollView) return;
    updateScrollViewAndImageViewForCurrentMetrics();
    m_progressContainer->setCenter(view()->bounds().center());
}

void KWEImageViewController::followWindowSize(kit::Size before, kit::Size after) {
    // The picture of the screen behind keeps its place about the middle of the window.
    if (m_snapshot) {
        // Only the position moves, by half the change: a window growing from 800 to 1000 points
        // shifts the picture 100 to the right and leaves its size alone.
        m_snapshotRestFrame.origin.x += (after.width - before.width) / 2;
        m_snapshotRestFrame.origin.y += (after.height - before.height) / 2;
        // A running animation sets the snapshot's frame itself; the corrected resting place is
        // used the next time it is scaled.
        if (!m_isAnimating)
            setSnapshotScale(m_isPresented && (m_backgroundOptions & BackgroundScaled) ? kBackgroundScale : 1);
    }
    if (!m_isPresented || m_isAnimating) return;
    // A drag under way when the window changes size ends: the image settles in the new layout
    // rather than staying where the old one had it.
    if (m_scrollView && !m_flicking) cancelCurrentImageDrag(false);
    updateDimmingViewForCurrentZoomScale(false);
}

// Hidden from the start of the transition until dismissal begins; afterwards the state from before
// the viewer was shown decides.
bool KWEImageViewController::prefersStatusBarHidden() const {
    return m_isPresented || m_isTransitioning || m_statusBarHiddenPriorToPresentation;
}

std::vector<kit::KeyCommand> KWEImageViewController::keyCommands() {
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // Keys zoom about the middle of the view. The target is clamped in zoomToScale, so pressing on
    // at either limit does nothing.
    auto zoomBy = [weak](double factor) {
        return [weak, factor] {
            auto s = weak.lock();
            if (s && s->isViewLoaded() && s->m_scrollView) s->zoomToScale(s->m_zoomScale * factor, s->view()->bounds().center(), true);
        };
    };
    // The arrow keys test the buttons' alpha and enabled state, so they act only where a visible,
    // enabled button would.
    return {
        {kit::kKeyInputEscape, kit::KeyModifierNone, "Close", [weak] { if (auto s = weak.lock()) s->dismiss(); }},
        {kit::kKeyInputLeftArrow, kit::KeyModifierNone, "Previous Photo",
         [weak] { if (auto s = weak.lock(); s && s->m_backButton && s->m_backButton->alpha() > 0 && s->m_backButton->isEnabled()) s->backButtonPushed(); }},
        {kit::kKeyInputRightArrow, kit::KeyModifierNone, "Next Photo",
         [weak] { if (auto s = weak.lock(); s && s->m_nextButton && s->m_nextButton->alpha() > 0 && s->m_nextButton->isEnabled()) s->nextButtonPushed(); }},
        {"=", kit::KeyModifierNone, "Zoom In", zoomBy(2)},
        {"+", kit::KeyModifierNone, "Zoom In", zoomBy(2)},
        {"-", kit::KeyModifierNone, "Zoom Out", zoomBy(0.5)},
    };
}

double KWEImageViewController::dimmingAlpha() {
    return m_options.dimmingAlpha ? m_options.dimmingAlpha(*this) : 0.85;
}

// ---- Geometry

kit::Size KWEImageViewController::viewSize() const {
    // isViewLoaded is asked first, so measuring too early gives an empty size instead of touching
    // the view. Callers such as makeDisplayImage give up on an empty size.
    auto* self = const_cast<KWEImageViewController*>(this);
    return isViewLoaded() ? self->view()->bounds().size : kit::Size{};
}

// The picture fitted to the view enlarged by the zoom: a square picture in a 400 x 800 view is 400
// x 400 at scale 1 and 800 x 800 at scale 2. The origin stays zero because this is a frame in
// scroll content; centring is left to the insets.
kit::Rect KWEImageViewController::resizedFrameForAutorotatingImageView(kit::Size size) const {
    const kit::Size viewSize = this->viewSize();
    const kit::Size box{viewSize.width * m_zoomScale, viewSize.height * m_zoomScale};
    const kit::Size fitted = fit(size, box);
    return kit::Rect(0, 0, fitted.width, fitted.height);
}

kit::EdgeInsets KWEImageViewController::contentInsetForScrollView(double targetZoomScale) const {
    if (!m_scrollView) return {};
    const kit::Size bounds = m_scrollView->bounds().size;
    kit::Size size = m_image ? m_image->size() : m_info.referenceRect.size;
    // An unknown size is replaced by the view's own, so there is still something to fit and
    // centre.
    if (size.height <= 0) size.height = bounds.height;
    if (size.width <= 0) size.width = bounds.width;
    kit::Size fitted = fit(size, bounds);
    fitted.width *= targetZoomScale;
    fitted.height *= targetZoomScale;
    const kit::Size viewSize = this->viewSize();
    if (fitted.width > viewSize.width && fitted.height > viewSize.height) return {};
    // Half the spare room on each side centres the picture: 400 x 400 in a 400 x 800 view gives
    // 200 above and below and 0 at the sides. A side that overflows gets 0, not a negative inset.
    const double v = std::max(0.0, (bounds.height - fitted.height) / 2);
    const double h = std::max(0.0, (bounds.width - fitted.width) / 2);
    return {v, h, v, h};
}

void KWEImageViewController::updateScrollViewAndImageViewForCurrentMetrics() {
    if (!m_isAnimating) {
        // The flag tells scrollViewDidZoom that a change comes from resizing and not from the
        // user, so the dimming is left alone.
        m_resizingScrollView = true;
        m_scrollView->setFrame(view()->bounds());
        m_resizingScrollView = false;
    }
    // With transition 0 the image view itself travels during an animation, so nothing below may
    // move it. Transition 1 animates the whole scroll view, whose contents still have to be laid
    // out.
    if (m_transition == 0 && m_isAnimating) return;
    const kit::Rect frame = resizedFrameForAutorotatingImageView(m_image ? m_image->size() : m_info.referenceRect.size);
    // The frame is written only while the image rests inside the scroll view; a drag or flick sets
    // its position itself, and a layout pass must not pull it back.
    if (!m_isDraggingImage && !m_flicking && m_imageView->superview().get() == m_scrollView.get()) m_imageView->setFrame(frame);
    m_scrollView->setContentSize(frame.size);
    m_scrollView->setContentInset(contentInsetForScrollView(m_zoomScale));
    m_scrollView->setContentOffset(m_scrollView->clampedOffset(m_scrollView->contentOffset()));
    chooseShownImage();
}

void KWEImageViewController::updateDimmingViewForCurrentZoomScale(bool animated) {
    // An enlarged picture gets a fully opaque backdrop; at scale 1 the screen behind shows through
    // again.
    const double alpha = m_zoomScale > 1 ? 1 : dimmingAlpha();
    auto backdrop = m_backdrop;
    kit::View::animateWithDuration(animated ? 0.35 : 0, [backdrop, alpha] { backdrop->setAlpha(alpha); });
}

// The one place where the zoom changes. Frame, content size, insets and offset are set at once, in
// that order, so the offset is clamped against the new extent; `animated` only adds an entry to
// the animation log.
void KWEImageViewController::zoomToScale(double scale, kit::Point anchor, bool animated) {
    if (!m_scrollView || !m_image) return;
    scale = std::clamp(scale, 1.0, kMaximumZoomScale);
    const double old = m_zoomScale;
    if (scale == old) return;
    // The content point under the anchor stays under it.
    const kit::Point inScroll = m_scrollView->convertPointFromView(anchor, view().get());
    const kit::Point offset = m_scrollView->contentOffset();
    const kit::Point local{inScroll.x - offset.x, inScroll.y - offset.y};
    const double f = scale / old;
    m_zoomScale = scale;
    const kit::Rect frame = resizedFrameForAutorotatingImageView(m_image->size());
    m_imageView->setFrame(frame);
    m_scrollView->setContentSize(frame.size);
    m_scrollView->setContentInset(contentInsetForScrollView(scale));
    // Going from 1 to 2 with the anchor at content x = 100 and offset 0, the point moves to 200,
    // so the offset becomes 200 - 100 = 100 and the point stays where it was on screen. Clamping
    // may shift it near the edges.
    m_scrollView->setContentOffset(m_scrollView->clampedOffset({inScroll.x * f - local.x, inScroll.y * f - local.y}));
    chooseShownImage();
    // The zoom is made here and not by the scroll view, so its two notifications are called by
    // hand: the first updates the dimming, the second settles whether scrolling stays on.
    scrollViewDidZoom();
    if (animated) kit::AnimationLog::record({kAnimationDuration, 0, "zoom"});
    scrollViewDidEndZoomingAtScale(scale);
}

// ---- Scroll view

bool KWEImageViewController::magnifyScrollViewAboutPoint(kit::ScrollView& sv, double factor, kit::Point anchor) {
    // False means the request was turned down, as it is during a drag, flick or transition, where
    // another hand is on the image's frame. True means it was accepted, even if the clamped scale
    // turns out unchanged.
    if (!m_image || !isViewLoaded() || m_isDraggingImage || m_flicking || m_isTransitioning || factor <= 0) return false;
    zoomToScale(m_zoomScale * factor, view()->convertPointFromView(anchor, &sv), false);
    return true;
}

void KWEImageViewController::scrollViewDidZoom() {
    if (m_flicking) return;
    m_scrollView->setContentInset(contentInsetForScrollView(m_zoomScale));
    if (!m_scrollView->isScrollEnabled()) m_scrollView->setScrollEnabled(true);
    if (!m_isAnimating && !m_resizingScrollView) updateDimmingViewForCurrentZoomScale(true);
}

void KWEImageViewController::scrollViewDidEndZoomingAtScale(double scale) {
    if (m_flicking) return;
    // Back at scale 1 scrolling is switched off again, which returns drags to the dismissing pan.
    m_scrollView->setScrollEnabled(scale > 1);
    m_scrollView->setContentInset(contentInsetForScrollView(scale));
}

void KWEImageViewController::scrollViewDidEndDraggingWillDecelerate(kit::ScrollView& scrollView, bool) {
    if (m_flicking) return;
    const kit::Point v = scrollView.panGestureRecognizer()->velocityInView(&scrollView);
    // At scale 1 a fast enough release along either axis closes the viewer; when zoomed in it is
    // an ordinary scroll.
    if (m_zoomScale == 1 && (std::fabs(v.x) > kScrollDismissSpeed || std::fabs(v.y) > kScrollDismissSpeed)) dismiss();
}

// ---- Gestures

bool KWEImageViewController::refusesTouch() {
    return m_interactions.shouldTemporarilyIgnoreTouches && m_interactions.shouldTemporarilyIgnoreTouches(*this);
}

void KWEImageViewController::imageSingleTapped(kit::GestureRecognizer&) {
    if (!m_zoomAnimating) dismiss();
}

void KWEImageViewController::imageDoubleTapped(kit::GestureRecognizer& g) {
    if (m_zoomAnimating || !m_image) return;
    const kit::Point tap = g.locationInView(view().get());
    // From an enlarged scale, whatever it is, a double tap goes back to 1.
    const double target = m_zoomScale == 1 ? kDoubleTapZoomScale : 1;
    m_scrollHint = m_zoomScale == 1 ? accessibilityHintZoomedIn() : accessibilityHintZoomedOut();
    // Touches and further zooms are blocked until the completion below; it must undo both, or the
    // viewer would stop answering.
    view()->setUserInteractionEnabled(false);
    m_zoomAnimating = true;
    const double from = m_zoomScale;
    // Zooming in brings the tapped point to the middle (the zoom rectangle is centred on it).
    zoomToScale(target, tap, false);
    if (target > from) {
        const kit::Point inScroll = m_scrollView->convertPointFromView(tap, view().get());
        const kit::Point mid = m_scrollView->convertPointFromView(view()->bounds().center(), view().get());
        const kit::Point o = m_scrollView->contentOffset();
        // Moves the content by the tap's distance from the middle: a tap at x = 300 in a view
        // whose middle is 200 adds 100 to the offset. Near an edge the clamp allows less.
        m_scrollView->setContentOffset(m_scrollView->clampedOffset({o.x + inScroll.x - mid.x, o.y + inScroll.y - mid.y}));
    }
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // The animation block is empty: the new geometry is already in place, and the call serves to
    // run the completion after the usual duration.
    kit::View::animateWithDuration(kAnimationDuration, [] {}, [weak, target](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->m_scrollView->setContentInset(s->contentInsetForScrollView(target));
        s->view()->setUserInteractionEnabled(true);
        s->m_zoomAnimating = false;
    });
}

void KWEImageViewController::imageLongPressed(kit::GestureRecognizer& g) {
    // A long press reports several states; acting on the first alone gives one call and one copy
    // for each press.
    if (m_zoomAnimating || !m_image || g.state() != kit::GestureState::Began) return;
    const kit::Point at = g.locationInView(view().get());
    if (m_interactions.didLongPressAtRect) m_interactions.didLongPressAtRect(*this, kit::Rect(at.x, at.y, 0, 0));
    if (m_interactions.allowCopyToPasteboard && m_interactions.allowCopyToPasteboard(*this)) copy();
}

bool KWEImageViewController::canBecomeFirstResponder() const { return static_cast<bool>(m_image); }

void KWEImageViewController::copy() {
    if (m_image) kit::Pasteboard::generalPasteboard().setImage(m_image);
}

void KWEImageViewController::dismissingPanGestureRecognizerPanned(kit::GestureRecognizer& g) {
    // While a zoom or a transition runs, the image's frame belongs to that animation, so the pan
    // is ignored.
    if (m_zoomAnimating || m_isAnimating) return;
    auto& pan = static_cast<kit::PanGestureRecognizer&>(g);
    const kit::Point translation = pan.translationInView(m_scrollView.get());
    const kit::Point location = pan.locationInView(m_scrollView.get());
    switch (g.state()) {
    case kit::GestureState::Began:
        // A pan that starts beside the image moves nothing yet; it can still catch the image
        // later, in the next case.
        m_isDraggingImage = m_imageView->frame().contains(location);
        if (m_isDraggingImage) startImageDragging(location, {});
        break;
    case kit::GestureState::Changed:
        if (m_isDraggingImage) {
            const kit::Point anchor{m_dragStart.x + translation.x + m_dragOffsetFromTranslation.x,
                                    m_dragStart.y + translation.y + m_dragOffsetFromTranslation.y};
            // The centre follows the finger at the distance it was grabbed: a finger at 120 on an
            // image centred at 100 keeps 20 between them, so the image does not jump under the
            // finger.
            m_imageView->setCenter({anchor.x - m_dragOffsetFromCenter.x, anchor.y - m_dragOffsetFromCenter.y});
        } else {
            m_isDraggingImage = m_imageView->frame().contains(location);
            // The finger slid onto the image part way through. The movement so far is cancelled:
            // after 80 points the offset is -80, so the image starts at rest, and at 90 it has
            // moved by 10.
            if (m_isDraggingImage) startImageDragging(location, {-translation.x, -translation.y});
        }
        break;
    // The remaining states end the gesture, cancelled ones included. The speed is the length of
    // the velocity, so (300, 400) counts as 500. A fast release throws the image if it was being
    // dragged and otherwise simply dismisses; a slow one lets it settle back.
    default: {
        const kit::Point v = pan.velocityInView(m_scrollView.get());
        const float speed = std::sqrt(float(v.x) * float(v.x) + float(v.y) * float(v.y));
        if (speed > float(kFlickSpeed)) {
            if (m_isDraggingImage)
                dismissImageWithFlick(v);
            else
                dismiss();
        } else {
            cancelCurrentImageDrag(true);
        }
    }
    }
}

void KWEImageViewController::startImageDragging(kit::Point at, kit::Point translationOffset) {
    m_dragStart = at;
    m_dragOffsetFromTranslation = translationOffset;
    const kit::Point c = m_imageView->center();
    m_dragOffsetFromCenter = {at.x - c.x, at.y - c.y};
    m_imageRestCenter = c;
}

void KWEImageViewController::cancelCurrentImageDrag(bool animated) {
    // Cleared first, because updateScrollViewAndImageViewForCurrentMetrics leaves the image's
    // frame alone while a drag is on.
    m_isDraggingImage = false;
    const kit::Size content = m_scrollView->contentSize();
    auto recentre = [this, content] {
        m_imageView->setCenter({content.width / 2, content.height / 2});
        if (!m_scrollView->isDragging() && !m_scrollView->isDecelerating()) updateScrollViewAndImageViewForCurrentMetrics();
    };
    if (animated) {
        std::weak_ptr<KWEImageViewController> weak = weakSelf();
        // The closure uses the viewer directly, so it runs only after the weak reference has been
        // locked, and not if a new drag has begun by then.
        kit::View::animateWithDuration(0.7, [weak, recentre] {
            auto s = weak.lock();
            if (s && !s->m_isDraggingImage) recentre();
        });
    } else {
        // Only the centre is set here; followWindowSize, which asks for this, runs within a layout
        // pass that updates the remaining metrics straight afterwards.
        m_imageView->setCenter({content.width / 2, content.height / 2});
    }
}

void KWEImageViewController::dismissImageWithFlick(kit::Point velocity) {
    // Stays set through the dismissal: it silences the scroll view's notifications, keeps layout
    // off the image and makes runDismissal choose the plain fade.
    m_flicking = true;
    m_flickVelocity = velocity;
    scheduleFlickStep();
}

void KWEImageViewController::scheduleFlickStep() {
    // The image keeps the release's speed and direction until it has left the screen.
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // Each step schedules the next. The chain ends once the image view has no parent, which is how
    // stepFlick signals that it has left the screen.
    m_flickTimer = kit::RunLoop::main().after(kFlickStep, [weak] {
        auto s = weak.lock();
        if (!s || !s->m_flicking || !s->m_imageView->superview()) return;
        s->stepFlick(kFlickStep);
        if (s->m_imageView->superview()) s->scheduleFlickStep();
    });
}

void KWEImageViewController::stepFlick(double seconds) {
    const kit::Point c = m_imageView->center();
    // Constant speed, without friction: 1200 points a second moves the image 20 points in a step
    // of 1/60 second.
    m_imageView->setCenter({c.x + m_flickVelocity.x * seconds, c.y + m_flickVelocity.y * seconds});
    // The image's frame is in scroll content coordinates, so the screen's bounds are converted to
    // those before the two are compared.
    const kit::Rect visible = m_scrollView->convertRectFromView(view()->bounds(), view().get());
    if (!m_imageView->frame().intersects(visible)) {
        m_flickTimer = {};
        m_imageView->removeFromSuperview();
        m_isPresented = true;  // the flick's own dismissal runs even if a tap raced it
        dismiss();
    }
}

// ---- Back and Next

void KWEImageViewController::backButtonPushed() {
    // The viewer does not change photo or index itself; it hands both to the hook, which decides
    // what happens.
    if (!m_photoArray.empty() && m_interactions.didPressPrevious)
        m_interactions.didPressPrevious(*this, m_message, m_photoArray, m_selectedIndex);
}

void KWEImageViewController::nextButtonPushed() {
    if (!m_photoArray.empty() && m_interactions.didPressNext)
        m_interactions.didPressNext(*this, m_message, m_photoArray, m_selectedIndex);
}

// ---- Presentation

void KWEImageViewController::setSnapshotScale(double scale) {
    // Scales from the resting frame and not the current one, so calls do not add up: asking for
    // 0.9 twice leaves 0.9, not 0.81.
    if (!m_snapshot) return;
    // On whole points, so that the kept drawing of the screen behind is copied without resampling.
    const kit::Rect r = scaledAbout(m_snapshotRestFrame, scale);
    m_snapshot->setFrame(kit::Rect(std::round(r.minX()), std::round(r.minY()), std::round(r.width()), std::round(r.height())));
}

void KWEImageViewController::takeBackgroundSnapshot(kit::ViewController& from) {
    auto root = view();
    // The picture of the screen behind, and its blurred copy.
    if (auto top = parentmost(from); top && top->isViewLoaded()) {
        kit::View& screen = *top->view();
        auto picture = kit::ImageView::make(render(screen, 1));
        // Placed in window coordinates, so the drawing lies exactly over the screen it replaces.
        picture->setFrame(screen.convertRectToView(screen.bounds(), nullptr));
        m_snapshot = picture;
        m_snapshotRestFrame = picture->frame();
        m_laidOutSize = root->bounds().size;  // the size the picture's place was taken for
        // The screen behind and its blurred copy stay as they are while the photo is panned and
        // zoomed: their drawing is kept and copied, instead of scaling both pictures every frame.
        kit::drawing_cache::setEnabled(*picture, true);
        if (m_backgroundOptions & BackgroundBlurred) {
            // The blurred copy is drawn at a quarter of the size, so the radius is quartered too:
            // the default of 2 becomes 0.5.
            const double radius = (m_options.blurRadius ? m_options.blurRadius(*this) : 2) * 0.25;
            auto quarter = render(screen, 0.25, 20);
            auto blurred = quarter ? KWEImageEffects::applyBlur(*quarter, radius, std::nullopt, 1) : nullptr;
            const kit::Size b = screen.bounds().size;
            // Twenty points larger on each side, matching the margin it was rendered with, so its
            // contents line up with the sharp picture. As a subview of that picture it also scales
            // along with it.
            m_blurred = kit::ImageView::make(blurred, kit::Rect(-20, -20, b.width + 40, b.height + 40));
            m_blurred->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
            m_blurred->setBackgroundColor(kit::Color::blackColor());
            m_blurred->setAlpha(0);
            picture->addSubview(m_blurred);
        }
        // At the very back, so the backdrop lies over it and dims it.
        root->insertSubviewAtIndex(picture, 0);
    }

}

// Presents without animation, then animates a picture of the text in place of the text view. The
// background is drawn first, before the viewer joins the chain of presented screens. Touches stay
// off until the completion, which is also where dismiss starts to work.
void KWEImageViewController::showAltTextFromViewController(kit::ViewController& from) {
    m_isAnimating = true;
    auto root = view();
    root->setUserInteractionEnabled(false);
    if (auto* window = from.window()) root->setFrame(window->bounds());
    takeBackgroundSnapshot(from);
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    from.presentViewController(std::static_pointer_cast<KWEImageViewController>(shared_from_this()), false, [weak] {
        auto s = weak.lock();
        if (!s || !s->m_altTextView) return;
        s->verticallyCenterTextInTextView();
        s->m_altTextSnapshot = s->altTextSnapshot();
        s->m_altTextView->setHidden(true);
        s->m_altTextSnapshot->setAlpha(0);
        s->m_altTextSnapshot->setFrame(scaledAbout(s->m_altTextView->frame(), kOffscreenScale));
        // The small, transparent starting state is set in this turn of the run loop and the
        // animation begins in the next.
        kit::RunLoop::main().post([weak] {
            auto v = weak.lock();
            if (!v || !v->m_altTextSnapshot) return;
            kit::View::animateWithDuration(
                kAnimationDuration,
                [v] {
                    v->showBackground();
                    v->m_altTextSnapshot->setAlpha(1);
                    v->m_altTextSnapshot->setFrame(v->m_altTextView->frame());
                },
                [weak](bool) {
                    auto c = weak.lock();
                    if (!c) return;
                    if (c->m_altTextSnapshot) c->m_altTextSnapshot->removeFromSuperview();
                    c->m_altTextSnapshot.reset();
                    if (c->m_altTextView) c->m_altTextView->setHidden(false);
                    c->m_isTransitioning = false;
                    c->m_isAnimating = false;
                    c->view()->setUserInteractionEnabled(true);
                    c->m_isPresented = true;
                });
        });
    });
}

// The screen behind, as the viewer comes up over it (inside an animation): scaled back when the
// options say so, blurred when a blurred copy was made, and dimmed.
void KWEImageViewController::showBackground() {
    m_isTransitioning = true;
    setSnapshotScale(m_backgroundOptions & BackgroundScaled ? kBackgroundScale : 1);
    if (m_blurred) m_blurred->setAlpha(1);
    m_backdrop->setAlpha(dimmingAlpha());
}

void KWEImageViewController::showFromViewController(kit::ViewController& from, int64_t transition) {
    m_transition = transition;
    m_statusBarHiddenPriorToPresentation = kit::Application::sharedApplication().isStatusBarHidden();
    if (m_mode == ModeAltText) {
        showAltTextFromViewController(from);
        return;
    }
    // Any mode other than the two known ones shows nothing.
    if (m_mode != ModeImage) return;
    m_isAnimating = true;
    auto root = view();
    root->setUserInteractionEnabled(false);
    if (auto* window = from.window()) root->setFrame(window->bounds());
    takeBackgroundSnapshot(from);

    const kit::Rect windowRect =
        m_info.referenceView ? m_info.referenceView->convertRectToView(m_info.referenceRect, nullptr) : kit::Rect();
    if (m_transition == 1) {
        // With transition 1 the image sits in the scroll view from the start and both scale
        // together. Otherwise it goes straight into the root view, free of the scroll view's
        // clipping while it grows from the thumbnail, and presentationCompleted moves it in.
        m_scrollView->addSubview(m_imageView);
    } else {
        if (m_info.referenceContentMode != kit::ContentMode::ScaleToFill) m_imageView->setContentMode(m_info.referenceContentMode);
        root->addSubview(m_imageView);
    }

    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    from.presentViewController(std::static_pointer_cast<KWEImageViewController>(shared_from_this()), false, [weak, windowRect] {
        auto s = weak.lock();
        if (!s) return;
        // Also the place the image returns to on dismissal; an empty rectangle there rules out the
        // collapsing animation.
        s->m_startingFrame = s->view()->convertRectFromView(windowRect, nullptr);
        if (s->m_transition == 1) {
            s->m_scrollView->setAlpha(0);
            s->m_scrollView->setFrame(s->view()->bounds());
            // Laid out at full size first and shrunk only afterwards, so the contents already fit
            // the final frame when the scroll view grows back to it.
            s->updateScrollViewAndImageViewForCurrentMetrics();
            s->m_scrollView->setFrame(scaledAbout(s->view()->bounds(), kOffscreenScale));
        } else {
            s->m_imageView->setFrame(s->m_startingFrame);
            s->m_imageView->setCornerRadius(s->m_info.referenceCornerRadius);
            s->updateScrollViewAndImageViewForCurrentMetrics();
        }
        auto animate = [weak] {
            auto v = weak.lock();
            if (!v) return;
            kit::AnimationLog::record({kAnimationDuration, 0, "cornerRadius"});
            v->m_imageView->setCornerRadius(0);
            kit::View::animateWithDuration(
                kAnimationDuration,
                [v] {
                    v->showBackground();
                    if (v->m_transition == 1) {
                        v->m_scrollView->setAlpha(1);
                        v->m_scrollView->setFrame(v->view()->bounds());
                    } else {
                        kit::Rect fitted = v->resizedFrameForAutorotatingImageView(
                            v->m_image ? v->m_image->size() : v->m_info.referenceRect.size);
                        const kit::Point c = v->view()->bounds().center();
                        // The fitted frame has a zero origin, so it is moved to the middle: 400 x
                        // 400 in a 400 x 800 view lands at (0, 200).
                        fitted.origin = {c.x - fitted.width() / 2, c.y - fitted.height() / 2};
                        v->m_imageView->setFrame(fitted);
                    }
                    // The progress indicator appears only if no picture, placeholder included, has
                    // arrived by now.
                    if (!v->m_image) v->m_progressContainer->setAlpha(1);
                },
                [weak](bool) {
                    if (auto v = weak.lock()) v->presentationCompleted();
                });
        };
        // The thumbnail's growth starts two turns later, once the presentation has settled.
        if (s->m_transition == 1)
            kit::RunLoop::main().post(animate);
        else
            kit::RunLoop::main().post([animate] { kit::RunLoop::main().post(animate); });
    });
}

// The end of the entrance, whichever transition ran. The flags are cleared before the metrics are
// updated, because with transition 0 that update returns early while an animation is on.
void KWEImageViewController::presentationCompleted() {
    m_resizingScrollView = true;
    m_scrollView->setFrame(view()->bounds());
    m_resizingScrollView = false;
    if (m_imageView->superview().get() != m_scrollView.get()) {
        m_imageView->removeFromSuperview();
        m_scrollView->addSubview(m_imageView);
    }
    m_isTransitioning = false;
    m_isAnimating = false;
    // Must come before the check of m_downloadFailed below: dismiss does nothing until the viewer
    // counts as presented.
    m_isPresented = true;
    updateScrollViewAndImageViewForCurrentMetrics();
    if (m_downloadFailed)
        dismiss();
    else
        view()->setUserInteractionEnabled(true);
}

// ---- Dismissal

void KWEImageViewController::dismiss(bool) {
    // Lets one dismissal through: taps, keys and gestures may all ask, but the first clears the
    // flag. A request during the entrance is dropped too, as the flag is not yet set.
    if (!m_isPresented) return;
    m_isPresented = false;
    runDismissal();
}

void KWEImageViewController::runDismissal() {
    view()->setUserInteractionEnabled(false);
    m_isAnimating = true;
    m_isDismissing = true;
    m_frameTimer = {};
    // The image flies back to its thumbnail only if it is still on screen, did not enter with the
    // scroll view and has a starting frame to return to. In other cases the scroll view fades out.
    const bool collapse = !m_flicking && m_transition != 1 && m_startingFrame != kit::Rect() && m_image;
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // The part all closings share, run inside their animation: the screen behind returns to full
    // size, and backdrop and blur fade away.
    auto common = [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->setSnapshotScale(1);
        v->m_backdrop->setAlpha(0);
        if (v->m_blurred) v->m_blurred->setAlpha(0);
    };
    auto done = [weak](bool) {
        if (auto v = weak.lock()) v->finishDismissal();
    };
    if (m_mode == ModeAltText) {
        if (!m_altTextView) return;
        auto picture = altTextSnapshot();
        m_altTextView->removeFromSuperview();
        m_altTextView.reset();
        kit::View::animateWithDuration(kAnimationDuration, [picture, common] {
            common();
            picture->setAlpha(0);
            picture->setFrame(scaledAbout(picture->frame(), kOffscreenScale));
        }, done);
    } else if (m_flicking) {
        // The image has already left the screen, so there is only the rest of the viewer to fade.
        kit::View::animateWithDuration(kAnimationDuration, [weak, common] {
            common();
            if (auto v = weak.lock()) v->m_scrollView->setAlpha(0);
        }, done);
    } else if (collapse) {
        // Converted to the root view's coordinates while the image still has its parent; after the
        // removal below, its position in the scroll content could no longer be translated.
        const kit::Rect frame = m_imageView->superview() ? m_imageView->superview()->convertRectToView(m_imageView->frame(), view().get())
                                                         : m_imageView->frame();
        m_imageView->removeFromSuperview();
        m_imageView->setAutoresizingMask(kit::AutoresizingNone);
        m_imageView->setFrame(frame);
        view()->addSubview(m_imageView);
        m_scrollView->removeFromSuperview();
        auto animate = [weak, common, done] {
            auto v = weak.lock();
            if (!v) return;
            kit::AnimationLog::record({kAnimationDuration, 0, "cornerRadius"});
            v->m_imageView->setCornerRadius(v->m_info.referenceCornerRadius);
            kit::View::animateWithDuration(kAnimationDuration, [v, common] {
                common();
                v->m_imageView->setFrame(v->m_startingFrame);
            }, done);
        };
        // Two turns later, as in the entrance, so the move to the new parent is done before the
        // image starts to shrink.
        kit::RunLoop::main().post([animate] { kit::RunLoop::main().post(animate); });
    } else {
        kit::View::animateWithDuration(kAnimationDuration, [weak, common] {
            common();
            auto v = weak.lock();
            if (!v) return;
            v->m_scrollView->setAlpha(0);
            v->m_scrollView->setFrame(scaledAbout(v->m_scrollView->frame(), kOffscreenScale));
        }, done);
    }
}

void KWEImageViewController::finishDismissal() {
    std::weak_ptr<KWEImageViewController> weak = weakSelf();
    // Held until the presenter has let go, so the delegate hears of it from a live viewer.
    auto self = std::static_pointer_cast<KWEImageViewController>(shared_from_this());
    // Not animated, since the visible closing has already run. The hook is called only after the
    // presenter has finished.
    dismissViewControllerAnimated(false, [self] {
        if (self->m_didDismiss) self->m_didDismiss(*self);
    });
}

// ---- Accessibility

std::string KWEImageViewController::accessibilityHintZoomedIn() const {
    // imageDoubleTapped stores this hint when the tap starts from scale 1, and the other one when
    // it starts from an enlarged picture.
    return "        Image is zoomed in.         Pan around the image using three fingers.         Double tap to dismiss "
           "this screen.         Double tap and hold for more options.         Triple tap the image to zoom out.";
}

std::string KWEImageViewController::accessibilityHintZoomedOut() const {
    return "        Image is zoomed out.         Double tap to dismiss this screen.         Double tap and hold for more "
           "options.         Triple tap the image to zoom in.";
}
