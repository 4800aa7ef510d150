// Unread counts through the layout switch: the side bar shows the sections' counts, the compact tab
// bar shows them on its tabs, and switching between the two layouts (which moves the same section
// stacks from one container to the other) keeps them showing.
#include <gtest/gtest.h>

#include <string>

#include "app/CorvanaAppDelegate.h"
#include "services/CorvanaScreenFactory.h"
#include "app/CorvanaScreenMakers.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "messages/MessagesScreens.h"
#include "messages/QMBRDMInboxViewController.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"
#include "tests/support/SignedInFixture.h"
#include "timelines/QMBRHomeTimelineViewController.h"

namespace {

class CompactLayoutBadges : public ::testing::Test {
protected:
    void launch() {
        corvanaInstallScreenMakers();
        delegate = CorvanaAppDelegate::init();
        delegate->setInitialWindowSize({1024, 768});
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions());
        clock.runUntilIdle();
    }
    void TearDown() override {
        // The sections' first pages and avatars end before the next test.
        kit::RunLoop::main().runUntil([] {
            auto& pool = QMBRHttpClientPool::sharedInstance();
            for (QMBRHttpClientType t = 0; t < QMBRHttpClientPool::kTypeCount; ++t)
                if (pool.activeClientCountWithType(t) > 0) return false;
            return QMBRIconRepository::instance().queuedDownloadCount() == 0;
        }, 10);
        QMBRIconRepository::resetInstance();
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        kit::dispatch::waitUntilIdle();
        clock.runUntilIdle();
        CorvanaScreenFactory::reset();
    }
    // Unread rows of the given kind put into a timeline, as a merged page would.
    static void addUnread(QMBRTimeline& timeline, int first, int count, int32_t replyType) {
        for (int id = first; id < first + count; ++id) {
            auto m = QMBRMessage::init();
            m->setStatusId(std::to_string(id));
            m->setScreenName("ann");
            m->setName("Ann");
            m->setText("unread " + std::to_string(id));
            m->setTextDisplay(m->text());
            m->setReplyType(replyType);
            timeline.insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        }
    }
    // What the side bar's entry shows for a section: its count, or "" when it shows none.
    std::string sideBarBadge(int64_t section) {
        auto bar = delegate->sideBarController();
        if (!bar || delegate->showTabBar()) return "not shown";
        delegate->window()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<VRSideBarCell>(bar->sideBarView()->cellForRowAtIndexPath({0, section}));
        if (!cell) return "no entry";
        if (cell->badge()->alpha() == 0) return "";
        EXPECT_FALSE(cell->glowView()->isHidden()) << "a section with unread rows glows";
        return cell->badge()->text();
    }
    // What the compact tab bar's tab shows for a section.
    std::string tabBadge(size_t section) {
        auto tabs = delegate->tabBarController();
        if (!tabs || !delegate->showTabBar()) return "not shown";
        delegate->window()->layoutIfNeeded();
        auto label = tabs->badgeLabel(section);
        if (!label) return "";
        EXPECT_GT(label->frame().width(), 0);
        return label->text();
    }

    corvana::testing::SignedInFixture signedIn;
    kit::testing::VirtualClock clock;
    std::shared_ptr<CorvanaAppDelegate> delegate;
};

TEST_F(CompactLayoutBadges, CountsShowInEitherLayoutAndSurviveTheSwitches) {
    ASSERT_NO_FATAL_FAILURE(launch());
    auto home = std::dynamic_pointer_cast<QMBRHomeTimelineViewController>(delegate->homeScreen());
    auto inbox = corvanaMessageScreens().inbox;
    ASSERT_TRUE(home && home->timeline());
    ASSERT_TRUE(inbox && inbox->timeline());
    home->timeline()->clear();
    inbox->timeline()->clear();
    addUnread(*home->timeline(), 100, 3, QMBRMessage::ReplyTypeOther);
    home->updateBadge();
    addUnread(*inbox->timeline(), 200, 2, QMBRMessage::ReplyTypeDirectMessage);
    inbox->updateBadge();
    EXPECT_EQ(sideBarBadge(0), "3");
    EXPECT_EQ(sideBarBadge(1), "");
    EXPECT_EQ(sideBarBadge(2), "2");

    kit::NotificationCenter::defaultCenter().post("WindowSmall");
    clock.runUntilIdle();
    ASSERT_TRUE(delegate->showTabBar());
    EXPECT_EQ(tabBadge(0), "3");
    EXPECT_EQ(tabBadge(1), "");
    EXPECT_EQ(tabBadge(2), "2");
    // A count that changes while the tab bar shows is on its tab at once.
    home->timeline()->statusAtIndex(0)->markAsRead();
    home->updateBadge();
    EXPECT_EQ(tabBadge(0), "2");

    kit::NotificationCenter::defaultCenter().post("WindowBig");
    clock.runUntilIdle();
    ASSERT_FALSE(delegate->showTabBar());
    EXPECT_EQ(sideBarBadge(0), "2");
    EXPECT_EQ(sideBarBadge(2), "2");

    // And compact once more: the tab bar shows the counts as they are now.
    kit::NotificationCenter::defaultCenter().post("WindowSmall");
    clock.runUntilIdle();
    EXPECT_EQ(tabBadge(0), "2");
    EXPECT_EQ(tabBadge(2), "2");
}

}  // namespace
