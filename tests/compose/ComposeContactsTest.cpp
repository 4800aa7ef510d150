// The contacts a composer gathers for its autocomplete: coming on screen with none, it pages the
// account's following list into the contacts archive and offers those people after "@"; the loader
// outlives the composer that started it and is ended by a new home.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRTweetPostView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/Singletons.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "people/QMBRContactsViewController.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// A page of the following list: {"users":[...],"next_cursor_str":...}.
std::string followingJson(const std::vector<std::string>& names, const std::string& next) {
    // Names go into the JSON unescaped, so they must hold no quotes or backslashes.
    std::string users;
    for (size_t i = 0; i < names.size(); ++i) {
        // Ids restart at 500 on each call: in the two-page answer below, "bob" gets 500, "Amy" 501
        // and "bea" 500 again. The checks go by screen name.
        users += (i ? "," : "") + std::string(R"({"id_str":")") + std::to_string(500 + i) + R"(","screen_name":")" +
                 names[i] + R"(","name":")" + names[i] + R"("})";
    }
    // The cursor is written both bare and quoted, so `next` has to be digits: "77" gives 77 and
    // "77". The tests pass "0" for the last page.
    return R"({"users":[)" + users + R"(],"next_cursor":)" + next + R"(,"next_cursor_str":")" + next + R"("})";
}

class ComposeContactsTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        QMBRRegisterArchiveClasses();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        // The tests build the archive path for account "1", so the current account has to be that
        // same row.
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
    }
    void TearDown() override {
        // The composer goes before its window, and the shared post after both, so that text typed
        // in one test does not turn up in the next one's composer.
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        TwitterClientTest::TearDown();
    }
    // The run loop is drained before current() is read, so the screen has had its turn to appear.
    // The result can be null, which is why callers assert it.
    std::shared_ptr<QMBRTweetPostViewController> open() {
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        return QMBRTweetPostViewController::current();
    }
    // Unlike TearDown, this leaves the shared post and the server alone, so a loader under way can
    // go on after its composer has gone.
    void close() {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        kit::RunLoop::main().runUntilIdle();
    }
    // The composer may ask the server for other things too; keeping only the list path makes the
    // count a count of pages.
    std::vector<RecordedRequest> followingRequests() const {
        std::vector<RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.path == "/1.1/friends/list.json") out.push_back(r);
        return out;
    }
    // An absent parameter comes back as "<missing>", which keeps it apart from one sent empty.
    static std::string param(const RecordedRequest& r, const std::string& key) {
        for (const auto& [k, v] : r.queryParams())
            if (k == key) return v;
        return "<missing>";
    }
    static std::vector<std::string> archived() {
        std::vector<std::string> out;
        for (const auto& u : QMBRContactsViewController::contactsOfCurrentAccount()) out.push_back(u->screen_name());
        return out;
    }
    // With no suggestion bar the list is empty, not an error.
    static std::vector<std::string> barLabels(QMBRComposeAutocomplete& ac) {
        std::vector<std::string> out;
        if (ac.autoCompeteView())
            for (const auto& label : kit::testing::allLabels(*ac.autoCompeteView())) out.push_back(label->text());
        return out;
    }
    std::shared_ptr<kit::Window> window;
};

