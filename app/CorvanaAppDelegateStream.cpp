// The application delegate as owner of the user stream: when a stream client exists and runs, and
// where each streamed tweet and direct message goes after the mute rules.
#include "app/CorvanaAppDelegate.h"

#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRFilterMatcher.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/QMBRTweetRowHeight.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Screen names are ASCII; folding only ASCII keeps byte offsets of the text unchanged.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

using Sections = std::initializer_list<std::shared_ptr<CorvanaTimelineSection>>;

std::shared_ptr<QMBRTimeline> timelineOf(const std::shared_ptr<CorvanaTimelineSection>& screen) {
    return screen ? screen->timeline() : nullptr;
}

std::shared_ptr<QMBRTimeline> timelineOf(const std::weak_ptr<CorvanaTimelineSection>& section) {
    return timelineOf(section.lock());
}

}  // namespace

bool CorvanaAppDelegate::streamingWanted() {
    auto& d = defaults();
    return !d.objectForKey("useStreaming").isNull() && d.boolForKey("useStreaming");
}

bool CorvanaAppDelegate::networkAllowsStreaming() const {
    const auto status = m_wifiReach ? m_wifiReach->currentReachabilityStatus()
                                    : kit::Reachability::instance().currentReachabilityStatus();
    if (status == kit::NetworkStatus::ReachableViaWiFi) return true;
    return status == kit::NetworkStatus::ReachableViaWWAN && defaults().boolForKey("streamingCell");
}

void CorvanaAppDelegate::startNewStream() {
    auto client = std::make_shared<QMBRTwitterStreamClient>();
    client->setDelegate(std::weak_ptr<QMBRTwitterStreamClientDelegate>(weak_from_this()));
    // A busy stream brings a row a few tens of milliseconds apart: their texts are laid out on the
    // pool as they are read, and the lists measuring them find the heights already there.
    client->setPreparerMaker([] {
        return [settings = QMBRTweetRowHeight::currentTextSettings()](const QMBRMessage& m) {
            QMBRTweetRowHeight::measureTextsAhead(m, settings);
        };
    });
    // Only the launch's stream follows the launch's own loads; one that replaces an earlier stream
    // (after the window was away, or the network changed) fetches what came meanwhile.
    if (std::exchange(m_streamStartedBefore, true)) client->catchUpOnFirstConnection();
    m_streamClient = client;
    client->startStream();
}

void CorvanaAppDelegate::closeAndDropStream() {
    if (!m_streamClient) return;
    m_streamClient->closeStream();
    m_streamClient.reset();
}

void CorvanaAppDelegate::setupStreaming() {
    auto& center = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    m_reachabilityObserver = center.addObserver(this, kit::kReachabilityChangedNotification, [weak](const kit::Notification& n) {
        if (auto self = weak.lock()) self->reachabilityChanged(n);
    });
    m_streamingObserver = center.addObserver(this, "streamingChanged", [weak](const kit::Notification& n) {
        if (auto self = weak.lock()) self->streamingChanged(n);
    });
    if (m_wifiReach) m_wifiReach->stopNotifier();
    m_wifiReach = kit::Reachability::reachabilityForInternetConnection();
    if (streamingWanted() && networkAllowsStreaming()) startNewStream();
    m_wifiReach->startNotifier();
    updateInterfaceWithReachability(m_wifiReach);
}

void CorvanaAppDelegate::reachabilityChanged(const kit::Notification& n) {
    updateInterfaceWithReachability(n.object.getObject<kit::Reachability>());
}

void CorvanaAppDelegate::updateInterfaceWithReachability(const std::shared_ptr<kit::Reachability>& reachability) {
    if (!streamingWanted()) return;
    // Every monitor watches the same connection and reports the same change; only ours decides, so
    // another monitor's report can never close a stream that ours has just kept.
    if (!reachability || reachability != m_wifiReach) return;
    if (m_streamClient) {
        if (!m_streamClient->isConnectionActive()) m_streamClient->startStream();
    } else if (networkAllowsStreaming()) {
        startNewStream();
    }
}

void CorvanaAppDelegate::streamingChanged(const kit::Notification&) {
    closeAndDropStream();
    if (streamingWanted() && networkAllowsStreaming()) startNewStream();
}

