/*
 * Builds the completion rows for a scope and typed text and serves them to a table. reload() takes
 * a snapshot from the menu into m_sections and m_scope, and the table methods answer from that
 * snapshot. A tap goes back to the menu as scope, section and row numbers, so the order of rows
 * built here is a contract with the menu's openCompletion.
 */
#include "search/QMBRSearchCompleteTableViewController.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "model/QMBRUser.h"
#include "search/QMBRSearchMenuViewController.h"

std::shared_ptr<QMBRSearchCompleteTableViewController> QMBRSearchCompleteTableViewController::init() {
    return std::make_shared<QMBRSearchCompleteTableViewController>();
}

std::string QMBRSearchCompleteTableViewController::screenNameFromText(std::string text) {
    // Blanks cannot be part of a handle, so "john smith" becomes "john_smith". The text comes in
    // by value and the caller's copy stays as typed.
    for (char& c : text)
        if (c == ' ') c = '_';
    return text;
}

std::vector<QMBRSearchCompleteTableViewController::Section> QMBRSearchCompleteTableViewController::sectionsFor(
    int64_t scope, const std::string& text, const std::vector<std::string>& hashTags,
    const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers, const std::string& locationText) {
    std::vector<Section> out;
    if (scope == People) {
        const std::string u = screenNameFromText(text);
        // openCompletion switches on these positions, 0 to 4: find, profile, tweets, photos,
        // mentions. Moving a row here means moving its case there.
        out.push_back({"",
                       {{"Find \"" + text + "\"", "", true},
                        {"Go to \"@" + u + "\"", "", false},
                        {"\"@" + u + "\" Recent Tweets", "", false},
                        {"\"@" + u + "\" Recent Photos & Videos", "", false},
                        {"\"@" + u + "\" Mentions", "", false}}});
        // Friends are added after the actions and so are section 1, the number openCompletion
        // tests for them. Without matches the section is left out, header included.
        if (!filteredUsers.empty()) {
            Section friends{"My Friends", {}};
            friends.rows.reserve(filteredUsers.size());
            for (const auto& user : filteredUsers) friends.rows.push_back({"@" + user->screen_name(), "", false});
            out.push_back(std::move(friends));
        }
    } else if (scope == Nearby) {
        // Empty location text means no place is known yet. The row then reads "Locating..."
        // without the highlight; with "51.5074, -0.1278" it reads "Near 51.5074, -0.1278" and
        // stands out.
        const bool located = !locationText.empty();
        out.push_back({"", {{"Search \"" + text + "\"", located ? "Near " + locationText : "Locating...", located}}});
    } else {
        out.push_back({"", {{"Search \"" + text + "\"", "", true}, {"#" + text, "", false}}});
        // This section is added even without hashtags, with no header and no rows, so the scope
        // has two sections either way.
        Section recent{hashTags.empty() ? "" : "Recent Hashtags", {}};
        for (const auto& tag : hashTags) recent.rows.push_back({"#" + tag, "", false});
        out.push_back(std::move(recent));
    }
    return out;
}

void QMBRSearchCompleteTableViewController::reload() {
    // With the menu gone there is nothing to read, and the last rows stay.
    auto menu = m_menu.lock();
    if (!menu) return;
    // The scope is stored together with its rows, so cells and taps follow the list on show even
    // if the scope control has moved since.
    m_scope = menu->selectedScope();
    m_sections = sectionsFor(m_scope, menu->searchField() ? menu->searchField()->text() : std::string(),
                             menu->hashTags(), menu->filteredUsers(), menu->currentLocationa());
    if (auto table = tableView()) table->reloadData();
}

void QMBRSearchCompleteTableViewController::applyTheme() {
    m_theme = kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse");
    auto& colors = QMBRColors::instance();
    auto table = tableView();
    if (!table) return;
    table->setBackgroundColor(colors.scrollViewBackground());
    view()->setBackgroundColor(colors.scrollViewBackground());
    // Lines need the user's setting and a theme other than 9; otherwise the separator gets no
    // colour.
    const bool lines = kit::UserDefaults::standardUserDefaults().boolForKey("separator") && m_theme != 9;
    table->setSeparatorColor(lines ? colors.separatorColor() : std::nullopt);
}

void QMBRSearchCompleteTableViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    applyTheme();
}

void QMBRSearchCompleteTableViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    applyTheme();
    reload();
}

int64_t QMBRSearchCompleteTableViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    // A section outside the snapshot counts as empty, which covers a table still asking with
    // numbers from an earlier list.
    return section >= 0 && size_t(section) < m_sections.size() ? int64_t(m_sections[size_t(section)].rows.size()) : 0;
}

std::string QMBRSearchCompleteTableViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    return section >= 0 && size_t(section) < m_sections.size() ? m_sections[size_t(section)].header : std::string();
}

std::shared_ptr<kit::TableViewCell> QMBRSearchCompleteTableViewController::tableViewCellForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    const bool nearby = m_scope == Nearby;
    if (path.section < 0 || size_t(path.section) >= m_sections.size() || path.row < 0 ||
        size_t(path.row) >= m_sections[size_t(path.section)].rows.size()) {
        return kit::TableViewCell::make(kit::TableViewCellStyle::Default, "SearchMenuCell");  // a row gone since
    }
    const Row& row = m_sections[size_t(path.section)].rows[size_t(path.row)];
    // The nearby row has a second line for the place, hence the Subtitle style and an identifier
    // of its own.
    auto cell = kit::TableViewCell::make(nearby ? kit::TableViewCellStyle::Subtitle : kit::TableViewCellStyle::Default,
                                         nearby ? "SearchMenuCell2" : "SearchMenuCell");
    auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    cell->textLabel()->setText(row.text);
    if (auto f = QMBRFonts::sharedInstance().fontOfSize(18)) cell->textLabel()->setFont(*f);
    // The highlight is the same blue on dark and light themes; the other rows take the theme's
    // text colour.
    cell->textLabel()->setTextColor(row.highlighted ? kit::Color::rgb8(36, 112, 216)
                                                    : dark ? colors.textForground() : kit::Color::blackColor());
    if (nearby) {
        cell->detailTextLabel()->setText(row.detail);
        if (auto f = QMBRFonts::sharedInstance().fontOfSize(12)) cell->detailTextLabel()->setFont(*f);
        cell->detailTextLabel()->setTextColor(dark ? colors.linkColor() : kit::Color::darkGrayColor());
    }
    cell->setBackgroundColor(dark ? colors.oddBackground() : kit::Color::whiteColor());
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void QMBRSearchCompleteTableViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                             const kit::IndexPath& path) {
    // The table is the one passed in, which is the menu's own when the menu forwards the call. It
    // is deselected first, because openCompletion swaps the rows under it.
    table.deselectRowAtIndexPath(path, true);
    if (auto menu = m_menu.lock()) menu->openCompletion(m_scope, path.section, path.row);
}
