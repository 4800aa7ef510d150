/*
 * Lets the user drag the compose tools into order and keeps that order as one comma-separated
 * string. viewDidLoad fills m_options from the stored string or the default order, the long press
 * rearranges it through tableViewMoveRowAtIndexPath, and the table is redrawn from it after each
 * move. The user defaults see the new order only when Save is pushed, so leaving by Cancel drops
 * the drags. A tool is identified by its title everywhere: in the stored string, in the icon map
 * and on the row.
 */
#include "settings/QMBRPostOptionsConfigTableViewController.h"

#include <map>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableViewCell.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

constexpr const char* kKey = "composeToolbar";
// Its presence in a stored order shows that the order was saved with this tool in the list.
constexpr const char* kNewestTool = "RodozevAdezo";

// Keeps empty parts: "a,,b" gives three. An empty string gives one empty part, which would become
// a blank row, so viewDidLoad tests for empty before calling this.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = s.find(',', start);
        // After the last comma find returns npos; the count is then larger than what is left, and
        // substr stops at the end of the string.
        out.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The reverse of split for the tool titles. A title must not contain a comma itself, or it would
// come back as two rows.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ',';
        out += p;
    }
    return out;
}

kit::Color toolbarColor() { return kit::Color::rgb8(78, 171, 243); }

}  // namespace

QMBRPostOptionsConfigTableViewController::QMBRPostOptionsConfigTableViewController()
    : kit::TableViewController(kit::TableViewStyle::Grouped) {}

std::shared_ptr<kit::NavigationController> QMBRPostOptionsConfigTableViewController::makeNavigationController() {
    return kit::NavigationController::initWithRootViewController(
        std::make_shared<QMBRPostOptionsConfigTableViewController>());
}

// The adjacent literals are joined into one string, so "Recent " and "Hashtags" form a single
// title. Each title must match its key in the icon map to the letter, or its row loses the icon.
const std::string& QMBRPostOptionsConfigTableViewController::defaultOrder() {
    static const std::string order =
        "@ Button,# Button,Attach Media,Find Gifs,Location,Users & #ff,Shorten Links,Clear Tweet,Drafts,Recent "
        "Hashtags,Tweet #NowPlaying Music,Schedule & Buffer,Audio Tweet,RodozevAdezo";
    return order;
}

// A title outside the map gives an empty name and the row is drawn without an icon. "Facebook" is
// not in the default order, but a stored order that lists it still finds its icon here.
std::string QMBRPostOptionsConfigTableViewController::iconNameForTool(const std::string& title) {
    // Tool title → (icon from system version 11 on, icon before).
    static const std::map<std::string, std::pair<const char*, const char*>> icons = {
        {"@ Button", {"1049-at-sign-toolbar", "1049-at-sign-toolbar"}},
        {"# Button", {"1049-hash-sign-toolbar", "1049-hash-sign-toolbar"}},
        {"Attach Media", {"1513-photos", "926-photos-toolbar"}},
        {"Find Gifs", {"999-gif", "999-gif"}},
        {"Location", {"1531-location-arrow", "723-location-arrow-toolbar"}},
        {"Users & #ff", {"1587-users", "779-users-toolbar"}},
        {"Shorten Links", {"1651-link", "843-link-toolbar"}},
        {"Clear Tweet", {"1519-trash", "711-trash-toolbar"}},
        {"Drafts", {"1616-documents", "808-documents-toolbar"}},
        {"Recent Hashtags", {"1555-tag", "909-tags-toolbar"}},
        {"Tweet #NowPlaying Music", {"1649-music-playlist", "1042-album-toolbar"}},
        {"Schedule & Buffer", {"1536-clock", "728-clock-toolbar"}},
        {"Audio Tweet", {"1581-sound-2", "773-sound-2-toolbar"}},
        {"RodozevAdezo", {"1650-chat-bubbles", "842-chat-bubbles"}},
        {"Facebook", {"485-facebook", "485-facebook"}},
    };
    auto it = icons.find(title);
    if (it == icons.end()) return {};
    return kit::DeviceInfo::current().systemVersionNumber() >= 11 ? it->second.first : it->second.second;
}

void QMBRPostOptionsConfigTableViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    setTitle("New Tweet Configuration");
    // The default stands unless a usable stored order replaces it below.
    m_options = split(defaultOrder());
    auto& d = kit::UserDefaults::standardUserDefaults();
    if (auto stored = d.stringForKey(kKey); stored && !stored->empty()) {
        if (stored->find(kNewestTool) != std::string::npos) {
            m_options = split(*stored);
        } else {
            // An order saved before the newest tool existed would hide it for good: drop it.
            d.removeObjectForKey(kKey);
            d.synchronize();
        }
    }
    // The buttons belong to this controller's navigation item, so a strong pointer in their
    // handlers would keep the controller alive in a cycle. shared_from_this needs the controller
    // to be held by a shared_ptr, as makeNavigationController does.
    std::weak_ptr<QMBRPostOptionsConfigTableViewController> weak =
        std::static_pointer_cast<QMBRPostOptionsConfigTableViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(
        kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->closeButtonPushed();
        }));
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(
        kit::BarButtonSystemItem::Save, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->saveButtonPushed();
        }));
    auto press = kit::LongPressGestureRecognizer::make();
    press->addTarget(weak, &QMBRPostOptionsConfigTableViewController::longPressed);
    tableView()->addGestureRecognizer(press);
}

