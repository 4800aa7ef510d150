// The table: row counts, heights, the cell each row gets, a tap on a row, stepping through tweets from
// the detail, and the swipe actions of a tweet row.
#include <algorithm>
#include <charconv>
#include <optional>

#include "services/CorvanaScreenFactory.h"
#include "cells/HXCoreTextView.h"
#include "cells/QMBRGapCell.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusMuffledCell.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAlert.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "timelines/QMBRTimelineViewController.h"
#include "timelines/QMBRTweetRowHeight.h"

namespace {

int64_t idValue(const std::string& id) {
    int64_t v = 0;
    std::from_chars(id.data(), id.data() + id.size(), v);
    return v;
}

// A GIF or a video shows as a tile under the text like a photo does, so it takes room in the row
// like one, though only photos are in the media list.
bool rowShowsMediaTile(const QMBRMessage& m) {
    return !m.media().empty() || !m.gif_thumbnail().empty() || !m.video_thumbnail().empty();
}

}  // namespace

// ---- Row heights ----

bool QMBRTimelineViewController::isGapMessage(const QMBRMessage& m) {
    return m.screenName() == QMBRTimeline::kGapName && m.name() == QMBRTimeline::kGapName;
}

bool QMBRTimelineViewController::isMuffledRow(const QMBRMessage& m) const {
    if (!m_timeline) return false;
    const auto& muffles = m_timeline->userMuffles();
    if (muffles && !muffles->empty() && m_timeline->isUserMuffled(m.screenName())) return true;
    return m_timeline->isStatusMuffled(m);
}

double QMBRTimelineViewController::heightForMessage(const QMBRMessage& m, bool containsMedia) const {
    return QMBRTweetRowHeight::heightForMessage(m, containsMedia, m_fontSize, m_fontSpacing, m_inlinePhotos);
}

namespace {

// A text of a row and the width it is laid out at.
struct RowText {
    std::string text;
    double width = 0;
};

// The row's own text: the retweeted tweet's for a retweet.
RowText bodyText(const QMBRMessage& m, bool containsMedia, double W, int32_t inlinePhotos, bool showHiddenMetadata) {
    const bool retweet = !m.rtStatusId().empty();
    const auto shown = retweet && m.rt() ? m.rt() : nullptr;
    const QMBRMessage& tm = shown ? *shown : m;
    const bool anyMedia = (!containsMedia && rowShowsMediaTile(m)) || m.containsImage();
    return {showHiddenMetadata ? tm.text() : tm.textDisplay(), anyMedia && inlinePhotos == 1 ? W - 161 : W - 76};
}

// The quoted tweet's text, when the row shows one.
std::optional<RowText> quoteText(const QMBRMessage& m, double W, bool showHiddenMetadata) {
    const auto q = m.qt();
    const bool quoted = m.embeddedStatusId() && !m.embeddedStatusId()->empty() && q;
    if (!quoted) return std::nullopt;
    std::string qText = showHiddenMetadata ? q->text() : q->textDisplay();
    if (q->text().empty() || q->text() == "(null)" || qText.empty()) return std::nullopt;
    const double a = q->media().empty() ? 50 : 82;
    return RowText{std::move(qText), double(float(W - 100 - a))};
}

}  // namespace

QMBRTweetRowHeight::TextSettings QMBRTweetRowHeight::currentTextSettings() {
    const auto& config = QMBRConfiguration::instance();
    TextSettings s;
    s.screenWidth = QMBRStatusAltCell::getScreenWidth();
    s.fontName = QMBRFonts::sharedInstance().fontName();
    s.fontSize = QMBRTimelineViewController::fontSizeForTextSize(config.textSize());
    s.inlinePhotos = QMBRTimelineViewController::inlinePhotosForSetting(config.inlineImages());
    s.autoLink = config.autoLink();
    s.showHiddenMetadata = config.showHiddenMetadata();
    s.quotedTweets = config.quotedTweets();
    s.quoteFont = QMBRStatusAltCell::textFont();
    return s;
}

