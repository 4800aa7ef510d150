// Mute and unmute, the block menu (block, muffle, retweets, spam report) and the user colour
// groups of the profile screen.
#include <cmath>

#include "services/CorvanaFiltersService.h"
#include "cells/QMBRMenu.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "people/QMBRUserViewController.h"
#include "people/QMBRUserViewControllerRequests.h"

using profileRequests::Purpose;

namespace {

// Opens a new connection for each piece of work, so the background delete and the insert in
// muteUserLength do not share one across threads. The result is empty when opening fails, and
// callers have to test it.
std::optional<kit::sqlite::Database> openDatabase() {
    return kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite);
}

// Entries that are not strings are skipped, so one odd record does not spoil the list. Since
// muffleUser writes back what it read here, such entries disappear from the file with the next
// change.
std::vector<std::string> readMuffles() {
    std::vector<std::string> out;
    const kit::Value root = kit::KeyedUnarchiver::unarchiveObjectWithFile(QMBRTimeline::mufflesFilePath());
    for (const auto& entry : root.array())
        if (entry.isString()) out.push_back(entry.string());
    return out;
}

std::vector<std::shared_ptr<QMBRUserColors>> readColors() {
    // The archive names its classes, so the record class has to be registered before the file is
    // decoded.
    QMBRUserColors::registerArchiveClass();
    return kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUserColors>(QMBRTimeline::colorCategoriesFilePath());
}

// Replaces the whole file with the given list, so callers must start from readColors and change
// that list. A failed write is only logged and does not reach the user.
void writeColors(const std::vector<std::shared_ptr<QMBRUserColors>>& colors) {
    if (!kit::KeyedArchiver::archiveRootObject(colors, QMBRTimeline::colorCategoriesFilePath()))
        kit::log::debug("people", "colour groups: the file could not be written");
}

void updateColorCategories() {
    if (auto filters = CorvanaFiltersService::shared()) filters->updateColorCategories();
}

}  // namespace

// ---- Mute ----

void QMBRUserViewController::muteUser() {
    if (!m_userInfo) return;
    const std::string name = m_userInfo->screen_name();
    if (m_userMuted) {
        m_userMuted = false;
        if (auto item = navigationItem().rightBarButtonItem()) item->setTitle("Mute");
        const std::string lower = kit::text::lowercase(name);
        // The account is read now, not in the background block. If the user switches accounts in
        // between, the row of the account that was active at the tap is still the one removed.
        const std::string accountId = QMBRCurrentAccount::rowIdText();
        // The database work runs in the background; it reads only the values copied here.
        kit::dispatch::async(
            [lower, accountId, name] {
                if (auto db = openDatabase()) {
                    // The exact name whatever its letter case; a LIKE pattern would let "_" and "%"
                    // in a name match other users' rows.
                    if (auto st = db->prepare("DELETE FROM globalfilter WHERE lower(user) = ? AND accountid = ?")) {
                        st->bind(1, lower).bind(2, accountId);
                        st->step();
                    }
                }
                // Back on the main thread before the client pool is used. Twitter is told after
                // the local delete has been tried, whether or not the database could be opened.
                kit::dispatch::toMain([name] {
                    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
                    if (client) client->destroyMuteWithScreenName(name);
                });
            },
            kit::dispatch::Priority::Background);
        return;
    }
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    QMBRMenu menu;
    const std::pair<const char*, const char*> periods[] = {{"1 Day", "d"}, {"1 Week", "w"}, {"1 Month", "m"}, {"Forever", "f"}};
    for (const auto& [title, code] : periods) {
        // The code is copied into a string of its own, because the entry's closure runs long after
        // the loop variable has gone.
        const std::string length = code;
        menu.add(
            title, [weak, name, length] {
                if (auto s = weak.lock()) s->muteUserLength(name, length);
            },
            length == "f" ? kit::AlertActionStyle::Destructive : kit::AlertActionStyle::Default);
    }
    presentSheet(menu.sheet("How long would you like to mute @" + name + " for"), nullptr);
}

