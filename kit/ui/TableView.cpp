/*
 * Lays out a scrolling list of sections and rows, keeping cells only for the rows that meet the
 * visible bounds and recycling the rest by reuse identifier. The data source and delegate are
 * asked for counts, heights and titles, and computeGeometry turns the answers into stacked
 * positions, which the rectangle queries, hit testing and scrolling read. layoutCells then matches
 * the cells, section headers and section footers to those positions. Changes arrive as a full
 * reload, as a batch of row updates, or as a flag that ensureGeometry, layoutSubviews or a scroll
 * settles later. The data source must already hold the new rows when a batch is applied, since its
 * counts are checked against the old geometry. Selection, highlight and the row opened by a swipe
 * are kept by index path, so the change paths must remap or clear them.
 */
#include "kit/ui/TableView.h"

#include <algorithm>
#include <cstdio>

#include "kit/ui/DrawingCache.h"

namespace kit {

// The style sets the default section header and footer heights, 22 for plain and 35 for grouped.
// computeGeometry falls back on them where the delegate gives no height and the section has
// something to show.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame),
      m_style(style),
      m_sectionHeaderHeight(style == TableViewStyle::Plain ? 22 : 35),
      m_sectionFooterHeight(style == TableViewStyle::Plain ? 22 : 35) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : Color::groupTableViewBackgroundColor());
}

// The old view leaves the hierarchy before the pointer is replaced, as nothing would be left to
// remove it by afterwards. Null takes the header away. Positions are not touched here: the
// geometry is marked stale and the next pass moves the rows.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (m_tableHeaderView) m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(v);
    if (m_tableHeaderView) addSubview(m_tableHeaderView);
    needsHeaderOrFooterPlaced();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (m_tableFooterView) m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(v);
    if (m_tableFooterView) addSubview(m_tableFooterView);
    needsHeaderOrFooterPlaced();
}

void TableView::needsHeaderOrFooterPlaced() {
    // The flag may be raised only while no measuring is pending. If a full measure is already due,
    // it must stay full, or refreshGeometry could reuse row heights that are known to be out of
    // date.
    if (!m_needsGeometry) m_onlyHeaderOrFooter = true;
    m_needsGeometry = true;
}

// Registering an identifier again replaces its factory, while cells already pooled under it are
// still handed out first.
void TableView::registerCell(const std::string& id, std::function<std::shared_ptr<TableViewCell>()> factory) {
    m_factories[id] = std::move(factory);
}

namespace {
// Cells kept waiting for reuse under one identifier: more than a few screenfuls never come back.
constexpr size_t kReusePoolLimit = 64;
}  // namespace

// Takes a waiting cell first, then tries the registered factory, and returns null when neither can
// supply one. The pool works as a stack, newest cell first, and reloadData depends on that order
// to give rows their former cells back. A cell fresh from the factory does not get
// prepareForReuse.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
    auto it = m_reusePool.find(id);
    if (it != m_reusePool.end() && !it->second.empty()) {
        auto cell = it->second.back();
        it->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto f = m_factories.find(id);
    return f != m_factories.end() && f->second ? f->second() : nullptr;
}

// Does not hand back null merely because an identifier is unregistered: it makes a default cell
// carrying the identifier, which enqueue can later pool under it. The index path has no influence
// on the choice.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifierForIndexPath(const std::string& id,
                                                                                        const IndexPath&) {
    if (auto cell = dequeueReusableCellWithIdentifier(id)) return cell;
    return TableViewCell::make(TableViewCellStyle::Default, id);
}

// Uses find rather than the subscript operator, which would add an empty pool for an unknown
// identifier and could not be used in a const method.
size_t TableView::reusableCellCount(const std::string& id) const {
    auto it = m_reusePool.find(id);
    return it == m_reusePool.end() ? 0 : it->second.size();
}

// ---- Geometry

void TableView::ensureGeometry() {
    if (m_needsReload) {
        reloadData();
    } else if (m_needsGeometry) {
        // The cells on screen keep their rows: a new header or footer view only moves things.
        refreshGeometry();
        keepOffsetValid();
        layoutCells();
    }
}

// Used both to measure a footer title in computeGeometry and to show it in layoutCells, so the
// font and wrapping agree and the measured height fits the text shown. Zero lines means no limit
// on wrapping.
std::shared_ptr<Label> TableView::footerLabel(const std::string& title) const {
    auto label = Label::make({}, title);
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::rgb8(109, 109, 114));
    label->setNumberOfLines(0);
    return label;
}

// Chooses between a full measure and one that carries the row heights over. The old heights are
// usable only if nothing but a header or footer view changed, the width is the same and the data
// source still reports the same counts.
void TableView::refreshGeometry() {
    // With heights that follow their rows, a header or footer view set again (a list sets its footer
    // at every merge) moves the rows without asking for their heights.
    if (m_keepsRowHeights && m_onlyHeaderOrFooter && !m_sections.empty() && contentSize().width == bounds().width() &&
        rowCountsUnchanged()) {
        // The old sections are moved into the change record with no deletions, insertions or rows
        // to ask for, so computeGeometry finds an old height for each row and rebuilds just the
        // positions.
        RowChanges keep{std::move(m_sections), {}, {}, {}};
        computeGeometry(&keep);
    } else {
        computeGeometry();
    }
}

