#include "timelines/QMBRUserTimelineViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "timelines/CorvanaTimelineScreens.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

std::vector<std::string> QMBRUserTimelineViewController::names() const {
    if (!m_screenNames.empty()) return m_screenNames;
    if (!m_screenName.empty()) return {m_screenName};
    return {};
}

std::string QMBRUserTimelineViewController::titleForNames() const {
    std::string title;
    for (const auto& name : names()) title += (title.empty() ? "@" : " + @") + name;
    return title;
}

std::string QMBRUserTimelineViewController::composeText() const {
    if (!m_screenNames.empty()) return m_screenNames.size() == 2 ? "@" + m_screenNames[0] + " @" + m_screenNames[1] : "";
    return m_screenName.empty() ? std::string() : "@" + m_screenName;
}

void QMBRUserTimelineViewController::postButton() {
    // The names go after what is being written, as a reply to no tweet.
    CorvanaScreenFactory::present(*this, "compose", kit::Value(kit::Value::Dictionary{
                                                        {"text", kit::Value(composeText())}, {"mode", kit::Value("reply")}}));
}

void QMBRUserTimelineViewController::applySettings(const std::shared_ptr<QMBRTimeline>& t) {
    t->setReadTracker(false);
    t->setAutoRefresh(false);
    setBadge_enable(false);
    setDisableColorize(false);
}

void QMBRUserTimelineViewController::viewDidLoad() {
    if (!m_screenName.empty() && m_screenNames.empty() && defaults().boolForKey("userCache")) {
        applySettings(makeTimeline(corvana::timelines::withValue(kCacheArchiveFormat, m_screenName)));
    }
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRUserTimelineViewController::viewWillAppear(bool animated) {
    if (!timeline()) applySettings(makeTimeline(""));
    QMBRTimelineViewController::viewWillAppear(animated);
    setTitle(titleForNames());
    if (defaults().boolForKey("lefthand")) {
        navigationItem().setRightBarButtonItem(nullptr);
    } else {
        setupPostButton();
    }
}

// Every name is asked for the same page on a client of its own; the timeline merges the answers.
void QMBRUserTimelineViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                     const std::string& sinceId) {
    for (const auto& name : names()) {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        if (!client) return;
        client->setDelegate(t.shared_from_this());
        client->getUserTimelineWithScreenName(name, page, sinceId);
    }
}

void QMBRUserTimelineViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline,
                                                                             const Client& client,
                                                                             const Rows& insertedStatuses) {
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(timeline, client, insertedStatuses);
    for (const auto& name : m_screenNames) timeline.hilightByScreenName(name);
}
