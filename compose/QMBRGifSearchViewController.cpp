/*
 * Shows one scroll view as either a list of reaction titles or a grid of GIFs. Taps and typed
 * searches lead to request(), which empties m_results, leaves index mode and starts a session; its
 * completion fills m_results and rebuilds the cells. m_isIndex decides what a cell number refers
 * to, so it has to be set before reloadGrid() lays the cells out. The provider is read once in
 * init(), so a changed setting reaches only pickers made later.
 */
#include "compose/QMBRGifSearchViewController.h"

#include <cmath>

#include "cells/PreviewImageView.h"
#include "kit/graphics/Font.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ScrollView.h"
#include "model/QMBRColors.h"

std::shared_ptr<QMBRGifSearchViewController> QMBRGifSearchViewController::init() {
    // viewDidLoad(), request() and reloadGrid() call shared_from_this(), so the picker has to be
    // owned by a shared_ptr before its view loads.
    auto picker = std::make_shared<QMBRGifSearchViewController>();
    picker->m_gifProvider = QMBRGifSearch::currentProvider();
    return picker;
}

QMBRGifSearchViewController::~QMBRGifSearchViewController() {
    if (m_networkManager) m_networkManager->cancel();
}

void QMBRGifSearchViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // The controller owns the button that holds this closure. A strong pointer here would form a
    // cycle and keep the picker alive after it closes.
    std::weak_ptr<QMBRGifSearchViewController> weak =
        std::static_pointer_cast<QMBRGifSearchViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock()) self->doneButton();
    }));
    setTitle(m_gifProvider == QMBRGifSearch::Provider::Tenor ? "Tenor" : "GIPHY");
    const auto& colors = QMBRColors::instance();
    view()->setBackgroundColor(colors.themeIsDark() ? colors.scrollViewBackground() : kit::Color::whiteColor());
    const kit::Rect b = view()->bounds();
    m_searchBar = kit::TextField::make(kit::Rect(8, 6, b.width() - 16, 32));
    m_searchBar->setPlaceholder("Search for Gifs");
    m_searchBar->setReturnKeyType(kit::ReturnKeyType::Search);
    m_searchBar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchBar->setDelegate(std::static_pointer_cast<QMBRGifSearchViewController>(shared_from_this()));
    view()->addSubview(m_searchBar);
    // The search field covers y 6 to 38; with the same gap of 6 below it, the grid starts at 44.
    m_collectionView = kit::ScrollView::make(kit::Rect(0, 44, b.width(), b.height() - 44));
    m_collectionView->setBackgroundColor(kit::Color::clearColor());
    m_collectionView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    view()->addSubview(m_collectionView);
    // Comes last because reloadGrid() returns without doing anything until m_collectionView
    // exists.
    loadIndex();
}

void QMBRGifSearchViewController::viewWillAppear(bool animated) {
    // The cells have fixed frames and no resizing mask, so they are laid out again for the width
    // the view has now.
    reloadGrid();
    kit::ViewController::viewWillAppear(animated);
}

void QMBRGifSearchViewController::loadIndex() {
    m_isIndex = true;
    m_results.clear();
    reloadGrid();
}

void QMBRGifSearchViewController::loadTrending() { request(QMBRGifSearch::requestURL(m_gifProvider, true)); }

void QMBRGifSearchViewController::searchForGifs(const std::string& text) {
    request(QMBRGifSearch::requestURL(m_gifProvider, false, text));
}

void QMBRGifSearchViewController::request(const std::string& url) {
    // The old GIFs go before the request starts, so none of them can be tapped while the new
    // answer is on its way.
    m_results.clear();
    m_isIndex = false;
    reloadGrid();
    // Each request replaces the one before: only the newest answer fills the grid.
    if (m_networkManager) m_networkManager->cancel();
    // The reply arrives in pieces. The callbacks share these two buffers, which live as long as
    // the callbacks do and don't depend on the picker.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    std::weak_ptr<QMBRGifSearchViewController> weak =
        std::static_pointer_cast<QMBRGifSearchViewController>(shared_from_this());
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [weak, body, status](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_networkManager.reset();
        if (error || *status < 200 || *status > 299) {
            self->m_results.clear();
            self->reloadGrid();
            return;
        }
        // A reply that can't be parsed leaves the grid as it is, which is empty since the start of
        // request().
        if (auto items = QMBRGifSearch::parseReply(self->m_gifProvider, *body)) {
            self->m_results = std::move(*items);
            self->reloadGrid();
        }
    };
    kit::UrlRequest r;
    r.url = url;
    r.timeoutSeconds = 30;
    m_networkManager = kit::UrlSession::create(std::move(r), std::move(callbacks));
    m_networkManager->start();
}

