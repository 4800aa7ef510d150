/*
 * Stores hashtags per account in the database and lists them in a table under a search field.
 * Typing goes through setKeyword(), which queries again and refills m_tagId and m_tagTitle, two
 * arrays that share one index. A non-empty keyword puts an extra row on top, so rows are turned
 * into entries by entryIndex() before the arrays are used. A chosen row goes to the composer or,
 * without one, to the pick handler. Each operation opens the store itself, and addHashTag() and
 * getRecentHashTags() need no loaded view.
 */
#include "compose/QMBRHashtagViewController.h"

#include "compose/QMBRComposeStore.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"

namespace {
// The search bar covers y 20 to 64 and the table starts right below it.
constexpr double kBarTop = 20;
constexpr double kBarHeight = 44;
constexpr double kCancelWidth = 72;

// The search field: its text (or placeholder) inset from the rounded edge and centred vertically.
class HashtagSearchField final : public kit::TextField {
public:
    using kit::TextField::TextField;
    void drawRect(kit::Context& context, kit::Rect) override {
        const kit::Rect b = bounds();
        const double line = font().lineHeight();
        // The text box is one line high and centred: a field 30 high with a line height of 18
        // starts the text 6 down. Both max() calls keep a very small field from giving a negative
        // offset or width.
        const kit::Rect inner(b.origin.x + 8, b.origin.y + std::max(0.0, (b.size.height - line) / 2),
                              std::max(0.0, b.size.width - 16), line);
        const bool empty = text().empty();
        context.drawText(empty ? placeholder() : text(), inner, font(), empty ? kit::Color::gray(0.6) : textColor(),
                         kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    }
};
}  // namespace

std::shared_ptr<QMBRHashtagViewController> QMBRHashtagViewController::initWithStyle(kit::TableViewStyle style) {
    return std::make_shared<QMBRHashtagViewController>(style);
}

QMBRHashtagViewController::QMBRHashtagViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

void QMBRHashtagViewController::addHashTag(const std::string& tag) {
    std::string title;
    // "#one#two" becomes "onetwo". Going byte by byte is fine for UTF-8, where the byte of "#"
    // never occurs inside a longer character.
    for (char c : tag) {
        if (c != '#') title += c;
    }
    auto db = QMBRComposeStore::open();
    if (!db) return;
    // A title that is already there is not inserted again, so its id, and with it its place in the
    // lists ordered by id, stays the same.
    if (auto count = db->prepare("select count(*) from hashtags where title = ? AND accountid = ?")) {
        count->bind(1, title).bind(2, QMBRCurrentAccount::rowIdText());
        if (count->step() == kit::sqlite::Statement::Step::Row && count->int64(0) > 0) return;
    }
    if (auto insert = db->prepare("INSERT INTO hashtags (accountid, title) VALUES (?, ?)")) {
        insert->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, title);
        insert->run();
    }
}

std::vector<std::string> QMBRHashtagViewController::getRecentHashTags() const {
    std::vector<std::string> out;
    auto db = QMBRComposeStore::open();
    if (!db) return out;
    // The highest id counts as the newest. Parameters are numbered from 1 and result columns from
    // 0, so the title is column 2 below.
    auto q = db->prepare("SELECT id, accountid, title FROM hashtags WHERE accountid = ? ORDER BY id DESC LIMIT 5");
    if (!q) return out;
    q->bind(1, QMBRCurrentAccount::rowIdText());
    while (q->step() == kit::sqlite::Statement::Step::Row) out.push_back(q->text(2));
    return out;
}

void QMBRHashtagViewController::load(bool withKeyword) {
    // Emptied before the store is opened: if opening or preparing fails, the list ends up empty
    // and shows no rows from an earlier keyword.
    m_tagId.clear();
    m_tagTitle.clear();
    if (auto db = QMBRComposeStore::open()) {
        const std::string sql = withKeyword ? "SELECT id, accountid, title FROM hashtags WHERE accountid = ? AND title LIKE ? "
                                              "ORDER BY id DESC LIMIT 50"
                                            : "SELECT id, accountid, title FROM hashtags WHERE accountid = ? "
                                              "ORDER BY id DESC LIMIT 50";
        if (auto q = db->prepare(sql)) {
            q->bind(1, QMBRCurrentAccount::rowIdText());
            // The keyword may stand anywhere in the title: "cat" is bound as "%cat%" and finds
            // "cat" and "concat". An empty keyword gives "%%", which matches every title, so
            // clearing the field brings the full list back.
            if (withKeyword) q->bind(2, "%" + m_keyword + "%");
            while (q->step() == kit::sqlite::Statement::Step::Row) {
                // Id and title are added together, so one index is valid in both arrays.
                m_tagId.push_back(std::to_string(q->int64(0)));
                m_tagTitle.push_back(q->text(2));
            }
        }
    }
    // The lists can be filled before there is a view; viewDidLoad() loads them again for the
    // table.
    if (isViewLoaded()) tableView()->reloadData();
}

