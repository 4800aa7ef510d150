/*
 * Builds a mosaic of media tiles from tweets and opens what a tile stands for when it is tapped or
 * held. Rows come either from a source timeline, read once when the view loads, or from requests
 * whose inserted rows come back through the timeline delegate; both paths go through buildItems
 * into m_items. That list is the shared state: the layout, the cells and both press handlers look
 * items up in it by index, so it is only appended to. Scrolling past the end of the content asks
 * for older rows, with m_isLoading holding back a second request meanwhile.
 */
#include "browser/QMBRUserPhotosGridViewController.h"

#include <algorithm>

#include "services/CorvanaScreenFactory.h"
#include "browser/KWEImageViewController.h"
#include "browser/QMBRBrowserUtils.h"
#include "cells/PreviewImageCache.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "people/QMBRProfileMediaGrid.h"

namespace {

constexpr double kStatusBarHeight = 20;

const kit::Regex& plainHttpLinks() {
    static const kit::Regex re = *kit::Regex::compile("http:\\/\\/[^[:space:]]+");
    return re;
}

// Gives the message whose media count for a row: the retweeted one when the row is a retweet and
// carries it, else the row's own. Null when the row or its message is missing, so callers must
// check.
std::shared_ptr<QMBRMessage> shownMessage(const std::shared_ptr<QMBRStatus>& row) {
    if (!row || !row->message()) return nullptr;
    const auto& own = row->message();
    return !own->rtStatusId().empty() && own->rt() ? own->rt() : own;
}

}  // namespace

// The grid must already be owned by a shared_ptr here, because it passes itself to the timeline as
// its delegate. That rules out doing this work in the constructor.
std::shared_ptr<QMBRUserPhotosGridViewController> QMBRUserPhotosGridViewController::init() {
    auto grid = std::make_shared<QMBRUserPhotosGridViewController>();
    grid->m_timeline = QMBRTimeline::initWithDelegate(grid, "");
    grid->setHidesBottomBarWhenPushed(true);
    return grid;
}

std::shared_ptr<QMBRUserPhotosGridViewController> QMBRUserPhotosGridViewController::self() {
    return std::static_pointer_cast<QMBRUserPhotosGridViewController>(shared_from_this());
}

// ---- Items

std::vector<QMBRMediaGridItem> QMBRUserPhotosGridViewController::buildItems(
    const std::vector<std::shared_ptr<QMBRStatus>>& rows) {
    std::vector<QMBRMediaGridItem> out;
    for (const auto& row : rows) {
        auto m = shownMessage(row);
        // A row with neither an image flag nor attached media adds no tile, so item indexes do not
        // match row indexes.
        if (!m || (!m->containsImage() && m->media().empty())) continue;
        const std::string text = m->text();
        std::string link;
        // The first link accepted as a grid image wins and the rest are ignored, so a row yields
        // at most one tile this way.
        for (const auto& match : plainHttpLinks().allMatches(text)) {
            std::string candidate = kit::utf16::substring(text, match.range());
            if (QMBRBrowserUtils::isImageForGrid(candidate)) {
                link = std::move(candidate);
                break;
            }
        }
        // The order of the branches decides what a mixed tweet shows: with both an accepted link
        // and attached photos, only the link's picture becomes a tile.
        if (!link.empty()) {
            out.push_back({row, QMBRBrowserUtils::convertImageThumb(link), QMBRBrowserUtils::convertImage(link)});
        } else if (!m->gif_thumbnail().empty() && !m->video_url().empty()) {
            out.push_back({row, m->gif_thumbnail() + ":large", m->video_url()});
        } else if (!m->video_thumbnail().empty() && !m->video_url().empty()) {
            out.push_back({row, m->video_thumbnail() + ":large", m->video_url()});
        } else {
            // One tile per attachment, all sharing the row: three photos give three items. The
            // tile loads the ":large" address, while a tap opens the plain one. Empty media adds
            // nothing.
            for (const auto& media : m->media()) out.push_back({row, media + ":large", media});
        }
    }
    return out;
}

// The row's message is checked first, so every item of a row with a GIF or video thumbnail counts
// as moving. The thumbnail's address is the fallback that catches YouTube links.
bool QMBRUserPhotosGridViewController::isMovingPicture(const QMBRMediaGridItem& item) {
    auto m = shownMessage(item.status);
    if (m && (!m->gif_thumbnail().empty() || !m->video_thumbnail().empty())) return true;
    return item.thumbnail.find("youtube") != std::string::npos;
}

// The index counts all items, moving ones included. Items 0, 12 and 24 are big unless they move:
// if item 12 is a video it is wide, and the next big tile is 24, not 13.
QMBRMediaGridLayout::Tile QMBRUserPhotosGridViewController::tileForItem(const QMBRMediaGridItem& item, int64_t index) {
    if (isMovingPicture(item)) return QMBRMediaGridLayout::Tile::Wide;
    return index % 12 == 0 ? QMBRMediaGridLayout::Tile::Big : QMBRMediaGridLayout::Tile::Small;
}

