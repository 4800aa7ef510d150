/*
 * Lists the muffled users, removes or adds names, and offers a switch for muffling retweets. The
 * names live in one archive file that both screens read and write as a whole through loadMuffles
 * and saveMuffles; the switch is kept in the user defaults. A successful change is followed by a
 * call to the filters service. The two screens hold no reference to each other: the create screen
 * saves and pops, and the list reads the file again when it appears.
 */
#include "settings/QMBRMufflesViewController.h"

#include "services/CorvanaFiltersService.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Switch.h"
#include "model/QMBRColors.h"
#include "net/QMBRTimeline.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

void updateMuffles() {
    // Without a shared service the refresh is skipped, while the stored change stands.
    if (auto filters = CorvanaFiltersService::shared()) filters->updateMuffles();
}

}  // namespace

// Anything but an array at the root gives an empty list, and entries that are not strings are
// skipped. Since callers save what they loaded, the next save drops such entries from the file.
std::vector<std::string> QMBRMufflesViewController::loadMuffles() {
    std::vector<std::string> names;
    const kit::Value root = kit::KeyedUnarchiver::unarchiveObjectWithFile(QMBRTimeline::mufflesFilePath());
    if (root.isArray())
        for (const auto& entry : root.array())
            if (entry.isString()) names.push_back(entry.string());
    return names;
}

// Replaces the whole list, so callers pass every name that should remain. They check the result
// before changing what is on screen.
bool QMBRMufflesViewController::saveMuffles(const std::vector<std::string>& names) {
    kit::Value::Array list;
    for (const auto& n : names) list.push_back(kit::Value(n));
    return kit::KeyedArchiver::archiveRootObject(kit::Value(std::move(list)), QMBRTimeline::mufflesFilePath());
}

QMBRMufflesViewController::QMBRMufflesViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

void QMBRMufflesViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Muffled Users");
    setEditButton(false);
}

// Installs a new button for the given state. Its action is the same either way, because editButton
// works out the direction itself.
void QMBRMufflesViewController::setEditButton(bool editing) {
    std::weak_ptr<QMBRMufflesViewController> weak =
        std::static_pointer_cast<QMBRMufflesViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(
        editing ? kit::BarButtonSystemItem::Done : kit::BarButtonSystemItem::Edit,
        [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->editButton(); }));
}

void QMBRMufflesViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // Read on every appearance, so a name just added on the create screen shows after the pop. The
    // reload comes last because the rows are counted from this list.
    m_filter = loadMuffles();
    // Editing mode and button are reset together; otherwise the button could say Done over a table
    // that isn't editing.
    setEditing(false, false);
    setEditButton(false);
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    tableView()->reloadData();
}

void QMBRMufflesViewController::editButton() {
    // The table's own state is the only record of the mode, so no separate flag can drift from it.
    const bool editing = !tableView()->isEditing();
    setEditing(editing, true);
    setEditButton(editing);
}

void QMBRMufflesViewController::setSwitch(bool on) {
    // Stored before the service is refreshed, so a refresh that reads the setting finds the new
    // value.
    defaults().setBool(on, "muffleRetweets");
    defaults().synchronize();
    updateMuffles();
}

int64_t QMBRMufflesViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    // The extra row is "Muffle a user". Three names give four rows, with that one at index 3; an
    // empty list still shows it at index 0.
    return section == 0 ? static_cast<int64_t>(m_filter.size()) + 1 : 1;
}

std::string QMBRMufflesViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Muffled users will still show on your timeline but less prominently. If you wish to mute "
                          "them completely, please use the filters feature."
                        : "A restart of the app may be necessary for this to take effect.";
}

std::shared_ptr<kit::TableViewCell> QMBRMufflesViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                             const kit::IndexPath& p) {
    // One identifier serves all three kinds of row, so a recycled cell may come from any of them.
    // Everything a row may set is reset first; otherwise a name could inherit the retweet switch
    // or the disclosure arrow.
    auto cell = table.dequeueReusableCellWithIdentifier("CellFilter");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "CellFilter");
    UICSettingsLook::styleCell(*cell);
    cell->textLabel()->setHighlightedTextColor(kit::Color::whiteColor());
    cell->detailTextLabel()->setTextColor(UICSettingsLook::detailColor());
    cell->detailTextLabel()->setText({});
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    cell->imageView()->setImage(nullptr);
    if (p.section == 0 && p.row < static_cast<int64_t>(m_filter.size())) {
        cell->imageView()->setImage(kit::imageNamed("filter_user.png"));
        cell->textLabel()->setText("@" + m_filter[static_cast<size_t>(p.row)]);
    } else if (p.section == 0) {
        cell->textLabel()->setText("Muffle a user");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell->textLabel()->setText("Muffle retweets");
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // Made anew each time the row is drawn, starting from the stored setting.
        auto sw = kit::Switch::make(defaults().boolForKey("muffleRetweets"));
        // The switch hangs in a cell of this screen's table, so its handler holds the screen
        // weakly to avoid a cycle.
        std::weak_ptr<QMBRMufflesViewController> weak =
            std::static_pointer_cast<QMBRMufflesViewController>(shared_from_this());
        sw->addTarget([weak](kit::Control& c) {
            if (auto s = weak.lock()) s->setSwitch(static_cast<kit::Switch&>(c).isOn());
        }, kit::ControlEventValueChanged);
        cell->setAccessoryView(sw);
    }
    return cell;
}

