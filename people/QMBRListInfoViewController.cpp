/*
 * Fills a five-row table from one shared QMBRList and opens a further screen when a row below the
 * first is tapped. The row number ties the methods together: the cell, its height and the tap all
 * go by it, so a row that is moved or added has to change in each of them and in the row count.
 * Without a list the cells stay blank and taps open nothing.
 */
#include "people/QMBRListInfoViewController.h"

#include <algorithm>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/TextFrame.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "model/QMBRList.h"

namespace {

// Shared by the measuring in descriptionRowHeight and the drawing of the cell; with two different
// fonts the text would not match the height worked out for it.
kit::Font descriptionFont() {
    return QMBRFonts::sharedInstance().fontOfSize(15).value_or(kit::Font::systemFont(15));
}

}  // namespace

std::shared_ptr<QMBRListInfoViewController> QMBRListInfoViewController::init(std::shared_ptr<QMBRList> list) {
    auto screen = std::make_shared<QMBRListInfoViewController>();
    screen->setList(std::move(list));
    return screen;
}

QMBRListInfoViewController::QMBRListInfoViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

// Slug news and owner birds give @birds/news; with no list set the text is empty.
std::string QMBRListInfoViewController::shareText() const {
    return m_list ? "@" + m_list->screen_name() + "/" + m_list->slug() : std::string();
}

double QMBRListInfoViewController::descriptionRowHeight() const {
    if (!m_list || !m_list->description()) return kRowHeight;
    // The measured height is held between 24 and 280 and given 20 of padding. Text 18 high gives
    // 24 + 20 = 44, the same as an ordinary row; 100 gives 120; 400 is cut to 280 + 20 = 300.
    const kit::Size size = kit::TextFrame::sizeOfText(*m_list->description(), descriptionFont(), kDescriptionWidth);
    return std::clamp(size.height, kDescriptionMinHeight, kDescriptionMaxHeight) + 20;
}

void QMBRListInfoViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("List information");
    tableView()->setBackgroundColor(kit::Color::rgb8(239, 239, 244));
    tableView()->setSeparatorColor(std::nullopt);
}

void QMBRListInfoViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // Read at each appearance, so a setting changed elsewhere takes effect when the user comes
    // back.
    const bool separators = kit::UserDefaults::standardUserDefaults().boolForKey("separator");
    tableView()->setSeparatorColor(separators ? std::optional<kit::Color>(kit::Color::gray(0.8)) : std::nullopt);
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> QMBRListInfoViewController::tableViewCellForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    // A new cell is made for each request, so there is no accessory or font left from another row
    // to undo.
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Value2, "listInfoCell");
    if (!m_list) return cell;
    auto label = cell->textLabel();
    auto value = cell->detailTextLabel();
    QMBRColors& colors = QMBRColors::instance();
    label->setBackgroundColor(std::nullopt);
    value->setBackgroundColor(std::nullopt);
    if (colors.themeIsDark()) {
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Gray);
        label->setHighlightedTextColor(kit::Color::rgb8(55, 58, 65));
        label->setTextColor(kit::Color::rgb8(160, 161, 178));
    } else {
        value->setTextColor(kit::Color::gray(1.0 / 3));
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
        label->setHighlightedTextColor(kit::Color::whiteColor());
        label->setTextColor(kit::Color::blackColor());
    }
    // Rows 1 to 4 open something when tapped and get the arrow; the description row does not.
    const bool disclosure = path.row >= 1;
    if (disclosure) cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    switch (path.row) {
    case 0:
        label->setText("description");
        // The text is replaced in the list object itself, so other holders of the same list see it
        // too and descriptionRowHeight measures it from then on. An absent description stays
        // absent and shows as blank.
        if (m_list->description() && m_list->description()->empty()) m_list->setDescription("No description");
        value->setText(m_list->description().value_or(""));
        value->setNumberOfLines(0);
        value->setFont(descriptionFont());
        break;
    case 1:
        label->setText("owner");
        value->setText(m_list->screen_name());
        break;
    case 2:
        label->setText("followers");
        value->setText(std::to_string(m_list->subscriber_count()));
        break;
    case 3:
        label->setText("following");
        value->setText(std::to_string(m_list->member_count()));
        break;
    default:
        label->setText("share");
        value->setText(shareText());
        break;
    }
    return cell;
}

std::optional<double> QMBRListInfoViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                   const kit::IndexPath& path) {
    return path.row == 0 ? descriptionRowHeight() : kRowHeight;
}

void QMBRListInfoViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    // Deselecting comes before the check for a list, so the row does not stay highlighted when
    // there is nothing to open.
    table.deselectRowAtIndexPath(path, true);
    if (!m_list) return;
    switch (path.row) {
    case 1:
        CorvanaScreenFactory::push(*this, "profile", kit::Value(kit::Value::Dictionary{
                                                         {"screen_name", kit::Value(m_list->screen_name())}}));
        break;
    // Both rows open the same users screen and differ in the kind: row 2, labelled followers, asks
    // for subscribers, and row 3, labelled following, asks for members.
    case 2:
    case 3:
        CorvanaScreenFactory::push(
            *this, "users",
            kit::Value(kit::Value::Dictionary{{"kind", kit::Value(path.row == 2 ? "listSubscribers" : "listMembers")},
                                              {"screen_name", kit::Value(m_list->screen_name())},
                                              {"list_id", kit::Value(m_list->list_id())},
                                              {"slug", kit::Value(m_list->slug())}}));
        break;
    case 4:
        CorvanaScreenFactory::present(*this, "compose.draft", kit::Value(kit::Value::Dictionary{{"text", kit::Value(shareText())}}));
        break;
    default: break;
    }
}
