/*
 * Shows search matches as tweet rows in a table of its own while borrowing behaviour from the
 * timeline screen being searched. The owner sets the matches and the parent; cells, heights and
 * taps then all index into that one list, so each table callback checks its row against the
 * current size. The parent is held weakly, and without it heights become 0 and forwarded actions
 * do nothing.
 */
#include "timelines/QMBRResultsTimelineViewControllerTableViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "timelines/QMBRTimelineViewController.h"

QMBRResultsTimelineViewControllerTableViewController::QMBRResultsTimelineViewControllerTableViewController()
    : kit::TableViewController(kit::TableViewStyle::Plain) {}

void QMBRResultsTimelineViewControllerTableViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    applyAppearance();
}

void QMBRResultsTimelineViewControllerTableViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    m_heights.clear();  // settings may have changed while away
    applyAppearance();
}

void QMBRResultsTimelineViewControllerTableViewController::applyAppearance() {
    auto& colors = QMBRColors::instance();
    auto table = tableView();
    table->setBackgroundColor(colors.scrollViewBackground());
    table->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    const auto theme = kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse");
    // Separators need both the setting switched on and a theme other than 9. In the other cases
    // the colour is cleared explicitly, because a previous appearance may have set one.
    if (kit::UserDefaults::standardUserDefaults().boolForKey("separator") && theme != 9) {
        table->setSeparatorColor(colors.separatorColor());
    } else {
        table->setSeparatorColor(std::nullopt);
    }
}

std::shared_ptr<kit::TableViewCell> QMBRResultsTimelineViewControllerTableViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    if (p.row < 0 || size_t(p.row) >= m_matching.size()) return nullptr;
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
        table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(false);
    // Makes this table the owner the cell sends its requests to, so a reused cell does not keep an
    // earlier one. The index counts within the matches, not within the parent's timeline.
    cell->setRoot(std::static_pointer_cast<QMBRResultsTimelineViewControllerTableViewController>(shared_from_this()));
    cell->setIndex(int32_t(p.row));
    cell->setDisableColorize();
    cell->updateCell(m_matching[size_t(p.row)], false);
    return cell;
}

double QMBRResultsTimelineViewControllerTableViewController::cellHeightForIndexContainsMedia(int32_t index,
                                                                                           bool containsMedia) const {
    auto parent = m_parent.lock();
    if (!parent || index < 0 || size_t(index) >= m_matching.size()) return 0;
    const auto& m = *m_matching[size_t(index)]->message();
    // Gap rows have a fixed height and skip the parent's text measurement.
    if (QMBRTimelineViewController::isGapMessage(m)) return QMBRTimelineViewController::kGapRowHeight;
    return parent->heightForMessage(m, containsMedia);
}

std::optional<double> QMBRResultsTimelineViewControllerTableViewController::tableViewHeightForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    if (p.row < 0 || size_t(p.row) >= m_matching.size()) return 0;
    // Text wraps differently at another width, so a change from 320 to 390 empties the whole
    // cache. The starting width of -1 matches no real table, which makes the first call record the
    // width.
    if (table.bounds().width() != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = table.bounds().width();
    }
    const auto& row = m_matching[size_t(p.row)];
    auto it = m_heights.find(row.get());
    // The key is a bare address, which a new status may reuse after an old one is freed. Comparing
    // the weak pointer with the current row rejects such a stale entry, so the matches can be
    // replaced without clearing the cache.
    if (it != m_heights.end() && it->second.row.lock() == row) return it->second.height;
    // Measured as if media were shown, since the table asks for one height per row.
    const double h = cellHeightForIndexContainsMedia(int32_t(p.row), true);
    m_heights[row.get()] = {row, h};
    return h;
}

void QMBRResultsTimelineViewControllerTableViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                                          const kit::IndexPath& p) {
    if (p.row < 0 || size_t(p.row) >= m_matching.size()) return;
    const auto m = m_matching[size_t(p.row)]->message();
    // A gap is a placeholder and has no tweet to open, so the tap ends here.
    if (m->screenName() == "GAP" && m->name() == "GAP") return;
    table.deselectRowAtIndexPath(p, true);
    auto parent = m_parent.lock();
    if (!parent) return;
    kit::Value::Dictionary params;
    // For a retweet the detail gets the inner tweet as its message, or the row's own message if
    // there is no inner one, while the id and screen name still come from the retweet. The
    // rt_tweet_id entry is added only when the signed-in account made the retweet.
    if (!m->rtStatusId().empty()) {
        params["tweet_id"] = m->statusId();
        params["message"] = kit::Value::object(m->rt() ? m->rt() : m);
        params["rt_screen_name"] = m->screenName();
        if (m->screenName() == QMBRAccount::sharedInstance().screenName()) params["rt_tweet_id"] = m->statusId();
    } else {
        params["message"] = kit::Value::object(m);
    }
    // Pushed from the parent, because the matches lie over its list and the detail belongs on its
    // navigation stack.
    CorvanaScreenFactory::push(*parent, "detail", kit::Value(std::move(params)));
}

void QMBRResultsTimelineViewControllerTableViewController::goToStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (auto parent = m_parent.lock()) parent->goToStatus(message);
}

void QMBRResultsTimelineViewControllerTableViewController::goToPageLinkImageView(
    const std::shared_ptr<QMBRMessage>& message, const std::string& link, kit::View* imageView) {
    if (auto parent = m_parent.lock()) parent->goToPageLinkImageView(message, link, imageView);
}

void QMBRResultsTimelineViewControllerTableViewController::normalScreenTimeline() {
    if (auto parent = m_parent.lock()) parent->normalScreenTimeline();
}

std::shared_ptr<kit::ViewController> QMBRResultsTimelineViewControllerTableViewController::statusCellScreen() {
    if (auto parent = m_parent.lock()) return parent;
    // With the parent gone the table offers itself, so the caller still receives a screen.
    return shared_from_this();
}

void QMBRResultsTimelineViewControllerTableViewController::goToUser(const std::shared_ptr<QMBRMessage>& message) {
    if (auto parent = m_parent.lock()) parent->goToUser(message);
}
