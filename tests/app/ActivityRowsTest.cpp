// The activity screen's rows against the in-process sandbox: the Stats tab's tweets with their
// retweet and like bars on the scale of the highest count, the header's three columns, the tap on
// the day's total that opens the Activity tab, and the entry rows made from recorded pushes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/QMBRNotificationCell.h"
#include "app/QMBRNotificationsViewController.h"
#include "app/QMBRStatusStatCell.h"
#include "cells/QMBRStatusAltCellView.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/InProcessSandbox.h"

namespace activity_rows_test {

using Screen = QMBRNotificationsViewController;

// Gives each test a running sandbox with alice signed in. A test first records the pushes it
// needs, then calls show(), which builds the screen and lets its loading settle before the rows
// are read.
class ActivityRows : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        // The client pool is a shared instance, so it is reset before the sandbox starts and again
        // after it stops; no client of one test is then left in the pool for the next.
        QMBRHttpClientPool::resetSharedInstance();
        ASSERT_TRUE(sandbox.start()) << sandbox.error();
        sandbox.signIn("alice");
    }
    void TearDown() override {
        // Requests finish while the screen and the sandbox still exist. Then the screen is let go
        // by both its holders, the member and the window, and the shared instances are reset only
        // once the server has stopped.
        corvana::testing::InProcessSandbox::waitForIdleClients();
        screen.reset();
        window->setRootViewController(nullptr);
        sandbox.stop();
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        AppTest::TearDown();
    }
    void show() {
        screen = Screen::make();
        window->setRootViewController(kit::NavigationController::initWithRootViewController(screen));
        // The clock is run on both sides of the wait: first for the work that putting up the
        // screen queued, then for what the answers to its requests queued. The layout at the end
        // gives the table its visible cells.
        clock.runUntilIdle();
        ASSERT_TRUE(corvana::testing::InProcessSandbox::waitForIdleClients());
        clock.runUntilIdle();
        screen->tableView()->layoutIfNeeded();
    }
    // A push recorded for alice now, as the push handler stores it.
    static void record(const std::string& type, const std::string& tweetId, const std::string& from,
                       const std::string& picture = "") {
        auto db = kit::sqlite::Database::open(QMBRDatabase::path());
        ASSERT_TRUE(db);
        auto insert = db->prepare(
            "INSERT INTO notifications (notificationtype, touser, fromuser, tweetid, deliverytime, profileimageurl) "
            "VALUES (?, 'alice', ?, ?, ?, ?)");
        ASSERT_TRUE(insert);
        // The receiver is the literal 'alice' in the SQL and takes no placeholder, so six columns
        // need five bindings and index 2 is the sender. The delivery time is now, which puts the
        // entry into the day the header counts.
        insert->bind(1, type).bind(2, from).bind(3, tweetId).bind(4, std::to_string(kit::Date::now().timeIntervalSince1970()));
        insert->bind(5, picture);
        ASSERT_EQ(insert->step(), kit::sqlite::Statement::Step::Done);
    }
    // The id of one of the user's own tweets (not a retweet).
    std::string tweetOf(const std::string& name) {
        // The checks here are EXPECTs because a gtest ASSERT cannot be used in a function that
        // returns a value. An unknown name is therefore reported, looked up as user 0, and ends in
        // an empty id instead of a crash.
        const auto user = sandbox.store().userByName(name);
        EXPECT_TRUE(user);
        const auto rows = sandbox.store().rows(
            "SELECT id FROM tweets WHERE user_id = ? AND retweeted_id = 0 AND deleted = 0 ORDER BY id DESC LIMIT 1",
            {user ? user->id : int64_t{0}});
        EXPECT_FALSE(rows.empty());
        return rows.empty() ? "" : rows[0][0];
    }
    template <class View>
    static size_t countOf(const kit::View& content, int64_t tag = -1) {
        // Looks at direct subviews only, not deeper ones. The default tag of -1 counts every view
        // of the type; a tag of 0 or more must match as well.
        size_t n = 0;
        for (const auto& v : content.subviews()) n += dynamic_cast<View*>(v.get()) && (tag < 0 || v->tag() == tag);
        return n;
    }
    // An empty count reads as 0, since atol gives 0 for text without leading digits.
    static int32_t number(const std::string& text) { return int32_t(std::atol(text.c_str())); }
    // The window drawn as the screen shows it, kept as a picture for people to look at.
    std::shared_ptr<kit::Image> render(const std::string& name) {
        window->layoutIfNeeded();
        kit::CairoContext ctx(window->bounds().width(), window->bounds().height());
        window->display(ctx);
        const auto dir = std::filesystem::current_path() / "app-screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(ctx.writePNG((dir / (name + ".png")).string()));
        return ctx.makeImage();
    }
    static bool near(uint32_t argb, kit::Color c) {
        // Allows 8 steps per channel either way, so a colour part of 0.5, which becomes 128,
        // matches 120 to 136. The mask drops the higher channels left after the shift, and alpha
        // is not compared.
        const auto close = [](uint32_t v, double f) { return std::abs(int(v & 0xFF) - int(f * 255 + 0.5)) <= 8; };
        return close(argb >> 16, c.red()) && close(argb >> 8, c.green()) && close(argb, c.blue());
    }

    corvana::testing::InProcessSandbox sandbox;
    std::shared_ptr<Screen> screen;
};