void QMBRUserPhotosGridViewController::appendItems(const Rows& rows) {
    auto items = buildItems(rows);
    m_items.insert(m_items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// ---- The screen

void QMBRUserPhotosGridViewController::viewDidLoad() {
    // The closures below hold the grid weakly. The grid owns its layout, and a strong capture
    // there would keep both alive forever.
    std::weak_ptr<QMBRUserPhotosGridViewController> weak = self();
    if (m_isModal) {
        navigationItem().setLeftBarButtonItem(
            kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done, [weak](kit::BarButtonItem&) {
                if (auto s = weak.lock()) s->dismissViewControllerAnimated(true);
            }));
    }
    const auto& colors = QMBRColors::instance();
    view()->setBackgroundColor(colors.themeIsDark() ? colors.scrollViewBackground() : kit::Color::whiteColor());
    insertNowloadingViewIfNeeds();
    // Source rows are copied into items at once, so no request is made and the spinner goes away
    // immediately. Otherwise the first page is requested with an empty id and the spinner stays.
    if (m_source) {
        appendItems(m_source->timeline());
        removeNowloadingView();
        setTitle("Media Timeline");
    } else {
        timelineRequestForPageSince_id(*m_timeline, 1, "");
        setTitle("Recent Media");
    }
    m_layout = std::make_shared<QMBRMediaGridLayout>();
    m_layout->tileForItem = [weak](int64_t i) {
        auto s = weak.lock();
        // Falls back to a small tile for an index outside m_items rather than reading past its
        // end.
        if (!s || i < 0 || size_t(i) >= s->m_items.size()) return QMBRMediaGridLayout::Tile::Small;
        return tileForItem(s->m_items[size_t(i)], i);
    };
    // While the grid first shows, its first row starts below the bars that lie over it. On a window
    // whose navigation bar already ends above the grid, that is nothing.
    m_layout->topInset = [weak] {
        auto s = weak.lock();
        if (!s || !s->m_firstLoad) return 0.0;
        auto* nav = s->navigationController();
        if (!nav || !s->view()->window() || nav->isNavigationBarHidden())
            return kStatusBarHeight + kit::NavigationBar::kHeight;
        // Both edges are converted to the same space before they are compared. A bar ending at 64
        // over a grid starting at 0 gives an inset of 64; a grid starting at 64 gives 0, and max
        // keeps the result from going negative.
        const auto bar = nav->navigationBar();
        const double barBottom = bar->convertRectToView(bar->bounds(), nullptr).maxY();
        const double gridTop = s->view()->convertPointToView({0, 0}, nullptr).y;
        return std::max(0.0, barBottom - gridTop);
    };
    m_collectionView = kit::CollectionView::make(view()->bounds(), m_layout);
    m_collectionView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_collectionView->setBackgroundColor(kit::Color::clearColor());
    m_collectionView->setDataSource(weak);
    m_collectionView->setDelegate(weak);
    m_collectionView->registerCell(kCellIdentifier,
                                   [] { return PXMosaicCollectionViewCell::make(kCellIdentifier); });
    view()->addSubview(m_collectionView);
    // The spinner was added before the collection view, which would otherwise cover it.
    if (m_nowloadingView) view()->bringSubviewToFront(*m_nowloadingView);
}

void QMBRUserPhotosGridViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // The bar takes the theme's look wherever the grid is shown: a navigation controller of its own
    // starts with the platform's light bar.
    if (auto* nav = navigationController(); nav && nav->navigationBar()) QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
    if (!m_timeline) m_timeline = QMBRTimeline::initWithDelegate(self(), "");
    // Reloads on each appearance, which also makes the layout's answers current after m_firstLoad
    // has changed.
    if (m_collectionView) m_collectionView->reloadData();
    updateTitle();
}

void QMBRUserPhotosGridViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // From here on the layout's topInset answers 0, so the space below the bars is granted only
    // until the grid is first left.
    m_firstLoad = false;
}

// The source takes precedence, then the single name, then the list: names "a" and "b" give "@a +
// @b". With none of them set, the title from viewDidLoad stays.
void QMBRUserPhotosGridViewController::updateTitle() {
    if (m_source) {
        setTitle("Media Timeline");
    } else if (!m_screenName.empty()) {
        setTitle("@" + m_screenName);
    } else if (!m_screenNames.empty()) {
        std::string title;
        for (const auto& name : m_screenNames) title += (title.empty() ? "@" : " + @") + name;
        setTitle(title);
    }
}

