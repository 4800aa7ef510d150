/*
 * Builds the account rows and the table that lists them, with a second section of two fixed rows
 * below. A cell paints its texts in a nested view that reads the cell's user and colours at each
 * draw, while avatar, badges and checkmark are views of their own. The controller works on m_rows
 * and m_users from its base class, both indexed by the table row. A switch of account runs the
 * base class's step first, then toggles the drawer, reloads the table and hands the current
 * account's banner to the app delegate as the drawer's background.
 */
#include "app/QMBRAccountDrawerViewController.h"

#include "app/CorvanaAppDelegate.h"
#include "cells/PreviewImageView.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAlert.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "settings/QMBRSettingViewController.h"

namespace {

kit::Font nameFont() { return kit::Font::boldSystemFont(16); }
kit::Font handleFont() { return kit::Font::systemFont(14); }

}  // namespace

// The drawn part of an account row: texts in white with a small shadow.
class QMBRAccountDrawerCell::DrawnView : public kit::View {
public:
    // Interaction is off so that a tap on the texts is left to the row beneath.
    explicit DrawnView(QMBRAccountDrawerCell& cell) : m_cell(cell) {
        setBackgroundColor(kit::Color::clearColor());
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "QMBRAccountDrawerCellView"; }
    void drawRect(kit::Context& ctx, kit::Rect) override {
        // Nothing is copied from the cell, so a change to its user or colours shows after
        // setNeedsDisplay, which updateByUserFull and setTextColors both call.
        const auto& user = m_cell.user();
        if (!user) return;
        const double w = bounds().width();
        const kit::Color white = m_cell.m_mainColor;
        const kit::Color dim = m_cell.m_figureColor;
        ctx.save();
        ctx.setShadow({{1, 1}, 0, kit::Color::gray(0, 0.5)});
        // An account without a display name shows its screen name on both lines, the second with
        // "@".
        const std::string name = user->name().empty() ? user->screen_name() : user->name();
        // The text starts 8 points right of the avatar, which ends at 14 + 48 = 62, and stops at
        // 70 + (w - 88) = w - 18, where a lone lock badge begins.
        ctx.drawText(name, kit::Rect(70, 5, w - 88, 24), nameFont(), white, kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
        ctx.drawText("@" + user->screen_name(), kit::Rect(70, 24, w - 88, 20), handleFont(), white,
                     kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
        // An empty user id stands for a profile that is not loaded yet, whose figures would be
        // meaningless. The row height uses the same test: the lower line of figures ends at 58 +
        // 20 = 78, which fits a row of 80 but not one of 60.
        if (!user->user_id().empty()) {
            const kit::Font label = kit::Font::boldSystemFont(11), figure = kit::Font::systemFont(11);
            ctx.drawText("Followers", kit::Rect(109, 44, 100, 20), label, dim);
            ctx.drawText("Following", kit::Rect(109, 58, 100, 20), label, dim);
            ctx.drawText(std::to_string(user->followers_count()), kit::Rect(172, 44, 100, 20), figure, dim);
            ctx.drawText(std::to_string(user->friends_count()), kit::Rect(172, 58, 100, 20), figure, dim);
        }
        ctx.restore();
    }

private:
    // The cell holds this view through m_drawn. The reference is valid for as long as the cell
    // lives, so the view must not be kept beyond it.
    QMBRAccountDrawerCell& m_cell;
};

QMBRAccountDrawerCell::QMBRAccountDrawerCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setBackgroundColor(kit::Color::clearColor());
    m_drawn = std::make_shared<DrawnView>(*this);
    m_drawn->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin | kit::AutoresizingFlexibleBottomMargin);
    addSubview(m_drawn);
    // The default icon stays until updateByUserFull has loaded an avatar.
    m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(14, 6, 48, 48));
    m_iconView->setClipsToBounds(true);
    // A radius of 24 is half the 48-point side and makes the avatar a circle; other styles get
    // slightly rounded corners. The setting is read once here, so a reused cell keeps the shape it
    // was built with.
    const bool round = QMBRConfiguration::instance().avatarStyle() == 1;
    m_iconView->setCornerRadius(round ? 24 : 5);
    addSubview(m_iconView);

    // Kept at the right end of the drawn part, clear of the checkmark.
    const double w = m_drawn->bounds().width();
    // The badge frames given here are provisional: layoutSubviews sets the real width and
    // placeBadges then works them out again.
    m_verified = kit::ImageView::make(kit::imageNamed("verified.png"), kit::Rect(w - 30, 10, 23, 23));
    m_verified->setAccessibilityLabel("Verified Account");
    auto lock = kit::imageNamed("1552-locked");
    m_protectedAccount = kit::ImageView::make(lock ? kit::tintedImage(lock, kit::Color::whiteColor()) : nullptr,
                                              kit::Rect(w - 18, 14, 16, 16));
    m_protectedAccount->setAccessibilityLabel("Protected Account");
    for (const auto& badge : {m_verified, m_protectedAccount}) {
        badge->setContentMode(kit::ContentMode::ScaleAspectFit);
        badge->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
        badge->setHidden(true);
        m_drawn->addSubview(badge);
    }
}