// The length is one of the codes offered by muteUser: "d", "w", "m" or "f". The local row, the
// request to Twitter and the notices are separate steps, and a failure in the database does not
// stop the others.
void QMBRUserViewController::muteUserLength(const std::string& screenName, const std::string& length) {
    m_userMuted = true;
    if (auto item = navigationItem().rightBarButtonItem()) item->setTitle("Unmute");
    // Counted in whole seconds from the clock's current time. A day adds 86400, a week seven times
    // that, 604800, and a month 2629743, about 30.4 days, so it does not end on the same calendar
    // day.
    double expires = std::round(kit::Clock::current().now());
    std::string detail;
    if (length == "d") expires += 86400, detail = screenName + " will be muted for 1 day";
    else if (length == "w") expires += 604800, detail = screenName + " will be muted for 1 week";
    else if (length == "m") expires += 2629743, detail = screenName + " will be muted for 1 month";
    else detail = screenName + " will be muted until removed";

    auto& defaults = kit::UserDefaults::standardUserDefaults();
    bool anyScope = false;
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"})
        anyScope = anyScope || defaults.boolForKey(key);
    // If all five filter switches are off, the general one is turned on with the mute. As soon as
    // one is on, the user's own choice of places is left alone.
    if (!anyScope) {
        defaults.setBool(true, "useFilter");
        defaults.synchronize();
    }

    // Stored in lower case, the form that the delete in muteUser compares against. The loaded
    // profile's name is preferred; the argument serves when the profile has gone in the meantime.
    const std::string lower = kit::text::lowercase(m_userInfo ? m_userInfo->screen_name() : screenName);
    bool stored = false;
    if (auto db = openDatabase()) {
        if (auto st = db->prepare("INSERT INTO globalfilter (accountid, user, expires) VALUES (?, ?, ?)")) {
            st->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, lower);
            // A mute without end is stored as null rather than as a far date, so code reading this
            // column must treat null as no expiry.
            if (length == "f") st->bindNull(3);
            else st->bind(3, expires);
            // True only if the insert ran to completion. A database that does not open or a
            // statement that cannot be prepared leaves it false, and the toast then reports the
            // failure instead of the period.
            stored = st->step() == kit::sqlite::Statement::Step::Done;
        }
    }
    // Twitter hears of the mute whether or not it could be kept here.
    if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>())
        client->createMuteWithScreenName(screenName);
    if (auto toasts = QMBRToastSink::shared()) {
        if (stored) toasts->showInfo("Mute", detail);
        else toasts->showError("Mute", "The mute of " + screenName + " could not be saved on this device.");
    }
    // Observers of this notification get a filter object with the lower-case name, the same
    // spelling as in the database row.
    auto filter = QMBRFilter::init();
    filter->setScreenName(lower);
    kit::NotificationCenter::defaultCenter().post("addFilter", kit::Value(),
                                                  kit::Value(kit::Value::Dictionary{{"filter", kit::Value::object(filter)}}));
}

// ---- Block menu ----

bool QMBRUserViewController::isUserMuffled() const {
    if (!m_userInfo) return false;
    const std::string lower = kit::text::lowercase(m_userInfo->screen_name());
    for (const auto& entry : readMuffles())
        if (entry == lower) return true;
    return false;
}

