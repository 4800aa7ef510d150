// The profile's grouped table: details, activity, recent statuses, the media grid, people and
// lists, and what each row opens.
#include <algorithm>

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRMenu.h"
#include "cells/QMBRStatusAltCell.h"
#include "model/QMBRNumberUtils.h"
#include "kit/components/ImageTinting.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "people/QMBRPeopleRows.h"
#include "people/QMBRProfileMediaGrid.h"
#include "people/QMBRUserListViewController.h"
#include "people/QMBRUserViewController.h"
#include "timelines/QMBRTimelineViewController.h"
#include "timelines/QMBRTweetRowHeight.h"

namespace {

// Also the upper bound in the cell builder, so a new section needs this raised as well as a case
// in each switch on the section.
constexpr int64_t kSections = 6;
// Each identifier is its own reuse pool. Detail cells are made with the Value2 style and the other
// two with Default, so sharing an identifier would hand back a cell of the wrong style.
constexpr const char* kDetailCell = "detailButton";
constexpr const char* kButtonCell = "buttonCells";
constexpr const char* kListCell = "QMBRMAPCELL_REUSE_BUTTON";

std::string formatted(int64_t n) { return QMBRNumberUtils::commaSeparatedNumberFormatter(std::to_string(n)); }

kit::Value profileRowParams(kit::Value::Dictionary d) { return kit::Value(std::move(d)); }

// Rows of section 0: location first, then web, each only when set, with what selecting the row opens
// from `screen` (counting and titling the rows needs no screen).
QMBRMenu profileDetailRows(const QMBRUser& user, std::weak_ptr<QMBRUserViewController> screen = {}) {
    // Row numbers here are not fixed: a user with a web address but no location has "web" at row
    // 0. Counting, titles and selection all go through this list, which keeps them in step. The
    // actions copy their strings and hold the screen weakly, so they neither keep it alive nor do
    // anything once it is gone or when none was passed.
    QMBRMenu rows;
    if (!user.location().empty()) {
        rows.add("location", [screen, name = user.screen_name(), location = user.location()] {
            if (auto s = screen.lock())
                CorvanaScreenFactory::push(*s, "location", profileRowParams({{"screen_name", name}, {"location", location}}));
        });
    }
    if (!user.url().empty()) {
        rows.add("web", [screen, url = user.url()] {
            if (auto s = screen.lock()) s->switchToBrowserViewWithURL(url);
        });
    }
    return rows;
}

}  // namespace

// A peek reports five sections, but the row count below gives rows to section 0 alone.
int64_t QMBRUserViewController::numberOfSectionsInTableView(kit::TableView&) { return m_peek ? 5 : kSections; }

int64_t QMBRUserViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    // Until the user is loaded each section is empty, which is why the later methods can treat a
    // missing user as a plain early return.
    if (!m_userInfo) return 0;
    if (m_peek) return section == 0 ? int64_t(profileDetailRows(*m_userInfo).items().size()) : 0;
    switch (section) {
    case 0: return int64_t(profileDetailRows(*m_userInfo).items().size());
    case 1: return 2;
    // The "Tweets" row plus up to four statuses: a timeline of 10 gives 5 rows, a missing or empty
    // one gives 1. Rows from 1 up therefore exist only while there is a timeline, and the cell and
    // selection code rely on that when they use m_timeline unchecked.
    case 2: return 1 + std::min<int64_t>(m_timeline ? m_timeline->count() : 0, 4);
    // Row 0 is the grid and stays even when there is no media; "More media" joins it once the grid
    // has items.
    case 3: return m_mediaGrid && !m_mediaGrid->items().empty() ? 2 : 1;
    // The third row, for follower requests, appears only while some are pending.
    case 4: return m_followRequests > 0 ? 3 : 2;
    case 5: return 3;
    default: return 0;
    }
}

std::string QMBRUserViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    if (m_peek || !m_userInfo) return {};
    if (section == 2) return "Recent statuses";
    if (section == 3) return "Recent photos & videos";
    return {};
}