void QMBRPostOptionsConfigTableViewController::closeButtonPushed() { dismissViewControllerAnimated(true); }

void QMBRPostOptionsConfigTableViewController::saveButtonPushed() {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Stored before the notification goes out, so an observer that reads the key at once finds the
    // new order.
    d.setObject(kit::Value(join(m_options)), kKey);
    d.synchronize();
    kit::NotificationCenter::defaultCenter().post("composeToolbarChanged");
    dismissViewControllerAnimated(true);
}

int64_t QMBRPostOptionsConfigTableViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    // Refreshed whenever the table asks for its row count; until the first time, a long press
    // moves nothing.
    m_reorderingEnabled = m_options.size() >= 2;
    return static_cast<int64_t>(m_options.size());
}

std::string QMBRPostOptionsConfigTableViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t) {
    return "Click & Hold to Reorder";
}

std::string QMBRPostOptionsConfigTableViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t) {
    return "The top 4 items will appear on the toolbar, the rest in the overflow menu. The # or @ buttons can only be "
           "placed on the toolbar, they will not appear in the overflow menu.";
}

std::shared_ptr<kit::TableViewCell> QMBRPostOptionsConfigTableViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "Cell");
    const auto& title = m_options.at(static_cast<size_t>(path.row));
    const bool onToolbar = path.row < static_cast<int64_t>(kToolbarCount);
    UICSettingsLook::styleCell(*cell);
    cell->textLabel()->setText(title);
    // Cells are reused, so the colour is set in both cases; otherwise a row could keep the toolbar
    // colour of the one shown before it.
    cell->textLabel()->setTextColor(onToolbar ? toolbarColor() : UICSettingsLook::textColor());
    std::shared_ptr<kit::Image> icon;
    if (auto name = iconNameForTool(title); !name.empty()) icon = kit::imageNamed(name);
    if (icon && onToolbar) icon = icon->templateTinted(toolbarColor());
    // Also set when there is no icon, which clears the image left in a reused cell.
    cell->imageView()->setImage(icon);
    return cell;
}

void QMBRPostOptionsConfigTableViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                               const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
}

// Takes the title out and puts it back at the target index, counted in the shortened list. With A,
// B, C, D, moving row 0 to row 2 leaves B, C, D and then gives B, C, A, D. Moving to the last row
// inserts at the end, which is still a valid position.
void QMBRPostOptionsConfigTableViewController::tableViewMoveRowAtIndexPath(kit::TableView& table,
                                                                          const kit::IndexPath& from,
                                                                          const kit::IndexPath& to) {
    const auto n = static_cast<int64_t>(m_options.size());
    if (from.row < 0 || from.row >= n || to.row < 0 || to.row >= n) return;
    auto title = m_options[static_cast<size_t>(from.row)];
    m_options.erase(m_options.begin() + from.row);
    m_options.insert(m_options.begin() + to.row, std::move(title));
    table.reloadData();  // the toolbar colouring follows the new order
}

// One drag runs from Began through a number of Changed calls to any other state, with m_dragRow
// holding the row where the dragged title now sits.
void QMBRPostOptionsConfigTableViewController::longPressed(kit::GestureRecognizer& g) {
    auto table = tableView();
    const auto at = table->indexPathForRowAtPoint(g.locationInView(table.get()));
    switch (g.state()) {
        case kit::GestureState::Began:
            // A press outside the rows leaves this empty, so the Changed calls that follow do
            // nothing.
            m_dragRow = (m_reorderingEnabled && at) ? std::optional<int64_t>(at->row) : std::nullopt;
            break;
        case kit::GestureState::Changed:
            // The row follows the finger: each crossing into another row is one move.
            if (m_dragRow && at && at->row != *m_dragRow) {
                // A quick drag may skip rows: going from 1 to 4 is a single move, and the titles
                // between shift up by one.
                tableViewMoveRowAtIndexPath(*table, {0, *m_dragRow}, {0, at->row});
                // Must follow the move, or the next crossing would pick up a different title.
                m_dragRow = at->row;
            }
            break;
        default: m_dragRow.reset(); break;
    }
}

std::shared_ptr<kit::View> QMBRPostOptionsConfigTableViewController::tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) {
    return UICSettingsLook::sectionHeaderView(table, tableViewTitleForHeaderInSection(table, section));
}
