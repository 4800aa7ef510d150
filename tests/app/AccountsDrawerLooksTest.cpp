// How the accounts drawer looks against the in-process sandbox: the verified and protected badges
// its rows take from the refreshed profiles, and the blurred picture behind it (the current
// account's banner, or the built-in header picture when there is none).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaDrawerViewController.h"
#include "app/CorvanaScreenMakers.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Blur.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlSession.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/support/InProcessSandbox.h"
#include "tests/support/TempHome.h"

namespace drawer_looks_test {

class DrawerLooks : public ::testing::Test {
protected:
    DrawerLooks() {
        QMBRRegisterArchiveClasses();
        kit::RunLoop::main().reset();
        kit::NotificationCenter::defaultCenter().reset();
        kit::Reachability::resetInstance();
        QMBRAccount::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRHttpClientPool::resetSharedInstance();
        started = sandbox.start();
    }
    ~DrawerLooks() override {
        corvana::testing::InProcessSandbox::waitForIdleClients();
        kit::RunLoop::main().runUntil([] { return QMBRIconRepository::instance().queuedDownloadCount() == 0; }, 10);
        QMBRIconRepository::resetInstance();
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        kit::dispatch::waitUntilIdle();
        sandbox.stop();
        clock.runUntilIdle();
        QMBRHttpClientPool::resetSharedInstance();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::Application::sharedApplication().reset();
        kit::Reachability::resetInstance();
        kit::NotificationCenter::defaultCenter().reset();
        kit::RunLoop::main().reset();
    }

    // Signed in as alice, launched online or not, then alice and the others stored as accounts
    // and read by the drawer.
    void launchWithAccounts(const std::vector<std::string>& others, bool online = true) {
        const auto token = sandbox.signIn("alice");
        QMBRAccount::sharedInstance().setUserId(std::to_string(token.userId));
        kit::Reachability::instance().setStatus(online ? kit::NetworkStatus::ReachableViaWiFi
                                                       : kit::NetworkStatus::NotReachable);
        corvanaInstallScreenMakers();
        delegate = CorvanaAppDelegate::init();
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions());
        clock.runUntilIdle();
        ASSERT_TRUE(QMBRAccountsTable::storeSignedIn("alice", std::to_string(token.userId), {token.key, token.secret}));
        for (const auto& name : others) {
            ASSERT_TRUE(QMBRAccountsTable::storeSignedIn(name, "", {name + "-key", name + "-secret"}));
        }
        delegate->accountViewController()->resetAccounts();
    }
    // Every listed account shows its refreshed profile (the user id comes with it).
    bool profilesRefreshed(const QMBRAccountDrawerViewController& drawer) {
        return kit::RunLoop::main().runUntil(
            [&] {
                for (const auto& user : drawer.accountScreenNames())
                    if (user->user_id().empty()) return false;
                return true;
            },
            20);
    }
    std::shared_ptr<kit::Image> fetchImage(const std::string& url) {
        kit::UrlRequest request;
        request.url = url;
        auto body = std::make_shared<std::string>();
        auto done = std::make_shared<bool>(false);
        kit::UrlSessionCallbacks callbacks;
        callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
        callbacks.didComplete = [done](const std::optional<kit::UrlError>&) { *done = true; };
        auto session = kit::UrlSession::create(std::move(request), std::move(callbacks));
        if (!session || !session->start()) return nullptr;
        kit::RunLoop::main().runUntil([&] { return *done; }, 20);
        return kit::Image::decode(*body);
    }
    static void expectSamePixels(const std::shared_ptr<kit::Image>& shown, const std::shared_ptr<kit::Image>& expected) {
        ASSERT_TRUE(shown && expected);
        ASSERT_EQ(shown->pixelWidth(), expected->pixelWidth());
        ASSERT_EQ(shown->pixelHeight(), expected->pixelHeight());
        const int w = expected->pixelWidth(), h = expected->pixelHeight();
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 7) ASSERT_EQ(shown->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
    }
    // True when the two pictures differ somewhere: a blur has changed what was there.
    static bool differs(const std::shared_ptr<kit::Image>& a, const std::shared_ptr<kit::Image>& b) {
        for (int y = 0; y < a->pixelHeight(); y += 3)
            for (int x = 0; x < a->pixelWidth(); x += 3)
                if (a->pixelAt(x, y) != b->pixelAt(x, y)) return true;
        return false;
    }