// The base class lays out first, because the content view's width is read right after it. The
// badges come last, since they are placed from the new width of the drawn part.
void QMBRAccountDrawerCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    // As wide as the content: the checkmark of the current account keeps its own place.
    m_drawn->setFrame(kit::Rect(0, 0, contentView()->frame().width(), bounds().height()));
    placeBadges();
}

// Reads the badges' hidden flags, so it has to run after they change as well as after a change of
// width. With w = 300 the verified mark sits at x = 270 and a lone lock at 282; when both show,
// the lock moves to 257.
void QMBRAccountDrawerCell::placeBadges() {
    const double w = m_drawn->bounds().width();
    const bool both = !m_verified->isHidden() && !m_protectedAccount->isHidden();
    m_verified->setFrame(kit::Rect(w - 30, 10, 23, 23));
    m_protectedAccount->setFrame(kit::Rect(w - (both ? 43 : 18), 14, 16, 16));
}

// Fills a new or reused cell, also with a null user, which leaves the default icon, an empty
// accessibility label and no badges. The cell must already be owned by a shared_ptr, since
// shared_from_this is used for the avatar's callback.
void QMBRAccountDrawerCell::updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven) {
    // Compared before m_user is replaced, as the old URL is gone afterwards. With an unchanged URL
    // the picture is left alone, so a table reload neither flashes the default icon nor asks for
    // the image again.
    const bool sameAvatar = m_user && user && m_user->profile_image_url() == user->profile_image_url();
    m_user = user;
    m_isEven = isEven;
    if (!sameAvatar) {
        m_iconView->setImage(QMBRIconRepository::defaultIcon());
        const std::string url = user ? user->profile_image_url() : "";
        auto loader = PreviewImageView::imageLoader();
        if (loader && !url.empty()) {
            // The load can outlast the cell, so the callback holds it weakly. It also keeps its
            // own copy of the URL to compare with the account shown when the image arrives.
            std::weak_ptr<QMBRAccountDrawerCell> weak =
                std::static_pointer_cast<QMBRAccountDrawerCell>(shared_from_this());
            loader->loadImage(url, [weak, url](std::shared_ptr<kit::Image> image, bool) {
                auto self = weak.lock();
                // A reused cell may show another account by now.
                if (!self || !image || !self->m_user || self->m_user->profile_image_url() != url) return;
                self->m_iconView->setImage(image);
            });
        }
    }
    setAccessibilityLabel(user ? user->screen_name() : "");
    // Both flags are settled before placeBadges, whose result depends on whether the two badges
    // show together.
    m_verified->setHidden(!user || !user->verified());
    m_protectedAccount->setHidden(!user || !user->protected_());
    placeBadges();
    m_drawn->setNeedsDisplay();
}