// Whether the data source still counts the rows the geometry was made for: rows changed without
// an update are asked for again rather than given the heights of the rows that stood there.
bool TableView::rowCountsUnchanged() {
    auto ds = dataSource();
    if (!ds || ds->numberOfSectionsInTableView(*this) != static_cast<int64_t>(m_sections.size())) return false;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        if (ds->tableViewNumberOfRowsInSection(*this, static_cast<int64_t>(s)) != m_sections[s].rows()) return false;
    }
    return true;
}

// Rebuilds the section positions from top to bottom, then places the table's header and footer
// views and sets the content size. Without changes each row's height is asked for. With changes,
// heights are copied from the old sections where the row survived, so the caller must move
// m_sections into the record first: it is cleared here.
void TableView::computeGeometry(const RowChanges* changes) {
    auto ds = dataSource();
    auto d = delegate();
    // Cleared before the data source and delegate are called, so a query they make on the table
    // does not start a second measure inside this one. Such a query sees only the sections
    // finished so far.
    m_needsGeometry = false;
    m_onlyHeaderOrFooter = false;
    m_sections.clear();
    m_headerViewHeight = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    double y = m_headerViewHeight;
    // A missing data source or a negative count gives no sections, and the table then consists of
    // its header and footer views alone.
    int64_t sections = ds ? std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int64_t s = 0; s < sections; ++s) {
        SectionGeometry g;
        g.top = y;
        auto headerHeight = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        auto footerHeight = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        bool hasHeader = !ds->tableViewTitleForHeaderInSection(*this, s).empty() ||
                         (d && d->tableViewViewForHeaderInSection(*this, s));
        bool hasFooter = !ds->tableViewTitleForFooterInSection(*this, s).empty() ||
                         (d && d->tableViewViewForFooterInSection(*this, s));
        // A section without a header keeps the grouped style's gap but takes no room in a plain table.
        double groupedGap = m_style == TableViewStyle::Grouped ? 10 : 0;
        // The delegate's height comes first, then the table's default if there is a title or view,
        // then the gap. With the initial defaults, a grouped section with a title and no delegate
        // height gets 35, one without a title gets 10, and a plain one without a title gets 0.
        g.header = headerHeight.value_or(hasHeader ? m_sectionHeaderHeight : groupedGap);
        g.footer = footerHeight.value_or(hasFooter ? m_sectionFooterHeight : groupedGap);
        // A footer title of several lines takes the room its text needs.
        if (!footerHeight && hasFooter) {
            // The 30 matches the margins of 15 on both sides that layoutCells gives the label, so
            // the text wraps here as it will on screen. The 16 covers the 6 above and 6 below it,
            // with 4 to spare: text 48 high makes a footer of 64. The default height remains the
            // minimum.
            if (auto title = ds->tableViewTitleForFooterInSection(*this, s); !title.empty())
                g.footer = std::max(g.footer, footerLabel(title)->sizeThatFits({std::max(0.0, bounds().width() - 30), 1e6}).height + 16);
        }
        int64_t rows = std::max<int64_t>(0, ds->tableViewNumberOfRowsInSection(*this, s));
        g.rowTops.reserve(static_cast<size_t>(rows) + 1);
        double r = 0;
        // rowTops holds one entry more than there are rows, measured from below the section
        // header. Rows of 44 and 60 give 0, 44, 104, so row r spans entries r to r + 1 and the
        // last entry is the height of all the rows.
        g.rowTops.push_back(0);
        auto ask = [&](int64_t i) {
            auto h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, i}) : std::nullopt;
            // A negative height counts as zero. This keeps rowTops from ever decreasing, which the
            // binary search in indexPathsForRowsInRect needs.
            return std::max(0.0, h.value_or(m_rowHeight));
        };
        // Sections beyond those in the old geometry have no heights to carry over, so their rows
        // are asked for one by one.
        if (!changes || s >= static_cast<int64_t>(changes->before.size())) {
            for (int64_t i = 0; i < rows; ++i) {
                r += ask(i);
                g.rowTops.push_back(r);
            }
        } else {
            // Each row kept takes the height it had; the new rows and the rows named are asked.
            const auto& was = changes->before[static_cast<size_t>(s)].rowTops;
            // The lambda below returns a reference, so a section without deletions or insertions
            // needs an empty list that outlives the call.
            static const std::vector<int64_t> none;
            auto of = [&](const std::map<int64_t, std::vector<int64_t>>& m) -> const std::vector<int64_t>& {
                auto it = m.find(s);
                return it == m.end() ? none : it->second;
            };
            const auto& deleted = of(changes->deletes);
            const auto& inserted = of(changes->inserts);
            size_t nextDeleted = 0, nextInserted = 0;
            // The loop counts rows as they are now, while old follows the rows as they were. Both
            // lists must be sorted and free of duplicates, since each is walked once. With old
            // tops 0, 44, 88, 148, row 1 deleted and row 0 inserted, new row 0 is asked, new row 1
            // takes 44 from old row 0, and new row 2 skips the deleted row and takes 148 - 88 =
            // 60.
            int64_t old = 0;
            for (int64_t i = 0; i < rows; ++i) {
                if (nextInserted < inserted.size() && inserted[nextInserted] == i) {
                    ++nextInserted;
                    r += ask(i);
                } else {
                    while (nextDeleted < deleted.size() && deleted[nextDeleted] == old) ++nextDeleted, ++old;
                    // The rows to ask again are named by their old number, so the lookup uses old,
                    // while the delegate is asked with the new number i. The bounds check sends a
                    // row without an old counterpart to the delegate too.
                    if (old + 1 < static_cast<int64_t>(was.size()) && !changes->asked.contains({s, old}))
                        r += was[static_cast<size_t>(old + 1)] - was[static_cast<size_t>(old)];
                    else
                        r += ask(i);
                    ++old;
                }
                g.rowTops.push_back(r);
            }
        }
        y = g.bottom();
        m_sections.push_back(std::move(g));
    }
    // The footer view follows the last section and adds to the content height. Its own height is
    // kept and its width is set to the table's.
    if (m_tableFooterView) {
        Rect f = m_tableFooterView->frame();
        m_tableFooterView->setFrame(Rect(0, y, bounds().width(), f.height()));
        y += f.height();
    }
    if (m_tableHeaderView) {
        Rect f = m_tableHeaderView->frame();
        m_tableHeaderView->setFrame(Rect(0, 0, bounds().width(), f.height()));
    }
    // The width stored here doubles as a record of the width the rows were measured for.
    // refreshGeometry, layoutSubviews and applyUpdates compare it with the bounds to notice a
    // resize.
    setContentSize({bounds().width(), y});
}