TEST_F(ComposeContactsTest, AComposerWithNoContactsArchivesTheFollowingListAndOffersIt) {
    const std::string archive = QMBRContactsViewController::archivePathForAccount("1");
    ASSERT_FALSE(std::filesystem::exists(archive));
    server.route("GET", "/1.1/friends/list.json", [](const RecordedRequest& r) {
        // Cursor -1 gets the first page, which points on to 77; any other cursor gets the last
        // one.
        return Reply::json(param(r, "cursor") == "-1" ? followingJson({"bob", "Amy"}, "77") : followingJson({"bea"}, "0"));
    }, true);

    auto screen = open();
    ASSERT_TRUE(screen);
    auto ac = screen->tweetPostView()->autocomplete();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !ac->users().empty(); }, 20));

    const auto pages = followingRequests();
    // This has to be fatal, since both pages are indexed below.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(param(pages[0], "screen_name"), "me");
    EXPECT_EQ(param(pages[0], "cursor"), "-1");
    EXPECT_EQ(param(pages[1], "cursor"), "77");
    // Both pages, in the archive's order (by screen name, case aside).
    EXPECT_EQ(archived(), (std::vector<std::string>{"Amy", "bea", "bob"}));

    // "@b" fits bob and bea but not Amy, so the bar must have filtered the contacts.
    ASSERT_TRUE(kit::testing::type(*screen->textView(), "@b"));
    const auto labels = barLabels(*ac);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "@bob"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "@bea"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "@Amy"), labels.end());
}

TEST_F(ComposeContactsTest, AComposerWithArchivedContactsLoadsNoFollowingList) {
    auto someone = QMBRUser::init();
    someone->setScreen_name("carol");
    // The archive has to be written before the composer opens, because coming on screen is when it
    // decides whether to load.
    ASSERT_TRUE(kit::KeyedArchiver::archiveRootObject(std::vector<std::shared_ptr<QMBRUser>>{someone},
                                                      QMBRContactsViewController::archivePathForAccount("1")));
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->tweetPostView()->autocomplete()->users().size(), 1u);
    EXPECT_FALSE(QMBRTweetPostViewController::backgroundContactsLoader());
}

// The following list comes a page at a time; a composer closed meanwhile does not end the loader
// (the next composer finds the archive whole), and the composer open when it ends hears of it.
TEST_F(ComposeContactsTest, ALoaderStillPagingOutlivesItsComposerAndServesTheNextOne) {
    // The feed keeps the reply open with no body until the test sends one, which holds the loader
    // in the middle of its page.
    auto feed = std::make_shared<ChunkFeed>();
    server.route("GET", "/1.1/friends/list.json", Reply::streamed({}, feed), true);
    ASSERT_TRUE(open());
    // Closing before the request is out would not test a loader that is already paging.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return followingRequests().size() == 1; }, 20));
    close();
    ASSERT_TRUE(QMBRTweetPostViewController::backgroundContactsLoader());

    auto next = open();
    ASSERT_TRUE(next);
    feed->send(followingJson({"dan", "eve"}, "0"));
    feed->finish();
    auto ac = next->tweetPostView()->autocomplete();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !ac->users().empty(); }, 20));
    // The count covers both composers, so one request means the second relied on the loader
    // already running.
    EXPECT_EQ(followingRequests().size(), 1u) << "the second composer started a loader of its own";
    EXPECT_EQ(archived(), (std::vector<std::string>{"dan", "eve"}));
    EXPECT_FALSE(QMBRTweetPostViewController::backgroundContactsLoader());
}

// A new home (another sign-in, the end of a test) ends a loader under way: its pages belong to the
// home it was started in.
TEST_F(ComposeContactsTest, ANewHomeEndsALoaderStillPaging) {
    auto feed = std::make_shared<ChunkFeed>();
    server.route("GET", "/1.1/friends/list.json", Reply::streamed({}, feed), true);
    ASSERT_TRUE(open());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return followingRequests().size() == 1; }, 20));
    // A weak pointer, so that the test itself does not keep the loader alive and expiry proves
    // that every owner let go.
    std::weak_ptr<QMBRContactsViewController> loader = QMBRTweetPostViewController::backgroundContactsLoader();
    ASSERT_FALSE(loader.expired());
    close();

    // The reply is still open here, so the pending request has to give up the loader as well.
    kit::singletons::resetAll();
    EXPECT_TRUE(loader.expired()) << "the page request still holds the loader";
    EXPECT_FALSE(QMBRTweetPostViewController::backgroundContactsLoader());
    // Ends the streamed reply that was held open, before TearDown runs.
    feed->finish();
}

}  // namespace
