/*
 * Builds the push settings table and keeps its stored values in step with the push server.
 * Switches and choosers write to the user defaults; each stored value reported while the screen is
 * visible leads through syncSettings to sendPreferences, and a chooser's result is caught on
 * return by comparing snapshots. Replies come back to the two delegate methods, which tell
 * requests apart by the client's flags and finish in endBusy. m_preferencesOut is the gate for the
 * whole flow: while it is set no second preferences request starts, and a successful reply sends
 * again if the settings have moved on since m_sentSnapshot.
 */
#include "settings/QMBRPushViewController.h"

#include "cells/QMBRMenu.h"
#include "services/CorvanaPushService.h"
#include "browser/KWEImageViewControllerIndicators.h"
#include "browser/QMBRBrowserUtils.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Url.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRHttpClientPool.h"
#include "settings/QMBRPushSleepViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
// Only the presence of the stored token counts; its content is not looked at.
bool hasToken() { return defaults().stringForKey("deviceToken").has_value(); }
const char* kServerError = "Sorry there was an error synchronising with the Corvana Push servers. Please try again later";

}  // namespace

QMBRPushViewController::QMBRPushViewController() { setTitle("Push Notifications"); }

// Needs a shared_ptr that already owns the controller, so it cannot be used from the constructor.
std::shared_ptr<QMBRPushViewController> QMBRPushViewController::self() {
    return std::static_pointer_cast<QMBRPushViewController>(shared_from_this());
}

// Flattens the settings into one string so that two moments can be compared with a plain !=. With
// pushMentionType stored as 1, the nine switches alternating from on, and soundNotify reading 0,
// it gives "1/set101010101/0". A setting missing from this string could change without being
// noticed by the resend and the return check.
std::string QMBRPushViewController::pushSettingsSnapshot() {
    // An unset mention type also reads as 0, so "absent" or "set" is added to keep a stored 0
    // apart from no value at all.
    std::string s = std::to_string(defaults().integerForKey("pushMentionType")) + "/" +
                    (defaults().objectForKey("pushMentionType").isNull() ? "absent" : "set");
    for (const char* key : {"pushDM", "pushRT", "pushFav", "pushFol", "pushList", "enablePush", "enablePushSound",
                            "enablePushAlert", "pushQuickReply"})
        s += defaults().boolForKey(key) ? "1" : "0";
    return s + "/" + std::to_string(defaults().integerForKey("soundNotify"));
}

void QMBRPushViewController::setupPrototypes() {
    // The groups are built once; a later call keeps the existing prototypes.
    if (!groups().empty()) return;
    // Titles and positions here are used elsewhere: tableViewDidSelectRowAtIndexPath matches rows
    // by exact title, while the footers and the "Last:" text go by section and row number.
    // Renaming or moving a row means changing those too.
    setGroups({
        G::groupWithCells({P::cellForTitle("Register for Push Notifications"),
                           P::cellForTitle("Un-register for Push Notifications")},
                          "Push Registration"),
        G::groupWithCells({P::cellForSelect("Mentions", {"None", "People You Follow", "All"}, "pushMentionType"),
                           P::cellForSwitch("Direct Messages", "pushDM"), P::cellForSwitch("Retweets", "pushRT"),
                           P::cellForSwitch("Likes", "pushFav"), P::cellForSwitch("Follows", "pushFol"),
                           P::cellForSwitch("Added to Lists", "pushList")},
                          "Notification Types"),
        G::groupWithCells({P::cellForSwitch("Badge alert", "enablePush"),
                           P::cellForSwitch("Sound alert", "enablePushSound"),
                           P::cellForSoundSelect("Alert sound",
                                                 {"Chirp", "Desktop default", "Short chirp", "Long chirp", "Ring", "Ding"},
                                                 {"notify", "default", "n2", "n3", "n4", "n5"}, "soundNotify"),
                           P::cellForSwitch("Text alert", "enablePushAlert"), P::cellForTitle("Sleep time"),
                           P::cellForSwitch("Quick reply", "pushQuickReply")},
                          "Notification Options"),
        G::groupWithCells({P::cellForTitle("Last Notification"), P::cellForTitle("Registration status"),
                           P::cellForTitle("Send me a test")},
                          "Notification Diagnostics"),
    });
}

void QMBRPushViewController::setupNavButtons() {
    // The controller owns the button and the button owns this handler, so a strong pointer here
    // would form a cycle and keep the screen alive.
    std::weak_ptr<QMBRPushViewController> weak = self();
    m_doneButton = kit::BarButtonItem::withTitle("Sync", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->doneButtonPushed();
    });
    // The busy state: a spinner in place of "Sync", white over a dark bar, grey over a light one.
    auto spinner = KWESpinnerView::make(QMBRColors::instance().themeIsDark() ? KWESpinnerView::Style::White
                                                                              : KWESpinnerView::Style::Gray);
    spinner->startAnimating();
    m_refreshingButton = kit::BarButtonItem::withCustomView(spinner);
    navigationItem().setRightBarButtonItem(m_doneButton);
}

