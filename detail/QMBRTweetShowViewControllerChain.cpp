// The detail's reply chain: the tweets the shown one answers, as tweet rows in a table under the
// other blocks, filled from the conversation-lookup service and by walking up the in-reply-to links.
#include "detail/QMBRTweetShowViewController.h"

#include <algorithm>

#include "cells/HXCoreTextView.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/QMBRTweetRowHeight.h"

namespace {

using Kind = QMBRTweetShowLinkAction::Kind;

// The service refuses longer id lists.
constexpr size_t kMostLookupIds = 100;

bool isDirectMessage(const QMBRMessage& m) { return m.replyType() == QMBRMessage::ReplyTypeDirectMessage; }

}  // namespace

// ---- Lookup ----

void QMBRTweetShowViewController::findThread() {
    if (m_threadStarted || !m_message || isDirectMessage(*m_message)) return;
    m_threadStarted = true;
    const std::string base = kit::deployment::value(kLookupBaseKey);
    if (base.empty()) return;  // no lookup service in this deployment: the walk up alone fills the chain
    kit::UrlRequest request;
    request.url = base + "/conversation?screen_name=" + kit::url::escapeComponent(m_message->screenName()) +
                  "&id=" + kit::url::escapeComponent(m_message->statusId());
    request.timeoutSeconds = 30;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) {
        if (body->size() < (1u << 20)) *body += chunk;
    };
    callbacks.didComplete = [weak, body, status](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        s->m_networkManager = nullptr;
        // Failures are silent: the chain shows what the walk up brings.
        if (!error && *status == 200) s->lookupAnswered(*body);
    };
    m_networkManager = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_networkManager->start();
}

void QMBRTweetShowViewController::lookupAnswered(const std::string& body) {
    const auto json = kit::Json::parse(body);
    if (!json || !m_message) return;
    std::string ids;
    size_t count = 0;
    for (const auto& item : json->root().elements()) {
        std::string id;
        if (auto text = item.getString()) {
            id = std::string(*text);
        } else if (auto number = item.getInt64()) {
            id = std::to_string(*number);
        }
        // Only ids, and never the shown tweet itself: it is the page above the chain.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id == m_message->statusId()) continue;
        if (count == kMostLookupIds) break;
        ids += (ids.empty() ? "" : ",") + id;
        ++count;
    }
    if (ids.empty()) return;
    makeChainTimeline();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(QMBRTwitterClient::kPoolType);
    if (!client) return;
    client->setDelegate(m_timeline);
    client->getTweetsWithIds(ids, false);
}

// ---- The walk up ----

void QMBRTweetShowViewController::makeChainTimeline() {
    if (m_timeline) return;
    m_timeline = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(self()), "");
    m_timeline->setReverseSort(false);
    // The chain is read once: no read marks, no refresh timer.
    m_timeline->setReadTracker(false);
    m_timeline->setAutoRefresh(false);
}

void QMBRTweetShowViewController::fetchParent(const std::string& statusId) {
    if (statusId.empty() || !m_timeline) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(QMBRTwitterClient::kPoolType);
    if (!client) return;
    client->setDelegate(m_timeline);
    client->getStatusWithStatusId(statusId);
}

void QMBRTweetShowViewController::drawConversation() {
    makeChainTimeline();
    if (!m_tv) {
        const double w = m_scrollView->bounds().size.width;
        m_tv = kit::TableView::make(kit::Rect(0, m_offsetPosition, w, 1), kit::TableViewStyle::Plain);
        m_tv->setTag(kChainTag);
        m_tv->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self()));
        m_tv->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self()));
        m_tv->setBackgroundColor(kit::Color::clearColor());
        m_tv->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleBottomMargin);
        // The table is as tall as its rows and the page's scroll view scrolls them: a wheel over the
        // rows must reach that one.
        m_tv->setScrollEnabled(false);
        m_tv->setAccessibilityLabel("Reply chain");
        // No separator colour draws no separator lines.
        const bool separators = kit::UserDefaults::standardUserDefaults().boolForKey("separator");
        m_tv->setSeparatorColor(separators ? QMBRColors::instance().separatorColor() : std::nullopt);
    }
    if (m_message && !m_message->in_reply_to_status_id().empty()) fetchParent(m_message->in_reply_to_status_id());
}

void QMBRTweetShowViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client&,
                                                                          const Rows& insertedStatuses) {
    if (&timeline != m_timeline.get()) return;
    placeChainTable();
    if (insertedStatuses.size() == 1) {
        // One status came: the walk's step. Its own parent is next, until a tweet answers nothing or
        // a parent is already here (it inserts nothing).
        const auto& m = insertedStatuses.front()->message();
        if (m && !m->in_reply_to_status_id().empty()) fetchParent(m->in_reply_to_status_id());
    } else if (insertedStatuses.size() > 1) {
        // The lookup's tweets: the chain may not have been shown yet (the shown tweet answers nothing
        // the walk could start from).
        drawTweetConversation();
    }
}

void QMBRTweetShowViewController::drawTweetConversation() {
    if (!m_scrollView || m_chainTop < 0 || !m_message || isDirectMessage(*m_message)) return;
    const bool rows = m_timeline && m_timeline->count() > 0;
    if (!rows && m_message->in_reply_to_status_id().empty()) return;
    // Always 10 below the blocks above, however often the page and the preview lay themselves out again.
    m_offsetPosition = m_chainTop + 10;
    if (!m_tv) drawConversation();
    if (m_tv->superview().get() != m_scrollView.get()) m_scrollView->addSubview(m_tv);
    placeChainTable();
}

void QMBRTweetShowViewController::placeChainTable() {
    if (!m_tv || !m_scrollView || m_chainTop < 0) return;
    m_tv->reloadData();
    m_tv->layoutIfNeeded();
    const double height = std::max(1.0, m_tv->contentSize().height);
    m_tv->setFrame(kit::Rect(0, m_chainTop + 10, m_scrollView->bounds().size.width, height));
    m_tv->layoutIfNeeded();
    if (m_tv->superview().get() == m_scrollView.get()) {
        const double bottom = double(m_chainTop + 10) + double(int32_t(height));
        m_scrollView->setContentSize({QMBRConfiguration::getScreenWidth(), std::max(bottom, double(m_offsetPosition))});
    }
}

std::vector<std::shared_ptr<QMBRMessage>> QMBRTweetShowViewController::replyChain() const {
    std::vector<std::shared_ptr<QMBRMessage>> out;
    if (!m_timeline) return out;
    for (const auto& row : m_timeline->timeline()) out.push_back(row->message());
    return out;
}

// ---- Rows ----

double QMBRTweetShowViewController::chainRowHeight(const QMBRMessage& m) {
    const auto& config = QMBRConfiguration::instance();
    const int64_t inlineSetting = config.inlineImages();
    const int32_t inlinePhotos = inlineSetting >= 1 && inlineSetting <= 5 ? int32_t(inlineSetting) : 0;
    // Measured as the lists measure their rows, so a row's cell has the room it lays itself out in.
    return QMBRTweetRowHeight::heightForMessage(m, false, QMBRStatusAltCell::textPointSize(config.textSize()),
                                                QMBRStatusAltCell::spacingForFontSize(), inlinePhotos);
}

int64_t QMBRTweetShowViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return m_timeline ? m_timeline->count() : 0;
}

std::optional<double> QMBRTweetShowViewController::tableViewHeightForRowAtIndexPath(kit::TableView&,
                                                                                  const kit::IndexPath& p) {
    auto row = m_timeline ? m_timeline->statusAtIndex(int32_t(p.row)) : nullptr;
    if (!row) return 0.0;
    return chainRowHeight(*row->message());
}

std::shared_ptr<kit::TableViewCell> QMBRTweetShowViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                               const kit::IndexPath& p) {
    const int32_t index = int32_t(p.row);
    auto row = m_timeline ? m_timeline->statusAtIndex(index) : nullptr;
    const bool even = m_timeline ? m_timeline->isEven(index) : index % 2 == 0;
    auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(
        table.dequeueReusableCellWithIdentifier(QMBRStatusAltCell::kReuseIdentifier));
    if (!cell) cell = QMBRStatusAltCell::initWithIsEven(even);
    // The row's text is measured at the cell's width.
    if (const double width = table.bounds().width(); width > 0 && cell->frame().width() != width) {
        kit::Rect frame = cell->frame();
        frame.size.width = width;
        cell->setFrame(frame);
    }
    cell->setRoot(std::static_pointer_cast<QMBRStatusAltCellRoot>(self()));
    cell->setIndex(index);
    // The rows sit in the page's scroll view: its swipes and holds are the screen's.
    cell->setNoGestures(true);
    if (row) cell->updateCell(row, even);
    return cell;
}

void QMBRTweetShowViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    auto row = m_timeline ? m_timeline->statusAtIndex(int32_t(p.row)) : nullptr;
    auto nav = navigationController();
    if (!row || !nav) return;
    const auto& m = row->message();
    auto screen = QMBRTweetShowViewController::init();
    if (!m->rtStatusId().empty() && m->rt()) {
        screen->setMessage(m->rt());
        screen->setRtScreenName(m->screenName());
    } else {
        screen->setMessage(m);
    }
    nav->pushViewController(screen, true);
}

// ---- What the rows ask of the screen ----

void QMBRTweetShowViewController::goToStatus(const std::shared_ptr<QMBRMessage>& message) {
    if (message) openDetail(message);
}

void QMBRTweetShowViewController::goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message,
                                                        const std::string& link, kit::View*) {
    goToPageLink(message, link);
}

void QMBRTweetShowViewController::goToPageLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link) {
    if (link.empty()) return;
    if (QMBRStatusAltCell::isYouTubeLink(link)) {
        // The video site's own address as the tweet holds it, for the system's player. Looked up in
        // the tweet the link belongs to (a chain row's), else the shown one; not among its links,
        // nothing opens.
        for (const auto& m : {message, m_message}) {
            if (!m) continue;
            if (auto original = QMBRStatusAltCell::shortLinkLookup(link, *m)) {
                perform({Kind::OpenSystem, *original, {}});
                return;
            }
        }
        return;
    }
    if (QMBRStatusAltCell::isPhotoLink(link) || QMBRLegacyPhotoLinks::isImage(link)) {
        perform({Kind::Picture, link, {}});
        return;
    }
    perform({Kind::Browser, link, {}});
}

void QMBRTweetShowViewController::goToUser(const std::shared_ptr<QMBRMessage>& message) {
    if (message && !message->screenName().empty()) perform({Kind::User, message->screenName(), {}});
}

void QMBRTweetShowViewController::goToRetweeted(const std::string& statusId) {
    if (!statusId.empty()) perform({Kind::WhoRetweeted, statusId, {}});
}

void QMBRTweetShowViewController::statusCellViewConversation(const std::shared_ptr<QMBRMessage>& message) {
    if (message && routes().openConversation) routes().openConversation(*this, message);
}

void QMBRTweetShowViewController::statusCellCompose(const QMBRStatusAltCellCompose& request) {
    if (!routes().compose) return;
    using C = QMBRStatusAltCellCompose::Kind;
    using D = QMBRTweetShowComposeRequest::Kind;
    QMBRTweetShowComposeRequest out;
    out.message = request.message;
    out.text = request.text;
    out.link = request.link;
    out.autoPopulateReplyMetadata = request.autoPopulateReplyMetadata;
    switch (request.kind) {
    case C::Reply: out.kind = D::Reply; break;
    case C::DirectMessage: out.kind = D::DirectMessage; break;
    case C::RetweetWithComment: out.kind = D::RetweetWithComment; break;
    case C::Text: out.kind = D::Quote; break;
    }
    routes().compose(*this, out);
}

std::shared_ptr<kit::ViewController> QMBRTweetShowViewController::statusCellPresenter() { return self(); }

// The rows' text links come as notifications; a screen under this one does not hear them while
// it is covered, so this one takes those of its own rows while it is on top.
void QMBRTweetShowViewController::observeRowLinks() {
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    m_rowLinkObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, HXCoreTextView::kURLNotification, [weak](const kit::Notification& n) {
            if (auto s = weak.lock()) s->handleRowLink(n.object);
        });
}

void QMBRTweetShowViewController::handleRowLink(const kit::Value& object) {
    const std::string link = object["link"].toString();
    const auto message = object["message"].getObject<QMBRMessage>();
    if (link.empty() || !message || !m_timeline) return;
    // Only the chain's own rows (or what they retweet or quote): other screens' rows are theirs.
    const auto& rows = m_timeline->timeline();
    const bool ours = std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
        const auto& m = row->message();
        return m == message || m->rt() == message || m->qt() == message;
    });
    if (!ours) return;
    if (link.starts_with("@")) {
        perform({Kind::User, link.substr(1), {}});
    } else if (link.starts_with("#")) {
        perform({Kind::Search, "#" + link.substr(1), {}});
    } else if (link.starts_with("corvana:///")) {
        perform({Kind::OpenSystem, link, {}});
    } else {
        goToPageLink(message, link);
    }
}