void QMBRGifSearchViewController::reloadGrid() {
    if (!m_collectionView) return;
    // Walks over a copy, because removeFromSuperview() changes the list of subviews during the
    // loop.
    for (const auto& sub : std::vector<std::shared_ptr<kit::View>>(m_collectionView->subviews())) sub->removeFromSuperview();
    const double width = m_collectionView->bounds().width();
    std::weak_ptr<QMBRGifSearchViewController> weak =
        std::static_pointer_cast<QMBRGifSearchViewController>(shared_from_this());
    const size_t count = m_isIndex ? QMBRGifSearch::reactionIndex().size() : m_results.size();
    // Index: one column of titles. Results: two columns, every twelfth GIF across both.
    double y = 0;
    size_t column = 0;
    // Leaves a gap of 1 between the columns: a width of 320 gives two columns of 159, the right
    // one starting at 160.
    const double half = std::floor((width - 1) / 2);
    for (size_t p = 0; p < count; ++p) {
        kit::Rect frame;
        if (m_isIndex) {
            frame = kit::Rect(0, y, width, 44);
            y += 45;
        } else if (isBigCell(p)) {
            // Eleven small cells lie between two big ones, so the last stands alone on the left
            // and its row has not been added to y yet. Cell 0 moves y to 241, cells 1 to 10 fill
            // five rows up to 846, cell 11 sits at 846, and this step puts cell 12 at 967.
            if (column == 1) y += kCellSize + 1;
            column = 0;
            frame = kit::Rect(0, y, width, 2 * kCellSize);
            y += 2 * kCellSize + 1;
        } else {
            frame = kit::Rect(column == 0 ? 0 : half + 1, y, half, kCellSize);
            // y moves on only after the right cell, so both cells of a pair share one row.
            if (column == 1) y += kCellSize + 1;
            column = 1 - column;
        }
        auto cell = kit::Button::make(kit::ButtonType::Custom, frame);
        cell->setTag(int64_t(p));
        cell->setBackgroundColor(kit::Color::whiteColor());
        if (m_isIndex) {
            const std::string title = QMBRGifSearch::displayTitle(QMBRGifSearch::reactionIndex()[p]);
            cell->setAccessibilityLabel(title);
            auto label = kit::Label::make(kit::Rect(12, 0, width - 24, 44));
            label->setText(title);
            label->setFont(kit::Font::boldSystemFont(16));
            cell->addSubview(label);
        } else {
            cell->setAccessibilityLabel("GIF " + std::to_string(p + 1));
            auto image = kit::ImageView::make(nullptr, kit::Rect(0, 0, frame.width(), frame.height()));
            image->setContentMode(kit::ContentMode::ScaleAspectFill);
            image->setClipsToBounds(true);
            // The image covers the whole button, so it must not take the touches meant for the
            // button.
            image->setUserInteractionEnabled(false);
            cell->addSubview(image);
            if (auto loader = PreviewImageView::imageLoader(); loader && !m_results[p].smallGif.empty()) {
                // A reload can remove this cell before its picture arrives; the weak pointer then
                // makes the late answer do nothing.
                std::weak_ptr<kit::ImageView> weakImage = image;
                loader->loadImage(m_results[p].smallGif, [weakImage](std::shared_ptr<kit::Image> img, bool) {
                    if (auto iv = weakImage.lock()) iv->setImage(img);
                });
            }
        }
        cell->addTarget([weak, p](kit::Control&) { if (auto self = weak.lock()) self->selectImage(p); },
                        kit::ControlEventTouchUpInside);
        m_collectionView->addSubview(cell);
    }
    // Counts a last row that holds only a left cell. With two results y is 241 after the big cell
    // and becomes 362 here; otherwise the second GIF would lie below the content's end.
    if (column == 1) y += kCellSize + 1;
    m_collectionView->setContentSize(kit::Size(width, y));
}

// In index mode the first row loads the trending GIFs and the others search for their title: the
// field shows "Mic Drop" while "mic drop" is searched for. In results mode the tap picks a GIF and
// closes the picker. A position past the end is ignored.
void QMBRGifSearchViewController::selectImage(size_t t) {
    if (m_isIndex) {
        const auto& names = QMBRGifSearch::reactionIndex();
        if (t >= names.size()) return;
        m_isIndex = false;
        if (t == 0) return loadTrending();
        if (m_searchBar) m_searchBar->setText(QMBRGifSearch::displayTitle(names[t]));
        return searchForGifs(QMBRGifSearch::displayTitle(names[t], false));
    }
    if (t >= m_results.size()) return;
    // The address and the receiver are copied first, so the call after the dismissal does not
    // depend on the picker still being alive. The address is empty when the reply had no such
    // rendition.
    const std::string url = m_results[t].gif;
    auto receiver = m_postController;
    dismissViewControllerAnimated(true);
    if (receiver) receiver(url);
}

void QMBRGifSearchViewController::doneButton() { dismissViewControllerAnimated(true); }

bool QMBRGifSearchViewController::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    if (!field.text().empty()) searchForGifs(field.text());
    return true;
}