void QMBRHashtagViewController::getHashTags() { load(false); }

void QMBRHashtagViewController::getHashTagsWithKeyword() { load(true); }

void QMBRHashtagViewController::setKeyword(std::string keyword) {
    // The keyword is set before the query, because load() binds it and the row count and
    // entryIndex() depend on it when the table reloads.
    m_keyword = std::move(keyword);
    getHashTagsWithKeyword();
}

bool QMBRHashtagViewController::deleteEntryAtRow(int64_t row) {
    // With a keyword, row 0 gives index -1 and is refused, and row 1 is entry 0. Without one, row
    // 0 is entry 0.
    const int64_t index = entryIndex(row);
    if (index < 0 || index >= int64_t(m_tagId.size())) return false;
    auto db = QMBRComposeStore::open();
    if (!db) return false;
    auto del = db->prepare("DELETE FROM hashtags WHERE id = ?");
    if (!del || !del->bind(1, m_tagId[size_t(index)]).run()) return false;
    // Both arrays shrink before the table is told, so tableViewNumberOfRowsInSection() already
    // gives the new count. The table gets the row as shown, not the entry index, since the two
    // differ by one while a keyword is set.
    m_tagId.erase(m_tagId.begin() + index);
    m_tagTitle.erase(m_tagTitle.begin() + index);
    if (isViewLoaded()) tableView()->deleteRowsAtIndexPaths({{0, row}}, kit::TableViewRowAnimation::Fade);
    return true;
}

void QMBRHashtagViewController::chooseRow(int64_t row) {
    std::string picked;
    // Row 0 is the typed text itself while a keyword is set. It is stored first, so it appears
    // among the recent tags next time. Other rows look up an entry, and a row outside the list
    // returns without a pick and without closing.
    if (!m_keyword.empty() && row == 0) {
        addHashTag(m_keyword);
        picked = m_keyword;
    } else {
        const int64_t index = entryIndex(row);
        if (index < 0 || index >= int64_t(m_tagTitle.size())) return;
        picked = m_tagTitle[size_t(index)];
    }
    const std::string tag = "#" + picked;
    // The composer is held weakly and comes first; the handler is used only when no composer was
    // set or it is already gone.
    if (auto compose = m_postViewController.lock()) {
        compose->hashtagViewControllerDidDisappear(tag);
    } else if (m_pickHandler) {
        m_pickHandler(tag);
    }
    // The pick has been delivered by now. A picker that was not presented has nothing to dismiss
    // and stays as it is.
    if (presentingViewController()) dismissViewControllerAnimated(true);
}

void QMBRHashtagViewController::cancel() {
    if (m_searchField) m_searchField->resignFirstResponder();
    if (presentingViewController()) dismissViewControllerAnimated(true);
}

void QMBRHashtagViewController::loadView() {
    // The table the base makes, under a search bar, in a plain view.
    kit::TableViewController::loadView();
    // Fetched while the table is still the view the base made; below it becomes a subview of root,
    // and root takes its place as the controller's view.
    auto table = tableView();
    const kit::Rect b = kit::Screen::mainScreen().bounds();
    auto root = kit::View::make(b);
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    const double listTop = kBarTop + kBarHeight;
    table->setFrame(kit::Rect(0, listTop, b.width(), std::max(0.0, b.height() - listTop)));
    root->addSubview(table);

    m_searchBar = kit::View::make(kit::Rect(0, kBarTop, b.width(), kBarHeight));
    m_searchBar->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    // On a screen 320 wide the field is 320 - 16 - 72 = 232 wide and ends at 240, which leaves a
    // gap of 8 before Cancel at 248.
    m_searchField = std::make_shared<HashtagSearchField>(kit::Rect(8, 7, b.width() - 16 - kCancelWidth, kBarHeight - 14));
    m_searchField->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_searchField->setPlaceholder(kSearchPlaceholder);
    m_searchField->setAccessibilityLabel(kSearchPlaceholder);
    m_searchField->setKeyboardType(kit::KeyboardType::Default);
    m_searchField->setReturnKeyType(kit::ReturnKeyType::Search);
    // The controller owns both controls that keep these closures, so they hold it weakly to avoid
    // a cycle.
    std::weak_ptr<QMBRHashtagViewController> weak =
        std::static_pointer_cast<QMBRHashtagViewController>(shared_from_this());
    // Every keystroke filters, and so does the search key.
    m_searchField->addTarget(
        [weak](kit::Control& field) {
            // The cast holds because this target is added only to m_searchField, which is a text
            // field.
            if (auto self = weak.lock()) self->setKeyword(static_cast<kit::TextField&>(field).text());
        },
        kit::ControlEventEditingChanged | kit::ControlEventEditingDidEndOnExit);
    m_searchBar->addSubview(m_searchField);
    m_cancelButton = kit::Button::make(kit::ButtonType::System,
                                       kit::Rect(b.width() - kCancelWidth, 0, kCancelWidth, kBarHeight));
    m_cancelButton->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_cancelButton->setTitle("Cancel");
    m_cancelButton->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock()) self->cancel();
        },
        kit::ControlEventTouchUpInside);
    m_searchBar->addSubview(m_cancelButton);
    root->addSubview(m_searchBar);
    setView(root);
}

void QMBRHashtagViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Recent hashtags");
    const auto& palette = QMBRColors::instance();
    const bool dark = palette.themeIsDark();
    auto table = tableView();
    table->setRowHeight(44);
    const bool lines = kit::UserDefaults::standardUserDefaults().boolForKey("separator");
    // With the "separator" setting off the table gets no colour at all; with it on, a palette that
    // has no separator colour falls back to a light grey.
    table->setSeparatorColor(lines ? std::optional<kit::Color>(palette.separatorColor().value_or(kit::Color::gray(0.8)))
                                   : std::nullopt);
    auto footer = kit::Label::make(kit::Rect(0, 0, table->bounds().width(), 30));
    footer->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    footer->setText(kFooter);
    footer->setTextAlignment(kit::TextAlignment::Center);
    footer->setFont(kit::Font::systemFont(14));
    footer->setTextColor(dark ? kit::Color::whiteColor() : kit::Color::gray8(124));
    table->setTableFooterView(footer);

    m_searchBar->setBackgroundColor(palette.navBarBackgroundColor().value_or(kit::Color::gray(0.97)));
    // The palette's tint is used only with a dark navigation bar or a "uiThemeUse" of 2 or more.
    // Otherwise, or when the palette has no tint, Cancel is dark grey.
    const kit::Color tint = palette.navBarIsDark() || kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse") >= 2
                                ? palette.navBarTintColor().value_or(kit::Color::gray(0.2))
                                : kit::Color::gray(0.2);
    m_cancelButton->setTitleColor(tint);
    m_searchField->setBackgroundColor(dark ? kit::Color::gray(0.25) : kit::Color::gray(0.9));
    m_searchField->setTextColor(dark ? kit::Color::whiteColor() : kit::Color::blackColor());
    m_searchField->setCornerRadius(6);
    getHashTags();
}

void QMBRHashtagViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    const auto& palette = QMBRColors::instance();
    // Set at each appearance, so these two backgrounds follow a theme that changed while the
    // picker was off screen. The colours of the bar and the field are set once, in viewDidLoad().
    view()->setBackgroundColor(palette.scrollViewBackground());
    tableView()->setBackgroundColor(palette.scrollViewBackground());
}

void QMBRHashtagViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    // The keyboard is up as soon as the picker shows.
    if (m_searchField) m_searchField->becomeFirstResponder();
}

int64_t QMBRHashtagViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    // The keyword adds one row: three matches give four rows, and no match still leaves the row
    // that offers the typed tag.
    return int64_t(m_tagTitle.size()) + (m_keyword.empty() ? 0 : 1);
}

std::shared_ptr<kit::TableViewCell> QMBRHashtagViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                            const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifierForIndexPath("fuga", p);
    // Index -1 is the keyword row. Other indexes are used unchecked below, so a change to
    // m_tagTitle has to be followed by a reload or a row deletion, as load() and
    // deleteEntryAtRow() do.
    const int64_t index = entryIndex(p.row);
    const auto& palette = QMBRColors::instance();
    cell->textLabel()->setText("#" + (index < 0 ? m_keyword : m_tagTitle[size_t(index)]));
    // The keyword row stands out: it offers a tag that is not stored yet.
    cell->textLabel()->setTextColor(index < 0 ? palette.navBarTintColor().value_or(palette.textForground())
                                              : palette.textForground());
    cell->setBackgroundColor(palette.oddBackground());
    return cell;
}

bool QMBRHashtagViewController::tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    // The keyword row has no stored entry behind it, so it can't be swiped away.
    return entryIndex(p.row) >= 0;
}

void QMBRHashtagViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                             kit::TableViewCellEditingStyle,
                                                                             const kit::IndexPath& p) {
    // The editing style is not looked at: a commit is handled as a deletion. If the deletion
    // fails, the row stays in the list.
    deleteEntryAtRow(p.row);
}

void QMBRHashtagViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    // The highlight is cleared first, because chooseRow() may close the picker.
    table.deselectRowAtIndexPath(p, true);
    chooseRow(p.row);
}
