/*
 * Shows and edits the current account's filters, with the screen fed from two places: section 0
 * from m_filter, sections 1 and 2 from user defaults through the two switch tables. viewWillAppear
 * fills m_filter, and the table callbacks then index into it, treating the row just past its end
 * as "Add new filter". A switch change travels through setSwitch into the defaults and, for the
 * avatar block, on to a push-preferences request that runs one at a time. The mute import shares
 * the class but not the screen: it writes rows straight to the globalfilter table and leaves
 * m_filter alone.
 */
#include "settings/QMBRFilterViewController.h"

#include <cmath>

#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "settings/QMBRFilterCreateViewController.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

// One switch row of section 1 or 2. The tag leads from the control back to its key, because
// setSwitch receives only the control and not the row it sits in.
struct SwitchRow {
    const char* title;
    const char* key;
    int64_t tag;
};
// The array index is the table row, so the order here is the order on screen. The length must stay
// equal to the 5 that tableViewNumberOfRowsInSection returns for section 1, as the cell code
// indexes without a bounds check.
const SwitchRow kScopeRows[] = {{"All Timelines", "useFilter", 0},
                                {"Home Timeline", "filterHome", 1},
                                {"Mentions", "filterMention", 2},
                                {"Lists", "filterList", 3},
                                {"DM Inbox", "filterDM", 4}};
// Same contract for section 2 and its 2 rows. The tags must not overlap 0 to 4, since keyForTag
// searches the scope rows first and returns the first match.
const SwitchRow kBlockRows[] = {{"Hide Retweets", "blockRetweets", 11}, {"Block Default Avatars", "blockDefaultAvatars", 12}};

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Every row has the subtitle style; one without a detail line (the switches, "Add new filter")
// centres its title on the row, beside the switch or the chevron, rather than leaving it above an
// empty line.
class FilterRowCell : public kit::TableViewCell {
public:
    FilterRowCell() : kit::TableViewCell(kit::TableViewCellStyle::Subtitle, "CellFilter") {}
    // The base layout has to run first, because it places the title whose frame is then adjusted.
    // Only the vertical position changes: a title 20 high in a content view 44 high moves to y =
    // 12.
    void layoutSubviews() override {
        kit::TableViewCell::layoutSubviews();
        auto detail = detailTextLabel();
        if (!detail->text().empty()) return;
        auto title = textLabel();
        const kit::Rect f = title->frame();
        const double height = contentView()->bounds().height();
        title->setFrame(kit::Rect(f.origin.x, (height - f.height()) / 2, f.width(), f.height()));
    }
};

}  // namespace

// Tag 12 misses all the scope rows and yields "blockDefaultAvatars"; tag 7 is in neither table and
// yields an empty string, which setSwitch takes as "do nothing".
std::string QMBRFilterViewController::keyForTag(int64_t tag) {
    for (const auto& r : kScopeRows)
        if (r.tag == tag) return r.key;
    for (const auto& r : kBlockRows)
        if (r.tag == tag) return r.key;
    return {};
}

// Needs an object already owned by a shared_ptr, so it cannot be used from the constructor or on a
// stack instance.
std::shared_ptr<QMBRFilterViewController> QMBRFilterViewController::self() {
    return std::static_pointer_cast<QMBRFilterViewController>(shared_from_this());
}

void QMBRFilterViewController::setSwitch(kit::Switch& sw) {
    const std::string key = keyForTag(sw.tag());
    if (key.empty()) return;
    // Compared before the write, since afterwards the stored value and the switch would agree and
    // no change could be seen.
    const bool changed = defaults().boolForKey(key) != sw.isOn();
    defaults().setBool(sw.isOn(), key);
    defaults().synchronize();
    if (changed && key == "blockDefaultAvatars" && m_observingAvatars) blockDefaultAvatarsChanged();
}