void QMBRTweetRowHeight::measureTextsAhead(const QMBRMessage& m, const TextSettings& settings) {
    if (!settings.autoLink) return;
    const RowText body = bodyText(m, false, settings.screenWidth, settings.inlinePhotos, settings.showHiddenMetadata);
    HXCoreTextView::measureFrameHeightForText(body.text, settings.fontName, settings.fontSize, body.width, 1, 0);
    if (!settings.quotedTweets || !settings.quoteFont) return;
    if (const auto quote = quoteText(m, settings.screenWidth, settings.showHiddenMetadata))
        QMBRStatusAltCell::getTextboxHeightWithWidth(quote->text, *settings.quoteFont, float(quote->width));
}

double QMBRTweetRowHeight::heightForMessage(const QMBRMessage& m, bool containsMedia, int32_t fontSize, int32_t spacing,
                                            int32_t inlinePhotos) {
    const auto& config = QMBRConfiguration::instance();
    const double s = spacing;
    const int32_t p = inlinePhotos;
    const double W = QMBRStatusAltCell::getScreenWidth();
    const bool retweet = !m.rtStatusId().empty();
    const bool hasMedia = !containsMedia && rowShowsMediaTile(m);
    const bool hasImage = m.containsImage();
    const bool popular = QMBRStatusAltCell::isPopular(m);
    const bool reply = !m.in_reply_to_status_id().empty() && !m.in_reply_to_screen_name().empty();
    const bool anyMedia = hasMedia || hasImage;
    const RowText body = bodyText(m, containsMedia, W, p, config.showHiddenMetadata());
    const std::string& text = body.text;

    double T = 0;
    if (config.autoLink()) {
        T = HXCoreTextView::measureFrameHeightForText(text, QMBRFonts::sharedInstance().fontName(), fontSize, body.width,
                                                      1, 0);
    } else {
        T = QMBRStatusAltCell::getTextboxHeight(text, hasImage, hasMedia);
    }

    double h = 0;
    if (config.autoLink()) {
        int k = retweet ? 2 : 1;
        if (anyMedia && p >= 2) {
            T = std::max(T + 225, 100.0);
            k = retweet ? 3 : 2;
        }
        double B = T + k * s + 26 + (popular ? 20 : 0);
        if (retweet) {
            B += 18;
        } else if (reply) {
            B += 18 + s;
        }
        h = std::max(B, 60.0);
    } else if (retweet) {
        h = 2 * s + std::max(T + 26 + (popular ? 20 : 0) + 18, 60.0);
    } else {
        h = std::max(T + s + 26 + (reply ? 18 + s : 0) + (popular ? 20 : 0), 60.0);
    }
    if (anyMedia && p == 1) h = std::max(h, s + 106);
    if (config.quickActionButtons() && m.replyType() != 1) h += 20 + 5 + s;

    const auto quote = config.quotedTweets() ? quoteText(m, W, config.showHiddenMetadata()) : std::nullopt;
    if (quote) {
        const bool qMedia = !m.qt()->media().empty();
        float Q = float(QMBRStatusAltCell::getTextboxHeightWithWidth(quote->text, float(quote->width)));
        Q += 4 + 4 + 4 + 12;
        Q += float(QMBRStatusAltCell::spacingForFontSize());
        if (Q < 74 && qMedia) {
            Q = 74;
        } else {
            Q = std::max(Q, 42.0f);
        }
        h += 10 + 10 + Q;
    }
    return h;
}

QMBRTimelineViewController::HeightSettings QMBRTimelineViewController::heightSettings() const {
    const auto& c = QMBRConfiguration::instance();
    return {double(QMBRStatusAltCell::getScreenWidth()),
            m_fontSize,
            m_fontSpacing,
            m_inlinePhotos,
            c.textSize(),
            c.fontType(),
            c.autoLink(),
            c.showHiddenMetadata(),
            c.quickActionButtons(),
            c.quotedTweets(),
            c.muffleRetweets()};
}

