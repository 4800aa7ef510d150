// The people screens the tweet detail opens (likers, the people a tweet mentions), reached through
// the routes the people subsystem installs at launch and filled from the sandbox.
#include <gtest/gtest.h>

#include <algorithm>

#include "detail/QMBRTweetShowViewController.h"
#include "model/QMBRMessage.h"
#include "people/PeopleScreens.h"
#include "people/QMBRTweetFavoritesViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "tests/people/ProfileTestSupport.h"

using namespace corvana::testing;

namespace {

// Adds the route registration and a visible window to the sandbox set-up, so each test can call a
// route and find the opened screen on top of the navigation stack.
class TweetUsersRoutes : public ProfileSandboxTest {
protected:
    void SetUp() override {
        ProfileSandboxTest::SetUp();
        // Registration fills in the routes the tests fetch. The window comes last and gives the
        // root controller the navigation stack that the routes push onto.
        corvanaRegisterListScreens();
        corvanaRegisterProfileScreens();
        showWindow();
    }
    // Sorted so that the order of the server's reply does not matter; expected lists must
    // therefore be alphabetical.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<QMBRUser>>& users) {
        std::vector<std::string> out;
        for (const auto& u : users) out.push_back(u->screen_name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(TweetUsersRoutes, LikeCountOpensTheLikersOfTheTweet) {
    auto& store = sb->store();
    const int64_t tweet = store.scalar("SELECT id FROM tweets WHERE deleted = 0 ORDER BY id LIMIT 1");
    // Clears the likes the tweet already had, so that bob and carol are its only likers.
    store.exec("DELETE FROM likes WHERE tweet_id = ?", {tweet});
    store.setLike(userId("bob"), tweet, true);
    store.setLike(userId("carol"), tweet, true);

    const auto& routes = QMBRTweetShowViewController::routes();
    ASSERT_TRUE(routes.openFavorites);
    routes.openFavorites(*root, std::to_string(tweet));
    settle();
    auto likers = std::dynamic_pointer_cast<QMBRTweetFavoritesViewController>(nav->topViewController());
    ASSERT_TRUE(likers);
    EXPECT_EQ(likers->statusId(), std::to_string(tweet));
    // Waiting for at least two users, rather than exactly two, lets an unexpected third reach the
    // comparison below and fail there with the names shown.
    ASSERT_TRUE(waitFor([&] { return likers->users().size() >= 2 && idle(); }));
    EXPECT_EQ(likers->title(), "Liked");
    EXPECT_EQ(names(likers->users()), (std::vector<std::string>{"bob", "carol"}));

    // A liker's row opens that person's profile.
    likers->tableView()->userSelectRowAtIndexPath({0, 0});
    settle();
    auto profile = std::dynamic_pointer_cast<QMBRUserViewController>(nav->topViewController());
    ASSERT_TRUE(profile);
    // Compared with the screen's own first row, not a fixed name, since either liker may come
    // first.
    EXPECT_EQ(profile->chosenScreenName(), likers->users()[0]->screen_name());
    settleNetwork();
}

TEST_F(TweetUsersRoutes, MentionedPeopleOpenFromTheTweetsText) {
    // The message is built here and not taken from the store: the people come from its text, and
    // its author alice is not among them.
    auto m = QMBRMessage::init();
    m->setScreenName("alice");
    m->setStatusId("1");
    m->setText("@carol meet @bob");
    const auto& routes = QMBRTweetShowViewController::routes();
    ASSERT_TRUE(routes.openMentionedUsers);
    routes.openMentionedUsers(*root, m);
    settle();
    auto mentioned = std::dynamic_pointer_cast<QMBRUserLookupViewController>(nav->topViewController());
    ASSERT_TRUE(mentioned);
    // The names keep their order in the text and lose the "@". The users that come back are
    // compared sorted instead.
    EXPECT_EQ(mentioned->lookupScreenNames(), (std::vector<std::string>{"carol", "bob"}));
    ASSERT_TRUE(waitFor([&] { return mentioned->users().size() >= 2 && idle(); }));
    EXPECT_EQ(mentioned->title(), "Mentioned in this Tweet");
    EXPECT_EQ(names(mentioned->users()), (std::vector<std::string>{"bob", "carol"}));
}

}  // namespace
