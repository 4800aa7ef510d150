// The tweet row's keyboard shortcuts and its long-tweet expansion against a local server.
#include <gtest/gtest.h>

#include "cells/HXTwitterCoreTextView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRHttpClientPool.h"
#include "net/TwitLongerClient.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

using namespace corvana::testing;

namespace {

// The screen side of a row, reduced to keeping the compose requests. The other calls do nothing,
// so a test can count what a key command led to.
class ComposeRoot : public QMBRStatusAltCellRoot {
public:
    void goToStatus(const std::shared_ptr<QMBRMessage>&) override {}
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>&, const std::string&, kit::View*) override {}
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return nullptr; }
    void statusCellMenuShare(QMBRStatusAltCell&) override {}
    void statusCellCompose(const QMBRStatusAltCellCompose& request) override { composed.push_back(request); }
    std::vector<QMBRStatusAltCellCompose> composed;
};

// The content goes into the XML as it is, so it must not contain characters such as & or <, which
// would need escaping.
std::string tlXml(const std::string& content) {
    return "<?xml version=\"1.0\"?><twitlonger><post><id>x</id><content>" + content + "</content></post></twitlonger>";
}

// Prepares what a row needs before it can be bound: a window size, settings, colours and the HTTP
// client classes, with the long-tweet service replaced by the local server.
class RowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        kit::deployment::setOverride("twitlonger.base", server.url(""));
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setInteger(1, "autoLink");
        d.setBool(true, "autoExpand");
        // The settings above count only once the configuration has read them again; the expansion
        // test does the same after it switches autoExpand off.
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        QMBRHttpClientPool::registerStandardClientClasses();
    }
    void TearDown() override { QMBRConfiguration::setWindowSizeSource({}); }
    static std::shared_ptr<QMBRStatus> status(const std::string& id, const std::string& text) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName("lee");
        m->setName("Lee");
        m->setText(text);
        m->setTextDisplay(text);
        m->setTimestamp(kit::Date(kit::Date::now().timeIntervalSince1970() - 60));
        return QMBRStatus::initWithMessage(m);
    }
    // Binding happens in updateCell, and that is also what starts the expansion of long-tweet
    // links, so merely making a row through this helper can send requests.
    std::shared_ptr<QMBRStatusAltCell> row(const std::shared_ptr<QMBRStatus>& s) {
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, true);
        cell->setFrame(kit::Rect(0, 0, 940, 300));
        cell->updateCell(s, true);
        return cell;
    }

    TempHome home;
    kit::testing::VirtualClock clock;
    FakeServer server;
};

}  // namespace

TEST_F(RowKeysTest, CommandKeysAreTheQuickButtonsActions) {
    auto cell = row(status("1", "hello"));
    auto root = std::make_shared<ComposeRoot>();
    cell->setRoot(root);
    EXPECT_TRUE(cell->canBecomeFirstResponder());
    const auto commands = cell->keyCommands();
    ASSERT_EQ(commands.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {{"r", "Reply"}, {"t", "Retweet"}, {"l", "Like"}};
    // The order matters as well as the content: Reply, Retweet, Like.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i].input, expected[i].first);
        EXPECT_EQ(commands[i].modifierFlags, uint32_t(kit::KeyModifierCommand));
        EXPECT_EQ(commands[i].discoverabilityTitle, expected[i].second);
    }
    // Command-R replies to the row's tweet, as the reply button does.
    commands[0].action();
    // The compose request is looked for only after the clock has moved on, so the command may hand
    // its work to a later turn.
    clock.advance(1);
    ASSERT_EQ(root->composed.size(), 1u);
    EXPECT_EQ(root->composed[0].kind, QMBRStatusAltCellCompose::Kind::Reply);
    EXPECT_EQ(root->composed[0].message, cell->status()->message());
    // A command kept past the row's life does nothing.
    auto kept = cell->keyCommands();
    // Drops the test's only pointer to the row while the copied commands live on. Had a command
    // kept the row alive, the call below would add a second compose request.
    cell.reset();
    kept[0].action();
    clock.advance(1);
    EXPECT_EQ(root->composed.size(), 1u);
}

// Each long-tweet link of a tweet is expanded once; the full text lands in the status the list
// shows, the notification names that status, and the row shows the full text with its links.
TEST_F(RowKeysTest, LongTweetLinksAreExpandedOnceAndTheRowShowsTheFullText) {
    server.route("GET", "/api_read/abc12", Reply::text(200, tlXml("The whole story, see http://example.com/more"), "text/xml"));
    server.route("GET", "/api_read/xyz9", Reply::text(200, tlXml("Second part"), "text/xml"));
    std::vector<std::shared_ptr<QMBRStatus>> notified;
    auto observer = TwitLongerClient::addObserver(this, [&](const std::shared_ptr<TwitLongerClient>& client) {
        notified.push_back(client->status());
    });
    // Two long-tweet links, one with its host in capitals, and one ordinary link that must not be
    // fetched. The host is matched without regard to case.
    auto s = status("7", "Part one (cont) http://tl.gd/abc12 and http://TL.GD/xyz9 not http://example.com/x");
    auto cell = row(s);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return notified.size() == 2; }, 20));
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    // The two requests may arrive in either order, so the paths are sorted before the comparison.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/api_read/abc12", "/api_read/xyz9"}));
    // The same status object is expected each time, not an equal copy, because the list finds its
    // row by it.
    for (const auto& n : notified) EXPECT_EQ(n, s);

    // The later answer wins; the row shows it as its text, with the links found in it.
    const std::string full = s->message()->text();
    EXPECT_TRUE(full == "The whole story, see http://example.com/more" || full == "Second part") << full;
    EXPECT_EQ(s->message()->textDisplay(), full);
    // The notification can come before the row has redrawn, so the loop runs until idle before the
    // text view is read.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(cell->textView()->text(), full);

    // Binding the row again (a scroll, a reload) asks for nothing more.
    cell->updateCell(s, true);
    // A second row for the same status must not ask again either, so the record of what was
    // expanded cannot live in the row alone.
    auto again = row(s);
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 2u);
    // Keeps the last long-tweet link exactly as the tweet wrote it, capitals included.
    EXPECT_EQ(s->message()->tl(), "http://TL.GD/xyz9");

    // With the setting off, nothing is expanded.
    kit::UserDefaults::standardUserDefaults().setBool(false, "autoExpand");
    QMBRConfiguration::instance().reload();
    // A new status with a link not seen before; reusing the first one would send nothing even with
    // the setting on.
    auto plain = row(status("8", "more http://tl.gd/zz1"));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server.requestCount(), 2u);
    // The observer writes to a local list, so it has to be cancelled before the test returns.
    observer.cancel();
}