int64_t TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<int64_t>(m_sections.size());
}

// An unknown section has zero rows, so callers can use the result as a range check without testing
// the section first.
int64_t TableView::numberOfRowsInSection(int64_t s) {
    ensureGeometry();
    return s >= 0 && s < static_cast<int64_t>(m_sections.size()) ? m_sections[static_cast<size_t>(s)].rows() : 0;
}

// Returns an empty rectangle at the origin for a path outside the table, which
// scrollToRowAtIndexPath uses to recognise an unknown row. The result is in content coordinates:
// section top, plus section header, plus the row's entry in rowTops.
Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
    ensureGeometry();
    if (p.section < 0 || p.section >= static_cast<int64_t>(m_sections.size())) return {};
    auto& g = m_sections[static_cast<size_t>(p.section)];
    if (p.row < 0 || p.row >= g.rows()) return {};
    auto r = static_cast<size_t>(p.row);
    return Rect(0, g.top + g.header + g.rowTops[r], bounds().width(), g.rowTops[r + 1] - g.rowTops[r]);
}

Rect TableView::rectForSection(int64_t s) {
    ensureGeometry();
    if (s < 0 || s >= static_cast<int64_t>(m_sections.size())) return {};
    auto& g = m_sections[static_cast<size_t>(s)];
    return Rect(0, g.top, bounds().width(), g.bottom() - g.top);
}

Rect TableView::rectForHeaderInSection(int64_t s) {
    ensureGeometry();
    if (s < 0 || s >= static_cast<int64_t>(m_sections.size())) return {};
    auto& g = m_sections[static_cast<size_t>(s)];
    return Rect(0, g.top, bounds().width(), g.header);
}

