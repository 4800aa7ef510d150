/*
 * Builds and fills one media preview: an image view arranged for the chosen mode, overlays for
 * moving media, and a picture that the shared loader delivers through a completion. setUrl updates
 * the overlays and then calls load, while setUrlBlur goes straight there. load records the address
 * and the way of showing, so that a late answer can be recognised and the same load repeated.
 * createView has to run first, because load asks for nothing until the image view exists. Outside
 * a window a cached picture is dropped, and didMoveToWindow loads it again.
 */
#include "cells/PreviewImageView.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "kit/components/ImageTinting.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Screen.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBROAuthClient.h"

namespace {

// Guards the two shared values below. It is held only while one of them is copied or replaced, so
// the loader and the authorization source run outside it.
std::mutex g_lock;
std::shared_ptr<PreviewImageLoader> g_loader;
std::function<std::string(const std::string&)> g_authorization;

// The failed-download mark: a picture frame with a diagonal stroke through it, mid grey so that it
// reads on the light and the dark tile backgrounds alike.
std::shared_ptr<kit::Image> failedGlyph() {
    // Drawn on the first failure and then shared by all previews, so the returned image must not
    // be modified.
    static const std::shared_ptr<kit::Image> drawn = [] {
        const kit::Color ink = kit::Color::rgb8(128, 136, 144);
        kit::CairoContext c(28, 24, 2);
        c.setStrokeColor(ink);
        c.setLineWidth(2);
        c.strokeRoundedRect(kit::Rect(2, 3, 24, 18), 3);
        c.beginPath();
        c.moveTo({6, 18});
        c.lineTo({11, 12});
        c.lineTo({14, 15});
        c.lineTo({17, 11});
        c.lineTo({22, 18});
        c.strokePath();
        c.setLineWidth(2.5);
        c.beginPath();
        c.moveTo({3, 22});
        c.lineTo({25, 2});
        c.strokePath();
        // Drawn at twice its size, sharp on HiDPI screens.
        auto image = c.makeImage();
        // The bitmap is 56 by 48 pixels; with scale 2 it measures 28 by 24 points again.
        image->setScale(2);
        return image;
    }();
    return drawn;
}

}  // namespace

PreviewImageView::PreviewImageView(kit::Rect frame) : kit::View(frame) {
    setBackgroundColor(kit::Color::whiteColor());
    // VoiceOver reads the owner's description, not the preview's parts.
    setIsAccessibilityElement(false);
}

std::shared_ptr<PreviewImageView> PreviewImageView::initWithFrame(kit::Rect frame) {
    return std::make_shared<PreviewImageView>(frame);
}

void PreviewImageView::setImageLoader(std::shared_ptr<PreviewImageLoader> loader) {
    std::lock_guard lock(g_lock);
    g_loader = std::move(loader);
}

// Returns a shared pointer, so a loader replaced in the middle of a call stays alive until its
// caller is done.
std::shared_ptr<PreviewImageLoader> PreviewImageView::imageLoader() {
    std::lock_guard lock(g_lock);
    return g_loader;
}

void PreviewImageView::setAuthorizationSource(std::function<std::string(const std::string&)> source) {
    std::lock_guard lock(g_lock);
    g_authorization = std::move(source);
}

void PreviewImageView::addOverlay(kit::Rect frame) {
    // The arrow-less overlay button of the browser family: it draws nothing and takes no touches.
    m_overlayView = kit::Button::make(kit::ButtonType::Custom, frame);
    m_overlayView->setUserInteractionEnabled(false);
    m_overlayView->setOpaque(false);
    addSubview(m_overlayView);
}