void QMBRUserPhotosGridViewController::insertNowloadingViewIfNeeds() {
    // Does nothing when a spinner is already up or the timeline already holds rows to show.
    if (m_nowloadingView || (m_timeline && m_timeline->count() > 0)) return;
    m_nowloadingView = kit::ActivityIndicatorView::make(
        QMBRColors::instance().themeIsDark() ? kit::ActivityIndicatorView::Style::White : kit::ActivityIndicatorView::Style::Gray);
    // Subtracting 10, half the spinner's side of 20, centres it on the screen: a width of 320 puts
    // its left edge at 150.
    m_nowloadingView->setFrame(kit::Rect(QMBRConfiguration::getScreenWidth() / 2 - 10,
                                         QMBRConfiguration::getScreenHeight() / 2 - 10, 20, 20));
    m_nowloadingView->startAnimating();
    view()->addSubview(m_nowloadingView);
}

void QMBRUserPhotosGridViewController::removeNowloadingView() {
    if (!m_nowloadingView) return;
    m_nowloadingView->removeFromSuperview();
    m_nowloadingView.reset();
}

// ---- Pages

void QMBRUserPhotosGridViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                      const std::string& sinceId) {
    if (m_source) return;  // a timeline screen's media never grow
    // Set before the request goes out, because scrollViewDidScroll can run many times during one
    // drag and tests this flag.
    m_isLoading = true;
    // A single name takes precedence over the list. With neither set, the photo request still goes
    // out, with an empty name.
    if (!m_screenName.empty() || m_screenNames.empty()) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        if (!client) return;
        // The timeline, not the grid, is the client's delegate; the grid receives the inserted
        // rows from it afterwards.
        client->setDelegate(t.shared_from_this());
        client->getUserPhotoTimelineWithScreenName(m_screenName, page, sinceId);
        return;
    }
    // Each name gets a request on its own client, and a name without a free client is passed over.
    // These are whole user timelines, so buildItems does the work of dropping rows without media.
    for (const auto& name : m_screenNames) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        if (!client) continue;
        client->setDelegate(t.shared_from_this());
        client->getUserTimelineWithScreenName(name, page, sinceId);
    }
}

void QMBRUserPhotosGridViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline&, const Client&,
                                                                               const Rows& inserted) {
    m_isLoading = false;
    // Only the newly inserted rows are converted and added at the end, so the indexes of existing
    // tiles stay valid.
    appendItems(inserted);
    removeNowloadingView();
    // The request starts in viewDidLoad before the collection view is created, hence the null
    // check.
    if (m_collectionView) m_collectionView->reloadData();
}

void QMBRUserPhotosGridViewController::scrollViewDidScroll(kit::ScrollView& sv) {
    if (m_source || !m_timeline) return;
    const double contentHeight = sv.contentSize().height;
    // The strip lies just below the content. With a content height of 1000 it spans 1000 to 1040:
    // a view 500 high meets it at offset 520, showing 520 to 1020, but not at offset 400.
    const kit::Rect strip(0, contentHeight, sv.bounds().width(), kPagingStrip);
    // The count test also protects rows.back() below, which must not be called on an empty list.
    if (contentHeight <= 0 || m_isLoading || m_timeline->count() == 0 || !sv.bounds().intersects(strip)) return;
    const auto& rows = m_timeline->timeline();
    const auto oldest = rows.back() && rows.back()->message() ? rows.back()->message()->statusId() : std::string();
    // The page is 2 every time; what moves on is the id of the last row held, which is empty if
    // that row has no message.
    timelineRequestForPageSince_id(*m_timeline, 2, oldest);
}

// ---- Tiles

