/*
 * Edits the daily period in which push notifications sleep and sends it to the push server. The
 * switch and the two times live in the user defaults; tapping a time row presents the picker,
 * which hands its date back through pickerViewControllerDidDisappear. Nothing leaves the device
 * until Sync is pushed: doneButtonPushed then copies the settings into the current account's
 * database row and, if the device has a push token, starts the request. The client's success or
 * failure callback ends the progress overlay.
 */
#include "settings/QMBRPushSleepViewController.h"

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFonts.h"
#include "net/QMBRHttpClientPool.h"
#include "settings/UICTableViewCellSelect.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

kit::UserDefaults& pushSleepDefaults() { return kit::UserDefaults::standardUserDefaults(); }

// Gives nullopt while no date is stored, which the callers show as "Not set", write as an empty
// string or pass on as it is.
std::optional<kit::Date> storedTime(const char* key) { return pushSleepDefaults().objectForKey(key).getDate(); }

}  // namespace

QMBRPushSleepViewController::QMBRPushSleepViewController() { setTitle("Push Sleep Time"); }

// The seconds are written as a fixed 00, so a pick at 21:30:45 is stored as 21:30:00, followed by
// the zone offset. The fixed locale keeps the digits and layout independent of the user's region.
// Without a date the result is an empty string.
std::string QMBRPushSleepViewController::rowTime(const std::optional<kit::Date>& date) {
    return date ? kit::dateformat::format(*date, "yyyy-MM-dd HH:mm:00 Z", {}, "en_US_POSIX") : std::string();
}

void QMBRPushSleepViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForSwitch("Sleep period", "sleepEnable")}, "Push Notification Sleep Configuration"),
               G::groupWithCells({P::cellForTitle("Start time"), P::cellForTitle("End time")}, "Time")});
}

void QMBRPushSleepViewController::setupNavButtons() {
    std::weak_ptr<QMBRPushSleepViewController> weak = std::static_pointer_cast<QMBRPushSleepViewController>(shared_from_this());
    // The handler holds the controller weakly, since the controller owns the button through its
    // navigation item.
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle(
        "Sync", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->doneButtonPushed(); }));
}

std::string QMBRPushSleepViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Configuration" : "Time";
}

std::string QMBRPushSleepViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Please click the 'Sync' button to send any changes to the Corvana Push servers"
                        : "Time will be converted to UTC/GMT automatically. Please make sure your devices timezone is "
                          "correct";
}

std::shared_ptr<kit::TableViewCell> QMBRPushSleepViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                               const kit::IndexPath& p) {
    // The switch row is left to the base class; the time rows are built here because their detail
    // text comes from the stored dates.
    if (p.section == 0) return UICTableViewController::tableViewCellForRowAtIndexPath(table, p);
    auto cell = table.dequeueReusableCellWithIdentifier("pushSleepCell");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Value1, "pushSleepCell");
    UICSettingsLook::styleCell(*cell);
    cell->textLabel()->setHighlightedTextColor(kit::Color::whiteColor());
    cell->detailTextLabel()->setTextColor(UICSettingsLook::detailColor());
    cell->detailTextLabel()->setBackgroundColor(kit::Color::clearColor());
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
    const bool start = p.row == 0;
    cell->textLabel()->setText(start ? "Start time" : "End time");
    const auto time = storedTime(start ? "sleepStart" : "sleepEnd");
    // Shown on the 24-hour clock whatever the region, such as 21:30.
    cell->detailTextLabel()->setText(time ? kit::dateformat::format(*time, "HH:mm", {}, "en_US_POSIX") : "Not set");
    return cell;
}

void QMBRPushSleepViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    if (p.section == 0) {
        UICTableViewController::tableViewDidSelectRowAtIndexPath(table, p);
        return;
    }
    table.deselectRowAtIndexPath(p, true);
    auto picker = std::make_shared<QMBRPushSleepSelectViewController>();
    // Mode 0 is the start and 1 the end. pickerViewControllerDidDisappear turns the mode back into
    // a key, so both places must agree.
    picker->setMode(p.row == 0 ? 0 : 1);
    // The picker opens at the stored time, or at the current time when there is none.
    picker->setDate(storedTime(p.row == 0 ? "sleepStart" : "sleepEnd"));
    picker->setMyViewController(std::static_pointer_cast<QMBRPushSleepViewController>(shared_from_this()));
    auto nav = kit::NavigationController::initWithRootViewController(picker);
    if (auto* own = navigationController()) own->presentViewController(nav, true);
    else presentViewController(nav, true);
}

// Called by the picker on Done only. It saves to the defaults and goes no further; the account row
// and the server wait for Sync. Any mode other than 1 is stored as the start.
void QMBRPushSleepViewController::pickerViewControllerDidDisappear(kit::Date date, int32_t mode) {
    pushSleepDefaults().setObject(kit::Value(date), mode == 1 ? "sleepEnd" : "sleepStart");
    pushSleepDefaults().synchronize();
}

