/*
 * Lets the user tick the accounts a tweet is sent from, editing the compose screen's own userArray
 * in place. setupUserAccounts fills two lists in step, users for display and row ids as text for
 * matching, and a table row indexes both. No copy of the choice is kept here: ticks are worked out
 * from the screen's array whenever a cell is built, so a change shows only after a reload.
 */
#include "compose/QMBRComposeAccountsViewController.h"

#include <algorithm>

#include "compose/QMBRComposeStore.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRImages.h"
#include "model/QMBRUser.h"

std::shared_ptr<QMBRComposeAccountsViewController> QMBRComposeAccountsViewController::make(
    std::weak_ptr<QMBRTweetPostViewController> screen) {
    auto chooser = std::make_shared<QMBRComposeAccountsViewController>();
    chooser->m_screen = std::move(screen);
    chooser->setupUserAccounts();
    return chooser;
}

// Both lists are cleared before the database is opened, so a failed open or query leaves an empty
// table, not old rows. Each result row must add to both lists, since the other methods use one
// index for the two.
void QMBRComposeAccountsViewController::setupUserAccounts() {
    m_accounts.clear();
    m_accountIds.clear();
    auto db = QMBRComposeStore::open();
    if (!db) return;
    auto q = db->prepare("SELECT id, screenname, password, secretkey, publickey, userid, sleep, sleep_start, sleep_end, "
                         "photourl FROM accounts ORDER BY id ASC");
    if (!q) return;
    while (q->step() == kit::sqlite::Statement::Step::Row) {
        auto user = QMBRUser::init();
        // Columns count from zero: 0 is the id, 1 the screen name and 9 the photo address.
        user->setScreen_name(q->text(1));
        user->setName(q->text(1));
        user->setIconForURL(q->text(9));
        user->setProfile_image_url(q->text(9));
        m_accountIds.push_back(std::to_string(q->int64(0)));
        m_accounts.push_back(user);
    }
}

void QMBRComposeAccountsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Accounts");
}

int64_t QMBRComposeAccountsViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_accounts.size());
}

std::shared_ptr<kit::View> QMBRComposeAccountsViewController::tableViewViewForHeaderInSection(kit::TableView&, int64_t) {
    // An empty view, so the 64 points of header height show as a plain gap above the rows.
    return kit::View::make();
}

std::shared_ptr<kit::TableViewCell> QMBRComposeAccountsViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("fuga");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "fuga");
    const auto& colors = QMBRColors::instance();
    cell->setBackgroundColor(kit::Color::clearColor());
    cell->textLabel()->setTextColor(colors.themeIsDark() ? kit::Color::whiteColor() : kit::Color::blackColor());
    const size_t row = size_t(p.row);
    if (row >= m_accounts.size()) return cell;
    auto avatar = cell->imageView();
    avatar->setImage(QMBRImages::sharedInstance().defaultIcon());
    if (kit::UserDefaults::standardUserDefaults().integerForKey("avatarStyle") == 1) {
        // 22 is half the 44-point row height, which rounds off an avatar as tall as the row.
        avatar->setCornerRadius(22);
        avatar->setBorderWidth(2);
        avatar->setBorderColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                                    : kit::Color::whiteColor());
    } else {
        avatar->setCornerRadius(5);
    }
    avatar->setClipsToBounds(true);
    cell->textLabel()->setText("@" + m_accounts[row]->screen_name());
    bool ticked = false;
    // With the screen gone nothing is ticked. The ids are compared as text, the form both lists
    // hold them in.
    if (auto s = m_screen.lock()) {
        const auto& chosen = s->userArray();
        ticked = std::find(chosen.begin(), chosen.end(), m_accountIds[row]) != chosen.end();
    }
    cell->setAccessoryType(ticked ? kit::TableViewCellAccessoryType::Checkmark : kit::TableViewCellAccessoryType::None);
    return cell;
}

void QMBRComposeAccountsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    auto s = m_screen.lock();
    const size_t row = size_t(p.row);
    if (!s || row >= m_accountIds.size()) return;
    // A reference, so the edits below change the screen's array directly. The shared pointer taken
    // above keeps that screen alive until the method ends.
    auto& chosen = s->userArray();
    const std::string& id = m_accountIds[row];
    auto at = std::find(chosen.begin(), chosen.end(), id);
    if (at != chosen.end()) chosen.erase(at);
    else chosen.push_back(id);
    // Reached both by unticking down to one and by ticking the first. With "3" and "5" chosen, a
    // tap on "3" leaves "5", and the screen then switches to account 5.
    if (chosen.size() == 1 && !kit::UserDefaults::standardUserDefaults().boolForKey("ninjaMode")) {
        // The screen shows the one account left.
        auto only = std::find(m_accountIds.begin(), m_accountIds.end(), chosen.front());
        if (only != m_accountIds.end()) {
            // The position found in the id list also picks the user, as the two lists run in step.
            // Any "@" is stripped because the label adds its own.
            std::string name = m_accounts[size_t(only - m_accountIds.begin())]->screen_name();
            std::erase(name, '@');
            s->getUserInfo(name);
            if (auto label = std::dynamic_pointer_cast<kit::Label>(s->view() ? s->view()->viewWithTag(12345) : nullptr)) {
                label->setText("@" + name);
            }
        }
    }
    table.reloadData();
    // The empty choice is not undone; the alert only tells the user. showAccountsChooser puts the
    // current account back when it next opens with nothing chosen.
    if (chosen.empty()) {
        auto a = kit::AlertController::make("No Accounts", "You must have at least one account selected",
                                            kit::AlertControllerStyle::Alert);
        a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        presentViewController(a, true);
    }
}