// Finds the rows overlapping a rectangle in content coordinates, judged by height alone. Two
// binary searches skip the sections and rows above it, so the cost follows what is found rather
// than the length of the table. The result runs from top to bottom.
std::vector<IndexPath> TableView::indexPathsForRowsInRect(Rect rect) {
    ensureGeometry();
    std::vector<IndexPath> out;
    double top = rect.minY(), bottom = rect.maxY();
    // Sections are sorted by their top: start at the first one that ends below the rectangle's top.
    auto first = std::partition_point(m_sections.begin(), m_sections.end(),
                                      [&](const SectionGeometry& g) { return g.bottom() <= top; });
    for (auto it = first; it != m_sections.end() && it->top < bottom; ++it) {
        auto& g = *it;
        double base = g.top + g.header;
        // The first row whose bottom lies below the top of the rectangle.
        auto r = std::upper_bound(g.rowTops.begin() + 1, g.rowTops.end(), top - base) - (g.rowTops.begin() + 1);
        // The search starts at the second entry because that is the bottom of row 0. With rowTops
        // 0, 44, 88 and a rectangle starting 44 below the section header, the first entry above 44
        // is 88, so row 1 is first: row 0 merely touches the edge and is left out.
        for (; r < g.rows(); ++r) {
            double rowTop = base + g.rowTops[static_cast<size_t>(r)];
            double rowBottom = base + g.rowTops[static_cast<size_t>(r) + 1];
            if (rowTop >= bottom) break;
            // Rows of zero height are skipped, so they get no cell and cannot be hit by a touch.
            if (rowBottom > top && rowBottom > rowTop) out.push_back({it - m_sections.begin(), r});
        }
    }
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() { return indexPathsForRowsInRect(bounds()); }

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    // The sliver of height lets a point on a row's top edge find that row. At y = 44 a rectangle
    // of no height would end exactly where the row starts, and the search would stop before it.
    auto rows = indexPathsForRowsInRect(Rect(0, p.y, 1, 1e-9));
    for (auto& r : rows)
        if (rectForRowAtIndexPath(r).contains({0, p.y})) return r;
    return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& p, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRowAtIndexPath(p);
    // An unknown row leaves the offset alone. The origin is tested as well because a row of zero
    // height further down is empty too, yet has a place to scroll to.
    if (r.isEmpty() && r.origin == Point{}) return;
    Rect b = bounds();
    EdgeInsets in = contentInset();
    Point o = contentOffset();
    // Height left between the insets, used to centre a row. With bounds 500 high, a top inset of
    // 64 and a row 44 high at 1000, Middle gives 1000 - 64 - (436 - 44) / 2 = 740, which puts the
    // row's centre 282 below the top edge, halfway down the uncovered part.
    double visibleHeight = b.height() - in.top - in.bottom;
    switch (position) {
    case TableViewScrollPosition::Top:
        o.y = r.minY() - in.top;
        break;
    case TableViewScrollPosition::Middle:
        o.y = r.minY() - in.top - (visibleHeight - r.height()) / 2;
        break;
    case TableViewScrollPosition::Bottom:
        o.y = r.maxY() - b.height() + in.bottom;
        break;
    // Moves just far enough to bring the row inside the insets, and not at all if it already is. A
    // row reaching past both edges is aligned by its top, since that test comes first.
    case TableViewScrollPosition::None:
        if (r.minY() < o.y + in.top)
            o.y = r.minY() - in.top;
        else if (r.maxY() > o.y + b.height() - in.bottom)
            o.y = r.maxY() - b.height() + in.bottom;
        break;
    }
    setContentOffset(clampedOffset(o), animated);
}

// ---- Cells

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& path) {
    cell->removeFromSuperview();
    // Whatever it shows next is drawn anew; the surface of a cell waiting for reuse is only memory.
    drawing_cache::discard(*cell);
    cell->setHighlighted(false);
    cell->setSelected(false);
    if (auto d = delegate()) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, path);
    // A cell without an identifier could not be asked for again, so it is let go here, after the
    // delegate has been told.
    if (cell->reuseIdentifier().empty()) return;
    auto& pool = m_reusePool[cell->reuseIdentifier()];
    pool.push_back(cell);
    // A data source that makes new cells instead of taking these (a screen redrawing every row for a
    // new theme) must not grow the pool for as long as it does: the longest-waiting cells go.
    if (pool.size() > kReusePoolLimit) pool.erase(pool.begin(), pool.end() - std::ptrdiff_t(kReusePoolLimit));
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& path) {
    auto ds = dataSource();
    std::shared_ptr<TableViewCell> cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
    // A data source that answers nothing gets an empty row rather than a crash.
    if (!cell) cell = TableViewCell::make(TableViewCellStyle::Default, {});
    return cell;
}

// Forgets the section views so that layoutCells asks for their views and titles again. Without
// this a reload would go on showing the old titles, because a view already on screen is kept.
void TableView::removeHeaderViews() {
    for (auto& [s, v] : m_sectionHeaders) v->removeFromSuperview();
    m_sectionHeaders.clear();
    for (auto& [s, v] : m_sectionFooters) v->removeFromSuperview();
    m_sectionFooters.clear();
}

