// Moments read from a stored copy of the moments page, and fetched like a desktop browser would: a
// reply that is not an HTML page keeps the rows.
#include <gtest/gtest.h>

#include "services/CorvanaScreenFactory.h"
#include "browser/BrowserScreens.h"
#include "browser/QMBRSafariViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/Deployment.h"
#include "search/QMBRMoment.h"
#include "search/QMBRMomentsPage.h"
#include "search/QMBRMomentsViewController.h"
#include "tests/support/TestData.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace corvana::testing {
namespace {

TEST(MomentsPage, ReadsEachSummaryWithItsPartsAsWritten) {
    auto html = readFixture("search/moments.html");
    ASSERT_TRUE(html);
    auto moments = QMBRMomentsPage::momentsFromHTML(*html, "m.example", "www.example");
    // This has to be an ASSERT, since the lines below index moments[0] and moments[1] directly.
    ASSERT_EQ(moments.size(), 2u);
    const auto& m = *moments[0];
    EXPECT_EQ(m.momentId, "9001");
    EXPECT_EQ(m.mobileUrl, "https://m.example/i/moments/9001");
    EXPECT_EQ(m.url, "https://www.example/i/moments/9001");
    EXPECT_EQ(m.thumbnail, "https://img.example/cover1.jpg");
    // Tags go from the title only; entities stay as the page writes them.
    EXPECT_EQ(m.title, "Rain &amp; shine");
    EXPECT_EQ(m.subtitle, "Weather");
    EXPECT_EQ(m.context, "Today");
    EXPECT_EQ(m.description, "Umbrellas &lt;everywhere&gt;");
    EXPECT_EQ(m.likesCount, "1.2K");
    // A part the page leaves out stays none.
    EXPECT_EQ(moments[1]->title, "Second");
    EXPECT_FALSE(moments[1]->thumbnail);
    EXPECT_FALSE(moments[1]->subtitle);
}

TEST(MomentsPage, ArchiveKeepsEverythingButTheCover) {
    // Registration comes before both halves of the round trip, the archiving and the unarchiving.
    QMBRMoment::registerArchiveClass();
    auto m = std::make_shared<QMBRMoment>();
    m->momentId = "1";
    m->title = "t";
    m->thumbnail = "https://img.example/x.jpg";
    auto data = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(m));
    ASSERT_TRUE(data);
    auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRMoment>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->momentId, "1");
    EXPECT_EQ(back->title, "t");
    // The cover was set before archiving, so finding none here shows that the round trip dropped
    // it, not that it was never there.
    EXPECT_FALSE(back->thumbnail);
}

class MomentsScreen : public TimelineScreenTest {
protected:
    MomentsScreen() { kit::RunLoop::main().attachToCurrentThread(); }
    // Overrides and the factory's record of opened screens are static state, so they are cleared
    // here to keep one test from leaking into the next. The window is null when a test never
    // called shown().
    ~MomentsScreen() override {
        if (window) window->setRootViewController(nullptr);
        kit::deployment::clearOverrides();
        CorvanaScreenFactory::reset();
    }
    // Call this only after routing /i/moments, because showing the screen starts the first fetch.
    // It returns once that refresh has ended; a timeout is recorded as a failure, but the screen
    // is still returned.
    std::shared_ptr<QMBRMomentsViewController> shown() {
        // Both overrides are set before the screen is created: the first sends the fetch to the
        // test server, the second supplies the host expected in the tapped moment's address.
        kit::deployment::setOverride("moments.pageURL", signedIn.server.url("/i/moments"));
        kit::deployment::setOverride("twitter.mobileHost", "m.example");
        auto screen = QMBRMomentsViewController::init();
        nav = kit::NavigationController::initWithRootViewController(screen);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        EXPECT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));
        return screen;
    }
};

TEST_F(MomentsScreen, FetchesThePageAsADesktopBrowserAndOpensATappedMoment) {
    signedIn.server.route("GET", "/i/moments", Reply::text(200, *readFixture("search/moments.html"), "text/html; charset=utf-8"));
    auto screen = shown();
    ASSERT_EQ(screen->moments().size(), 2u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    const auto requests = signedIn.server.requests();
    // Showing the screen must cost exactly one fetch. The assertion also guards the index on the
    // next line.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), QMBRMomentsViewController::kUserAgent);
    // A moment is its own page, whatever the settings say of other links: no reader, not the
    // in-app browser.
    corvanaRegisterBrowserScreens();
    kit::UserDefaults::standardUserDefaults().setInteger(0, "browserMode");
    kit::UserDefaults::standardUserDefaults().setInteger(2, "mobilizerBrowserMode");
    // Section 0, row 0 is the first summary in the fixture, moment 9001.
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {0, 0});
    ASSERT_FALSE(CorvanaScreenFactory::opened().empty());
    // The factory's record holds the screen weakly, so lock() gives null if nothing else kept it
    // alive. The cast also gives null for another screen type, and the assertion below catches
    // both cases.
    auto page = std::dynamic_pointer_cast<QMBRSafariViewController>(CorvanaScreenFactory::opened().back().screen.lock());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), "https://m.example/i/moments/9001");
    EXPECT_FALSE(page->entersReaderIfAvailable());
    EXPECT_TRUE(page->presentingViewController());
}

TEST_F(MomentsScreen, AReplyThatIsNotAPageKeepsTheRows) {
    signedIn.server.route("GET", "/i/moments", Reply::text(200, *readFixture("search/moments.html"), "text/html"));
    auto screen = shown();
    ASSERT_EQ(screen->moments().size(), 2u);
    // Each reply is wrong in one way only: the first has status 200 but a JSON body, the second is
    // typed text/html but has status 503. Checking only the status or only the content type would
    // let one of them through.
    for (Reply r : {Reply::json("{}"), Reply::text(503, "busy", "text/html")}) {
        signedIn.server.route("GET", "/i/moments", r);
        screen->fetchMoments();
        // The two rows are already there, so the count proves nothing until the refresh has
        // finished and the reply had its chance to replace them.
        ASSERT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));
        EXPECT_EQ(screen->moments().size(), 2u);
    }
}

}  // namespace
}  // namespace corvana::testing