void QMBRTimelineViewController::checkHeightSettings() {
    if (const HeightSettings now = heightSettings(); !(now == m_heightSettings)) {
        m_heightCache.clear();
        m_rowHeightCache.clear();
        m_heightSettings = now;
        // The table keeps the heights of rows it was not told about: it must ask for them all.
        if (isViewLoaded()) tableView()->setNeedsRowHeights();
    }
}

// Measuring a row lays its text out, so each height is kept for its row until a setting it depends on
// (width, text size, spacing, media mode, font, the row options) changes or the row's content is
// rewritten (a long tweet expanded, quoted tweets attached), which drops it.
double QMBRTimelineViewController::cellHeightForIndexContainsMedia(int32_t index, bool containsMedia) {
    auto row = m_timeline ? m_timeline->statusAtIndex(index) : nullptr;
    if (!row) return 0;
    const auto& m = *row->message();
    if (containsMedia) return heightForMessage(m, true);
    checkHeightSettings();
    auto it = m_heightCache.find(row.get());
    if (it != m_heightCache.end() && it->second.row.lock() == row) return it->second.height;
    const double h = heightForMessage(m, false);
    if (m_heightCache.size() > 2 * size_t(m_timeline->count()) + 256) {
        std::erase_if(m_heightCache, [](const auto& e) { return e.second.row.expired(); });  // rows gone
        std::erase_if(m_rowHeightCache, [](const auto& e) { return e.second.row.expired(); });
    }
    m_heightCache[row.get()] = HeightEntry{row, h};
    m_measuredSum += h;
    ++m_measuredCount;
    return h;
}

bool QMBRTimelineViewController::isHeightPending(const QMBRStatus* row) const {
    auto it = m_unmeasured.find(row);
    return it != m_unmeasured.end() && it->second.row.lock().get() == row;
}

void QMBRTimelineViewController::markHeightPending(const std::shared_ptr<QMBRStatus>& row) {
    const double mean = m_measuredCount > 0 ? m_measuredSum / double(m_measuredCount) : 100.0;
    m_unmeasured[row.get()] = PendingHeight{row, mean};
}

int64_t QMBRTimelineViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    if (!m_timeline) return 0;
    // Before the table takes heights in: a changed setting has it ask for every one.
    checkHeightSettings();
    // The table counts its rows whenever it takes in changes: what it shows from now on.
    const auto& rows = m_timeline->timeline();
    m_shownRows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) m_shownRows[i] = rows[i].get();
    return m_timeline->count();
}

std::optional<double> QMBRTimelineViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                 const kit::IndexPath& p) {
    if (!m_timeline || p.row < 0 || p.row >= int64_t(m_timeline->timeline().size())) return 0.0;
    // The table asks for every row at each change, thousands of times a second while a stream runs:
    // a row answered before answers from the cache, without taking a reference to it. A live entry
    // for this address is this row: no other row can stand at the address while it lives.
    const QMBRStatus* at = m_timeline->timeline()[size_t(p.row)].get();
    if (!at) return 0.0;
    checkHeightSettings();
    if (auto it = m_rowHeightCache.find(at); it != m_rowHeightCache.end() && !it->second.row.expired()) {
        return it->second.height;
    }
    const auto row = m_timeline->timeline()[size_t(p.row)];
    if (auto it = m_unmeasured.find(row.get()); it != m_unmeasured.end() && it->second.row.lock() == row) {
        return it->second.estimate;
    }
    const auto& m = *row->message();
    double h = 0;
    if (isMuffledRow(m)) {
        h = QMBRStatusAltCell::spacingForFontSize() + kMuffledRowBase;
    } else if (isGapMessage(m)) {
        h = kGapRowHeight;
    } else {
        h = cellHeightForIndex(int32_t(p.row));
    }
    m_rowHeightCache[row.get()] = HeightEntry{row, h};
    return h;
}