// Makes the subviews agree with the geometry in three steps: cells of rows no longer visible go to
// the pool, visible rows get a cell or a new frame, and section headers and footers are added,
// placed or removed. A row that already has a cell is not asked for again, so changed content
// needs a reload of that row.
void TableView::layoutCells() {
    // Delegate and data source calls below may query the table and lead back here. The nested call
    // returns at once, leaving m_visible to the pass that is walking it.
    if (m_layingOut) return;
    m_layingOut = true;
    // Callbacks made during the pass might release the last outside reference to the table, so one
    // is held until the end.
    auto keep = shared_from_this();
    auto needed = indexPathsForVisibleRows();
    std::set<IndexPath> neededSet(needed.begin(), needed.end());
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!neededSet.contains(it->first)) {
            auto cell = it->second;
            auto path = it->first;
            // The cell and path are copied and the entry erased before enqueue, because enqueue
            // calls the delegate, which should no longer find this cell among the visible ones.
            // Retiring cells before making new ones also lets the rows scrolling in reuse them at
            // once.
            it = m_visible.erase(it);
            enqueue(cell, path);
        } else {
            ++it;
        }
    }
    auto d = delegate();
    for (auto& p : needed) {
        Rect r = rectForRowAtIndexPath(p);
        auto found = m_visible.find(p);
        if (found != m_visible.end()) {
            found->second->setFrame(r);
            continue;
        }
        auto cell = makeCell(p);
        cell->setFrame(r);
        cell->setSelected(m_selected.contains(p));
        cell->setEditing(m_editing);
        // Index 0 puts the cell behind the subviews already there, so section headers and footers
        // stay in front of it.
        insertSubviewAtIndex(cell, 0);
        m_visible[p] = cell;
        // The cell is recorded in m_visible before the delegate hears of it, so a lookup from the
        // callback finds it. Layout comes afterwards, to take in what the delegate changed.
        if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, p);
        cell->layoutIfNeeded();
    }
    // Section headers of the sections on screen.
    Rect b = bounds();
    std::set<int64_t> shown;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        auto& g = m_sections[s];
        // Headers move with their section in both styles: one is shown only while its own strip at
        // the section's top meets the bounds. A height of zero means no view, even if there is a
        // title.
        if (g.header <= 0 || g.top >= b.maxY() || g.top + g.header <= b.minY()) continue;
        auto section = static_cast<int64_t>(s);
        shown.insert(section);
        // The subscript adds a null entry for a section seen for the first time. It has to be
        // erased again if there is neither view nor title, since the clean-up below calls through
        // each entry that is left.
        auto& view = m_sectionHeaders[section];
        if (!view) {
            view = d ? d->tableViewViewForHeaderInSection(*this, section) : nullptr;
            if (!view) {
                auto title = dataSource() ? dataSource()->tableViewTitleForHeaderInSection(*this, section) : "";
                if (title.empty()) {
                    m_sectionHeaders.erase(section);
                    continue;
                }
                auto label = Label::make({}, title);
                label->setFont(Font::boldSystemFont(m_style == TableViewStyle::Plain ? 17 : 14));
                // A grouped table's titles sit on the table's own background, whatever colour a
                // theme gives it: the platform's grey reads on light and dark alike.
                if (m_style == TableViewStyle::Grouped) label->setTextColor(Color::rgb8(109, 109, 114));
                view = label;
            }
            addSubview(view);
        }
        // A grouped title lines up with the rows' text, as footer titles do.
        const bool groupedTitle = m_style == TableViewStyle::Grouped && std::dynamic_pointer_cast<Label>(view);
        if (groupedTitle)
            view->setFrame(Rect(15, g.top, std::max(0.0, b.width() - 30), g.header));
        else
            view->setFrame(Rect(0, g.top, b.width(), g.header));
    }
    // Section footers: the delegate's view, or the footer title in small grey text.
    std::set<int64_t> footers;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        auto& g = m_sections[s];
        // The footer strip is the last part of the section, so its top is found by going back from
        // the section's bottom.
        const double top = g.bottom() - g.footer;
        if (g.footer <= 0 || top >= b.maxY() || g.bottom() <= b.minY()) continue;
        auto section = static_cast<int64_t>(s);
        auto& view = m_sectionFooters[section];
        bool titled = false;
        if (!view) {
            view = d ? d->tableViewViewForFooterInSection(*this, section) : nullptr;
            if (!view) {
                auto title = dataSource() ? dataSource()->tableViewTitleForFooterInSection(*this, section) : "";
                if (title.empty()) {
                    m_sectionFooters.erase(section);
                    continue;
                }
                view = footerLabel(title);
                titled = true;
            }
            addSubview(view);
        } else {
            titled = std::dynamic_pointer_cast<Label>(view) != nullptr;
        }
        footers.insert(section);
        if (titled)
            view->setFrame(Rect(15, top + 6, std::max(0.0, b.width() - 30), std::max(0.0, g.footer - 12)));
        else
            view->setFrame(Rect(0, top, b.width(), g.footer));
    }
    // Footers that have left the bounds are dropped rather than pooled, and are asked for anew
    // when they return. Headers are treated the same way below.
    for (auto it = m_sectionFooters.begin(); it != m_sectionFooters.end();) {
        if (!footers.contains(it->first)) {
            it->second->removeFromSuperview();
            it = m_sectionFooters.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_sectionHeaders.begin(); it != m_sectionHeaders.end();) {
        if (!shown.contains(it->first)) {
            it->second->removeFromSuperview();
            it = m_sectionHeaders.erase(it);
        } else {
            ++it;
        }
    }
    m_layingOut = false;
}

// Lays out first, so a row that has just come into the bounds already has its cell. Rows off
// screen give null. When called from within a layout pass, it sees just the cells placed so far.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& p) {
    ensureGeometry();
    layoutCells();
    auto it = m_visible.find(p);
    return it == m_visible.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    ensureGeometry();
    layoutCells();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [p, c] : m_visible) out.push_back(c);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [p, c] : m_visible)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

// Runs as the table scrolls. A pending reload is left to the next layout or query, because
// reloading here could also move the offset that is being reported.
void TableView::contentOffsetDidChange() {
    if (m_needsReload) return;
    // Pending measures are taken without keeping the offset inside the content: that would clamp
    // this very offset, an overscroll past the end, before the scroll is reported.
    if (m_needsGeometry) refreshGeometry();
    layoutCells();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (m_needsReload) {
        reloadData();
        return;
    }
    // A width change moves every row's frame.
    if (contentSize().width != bounds().width()) {
        // A new width calls for a full measure, as row heights and wrapped footer titles can
        // depend on it. This bypasses refreshGeometry and its reuse of old heights.
        computeGeometry();
    } else if (m_needsGeometry) {
        refreshGeometry();
    }
    layoutCells();
}