void QMBRUserViewController::muffleUser() {
    if (!m_userInfo) return;
    const std::string lower = kit::text::lowercase(m_userInfo->screen_name());
    auto muffles = readMuffles();
    // Remembered before the list is changed, because the alert's text depends on the state the
    // user was in before the tap.
    const bool wasMuffled = std::find(muffles.begin(), muffles.end(), lower) != muffles.end();
    // Unmuffling removes every copy of the name, so a duplicate in the file cannot keep the user
    // muffled.
    if (wasMuffled) std::erase(muffles, lower);
    else muffles.push_back(lower);
    auto alert = kit::AlertController::make(
        "Muffle user",
        wasMuffled ? "You have unmuffled this user, so their full statuses will now show on your timeline"
                   : "You have muffled this user, so you will only see part of their Tweets on your timeline",
        kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
    kit::Value::Array list;
    for (const auto& m : muffles) list.push_back(m);
    if (!kit::KeyedArchiver::archiveRootObject(kit::Value(std::move(list)), QMBRTimeline::mufflesFilePath()))
        kit::log::debug("people", "muffles: the file could not be written");
    // Told after the write, so a service that reads the file again finds the new list.
    if (auto filters = CorvanaFiltersService::shared()) filters->updateMuffles();
}

void QMBRUserViewController::showBlockMenu(kit::View* sender) {
    if (!m_userInfo) return;
    auto sheet = kit::AlertController::make("Block/Mute Settings", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    // Builds the handler for one kind of request. The returned closure carries its own copies of
    // the weak pointer and the purpose, so it outlives this method. The user is checked again at
    // the tap, since the sheet may have been open for a while.
    auto send = [weak](Purpose purpose) {
        return [weak, purpose](const kit::AlertAction&) {
            auto s = weak.lock();
            if (!s || !s->m_userInfo) return;
            auto client = s->borrowUserClient();
            if (!client) return;
            const std::string name = s->m_userInfo->screen_name();
            // Marked before the request starts, so the purpose is already on the client when the
            // reply comes in. The flags for block and retweets are not changed here, unlike the
            // friendship flag, which is flipped at the tap.
            profileRequests::mark(*client, purpose);
            switch (purpose) {
            case Purpose::Block: client->createBlockWithScreenName(name); break;
            case Purpose::Unblock: client->destroyBlockWithScreenName(name); break;
            case Purpose::Spam: client->reportSpamWithScreenName(name); break;
            // The new setting is the opposite of the flag at the time of the tap, not when the
            // sheet was opened.
            case Purpose::Retweets: client->changeRetweet(!s->m_retweetsEnabled, name); break;
            default: break;
            }
        };
    };
    // Title and purpose are chosen from the flag at the same moment, so the entry does what it
    // says even if the flag changes while the sheet is open.
    sheet->addAction({m_isBlocked ? "Unblock" : "Block", kit::AlertActionStyle::Destructive,
                      send(m_isBlocked ? Purpose::Unblock : Purpose::Block)});
    sheet->addAction({isUserMuffled() ? "Unmuffle" : "Muffle", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->muffleUser();
                      }});
    sheet->addAction({m_retweetsEnabled ? "Disable Retweets" : "Enable Retweets", kit::AlertActionStyle::Default,
                      send(Purpose::Retweets)});
    sheet->addAction({"Report for Spam", kit::AlertActionStyle::Default, send(Purpose::Spam)});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentSheet(sheet, sender);
}

// ---- Colour groups ----

kit::Color QMBRUserViewController::currentUserColor() const {
    kit::Color color = kit::Color::whiteColor();
    if (!m_userInfo) return color;
    const std::string lower = kit::text::lowercase(m_userInfo->screen_name());
    // The last matching record wins.
    for (const auto& record : readColors())
        if (record && record->color() && kit::text::lowercase(record->screen_name()) == lower) color = *record->color();
    return color;
}

void QMBRUserViewController::colorButtonAction(kit::View* sender) {
    // A screen that is still presented is dismissed first, to make room for the popover.
    if (auto shown = presentedViewController()) shown->dismissViewControllerAnimated(true);
    if (!m_userInfo) return;
    auto picker = std::make_shared<YLColorPicker>();
    // The picker gets a weak delegate, so it does not keep the profile alive. Its answers come
    // back through the two methods that take a YLColorPicker.
    picker->setDelegate(std::weak_ptr<YLColorPickerDelegate>(self<QMBRUserViewController>()));
    picker->setColor(currentUserColor());
    auto nav = kit::NavigationController::initWithRootViewController(picker);
    QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
    nav->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    nav->setPreferredContentSize(kit::Size(320, 480));
    // The anchor ties the popover to the tapped button. Without a sender no anchor is set, so
    // callers should pass the button when they have it.
    if (sender) {
        nav->popoverPresentation().sourceView = sender->weak_from_this();
        nav->popoverPresentation().sourceRect = sender->bounds();
    }
    nav->popoverPresentation().permittedArrowDirections = kit::PopoverArrowAny;
    presentViewController(nav, true);
}

// Hands the colour to the overload without a picker, which does the storing, and then closes the
// popover. A cancel arrives as an empty colour, stores nothing and still closes it.
void QMBRUserViewController::colorPickerDidFinishWithColor(YLColorPicker&, const std::optional<kit::Color>& color) {
    colorPickerDidFinishWithColor(color);
    dismissViewControllerAnimated(true);
}

void QMBRUserViewController::colorPickerViewControllerCleared(YLColorPicker&) {
    colorPickerViewControllerCleared();
    dismissViewControllerAnimated(true);
}

void QMBRUserViewController::colorPickerDidFinishWithColor(const std::optional<kit::Color>& color) {
    if (!color || !m_userInfo) return;  // Cancel writes nothing
    // The whole list is read, changed and written back, so the records of other users are carried
    // over.
    auto colors = readColors();
    const std::string lower = kit::text::lowercase(m_userInfo->screen_name());
    // Converted to RGB before it is stored, so the file holds a single colour form whatever the
    // picker delivered.
    const kit::Color value = color->toRGB();
    bool matched = false;
    // Goes through the entire list without stopping at a match. Should a user have several
    // records, they all get the new colour, and currentUserColor gives the same answer whichever
    // it takes.
    for (auto& record : colors) {
        if (record && kit::text::lowercase(record->screen_name()) == lower) {
            record->setColor(value);
            matched = true;
        }
    }
    // A new record keeps the name's own letter case, which is fine because each lookup lowers both
    // sides.
    if (!matched) colors.push_back(std::make_shared<QMBRUserColors>(m_userInfo->screen_name(), value));
    writeColors(colors);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // Picking a colour also switches the timeline highlights on. Clearing one leaves that switch
    // as it is.
    defaults.setBool(true, "timelineHighlights");
    defaults.synchronize();
    // Comes after the write, so a service that loads the groups from the file sees the change.
    updateColorCategories();
}

void QMBRUserViewController::colorPickerViewControllerCleared() {
    if (!m_userInfo) return;
    auto colors = readColors();
    const std::string lower = kit::text::lowercase(m_userInfo->screen_name());
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        if (*it && kit::text::lowercase((*it)->screen_name()) == lower) {
            colors.erase(it);
            // Erasing makes the iterator invalid, so the loop has to end here and must not go on
            // to the increment.
            break;
        }
    }
    writeColors(colors);
    updateColorCategories();
}
