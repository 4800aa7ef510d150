#include "timelines/QMBRTimelinePreviews.h"

#include "browser/QMBRAVVideoPlayerController.h"
#include "browser/QMBRReadabilityViewController.h"
#include "browser/QMBRWebKitBrowserViewController.h"
#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRStatusAltCellView.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "timelines/QMBRPreviewScreens.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

// The tweet a row shows: the retweeted one for a retweet.
std::shared_ptr<QMBRMessage> shownTweet(const std::shared_ptr<QMBRMessage>& m) {
    return !m->rtStatusId().empty() && m->rt() ? m->rt() : m;
}

std::shared_ptr<kit::ViewController> pagePreview(const std::string& url) {
    if (kit::UserDefaults::standardUserDefaults().integerForKey("mobilizerBrowserMode") == 2) {
        auto reader = QMBRReadabilityViewController::init();
        reader->setUrl(url);
        reader->setPeek(true);
        return reader;
    }
    auto browser = QMBRWebKitBrowserViewController::init();
    browser->setUrl(url);
    browser->setPeek(true);
    return browser;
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
        const kit::Rect square(inCell.x - 2.5, inCell.y - 2.5, 5, 5);
        auto parts = row->statusContentView();
        for (const auto& part : parts->subviews()) {
            if (part->isHidden() || !parts->convertRectToView(part->frame(), cell.get()).intersects(square)) continue;
            if (part == row->iconView()) return QMBRPreviewScreens::profilePreview(shown, {});
            if (part == std::static_pointer_cast<kit::View>(row->embeddedView()) && shown->qt()) {
                auto detail = QMBRTweetShowViewController::init();
                detail->setMessage(shown->qt());
                detail->setPeek(true);
                return detail;
            }
            if (auto tile = std::dynamic_pointer_cast<PreviewImageView>(part)) {
                if (tile->isGif || tile->isVideo) {
                    if (shown->video_url().empty()) continue;
                    return QMBRAVVideoPlayerController::initWithUrl(shown->video_url(), true);
                }
                if (tile->url().empty()) continue;
                return pagePreview(tile->url());
            }
            if (part == std::static_pointer_cast<kit::View>(row->textView())) {
                const auto link = row->textView()->linkAtPoint(row->textView()->convertPointFromView(inCell, cell.get()));
                if (!link) continue;
                if (link->url.starts_with("http")) return pagePreview(link->url);
                if (link->url.starts_with("@")) return QMBRPreviewScreens::profilePreview(nullptr, link->url.substr(1));
            }
        }
    } else if (!std::dynamic_pointer_cast<QMBRStatusMuffledCell>(cell)) {
        return nullptr;  // gap rows and the like preview nothing
    }

    auto detail = QMBRTweetShowViewController::init();
    if (!message->rtStatusId().empty() && message->rt()) {
        detail->setTweetId(message->statusId());
        detail->setMessage(message->rt());
        detail->setRtScreenName(message->screenName());
        if (message->screenName() == QMBRAccount::sharedInstance().screenName()) detail->setRtTweetId(message->statusId());
    } else {
        detail->setMessage(message);
    }
    detail->setCameFromSearch(screen->isSearch());
    detail->setPeek(true);
    return detail;
}

void QMBRTimelinePreviews::previewingContextCommitViewController(kit::PreviewingContext&,
                                                                 const std::shared_ptr<kit::ViewController>& controller) {
    auto screen = m_screen.lock();
    if (auto* nav = screen ? screen->navigationController() : nullptr) QMBRPreviewScreens::commit(*nav, controller);
}