// The accessory type is set even though a label of its own draws the mark, because isChecked reads
// the type. Unchecking has to remove the label too, or a reused cell would carry the mark to
// another account.
void QMBRAccountDrawerCell::setChecked(bool checked, kit::Color color) {
    setAccessoryType(checked ? kit::TableViewCellAccessoryType::Checkmark : kit::TableViewCellAccessoryType::None);
    if (!checked) {
        setAccessoryView(nullptr);
        return;
    }
    auto mark = kit::Label::make(kit::Rect(0, 0, 22, 22), "\u2713");
    mark->setFont(kit::Font::boldSystemFont(18));
    mark->setTextColor(color);
    mark->setTextAlignment(kit::TextAlignment::Center);
    mark->setAccessibilityLabel("Current Account");
    setAccessoryView(mark);
}

// The lock is tinted afresh from the untinted picture, so colours do not build up over repeated
// calls. If the picture is not found, the badge keeps the image it has.
void QMBRAccountDrawerCell::setTextColors(kit::Color main, kit::Color figures) {
    m_mainColor = main;
    m_figureColor = figures;
    // The lock is drawn in the text's colour: white in the drawer, the theme's on the accounts screen.
    if (auto lock = kit::imageNamed("1552-locked")) m_protectedAccount->setImage(kit::tintedImage(lock, main));
    m_drawn->setNeedsDisplay();
}

// Repeats the conditions and the order of DrawnView::drawRect, so the two must be changed
// together. A user with screen name "ann", no name and no id gives "ann" and "@ann"; an id adds
// both labels and then both figures.
std::vector<std::string> QMBRAccountDrawerCell::drawnTexts() const {
    if (!m_user) return {};
    std::vector<std::string> texts = {m_user->name().empty() ? m_user->screen_name() : m_user->name(),
                                      "@" + m_user->screen_name()};
    if (!m_user->user_id().empty()) {
        texts.insert(texts.end(), {"Followers", "Following", std::to_string(m_user->followers_count()),
                                   std::to_string(m_user->friends_count())});
    }
    return texts;
}

// --- The drawer ---------------------------------------------------------------------------------

void QMBRAccountDrawerViewController::viewDidLoad() {
    // The empty header view moves the first account down by kHeaderHeight, and the clear
    // backgrounds let what lies behind the table show through. The accounts are read before their
    // profiles are refreshed.
    QMBRAccountsListController::viewDidLoad();
    auto& t = table();
    t.setSeparatorColor(std::nullopt);
    t.setBackgroundColor(kit::Color::clearColor());
    view()->setBackgroundColor(kit::Color::clearColor());
    t.setTableHeaderView(kit::View::make(kit::Rect(0, 0, t.bounds().width(), kHeaderHeight)));
    getAccounts();
    refreshProfiles();
}

// Shows the rows already held without reading the accounts again. The reload asks for each visible
// cell anew, which brings the checkmark up to date if the current account changed while the drawer
// was closed.
void QMBRAccountDrawerViewController::viewWillAppear(bool animated) {
    QMBRAccountsListController::viewWillAppear(animated);
    hideOverlay();
    if (auto selected = table().indexPathForSelectedRow()) table().deselectRowAtIndexPath(*selected, false);
    table().reloadData();
}

// The two fixed rows are "Add account" at 0 and "Settings" at 1; the cell and selection methods
// rely on this order.
int64_t QMBRAccountDrawerViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    return section == 0 ? static_cast<int64_t>(m_rows.size()) : 2;
}

std::optional<double> QMBRAccountDrawerViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                        const kit::IndexPath& p) {
    if (p.section == 1) return 50;
    const size_t i = static_cast<size_t>(p.row);
    // The bounds test comes first, so a row that has no user yet gets the short height instead of
    // an invalid access.
    return i < m_users.size() && !m_users[i]->user_id().empty() ? 80 : 60;
}

