#pragma once
// What the timeline screen tests share: a signed-in account against a fake Twitter, a virtual clock, a
// window holding the screen in a navigation controller, and a screen whose request hooks borrow a real
// Twitter client for the home timeline, as the home screen does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRRateLimit.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "tests/support/SignedInFixture.h"
#include "timelines/QMBRTimelineViewController.h"

namespace corvana::testing {

struct RecordingToasts : QMBRToastSink {
    std::vector<std::pair<std::string, std::string>> errors;
    void showError(const std::string& t, const std::string& d) override { errors.emplace_back(t, d); }
    void showSuccess(const std::string&, const std::optional<std::string>&) override {}
    void showInfo(const std::string&, const std::optional<std::string>&) override {}
    void showAlert(const std::string&, const std::string&) override {}
};

// The home timeline as a screen: page requests go to the fake Twitter through a pooled client.
class HomeLikeScreen : public QMBRTimelineViewController {
public:
    struct Request {
        int32_t page = 0;
        std::string sinceId, maxId;
    };
    static std::shared_ptr<HomeLikeScreen> make(const std::string& archive = "friends_timeline.plist") {
        auto s = std::make_shared<HomeLikeScreen>();
        auto t = s->makeTimeline(archive);
        t->setWhichTimeline(QMBRTimeline::Home);
        t->setReadTracker(true);
        s->setBadge_enable(true);
        return s;
    }
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override {
        requests.push_back({page, sinceId, {}});
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        ASSERT_TRUE(client);
        client->setDelegate(t.shared_from_this());
        client->getFriendsTimelineWithPage(page, sinceId);
    }
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override {
        requests.push_back({page, sinceId, maxId});
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
        ASSERT_TRUE(client);
        client->setDelegate(t.shared_from_this());
        client->getFriendsTimelineWithPage(page, sinceId, maxId);
    }
    void statusCellCompose(const QMBRStatusAltCellCompose& request) override { composed.push_back(request); }

    void sectionBadgeChanged(int32_t count) override { badges.push_back(count); }
    // One batch of the measuring the run loop otherwise does on its own turns.
    using QMBRTimelineViewController::measurePendingHeights;

    std::vector<Request> requests;
    std::vector<QMBRStatusAltCellCompose> composed;
    std::vector<int32_t> badges;
};

// A tweet as the service writes it; text is padded to vary row heights.
inline std::string tweetJson(int64_t id, const std::string& text = {}, const std::string& screenName = "ann") {
    const std::string body = text.empty() ? "tweet " + std::to_string(id) : text;
    return R"({"created_at":"Wed Aug 27 13:08:45 +0000 2025","id":)" + std::to_string(id) + R"(,"id_str":")" +
           std::to_string(id) + R"(","full_text":")" + body +
           R"(","entities":{"hashtags":[],"user_mentions":[],"urls":[]},"user":{"id":5,"id_str":"5","name":"Ann","screen_name":")" +
           screenName + R"("}})";
}

// Tweets newest first from `newest` down to `oldest`; every third one has a long text, so rows differ
// in height.
inline std::string pageJson(int64_t newest, int64_t oldest) {
    std::string out = "[";
    for (int64_t id = newest; id >= oldest; --id) {
        if (out.size() > 1) out += ",";
        std::string text;
        if (id % 3 == 0) {
            text = "a longer tweet " + std::to_string(id) +
                   " that runs over several lines of the row, so that its height is not the height of its neighbours,"
                   " and goes on a little more to be sure of a third line at this width";
        }
        out += tweetJson(id, text);
    }
    return out + "]";
}

inline std::shared_ptr<QMBRMessage> message(const std::string& id, const std::string& screenName = "ann",
                                            const std::string& text = {}) {
    auto m = QMBRMessage::init();
    m->setStatusId(id);
    m->setScreenName(screenName);
    m->setName(screenName);
    m->setText(text.empty() ? "tweet " + id : text);
    m->setTextDisplay(m->text());
    m->setRetweetCount("0");
    m->setFavoriteCount("0");
    return m;
}

inline std::vector<std::shared_ptr<QMBRMessage>> messages(int64_t newest, int64_t oldest) {
    std::vector<std::shared_ptr<QMBRMessage>> out;
    for (int64_t id = newest; id >= oldest; --id) out.push_back(message(std::to_string(id)));
    return out;
}

class TimelineScreenTest : public ::testing::Test {
protected:
    TimelineScreenTest() {
        QMBRRegisterArchiveClasses();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string(SignedInFixture::kScreenName)), "userId");
        d.setInteger(0, "fontSize");
        d.setInteger(7, "uiThemeUse");
        d.setBool(true, "autoLink");
        d.setBool(false, "scrollToMarker");
        d.setBool(false, "quickActionButtons");
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRAccount::resetSharedInstance();
        QMBRRateLimit::resetInstance();
        QMBRToastSink::setShared(toasts);
    }
    ~TimelineScreenTest() override {
        if (window) window->setRootViewController(nullptr);
        QMBRToastSink::setShared(nullptr);
        QMBRConfiguration::setWindowSizeSource({});
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }

    static void setSetting(const std::string& key, int64_t value) {
        kit::UserDefaults::standardUserDefaults().setInteger(value, key);
        QMBRConfiguration::instance().reload();
    }

    // The screen on screen: in a navigation controller, in a 1024 x 768 window.
    void show(const std::shared_ptr<QMBRTimelineViewController>& s) {
        nav = kit::NavigationController::initWithRootViewController(s);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }
    // Turns the loop until the fake server's replies have come back and what they queued has run.
    bool waitFor(const std::function<bool()>& done, double seconds = 20) {
        const bool ok = kit::RunLoop::main().runUntil(done, seconds);
        settle();
        return ok;
    }
    void settle() {
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
    }
    void routeHome(const std::string& json, int status = 200) {
        signedIn.server.route("GET", "/1.1/statuses/home_timeline.json", Reply::json(json, status), true);
    }
    bool loaded(const std::shared_ptr<QMBRTimelineViewController>& s) {
        return waitFor([&] { return !s->timeline()->isClientActive(); });
    }
    // Refresh through the screen and wait for the reply to be merged and shown.
    void refresh(const std::shared_ptr<QMBRTimelineViewController>& s) {
        s->pulldownRefresh();
        ASSERT_TRUE(loaded(s));
    }
    // Rows into the timeline as a merged page would put them, then shown.
    static void hold(const std::shared_ptr<QMBRTimelineViewController>& s,
                     const std::vector<std::shared_ptr<QMBRMessage>>& rows) {
        for (const auto& m : rows) s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        s->tableView()->reloadData();
        s->updateFooterView();
    }
    static std::string idAt(const std::shared_ptr<QMBRTimelineViewController>& s, int32_t row) {
        auto r = s->timeline()->statusAtIndex(row);
        return r ? r->message()->statusId() : std::string();
    }

    SignedInFixture signedIn;
    kit::testing::VirtualClock clock;
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
};

}  // namespace corvana::testing