    // The app's window drawn as it shows, kept as a picture for people to look at.
    std::shared_ptr<kit::Image> render(const std::string& name) {
        auto& window = *delegate->window();
        window.layoutIfNeeded();
        kit::CairoContext ctx(window.bounds().width(), window.bounds().height());
        window.display(ctx);
        const auto dir = std::filesystem::current_path() / "app-screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(ctx.writePNG((dir / (name + ".png")).string()));
        return ctx.makeImage();
    }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    corvana::testing::InProcessSandbox sandbox;
    std::shared_ptr<CorvanaAppDelegate> delegate;
    bool started = false;
};

TEST_F(DrawerLooks, BadgesFollowTheRefreshedProfilesAndLeaveAReusedRow) {
    ASSERT_TRUE(started) << sandbox.error();
    // Seeded accounts covering every pair of the two flags.
    const std::vector<std::string> others = {"carol", "ivan", "xavier"};
    std::map<std::string, std::pair<bool, bool>> flags;  // verified, protected
    for (const auto& name : std::vector<std::string>{"alice", "carol", "ivan", "xavier"}) {
        const auto user = sandbox.store().userByName(name);
        ASSERT_TRUE(user) << name;
        flags[name] = {user->verified, user->isProtected};
    }
    ASSERT_EQ(flags["alice"], std::make_pair(false, false));
    ASSERT_EQ(flags["carol"], std::make_pair(true, false));
    ASSERT_EQ(flags["ivan"], std::make_pair(false, true));
    ASSERT_EQ(flags["xavier"], std::make_pair(true, true));

    launchWithAccounts(others);
    auto drawer = delegate->accountViewController();
    delegate->toggleLeftDrawer(false);
    ASSERT_TRUE(delegate->drawerViewController()->isLeftDrawerOpen());
    drawer->reloadInfo();
    ASSERT_TRUE(profilesRefreshed(*drawer));
    auto& table = *drawer->tableView();
    table.layoutIfNeeded();

    std::shared_ptr<QMBRAccountDrawerCell> xavierRow;
    for (int64_t row = 0; row < 4; ++row) {
        auto cell = std::dynamic_pointer_cast<QMBRAccountDrawerCell>(table.cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell) << row;
        cell->layoutIfNeeded();
        const std::string name = cell->user()->screen_name();
        SCOPED_TRACE(name);
        const auto [verified, locked] = flags.at(name);
        EXPECT_EQ(!cell->verified()->isHidden(), verified);
        EXPECT_EQ(!cell->protectedAccount()->isHidden(), locked);
        EXPECT_EQ(cell->verified()->accessibilityLabel(), "Verified Account");
        EXPECT_EQ(cell->protectedAccount()->accessibilityLabel(), "Protected Account");
        EXPECT_TRUE(cell->verified()->image());
        EXPECT_TRUE(cell->protectedAccount()->image());
        // At the right end of the row, the lock stepping left of the verified mark when both show,
        // and both clear of the current account's checkmark.
        const double right = cell->verified()->superview()->bounds().width();
        EXPECT_GT(right, 150);
        EXPECT_EQ(cell->verified()->frame(), kit::Rect(right - 30, 10, 23, 23));
        EXPECT_EQ(cell->protectedAccount()->frame(), kit::Rect(right - (verified && locked ? 43 : 18), 14, 16, 16));
        EXPECT_LE(cell->verified()->superview()->convertRectToView(cell->verified()->frame(), cell.get()).maxX(),
                  cell->bounds().width() - (cell->isChecked() ? 32 : 0));
        if (name == "xavier") xavierRow = cell;
    }
    ASSERT_TRUE(xavierRow);
    // The row handed to an account without badges shows none, and the lock goes back to the edge
    // for an account that has only the lock.
    auto plain = QMBRUser::init();
    plain->setScreen_name("plain");
    xavierRow->updateByUserFull(plain, false);
    EXPECT_TRUE(xavierRow->verified()->isHidden());
    EXPECT_TRUE(xavierRow->protectedAccount()->isHidden());
    auto lockedOnly = QMBRUser::init();
    lockedOnly->setScreen_name("locked");
    lockedOnly->setProtected_(true);
    xavierRow->updateByUserFull(lockedOnly, false);
    const double right = xavierRow->protectedAccount()->superview()->bounds().width();
    EXPECT_EQ(xavierRow->protectedAccount()->frame(), kit::Rect(right - 18, 14, 16, 16));
}

