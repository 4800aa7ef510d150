// QMBRTimelineViewController: hardware-keyboard commands, the focused row, and the search among the
// rows the screen already holds.
#include <algorithm>
#include <string_view>

#include "services/CorvanaSectionsService.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/foundation/Text.h"
#include "kit/ui/TextField.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "timelines/QMBRResultsTimelineViewControllerTableViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationItem.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {
// Serves both as the height of the header bar and as the smallest top the results may take, so the
// two stay in step. The field inside leaves 6 above and below, which makes it 32 high.
constexpr double kSearchBarHeight = 44;
}

// The commands hold the screen weakly, so a list of commands kept elsewhere does not keep the
// screen alive. Reply, Retweet and Like act on m_voSelectedRow, the row that the two arrow
// commands move.
std::vector<kit::KeyCommand> QMBRTimelineViewController::keyCommands() {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    // Turns a member function into a closure that locks the screen when the key is pressed. Once
    // the screen is gone the press does nothing.
    auto act = [weak](void (QMBRTimelineViewController::*fn)()) {
        return [weak, fn] {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    const uint32_t cmd = kit::KeyModifierCommand;
    return {
        {"n", cmd, "Compose", act(&QMBRTimelineViewController::composeTweet)},
        {"f", cmd, "Search timeline", act(&QMBRTimelineViewController::focusSearch)},
        {kit::kKeyInputDownArrow, cmd, "Next Tweet", act(&QMBRTimelineViewController::nextTweet)},
        {kit::kKeyInputUpArrow, cmd, "Previous Tweet", act(&QMBRTimelineViewController::previousTweet)},
        {"r", cmd, "Reply", act(&QMBRTimelineViewController::menuReply)},
        {"t", cmd, "Retweet", act(&QMBRTimelineViewController::menuRt)},
        {"l", cmd, "Like", act(&QMBRTimelineViewController::menuFav)},
    };
}

namespace {

// A row outside the table is ignored, which also covers an empty table. If the table has no cell
// for the row, it is still scrolled to but nothing is announced.
void focusRow(kit::TableView& table, int32_t row) {
    if (row < 0 || row >= table.numberOfRowsInSection(0)) return;
    table.scrollToRowAtIndexPath({0, row}, kit::TableViewScrollPosition::Top, true);
    if (auto cell = table.cellForRowAtIndexPath({0, row})) {
        // What the screen reader is told: the focused row's label, as its focus moves there.
        const std::string label = cell->accessibilityLabel();
        if (!label.empty()) kit::AccessibilityAnnouncer::postAnnouncement(label);
    }
}

}  // namespace

// Stops at the last row: with 5 rows the focus stays at 4, and another press scrolls to and
// announces row 4 again.
void QMBRTimelineViewController::nextTweet() {
    auto table = tableView();
    if (m_voSelectedRow + 1 < table->numberOfRowsInSection(0)) ++m_voSelectedRow;
    focusRow(*table, m_voSelectedRow);
}

// Stops at row 0 and, like nextTweet, repeats the scroll and the announcement there.
void QMBRTimelineViewController::previousTweet() {
    if (m_voSelectedRow > 0) --m_voSelectedRow;
    focusRow(*tableView(), m_voSelectedRow);
}

void QMBRTimelineViewController::composeTweet() {
    auto sections = CorvanaSectionsService::shared();
    auto container = sections ? sections->barController() : nullptr;
    // Presented from the bar controller when there is one, else from this screen. The cast to the
    // base class lets both arms of the conditional share one type.
    CorvanaScreenFactory::present(container ? *container : static_cast<kit::ViewController&>(*this), "compose");
}

namespace {

// Gives null when the row is out of range, when the table has no cell for it, or when the cell is
// of another kind. The three tweet commands below then do nothing.
std::shared_ptr<QMBRStatusAltCell> focusedTweetCell(kit::TableView& table, int32_t row) {
    if (row < 0 || row >= table.numberOfRowsInSection(0)) return nullptr;
    return std::dynamic_pointer_cast<QMBRStatusAltCell>(table.cellForRowAtIndexPath({0, row}));
}

}  // namespace

// The cell does the work itself. The row is the one the arrow keys set, not the row the table has
// selected.
void QMBRTimelineViewController::menuReply() {
    if (auto cell = focusedTweetCell(*tableView(), m_voSelectedRow)) cell->menuReply();
}

void QMBRTimelineViewController::menuRt() {
    if (auto cell = focusedTweetCell(*tableView(), m_voSelectedRow)) cell->menuRt();
}

void QMBRTimelineViewController::menuFav() {
    if (auto cell = focusedTweetCell(*tableView(), m_voSelectedRow)) cell->menuFav();
}

// ---- Search ----

void QMBRTimelineViewController::loadSearchController() {
    // Set up once: m_searchBar marks that the bar and the results controller have both been built,
    // so a second focusSearch keeps the typed text.
    if (m_searchBar) return;
    m_results = std::make_shared<QMBRResultsTimelineViewControllerTableViewController>();
    m_results->setParentViewControllers(self());
    auto table = tableView();
    // The field sits inset in a bar the width of the table, which is the table's header.
    auto bar = kit::View::make({0, 0, table->bounds().width(), kSearchBarHeight});
    bar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // In a table 320 wide the field runs from 12 to 308 across and from 6 to 38 down. The flexible
    // widths of bar and field carry these margins through a resize.
    m_searchBar = kit::TextField::make({12, 6, table->bounds().width() - 24, kSearchBarHeight - 12});
    m_searchBar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchBar->setPlaceholder("Search");
    m_searchBar->setAccessibilityLabel("Search timeline");
    m_searchBar->setReturnKeyType(kit::ReturnKeyType::Search);
    m_searchBar->setKeyboardType(kit::KeyboardType::WebSearch);
    auto& colors = QMBRColors::instance();
    // The colours are picked once, while the bar is being built.
    const bool dark = colors.navBarIsDark();
    bar->setBackgroundColor(dark ? kit::Color::rgb8(40, 40, 44) : kit::Color::rgb8(236, 236, 240));
    m_searchBar->setBackgroundColor(dark ? kit::Color::rgb8(62, 62, 68) : kit::Color::whiteColor());
    m_searchBar->setCornerRadius(8);
    m_searchBar->setTextColor(dark ? kit::Color::whiteColor() : kit::Color::blackColor());
    bar->addSubview(m_searchBar);
    // The screen owns the field and the field holds this callback, so a strong pointer here would
    // form a cycle that keeps both alive.
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_searchBar->addTarget([weak](kit::Control&) {
        if (auto s = weak.lock()) s->updateSearchResults();
    }, kit::ControlEventEditingChanged);
    table->setTableHeaderView(bar);
}

// The order matters: the bar must exist before it can take the keyboard, and the table jumps to
// its top, without animation, because the field is in the table's header.
void QMBRTimelineViewController::focusSearch() {
    loadSearchController();
    tableView()->setContentOffset({0, 0}, false);
    m_searchBar->becomeFirstResponder();
}

void QMBRTimelineViewController::addSearchButton() {
    auto items = navigationItem().rightBarButtonItems();
    // Calling this again while the button is in the bar changes nothing. If the items have been
    // replaced since, the same button is added again rather than a new one made.
    if (m_searchButton && std::find(items.begin(), items.end(), m_searchButton) != items.end()) return;
    if (!m_searchButton) {
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        m_searchButton = kit::BarButtonItem::withTitle("Search", kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->focusSearch();
        });
    }
    // Appended to a copy of the items, which is then set as a whole, so the buttons already there
    // stay.
    items.push_back(m_searchButton);
    navigationItem().setRightBarButtonItems(std::move(items));
}

namespace {

bool isAscii(std::string_view s) {
    // The cast is needed where char is signed: a byte such as 0xC3 would be negative there and
    // pass as less than 0x80.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the text, lower-cased, contains the (lower-cased) needle. Most tweets are ASCII, where
// lower-casing byte by byte gives what the full case mapping gives, without a copy.
bool lowerContains(const std::string& text, const std::string& lowerNeedle, bool needleAscii) {
    // If either side has a non-ASCII character, the text goes through the full mapping, the same
    // one the needle went through in filterContentForSearchText. Otherwise the two could differ in
    // case and miss each other.
    if (!needleAscii || !isAscii(text)) return kit::text::lowercase(text).find(lowerNeedle) != std::string::npos;
    // Only the text's side is lowered during the comparison. For example, "lo w" is found in
    // "Hello World" at index 3, where the W is compared as w.
    auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                          [](char a, char b) { return lowerAscii(a) == b; });
    return it != text.end();
}

// Matches at the start of the name only: "ann" finds "Anna_B" but not "Joann". Outside ASCII the
// comparison ignores accents as well as case.
bool namePrefix(const std::string& name, const std::string& lowerNeedle, bool needleAscii) {
    if (needleAscii && isAscii(name)) {
        // A needle longer than the name cannot be its prefix, and the check also keeps name[i]
        // within bounds in the loop below.
        if (lowerNeedle.size() > name.size()) return false;
        for (size_t i = 0; i < lowerNeedle.size(); ++i)
            if (lowerAscii(name[i]) != lowerNeedle[i]) return false;
        return true;
    }
    return kit::text::hasPrefix(name, lowerNeedle, kit::text::CaseInsensitive | kit::text::DiacriticInsensitive);
}

}  // namespace

// The row must have a message, as it is dereferenced unchecked, and lowerSearch must already be in
// lower case.
bool QMBRTimelineViewController::statusMatchesSearch(const QMBRStatus& row, const std::string& lowerSearch) {
    const auto& m = *row.message();
    // Tested before the empty search, so gap rows stay out of the results even when everything
    // else matches.
    if (isGapMessage(m)) return false;
    if (lowerSearch.empty()) return true;
    const bool needleAscii = isAscii(lowerSearch);
    return lowerContains(m.text(), lowerSearch, needleAscii) || namePrefix(m.screenName(), lowerSearch, needleAscii);
}

void QMBRTimelineViewController::filterContentForSearchText(const std::string& text) {
    // Cleared before the timeline is checked, so that without a timeline the result is empty and
    // not that of the last search.
    m_filteredTimeline.clear();
    if (!m_timeline) return;
    // Lowered once here for the whole pass. The matches keep the order of the timeline.
    const std::string wanted = kit::text::lowercase(text);
    for (const auto& row : m_timeline->timeline())
        if (statusMatchesSearch(*row, wanted)) m_filteredTimeline.push_back(row);
}

// Runs on each edit of the field, and filters the whole timeline again rather than narrowing the
// last result.
void QMBRTimelineViewController::updateSearchResults() {
    if (!m_searchBar || !m_results) return;
    const std::string text = m_searchBar->text();
    filterContentForSearchText(text);
    m_results->setMatchingResultsArray(m_filteredTimeline);
    auto table = tableView();
    auto resultsView = m_results->view();
    if (text.empty()) {
        // The list comes back as soon as the field is emptied.
        if (m_results->parentViewController()) {
            resultsView->removeFromSuperview();
            m_results->removeFromParentViewController();
        }
        table->setScrollEnabled(true);
        return;
    }
    if (!m_results->parentViewController()) {
        addChildViewController(m_results);
        table->addSubview(resultsView);
    }
    // The results cover this screen's list below the search bar; the list stays where it is.
    const auto b = table->bounds();
    // Table bounds from 0 to 600 give a top of 44 and a height of 556. Bounds from 100 to 700 give
    // a top of 100 and the full height of 600, since the bar then lies above the visible part.
    const double top = std::max(b.minY(), kSearchBarHeight);
    resultsView->setFrame({0, top, b.width(), b.maxY() - top});
    // The frame was worked out from the present bounds and the results are a subview of the table,
    // so scrolling the list would carry them out of place.
    table->setScrollEnabled(false);
    m_results->tableView()->reloadData();
}
