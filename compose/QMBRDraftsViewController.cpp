/*
 * Keeps draft texts in the database and shows the current account's drafts in a table. getDrafts()
 * fills four parallel lists in which one index is one table row, so they must grow and shrink
 * together. Deleting changes the database first, then the lists, then the table. Choosing a row
 * passes its text, id and link to the composer, or else to the choice handler, before deleting the
 * stored draft.
 */
#include "compose/QMBRDraftsViewController.h"

#include "compose/QMBRComposeStore.h"
#include "compose/QMBRErrorViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/DateFormat.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRCurrentAccount.h"

std::shared_ptr<QMBRDraftsViewController> QMBRDraftsViewController::initWithStyle(kit::TableViewStyle style) {
    return std::make_shared<QMBRDraftsViewController>(style);
}

QMBRDraftsViewController::QMBRDraftsViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

bool QMBRDraftsViewController::saveDraft(const std::string& body, const std::optional<std::string>& hiddenLink) {
    auto db = QMBRComposeStore::open();
    if (!db) return false;
    // Only body and account are compared, so saving the same text again succeeds and leaves the
    // stored row's date and link as they were. If this query cannot be prepared, the insert is
    // still tried.
    if (auto count = db->prepare("select count(*) from drafts where body = ? AND accountid = ?")) {
        count->bind(1, body).bind(2, QMBRCurrentAccount::rowIdText());
        if (count->step() == kit::sqlite::Statement::Step::Row && count->int64(0) > 0) return true;
    }
    const std::string created = kit::dateformat::format(kit::Date::now(), kCreatedFormat);
    auto insert = db->prepare("INSERT INTO drafts (accountid, body, created, hiddenlink) VALUES (?, ?, ?, ?)");
    if (!insert) return false;
    // A missing link is stored as empty text, which detailTextAtRow() reads as a draft that quotes
    // no tweet.
    insert->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, body).bind(3, created).bind(4, hiddenLink.value_or(""));
    return insert->run();
}

void QMBRDraftsViewController::getDrafts() {
    // Cleared before the database is opened, so a failed open leaves an empty list rather than
    // rows from an earlier load.
    m_draftId.clear();
    m_draftTitle.clear();
    m_draftCreated.clear();
    m_draftHiddenLink.clear();
    if (auto db = QMBRComposeStore::open()) {
        if (auto q = db->prepare("SELECT id, accountid, body, created, hiddenlink FROM drafts WHERE accountid = ? "
                                 "ORDER BY id DESC")) {
            q->bind(1, QMBRCurrentAccount::rowIdText());
            while (q->step() == kit::sqlite::Statement::Step::Row) {
                // Column numbers follow the SELECT order; column 1, the account id, only serves
                // the filter and is not read.
                m_draftId.push_back(std::to_string(q->int64(0)));
                m_draftTitle.push_back(q->text(2));
                m_draftCreated.push_back(q->text(3));
                m_draftHiddenLink.push_back(q->text(4));
            }
        }
    }
    if (isViewLoaded()) tableView()->reloadData();
    updateEmptyState();
}

void QMBRDraftsViewController::updateEmptyState() {
    if (m_draftId.empty() && isViewLoaded()) {
        // Passing the current screen lets showOver() keep one that is already visible instead of
        // stacking a second.
        m_emptyState = QMBRErrorViewController::showOver(*this, {}, m_emptyState);
    } else if (!m_draftId.empty() && m_emptyState) {
        m_emptyState->view()->removeFromSuperview();
        m_emptyState.reset();
    }
}

bool QMBRDraftsViewController::deleteDraftWithId(const std::string& id) {
    auto db = QMBRComposeStore::open();
    if (!db) return false;
    auto del = db->prepare("DELETE FROM drafts WHERE id = ?");
    return del && del->bind(1, id).run();
}

bool QMBRDraftsViewController::deleteDraftAtRow(int64_t row) {
    if (row < 0 || row >= int64_t(m_draftId.size())) return false;
    // Stopping here on a failed delete keeps the row visible while its draft is still stored.
    if (!deleteDraftWithId(m_draftId[size_t(row)])) return false;
    // The table's row count comes from m_draftId, so the lists must shrink before the table is
    // told to drop the row. Erasing the same index in all four keeps them aligned.
    for (auto* list : {&m_draftId, &m_draftTitle, &m_draftCreated, &m_draftHiddenLink}) list->erase(list->begin() + row);
    if (isViewLoaded()) tableView()->deleteRowsAtIndexPaths({{0, row}}, kit::TableViewRowAnimation::Fade);
    updateEmptyState();
    return true;
}

void QMBRDraftsViewController::chooseRow(int64_t row) {
    if (row < 0 || row >= int64_t(m_draftId.size())) return;
    const std::string body = m_draftTitle[size_t(row)];
    const auto stored = kit::parseInteger(m_draftId[size_t(row)]);
    if (!stored) return;  // a row whose id is not a number names no draft to open
    const int64_t id = *stored;
    const std::string link = m_draftHiddenLink[size_t(row)];
    // A live composer takes precedence; the choice handler runs only without one.
    if (auto compose = m_postViewController.lock()) {
        compose->draftsViewControllerDidDisappearDraftIdHiddenLink(body, id, link);
    } else if (m_choiceHandler) {
        m_choiceHandler(body, id, link);
    }
    // A draft that cannot be removed stays available; the composer has its text either way.
    deleteDraftWithId(m_draftId[size_t(row)]);
    if (presentingViewController()) dismissViewControllerAnimated(true);
}

std::string QMBRDraftsViewController::detailTextAtRow(int64_t row) const {
    // The caller must pass a valid row, since there is no range check. A draft "Nice" with a link
    // shows "Retweet with Comment:", a line break, then "Nice".
    const std::string& body = m_draftTitle[size_t(row)];
    return m_draftHiddenLink[size_t(row)].empty() ? body : "Retweet with Comment:\n" + body;
}

void QMBRDraftsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Drafts");
    getDrafts();
}

std::shared_ptr<kit::TableViewCell> QMBRDraftsViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                           const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("fuga");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Subtitle, "fuga");
    // Both labels are set on every call, so a recycled cell does not keep another draft's text.
    cell->textLabel()->setText(m_draftCreated[size_t(p.row)]);
    cell->detailTextLabel()->setText(detailTextAtRow(p.row));
    return cell;
}

void QMBRDraftsViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                            kit::TableViewCellEditingStyle,
                                                                            const kit::IndexPath& p) {
    // The editing style is not examined: every commit deletes the row.
    deleteDraftAtRow(p.row);
}

void QMBRDraftsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    chooseRow(p.row);
}
