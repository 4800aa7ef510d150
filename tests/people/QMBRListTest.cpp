/*
 * Checks the list record: its fresh state, its trip through a keyed archive with the nested owner,
 * and the choice of its row title. The archive tests register the model classes before decoding
 * and work in a temporary home. Between them they pin down the difference between an absent value
 * and an empty one, for the description as well as the owner.
 */
#include <gtest/gtest.h>

#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Paths.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRUser.h"
#include "model/QMBRList.h"
#include "tests/support/TempHome.h"

namespace {

TEST(ListRecord, FreshRecordOwnsAnEmptyOwner) {
    // A fresh record's owner is a real object with empty fields, so callers can fill it in
    // directly, as the round trip below does. The description, by contrast, starts absent.
    auto list = QMBRList::init();
    ASSERT_NE(list->user(), nullptr);
    EXPECT_EQ(list->user()->screen_name(), "");
    EXPECT_FALSE(list->description().has_value());
    EXPECT_EQ(list->member_count(), 0);
}

TEST(ListRecord, ArchiveRoundTripKeepsEveryFieldAndTheOwner) {
    corvana::testing::TempHome home;
    QMBRRegisterArchiveClasses();
    auto list = QMBRList::init();
    // Twenty digits, more than a signed 64-bit integer can hold, so the id survives only if it is
    // kept as text.
    list->setList_id("12345678901234567890");
    list->setName("Friends");
    list->setList_name("@team/friends");
    list->setDescription("");
    list->setSlug("friends");
    list->setSubscriber_count(7);
    // A negative count shows that the sign survives encoding.
    list->setMember_count(-3);
    list->setMode("private");
    list->setScreen_name("team");
    list->setProfile_image_url("https://img.example/a_bigger.png");
    list->user()->setScreen_name("team");
    list->user()->setUser_id("42");

    const std::string path = kit::paths::documents() + "/lists.plist";
    // The record is wrapped in a vector because it is read back with the array reader.
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector<std::shared_ptr<QMBRList>>{list}, path));
    auto back = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRList>(path);
    ASSERT_EQ(back.size(), 1u);
    const auto& l = *back[0];
    EXPECT_EQ(l.list_id(), "12345678901234567890");
    EXPECT_EQ(l.name(), "Friends");
    EXPECT_EQ(l.list_name(), "@team/friends");
    // An empty description stays empty, not absent: the information screen tells them apart.
    ASSERT_TRUE(l.description().has_value());
    EXPECT_EQ(*l.description(), "");
    EXPECT_EQ(l.slug(), "friends");
    EXPECT_EQ(l.subscriber_count(), 7);
    EXPECT_EQ(l.member_count(), -3);
    EXPECT_EQ(l.mode(), "private");
    EXPECT_EQ(l.screen_name(), "team");
    EXPECT_EQ(l.profile_image_url(), "https://img.example/a_bigger.png");
    ASSERT_NE(l.user(), nullptr);
    EXPECT_EQ(l.user()->screen_name(), "team");
    EXPECT_EQ(l.user()->user_id(), "42");
}

TEST(ListRecord, ArchiveWithoutOwnerDecodesWithoutOne) {
    corvana::testing::TempHome home;
    QMBRRegisterArchiveClasses();
    // Written without "user": the record gets no owner made up for it.
    struct NoOwner final : kit::Archivable {
        // Claiming the record's class name makes the unarchiver build a QMBRList from what this
        // type wrote.
        std::string className() const override { return "QMBRList"; }
        // Only two keys are written; the checks below show the rest falling back to 0 or to
        // absent.
        void encodeWithCoder(kit::Coder& c) const override {
            c.encodeString("only a name", "name");
            c.encodeInt32(5, "member_count");
        }
    };
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::make_shared<NoOwner>());
    ASSERT_TRUE(bytes);
    auto l = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRList>(*bytes);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->user(), nullptr);
    EXPECT_EQ(l->name(), "only a name");
    EXPECT_EQ(l->member_count(), 5);
    EXPECT_EQ(l->subscriber_count(), 0);
    EXPECT_FALSE(l->description().has_value());
}

TEST(ListRecord, RowTitleFallsBackToTheSecondName) {
    auto list = QMBRList::init();
    // With no name set, the title comes from list_name; once a name is set, it wins.
    list->setList_name("@team/news");
    EXPECT_EQ(list->displayName(), "@team/news");
    list->setName("News");
    EXPECT_EQ(list->displayName(), "News");
}

}  // namespace
