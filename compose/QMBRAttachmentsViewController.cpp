/*
 * Shows a snapshot of the composer's attachments as a table of three sections and passes deletions
 * back. make copies the photos, the video sizes and the audio flag once, and the table reads only
 * these copies afterwards. Row numbers double as positions in the composer's queue, so a deletion
 * has to reach both sides for them to stay in step. The composer's side is held weakly: once it is
 * gone, rows can still be deleted but nothing is passed on.
 */
#include "compose/QMBRAttachmentsViewController.h"

#include <algorithm>
#include <cstdio>

#include "services/CorvanaScreenFactory.h"
#include "browser/KWEImageViewController.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

std::shared_ptr<QMBRAttachmentsViewController> QMBRAttachmentsViewController::make(std::weak_ptr<QMBRComposeAttach> attach) {
    auto s = std::make_shared<QMBRAttachmentsViewController>();
    s->m_attach = attach;
    // If the composer's side is already gone, the list simply starts empty.
    if (auto a = attach.lock()) {
        const auto& queued = *a->attachments();
        for (const auto& p : queued.photos()) s->m_photos.push_back(p.image);
        // Only the length is kept, so the clips' bytes are not copied for the list.
        for (const auto& v : queued.videoArray()) s->m_videoBytes.push_back(v->size());
        s->m_selectedAudio = queued.selectedAudio();
    }
    s->setTitle("Attachments");
    return s;
}

int64_t QMBRAttachmentsViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    if (section == 0) return int64_t(m_photos.size());
    if (section == 1) return int64_t(m_videoBytes.size());
    return m_selectedAudio ? 1 : 0;
}

std::shared_ptr<kit::TableViewCell> QMBRAttachmentsViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("ImageCell");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "ImageCell");
    char detail[96] = "";
    // Cells are reused across the sections, so one that last showed a photo must lose its picture
    // before it shows a clip. The detail text starts empty for the same reason, as the audio row
    // has none.
    cell->imageView()->setImage(nullptr);
    if (p.section == 0 && size_t(p.row) < m_photos.size()) {
        const auto& image = m_photos[size_t(p.row)];
        const kit::Size size = image ? image->size() : kit::Size();
        cell->textLabel()->setText("Image");
        std::snprintf(detail, sizeof detail, "Width:%.fpx Height:%.fpx", size.width, size.height);
        cell->imageView()->setImage(image);
        // A picture larger than the thumbnail fits inside 50 x 50 points.
        cell->imageView()->setContentMode(kit::ContentMode::ScaleAspectFit);
        // Each side is limited on its own: a 640 x 30 picture gets a 50 x 30 frame.
        cell->imageView()->setFrame(kit::Rect(cell->imageView()->frame().origin.x, cell->imageView()->frame().origin.y,
                                              std::min(50.0, size.width), std::min(50.0, size.height)));
    } else if (p.section == 1 && size_t(p.row) < m_videoBytes.size()) {
        cell->textLabel()->setText("Video Clip");
        std::snprintf(detail, sizeof detail, "%.f bytes", double(m_videoBytes[size_t(p.row)]));
    } else {
        cell->textLabel()->setText("Audio Clip");
    }
    cell->detailTextLabel()->setText(detail);
    return cell;
}

void QMBRAttachmentsViewController::deleteRowAtIndexPath(const kit::IndexPath& p) {
    auto attach = m_attach.lock();
    // A negative row turns into a huge size_t, fails the range checks like any row past the end,
    // and leaves through the final else with nothing changed.
    const size_t row = size_t(p.row);
    if (p.section == 0 && row < m_photos.size()) {
        m_photos.erase(m_photos.begin() + std::ptrdiff_t(row));
        if (attach) attach->removeThumbnailAtIndex(row);
    } else if (p.section == 1 && row < m_videoBytes.size()) {
        m_videoBytes.erase(m_videoBytes.begin() + std::ptrdiff_t(row));
        if (attach) attach->removeVideoAtIndex(row);
    } else if (p.section == 2 && m_selectedAudio) {
        m_selectedAudio = false;
        if (attach) attach->removeAudio();
    } else {
        return;
    }
    if (isViewLoaded()) tableView()->reloadData();
    if (m_photos.empty() && m_videoBytes.empty() && !m_selectedAudio) {
        // viewAttachments presents the list inside a navigation controller, so that container is
        // what has to be dismissed; the list itself is used only when it has none.
        auto* nav = navigationController();
        kit::ViewController& shown = nav ? static_cast<kit::ViewController&>(*nav) : *this;
        if (shown.presentingViewController()) shown.dismissViewControllerAnimated(true);
    }
}

void QMBRAttachmentsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    if (p.section != 0 || size_t(p.row) >= m_photos.size()) return;
    auto info = std::make_shared<KWEImageInfo>();
    info->image = m_photos[size_t(p.row)];
    // A row without a cell at this moment still opens its picture, just without a view for the
    // viewer to refer to.
    if (auto cell = table.cellForRowAtIndexPath(p)) {
        info->referenceView = cell->imageView();
        info->referenceRect = cell->imageView()->bounds();
        info->referenceContentMode = kit::ContentMode::ScaleAspectFit;
    }
    CorvanaScreenFactory::present(*this, "viewer", kit::Value(kit::Value::Dictionary{{"info", kit::Value::object(info)}}));
}
