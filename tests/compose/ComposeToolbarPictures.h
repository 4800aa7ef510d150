#pragma once
// What a compose toolbar tool shows: the picture on the button the bar placed for it, whether it has
// the outline of a given resource (the toolbar tints its pictures, so only alpha tells which file
// one came from), and the colour it was tinted.
#include <memory>
#include <string>

#include "compose/QMBRTweetPostViewController.h"
#include "kit/graphics/Image.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"

namespace corvana::testing {

inline std::shared_ptr<kit::Image> composeToolShown(QMBRTweetPostViewController& screen, const std::string& tool) {
    auto item = tool == "More" ? screen.moreBigButton() : screen.featureItem(tool);
    auto button = item ? std::dynamic_pointer_cast<kit::Button>(item->view()) : nullptr;
    return button ? button->currentImage() : nullptr;
}

inline bool composeToolSameShape(const std::shared_ptr<kit::Image>& shown, const std::shared_ptr<kit::Image>& file) {
    if (!shown || !file || shown->pixelWidth() != file->pixelWidth() || shown->pixelHeight() != file->pixelHeight())
        return false;
    for (int y = 0; y < file->pixelHeight(); ++y)
        for (int x = 0; x < file->pixelWidth(); ++x)
            if ((shown->pixelAt(x, y) >> 24) != (file->pixelAt(x, y) >> 24)) return false;
    return true;
}

// The ARGB of the picture's first fully opaque pixel; 0 when it has none.
inline uint32_t composeToolInk(const std::shared_ptr<kit::Image>& picture) {
    if (!picture) return 0;
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 0; x < picture->pixelWidth(); ++x)
            if ((picture->pixelAt(x, y) >> 24) == 0xff) return picture->pixelAt(x, y);
    return 0;
}

// Sets the system version for a test and puts the one before back.
class ComposeSystemVersion {
public:
    ComposeSystemVersion() : m_before(kit::DeviceInfo::current().systemVersion()) {}
    ~ComposeSystemVersion() { kit::DeviceInfo::current().setSystemVersion(m_before); }
    void set(const std::string& version) { kit::DeviceInfo::current().setSystemVersion(version); }

private:
    std::string m_before;
};

}  // namespace corvana::testing