void QMBRFilterViewController::blockDefaultAvatarsChanged() {
    // One request at a time; a change meanwhile goes when it is answered.
    if (m_isSyncing) return;
    defaults().synchronize();
    // Without a device token there is no push registration to update.
    if (!defaults().stringForKey("deviceToken")) return;
    // Raised before the request goes out, so a reply finds the flag set however soon it comes.
    m_isSyncing = true;
    // Kept so that preferencesAnswered can tell whether the setting moved on while the request was
    // out.
    m_sentBlock = defaults().boolForKey("blockDefaultAvatars");
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    client->setDelegate(self());
    client->updatePushPreferences(QMBRAccount::sharedInstance().screenName());
}

// Runs after success and failure alike. The flag is cleared first, because
// blockDefaultAvatarsChanged returns at once while it is set. If the block was sent as on and the
// user turned it off and on again meanwhile, the values match and no second request follows.
void QMBRFilterViewController::preferencesAnswered() {
    m_isSyncing = false;
    // The user changed the block again while the request was out: the server has the old value.
    if (m_observingAvatars && defaults().boolForKey("blockDefaultAvatars") != m_sentBlock) blockDefaultAvatarsChanged();
}

void QMBRFilterViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    m_observingAvatars = true;
}

void QMBRFilterViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    // From here on a reply no longer triggers a follow-up request, even if the setting differs
    // from what was sent.
    m_observingAvatars = false;
}

void QMBRFilterViewController::importMutesFromTwitter() {
    // The instance must come from make_shared, because updateMutesFromTwitter passes self() as the
    // delegate.
    std::make_shared<QMBRFilterViewController>()->updateMutesFromTwitter();
}

void QMBRFilterViewController::updateMutesFromTwitter() {
    if (!QMBRAccount::sharedInstance().valid()) return;
    const double now = std::round(kit::Date::now().timeIntervalSince1970());
    // With a last import at 1000, the call returns up to and including 1900 and goes ahead from
    // 1901. When no number is stored yet, the test is skipped and the import runs.
    if (auto last = defaults().objectForKey("muteLastSync").getDouble(); last && *last + kMuteSyncInterval >= now) return;
    // Stamped before asking, so a failed import also waits its turn.
    defaults().setDouble(now, "muteLastSync");
    defaults().synchronize();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    client->setDelegate(self());
    client->getMutesWithCursor("-1");
}

void QMBRFilterViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    const auto& users = client.users();
    if (users.empty()) return;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return;
    const std::string account = QMBRCurrentAccount::rowIdText();
    // Each name is counted and inserted before the next one is looked at, so a name repeated in
    // the reply is found by its second count and not added twice.
    for (const auto& user : users) {
        const std::string name = user->screen_name();
        if (name.empty()) continue;
        // An exact match only: a row another writer stored lower-cased does not count.
        auto count = db->prepare("SELECT COUNT(*) FROM globalfilter WHERE user = ? AND accountid = ?");
        // A statement that cannot be prepared ends the whole import; rows inserted before that
        // stay.
        if (!count) return;
        count->bind(1, name).bind(2, account);
        // A count that fails is treated like an existing row, so an unreadable table never leads
        // to a duplicate.
        if (count->step() != kit::sqlite::Statement::Step::Row || count->int64(0) != 0) continue;
        if (auto insert = db->prepare("INSERT INTO globalfilter (accountid, user, expires, regex) VALUES (?, ?, ?, 0)")) {
            insert->bind(1, account).bind(2, name);
            // No expiry is stored, so the mute does not run out; rowDetail words a missing expiry
            // as "Never".
            insert->bindNull(3);
            insert->run();
        }
    }
}

void QMBRFilterViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Filters");
}

void QMBRFilterViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    // Loaded on each appearance and not once in viewDidLoad, so a filter added on the pushed
    // create screen is in the list on return.
    m_filter = QMBRTwitterClient::getFilterArray(true);
    // Leaves editing mode so the table agrees with the Edit button installed below; editButton
    // works out its next state from the table.
    setEditing(false, false);
    // The controller owns the navigation item and, through it, the button; a strong capture in the
    // handler would be a cycle that keeps the screen alive.
    std::weak_ptr<QMBRFilterViewController> weak = std::static_pointer_cast<QMBRFilterViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->editButton();
        }));
    tableView()->reloadData();
}