std::string QMBRUserViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // The user's description is shown as the footer under the details, in a peek too, unlike the
    // headers.
    if (section == 0 && m_userInfo) return m_userInfo->description();
    return {};
}

std::string QMBRUserViewController::rowTitle(const kit::IndexPath& p) const {
    if (!m_userInfo) return {};
    const std::string name = m_userInfo->screen_name();
    switch (p.section) {
    case 0: {
        const auto rows = profileDetailRows(*m_userInfo);
        // The list can be shorter than the row asked for, so an out-of-range row gets an empty
        // title instead of an invalid access.
        return size_t(p.row) < rows.items().size() ? rows.items()[size_t(p.row)].title : std::string();
    }
    case 1: return p.row == 0 ? "Likes" : "Mentions";
    // The status rows and the grid row draw their own content and have no title.
    case 2: return p.row == 0 ? "Tweets" : std::string();
    case 3: return p.row == 1 ? "More media" : std::string();
    case 4: return p.row == 0 ? "Followers" : p.row == 1 ? "Following" : "Follower requests";
    case 5: return p.row == 0 ? "@" + name + "'s lists" : p.row == 1 ? "Listed" : "Add @" + name + " to a list";
    default: return {};
    }
}

// Takes a timeline index, not a table row; callers subtract the "Tweets" row first. A status that
// is missing or has no message falls back to the standard 44 points.
double QMBRUserViewController::cellHeightForIndex(int32_t index) const {
    auto row = m_timeline ? m_timeline->statusAtIndex(index) : nullptr;
    if (!row || !row->message()) return 44;
    // The row is a timeline's tweet row, so it takes a timeline's height at the current text size and
    // inline-photo setting.
    const auto& config = QMBRConfiguration::instance();
    return QMBRTweetRowHeight::heightForMessage(
        *row->message(), false, QMBRTimelineViewController::fontSizeForTextSize(config.textSize()),
        QMBRStatusAltCell::spacingForFontSize(), QMBRTimelineViewController::inlinePhotosForSetting(config.inlineImages()));
}

// Three cases: a filled grid is measured from its own content, a status row is measured as a
// tweet, and everything else is 44. The cell builder calls this too for the grid row, so the row
// and the grid inside it agree on the height.
std::optional<double> QMBRUserViewController::tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    if (p.section == 3 && p.row == 0 && m_mediaGrid && !m_mediaGrid->items().empty()) {
        auto cv = m_mediaGrid->collectionView();
        // The width has to be set before measuring, because it decides how many items fit side by
        // side and so how tall the content becomes. The current height is kept.
        cv->setFrame(kit::Rect(0, 0, m_tv->bounds().size.width, cv->frame().size.height));
        cv->reloadData();
        const double h = cv->contentSize().height;
        if (h > 0) return h;
        // No content height yet means the grid has not been laid out. The row takes 1 point for
        // now, and section 3 is reloaded from the main run loop so the height is asked for again.
        // The reload is posted rather than made here because the table is in the middle of asking
        // for this height. The weak reference lets the screen close before the block runs.
        std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
        kit::RunLoop::main().post([weak] {
            if (auto s = weak.lock(); s && s->m_tv) s->m_tv->reloadSections({3}, kit::TableViewRowAnimation::Automatic);
        });
        return 1.0;
    }
    // Row 1 shows status 0, after the "Tweets" row.
    if (p.section == 2 && p.row >= 1) return cellHeightForIndex(int32_t(p.row - 1));
    return 44.0;
}