// ---- Cells ----

std::shared_ptr<kit::TableViewCell> QMBRTimelineViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    const int32_t index = int32_t(p.row);
    auto row = m_timeline ? m_timeline->statusAtIndex(index) : nullptr;
    if (!row) return table.dequeueReusableCellWithIdentifierForIndexPath("Cell", p);
    const bool even = m_timeline->isEven(index);
    const auto& m = *row->message();
    auto me = self();

    if (isGapMessage(m)) {
        // Gap rows always get a new cell, so the refresh icon shows again after every reload; the cells
        // they gave back are taken out of the pool and dropped rather than left to pile up in it.
        while (table.dequeueReusableCellWithIdentifier(kGapReuseIdentifier)) {
        }
        auto cell = std::dynamic_pointer_cast<QMBRGapCell>(table.dequeueReusableCellWithIdentifier(kGapReuseRequested));
        if (!cell || m_resetCells) cell = QMBRGapCell::initWithStyle(kit::TableViewCellStyle::Default, kGapReuseIdentifier);
        cell->index = index;
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me);
        cell->activityView()->stopAnimating();
        cell->updateFull(row, even);
        return cell;
    }
    if (isMuffledRow(m)) {
        auto cell =
            std::dynamic_pointer_cast<QMBRStatusMuffledCell>(table.dequeueReusableCellWithIdentifier(kMuffledReuseIdentifier));
        if (!cell) cell = QMBRStatusMuffledCell::initWithStyle(kit::TableViewCellStyle::Default, kMuffledReuseIdentifier);
        cell->index = index;
        cell->root = std::static_pointer_cast<QMBRRowFocusListener>(me);
        cell->updateFull(row, even);
        return cell;
    }
    std::shared_ptr<QMBRStatusAltCell> cell;
    if (!m_resetCells) {
        cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
            table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    }
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(even);
    // The row's text is measured at the cell's width: a new cell (or one given back at another
    // width) is made as wide as the table's rows before it is filled.
    if (const double width = table.bounds().width(); width > 0 && cell->frame().width() != width) {
        kit::Rect frame = cell->frame();
        frame.size.width = width;
        cell->setFrame(frame);
    }
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(me));
    if (m_disableColorize) cell->setDisableColorize();
    cell->setIndex(index);
    // A reused row may carry the previous author's colour: a user without one clears it.
    cell->updateColorGroup(m_timeline->colorForUser(m.screenName()));
    const int64_t marker = m_timeline->remoteSyncId();
    cell->setMarker(marker >= 1 && idValue(m.statusId()) == marker);
    cell->updateCell(row, even);
    return cell;
}

// ---- Selection ----

bool QMBRTimelineViewController::isVoiceOverRunning() { return QMBRAccessibilityUtils::isVoiceOverRunning(); }

kit::Value QMBRTweetShowRequest::params() const {
    kit::Value::Dictionary d;
    d["message"] = kit::Value::object(message);
    if (!tweetId.empty()) d["tweet_id"] = tweetId;
    if (!rtScreenName.empty()) d["rt_screen_name"] = rtScreenName;
    if (!rtTweetId.empty()) d["rt_tweet_id"] = rtTweetId;
    if (cameFromSearch) d["came_from_search"] = true;
    if (timelineIndex >= 0) d["timeline_index"] = int64_t(timelineIndex);
    if (!neighbours.empty()) {
        kit::Value::Array rows;
        for (const auto& m : neighbours) rows.push_back(kit::Value::object(m));
        d["neighbours"] = std::move(rows);
        d["neighbour_index"] = int64_t(neighbourIndex);
    }
    return kit::Value(std::move(d));
}