// Takes the table's current state as the truth and flips it. The button is replaced by one whose
// handler calls this method again, so Edit and Done alternate with each press.
void QMBRFilterViewController::editButton() {
    const bool editing = !tableView()->isEditing();
    std::weak_ptr<QMBRFilterViewController> weak = std::static_pointer_cast<QMBRFilterViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(
        editing ? kit::BarButtonSystemItem::Done : kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->editButton();
        }));
    setEditing(editing, true);
}

int64_t QMBRFilterViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    switch (section) {
        // The extra row is "Add new filter": with 3 filters there are 4 rows, 0 to 2 for filters
        // and 3 for adding.
        case 0: return static_cast<int64_t>(m_filter.size()) + 1;
        case 1: return 5;
        case 2: return 2;
        default: return 0;
    }
}

std::string QMBRFilterViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    switch (section) {
        case 0: return "The filter prevents tweets based on keywords from being downloaded from Twitter into your timeline";
        case 1:
            return "Mute filters will apply only to the above selected timelines. 'All Timelines' will override all "
                   "other scopes\n\nFilters apply to newly delivered Tweets not ones already downloaded\n\n";
        case 2:
            return "You can block Retweets from appearing in Timelines and search results as well as user's with "
                   "default profile photos\n\n";
        default: return {};
    }
}

// The kinds are tested in a fixed order, and only for presence: a source wins over a screen name,
// and a screen name over the text. A screen name of "sam" shows as "@sam", and a filter with none
// of the three gives an empty title.
std::string QMBRFilterViewController::rowText(const QMBRFilter& f) {
    if (f.appSource()) return *f.appSource();
    if (f.screenName()) return "@" + *f.screenName();
    return f.statusText().value_or("");
}

const char* QMBRFilterViewController::rowImageName(const QMBRFilter& f) {
    if (f.appSource()) return "filter_source.png";
    if (f.screenName()) return "filter_user.png";
    return "filter_word.png";
}

// Never empty, which is what makes FilterRowCell keep the two-line layout for filter rows.
std::string QMBRFilterViewController::rowDetail(const QMBRFilter& f) {
    if (!f.expires()) return "Expires: Never";
    return "Expires: " + kit::dateformat::format(*f.expires(), "MMM dd, yyyy HH:mm");
}

std::shared_ptr<kit::TableViewCell> QMBRFilterViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                            const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("CellFilter");
    if (!cell) cell = std::make_shared<FilterRowCell>();
    // A reused row may change between having a detail line and not.
    cell->setNeedsLayout();
    // All rows share one reuse identifier, so a cell may come back from a filter row with its
    // picture or from a switch row with its control. Everything a row may set is put back to
    // neutral here before the new content goes in.
    UICSettingsLook::styleCell(*cell);
    cell->textLabel()->setHighlightedTextColor(kit::Color::whiteColor());
    cell->detailTextLabel()->setTextColor(UICSettingsLook::detailColor());
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
    cell->imageView()->setImage(nullptr);
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    cell->detailTextLabel()->setText({});
    if (p.section == 0) {
        if (p.row < static_cast<int64_t>(m_filter.size())) {
            const auto& f = *m_filter[p.row];
            cell->imageView()->setImage(kit::imageNamed(rowImageName(f)));
            cell->textLabel()->setText(rowText(f));
            cell->detailTextLabel()->setText(rowDetail(f));
        } else {
            cell->textLabel()->setText("Add new filter");
            cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }
    // Only sections 1 and 2 get this far, as section 0 has returned above.
    const SwitchRow& row = p.section == 1 ? kScopeRows[p.row] : kBlockRows[p.row];
    cell->textLabel()->setText(row.title);
    // A new switch is made each time and takes its state from the defaults, so a reused cell
    // cannot show another row's setting.
    auto sw = kit::Switch::make(defaults().boolForKey(row.key));
    sw->setTag(row.tag);
    sw->addTarget(std::weak_ptr<QMBRFilterViewController>(
                      std::static_pointer_cast<QMBRFilterViewController>(shared_from_this())),
                  &QMBRFilterViewController::setSwitch, kit::ControlEventValueChanged);
    cell->setAccessoryView(sw);
    return cell;
}

