#pragma once
// What a list lays over its table when it has nothing to show: a picture, a title and a line of
// explanation. The scheduled-tweets list uses the mode "schedule"; the drafts list none.
#include <memory>
#include <string>

#include "kit/ui/ViewController.h"

namespace kit {
class ImageView;
class Label;
}  // namespace kit

class QMBRErrorViewController : public kit::ViewController {
public:
    static constexpr const char* kModeSchedule = "schedule";

    static std::shared_ptr<QMBRErrorViewController> make(std::string mode = {});

    const std::string& mode() const { return m_mode; }
    void setMode(std::string mode) { m_mode = std::move(mode); }
    std::shared_ptr<kit::ImageView> errorImage() const { return m_errorImage; }
    std::shared_ptr<kit::Label> errorTitle() const { return m_errorTitle; }
    std::shared_ptr<kit::Label> errorDetail() const { return m_errorDetail; }

    void viewDidLoad() override;

    // Lays the view of an empty-state screen in `mode` over `owner`'s view (once: a shown one is
    // kept); `hideEmptyState` takes it away. Returns the screen shown.
    static std::shared_ptr<QMBRErrorViewController> showOver(kit::ViewController& owner, const std::string& mode,
                                                             std::shared_ptr<QMBRErrorViewController> current);

private:
    std::string m_mode;
    std::shared_ptr<kit::ImageView> m_errorImage;
    std::shared_ptr<kit::Label> m_errorTitle;
    std::shared_ptr<kit::Label> m_errorDetail;
};