QMBRTweetShowRequest QMBRTweetShowRequest::fromParams(const kit::Value& p) {
    QMBRTweetShowRequest r;
    r.message = p["message"].getObject<QMBRMessage>();
    r.tweetId = p["tweet_id"].toString();
    r.rtScreenName = p["rt_screen_name"].toString();
    r.rtTweetId = p["rt_tweet_id"].toString();
    r.cameFromSearch = p["came_from_search"].toBool();
    r.timelineIndex = p.contains("timeline_index") ? int32_t(p["timeline_index"].toInt()) : -1;
    for (const auto& row : p["neighbours"].array()) {
        if (auto m = row.getObject<QMBRMessage>()) r.neighbours.push_back(m);
    }
    r.neighbourIndex = int32_t(p["neighbour_index"].toInt());
    return r;
}

QMBRTweetShowRequest QMBRTimelineViewController::tweetShowRequestForRow(int32_t row) const {
    QMBRTweetShowRequest r;
    auto status = m_timeline ? m_timeline->statusAtIndex(row) : nullptr;
    if (!status) return r;
    const auto& m = status->message();
    if (!m->rtStatusId().empty()) {
        r.tweetId = m->statusId();
        r.message = m->rt() ? m->rt() : m;
        r.rtScreenName = m->screenName();
        if (m->screenName() == QMBRAccount::sharedInstance().screenName()) r.rtTweetId = m->statusId();
    } else {
        r.message = m;
    }
    r.cameFromSearch = m_isSearch;
    r.timelineIndex = row;
    const int32_t count = m_timeline->count();
    for (int32_t i = 0; i < count; ++i) {
        auto s = m_timeline->statusAtIndex(i);
        // A gap row has nothing to show.
        if (!s || !s->message() || isGapMessage(*s->message())) continue;
        if (i == row) r.neighbourIndex = int32_t(r.neighbours.size());
        const auto& n = s->message();
        // A retweet is shown as the tweet it carries, as the tapped row is.
        r.neighbours.push_back(!n->rtStatusId().empty() && n->rt() ? n->rt() : n);
    }
    return r;
}

void QMBRTimelineViewController::goToStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (!message || !navigationController()) return;
    QMBRTweetShowRequest r;
    r.message = message;
    r.cameFromSearch = m_isSearch;
    CorvanaScreenFactory::push(*this, "detail", r.params());
}

void QMBRTimelineViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    if (m_preventTweetView) {
        table.deselectRowAtIndexPath(p, true);
        m_preventTweetView = false;
        return;
    }
    if (!m_timeline) return;
    if (m_timeline->updatedSyncPosition()) m_timeline->setUpdatedSyncPosition(false);
    m_gapSinceId.clear();
    const int32_t index = int32_t(p.row);
    auto row = m_timeline->statusAtIndex(index);
    if (!row) return;
    if (isGapMessage(*row->message())) {
        startGapFill(index);
        return;
    }
    normalScreenTimeline();
    openTweetDetail(index, true);
}

void QMBRTimelineViewController::openTweetDetail(int32_t index, bool animated) {
    auto row = m_timeline->statusAtIndex(index);
    if (!row) return;
    const QMBRTweetShowRequest request = tweetShowRequestForRow(index);
    {
        std::lock_guard lock(m_screenLock);
        if (row->message()->status() == 0) {
            auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(tableView()->cellForRowAtIndexPath({0, index}));
            if (row->markAsRead()) {
                m_timeline->setUpdated(true);
                if (cell) cell->updateBackgroundColor();
            }
            updateBadge();
        }
    }
    auto nav = navigationController();
    if (!nav) return;
    if (animated) {
        CorvanaScreenFactory::push(*this, "detail", request.params());
    } else if (auto detail = CorvanaScreenFactory::make("detail", request.params())) {
        // Stepping from one detail to the next replaces it without a slide.
        nav->pushViewController(detail, false);
    }
}