std::shared_ptr<kit::TableViewCell> QMBRAccountDrawerViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& tableView, const kit::IndexPath& p) {
    if (p.section == 0) {
        auto cell = std::dynamic_pointer_cast<QMBRAccountDrawerCell>(
            tableView.dequeueReusableCellWithIdentifier(kAccountCellIdentifier));
        // The cast gives null both when there is no cell to reuse and when the cell is of another
        // type; either way a new one is made.
        if (!cell) cell = std::make_shared<QMBRAccountDrawerCell>(kAccountCellIdentifier);
        const size_t i = static_cast<size_t>(p.row);
        // The number of rows comes from m_rows but the user from m_users, so the two lists must
        // have the same length: at() throws for a missing entry.
        cell->updateByUserFull(m_users.at(i), p.row % 2 == 0);
        cell->setChecked(isCurrentAccountRow(i), kit::Color::whiteColor());
        auto selected = kit::View::make();
        selected->setBackgroundColor(kit::Color::gray(0.8, 0.6));
        cell->setSelectedBackgroundView(selected);
        return cell;
    }
    // The fixed rows have an identifier of their own, which keeps plain cells out of the account
    // rows' reuse. Text and icon are set at each call because one cell may serve either row.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kActionCellIdentifier);
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, kActionCellIdentifier);
    cell->setBackgroundColor(kit::Color::clearColor());
    cell->textLabel()->setTextColor(kit::Color::whiteColor());
    cell->textLabel()->setText(p.row == 0 ? "Add account" : "Settings");
    auto icon = kit::imageNamed(p.row == 0 ? "1554-plus-circle.png" : "1548-gear.png");
    cell->imageView()->setImage(icon ? kit::tintedImage(icon, kit::Color::whiteColor()) : nullptr);
    return cell;
}

void QMBRAccountDrawerViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& tableView,
                                                                       const kit::IndexPath& p) {
    if (p.section == 1) {
        if (p.row == 0) {
            addButtonPushed();
        } else {
            settingsButtonPushed();
        }
    } else {
        switchToAccountAtRow(static_cast<size_t>(p.row));
    }
    tableView.deselectRowAtIndexPath(p, true);
}

kit::TableViewCellEditingStyle QMBRAccountDrawerViewController::tableViewEditingStyleForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& p) {
    return p.section == 0 ? kit::TableViewCellEditingStyle::Delete : kit::TableViewCellEditingStyle::None;
}

void QMBRAccountDrawerViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                                   kit::TableViewCellEditingStyle style,
                                                                                   const kit::IndexPath& p) {
    // The section is tested here too: without it, row 0 of the fixed section would be taken for
    // the first account and delete it.
    if (style == kit::TableViewCellEditingStyle::Delete && p.section == 0) deleteAccountAtRow(static_cast<size_t>(p.row));
}

void QMBRAccountDrawerViewController::settingsButtonPushed() {
    presentViewController(QMBRSettingViewController::makeSettingsNavigationController(), true);
}

// The base class switches first, since the checkmark and the banner both depend on which account
// is current. accountsLoaded is then called directly to bring the background in line.
void QMBRAccountDrawerViewController::switchAccount() {
    QMBRAccountsListController::switchAccount();
    auto delegate = CorvanaAppDelegate::getAppDelegate();
    if (delegate) delegate->toggleLeftDrawer(true);
    table().reloadData();
    accountsLoaded();
}

// Looks up the current account by screen name and passes on its banner. If the account is not
// listed or has no banner, the delegate gets nullopt, so the previous account's picture is not
// left standing.
void QMBRAccountDrawerViewController::accountsLoaded() {
    auto delegate = CorvanaAppDelegate::getAppDelegate();
    if (!delegate) return;
    const std::string& current = QMBRAccount::sharedInstance().screenName();
    for (const auto& row : m_rows) {
        if (row.screenName == current && !row.bannerUrl.empty()) {
            delegate->updateDrawerBackground(row.bannerUrl);
            return;
        }
    }
    delegate->updateDrawerBackground(std::nullopt);
}

// An empty URL becomes nullopt, the same value accountsLoaded passes for an account without a
// banner.
void QMBRAccountDrawerViewController::currentBannerArrived(const std::string& bannerUrl) {
    if (auto delegate = CorvanaAppDelegate::getAppDelegate()) {
        delegate->updateDrawerBackground(bannerUrl.empty() ? std::nullopt : std::optional<std::string>(bannerUrl));
    }
}
