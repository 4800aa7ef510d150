/*
 * Lets the user pick a moment and passes it to the compose screen as text. Loading the view lays
 * out the help text and the date picker; "Schedule" then checks the picked moment, hands it over
 * and closes, while "Cancel" closes with nothing handed over. The compose screen is held weakly
 * and has to be set before "Schedule" is pressed, or the moment reaches nobody.
 */
#include "compose/QMBRScheduleViewController.h"

#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/DateFormat.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/Label.h"
#include "model/QMBRFonts.h"

std::shared_ptr<QMBRScheduleViewController> QMBRScheduleViewController::make() {
    return std::make_shared<QMBRScheduleViewController>();
}

// The change to UTC can move the day as well as the hour: 23:30:42 on 1 March, five hours behind
// UTC, becomes 04:30:00 on 2 March.
std::string QMBRScheduleViewController::getUTCFormateDate(kit::Date date) {
    return kit::dateformat::format(date, "yyyy-MM-dd HH:mm:00", "UTC");
}

// In a view 568 high, a picker 216 high gets y = 568 - 44 - 216 = 308. Before the view has loaded
// its height counts as 0, and y comes out negative.
kit::Rect QMBRScheduleViewController::pickerFrameWithSize(kit::Size size) const {
    auto v = viewIfLoaded();
    const double bottom = v ? v->bounds().size.height : 0;
    return kit::Rect(0, bottom - 44 - size.height, size.width, size.height);
}

void QMBRScheduleViewController::viewDidLoad() {
    setTitle("Schedule Tweet");
    auto v = view();
    v->setBackgroundColor(kit::Color::whiteColor());
    std::weak_ptr<QMBRScheduleViewController> weak =
        std::static_pointer_cast<QMBRScheduleViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Schedule", kit::BarButtonItemStyle::Done, [weak](auto&) {
            if (auto self = weak.lock()) self->scheduleButtonPushed();
        }));
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock()) self->cancelButtonPushed();
    }));

    m_helpText = kit::Label::make(kit::Rect(10, 74, v->bounds().size.width - 20, 150),
                                  "Pick a 15 minute interval for your Tweet and we'll try to post it for you within "
                                  "those 15 minutes. Any images/video you attach will be uploaded immediately");
    m_helpText->setFont(QMBRFonts::sharedInstance().fontOfSize(20).value_or(kit::Font::systemFont(20)));
    m_helpText->setTextColor(kit::Color::blackColor());
    m_helpText->setBackgroundColor(kit::Color::clearColor());
    m_helpText->setTextAlignment(kit::TextAlignment::Center);
    m_helpText->setNumberOfLines(0);
    m_helpText->setUserInteractionEnabled(false);
    m_helpText->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    v->addSubview(m_helpText);
    createDatePicker();
}

void QMBRScheduleViewController::createDatePicker() {
    m_datePickerView = kit::DatePicker::make();
    m_datePickerView->setMinuteInterval(15);
    const kit::Date now = kit::Date::now();
    m_datePickerView->setDate(now);
    m_datePickerView->setMinimumDate(now);
    // Only the fitted height is kept, since the width is taken from the screen. The flexible top
    // margin holds the distance to the bottom edge when the view is resized.
    kit::Size size = m_datePickerView->sizeThatFits({});
    size.width = view()->bounds().size.width;
    m_datePickerView->setFrame(pickerFrameWithSize(size));
    m_datePickerView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    view()->addSubview(m_datePickerView);
}

void QMBRScheduleViewController::scheduleButtonPushed() {
    const kit::Date picked = m_datePickerView->date();
    // The picker's minimum date was fixed when it was made, so on a screen left open the picked
    // moment may have passed since.
    if (picked < kit::Date::now()) {
        auto alert = kit::AlertController::make("Schedule Error", "Please select a time and date in the future",
                                                kit::AlertControllerStyle::Alert);
        alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    // Despite the name of the method called, this runs before the dismissal starts.
    if (auto compose = m_postViewController.lock()) compose->scheduleViewControllerDidDisappear(getUTCFormateDate(picked));
    dismissViewControllerAnimated(true);
}

void QMBRScheduleViewController::cancelButtonPushed() { dismissViewControllerAnimated(true); }