void QMBRPushSleepViewController::alert(const std::string& message) {
    auto a = kit::AlertController::make("Error", message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

// Works in a fixed order: defaults, account row, token check, request. Each later step can drop
// out without undoing the earlier ones.
void QMBRPushSleepViewController::doneButtonPushed() {
    pushSleepDefaults().synchronize();
    const bool enabled = pushSleepDefaults().boolForKey("sleepEnable");
    const auto start = storedTime("sleepStart"), end = storedTime("sleepEnd");
    // The row is written first; a database failure is quiet and the server is still told. With no
    // current account there is no row to write.
    const auto id = QMBRCurrentAccount::rowId();
    // Without an id the database is not even opened. A failed open or prepare skips the update in
    // the same quiet way.
    if (auto db = id ? kit::sqlite::Database::open(QMBRDatabase::path()) : std::nullopt) {
        if (auto st = db->prepare("UPDATE accounts SET sleep = ?, sleep_start = ?, sleep_end = ? WHERE id = ?")) {
            // The numbers follow the question marks in the statement: 1 to 3 are the new values, 4
            // selects the account. The switch is stored as the text "true" or "false".
            st->bind(1, enabled ? "true" : "false").bind(2, rowTime(start)).bind(3, rowTime(end));
            st->bind(4, *id);
            st->run();
        }
    }
    // Without a token no request is made, and the return comes before the overlay, which only a
    // client callback would hide. The defaults and the row stay saved.
    if (!pushSleepDefaults().stringForKey("deviceToken")) {
        alert("Push notifications are not configured for Corvana on your device. Please enable them in the system's "
              "notification settings");
        return;
    }
    // Made on the first Sync and reused afterwards with its text set again.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText("Synchronising Push Sleep Period...");
    if (auto v = view()) m_overlay->showInView(*v);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    // The delegate is set before the request starts, so the answer has somewhere to go.
    client->setDelegate(std::static_pointer_cast<QMBRPushSleepViewController>(shared_from_this()));
    client->updateSleep(enabled, start, end, QMBRAccount::sharedInstance().screenName());
}

// Leaves the overlay up for one more second, so a fast answer does not make it flash. The weak
// pointer means the pending call does nothing if the overlay has gone by then.
void QMBRPushSleepViewController::hideOverlaySoon() {
    std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
    m_overlayHide = kit::RunLoop::main().after(1.0, [overlay] { if (auto o = overlay.lock()) o->hide(true); });
}

// Success is shown only by the overlay going away; there is no message.
void QMBRPushSleepViewController::externalServicesClientSucceeded(QMBRExternalServicesClient&) { hideOverlaySoon(); }

void QMBRPushSleepViewController::externalServicesClientFailed(QMBRExternalServicesClient&) {
    hideOverlaySoon();
    alert("Sorry there was an error synchronising with the Corvana Push servers. Please try again later");
}

// Time picker.

void QMBRPushSleepSelectViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle("Set time");
    std::weak_ptr<QMBRPushSleepSelectViewController> weak =
        std::static_pointer_cast<QMBRPushSleepSelectViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle(
        "Done", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->scheduleButtonPushed(); }));
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(
        kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->cancelButtonPushed(); }));
    auto root = view();
    root->setBackgroundColor(kit::Color::whiteColor());
    auto hint = kit::Label::make(kit::Rect(10, 10, 300, 150), "Pick a time below and press the 'Done' button");
    hint->setNumberOfLines(0);
    hint->setTextAlignment(kit::TextAlignment::Center);
    const auto bold = QMBRFonts::sharedInstance().boldFontOfSize(20);
    // Falls back to the system's bold font when the app's own is not available.
    hint->setFont(bold ? *bold : kit::Font::boldSystemFont(20));
    hint->setTextColor(kit::Color::rgb8(50, 79, 133));
    root->addSubview(hint);
    m_datePickerView = kit::DatePicker::make();
    // Only the hour and minute matter: the server repeats the period every day.
    m_datePickerView->setDatePickerMode(kit::DatePicker::Mode::Time);
    m_datePickerView->setDate(m_date.value_or(kit::Date::now()));
    const auto size = m_datePickerView->frame().size;
    // Puts the picker at the bottom, 44 points above the edge: in a view 568 high with a picker
    // 216 high it starts at 308.
    m_datePickerView->setFrame(kit::Rect(0, root->bounds().height() - 44 - size.height, root->bounds().width(), size.height));
    // The flexible top margin keeps that distance from the bottom when the view changes height.
    m_datePickerView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    root->addSubview(m_datePickerView);
}

void QMBRPushSleepSelectViewController::scheduleButtonPushed() {
    // The date is handed over before the picker closes. If the settings screen no longer exists
    // the pick is dropped, and the picker still closes.
    if (auto owner = m_myViewController.lock()) owner->pickerViewControllerDidDisappear(m_datePickerView->date(), m_mode);
    dismissViewControllerAnimated(true);
}

// Hands nothing back, so the stored time stays as it was.
void QMBRPushSleepSelectViewController::cancelButtonPushed() { dismissViewControllerAnimated(true); }
