/*
 * Archives one user with non-default values, decodes it and checks two groups of fields: those
 * that must come back unchanged and those that must fall back to their defaults.
 */
#include <gtest/gtest.h>

#include "kit/foundation/KeyedArchive.h"
#include "model/QMBRUser.h"

namespace {

TEST(QMBRUserArchive, ArchivedFieldsSurviveAndOthersDecodeAsDefaults) {
    kit::ArchiveRegistry::shared().registerClass<QMBRUser>(QMBRUser::kClassName);
    auto u = QMBRUser::init();
    // The id is kept as text: its twenty digits exceed 9223372036854775807, the largest signed
    // 64-bit number, so a detour through such a number would lose it.
    u->setUser_id("12345678901234567890");
    u->setScreen_name("anna");
    u->setName("Anna Ä");
    u->setLocation("Here");
    u->setDescription("about");
    u->setUrl("https://t.co/x");
    u->setDisplay_url("example.com");
    u->setExpanded_url("https://example.com/");
    u->setProfile_image_url("https://img/a.png");
    u->setBanner_url("https://img/b.png");
    u->setProtected_(true);
    u->setVerified(true);
    // From here to the last setter the values are not archived. They are set so that a default
    // after decoding shows they were dropped, not merely never filled.
    u->setFollowing(true);
    u->setSelected(true);
    u->setCreated_at("Mon Jan 01");
    u->setFollowers_count(7);
    u->setListed_count(3);

    auto data = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(u));
    ASSERT_TRUE(data);
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRUser>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user_id(), "12345678901234567890");
    EXPECT_EQ(back->screen_name(), "anna");
    EXPECT_EQ(back->name(), "Anna Ä");
    EXPECT_EQ(back->location(), "Here");
    EXPECT_EQ(back->description(), "about");
    EXPECT_EQ(back->url(), "https://t.co/x");
    EXPECT_EQ(back->display_url(), "example.com");
    EXPECT_EQ(back->expanded_url(), "https://example.com/");
    EXPECT_EQ(back->profile_image_url(), "https://img/a.png");
    EXPECT_EQ(back->banner_url(), "https://img/b.png");
    EXPECT_TRUE(back->protected_());
    EXPECT_TRUE(back->verified());
    // Not archived.
    EXPECT_FALSE(back->following());
    EXPECT_FALSE(back->selected());
    EXPECT_EQ(back->created_at(), "");
    EXPECT_EQ(back->followers_count(), 0);
    EXPECT_EQ(back->listed_count(), 0);
    EXPECT_EQ(back->iconContainer(), nullptr);
}

}  // namespace
