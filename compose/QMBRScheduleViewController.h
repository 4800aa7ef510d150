#pragma once
// The small screen where a tweet's posting moment is picked, in steps of 15 minutes, for the
// scheduling service. "Schedule" hands the moment to the compose screen as a UTC text and closes;
// a moment in the past is refused with an alert.
#include <memory>
#include <string>

#include "kit/foundation/Date.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/ViewController.h"

namespace kit {
class DatePicker;
class Label;
}  // namespace kit
class QMBRTweetPostViewController;

class QMBRScheduleViewController : public kit::ViewController {
public:
    static std::shared_ptr<QMBRScheduleViewController> make();

    void setPostViewController(std::weak_ptr<QMBRTweetPostViewController> screen) { m_postViewController = std::move(screen); }

    // "yyyy-MM-dd HH:mm:00" in UTC: the seconds are always written as 00.
    static std::string getUTCFormateDate(kit::Date date);
    // The picker at x 0 with its bottom 44 pt above the bottom of the screen's frame.
    kit::Rect pickerFrameWithSize(kit::Size size) const;

    void viewDidLoad() override;
    void createDatePicker();
    void scheduleButtonPushed();
    void cancelButtonPushed();

    std::shared_ptr<kit::DatePicker> datePickerView() const { return m_datePickerView; }
    std::shared_ptr<kit::Label> helpText() const { return m_helpText; }

private:
    std::shared_ptr<kit::DatePicker> m_datePickerView;
    std::shared_ptr<kit::Label> m_helpText;
    std::weak_ptr<QMBRTweetPostViewController> m_postViewController;
};