// Brings the table back when the content has become shorter than the current offset: with a
// maximum of 300, an offset of 900 becomes 300. An offset above the top is left alone, and so is a
// table being dragged, which may be overscrolled on purpose.
void TableView::keepOffsetValid() {
    Point o = contentOffset();
    Point max = maximumContentOffset();
    if (!isDragging() && o.y > max.y) setContentOffset({o.x, max.y});
}

// ---- Changes

void TableView::reloadData() {
    auto keep = shared_from_this();
    // Cleared first because the steps below query the table, and ensureGeometry would otherwise
    // start the reload again from inside itself.
    m_needsReload = false;
    endSwipeEditing();
    // The cells are moved out before they are retired, so delegate calls made by enqueue find no
    // visible cells instead of a half-emptied map.
    auto visible = std::move(m_visible);
    m_visible.clear();
    // Last row first: the pool hands back its newest cell first and rows are filled top down, so
    // each row on screen gets the cell it had, and a reload that changes nothing moves nothing.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) enqueue(it->second, it->first);
    removeHeaderViews();
    m_selected.clear();
    m_highlighted.reset();
    computeGeometry();
    keepOffsetValid();
    layoutCells();
}

// Updates may be nested: changes collect in m_pending until the outermost endUpdates applies them
// together. An endUpdates without a matching begin is ignored.
void TableView::beginUpdates() { ++m_updateDepth; }

void TableView::endUpdates() {
    if (m_updateDepth == 0) return;
    if (--m_updateDepth > 0) return;
    applyUpdates(std::exchange(m_pending, {}));
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    m_pending.push_back({Update::Kind::InsertRows, paths});
    // Outside a batch the change is applied at once. The pending list is emptied before
    // applyUpdates runs, so a change made from one of its callbacks is not mixed with those being
    // applied.
    if (m_updateDepth == 0) applyUpdates(std::exchange(m_pending, {}));
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    m_pending.push_back({Update::Kind::DeleteRows, paths});
    if (m_updateDepth == 0) applyUpdates(std::exchange(m_pending, {}));
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    m_pending.push_back({Update::Kind::ReloadRows, paths});
    if (m_updateDepth == 0) applyUpdates(std::exchange(m_pending, {}));
}

// Asks for the heights of these rows again but leaves their cells in place, unlike
// reloadRowsAtIndexPaths, which sends the cells to the pool.
void TableView::reloadRowHeightsAtIndexPaths(const std::vector<IndexPath>& paths) {
    m_pending.push_back({Update::Kind::RowHeights, paths});
    if (m_updateDepth == 0) applyUpdates(std::exchange(m_pending, {}));
}

// The section numbers are not used: any change to sections makes applyUpdates reload the whole
// table, so deleting and reloading sections can share this path.
void TableView::insertSections(const std::set<int64_t>&, TableViewRowAnimation) {
    m_pending.push_back({Update::Kind::Sections, {}});
    if (m_updateDepth == 0) applyUpdates(std::exchange(m_pending, {}));
}

void TableView::deleteSections(const std::set<int64_t>& s, TableViewRowAnimation a) { insertSections(s, a); }
void TableView::reloadSections(const std::set<int64_t>& s, TableViewRowAnimation a) { insertSections(s, a); }

