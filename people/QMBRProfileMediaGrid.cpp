/*
 * Turns timeline rows into picture items and shows them in a mosaic whose cells load their own
 * thumbnails. addRows builds the items off the main thread, appends them on the main queue and
 * then runs the caller's callback, which is the place to reload, since appending alone refreshes
 * nothing. Each configured cell carries its item's index as its tag, and the tap and long press
 * handlers use that tag to find the item again. A generation number ties each image load to the
 * use of the cell that started it.
 */
#include "people/QMBRProfileMediaGrid.h"

#include "cells/PreviewImageCache.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

PXMosaicCollectionViewCell::PXMosaicCollectionViewCell(kit::Passkey<PXMosaicCollectionViewCell>, std::string reuseIdentifier)
    : kit::CollectionViewCell(std::move(reuseIdentifier)) {}

std::shared_ptr<PXMosaicCollectionViewCell> PXMosaicCollectionViewCell::make(std::string reuseIdentifier) {
    auto cell = std::make_shared<PXMosaicCollectionViewCell>(kit::Passkey<PXMosaicCollectionViewCell>(), std::move(reuseIdentifier));
    cell->setBackgroundColor(kit::Color::whiteColor());
    cell->setClipsToBounds(true);
    cell->m_imageView = std::make_shared<kit::ImageView>();
    cell->m_imageView->setContentMode(kit::ContentMode::ScaleAspectFill);
    cell->m_imageView->setClipsToBounds(true);
    // The spinner's style is picked once, when the cell is made; reuse does not choose it again.
    cell->m_activity = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
    cell->m_playButton = std::make_shared<kit::ImageView>();
    cell->m_playButton->setImage(kit::imageNamed("ic_play_circle_outline_black_48dp"));
    cell->m_playButton->setContentMode(kit::ContentMode::Center);
    // Hidden by alpha until a picture that needs the mark has loaded.
    cell->m_playButton->setAlpha(0);
    cell->addSubview(cell->m_imageView);
    cell->addSubview(cell->m_activity);
    cell->addSubview(cell->m_playButton);
    return cell;
}

void PXMosaicCollectionViewCell::layoutSubviews() {
    kit::CollectionViewCell::layoutSubviews();
    const kit::Rect b = bounds();
    m_imageView->setFrame(b);
    m_playButton->setFrame(b);
    // Centres a 20-point square: in a cell of 100 by 80 its origin is 40, 30.
    m_activity->setFrame(kit::Rect(b.size.width / 2 - 10, b.size.height / 2 - 10, 20, 20));
}

void PXMosaicCollectionViewCell::prepareForReuse() {
    ++m_generation;
    m_imageView->setImage(nullptr);
    m_playButton->setAlpha(0);
    m_activity->stopAnimating();
}

std::shared_ptr<QMBRProfileMediaGrid> QMBRProfileMediaGrid::make(kit::Rect frame) {
    auto grid = std::make_shared<QMBRProfileMediaGrid>();
    // The layout takes the grid as its delegate, so the grid has to exist before it, and the
    // layout before the collection view.
    grid->m_layout = std::make_shared<kit::MosaicLayout>(grid);
    grid->m_collectionView = kit::CollectionView::make(frame, grid->m_layout);
    grid->m_collectionView->setBackgroundColor(kit::Color::clearColor());
    grid->m_collectionView->registerCell(kCellIdentifier, [] {
        return PXMosaicCollectionViewCell::make(kCellIdentifier);
    });
    grid->m_collectionView->setDataSource(grid);
    grid->m_collectionView->setDelegate(std::static_pointer_cast<kit::CollectionViewDelegate>(grid));
    // The grid sits inside a table row: the table scrolls, not the grid.
    grid->m_collectionView->setScrollEnabled(false);
    return grid;
}

namespace {

const kit::Regex& plainHttpLinks() {
    static const kit::Regex re = *kit::Regex::compile("http:\\/\\/[^[:space:]]+");
    return re;
}

}  // namespace

std::vector<QMBRProfileMediaItem> QMBRProfileMediaGrid::buildItems(const std::vector<std::shared_ptr<QMBRStatus>>& rows,
                                                                   size_t existing) {
    std::vector<QMBRProfileMediaItem> out;
    for (const auto& row : rows) {
        if (!row || !row->message()) continue;
        auto own = row->message();
        // A retweet's media are those of the tweet it carries.
        auto m = !own->rtStatusId().empty() && own->rt() ? own->rt() : own;
        // The containsImage flag alone lets a message through, so one with no usable link and no
        // media can still end up adding nothing.
        if (!m->containsImage() && m->media().empty()) continue;
        bool added = false;
        const std::string text = m->text();
        for (const auto& match : plainHttpLinks().allMatches(text)) {
            const std::string link = kit::utf16::substring(text, match.range());
            // Links that are not images are passed over, so the search goes on to the next link in
            // the text.
            if (!QMBRLegacyPhotoLinks::isImage(link)) continue;
            const std::string thumbnail = QMBRLegacyPhotoLinks::convertImageThumb(link);
            // The first image link decides, whether or not it gives a thumbnail.
            if (!thumbnail.empty()) {
                out.push_back({row, thumbnail, QMBRLegacyPhotoLinks::convertImage(link)});
                added = true;
            }
            break;
        }
        if (!added) {
            // Reached only when no link gave an item. A GIF comes before a video, and either needs
            // both its thumbnail and the video address; lacking one, the message falls back to one
            // item for each media entry.
            if (!m->gif_thumbnail().empty() && !m->video_url().empty()) {
                out.push_back({row, m->gif_thumbnail() + ":large", m->video_url()});
            } else if (!m->video_thumbnail().empty() && !m->video_url().empty()) {
                out.push_back({row, m->video_thumbnail() + ":large", m->video_url()});
            } else {
                for (const auto& entry : m->media()) out.push_back({row, entry + ":large", entry});
            }
        }
        // Checked after a whole row is added, so a row's pictures are never split. With 5 items
        // existing and rows of 2 each, the total goes to 7, then 9, and building stops with 4 new
        // items. A grid already above the limit still gains the first row that has media.
        if (existing + out.size() > kEnoughItems) break;
    }
    return out;
}