std::shared_ptr<kit::CollectionViewCell> QMBRUserPhotosGridViewController::collectionViewCellForItemAtIndexPath(
    kit::CollectionView& cv, const kit::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<PXMosaicCollectionViewCell>(
        cv.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    if (!cell || indexPath.row < 0 || size_t(indexPath.row) >= m_items.size()) return cell;
    const auto& item = m_items[size_t(indexPath.row)];
    cell->setBackgroundColor(kit::Color::whiteColor());
    // The tag carries the tile's current index to the gesture closures, so it must be set again on
    // each reuse.
    cell->setTag(indexPath.row);
    cell->setNeedsLayout();
    cell->playButton()->setAlpha(0);
    if (!item.thumbnail.empty()) {
        cell->imageView()->setAlpha(0);
        cell->activity()->startAnimating();
        std::weak_ptr<PXMosaicCollectionViewCell> weakCell = cell;
        // A cell may be reused for another tile before its image arrives. The generation noted
        // here is compared in the callback, and a late answer for the earlier tile is dropped.
        const uint64_t generation = cell->generation();
        const bool play = isMovingPicture(item);
        PreviewImageCache::sharedInstance()->loadImage(
            item.thumbnail, [weakCell, generation, play](std::shared_ptr<kit::Image> image, bool fromCache) {
                auto c = weakCell.lock();
                if (!c || c->generation() != generation) return;
                c->activity()->stopAnimating();
                c->playButton()->setAlpha(play ? 0.8 : 0);
                // A thumbnail that fails leaves the tile empty.
                if (image) c->imageView()->setImage(std::move(image));
                // A cached image appears at once, while a newly loaded one fades in over 0.3
                // seconds.
                if (fromCache) {
                    c->imageView()->setAlpha(1);
                } else {
                    kit::View::animateWithDuration(0.3, [c] { c->imageView()->setAlpha(1); });
                }
            });
    }
    // Recognizers are added once per cell and survive reuse; adding them on every pass would make
    // one tap fire several times. They read the tag when fired, so they act on the tile the cell
    // shows then.
    if (cell->gestureRecognizers().empty()) {
        std::weak_ptr<QMBRUserPhotosGridViewController> weak = self();
        std::weak_ptr<PXMosaicCollectionViewCell> weakCell = cell;
        cell->addGestureRecognizer(kit::TapGestureRecognizer::make([weak, weakCell](kit::GestureRecognizer&) {
            auto s = weak.lock();
            auto c = weakCell.lock();
            if (s && c) s->singlePressImage(c->tag());
        }));
        auto press = kit::LongPressGestureRecognizer::make([weak, weakCell](kit::GestureRecognizer& r) {
            auto s = weak.lock();
            auto c = weakCell.lock();
            // A long press also reports later states such as Ended; acting on Began alone pushes
            // the detail screen once.
            if (s && c && r.state() == kit::GestureState::Began) s->longPressImage(c->tag());
        });
        press->setMinimumPressDuration(0.8);
        cell->addGestureRecognizer(press);
    }
    return cell;
}

void QMBRUserPhotosGridViewController::singlePressImage(int64_t index) {
    if (index < 0 || size_t(index) >= m_items.size()) return;
    const QMBRMediaGridItem item = m_items[size_t(index)];
    // Lower case is used only for the comparison; the address is opened as it was, since the case
    // of a video id matters. This test precedes the video one, so such a link leaves the app.
    if (kit::text::lowercase(item.url).find(QMBRBrowserUtils::youTubeShortPrefix()) != std::string::npos) {
        kit::dispatch::toMain([url = item.url] { kit::Application::sharedApplication().openURL(url); });
        return;
    }
    auto m = shownMessage(item.status);
    if (m && (!m->gif_thumbnail().empty() || !m->video_thumbnail().empty())) {
        CorvanaScreenFactory::present(*this, "video", kit::Value(kit::Value::Dictionary{{"url", m->video_url()}, {"repeat", true}}));
        return;
    }
    KWEImageInfo info;
    info.imageURL = item.url;
    std::shared_ptr<PXMosaicCollectionViewCell> tile;
    if (m_collectionView)
        tile = std::static_pointer_cast<PXMosaicCollectionViewCell>(m_collectionView->cellForItemAtIndexPath({0, index}));
    // There may be no cell for the tile, for instance when it is scrolled out of sight. The viewer
    // then opens without a reference frame or placeholder.
    if (tile) {
        const auto& imageView = tile->imageView();
        info.referenceRect = imageView->frame();
        info.referenceView = imageView->superview();
        info.referenceContentMode = imageView->contentMode();
        info.referenceCornerRadius = imageView->cornerRadius();
        info.placeholderImage = imageView->image();
    }
    auto viewer = KWEImageViewController::initWithImageInfo(
        std::move(info), KWEImageViewController::ModeImage,
        KWEImageViewController::BackgroundScaled | KWEImageViewController::BackgroundBlurred);
    viewer->setInteractions(QMBRBrowserUtils::viewerSharing());
    viewer->showFromViewController(*this, 0);
}

void QMBRUserPhotosGridViewController::longPressImage(int64_t index) {
    if (index < 0 || size_t(index) >= m_items.size() || !m_items[size_t(index)].status) return;
    // Takes the row's own message instead of shownMessage, because the detail screen is given both
    // the retweet's data and the retweeted message.
    const auto& m = m_items[size_t(index)].status->message();
    if (!m) return;
    kit::Value::Dictionary params;
    if (!m->rtStatusId().empty()) {
        params["tweet_id"] = m->statusId();
        params["message"] = kit::Value::object(m->rt() ? m->rt() : m);
        params["rt_screen_name"] = m->screenName();
        // Passed only when the signed-in account made the retweet, in which case this is that
        // account's own retweet id.
        if (m->screenName() == QMBRAccount::sharedInstance().screenName()) params["rt_tweet_id"] = m->statusId();
    } else {
        params["message"] = kit::Value::object(m);
    }
    CorvanaScreenFactory::push(*this, "detail", kit::Value(std::move(params)));
}