// The modes are tested in order and the first flag set wins: parallax, scrolling, scrolling
// parallax, then plain. A second call would add another set of subviews, since nothing here
// removes the first.
void PreviewImageView::createView() {
    const double w = bounds().width(), h = bounds().height();
    const double screenScale = kit::Screen::mainScreen().scale();
    // This is the divisor updateOffsets uses in the scrolling parallax mode. A screen scale of 1
    // gives 3 and a scale of 2 gives 4; at 1.5 the owner's value stays, and with the default 0
    // updateOffsets leaves the picture where it is.
    if (screenScale < 1.1) {
        scale = 3;
    } else if (screenScale > 1.9 && screenScale != 2.9) {
        scale = 4;
    }
    const double screenW = QMBRConfiguration::getScreenWidth(), screenH = QMBRConfiguration::getScreenHeight();
    auto setUpScroll = [](kit::ScrollView& s) {
        s.setScrollEnabled(true);
        s.setShowsHorizontalScrollIndicator(false);
        s.setShowsVerticalScrollIndicator(false);
        // The content moves only through updateOffsets; a finger on the tile must not scroll it.
        s.setUserInteractionEnabled(false);
    };
    if (addParallax) {
        // The image reaches 20 points past each edge, so a 300 by 200 tile gets a 340 by 240
        // image. That matches the 20 point range of the motion effects: a full shift still leaves
        // no bare edge.
        m_imageView = kit::ImageView::make(nullptr, kit::Rect(-20, -20, w + 40, h + 40));
        m_imageView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        forceAddParallax();
        m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
        addSubview(m_imageView);
        if (addInsetShadow) addOverlay(bounds());
    } else if (addScrolling) {
        m_scrollView = kit::ScrollView::make(kit::Rect(0, 0, w, h));
        m_scrollView->setContentSize(kit::Size(screenW, screenH));
        setUpScroll(*m_scrollView);
        // The image fills the scroll content from -100 down to the screen height, and the tile is
        // a window onto it. With a screen 800 high and a tile 200 high, offsets from -100 to 600
        // keep the tile covered.
        m_imageView = kit::ImageView::make(nullptr, kit::Rect(0, -100, screenW, screenH + 100));
        m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
        m_scrollView->addSubview(m_imageView);
        addSubview(m_scrollView);
        // This mode gets the overlay whether or not addInsetShadow is set.
        addOverlay(m_scrollView->frame());
    } else if (addScrollingParallax) {
        // The scroll view sticks out 100 points above and below the tile. With the image starting
        // at 50 inside it, the picture spans -50 to h + 150 in tile coordinates at offset 0, so
        // offsets from -50 to 150 keep the tile covered. At scale 4 that is a list offset from
        // -200 to 600.
        m_scrollView = kit::ScrollView::make(kit::Rect(0, -100, w, h + 200));
        m_scrollView->setContentSize(kit::Size(w, h + 200));
        setUpScroll(*m_scrollView);
        m_imageView = kit::ImageView::make(nullptr, kit::Rect(0, 50, w, h + 200));
        m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
        m_scrollView->addSubview(m_imageView);
        addSubview(m_scrollView);
        if (addInsetShadow) addOverlay(bounds());
    } else {
        m_imageView = kit::ImageView::make(nullptr, kit::Rect(0, 0, w, h));
        m_imageView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
        addSubview(m_imageView);
        if (addInsetShadow) addOverlay(bounds());
    }
}

void PreviewImageView::forceAddParallax() {
    using Axis = PreviewMotionEffect::Axis;
    // Assigning the whole list means that a repeated call does not pile up effects. The limits
    // must stay within the margin createView gives the image.
    m_motionEffects = {{Axis::Horizontal, "center.x", 20, -20}, {Axis::Vertical, "center.y", -20, 20}};
}

// Callers make sure there is no label yet: a second one would replace the pointer but leave the
// first on screen.
void PreviewImageView::makeLabel(const std::string& text) {
    const double w = bounds().width(), h = bounds().height();
    if (isSmall) {
        // For a tile 100 high this frame runs from 70 to 114, past the bottom edge, which puts its
        // middle at 92. The larger layout's frame runs from 56 to 100.
        m_overlayText = kit::Label::make(kit::Rect(3, h - 30, w - 5, 44), text);
        m_overlayText->setTextAlignment(kit::TextAlignment::Right);
        m_overlayText->setFont(kit::Font::boldSystemFont(12));
    } else {
        m_overlayText = kit::Label::make(kit::Rect(5, h - 44, 100, 44), text);
    }
    m_overlayText->setUserInteractionEnabled(false);
    m_overlayText->setTextColor(kit::Color::whiteColor());
    m_overlayText->setShadow(kit::Shadow{kit::Size(0, 1), 0, kit::Color::gray(0.2, 0.8)});
    addSubview(m_overlayText);
}

// For example, 3725000 ms is 3725 s, or 62 minutes and 5 seconds, which gives "02:05". Fractions
// of a second are cut off, so 999 ms gives "00:00".
std::string PreviewImageView::timeFormatted(int64_t milliseconds) {
    const int64_t s = milliseconds / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    return buf;
}