// Takes an idle client from the pool for each request and makes this screen its delegate, so
// replies to different requests all arrive at the same two methods and have to be told apart
// there.
std::shared_ptr<QMBRExternalServicesClient> QMBRPushViewController::client() {
    auto c = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    c->setDelegate(self());
    return c;
}

void QMBRPushViewController::viewDidLoad() {
    // Asks for the last push date without marking the screen busy. Until the answer fills
    // m_returnDate, the "Last Notification" row keeps its plain title.
    if (QMBRAccount::sharedInstance().valid()) client()->retrieveLastPushDate(QMBRAccount::sharedInstance().screenName());
    UICTableViewController::viewDidLoad();
}

void QMBRPushViewController::viewDidAppear(bool animated) {
    UICTableViewController::viewDidAppear(animated);
    std::weak_ptr<QMBRPushViewController> weak = self();
    // The observer lives only between viewDidAppear and viewDidDisappear, so values stored while
    // another screen covers this one do not reach syncSettings through it.
    m_observer = kit::NotificationCenter::defaultCenter().addObserver(
        this, UICPrototypeTableCell::kValueStoredNotification, [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->syncSettings();
        });
    // A chooser pushed over the screen belongs to it: what was chosen there goes now.
    if (!m_snapshotOnLeave.empty() && pushSettingsSnapshot() != m_snapshotOnLeave) syncSettings();
    // Empty means that no departure is on record, as on the first appearance. A real snapshot
    // always holds slashes, so it can't be mistaken for that.
    m_snapshotOnLeave.clear();
}

void QMBRPushViewController::viewDidDisappear(bool animated) {
    UICTableViewController::viewDidDisappear(animated);
    m_observer = {};
    // Recorded as the observer goes, so the next viewDidAppear can detect what changed in between.
    // If the mention type goes from unset to 1 in a chooser, "0/absent..." becomes "1/set..." and
    // one sync follows.
    m_snapshotOnLeave = pushSettingsSnapshot();
}

void QMBRPushViewController::viewWillDisappear(bool animated) {
    UICTableViewController::viewWillDisappear(animated);
    QMBRConfiguration::instance().reload();
    defaults().synchronize();
}

std::string QMBRPushViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    switch (section) {
        case 0:
            return "Registering for Push Notifications will force a registration request for a push notification "
                   "token. If this is failing, try un-registering first and then re-registering.\n\nPlease click the "
                   "'Sync' button to force any changes to the Corvana Push servers";
        case 2:
            return "Quick reply on notifications allows you to reply to mentions, DMs, etc from the notification "
                   "directly. You may need to restart the App for this feature to take effect.";
        case 3:
            // Worked out on each call, so a token that arrives later shows up once the table asks
            // for its footers again.
            return hasToken() ? "Push Configured"
                              : "No push notification token received, try clicking 'register for push notifications' "
                                "above";
        default: return {};
    }
}

std::shared_ptr<kit::TableViewCell> QMBRPushViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                          const kit::IndexPath& path) {
    auto cell = UICTableViewController::tableViewCellForRowAtIndexPath(table, path);
    // Rows that are not select prototypes lose whatever accessory the base class gave them; select
    // rows keep theirs.
    if (auto select = std::dynamic_pointer_cast<UICPrototypeTableCellSelect>(prototypeAt(path)); !select)
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    // Section 3, row 0 is "Last Notification" in setupPrototypes. Its title is replaced only in
    // the cell, so selection still sees the original prototype title.
    if (path.section == 3 && path.row == 0 && !m_returnDate.empty()) cell->textLabel()->setText("Last: " + m_returnDate);
    return cell;
}

void QMBRPushViewController::alert(const std::string& title, const std::string& message) {
    auto a = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

void QMBRPushViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    auto prototype = prototypeAt(path);
    // A path without a prototype gives an empty title, which equals none of the titles added
    // below.
    const std::string title = prototype ? prototype->title() : std::string();
    const auto& account = QMBRAccount::sharedInstance();
    // Each row that does something, with what it does; chosen at once, so the actions may hold `this`.
    QMBRMenu rows;
    rows.add("Register for Push Notifications",
             [this, &account] {
                 // With a token and at least one of text, sound or badge switched on, the device
                 // counts as registered and only the server is updated. For example, a token with
                 // just the badge on makes textOrSound false but met true. A token with all three
                 // off, or no token, goes to registerForPush instead.
                 const bool textOrSound =
                     defaults().boolForKey("enablePushAlert") || defaults().boolForKey("enablePushSound");
                 const bool met = hasToken() && (textOrSound || defaults().boolForKey("enablePush"));
                 if (met) {
                     // Without a valid account there is no screen name to update, so the tap sends
                     // nothing and the screen does not become busy.
                     if (account.valid()) {
                         m_busy = true;
                         client()->updatePush("", account.screenName(), true);
                     }
                 } else if (auto push = CorvanaPushService::shared()) {
                     push->registerForPush();
                 }
             })
        .add("Sleep time",
             [this] {
                 if (auto* nav = navigationController())
                     nav->pushViewController(std::make_shared<QMBRPushSleepViewController>(), true);
             })
        .add("Un-register for Push Notifications",
             [] {
                 if (auto push = CorvanaPushService::shared()) push->unregisterForPush();
             })
        .add("Registration status",
             [this, &account] {
                 // Trailing slashes are cut from a configured base, however many there are,
                 // because the path appended below begins with its own.
                 std::string base = kit::deployment::value("corvana.pushApiBase", "https://api.corvana.com");
                 while (!base.empty() && base.back() == '/') base.pop_back();
                 // Both values are escaped so that characters such as & or = inside them cannot
                 // split the query.
                 QMBRBrowserUtils::openInternalBrowser(
                     base + "/lastpushipad.php?uid=" + kit::url::escapeComponent(account.screenName()) +
                         "&did=" + kit::url::escapeComponent(kit::DeviceInfo::current().identifierForVendor()),
                     *this);
             })
        .add("Send me a test", [this, &account] {
            m_busy = true;
            client()->testPush(account.screenName());
        });
    rows.choose(title);
}