// Builds a titled row with a count at its right. dx is the distance from the table's right edge to
// the badge's left edge, w the badge width and lw the width of the label inside it. In a table 320
// wide, dx 105 and w 60 put the badge from 215 to 275, leaving 45 points for the disclosure arrow.
std::shared_ptr<kit::TableViewCell> QMBRUserViewController::countCell(kit::TableView& table, const std::string& title,
                                                                    const std::string& count, double dx, double w,
                                                                    double lw) {
    auto& palette = QMBRColors::instance();
    const bool dark = palette.themeIsDark();
    auto cell = table.dequeueReusableCellWithIdentifier(kButtonCell);
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, kButtonCell);
    // Loops over a copy, since removing a subview changes the list being walked. Tag 7001 marks
    // the badges added below; without this step a reused cell would stack a new badge on the old
    // one. Collection views go too because the media grid row draws from the same reuse pool.
    for (const auto& sub : std::vector(cell->contentView()->subviews()))
        if (sub->tag() == 7001 || std::dynamic_pointer_cast<kit::CollectionView>(sub)) sub->removeFromSuperview();
    cell->setBackgroundColor(palette.oddBackground());
    cell->contentView()->setBackgroundColor(palette.oddBackground());
    cell->textLabel()->setText(title);
    cell->textLabel()->setTextColor(palette.textForground());
    cell->textLabel()->setBackgroundColor(kit::Color::clearColor());
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(dark ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::Blue);
    const double width = table.bounds().size.width;
    auto badge = std::make_shared<kit::ImageView>(kit::Rect(width - dx, 7, w, 29));
    badge->setTag(7001);
    // In the dark theme and for "More media" the badge has no picture and serves just as the
    // container that places the label.
    if (!dark && title != "More media") badge->setImage(kit::imageNamed("user_row_light_badge.png"));
    auto label = std::make_shared<kit::Label>(kit::Rect(0, -1, lw, 29));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setFont(people::boldFont(14));
    label->setTextColor(title == "More media" && dark ? kit::Color::rgb8(135, 186, 215)
                        : dark                        ? palette.linkColor()
                                                      : kit::Color::rgb8(67, 86, 98));
    label->setBackgroundColor(kit::Color::clearColor());
    label->setText(count);
    badge->addSubview(label);
    cell->contentView()->addSubview(badge);
    return cell;
}

