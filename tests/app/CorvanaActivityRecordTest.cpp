#include <filesystem>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRCache.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "model/TWNotification.h"
#include "tests/app/AppTestSupport.h"

namespace {

struct Row {
    std::string type, touser, fromuser, tweetid, deliverytime, profileimageurl;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return out;
    auto q = db->prepare(
        "SELECT notificationtype, touser, fromuser, tweetid, deliverytime, profileimageurl FROM notifications "
        "ORDER BY id");
    while (q && q->step() == kit::sqlite::Statement::Step::Row) {
        out.push_back({q->text(0), q->text(1), q->text(2), q->text(3), q->text(4), q->text(5)});
    }
    return out;
}

class CorvanaActivityRecord : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
    }
    void push(std::optional<std::string> category, std::optional<std::string> forUser = std::string("me"),
              std::optional<std::string> tweetId = std::string("1234")) {
        delegate->saveNotification(category, tweetId, std::string("alice"), forUser,
                                   std::string("https://img.example/a.png"));
    }
};

TEST_F(CorvanaActivityRecord, CategoriesMapToActivityTypes) {
    struct Case {
        std::optional<std::string> category;
        std::optional<std::string> type;  // nullopt: no row
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {"favorite", "favorite"}, {"listed", std::nullopt}, {"rt", "retweet"},
        {"rtrt", "rtrt"},             {"favrt", "favrt"},       {"quoted", "quoted"},     {"mention", "mention"},
        {"somethingNew", "mention"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category.value_or("(none)"));
        const size_t before = rows().size();
        push(c.category);
        const auto now = rows();
        if (!c.type) {
            EXPECT_EQ(now.size(), before);
            continue;
        }
        ASSERT_EQ(now.size(), before + 1);
        const Row& r = now.back();
        EXPECT_EQ(r.type, *c.type);
        EXPECT_EQ(r.touser, "me");
        EXPECT_EQ(r.fromuser, "alice");
        EXPECT_EQ(r.tweetid, "1234");
        EXPECT_EQ(r.profileimageurl, "https://img.example/a.png");
    }
}

TEST_F(CorvanaActivityRecord, RowCarriesTheDeliveryTimeWithSixDecimals) {
    clock.setNow(1767225600.25);
    push("mention");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].deliverytime, "1767225600.250000");
}

TEST_F(CorvanaActivityRecord, FollowRecordsNoTweetAndMissingAvatarIsEmpty) {
    delegate->saveNotification(std::string("follow"), std::nullopt, std::string("bob"), std::string("me"),
                               std::nullopt);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].type, "follow");
    EXPECT_EQ(rows()[0].tweetid, "");
    EXPECT_EQ(rows()[0].profileimageurl, "");
}

TEST_F(CorvanaActivityRecord, PushesMissingARequiredValueRecordNothing) {
    push("mention", std::nullopt);                   // no receiver
    push("favorite", std::string("me"), std::nullopt);  // a like without its tweet
    delegate->saveNotification(std::string("rt"), std::string("1"), std::nullopt, std::string("me"), std::nullopt);
    EXPECT_TRUE(rows().empty());
}

TEST_F(CorvanaActivityRecord, DirectMessagePushPostsNewDMInsteadOfARow) {
    std::vector<kit::Notification> heard;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "newDM", [&](const kit::Notification& n) { heard.push_back(n); });
    push("dmAction", std::string("me"), std::string("998877"));
    EXPECT_TRUE(rows().empty());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].object.isNull());
    EXPECT_EQ(heard[0].userInfo["dmid"], kit::Value("998877"));
}

TEST_F(CorvanaActivityRecord, WithoutADatabaseNothingIsWrittenAndNothingFails) {
    std::filesystem::remove(QMBRDatabase::path());
    EXPECT_FALSE(delegate->saveNotificationInDatabase("mention", std::string("1"), std::string("a"),
                                                      std::string("me"), std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(QMBRDatabase::path())) << "recording never creates the file";
}

// ---- The activity list and its archive ----

std::shared_ptr<TWNotification> entryAt(double time, const std::string& id = "1") {
    auto message = QMBRMessage::init();
    message->setStatusId(id);
    auto entry = TWNotification::initWithMessage(message, "favorite");
    entry->setTimestamp(kit::Date(time));
    return entry;
}

std::vector<double> times(const TWNotificationList::List& list) {
    std::vector<double> out;
    for (const auto& e : list) out.push_back(e->timestamp()->timeIntervalSince1970());
    return out;
}

TEST(TWNotificationListTest, InsertKeepsNewestFirstAndDropsEqualTimestamps) {
    TWNotificationList::List list;
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entryAt(20)));
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entryAt(10)));
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entryAt(30)));
    EXPECT_TRUE(TWNotificationList::insertSorted(list, entryAt(15)));
    EXPECT_FALSE(TWNotificationList::insertSorted(list, entryAt(20, "other")));
    EXPECT_EQ(times(list), (std::vector<double>{30, 20, 15, 10}));
}

TEST(TWNotificationListTest, CleanUpCutsToTheNewest599OnlyFrom601) {
    for (const size_t n : {600u, 601u, 700u}) {
        TWNotificationList::List list;
        for (size_t i = 0; i < n; ++i) list.push_back(entryAt(double(n - i)));
        TWNotificationList::cleanUp(list);
        EXPECT_EQ(list.size(), n == 600 ? 600u : 599u) << n;
        EXPECT_EQ(list.front()->timestamp()->timeIntervalSince1970(), double(n));
    }
}

TEST_F(CorvanaActivityRecord, ArchivePerScreenNameRoundTripsEntriesAndKeepsAtMost2000) {
    auto user = std::make_shared<QMBRUser>();
    user->setScreen_name("bob");
    auto follow = TWNotification::initWithUser(user, "follow");
    follow->setTimestamp(kit::Date(50));
    auto like = entryAt(40, "777");
    like->setFromUser("alice");
    like->setProfileImageUrl("https://img.example/a.png");

    ASSERT_TRUE(TWNotificationList::save({follow, like}, "me"));
    EXPECT_TRUE(QMBRCache::fileExists(QMBRCache::createArchiverCacheDirectory() + "interactions-me.plist"));
    EXPECT_TRUE(TWNotificationList::load("someoneElse").empty());

    const auto back = TWNotificationList::load("me");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->type(), "follow");
    ASSERT_TRUE(back[0]->users());
    ASSERT_EQ(back[0]->users()->size(), 1u);
    EXPECT_EQ((*back[0]->users())[0]->screen_name(), "bob");
    EXPECT_FALSE(back[0]->message());
    EXPECT_FALSE(back[0]->fromUser());
    EXPECT_EQ(back[1]->message()->statusId(), "777");
    EXPECT_TRUE(back[1]->isEqual(*like));
    EXPECT_FALSE(back[1]->users());
    EXPECT_EQ(back[1]->fromUser(), "alice");
    EXPECT_EQ(back[1]->fromProfileImageUrl(), "https://img.example/a.png");
    EXPECT_EQ(back[1]->timestamp(), kit::Date(40));

    TWNotificationList::List many;
    for (int i = 0; i < 2100; ++i) many.push_back(entryAt(3000 - i));
    ASSERT_TRUE(TWNotificationList::save(many, "me"));
    EXPECT_EQ(TWNotificationList::load("me").size(), 2000u);

    QMBRCache::saveWithFilename(TWNotificationList::archivePath("me"), {1, 2, 3});
    EXPECT_TRUE(TWNotificationList::load("me").empty());
}

}  // namespace
