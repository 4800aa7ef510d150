// What the compose screen and the account button read off a timeline screen: its hashtags, its users,
// and the signed-in account's avatar address.
#include <gtest/gtest.h>

#include "compose/QMBRComposeAutocomplete.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelineLists : public TimelineScreenTest {};

TEST_F(TimelineLists, HashtagsAndUsersInRowOrderWithDuplicates) {
    auto s = HomeLikeScreen::make("");
    // Each tag loses just one trailing punctuation mark, so "#tail!!" gives "tail!" and "#x.y."
    // keeps its inner dot as "x.y". The lone "#" gives no tag, and the repeated "#two" is listed
    // twice.
    auto plain = message("3", "ann", "#one, #two? #two #tail!! # #x.y.");
    auto retweet = message("2", "bob", "RT");
    retweet->setRtStatusId("9");
    // The retweeted text has a tag of its own, "#inner", which the expected tags leave out, though
    // its author carol is expected among the names.
    retweet->setRt(message("9", "carol", "#inner"));
    auto quote = message("1", "dan", "look");
    quote->setEmbeddedStatusId("8");
    quote->setQt(message("8", "erin"));
    // Rows go in with ids 3, 2, 1, and both expected lists follow that order.
    for (const auto& m : {plain, retweet, quote}) {
        s->timeline()->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    }
    EXPECT_EQ(s->hashTagsInTimeline(), (std::vector<std::string>{"one", "two", "two", "tail!", "x.y"}));
    // A row's own author comes first, then the author of the message it carries: bob before carol,
    // dan before erin.
    EXPECT_EQ(s->screenNamesInTimeline(), (std::vector<std::string>{"ann", "bob", "carol", "dan", "erin"}));

    // What the composer's autocomplete takes from it: the same people as users, with their avatars.
    plain->setProfile_image_url("https://pbs.example/ann.png");
    const auto candidates = QMBRComposeAutocomplete::candidatesFromTimeline(s->hashTagsInTimeline(), s->timeline());
    std::vector<std::string> users;
    for (const auto& u : candidates.users) users.push_back(u->screen_name());
    EXPECT_EQ(users, s->screenNamesInTimeline());
    // The address was set on the message after its row was inserted, so this holds only if the row
    // still reads that same message.
    EXPECT_EQ(candidates.users.front()->profile_image_url(), "https://pbs.example/ann.png");
    EXPECT_EQ(candidates.tags, s->hashTagsInTimeline());
}

TEST_F(TimelineLists, AccountAvatarIsTheLastRowOfTheSignedInName) {
    EXPECT_EQ(QMBRTimelineViewController::getProfileImageForAccount(), std::nullopt);  // no database
    ASSERT_TRUE(QMBRDatabase::createEditableCopyOfDatabaseIfNeeded());
    ASSERT_TRUE(QMBRDatabase::checkAccountsTableExists(std::nullopt));
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    ASSERT_TRUE(db);
    // "me" has two rows with "other" between them, so neither the first match nor a lookup that
    // ignores the name would give 3.png.
    for (const auto& [name, url] : {std::pair{"me", "https://a/1.png"}, std::pair{"other", "https://a/2.png"},
                                    std::pair{"me", "https://a/3.png"}}) {
        auto st = db->prepare("INSERT INTO accounts (screenname, photourl) VALUES (?, ?)");
        ASSERT_TRUE(st);
        st->bind(1, name).bind(2, url);
        ASSERT_TRUE(st->run());
    }
    EXPECT_EQ(QMBRTimelineViewController::getProfileImageForAccount(), "https://a/3.png");
}

}  // namespace
