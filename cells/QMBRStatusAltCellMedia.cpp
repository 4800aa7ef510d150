// The media tiles of a tweet row: one small thumbnail beside the text, or up to four tiles under it.
#include <algorithm>
#include <cmath>

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "cells/QMBRStatusAltCellView.h"
#include "cells/QMBRVideoPlayerViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

// Every piece of the text that starts with "http://" and runs to the next space or straight quote.
std::vector<std::string> httpLinks(const std::string& text) {
    std::vector<std::string> out;
    for (size_t p = text.find("http://"); p != std::string::npos; p = text.find("http://", p + 1)) {
        size_t end = p;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"') ++end;
        out.push_back(text.substr(p, end - p));
    }
    return out;
}

}  // namespace

// The argument is the number of tiles to keep, counted from the front; 0 clears all four slots. An
// emptied slot makes the next draw build a new tile.
void QMBRStatusAltCell::removeTilesFrom(int first) {
    for (int i = first; i < 4; ++i) {
        if (m_previews[i]) m_previews[i]->removeFromSuperview();
        m_previews[i].reset();
    }
}

void QMBRStatusAltCell::removeMoviePlayer() {
    if (!m_moviePlayer) return;
    m_moviePlayer->stop();
    // Asking for the view could load it just to take it away again, hence the check.
    if (m_moviePlayer->isViewLoaded()) m_moviePlayer->view()->removeFromSuperview();
    m_moviePlayer.reset();
    // Cleared with the player, so that a later player is not started by a stop that belonged to
    // this one.
    m_playerStoppedOffWindow = false;
}

void QMBRStatusAltCell::createMoviePlayer(kit::Rect rect) {
    // A bound row keeps its player and just moves it. Returning here also keeps a second tap
    // recognizer from being added to the same view.
    if (m_moviePlayer) {
        m_moviePlayer->view()->setFrame(rect);
        return;
    }
    m_moviePlayer = QMBRVideoPlayerViewController::initWithMuted(m_autoPlayMute);
    auto view = m_moviePlayer->view();
    view->setFrame(rect);
    view->setUserInteractionEnabled(true);
    // The row owns the player, and the player's view holds this closure; a strong reference would
    // keep the row alive through its own player.
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    view->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleSingleTap(g);
    }));
    m_contentView->addSubview(view);
}

// The flag is set just for a player that was running when the row left the window, so one that was
// already stopped stays stopped when the row comes back.
void QMBRStatusAltCell::didMoveToWindow() {
    kit::TableViewCell::didMoveToWindow();
    if (!m_moviePlayer) return;
    if (!window()) {
        // Rows wait in the reuse pool with their player: nobody sees it, so it does not decode.
        if (m_moviePlayer->videoIsPlaying()) {
            m_moviePlayer->stop();
            m_playerStoppedOffWindow = true;
        }
    } else if (m_playerStoppedOffWindow) {
        m_playerStoppedOffWindow = false;
        m_moviePlayer->play();
    }
}

// Sets the flags in both directions because tiles are reused: one last drawn in mode 4 must lose
// its parallax when the row is drawn in mode 3.
void QMBRStatusAltCell::applyParallax(PreviewImageView& tile) const {
    tile.addScrollingParallax = m_inlinePhotos == 4;
    tile.addScrolling = m_inlinePhotos == 3;
    tile.addParallax = false;
    tile.addInsetShadow = false;
}