// Deletions and reloads name rows as they were before the change, insertions as they are after
// it, as the platform's batch updates do.
void TableView::applyUpdates(std::vector<Update> updates) {
    auto keep = shared_from_this();
    // A reload that is already due reads the data source afresh, so the batch has nothing to add
    // and is dropped.
    if (m_needsReload) return reloadData();
    endSwipeEditing();
    std::map<int64_t, std::vector<int64_t>> deletes, inserts;
    std::set<IndexPath> reloads, heights;
    bool sections = false;
    for (auto& u : updates) {
        for (auto& p : u.paths) {
            if (u.kind == Update::Kind::InsertRows) inserts[p.section].push_back(p.row);
            if (u.kind == Update::Kind::DeleteRows) deletes[p.section].push_back(p.row);
            if (u.kind == Update::Kind::ReloadRows) reloads.insert(p);
            if (u.kind == Update::Kind::RowHeights) heights.insert(p);
        }
        if (u.kind == Update::Kind::Sections) sections = true;
    }
    // Sorted lists are needed by the binary searches below and by the walk in computeGeometry.
    // Duplicates are removed because a row named twice would be counted twice in the expected
    // total.
    for (auto* m : {&deletes, &inserts})
        for (auto& [s, rows] : *m) {
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        }

    auto ds = dataSource();
    bool consistent = !sections && ds;
    if (consistent) {
        if (ds->numberOfSectionsInTableView(*this) != static_cast<int64_t>(m_sections.size())) consistent = false;
        for (size_t s = 0; consistent && s < m_sections.size(); ++s) {
            auto section = static_cast<int64_t>(s);
            // A section of 10 rows with 2 deleted and 1 inserted must now report 9. Anything else
            // means the batch does not describe what happened to the data.
            int64_t expected = m_sections[s].rows() - static_cast<int64_t>(deletes[section].size()) +
                               static_cast<int64_t>(inserts[section].size());
            if (ds->tableViewNumberOfRowsInSection(*this, section) != expected) consistent = false;
        }
    }
    if (!consistent) {
        // Counts batches that could not be applied as given. Section changes reload by design and
        // are left out of the count.
        if (!sections) ++m_inconsistentUpdates;
        reloadData();
        return;
    }

    // Where a row that survives ends up.
    auto map = [&](const IndexPath& p) -> std::optional<IndexPath> {
        auto& del = deletes[p.section];
        if (std::binary_search(del.begin(), del.end(), p.row)) return std::nullopt;
        // Closes the gaps left by deletions, then opens those made by insertions. With row 1
        // deleted and row 0 inserted, old row 3 becomes 2 and then 3 again. Insertions are taken
        // in ascending order, since each one that lands at or before the row shifts it for the
        // comparison with the next.
        int64_t row = p.row - (std::lower_bound(del.begin(), del.end(), p.row) - del.begin());
        for (int64_t ins : inserts[p.section])
            if (ins <= row) ++row;
        return IndexPath{p.section, row};
    };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [p, cell] : m_visible) {
        auto to = map(p);
        // Reloaded rows give up their cell here, and layoutCells then asks the data source for a
        // new one. Other survivors keep their cell under the new path without being asked for.
        if (!to || reloads.contains(p))
            enqueue(cell, p);
        else
            moved[*to] = cell;
    }
    m_visible = std::move(moved);
    std::set<IndexPath> selected;
    // Selection follows the rows to their new numbers. A deleted row loses it, while a reloaded
    // one keeps it and layoutCells marks its new cell.
    for (auto& p : m_selected)
        if (auto to = map(p)) selected.insert(*to);
    m_selected = std::move(selected);
    m_highlighted.reset();
    // The subscripts used above have added empty lists for untouched sections, so the lists
    // themselves must be checked, not just the maps. A batch that names no rows measures every
    // height again, which lets an empty begin and end pair refresh the heights.
    const bool namesRows = !reloads.empty() || !heights.empty() ||
                           std::any_of(deletes.begin(), deletes.end(), [](const auto& e) { return !e.second.empty(); }) ||
                           std::any_of(inserts.begin(), inserts.end(), [](const auto& e) { return !e.second.empty(); });
    // A new width (or a new header or footer view) measures everything again.
    if (m_keepsRowHeights && namesRows && (!m_needsGeometry || m_onlyHeaderOrFooter) &&
        contentSize().width == bounds().width()) {
        RowChanges changes{std::move(m_sections), std::move(deletes), std::move(inserts), std::move(reloads)};
        // Rows whose height alone changed join the reloaded ones here: both are asked for a new
        // height under their old number, though just the reloaded ones lost their cells.
        changes.asked.merge(heights);
        computeGeometry(&changes);
    } else {
        computeGeometry();
    }
    keepOffsetValid();
    layoutCells();
}

// ---- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (m_selected.empty()) return std::nullopt;
    return *m_selected.begin();
}

// Selects from code, without calling the delegate's selection methods. In single selection the old
// choice is cleared first, so passing no path clears the selection, and so does a path outside the
// table. With multiple selection both leave it unchanged.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& p, bool animated, TableViewScrollPosition pos) {
    ensureGeometry();
    if (!m_allowsMultipleSelection) {
        for (auto& old : m_selected)
            if (auto it = m_visible.find(old); it != m_visible.end()) it->second->setSelected(false, animated);
        m_selected.clear();
    }
    if (!p) return;
    if (p->section < 0 || p->section >= numberOfSections() || p->row < 0 || p->row >= numberOfRowsInSection(p->section))
        return;
    m_selected.insert(*p);
    if (auto it = m_visible.find(*p); it != m_visible.end()) it->second->setSelected(true, animated);
    if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, pos, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated) {
    m_selected.erase(p);
    if (auto it = m_visible.find(p); it != m_visible.end()) it->second->setSelected(false, animated);
}

// Handles a tap, with the delegate able to refuse it or name another row at each step. With
// multiple selection a tap on a selected row deselects it. With single selection the other rows
// are deselected before the new one is marked and reported.
void TableView::userSelectRowAtIndexPath(const IndexPath& path) {
    auto keep = shared_from_this();
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing)) return;
    auto d = delegate();
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, path) : path;
    if (!target) return;
    if (m_allowsMultipleSelection && m_selected.contains(*target)) {
        auto de = d ? d->tableViewWillDeselectRowAtIndexPath(*this, *target) : target;
        if (!de) return;
        deselectRowAtIndexPath(*de, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *de);
        return;
    }
    if (!m_allowsMultipleSelection) {
        // Works on a copy, because deselecting erases from m_selected and the delegate may change
        // the selection as well.
        auto previous = m_selected;
        for (auto& old : previous) {
            // Tapping the row that is already selected does not deselect it, but the delegate is
            // still told of the selection again.
            if (old == *target) continue;
            auto de = d ? d->tableViewWillDeselectRowAtIndexPath(*this, old) : std::optional<IndexPath>(old);
            if (!de) continue;
            deselectRowAtIndexPath(*de, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *de);
        }
    }
    m_selected.insert(*target);
    if (auto it = m_visible.find(*target); it != m_visible.end()) it->second->setSelected(true, false);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