TEST_F(DrawerLooks, BackgroundIsTheCurrentBannerBlurredOrTheHeaderPictureWithoutOne) {
    ASSERT_TRUE(started) << sandbox.error();
    // Offline, so that no profile (and no banner) arrives before the first look.
    launchWithAccounts({"bob"}, false);
    auto container = delegate->drawerViewController();
    const auto header = kit::imageNamed("header_background");
    ASSERT_TRUE(header);
    const auto blurredHeader = kit::blurredImage(header, 10);
    // Before any banner is known: the header picture, blurred, at its own size.
    expectSamePixels(container->backgroundImage(), blurredHeader);
    EXPECT_TRUE(differs(blurredHeader, header));

    // The refreshed profile names alice's banner: it replaces the header picture, blurred.
    kit::Reachability::instance().setStatus(kit::NetworkStatus::ReachableViaWiFi);
    delegate->accountViewController()->reloadInfo();
    // The stored row may already carry the user's id, so wait for what the refresh brings: the banner.
    const auto drawer = delegate->accountViewController();
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return !drawer->accountScreenNames().empty() && !drawer->accountScreenNames().at(0)->banner_url().empty(); },
        20));
    const std::string bannerUrl = drawer->accountScreenNames().at(0)->banner_url();
    const auto banner = fetchImage(bannerUrl);
    ASSERT_TRUE(banner);
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            auto shown = container->backgroundImage();
            return shown && shown->pixelWidth() == banner->pixelWidth() && shown->pixelHeight() == banner->pixelHeight();
        },
        20));
    expectSamePixels(container->backgroundImage(), kit::blurredImage(banner, 10));

    // No banner, an empty one, or one stored as "(null)": the header picture again.
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("(null)"),
          std::optional<std::string>(bannerUrl + "(null)")}) {
        SCOPED_TRACE(none.value_or("no URL"));
        delegate->updateDrawerBackground(bannerUrl);
        delegate->updateDrawerBackground(none);
        expectSamePixels(container->backgroundImage(), blurredHeader);
    }
}

// The open drawer over its background in the light and the dark theme: the picture shows through
// behind the rows (the area under the account list is not the plain backdrop colour).
TEST_F(DrawerLooks, OpenDrawerDrawnInLightAndDark) {
    ASSERT_TRUE(started) << sandbox.error();
    for (const auto& [theme, name] : {std::pair{QMBRColors::Light, "light"}, std::pair{QMBRColors::Dark, "dark"}}) {
        SCOPED_TRACE(name);
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiThemeUse");
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiTheme");
        kit::UserDefaults::standardUserDefaults().setInteger(0, "uiNightTheme");
        launchWithAccounts({"carol", "ivan", "xavier"});
        auto drawer = delegate->accountViewController();
        drawer->reloadInfo();
        ASSERT_TRUE(profilesRefreshed(*drawer));
        auto container = delegate->drawerViewController();
        // The current account's banner replaces the header picture once it has arrived (it may have
        // arrived already).
        const auto blurredHeader = kit::blurredImage(kit::imageNamed("header_background"), 10);
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                const auto shown = container->backgroundImage();
                return shown && (shown->pixelWidth() != blurredHeader->pixelWidth() ||
                                 shown->pixelHeight() != blurredHeader->pixelHeight() || differs(shown, blurredHeader));
            },
            20));
        if (!container->isLeftDrawerOpen()) delegate->toggleLeftDrawer(false);
        clock.runUntilIdle();
        corvana::testing::InProcessSandbox::waitForIdleClients();
        const auto shot = render(std::string("drawer-") + name);
        const uint32_t backdrop = 0xFF000000u | (28u << 16) | (32u << 8) | 38u;
        int differing = 0;
        for (int y = 420; y < 700; y += 20)
            for (int x = 20; x < 260; x += 20) differing += shot->pixelAt(x, y) != backdrop;
        EXPECT_GT(differing, 100);
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        clock.runUntilIdle();
    }
}

}  // namespace drawer_looks_test