// The media stand in the 225 pt the row's height keeps for them under the text and its lines: the top is
// the text's height as the row's height measures it (the same width and font, without the media's
// share or a floor), so that a tile or player ends inside the row whatever the text's length. Each line
// above the media takes what the row's height gives it.
double QMBRStatusAltCell::mediaTop(const QMBRMessage& m) const {
    const auto rt = m.rt();
    const bool isRetweet = !m.rtStatusId().empty() && rt;
    const std::string text = shownText(isRetweet ? *rt : m);
    const double S = spacingForFontSize();
    const bool autoLink = QMBRConfiguration::instance().autoLink();
    const double T = autoLink
                         ? getTextboxHeightWithoutImages(text, m_inlinePhotos, int32_t(m_fontSize), m.containsImage(), true)
                         : getTextboxHeight(text, false, false);
    const bool replyLine = !m.in_reply_to_status_id().empty() && !m.in_reply_to_screen_name().empty();
    // Example with autoLink on, T = 40 and S = 4: a plain tweet starts its media at 40 + 25 + 8 =
    // 73, a retweet or reply at 40 + 25 + 18 + 12 = 95. The popular line moves either down by 18,
    // and the quick actions by another 29. A change here has to be matched in the row's height.
    double y = T + 25;
    if (autoLink) {
        y += (isRetweet || replyLine) ? 18 + 3 * S : 2 * S;
    } else if (isRetweet) {
        y += 18 + 2 * S;
    } else {
        y += replyLine ? 18 + 2 * S : S;
    }
    if (isPopular(m)) y += 18;
    if (m_showQuickActions && m_replacementStatus.empty() && m.replyType() != QMBRMessage::ReplyTypeDirectMessage)
        y += 20 + 5 + S;
    return y;
}

std::shared_ptr<PreviewImageView> QMBRStatusAltCell::makeTile(kit::Rect rect) {
    auto tile = PreviewImageView::initWithFrame(rect);
    tile->setClipsToBounds(true);
    tile->setBackgroundColor(QMBRColors::instance().oddBackground());
    tile->setUserInteractionEnabled(true);
    tile->setMultipleTouchEnabled(true);
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    tile->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleSingleTap(g);
    }));
    applyParallax(*tile);
    tile->createView();
    m_contentView->addSubview(tile);
    return tile;
}

// Slot 0 is shared by the small thumbnail and the first large tile. The radius and the tag are
// applied when the tile is made; a tile that is reused gets a new frame, parallax flags and face
// setting and keeps the rest.
std::shared_ptr<PreviewImageView> QMBRStatusAltCell::createPreview(kit::Rect rect, double radius) {
    const bool faces = m_inlinePhotos == 2 || m_inlinePhotos == 5;
    if (auto& tile = m_previews[0]) {
        tile->setFrame(rect);
        applyParallax(*tile);
        tile->detectFaces = faces;
        return tile;
    }
    auto tile = makeTile(rect);
    if (radius > 0) tile->setCornerRadius(radius);
    tile->setTag(999);
    tile->detectFaces = faces;
    m_previews[0] = tile;
    return tile;
}

// Places one tile in the next free slot, with m_drawnImageCount as the slot index. It relies on
// updateMedia having set m_mediaMessage and reset the count and the position for this binding.
void QMBRStatusAltCell::drawImage(const std::string& link, bool isEntity, int32_t imageCount,
                                  const std::string& description, bool isVideo, bool isGif) {
    const auto& m = *m_mediaMessage;
    const double W = getScreenWidth();
    // At least 1, because the widths below are divided by it.
    const int32_t n = std::max(imageCount, 1);
    const double y = mediaTop(m);
    if (m_drawnImageCount >= 4) {
        m_currentWidthPosition += int32_t(std::lround(W / n));
        return;
    }
    const int k = m_drawnImageCount;
    std::shared_ptr<PreviewImageView> tile;
    int32_t X = 0;
    if (m_inlinePhotos == 5) {
        const double x0 = m_textView ? m_textView->frame().origin.x : 0;
        m_currentWidthPosition = int32_t(x0);
        // Mode 5 lines the tiles up with the text. With W = 400, x0 = 70 and three pictures, X is
        // 110: the tiles are 100 wide and start at 70, 180 and 290, which leaves gaps and a right
        // margin of 10.
        X = int32_t(std::lround((W - x0) / n));
        const kit::Rect rect(x0 + k * X, y, X - 10, 205);
        if (k == 0) {
            tile = createPreview(rect);
            // Overrides what createPreview has just set for mode 5: the first tile goes without
            // face detection while the later ones use it.
            tile->detectFaces = false;
        } else {
            if (!m_previews[k]) m_previews[k] = makeTile(rect);
            tile = m_previews[k];
            tile->setFrame(rect);
            tile->detectFaces = true;
        }
        tile->setCornerRadius(10);
        tile->setClipsToBounds(true);
    } else {
        // The other modes share the full width without gaps: three pictures on a width of 375 give
        // tiles of 125 at 0, 125 and 250.
        X = int32_t(std::lround(W / n));
        const kit::Rect rect(m_currentWidthPosition, y, X, k == 0 ? 215 : 225);
        if (k == 0) {
            tile = createPreview(rect);
        } else {
            if (!m_previews[k]) m_previews[k] = makeTile(rect);
            tile = m_previews[k];
            tile->setFrame(rect);
            tile->detectFaces = m_inlinePhotos == 2;
        }
    }
    // From here on k still names the slot of this tile, while the count already stands for the
    // next one.
    ++m_drawnImageCount;

    // Links from the tweet's media take a size suffix; links found in the text are converted by
    // their host's rules instead.
    const std::string url = isEntity ? link + ":large" : QMBRLegacyPhotoLinks::convertImage(link);
    tile->isVideo = isVideo || url.find("youtube") != std::string::npos;
    tile->isGif = isGif;
    if (k == 0) tile->videoDuration = m.videoDuration();
    applyParallax(*tile);
    tile->setUrl(url);
    // The tap handler reads this string back, so it has to be the link without the size suffix.
    tile->setPassedString(link);
    tile->setIsAccessibilityElement(!description.empty());
    tile->setAccessibilityLabel(description);
    // Moves the next tile along in the full-width modes. Mode 5 resets the position on each call
    // and works from k instead.
    m_currentWidthPosition += X;
}