kit::TableViewCellEditingStyle QMBRMufflesViewController::tableViewEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                                              const kit::IndexPath& p) {
    // Uses the same test as the commit below, so a row that offers deletion is one the commit
    // accepts.
    return tableViewCanEditRowAtIndexPath(table, p) ? kit::TableViewCellEditingStyle::Delete
                                                    : kit::TableViewCellEditingStyle::None;
}

void QMBRMufflesViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                            kit::TableViewCellEditingStyle style,
                                                                            const kit::IndexPath& p) {
    // The erase needs the index of a name. The row for adding sits at m_filter.size(), one past
    // the last name, and must not get through.
    if (style != kit::TableViewCellEditingStyle::Delete || !tableViewCanEditRowAtIndexPath(table, p)) return;
    // Works on a copy, so a failed save leaves both the list and the table as they were.
    auto names = m_filter;
    names.erase(names.begin() + p.row);
    // The row goes only once the file no longer holds the name.
    if (!saveMuffles(names)) return;
    // Shortened before the row is deleted, because the table's row count comes from this list and
    // has to agree with the deletion.
    m_filter = std::move(names);
    table.deleteRowsAtIndexPaths({p}, kit::TableViewRowAnimation::Automatic);
    updateMuffles();
}

void QMBRMufflesViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    // With two names this is row 2. A tap on a name or on the switch row ends with the
    // deselection.
    if (p.section == 0 && p.row == static_cast<int64_t>(m_filter.size())) {
        if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<QMBRMuffleCreateViewController>(), true);
    }
}

// New muffle.

void QMBRMuffleCreateViewController::loadView() {
    auto view = kit::View::make(kit::Rect(0, 0, 540, 620));
    view->setBackgroundColor(UICSettingsLook::isDark() ? QMBRColors::instance().scrollViewBackground()
                                                       : kit::Color::rgb8(240, 239, 245));
    // The field leaves 20 points on each side: 20 + 500 + 20 fills the width of 540. It is created
    // here because viewDidLoad and the appearance methods use it without checking for null.
    m_wordEntry = kit::TextField::make(kit::Rect(20, 80, 500, 36));
    m_wordEntry->setBackgroundColor(UICSettingsLook::cellBackgroundColor());
    m_wordEntry->setTextColor(UICSettingsLook::textColor());
    m_wordEntry->setKeyboardType(kit::KeyboardType::ASCIICapable);
    m_wordEntry->setReturnKeyType(kit::ReturnKeyType::Done);
    view->addSubview(m_wordEntry);
    setView(view);
}

void QMBRMuffleCreateViewController::viewDidLoad() {
    setTitle("Muffle User");
    std::weak_ptr<QMBRMuffleCreateViewController> weak =
        std::static_pointer_cast<QMBRMuffleCreateViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Add", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->doneButton();
        }));
    kit::ViewController::viewDidLoad();
    // Makes the Return key reach textFieldShouldReturn, which ends in the same doneButton as the
    // Add button.
    m_wordEntry->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(weak.lock()));
}

void QMBRMuffleCreateViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    setTitle("Muffle User");
    m_wordEntry->setPlaceholder("Screen name to muffle");
}

void QMBRMuffleCreateViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    m_wordEntry->becomeFirstResponder();
}

void QMBRMuffleCreateViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    m_wordEntry->resignFirstResponder();
}

// OK puts the cursor back in the field, so the user can correct the name at once. The field is
// held weakly because the alert's action may run after the screen is gone.
void QMBRMuffleCreateViewController::alert(const std::string& message) {
    auto a = kit::AlertController::make("Error", message, kit::AlertControllerStyle::Alert);
    std::weak_ptr<kit::TextField> field = m_wordEntry;
    a->addAction({"OK", kit::AlertActionStyle::Cancel, [field](const kit::AlertAction&) {
                      if (auto f = field.lock()) f->becomeFirstResponder();
                  }});
    presentViewController(a, true);
}

void QMBRMuffleCreateViewController::doneButton() {
    // A name typed as the service shows it ("@bob") or with stray blanks is kept bare, as the list
    // shows it and the timelines and the profile compare it.
    std::string_view text = m_wordEntry->text();
    while (!text.empty() && (text.front() == ' ' || text.front() == '@')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Input made only of blanks and "@" ends here, since trimming leaves nothing of it.
    if (text.empty()) {
        alert("Please enter a screen name to muffle first");
        return;
    }
    // Taken fresh from the file, so the save below adds to what is stored now.
    auto names = QMBRMufflesViewController::loadMuffles();
    // Typing " @Bob " leaves "Bob" after trimming and "bob" here. The duplicate test that follows
    // compares exactly and so depends on names being stored in lower case.
    const std::string name = kit::text::lowercase(text);
    // A name already muffled is refused quietly and the screen stays.
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    // On failure the screen stays open with the typed text, so the user can try again.
    if (!QMBRMufflesViewController::saveMuffles(names)) {
        alert("The muffle list could not be saved");
        return;
    }
    updateMuffles();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool QMBRMuffleCreateViewController::textFieldShouldReturn(kit::TextField& field) {
    // The keyboard goes first; if an alert follows, its OK brings it back.
    field.resignFirstResponder();
    // Catches only a field with nothing in it. Blanks alone pass this test and are turned down by
    // doneButton after trimming.
    if (field.text().empty()) {
        alert("Please add a screen name to muffle first");
        return true;
    }
    doneButton();
    return true;
}