void CorvanaAppDelegate::prefetch() {
    for (const auto& screen : Sections{m_home.lock(), m_mentions.lock(), m_inbox.lock(), m_sent.lock()}) {
        auto timeline = timelineOf(screen);
        if (timeline && !timeline->isClientActive()) timeline->getTimelineWithPage(0, false);
    }
}

bool CorvanaAppDelegate::respondsTo(QMBRTwitterStreamClientDelegate::Optional) const { return true; }

void CorvanaAppDelegate::twitterStreamClientSendMessage(QMBRTwitterStreamClient&, const std::string& text) {
    showInfo(text, std::nullopt);
}

bool CorvanaAppDelegate::textMentions(const std::string& text, const std::string& screenName) {
    if (screenName.empty()) return false;
    const std::string needle = "@" + asciiLower(screenName);
    const std::string folded = asciiLower(text);
    for (size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        if (end == folded.size()) return true;
        // A name continues with any letter or digit (in any script) or "_": "@me_x" is someone else.
        int32_t i = int32_t(end);
        UChar32 next = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(folded.data()), i, int32_t(folded.size()), next);
        if (next != '_' && !(next >= 0 && u_isalnum(next))) return true;
    }
    return false;
}

void CorvanaAppDelegate::hydrateQuotes(const std::vector<std::shared_ptr<QMBRMessage>>& messages,
                                       const std::shared_ptr<QMBRTimeline>& timeline) {
    // One lookup for all the quotes of a delivery: each answer redraws the whole list.
    std::vector<std::string> ids;
    for (const auto& message : messages) {
        const auto quoted = message->embeddedStatusId();
        if (!quoted || quoted->empty() || message->qt()) continue;
        if (std::find(ids.begin(), ids.end(), *quoted) == ids.end()) ids.push_back(*quoted);
    }
    if (ids.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ",") + id;
    client->setDelegate(timeline);
    client->getTweetsWithIds(list, true);
}

void CorvanaAppDelegate::twitterStreamClientSucceededMessages(QMBRTwitterStreamClient& client,
                                                              const std::vector<std::shared_ptr<QMBRMessage>>& messages) {
    const QMBRFilterMatcher matcher(QMBRTwitterClient::getFilterArray());
    const auto switches = QMBRFilterSwitches::read();
    const bool filterHome = switches.useFilter || switches.filterHome;
    const bool filterMentions = switches.useFilter || switches.filterMention;
    const bool filterReceived = switches.useFilter || switches.filterDM;
    const bool filterSent = switches.useFilter;
    const std::string me = QMBRAccount::sharedInstance().screenName();
    const std::string meLower = asciiLower(me);
    const auto& friends = client.friends();

    auto muted = [&](const QMBRMessage& m, bool filtering) { return filtering && !matcher.empty() && matcher.matches(m); };
    // Each timeline takes its share of a delivery in one merge, in stream order: one redraw each.
    std::vector<std::shared_ptr<QMBRMessage>> home, mentions, inbox, sent;
    for (const auto& m : messages) {
        if (!m) continue;
        if (!m->screenNameRecipient().empty()) {
            const bool received = asciiLower(m->screenNameRecipient()) == meLower;
            if (muted(*m, received ? filterReceived : filterSent)) continue;
            (received ? inbox : sent).push_back(m);
            continue;
        }
        const bool followed = friends && std::find(friends->begin(), friends->end(), m->userId()) != friends->end();
        if ((followed || m->screenName() == me) && !muted(*m, filterHome) && !switches.blocks(*m)) home.push_back(m);
        if (textMentions(m->text(), me) && !muted(*m, filterMentions) && !switches.blocks(*m)) mentions.push_back(m);
    }
    for (auto* share : {&home, &mentions}) {
        auto timeline = timelineOf(share == &home ? m_home : m_mentions);
        if (share->empty() || !timeline) continue;
        timeline->mergeStreamed(*share);
        hydrateQuotes(*share, timeline);
    }
    for (auto* share : {&inbox, &sent}) {
        if (share->empty()) continue;
        if (auto timeline = timelineOf(share == &inbox ? m_inbox : m_sent)) timeline->mergeStreamed(*share);
    }
    if (!inbox.empty() || !sent.empty()) {
        kit::NotificationCenter::defaultCenter().post("dmsRefreshed", kit::Value::object(shared_from_this()));
    }
}