void PreviewImageView::setUrl(const std::string& url) {
    const double w = bounds().width(), h = bounds().height();
    // createView gives the scroll view no autoresizing mask, so a changed tile width is carried
    // over here. Origins and heights stay as built.
    if (m_scrollView && m_scrollView->frame().width() != w) {
        auto f = m_scrollView->frame();
        m_scrollView->setFrame(kit::Rect(f.origin.x, f.origin.y, w, f.height()));
        auto i = m_imageView->frame();
        m_imageView->setFrame(kit::Rect(i.origin.x, i.origin.y, w, i.height()));
    }
    // The play icon also marks that the overlays for moving media exist, so a repeated call adds
    // nothing. "GIF" takes precedence over a duration, and a duration below 1 gets no label.
    if ((isVideo || isGif) && !m_playButtonView) {
        if (!m_overlayText) {
            if (isGif) {
                makeLabel("GIF");
            } else if (videoDuration >= 1) {
                makeLabel(timeFormatted(videoDuration));
            }
        }
        m_playButtonView = kit::ImageView::make(kit::tintedImage(kit::imageNamed(kPlayImageName), kit::Color::whiteColor()),
                                                kit::Rect(0, 0, w, h));
        m_playButtonView->setAccessibilityLabel("Play video");
        m_playButtonView->setUserInteractionEnabled(false);
        m_playButtonView->setContentMode(kit::ContentMode::Center);
        m_playButtonView->setOpaque(false);
        addSubview(m_playButtonView);
    } else if (!isVideo && !isGif && m_playButtonView) {
        // A reused tile that now holds a still loses icon and label together. The pointers are
        // cleared too, so that the badge code below and later calls build new ones.
        m_playButtonView->removeFromSuperview();
        m_playButtonView.reset();
        if (m_overlayText) {
            m_overlayText->removeFromSuperview();
            m_overlayText.reset();
        }
    }
    // Four media give "+3", the ones besides the picture shown. The badge takes over an existing
    // label, replacing its text.
    if (mediaCount >= 2 && isSmall) {
        if (!m_overlayText) makeLabel({});
        char badge[16];
        std::snprintf(badge, sizeof badge, "+%d", static_cast<int>(mediaCount - 1));
        m_overlayText->setText(badge);
    } else if (isSmall && m_overlayText) {
        // The small layout keeps text only for the badge, so a "GIF" or duration label made above
        // goes as well.
        m_overlayText->removeFromSuperview();
        m_overlayText.reset();
    }
    load(url, false, true);
}

void PreviewImageView::setUrlBlur(const std::string& url, bool blur) { load(url, blur, false); }

void PreviewImageView::load(const std::string& url, bool blur, bool fromSetUrl) {
    // Has to be compared before m_url is overwritten. With the same address the old picture stays
    // up during the reload.
    const bool sameUrl = url == m_url;
    m_url = url;
    m_lastBlur = blur;
    m_lastFromSetUrl = fromSetUrl;
    m_letGo = false;
    auto loader = imageLoader();
    if (!loader || !m_imageView) return;
    // A reused preview never shows the picture it had for another address while the new one comes.
    if (!sameUrl) m_imageView->setImage(nullptr);
    showFailed(false);
    // The completion holds the view weakly, so a running download does not keep a discarded row
    // alive. shared_from_this needs a view already owned by a shared pointer, as initWithFrame
    // returns it.
    std::weak_ptr<PreviewImageView> weak = std::static_pointer_cast<PreviewImageView>(shared_from_this());
    // Only the answer for the address the preview shows now counts: a row given another tweet
    // while a download ran ignores the late picture.
    auto current = [weak, url]() -> std::shared_ptr<PreviewImageView> {
        auto self = weak.lock();
        return self && self->m_url == url ? self : nullptr;
    };
    if (url.find(kProtectedMediaHost) != std::string::npos) {
        std::function<std::string(const std::string&)> source;
        {
            std::lock_guard lock(g_lock);
            // Copied under the lock and called after it is released: a source that itself called
            // setAuthorizationSource would otherwise deadlock.
            source = g_authorization;
        }
        const std::string header =
            source ? source(url) : std::make_shared<QMBROAuthClient>()->getCustomRequestSignature(url);
        // No letGoLaterIfHidden on this path: letGo keeps protected pictures anyway, since getting
        // one back would mean another download.
        loader->downloadImage(url, header, [current, blur, fromSetUrl](std::shared_ptr<kit::Image> image) {
            auto self = current();
            if (!self) return;
            self->showFailed(!image);
            if (fromSetUrl) {
                if (image) self->showPrepared(image);
            } else {
                self->show(image, blur);
            }
        });
        return;
    }
    loader->loadImage(url, [current, blur, fromSetUrl](std::shared_ptr<kit::Image> image, bool fromCache) {
        auto self = current();
        if (!self) return;
        self->showFailed(!image);
        if (!fromSetUrl) {
            self->show(image, blur);
            self->letGoLaterIfHidden();
            return;
        }
        if (image) self->showPrepared(image);
        auto imageView = self->m_imageView;
        // A picture from the cache appears at once, while a downloaded one fades in over 0.3
        // seconds. A null image passes here too and leaves the alpha at 1 in the end.
        imageView->setAlpha(0);
        if (fromCache) {
            imageView->setAlpha(1);
        } else {
            kit::View::animateWithDuration(0.3, [imageView] { imageView->setAlpha(1); });
        }
        self->letGoLaterIfHidden();
    });
}