TEST_F(ActivityRows, StatsRowsShowBothCountsAsBarsOnTheHighestCountsScale) {
    show();
    ASSERT_FALSE(screen->stats().empty());
    const int32_t highest = screen->highestStatValue();
    // The highest count divides every bar's value below, so it must not be zero.
    ASSERT_GT(highest, 0);
    auto& table = *screen->tableView();
    const auto cells = table.visibleCells();
    ASSERT_GE(cells.size(), 2u);
    for (const auto& visible : cells) {
        auto cell = std::dynamic_pointer_cast<QMBRStatusStatCell>(visible);
        ASSERT_TRUE(cell);
        const auto& m = *cell->status()->message();
        SCOPED_TRACE(m.statusId());
        EXPECT_EQ(cell->reuseIdentifier(), "QMBRSTATUSALTSTATCELL_REUSE_ID_3");
        EXPECT_EQ(m.status(), 1);  // shown means read
        const int32_t retweets = number(m.retweetCount()), likes = number(m.favoriteCount());
        EXPECT_TRUE(retweets > 0 || likes > 0);
        EXPECT_LE(std::max(retweets, likes), highest);
        auto rtBar = cell->retweetBar(), likeBar = cell->likeBar();
        ASSERT_TRUE(rtBar && likeBar);
        // Both bars share one scale: with a highest count of 8, a tweet with 2 retweets and 8
        // likes shows 0.25 and 1.
        EXPECT_FLOAT_EQ(rtBar->progress(), float(retweets) / float(highest));
        EXPECT_FLOAT_EQ(likeBar->progress(), float(likes) / float(highest));
        // The counts stand beside their icons, and the whole block fits inside the row, which clips.
        auto& content = *cell->statusContentView();
        EXPECT_TRUE(kit::testing::findLabel(content, m.retweetCount()));
        EXPECT_TRUE(kit::testing::findLabel(content, m.favoriteCount()));
        // Counted by tag, so that other pictures in the row, such as an avatar, do not enter the
        // number.
        EXPECT_EQ((countOf<kit::ImageView>(content, QMBRStatusStatCell::kStatTag)), 2u);
        EXPECT_LE(likeBar->frame().maxY(), cell->bounds().height());
    }
    // Whether or not the highest count is on screen, the scale is the list's highest count.
    int32_t listed = 0;
    // The loop above saw only the visible rows, so the maximum is worked out again over the whole
    // list.
    for (const auto& m : screen->stats()) listed = std::max({listed, number(m->retweetCount()), number(m->favoriteCount())});
    EXPECT_EQ(listed, highest);

    // A row handed another tweet shows that tweet's pair of bars only.
    auto reused = std::dynamic_pointer_cast<QMBRStatusStatCell>(cells[0]);
    const auto other = screen->stats().at(1);
    reused->updateCell(QMBRStatus::initWithMessage(other), true);
    // The second, identical update is deliberate: a cell that added bars without removing the old
    // ones would hold three pairs by now, six bars instead of two.
    reused->updateCell(QMBRStatus::initWithMessage(other), true);
    auto& content = *reused->statusContentView();
    EXPECT_EQ(countOf<kit::ProgressView>(content), 2u);
    EXPECT_EQ((countOf<kit::Label>(content, QMBRStatusStatCell::kStatTag)), 2u);
    EXPECT_EQ((countOf<kit::ImageView>(content, QMBRStatusStatCell::kStatTag)), 2u);
    EXPECT_FLOAT_EQ(reused->likeBar()->progress(), float(number(other->favoriteCount())) / float(highest));
}

