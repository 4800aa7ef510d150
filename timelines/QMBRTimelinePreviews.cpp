/*
 * Answers a deep press on a timeline row with the screen to preview, and passes a chosen preview
 * on to be shown in the navigation controller. The press is narrowed from table to row to part of
 * the row; the first part with something to offer returns its own screen, and a press that no part
 * claims ends in a request for the tweet's detail. For a retweet the parts work with the tweet
 * inside it, while the detail request also carries the wrapper's id. The timeline screen is held
 * weakly, so both entry points give up once it is gone.
 */
#include "timelines/QMBRTimelinePreviews.h"

#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRPreviewScreens.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRStatusAltCellView.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/foundation/Url.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "services/CorvanaScreenFactory.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

// The tweet a row shows: the retweeted one for a retweet.
std::shared_ptr<QMBRMessage> shownTweet(const std::shared_ptr<QMBRMessage>& m) {
    // The id alone is not enough: a retweet whose inner tweet is not at hand is shown as the
    // wrapper itself, so the result is never null for a message that is there.
    return !m->rtStatusId().empty() && m->rt() ? m->rt() : m;
}

std::shared_ptr<kit::ViewController> pagePreview(const std::string& url) {
    return CorvanaScreenFactory::make("page.preview", kit::Value(kit::Value::Dictionary{{"url", kit::Value(url)}}));
}

}  // namespace

std::shared_ptr<kit::ViewController> QMBRTimelinePreviews::previewingContextViewControllerForLocation(kit::PreviewingContext& context,
                                                                                                     kit::Point location) {
    auto screen = m_screen.lock();
    if (!screen || !screen->timeline()) return nullptr;
    auto table = screen->tableView();
    const auto path = table->indexPathForRowAtPoint(location);
    if (!path) return nullptr;
    auto cell = table->cellForRowAtIndexPath(*path);
    auto status = screen->timeline()->statusAtIndex(int32_t(path->row));
    if (!cell || !status || !status->message()) return nullptr;
    context.setSourceRect(cell->frame());
    const auto& message = status->message();
    const auto shown = shownTweet(message);

    if (auto row = std::dynamic_pointer_cast<QMBRStatusAltCell>(cell); row && row->statusContentView()) {
        // The first part of the row under a small square at the press decides.
        const kit::Point inCell = cell->convertPointFromView(location, table.get());
        // A press at (100, 40) tests the square from (97.5, 37.5) to (102.5, 42.5), so a press
        // just beside a small part still finds it.
        const kit::Rect square(inCell.x - 2.5, inCell.y - 2.5, 5, 5);
        auto parts = row->statusContentView();
        for (const auto& part : parts->subviews()) {
            // Part frames are in the content view's coordinates and the square in the cell's, so
            // they are converted before they are compared.
            if (part->isHidden() || !parts->convertRectToView(part->frame(), cell.get()).intersects(square)) continue;
            if (part == row->iconView()) return QMBRPreviewScreens::profilePreview(shown, {});
            if (part == std::static_pointer_cast<kit::View>(row->embeddedView()) && shown->qt()) {
                QMBRTweetShowRequest quoted;
                quoted.message = shown->qt();
                return CorvanaScreenFactory::make("detail.preview", quoted.params());
            }
            if (auto tile = std::dynamic_pointer_cast<PreviewImageView>(part)) {
                if (tile->isGif || tile->isVideo) {
                    // Without an address the tile is passed over, and a later part or the tweet's
                    // detail answers instead.
                    if (shown->video_url().empty()) continue;
                    return CorvanaScreenFactory::make("video.preview",
                                                      kit::Value(kit::Value::Dictionary{{"url", kit::Value(shown->video_url())}}));
                }
                if (tile->url().empty()) continue;
                return pagePreview(tile->url());
            }
            if (part == std::static_pointer_cast<kit::View>(row->textView())) {
                // The text is asked at the exact press point, not with the square.
                const auto link = row->textView()->linkAtPoint(row->textView()->convertPointFromView(inCell, cell.get()));
                if (!link) continue;
                if (link->url.starts_with("http")) return pagePreview(link->url);
                // A mention such as "@name" passes "name" and no tweet. A link of another kind
                // falls through to the parts that remain.
                if (link->url.starts_with("@")) return QMBRPreviewScreens::profilePreview(nullptr, link->url.substr(1));
            }
        }
    } else if (!std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cell)) {
        return nullptr;  // gap rows and the like preview nothing
    }

    // Reached by muffled rows, which skip the part tests, and by tweet rows of which no part
    // answered.
    QMBRTweetShowRequest request;
    if (!message->rtStatusId().empty() && message->rt()) {
        request.tweetId = message->statusId();
        request.message = message->rt();
        request.rtScreenName = message->screenName();
        if (message->screenName() == QMBRAccount::sharedInstance().screenName()) request.rtTweetId = message->statusId();
    } else {
        request.message = message;
    }
    request.cameFromSearch = screen->isSearch();
    return CorvanaScreenFactory::make("detail.preview", request.params());
}

void QMBRTimelinePreviews::previewingContextCommitViewController(kit::PreviewingContext&,
                                                                 const std::shared_ptr<kit::ViewController>& controller) {
    auto screen = m_screen.lock();
    if (auto* nav = screen ? screen->navigationController() : nullptr) QMBRPreviewScreens::commit(*nav, controller);
}
