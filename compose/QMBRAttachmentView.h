#pragma once
// The thumbnail strip under the compose toolbar: one slot a quarter of its width for each queued
// photo, then an add button in the next free slot (not with four photos, not with a GIF). A tap on
// a thumbnail offers its menu; a tap on the add button opens the photo library.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/View.h"

namespace kit {
class Image;
}

class QMBRAttachmentView final : public kit::View {
public:
    static constexpr int64_t kAddButtonTag = 1234;
    static constexpr double kHeight = 100;

    explicit QMBRAttachmentView(kit::Rect frame) : kit::View(frame) {}
    static std::shared_ptr<QMBRAttachmentView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "QMBRAttachmentView"; }

    // The photos to show, in queue order.
    void setPhotos(std::vector<std::shared_ptr<kit::Image>> photos) { m_photos = std::move(photos); }
    bool containsGif() const { return m_containsGif; }
    void setContainsGif(bool v) { m_containsGif = v; }
    void setOnThumbnail(std::function<void(size_t index)> f) { m_onThumbnail = std::move(f); }
    void setOnAdd(std::function<void()> f) { m_onAdd = std::move(f); }

    // Rebuilds the thumbnails and the add button from the photos.
    void drawThumbnails(bool animate = true);
    // The width of one slot.
    double slotWidth() const;
    void layoutSubviews() override;

private:
    kit::Rect slotFrame(size_t index) const;
    std::vector<std::shared_ptr<kit::Image>> m_photos;
    bool m_containsGif = false;
    double m_drawnWidth = 0;
    std::function<void(size_t)> m_onThumbnail;
    std::function<void()> m_onAdd;
};