TEST_F(ActivityRows, ColumnsCountTheDayAndTheTotalOpensTheEntries) {
    // The mention points to a tweet by bob, the like to one of alice's own. The follow has no
    // tweet and is recorded with an empty id.
    const std::string mention = tweetOf("bob"), liked = tweetOf("alice");
    record("mention", mention, "bob");
    record("follow", "", "carol");
    record("favorite", liked, "dave", "https://img.example/dave.png");
    show();
    // The entries may arrive after show() returns, so the header is read only once the three are
    // there.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->notifications().size() == 3; }, 20));
    clock.runUntilIdle();

    // Each column: its icon, named for people who cannot see it, beside today's count.
    auto header = screen->activityView();
    ASSERT_TRUE(header);
    struct Column {
        const char* label;
        const char* count;
    };
    // The mention has no column of its own here: the three columns add up to 1 + 1 + 0 = 2, while
    // the total below is 3.
    for (const Column c : {Column{"Likes", "1"}, Column{"Follows", "1"}, Column{"Retweets", "0"}}) {
        SCOPED_TRACE(c.label);
        std::shared_ptr<kit::ImageView> icon;
        // Walks the header's view tree with a stack and stops at the first image view with the
        // wanted label, so the test does not depend on how deeply the columns are nested.
        std::vector<std::shared_ptr<kit::View>> pending = {header};
        while (!pending.empty() && !icon) {
            auto v = pending.back();
            pending.pop_back();
            if (auto i = std::dynamic_pointer_cast<kit::ImageView>(v); i && i->accessibilityLabel() == c.label) icon = i;
            for (const auto& s : v->subviews()) pending.push_back(s);
        }
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->image());
        // Comparing the whole list of texts also shows that the icon's own container holds the
        // count and no other visible text.
        EXPECT_EQ(kit::testing::visibleTexts(*icon->superview()), std::vector<std::string>{c.count});
    }
    EXPECT_EQ(screen->totalCount()->text(), "3");

    // A tap on the total shows the Activity tab without the header.
    ASSERT_TRUE(kit::testing::tap(*screen->totalCount()));
    clock.runUntilIdle();
    EXPECT_TRUE(screen->showsActivity());
    auto filter = std::dynamic_pointer_cast<kit::SegmentedControl>(screen->navigationItem().titleView());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->selectedSegmentIndex(), 1);
    auto& table = *screen->tableView();
    EXPECT_FALSE(table.tableHeaderView());
    table.layoutIfNeeded();

    struct Expected {
        std::string sender, content, avatar;
        double dateY;
    };
    const auto cells = table.visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    size_t checked = 0;
    // The rows are matched by entry type and not by position, so no order among the three is
    // assumed.
    for (const auto& visible : cells) {
        auto cell = std::dynamic_pointer_cast<QMBRNotificationCell>(visible);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->bounds().height(), Screen::kActivityRowHeight);
        const auto& entry = *cell->notification();
        SCOPED_TRACE(entry.type());
        Expected e;
        if (entry.type() == "follow") {
            ASSERT_TRUE(entry.users() && !entry.users()->empty());
            // Without a tweet there is no content, the picture comes from the follower's profile,
            // and the date sits at 20 instead of the 40 of the rows with a tweet.
            e = {"@carol followed you", "", (*entry.users())[0]->profile_image_url(), 20};
        } else if (entry.type() == "mention") {
            ASSERT_TRUE(entry.message());
            // This push was recorded without a picture, so the avatar expected is that of the
            // tweet's author.
            e = {"@bob mentioned:", entry.message()->text(), entry.message()->profile_image_url(), 40};
        } else {
            ASSERT_EQ(entry.type(), "favorite");
            ASSERT_TRUE(entry.message());
            // The liked tweet is alice's own, so its author's picture would be the wrong one; the
            // row must show the picture recorded with the push.
            e = {"@dave liked:", entry.message()->text(), "https://img.example/dave.png", 40};
        }
        // Keeps the avatar comparison below from passing on two empty strings.
        EXPECT_FALSE(e.avatar.empty());
        EXPECT_EQ(cell->notificationSender()->text(), e.sender);
        EXPECT_EQ(cell->notificationContent()->text(), e.content);
        EXPECT_EQ(cell->avatarUrl(), e.avatar);
        EXPECT_EQ(cell->avatar()->tag(), QMBRNotificationCell::kAvatarTag);
        EXPECT_EQ(cell->notificationDate()->frame().origin.y, e.dateY);
        EXPECT_FALSE(cell->notificationDate()->text().empty());
        ++checked;
    }
    EXPECT_EQ(checked, 3u);
}