std::shared_ptr<kit::TableViewCell> QMBRUserViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                          const kit::IndexPath& p) {
    auto& palette = QMBRColors::instance();
    const bool dark = palette.themeIsDark();
    // Clears both texts, the accessory and the selection style, so a reused cell shows nothing of
    // its earlier row. Callers then set what their row needs, and a cell returned as is makes a
    // blank row.
    auto detailCell = [&] {
        auto cell = table.dequeueReusableCellWithIdentifier(kDetailCell);
        if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Value2, kDetailCell);
        cell->setBackgroundColor(palette.oddBackground());
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->textLabel()->setText("");
        cell->detailTextLabel()->setText("");
        cell->textLabel()->setTextColor(palette.textForground());
        cell->detailTextLabel()->setTextColor(palette.linkColor());
        return cell;
    };
    // The table still gets a cell when the user is missing or the section is out of range, and the
    // code below can rely on both.
    if (!m_userInfo || p.section < 0 || p.section >= kSections) return detailCell();
    const auto& user = *m_userInfo;
    switch (p.section) {
    case 0: {
        auto cell = detailCell();
        const std::string title = rowTitle(p);
        cell->textLabel()->setText(title);
        cell->textLabel()->setFont(people::boldFont(14));
        cell->detailTextLabel()->setNumberOfLines(2);
        cell->detailTextLabel()->setLineBreakMode(kit::LineBreakMode::TruncateTail);
        // Decided by title because the row number does not tell the two apart: web moves up to row
        // 0 when there is no location.
        if (title == "location") {
            cell->detailTextLabel()->setText(user.location());
            cell->detailTextLabel()->setFont(people::regularFont(14));
        } else {
            // Picks the most readable form that is set: the display form, then the expanded one,
            // then the raw URL. This is for showing only; selecting the row opens url().
            const std::string web = !user.display_url().empty()    ? user.display_url()
                                    : !user.expanded_url().empty() ? user.expanded_url()
                                                                   : user.url();
            cell->detailTextLabel()->setText(web);
            cell->detailTextLabel()->setFont(people::boldFont(14));
        }
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(dark ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::Blue);
        return cell;
    }
    case 1:
        return p.row == 0 ? countCell(table, "Likes", formatted(user.favourites_count()), 105, 60, 70)
                          : countCell(table, "Mentions", "@", 105, 60, 60);
    case 2: {
        if (p.row == 0) return countCell(table, "Tweets", formatted(user.statuses_count()), 115, 70, 70);
        // Safe to reach only through the row count, which offers these rows when the timeline has
        // statuses. The status itself may still be null and is checked before use.
        auto status = m_timeline->statusAtIndex(int32_t(p.row - 1));
        auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table.dequeueReusableCellWithIdentifier("QMBRSTATUSALTCELL_REUSE_ID"));
        if (!cell) cell = QMBRStatusAltCell::initWithIsEven(false);
        cell->setRoot(self<QMBRStatusAltCellRoot>());
        cell->setDisableColorize(true);
        // The cell is given its position in the timeline, so table row 3 gets index 2.
        cell->setIndex(int32_t(p.row - 1));
        // A reused row may carry the previous author's colour: a user without one clears it.
        cell->updateColorGroup(status && status->message() ? m_timeline->colorForUser(status->message()->screenName())
                                                           : std::nullopt);
        cell->setMarker(false);
        if (status) cell->updateCell(status, false);
        return cell;
    }
    case 3: {
        if (p.row == 1) return countCell(table, "More media", "", 105, 60, 60);
        // Shares the pool used by countCell, so this cell may arrive with a badge and a title, and
        // may later be handed to a count row with the grid still in it. Both places strip the same
        // two kinds of subview and have to stay in step.
        auto cell = table.dequeueReusableCellWithIdentifier(kButtonCell);
        if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, kButtonCell);
        // A re-used row loses the grid and badges it held, not its own labels.
        for (const auto& sub : std::vector(cell->contentView()->subviews()))
            if (sub->tag() == 7001 || std::dynamic_pointer_cast<kit::CollectionView>(sub)) sub->removeFromSuperview();
        cell->textLabel()->setText("");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        cell->setBackgroundColor(palette.oddBackground());
        cell->setClipsToBounds(true);
        if (m_mediaGrid) {
            auto cv = m_mediaGrid->collectionView();
            // Asks the height method instead of measuring again, so the frame matches the row: the
            // content height once known, 1 while the grid has no layout, 44 when it has no items.
            const double height = tableViewHeightForRowAtIndexPath(table, p).value_or(44);
            cv->setFrame(kit::Rect(0, 0, table.bounds().size.width, height));
            cv->reloadData();
            cv->setClipsToBounds(true);
            cell->contentView()->addSubview(cv);
        }
        return cell;
    }
    case 4:
        if (p.row == 0) return countCell(table, "Followers", formatted(user.followers_count()), 115, 70, 70);
        if (p.row == 1) return countCell(table, "Following", formatted(user.friends_count()), 105, 70, 70);
        return countCell(table, "Follower requests", std::to_string(m_followRequests), 105, 60, 60);
    case 5: {
        // System version 11 and later get a different set of icons.
        const bool modern = kit::DeviceInfo::current().systemVersionNumber() >= 11;
        std::shared_ptr<kit::TableViewCell> cell;
        // "Listed" carries a number and so comes from countCell. The other two rows have their own
        // pool, whose cells never receive a badge, so there is nothing to strip from them.
        if (p.row == 1) {
            cell = countCell(table, "Listed", formatted(user.listed_count()), 115, 70, 70);
        } else {
            cell = table.dequeueReusableCellWithIdentifier(kListCell);
            if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, kListCell);
            cell->setBackgroundColor(palette.oddBackground());
            cell->textLabel()->setText(rowTitle(p));
            cell->textLabel()->setTextColor(palette.textForground());
            cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
            cell->setSelectionStyle(dark ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::Blue);
        }
        // The plus stands for adding to a list in row 2; rows 0 and 1 share the list icon.
        const char* image = p.row == 2 ? (modern ? "1517-plus" : "746-plus-circle") : (modern ? "1537-top-list" : "729-top-list");
        auto icon = kit::imageNamed(image);
        cell->imageView()->setImage(dark ? kit::tintedImage(icon, kit::Color::whiteColor()) : icon);
        return cell;
    }
    default: return detailCell();
    }
}

void QMBRUserViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    // The destructor deselects the row on every way out of this method, including the early return
    // without a user, so a new case needs no deselect call of its own.
    struct Deselect {
        kit::TableView& t;
        kit::IndexPath p;
        ~Deselect() { t.deselectRowAtIndexPath(p, true); }
    } deselect{table, p};
    if (!m_userInfo) return;
    const std::string name = m_userInfo->screen_name();
    switch (p.section) {
    case 0: {
        // Unlike the counting and titling calls, this one passes the screen, without which the
        // row's action would do nothing.
        const auto rows = profileDetailRows(*m_userInfo, self<QMBRUserViewController>());
        if (size_t(p.row) < rows.items().size() && rows.items()[size_t(p.row)].action) rows.items()[size_t(p.row)].action();
        return;
    }
    case 1:
        // Mentions have no screen of their own here: for the name ann the row opens a search for
        // "@ann".
        if (p.row == 0) CorvanaScreenFactory::push(*this, "likes", profileRowParams({{"screen_name", name}}));
        else CorvanaScreenFactory::push(*this, "search", profileRowParams({{"query", "@" + name}}));
        return;
    case 2:
        if (p.row == 0) {
            // A status row whose status or message is missing just deselects.
            CorvanaScreenFactory::push(*this, "user.timeline", profileRowParams({{"screen_name", name}}));
        } else if (auto status = m_timeline->statusAtIndex(int32_t(p.row - 1)); status && status->message()) {
            goToStatus(status->message());
        }
        return;
    case 3:
        // Selecting the grid row itself does nothing here.
        if (p.row == 1) CorvanaScreenFactory::push(*this, "user.photos", profileRowParams({{"screen_name", name}}));
        return;
    case 4:
        // Followers and following differ only in the class created; the explicit shared_ptr to the
        // base gives both branches of the conditional one type. The name is set before the push so
        // the list knows whose people to show by the time it appears.
        if (p.row == 0 || p.row == 1) {
            auto list = p.row == 0 ? std::shared_ptr<QMBRUserListViewController>(QMBRUserListFollowersViewController::init())
                                   : QMBRUserListViewController::init();
            list->setScreenName(name);
            if (auto* nav = navigationController()) nav->pushViewController(list, true);
        } else {
            // Row 2, the follower requests, opens as a web page. The host comes from the
            // deployment settings, with twitter.com as the fallback.
            switchToBrowserViewWithURL("http://" + kit::deployment::value("twitter.webHost", "twitter.com") + "/friend_requests");
        }
        return;
    // Rows 0 and 1 open the same screen; the "mentions" flag is what sets "Listed" apart from the
    // user's own lists.
    case 5:
        // The shown user's lists, not the signed-in account's Lists section.
        if (p.row == 0) CorvanaScreenFactory::push(*this, "user.lists", profileRowParams({{"screen_name", name}}));
        else if (p.row == 1) CorvanaScreenFactory::push(*this, "user.lists", profileRowParams({{"screen_name", name}, {"mentions", true}}));
        else
            addToListFromRow(table, p);
        return;
    default: return;
    }
}

// Needs a loaded user, since m_userInfo is used unchecked; the selection handler has already
// returned if there is none.
void QMBRUserViewController::addToListFromRow(kit::TableView& table, const kit::IndexPath& p) {
    // One popover at a time: the colour picker or an earlier picker goes first.
    if (auto shown = presentedViewController()) shown->dismissViewControllerAnimated(true);
    // The table may have no cell for this row, for instance when it is scrolled out of view. The
    // request then goes out without "popover_from" instead of failing.
    auto cell = table.cellForRowAtIndexPath(p);
    auto row = cell ? cell->contentView() : nullptr;
    // The user is passed by id, where the other rows of this table pass the screen name.
    kit::Value::Dictionary request{{"user_id", kit::Value(m_userInfo->user_id())}};
    if (row) request["popover_from"] = kit::Value::object(row);
    CorvanaScreenFactory::present(*this, "list.add", kit::Value(std::move(request)));
}