void QMBRStatusAltCell::drawSingleImage(const std::string& link, bool isEntity, const std::string& description,
                                        bool isVideo, bool isGif) {
    const double W = getScreenWidth();
    const double S = spacingForFontSize();
    // The thumbnail sits 5 pt from the right edge: on a width of 320 it runs from 240 to 315.
    auto tile = createPreview(kit::Rect(W - 80, S + 21, 75, 75), 5);
    tile->setIsAccessibilityElement(!description.empty());
    tile->setAccessibilityLabel(description);
    tile->isSmall = true;
    tile->isGif = isGif;
    tile->isVideo = isVideo;
    const size_t count = m_mediaMessage->media().size();
    // With a single picture or none, -1 is passed in place of a count.
    tile->mediaCount = count > 1 ? int32_t(count) : -1;
    tile->setUrl(isEntity ? link + ":small" : QMBRLegacyPhotoLinks::convertImageThumb(link));
    tile->setPassedString(link);
    // Lets the removeTilesFrom call at the end of updateMedia keep this tile and drop any larger
    // ones left from an earlier binding.
    m_drawnImageCount = 1;
}

// Picks one source for the row's media, in this order: a player, the still of a GIF or video, the
// tweet's pictures, the first image link in the text. Rows are reused, so each way out also clears
// what the others may have left. The row must have a status with a message.
void QMBRStatusAltCell::updateMedia(const QMBRMessage& m) {
    // Set before anything is drawn, since drawImage, drawSingleImage and the placing of the tiles
    // read the message from this field.
    m_mediaMessage = m_status->message();
    if (m_inlinePhotos > 1) m_currentWidthPosition = 0;
    m_smallImageDrawn = false;
    m_drawnImageCount = 0;
    if (!showsMediaPreviews() || !m_replacementStatus.empty() || m_inlinePhotos == 0) {
        removeTilesFrom(0);
        removeMoviePlayer();
        return;
    }
    const bool small = m_inlinePhotos == 1;
    const std::string gif = m.gif_thumbnail(), video = m.video_thumbnail();
    const auto media = m.media();
    // A GIF or a video loops in a player under the text when the settings let it play here (on any
    // network, or only on Wi-Fi as it stood when the row was made); otherwise its still stands in.
    const bool autoPlayAllowed = !m_autoPlayWifiOnly || m_wifi;
    // The small thumbnail of mode 1 does not play; it shows the still.
    if (m_inlinePhotos >= 2 && autoPlayAllowed &&
        ((m_autoPlayGifs && !gif.empty()) || (m_autoPlayVideo && !video.empty()))) {
        const double W = getScreenWidth();
        const double y = mediaTop(m);
        kit::Rect frame;
        if (m_inlinePhotos == 5) {
            const double x = m_textView ? m_textView->frame().origin.x : 0;
            frame = kit::Rect(x, y, W - x - 10, 205);
            m_currentWidthPosition = int32_t(x);
        } else {
            frame = kit::Rect(m_currentWidthPosition, y, W, 225);
        }
        createMoviePlayer(frame);
        // Rows are bound again on every reload and scroll: the same video goes on where it is.
        if (m_moviePlayer->URL() != m.video_url() || !m_moviePlayer->player()) m_moviePlayer->setContentURL(m.video_url());
        // Player and tiles exclude each other: this branch drops the tiles, and the drawing path
        // below drops the player.
        removeTilesFrom(0);
        return;
    }
    if (!gif.empty() || !video.empty()) {
        // If a tweet has both thumbnails, the GIF is the one shown.
        const bool isGif = !gif.empty();
        const std::string& thumb = isGif ? gif : video;
        if (small) {
            drawSingleImage(thumb, true, {}, !isGif, isGif);
            m_smallImageDrawn = true;
        } else {
            drawImage(thumb, true, 1, {}, !isGif, isGif);
        }
    } else if (!media.empty()) {
        const auto descriptions = m.mediaDescriptions();
        // Stops at the fourth tile, as there are four slots. The list of descriptions may be
        // shorter than the media, so its index is checked on its own.
        for (size_t i = 0; i < media.size() && m_drawnImageCount < 4; ++i) {
            const std::string description =
                (m_accessibilityAltText && i < descriptions.size()) ? descriptions[i] : std::string();
            if (small) {
                drawSingleImage(media[i], true, description, false, false);
                m_smallImageDrawn = true;
                break;
            }
            drawImage(media[i], true, int32_t(media.size()), description, false, false);
        }
    } else if (m.containsImage()) {
        const auto rt = m.rt();
        // For a retweet the links are looked for in the inner tweet's text, which is the one the
        // row shows.
        const std::string text = (!m.rtStatusId().empty() && rt) ? rt->text() : m.text();
        for (const auto& link : httpLinks(text)) {
            if (!isImage(link)) continue;
            if (small) {
                drawSingleImage(link, false, {}, false, false);
                m_smallImageDrawn = true;
            } else {
                drawImage(link, false, 1, {}, false, false);
            }
            break;
        }
    }
    // A row that showed four pictures and now shows two drops slots 2 and 3 here; with nothing
    // drawn it drops them all.
    removeTilesFrom(m_drawnImageCount);
    removeMoviePlayer();
}