void QMBRTimelineViewController::selectTweet(int32_t row) {
    auto status = m_timeline ? m_timeline->statusAtIndex(row) : nullptr;
    if (!status) return;
    auto table = tableView();
    if (status->message()->text() == QMBRTimeline::kGapText) {
        table->scrollToRowAtIndexPath({0, row}, kit::TableViewScrollPosition::Middle, false);
        QMBRAlert::instance().alertWithMessage(
            "Timeline Navigation", "Cannot navigate to the next message as you have reached a gap in the timeline");
        return;
    }
    openTweetDetail(row, false);
    table->scrollToRowAtIndexPath({0, row}, kit::TableViewScrollPosition::Middle, false);
}

void QMBRTimelineViewController::selectPreviousTweet(const std::string& statusId) {
    if (!m_timeline) return;
    const int32_t k = m_timeline->indexFromStatusId(statusId);
    if (k >= 1 && k <= m_timeline->count()) selectTweet(k - 1);
}

void QMBRTimelineViewController::selectNextTweet(const std::string& statusId) {
    if (!m_timeline) return;
    const int32_t k = m_timeline->indexFromStatusId(statusId);
    if (k >= -1 && k + 1 < m_timeline->count()) selectTweet(k + 1);
}

// ---- Swipe actions ----

bool QMBRTimelineViewController::tableViewCanEditRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    return std::dynamic_pointer_cast<QMBRStatusAltCell>(table.cellForRowAtIndexPath(p)) != nullptr;
}

kit::TableViewRowAction QMBRTimelineViewController::directMessageDeleteAction() {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    return {kit::TableViewRowAction::Style::Normal, "Delete Thread", kit::Color::darkGrayColor(),
            [weak](const kit::TableViewRowAction&, const kit::IndexPath& at) {
                auto s = weak.lock();
                if (!s) return;
                s->tableView()->endSwipeEditing();
                s->deleteDMThread(at);
            }};
}

std::vector<kit::TableViewRowAction> QMBRTimelineViewController::tableViewEditActionsForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& p) {
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table.cellForRowAtIndexPath(p));
    if (!cell || !cell->status()) return {};
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    // Each handler closes the row's actions first, then acts on the cell now at that index path.
    auto onCell = [weak](void (QMBRStatusAltCell::*action)()) {
        return [weak, action](const kit::TableViewRowAction&, const kit::IndexPath& at) {
            auto s = weak.lock();
            if (!s) return;
            auto t = s->tableView();
            t->endSwipeEditing();
            if (auto c = std::dynamic_pointer_cast<QMBRStatusAltCell>(t->cellForRowAtIndexPath(at))) ((*c).*action)();
        };
    };
    using Style = kit::TableViewRowAction::Style;
    const kit::Color gray = kit::Color::darkGrayColor();
    kit::TableViewRowAction more{Style::Normal, "More", kit::Color::rgb8(78, 171, 243), onCell(&QMBRStatusAltCell::menuMore)};
    kit::TableViewRowAction reply{Style::Normal, "Reply", std::nullopt, onCell(&QMBRStatusAltCell::menuReply)};
    kit::TableViewRowAction retweet{Style::Normal, "Retweet", gray, onCell(&QMBRStatusAltCell::menuRt)};
    kit::TableViewRowAction links{Style::Normal, "Links", gray, onCell(&QMBRStatusAltCell::menuLink)};
    kit::TableViewRowAction open{Style::Normal, "Open Tweet", gray,
                                 [weak](const kit::TableViewRowAction&, const kit::IndexPath& at) {
                                     auto s = weak.lock();
                                     if (!s) return;
                                     s->tableView()->endSwipeEditing();
                                     s->selectTweet(int32_t(at.row));
                                 }};
    if (cell->status()->message()->replyType() == 1) {
        if (p.section != 0) return {};
        return {more, directMessageDeleteAction(), reply};
    }
    if (isVoiceOverRunning()) return {more, open, links, retweet, reply};
    return {more, retweet, reply};
}