// Both tabs in the light and the dark theme, drawn: the bars in their colours on the Stats tab.
TEST_F(ActivityRows, BothTabsDrawnInLightAndDark) {
    // A fixed window size for both drawings. The source is set outside the fixture, so the test
    // takes it back at its end.
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    // Recorded once, before the loop: both passes expect the same two entries, and recording
    // inside it would give the second pass four.
    record("follow", "", "carol");
    record("mention", tweetOf("bob"), "bob");
    for (const auto& [theme, name] : {std::pair{QMBRColors::Light, "light"}, std::pair{QMBRColors::Dark, "dark"}}) {
        SCOPED_TRACE(name);
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiThemeUse");
        // The theme is stored and also applied at once, before show() builds the screen that is
        // drawn in it.
        QMBRColors::instance().setupColors(theme);
        ASSERT_EQ(QMBRColors::instance().themeIsDark(), theme == QMBRColors::Dark);
        show();
        // The second pass reads the entries the first one kept.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->notifications().size() == 2; }, 20));
        clock.runUntilIdle();
        const auto stats = render(std::string("activity-stats-") + name);
        auto cell = std::dynamic_pointer_cast<QMBRStatusStatCell>(screen->tableView()->visibleCells().at(0));
        ASSERT_TRUE(cell);
        auto bar = cell->likeBar();
        ASSERT_TRUE(bar && bar->progress() > 0);
        // Covers only the filled part of the bar, in the window's coordinates, because the picture
        // is of the whole window. A bar 100 wide at 0.5 gives a rectangle 50 wide, and the pixel
        // is read 2 to the right of and 1 below its corner.
        const kit::Rect filled = bar->convertRectToView(kit::Rect(0, 0, bar->bounds().width() * bar->progress(), 2), nullptr);
        EXPECT_TRUE(near(stats->pixelAt(int(filled.minX() + 2), int(filled.minY() + 1)), QMBRStatusStatCell::likeBarColor()));
        screen->switchToActivity();
        clock.runUntilIdle();
        render(std::string("activity-entries-") + name);
        // The screen is dropped by the window and the member before the next theme, so that
        // nothing built in the first colours is drawn again.
        window->setRootViewController(nullptr);
        screen.reset();
        clock.runUntilIdle();
    }
    QMBRConfiguration::setWindowSizeSource(nullptr);
}

}  // namespace activity_rows_test