// True for stored filters only; the "Add new filter" row has index m_filter.size() and fails the
// test. Both the editing style and the commit ask this method, so the rule lives in one place.
bool QMBRFilterViewController::tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    return p.section == 0 && p.row < static_cast<int64_t>(m_filter.size());
}

kit::TableViewCellEditingStyle QMBRFilterViewController::tableViewEditingStyleForRowAtIndexPath(
    kit::TableView& t, const kit::IndexPath& p) {
    return tableViewCanEditRowAtIndexPath(t, p) ? kit::TableViewCellEditingStyle::Delete
                                                : kit::TableViewCellEditingStyle::None;
}

void QMBRFilterViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                           kit::TableViewCellEditingStyle style,
                                                                           const kit::IndexPath& p) {
    if (style != kit::TableViewCellEditingStyle::Delete || !tableViewCanEditRowAtIndexPath(table, p)) return;
    // A reference into m_filter, not a copy: it is valid only until the erase below, so every use
    // of the record has to come before that.
    const auto& record = m_filter[p.row];
    // The row leaves the list only once the table no longer holds it; otherwise it would come back
    // on the next visit after the user was told it was gone.
    bool stored = false;
    if (auto db = kit::sqlite::Database::open(QMBRDatabase::path())) {
        if (auto st = db->prepare("DELETE FROM globalfilter WHERE id = ? AND accountid = ?")) {
            // The account is part of the condition, so a deletion cannot touch a row belonging to
            // another account.
            st->bind(1, record->dbId().value_or("")).bind(2, QMBRCurrentAccount::rowIdText());
            stored = !st->bindFailed() && st->run();
        }
    }
    if (!stored) {
        auto alert = kit::AlertController::make("Error", "The filter could not be deleted", kit::AlertControllerStyle::Alert);
        alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    // The mute was also made at Twitter when the filter was added; lift it there too, unawaited.
    if (record->screenName() && !record->screenName()->empty() && QMBRAccount::sharedInstance().valid())
        QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()->destroyMuteWithScreenName(
            *record->screenName());
    // The array shrinks before the table is told, so a row count asked for during the deletion is
    // already the new one: with 3 filters, 4 rows become 3.
    m_filter.erase(m_filter.begin() + p.row);
    table.deleteRowsAtIndexPaths({p}, kit::TableViewRowAnimation::Automatic);
}

void QMBRFilterViewController::openCreate(int32_t type) {
    auto screen = std::make_shared<QMBRFilterCreateViewController>();
    screen->setType(type);
    // Outside a navigation controller nothing opens, and the new screen is released when the
    // method ends.
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void QMBRFilterViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    // Only the row just past the last filter reacts; taps on filters and switch rows end here.
    if (p.section != 0 || p.row != static_cast<int64_t>(m_filter.size())) return;
    auto sheet = kit::AlertController::make("Add Filter", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRFilterViewController> weak = std::static_pointer_cast<QMBRFilterViewController>(shared_from_this());
    const char* kinds[] = {"Keyword or Phrase", "Mute User", "Mute App Source"};
    // The loop index is the type handed to openCreate, so the order of the titles above must match
    // its numbering. It is captured by value, because the handler runs after the loop has ended.
    for (int32_t i = 0; i < 3; ++i)
        sheet->addAction({kinds[i], kit::AlertActionStyle::Default, [weak, i](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->openCreate(i);
                          }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}
