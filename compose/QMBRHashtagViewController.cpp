#include "compose/QMBRHashtagViewController.h"

#include "compose/QMBRComposeStore.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Label.h"
#include "model/QMBRCurrentAccount.h"

std::shared_ptr<QMBRHashtagViewController> QMBRHashtagViewController::initWithStyle(kit::TableViewStyle style) {
    return std::make_shared<QMBRHashtagViewController>(style);
}

QMBRHashtagViewController::QMBRHashtagViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

void QMBRHashtagViewController::addHashTag(const std::string& tag) {
    std::string title;
    for (char c : tag) {
        if (c != '#') title += c;
    }
    auto db = QMBRComposeStore::open();
    if (!db) return;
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
    auto q = db->prepare("SELECT id, accountid, title FROM hashtags WHERE accountid = ? ORDER BY id DESC LIMIT 5");
    if (!q) return out;
    q->bind(1, QMBRCurrentAccount::rowIdText());
    while (q->step() == kit::sqlite::Statement::Step::Row) out.push_back(q->text(2));
    return out;
}

void QMBRHashtagViewController::load(bool withKeyword) {
    m_tagId.clear();
    m_tagTitle.clear();
    if (auto db = QMBRComposeStore::open()) {
        const std::string sql = withKeyword ? "SELECT id, accountid, title FROM hashtags WHERE accountid = ? AND title LIKE ? "
                                              "ORDER BY id DESC LIMIT 50"
                                            : "SELECT id, accountid, title FROM hashtags WHERE accountid = ? "
                                              "ORDER BY id DESC LIMIT 50";
        if (auto q = db->prepare(sql)) {
            q->bind(1, QMBRCurrentAccount::rowIdText());
            if (withKeyword) q->bind(2, "%" + m_keyword + "%");
            while (q->step() == kit::sqlite::Statement::Step::Row) {
                m_tagId.push_back(std::to_string(q->int64(0)));
                m_tagTitle.push_back(q->text(2));
            }
        }
    }
    if (isViewLoaded()) tableView()->reloadData();
}

void QMBRHashtagViewController::getHashTags() { load(false); }

void QMBRHashtagViewController::getHashTagsWithKeyword() { load(true); }

void QMBRHashtagViewController::setKeyword(std::string keyword) {
    m_keyword = std::move(keyword);
    getHashTagsWithKeyword();
}

bool QMBRHashtagViewController::deleteEntryAtRow(int64_t row) {
    const int64_t index = entryIndex(row);
    if (index < 0 || index >= int64_t(m_tagId.size())) return false;
    auto db = QMBRComposeStore::open();
    if (!db) return false;
    auto del = db->prepare("DELETE FROM hashtags WHERE id = ?");
    if (!del || !del->bind(1, m_tagId[size_t(index)]).run()) return false;
    m_tagId.erase(m_tagId.begin() + index);
    m_tagTitle.erase(m_tagTitle.begin() + index);
    if (isViewLoaded()) tableView()->deleteRowsAtIndexPaths({{0, row}}, kit::TableViewRowAnimation::Fade);
    return true;
}

void QMBRHashtagViewController::chooseRow(int64_t row) {
    std::string picked;
    if (!m_keyword.empty() && row == 0) {
        addHashTag(m_keyword);
        picked = m_keyword;
    } else {
        const int64_t index = entryIndex(row);
        if (index < 0 || index >= int64_t(m_tagTitle.size())) return;
        picked = m_tagTitle[size_t(index)];
    }
    const std::string tag = "#" + picked;
    if (auto compose = m_postViewController.lock()) {
        compose->hashtagViewControllerDidDisappear(tag);
    } else if (m_pickHandler) {
        m_pickHandler(tag);
    }
    if (presentingViewController()) dismissViewControllerAnimated(true);
}

void QMBRHashtagViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Recent hashtags");
    getHashTags();
}

int64_t QMBRHashtagViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return int64_t(m_tagTitle.size()) + (m_keyword.empty() ? 0 : 1);
}

std::shared_ptr<kit::TableViewCell> QMBRHashtagViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                            const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifierForIndexPath("fuga", p);
    const int64_t index = entryIndex(p.row);
    cell->textLabel()->setText("#" + (index < 0 ? m_keyword : m_tagTitle[size_t(index)]));
    return cell;
}

bool QMBRHashtagViewController::tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) {
    return entryIndex(p.row) >= 0;
}

void QMBRHashtagViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                             kit::TableViewCellEditingStyle,
                                                                             const kit::IndexPath& p) {
    deleteEntryAtRow(p.row);
}

void QMBRHashtagViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    chooseRow(p.row);
}