// Highlights the row under the finger without selecting it, which waits for touchesEnded. While a
// row is open from a swipe nothing is highlighted, since that touch will just close it.
void TableView::touchesBegan(const Touch& t) {
    if (m_swipedRow) return;
    auto p = indexPathForRowAtPoint(t.locationInView(this));
    if (!p || !m_allowsSelection) return;
    auto d = delegate();
    if (d && !d->tableViewShouldHighlightRowAtIndexPath(*this, *p)) return;
    m_highlighted = p;
    if (auto it = m_visible.find(*p); it != m_visible.end()) it->second->setHighlighted(true);
}

void TableView::touchesEnded(const Touch& t) {
    // The highlight is cleared before the selection is made, so it is gone by the time the
    // delegate acts on the tap.
    if (m_highlighted) {
        if (auto it = m_visible.find(*m_highlighted); it != m_visible.end()) it->second->setHighlighted(false);
        m_highlighted.reset();
    }
    // A tap on a table with an open row only closes the row.
    if (m_swipedRow) {
        endSwipeEditing();
        return;
    }
    if (auto p = indexPathForRowAtPoint(t.locationInView(this))) userSelectRowAtIndexPath(*p);
}

void TableView::touchesCancelled(const Touch&) {
    if (!m_highlighted) return;
    if (auto it = m_visible.find(*m_highlighted); it != m_visible.end()) it->second->setHighlighted(false);
    m_highlighted.reset();
}

// ---- Editing

void TableView::setEditing(bool editing, bool animated) {
    endSwipeEditing();
    m_editing = editing;
    for (auto& [p, c] : m_visible) c->setEditing(editing, animated);
}

// Opens a row's actions if the data source and delegate allow it, and returns whether it opened. A
// row opened earlier is closed first, even if this one is then refused, so at most one is open.
bool TableView::beginSwipeEditingRowAtIndexPath(const IndexPath& p) {
    ensureGeometry();
    if (m_editing) return false;
    endSwipeEditing();
    auto ds = dataSource();
    auto d = delegate();
    if (!ds || p.section >= numberOfSections() || p.row >= numberOfRowsInSection(p.section)) return false;
    if (!ds->tableViewCanEditRowAtIndexPath(*this, p)) return false;
    if (d && d->tableViewEditingStyleForRowAtIndexPath(*this, p) == TableViewCellEditingStyle::None) return false;
    std::vector<TableViewRowAction> actions = d ? d->tableViewEditActionsForRowAtIndexPath(*this, p)
                                                : std::vector<TableViewRowAction>{};
    // Without actions from the delegate, a data source that can commit edits gets a single Delete
    // action that passes the deletion on to it.
    if (actions.empty() && ds->implementsCommitEditingStyle()) {
        // The table stores this action in m_rowActions, so a strong reference in the handler would
        // make the table keep itself alive.
        std::weak_ptr<View> weak = weak_from_this();
        actions.push_back({TableViewRowAction::Style::Destructive, "Delete", std::nullopt,
                           [weak](const TableViewRowAction&, const IndexPath& path) {
                               auto self = std::static_pointer_cast<TableView>(weak.lock());
                               if (!self) return;
                               if (auto src = self->dataSource())
                                   src->tableViewCommitEditingStyleForRowAtIndexPath(
                                       *self, TableViewCellEditingStyle::Delete, path);
                           }});
    }
    if (actions.empty()) return false;
    m_swipedRow = p;
    m_rowActions = std::move(actions);
    if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, p);
    return true;
}

// Runs the open row's action with the given title, the first one if several share it. Returns
// false when no row is open or no title matches, and the row then stays as it was.
bool TableView::performRowAction(const std::string& title) {
    if (!m_swipedRow) return false;
    auto it = std::find_if(m_rowActions.begin(), m_rowActions.end(), [&](const auto& a) { return a.title == title; });
    if (it == m_rowActions.end()) return false;
    // The action and path are copied because the handler may delete the row or reload the table,
    // which closes the swipe and clears m_rowActions while the handler is still running.
    auto action = *it;
    auto path = *m_swipedRow;
    auto keep = shared_from_this();
    if (action.handler) action.handler(action, path);
    endSwipeEditing();
    return true;
}

void TableView::endSwipeEditing() {
    if (!m_swipedRow) return;
    auto path = m_swipedRow;
    // The open row is forgotten before the delegate is told, so a callback that reloads or closes
    // again returns at the check above instead of reporting the end twice.
    m_swipedRow.reset();
    m_rowActions.clear();
    if (auto d = delegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, path);
}

std::string TableView::debugDetail() const {
    std::string s = ScrollView::debugDetail();
    // Room enough for any count: the text takes 13 characters, a 64-bit number at most 20, and the
    // terminator one.
    char buf[48];
    std::snprintf(buf, sizeof buf, " visibleRows=%zu", m_visible.size());
    return s + buf;
}

}  // namespace kit
