/*
 * Shows the stored accounts as a screen of its own, using the drawer's cell in the theme's
 * colours. m_profileMode decides whether a tap switches the account or opens its profile, and the
 * swipe action offers whichever of the two the tap does not. Profile screens come from a factory
 * installed from outside and shared by all instances, so this code need not know their class. The
 * rows and the deletion and switching of accounts come from the base class.
 */
#include "app/QMBRAccountViewController.h"

#include "app/CorvanaSections.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"

namespace {

// Holding the factory in a function-local static means it is built at the first call, whatever the
// order of static initialisation. It is empty until setProfileScreenFactory has run.
QMBRAccountViewController::ProfileScreenFactory& profileFactory() {
    static QMBRAccountViewController::ProfileScreenFactory factory;
    return factory;
}

}  // namespace

void QMBRAccountViewController::setProfileScreenFactory(ProfileScreenFactory factory) {
    profileFactory() = std::move(factory);
}

void QMBRAccountViewController::viewDidLoad() {
    QMBRAccountsListController::viewDidLoad();
    QMBRColors& colors = QMBRColors::instance();
    auto& t = table();
    // A dark theme hides the separators whatever the setting says. This is decided once, when the
    // view loads, while the background colour is read again at each appearance.
    if (colors.themeIsDark() || !kit::UserDefaults::standardUserDefaults().boolForKey("separator")) {
        t.setSeparatorColor(std::nullopt);
    }
}

void QMBRAccountViewController::viewWillAppear(bool animated) {
    QMBRAccountsListController::viewWillAppear(animated);
    hideOverlay();
    // Unlike the drawer, this screen reads the accounts at each appearance. That happens before
    // the reload, so the table is built from the fresh list, and the profiles are refreshed last.
    getAccounts();
    if (auto selected = table().indexPathForSelectedRow()) table().deselectRowAtIndexPath(*selected, false);
    table().setBackgroundColor(QMBRColors::instance().scrollViewBackground());
    table().reloadData();
    refreshProfiles();
}

std::optional<double> QMBRAccountViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                  const kit::IndexPath& p) {
    const size_t i = static_cast<size_t>(p.row);
    // The rule has to match the drawer's, as both tables use the same cell: 80 points leave room
    // for the follower figures, 60 do not.
    return i < m_users.size() && !m_users[i]->user_id().empty() ? 80 : 60;
}

std::shared_ptr<kit::TableViewCell> QMBRAccountViewController::tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                                                              const kit::IndexPath& p) {
    auto cell = std::dynamic_pointer_cast<QMBRAccountDrawerCell>(
        tableView.dequeueReusableCellWithIdentifier(kAccountCellIdentifier));
    if (!cell) cell = std::make_shared<QMBRAccountDrawerCell>(kAccountCellIdentifier);
    QMBRColors& colors = QMBRColors::instance();
    // A new cell starts with the drawer's white text and a reused one may hold the colours of an
    // earlier theme, so they are set for every row.
    cell->setTextColors(colors.textForground(), colors.textSubForeground());
    const size_t i = static_cast<size_t>(p.row);
    cell->updateByUserFull(m_users.at(i), p.row % 2 == 0);
    // If the theme gives no navigation bar tint, the checkmark takes the main text colour.
    cell->setChecked(isCurrentAccountRow(i), QMBRColors::instance().navBarTintColor().value_or(colors.textForground()));
    return cell;
}

// Opens the profile on the navigation stack. A row past the end or a screen outside a navigation
// controller is ignored silently; a missing factory, or one that returns null, is logged.
void QMBRAccountViewController::showProfileAtRow(size_t row) {
    if (row >= m_rows.size()) return;
    auto* nav = navigationController();
    if (!nav) return;
    const std::string& name = m_rows[row].screenName;
    // The factory is tested before the call, because calling an empty std::function throws.
    auto screen = profileFactory() ? profileFactory()(name) : nullptr;
    if (!screen) {
        kit::log::error("accounts", "no profile screen is made for @" + name);
        return;
    }
    nav->pushViewController(screen, true);
}

void QMBRAccountViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    const size_t row = static_cast<size_t>(p.row);
    if (m_profileMode) {
        showProfileAtRow(row);
    } else {
        switchToAccountAtRow(row);
    }
}

// Builds both actions anew at each request, so the second title follows the current mode. Their
// handlers hold the screen weakly: they may be kept by the table, and a strong pointer would then
// keep the screen alive through its own table.
std::vector<kit::TableViewRowAction> QMBRAccountViewController::tableViewEditActionsForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath&) {
    std::weak_ptr<QMBRAccountViewController> weak =
        std::static_pointer_cast<QMBRAccountViewController>(shared_from_this());
    kit::TableViewRowAction remove{kit::TableViewRowAction::Style::Normal, "Delete", kit::Color::rgb8(255, 59, 48),
                                   [weak](const kit::TableViewRowAction&, const kit::IndexPath& p) {
                                       auto self = weak.lock();
                                       if (!self) return;
                                       // The swiped row is closed before the deletion changes the
                                       // list under it.
                                       self->table().setEditing(false, true);
                                       self->deleteAccountAtRow(static_cast<size_t>(p.row));
                                   }};
    kit::TableViewRowAction other{kit::TableViewRowAction::Style::Normal, m_profileMode ? "Activate" : "View Profile",
                                  kit::Color::fromRGB(kActionBlue),
                                  [weak](const kit::TableViewRowAction&, const kit::IndexPath& p) {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      self->table().setEditing(false, true);
                                      const size_t row = static_cast<size_t>(p.row);
                                      if (self->m_profileMode) {
                                          self->switchToAccountAtRow(row);
                                      } else {
                                          self->showProfileAtRow(row);
                                      }
                                  }};
    return {remove, other};
}

// The base class performs the switch before the screen is left. Outside profile mode the screen
// then pops itself; in profile mode it stays, and the refresh updates the rows still in view.
void QMBRAccountViewController::switchAccount() {
    QMBRAccountsListController::switchAccount();
    // Pushed in place of the drawer, the screen goes back to where it was opened from; as the
    // Profiles section's root there is nothing to go back to.
    if (auto* nav = navigationController(); nav && !m_profileMode) nav->popViewControllerAnimated(true);
    refreshProfiles();
}
