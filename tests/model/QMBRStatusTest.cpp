/*
 * Covers the state a row adds to its message, and what survives when rows, URL entities and users
 * are archived and read back. The row tests work purely in memory. The archive tests also take the
 * root object out of the bytes with rootOf, edit it and put it back with withRoot, which lets them
 * feed the readers content that the writers would not produce.
 */
#include <gtest/gtest.h>

#include "model/QMBRIconContainer.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUrlEntity.h"
#include "model/QMBRUser.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using corvana::testing::ModelTest;

std::shared_ptr<QMBRStatus> row(const std::string& id, int32_t status = 0) {
    auto m = QMBRMessage::init();
    m->setStatusId(id);
    m->setStatus(status);
    return QMBRStatus::initWithMessage(m);
}

// The result says whether the call changed anything: true when the status goes from 0 to 1, false
// for a row already read.
TEST(QMBRStatusRow, MarkAsReadOnce) {
    auto unread = row("1");
    EXPECT_TRUE(unread->markAsRead());
    EXPECT_EQ(unread->message()->status(), 1);
    EXPECT_FALSE(unread->markAsRead());
    EXPECT_FALSE(row("2", 1)->markAsRead());
}

TEST(QMBRStatusRow, ReadTrackRunCounter) {
    auto r = row("1");
    // Ticks go to one row in order, and the run grows only when a tick is the previous one plus 1.
    // After 3, tick 5 leaves a gap and gives 0, 6 follows 5 and gives 1, and a second 6 gives 0.
    // The last pair checks that INT32_MIN does not count as following INT32_MAX through overflow.
    const std::pair<int32_t, int32_t> ticks[] = {{1, 1}, {2, 2}, {3, 3}, {5, 0}, {6, 1}, {6, 0}, {INT32_MAX, 0},
                                                 {INT32_MIN, 0}};
    for (auto [tick, run] : ticks) EXPECT_EQ(r->updateReadTrackCounter(tick), run) << tick;
    // This getter holds the last tick seen, not the length of the run, which is 0 here.
    EXPECT_EQ(r->readTrackContinueCounter(), INT32_MIN);
}

TEST(QMBRStatusRow, RowsAreEqualByTheirMessagesIds) {
    EXPECT_TRUE(row("5")->isEqual(*row("5")));
    EXPECT_FALSE(row("5")->isEqual(*row("6")));
    // An empty id matches nothing, not even another empty id.
    EXPECT_FALSE(row("")->isEqual(*row("")));
}

class QMBRRecordArchive : public ModelTest {};

TEST_F(QMBRRecordArchive, RowKeepsItsMessageButNotItsCounters) {
    auto r = row("123", 1);
    // Both values are made non-zero first, so the zeros read back below show that they were not
    // archived.
    r->setIdentifierId(9);
    r->updateReadTrackCounter(1);
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::vector<std::shared_ptr<QMBRStatus>>{r, row("7")});
    ASSERT_TRUE(bytes);
    auto rows = kit::KeyedUnarchiver::unarchiveArrayWithData<QMBRStatus>(*bytes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->message()->statusId(), "123");
    EXPECT_EQ(rows[0]->message()->status(), 1);
    EXPECT_EQ(rows[0]->identifierId(), 0);
    EXPECT_EQ(rows[0]->readTrackCounter(), 0);
    EXPECT_EQ(rootOf(kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(r)).value())
                  .size(),
              2u);  // "message" and "$class"

    // A row whose message is missing or not a record is left out rather than kept empty.
    kit::Value list = rootOf(*bytes);
    // Element 1 is row "7", so only row "123" can be left.
    list.mutableArray()[1].mutableDictionary().erase("message");
    auto kept = kit::KeyedUnarchiver::unarchiveArrayWithData<QMBRStatus>(withRoot(*bytes, list));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->message()->statusId(), "123");
}

TEST_F(QMBRRecordArchive, UrlEntityDropsItsExpandedUrl) {
    auto e = QMBRUrlEntity::init();
    e->setUrl("https://t.co/a");
    e->setDisplay_url("example.com/a");
    // Set to a real value so that the empty string at the end proves the archive dropped it.
    e->setExpanded_url("https://example.com/a");
    e->setDescription("A page");
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(e));
    ASSERT_TRUE(bytes);
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRUrlEntity>(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url(), "https://t.co/a");
    EXPECT_EQ(back->display_url(), "example.com/a");
    EXPECT_EQ(back->description(), "A page");
    EXPECT_EQ(back->expanded_url(), "");
}

TEST_F(QMBRRecordArchive, UserAvatarComesBackFromTheRepositoryAndReadersDropIt) {
    auto u = QMBRUser::init();
    u->setScreen_name("anna");
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(u)).value();
    kit::Value root = rootOf(bytes);
    // The user was archived without an icon, so the URL is put into the root by hand to exercise
    // the reader.
    root.mutableDictionary()["iconURL"] = "https://avatar/anna";
    root.mutableDictionary()["protected"] = "yes";  // wrong kind: reads NO
    auto withIcon = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRUser>(withRoot(bytes, root));
    ASSERT_TRUE(withIcon && withIcon->iconContainer());
    // The reader must take the container from the shared repository, so both sides are the same
    // object for one URL.
    EXPECT_EQ(withIcon->iconContainer(), QMBRIconRepository::instance().iconContainerForURL("https://avatar/anna"));
    EXPECT_FALSE(withIcon->protected_());

    auto again = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(withIcon));
    ASSERT_TRUE(again);
    EXPECT_EQ(rootOf(*again)["iconURL"].string(), "https://avatar/anna");

    // Clears the container even though a URL is passed, and the next archive then has no iconURL
    // key.
    withIcon->setIconForURL("https://ignored");
    EXPECT_EQ(withIcon->iconContainer(), nullptr);
    auto dropped = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(withIcon));
    EXPECT_FALSE(rootOf(*dropped).contains("iconURL"));
}

}  // namespace