void QMBRProfileMediaGrid::addRows(std::vector<std::shared_ptr<QMBRStatus>> rows, std::function<void()> built) {
    std::weak_ptr<QMBRProfileMediaGrid> weak = shared_from_this();
    // Counted here, before the block is queued, because the background block must not touch
    // m_items.
    const size_t existing = m_items.size();
    kit::dispatch::async(
        [rows = std::move(rows), existing, weak, built = std::move(built)]() mutable {
            auto items = buildItems(rows, existing);
            kit::dispatch::toMain([weak, items = std::move(items), built = std::move(built)]() mutable {
                auto self = weak.lock();
                // If the grid is gone by now, the items are dropped and the callback is not run
                // either.
                if (!self) return;
                self->appendItems(std::move(items));
                if (built) built();
            });
        },
        kit::dispatch::Priority::Background);
}

void QMBRProfileMediaGrid::appendItems(std::vector<QMBRProfileMediaItem> items) {
    m_items.insert(m_items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

bool QMBRProfileMediaGrid::showsPlayButton(const QMBRProfileMediaItem& item) {
    auto own = item.status ? item.status->message() : nullptr;
    if (own && (!own->gif_thumbnail().empty() || !own->video_thumbnail().empty())) return true;
    return item.thumbnail.find("youtube") != std::string::npos;
}

std::shared_ptr<kit::CollectionViewCell> QMBRProfileMediaGrid::collectionViewCellForItemAtIndexPath(
    kit::CollectionView& cv, const kit::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<PXMosaicCollectionViewCell>(
        cv.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    // Also keeps the remainder below from dividing by zero.
    if (m_items.empty()) return cell;
    // Wraps a row past the end back into the list: with 8 items, row 10 shows item 2. Rows in
    // range are unchanged.
    const int64_t k = indexPath.row % int64_t(m_items.size());
    const auto& item = m_items[size_t(k)];
    cell->setTag(k);
    cell->setNeedsLayout();
    if (!item.thumbnail.empty()) {
        cell->playButton()->setAlpha(0);
        cell->activity()->startAnimating();
        // The picture stays invisible until its load succeeds, then appears at once from the cache
        // or fades in otherwise.
        cell->imageView()->setAlpha(0);
        std::weak_ptr<PXMosaicCollectionViewCell> weakCell = cell;
        const uint64_t generation = cell->generation();
        const bool play = showsPlayButton(item);
        PreviewImageCache::sharedInstance()->loadImage(
            item.thumbnail, [weakCell, generation, play](std::shared_ptr<kit::Image> image, bool fromCache) {
                auto c = weakCell.lock();
                // A cell reused during the load has moved on, say from generation 3 to 4. Leaving
                // before the spinner is stopped matters, as it may now belong to the newer load.
                if (!c || c->generation() != generation) return;
                c->activity()->stopAnimating();
                // A failed load leaves the picture empty.
                if (!image) return;
                c->imageView()->setImage(std::move(image));
                if (fromCache) {
                    c->imageView()->setAlpha(1);
                } else {
                    kit::View::animateWithDuration(0.3, [c] { c->imageView()->setAlpha(1); });
                }
                c->playButton()->setAlpha(play ? 0.8 : 0);
            });
    }
    // Recognizers are added once and stay with the cell through reuse. They read the tag when they
    // fire, not when they are made, so they act on the item the cell shows at that moment. Both
    // captures are weak, so the cell does not own itself through its own handlers.
    if (cell->gestureRecognizers().empty()) {
        std::weak_ptr<QMBRProfileMediaGrid> weak = shared_from_this();
        std::weak_ptr<PXMosaicCollectionViewCell> weakCell = cell;
        cell->addGestureRecognizer(kit::TapGestureRecognizer::make([weak, weakCell](kit::GestureRecognizer&) {
            auto self = weak.lock();
            auto c = weakCell.lock();
            if (self && c) self->tapItem(c->tag());
        }));
        auto press = kit::LongPressGestureRecognizer::make([weak, weakCell](kit::GestureRecognizer& r) {
            auto self = weak.lock();
            auto c = weakCell.lock();
            // Acting only on the start of the press keeps its later states from running the
            // handler again.
            if (self && c && r.state() == kit::GestureState::Began) self->longPressItem(c->tag());
        });
        press->setMinimumPressDuration(0.8);
        cell->addGestureRecognizer(press);
    }
    return cell;
}

void QMBRProfileMediaGrid::tapItem(int64_t index) {
    // The sign is tested before the cast, since a negative index would become a very large size_t.
    if (index < 0 || size_t(index) >= m_items.size() || !onTap) return;
    kit::ImageView* imageView = nullptr;
    for (const auto& cell : m_collectionView->visibleCells())
        if (cell->tag() == index) imageView = static_cast<PXMosaicCollectionViewCell&>(*cell).imageView().get();
    // Stands in when no visible cell has this tag, as the handler takes a reference. It lives only
    // until this function returns, so the handler must not keep its address.
    kit::ImageView fallback;
    onTap(m_items[size_t(index)], imageView ? *imageView : fallback);
}

void QMBRProfileMediaGrid::longPressItem(int64_t index) {
    if (index < 0 || size_t(index) >= m_items.size() || !onLongPress) return;
    onLongPress(m_items[size_t(index)]);
}
