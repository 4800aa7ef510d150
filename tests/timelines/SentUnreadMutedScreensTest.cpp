// The sent, unread and muted tweet screens: the sent and muted archives per account, a removal that
// rewrites the file only when the tweet was in it, and the unread list gathered from three sources and
// emptied by its mark-read button.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/graphics/ImageNamed.h"
#include "model/QMBRCache.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "timelines/QMBRMutedTweetsViewController.h"
#include "timelines/QMBRSentsViewController.h"
#include "timelines/QMBRUnreadsViewController.h"

namespace {

using namespace corvana::testing;

std::string archivePath(const std::string& name) { return QMBRCache::createArchiverCacheDirectory() + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> archiveIds(const std::string& name) {
    std::vector<std::string> out;
    auto t = QMBRTimeline::initWithDelegate({}, name);
    for (const auto& row : t->timeline()) out.push_back(row->message()->statusId());
    return out;
}

class SentUnreadMutedScreens : public TimelineScreenTest {
protected:
    static void setAccount(const std::string& id) {
        kit::UserDefaults::standardUserDefaults().setObject(kit::Value(id), "accountId");
    }
    static void writeArchive(const std::string& name, int64_t newest, int64_t oldest) {
        auto t = QMBRTimeline::initWithDelegate({}, name);
        t->mergePage(messages(newest, oldest));
        t->suspend();
    }
};

TEST_F(SentUnreadMutedScreens, DeletedTweetLeavesTheAccountsSentArchiveAndAnUnknownIdTouchesNothing) {
    struct Case {
        std::string account, file;
    };
    for (const auto& c : {Case{"1", "sents.plist"}, Case{"7", "sents_7.plist"}}) {
        setAccount(c.account);
        EXPECT_EQ(QMBRSentsViewController::archiveFilenameForAccount(c.account), c.file);
        writeArchive(c.file, 14, 11);
        const std::string before = readFile(archivePath(c.file));
        const auto written = std::filesystem::last_write_time(archivePath(c.file));

        auto sents = QMBRSentsViewController::init();  // as the shell makes it: never shown
        sents->removeStatus("99");
        EXPECT_EQ(readFile(archivePath(c.file)), before) << c.file;
        EXPECT_EQ(std::filesystem::last_write_time(archivePath(c.file)), written);
        sents->removeStatus("13");
        EXPECT_EQ(archiveIds(c.file), (std::vector<std::string>{"14", "12", "11"})) << c.file;
    }
}

TEST_F(SentUnreadMutedScreens, MutedTweetsAlwaysUseTheAccountIdAndAreWrittenAtOnce) {
    setAccount("1");
    EXPECT_EQ(QMBRMutedTweetsViewController::archiveFilenameForAccount("1"), "muted_1.plist");
    auto muted = QMBRMutedTweetsViewController::inite();
    muted->addStatus(QMBRStatus::initWithMessage(message("20")));
    muted->addStatus(QMBRStatus::initWithMessage(message("30")));
    EXPECT_EQ(archiveIds("muted_1.plist"), (std::vector<std::string>{"30", "20"}));
    EXPECT_FALSE(std::filesystem::exists(archivePath("muted.plist")));

    // Shown, the screen's own list and the file change together.
    show(muted);
    ASSERT_EQ(muted->tableView()->numberOfRowsInSection(0), 2);
    muted->removeStatus("30");
    EXPECT_EQ(muted->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(archiveIds("muted_1.plist"), (std::vector<std::string>{"20"}));
    EXPECT_EQ(muted->title(), "Muted Tweets");
}

// Sources: timeline screens holding rows in memory.
std::shared_ptr<HomeLikeScreen> source(const std::vector<std::string>& unread, const std::vector<std::string>& read) {
    auto s = HomeLikeScreen::make("");
    for (const auto& id : unread) s->timeline()->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message(id)));
    for (const auto& id : read) {
        auto row = QMBRStatus::initWithMessage(message(id));
        row->markAsRead();
        s->timeline()->insertStatusToSortedTimeline(row);
    }
    return s;
}

TEST_F(SentUnreadMutedScreens, UnreadListGathersTheSourcesAndItsButtonEmptiesIt) {
    auto home = source({"50", "40", "30"}, {"45"});
    auto mentions = source({"40", "35"}, {});  // 40 is in both
    auto inbox = source({}, {"10"});
    auto unread = QMBRUnreadsViewController::init();
    unread->setFriendsViewController(home);
    unread->setReplysViewController(mentions);
    unread->setInboxViewController(inbox);
    show(unread);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < unread->timeline()->count(); ++i) shown.push_back(idAt(unread, i));
    EXPECT_EQ(shown, (std::vector<std::string>{"50", "40", "35", "30"}));
    EXPECT_EQ(unread->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(unread->title(), "Unread Tweets");

    // The check-mark button: its picture, no word in its place.
    const auto button = unread->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->image());
    EXPECT_EQ(button->image(), kit::imageNamed("1040-checkmark-toolbar"));
    EXPECT_EQ(button->displayTitle(), "");
    EXPECT_EQ(button->view()->accessibilityLabel(), "Mark timeline as read");
    button->sendAction();
    EXPECT_EQ(unread->tableView()->numberOfRowsInSection(0), 0);
    for (const auto& s : {home, mentions, inbox}) EXPECT_TRUE(s->timeline()->unreadStatuses().empty());
}

}  // namespace