void QMBRStatusAltCell::updateOffsets(double offset) {
    const int32_t mode = QMBRConfiguration::instance().inlineImages();
    // Modes 3 and 4 are the ones for which applyParallax turns on movement; in the others a scroll
    // has nothing to shift.
    if (mode != 3 && mode != 4) return;
    for (const auto& view : m_contentView->subviews()) {
        if (auto tile = std::dynamic_pointer_cast<PreviewImageView>(view)) tile->updateOffsets(float(offset));
    }
}

void QMBRStatusAltCell::handleSingleTap(kit::GestureRecognizer& recognizer) { goToImage(recognizer.view().get()); }

void QMBRStatusAltCell::goToImage(kit::View* view) {
    auto r = root();
    if (!r || !m_status || !m_status->message()) return;
    r->normalScreenTimeline();
    const auto message = m_status->message();
    // A GIF or a video plays full screen, looping, whichever of the tweet's tiles was tapped.
    if (!message->gif_thumbnail().empty() || !message->video_thumbnail().empty()) {
        if (auto presenter = sheetPresenter()) {
            kit::Value::Dictionary params;
            params["url"] = message->video_url();
            params["repeat"] = true;
            CorvanaScreenFactory::present(*presenter, "video", kit::Value(std::move(params)));
        }
        return;
    }
    // The view may be the player's or a tile; without a picture tile there is no link to open.
    auto* tile = dynamic_cast<PreviewImageView*>(view);
    if (!tile) return;
    const std::string link = tile->passedString();
    // A YouTube picture opens the tweet's own unshortened link in the system's player, not the app.
    if (isYouTubeLink(link)) {
        // Without an unshortened counterpart the tap ends here and nothing opens.
        if (auto original = shortLinkLookup(link, *message)) {
            kit::dispatch::toMain([url = *original] { kit::Application::sharedApplication().openURL(url); });
        }
        return;
    }
    r->goToPageLinkImageView(message, link, view);
}