void PreviewImageView::didMoveToWindow() {
    if (!m_imageView) return;
    if (!window()) {
        letGo();
    } else if (m_letGo) {
        // Repeats the last load with its own flags instead of calling setUrl, so the overlays stay
        // untouched. load clears m_letGo, and moving between windows without a dropped picture
        // loads nothing.
        load(m_url, m_lastBlur, m_lastFromSetUrl);
    }
}

void PreviewImageView::letGo() {
    // With no picture yet, m_letGo stays false; a load still running is handled by
    // letGoLaterIfHidden when it completes.
    if (!m_imageView->image() || m_lastBlur || m_url.find(kProtectedMediaHost) != std::string::npos) return;
    m_imageView->setImage(nullptr);
    m_letGo = true;
}

void PreviewImageView::letGoLaterIfHidden() {
    if (window() || m_letGoAsked) return;
    m_letGoAsked = true;
    std::weak_ptr<PreviewImageView> weak = std::static_pointer_cast<PreviewImageView>(shared_from_this());
    kit::dispatch::toMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the check, so the next picture to arrive can ask again. Until then the
        // flag keeps it to one queued check per view.
        self->m_letGoAsked = false;
        if (!self->window()) self->letGo();
    });
}

void PreviewImageView::showFailed(bool failed) {
    if (!failed) {
        if (m_failedView) m_failedView->removeFromSuperview();
        m_failedView.reset();
        return;
    }
    if (m_failedView) return;
    // A picture that could not be had: a crossed-out frame in the middle of the tile, over the
    // image and under the overlays, until the next load.
    m_failedView = kit::ImageView::make(failedGlyph(), bounds());
    m_failedView->setContentMode(kit::ContentMode::Center);
    m_failedView->setUserInteractionEnabled(false);
    m_failedView->setOpaque(false);
    // A faint veil so the empty tile still reads as a tile on a background of the same colour.
    m_failedView->setBackgroundColor(kit::Color::gray(0.5, 0.12));
    m_failedView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_failedView->setAccessibilityLabel("Image not available");
    // In the scrolling modes the image view is a child of the scroll view, so the mark goes above
    // the scroll view, which is this view's own subview.
    const kit::View& image = m_scrollView ? static_cast<const kit::View&>(*m_scrollView) : *m_imageView;
    insertSubviewAboveSubview(m_failedView, image);
}

void PreviewImageView::show(const std::shared_ptr<kit::Image>& image, bool blur) {
    if (!image) return;
    showPrepared(image);
    if (!blur) {
        // An owner that keeps the image view transparent until there is a picture (the profile's
        // banner) sees it fade in: otherwise the picture would arrive and stay invisible.
        if (m_imageView->alpha() < 1) {
            auto imageView = m_imageView;
            kit::View::animateWithDuration(0.3, [imageView] { imageView->setAlpha(1); });
        }
        return;
    }
    // The sharp picture was set just above, so the view is hidden before the blurred copy replaces
    // it and fades in. Without a loader the sharp picture is faded in instead.
    m_imageView->setAlpha(0);
    auto loader = imageLoader();
    showPrepared(loader ? loader->blurredImage(image, 20) : image);
    auto imageView = m_imageView;
    kit::View::animateWithDuration(0.6, [imageView] { imageView->setAlpha(1); });
}

void PreviewImageView::showPrepared(const std::shared_ptr<kit::Image>& image) {
    m_imageView->setImage(image);
    // A photo arrives at its own size and shows at the tile's: scaled now, off the main thread, the
    // frame that shows it only copies it.
    m_imageView->prepareImageForDrawing();
}

void PreviewImageView::updateOffsets(float y) {
    if (!m_scrollView) return;
    if (addScrolling) {
        // The scrolling mode follows the list one to one; the parallax mode below moves by a
        // fraction, so y = 100 at scale 4 gives an offset of 25.
        m_scrollView->setContentOffset(kit::Point(0, y));
    } else if (addScrollingParallax && scale != 0) {
        m_scrollView->setContentOffset(kit::Point(0, y / scale));
    }
}

void PreviewImageView::drawRect(kit::Context& context, kit::Rect rect) {
    // The preview's content is its subviews; it paints only its background.
    kit::View::drawRect(context, rect);
}
