#pragma once
// A row of titled segments, one selected. A tap on another segment selects it and sends
// ValueChanged; a momentary control selects nothing lasting but still sends the event. A segment
// may show a picture instead of its title; the picture is drawn as it is, centred at its own size.
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/ui/Control.h"

namespace kit {

class SegmentedControl : public Control {
public:
    static constexpr int64_t kNoSegment = -1;
    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles);
    static std::shared_ptr<SegmentedControl> make(std::vector<std::string> titles) {
        return std::make_shared<SegmentedControl>(std::move(titles));
    }

    size_t numberOfSegments() const { return m_titles.size(); }
    std::string titleForSegmentAtIndex(size_t i) const { return i < m_titles.size() ? m_titles[i] : std::string(); }
    void setTitleForSegmentAtIndex(std::string title, size_t i);
    void insertSegmentWithTitle(std::string title, size_t index);
    std::shared_ptr<Image> imageForSegmentAtIndex(size_t i) const { return i < m_images.size() ? m_images[i] : nullptr; }
    void setImageForSegmentAtIndex(std::shared_ptr<Image> image, size_t i);
    void removeAllSegments();
    int64_t selectedSegmentIndex() const { return m_selected; }
    // By code: no event.
    void setSelectedSegmentIndex(int64_t index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool m) { m_momentary = m; }
    void setEnabledForSegmentAtIndex(bool enabled, size_t i);
    bool isEnabledForSegmentAtIndex(size_t i) const;
    // The segment under a point of the bounds (segments share the width equally).
    int64_t segmentAtPoint(Point p) const;

    std::string debugDetail() const override;
    void drawRect(Context& context, Rect rect) override;

protected:
    void tapped(Point location) override;

private:
    std::vector<std::string> m_titles;
    std::vector<bool> m_enabled;
    std::vector<std::shared_ptr<Image>> m_images;  // one a segment; null where the title shows
    int64_t m_selected = kNoSegment;
    bool m_momentary = false;
};

}  // namespace kit