// The one place that sets m_preferencesOut. Callers must have seen it false, or have just cleared
// it, before coming here. The snapshot is taken before the request goes out, so an edit made while
// waiting shows as a difference when the reply arrives.
void QMBRPushViewController::sendPreferences() {
    m_busy = true;
    m_preferencesOut = true;
    m_sentSnapshot = pushSettingsSnapshot();
    navigationItem().setRightBarButtonItem(m_refreshingButton);
    client()->updatePushPreferences(QMBRAccount::sharedInstance().screenName());
}

// The explicit form of syncSettings: it reports a missing token with an alert and shows an
// overlay, where the automatic path stays silent. The request itself is the same.
void QMBRPushViewController::doneButtonPushed() {
    defaults().synchronize();
    if (!hasToken()) {
        alert("Error", "Push notifications are not configured for Corvana on your device. Please enable them in the "
                       "system's notification settings");
        return;
    }
    // Made at the first use and then reused for later syncs.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText("Saving Push Settings...");
    if (auto v = view()) m_overlay->showInView(*v);
    if (m_preferencesOut) return;  // the reply sends again what changed
    sendPreferences();
}

void QMBRPushViewController::syncSettings() {
    // Comes before the token check so that a change is written out even on a device that cannot
    // send it yet.
    defaults().synchronize();
    if (!hasToken()) return;
    // One preferences request at a time: a change meanwhile goes after the reply.
    if (m_preferencesOut) return;
    sendPreferences();
}

// Common end of both reply methods: restores the "Sync" button and lets the overlay stay one more
// second. It has to run before any resend, since sendPreferences puts the spinner back and marks
// the screen busy again.
void QMBRPushViewController::endBusy() {
    m_busy = false;
    navigationItem().setRightBarButtonItem(m_doneButton);
    if (m_overlay) {
        std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
        // The timer holds the overlay weakly, so it does nothing if the overlay is gone when the
        // second is over.
        m_overlayHide = kit::RunLoop::main().after(1.0, [overlay] { if (auto o = overlay.lock()) o->hide(true); });
    }
}

void QMBRPushViewController::externalServicesClientSucceeded(QMBRExternalServicesClient& c) {
    // The preferences reply carries no mode flag.
    const bool preferences = m_preferencesOut && !c.Push() && !c.PushDM() && !c.PushHome() && !c.isTheme() &&
                             !c.TweetBlocker() && !c.FollowCost();
    // FollowCost together with Push marks the answer to the test request; TweetBlocker together
    // with Push marks the last-date answer, whose text arrives in translatedText.
    if (c.FollowCost() && c.Push()) {
        alert("Push", "A test notification has been sent and should appear at the top within a few seconds");
    } else if (c.TweetBlocker() && c.Push()) {
        m_returnDate = c.translatedText();
        tableView()->reloadData();
    }
    // Cleared before the resend below, which sets it again; the other order would leave a request
    // under way with the gate open.
    if (preferences) m_preferencesOut = false;
    endBusy();
    // Compares the present settings with those last sent. A switch turned off during the request
    // differs and causes one more round; one turned off and on again gives the same string and
    // sends nothing. Rounds repeat until a reply finds no difference.
    if (preferences && hasToken() && pushSettingsSnapshot() != m_sentSnapshot) sendPreferences();
}

void QMBRPushViewController::externalServicesClientFailed(QMBRExternalServicesClient& c) {
    // Uses the same flag test as the success path, so a failed request of another kind leaves the
    // gate closed for a preferences request still waiting. Nothing is resent from here, which
    // keeps an unreachable server from causing a chain of requests and alerts.
    if (m_preferencesOut && !c.Push() && !c.PushDM() && !c.PushHome() && !c.isTheme() && !c.TweetBlocker() &&
        !c.FollowCost())
        m_preferencesOut = false;
    endBusy();
    alert("Error", kServerError);
}
