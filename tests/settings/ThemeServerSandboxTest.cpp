// The themes screens against the sandbox's theme server: its gallery pages link themes the page
// screen recognises, a theme link installs the server's archive, and an uploaded theme comes back
// byte for byte under the address the upload answered.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <sstream>

#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "net/QMBRHttpClientPool.h"
#include "settings/QMBRManualViewController.h"
#include "settings/QMBRThemeEditViewController.h"
#include "settings/QMBRThemeListViewController.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/InProcessSandbox.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

// Runs the theme screens against a server started inside the test process, with "carol" signed in.
// An empty controller stays at the window's root, and the tests present the theme list or the
// editor over it. Requests run in real time while the app's timers follow the virtual clock, so
// waiting means running the main loop and advancing that clock together. Results are then checked
// from outside the screens: by fetching from the server with get() or by reading the archives on
// disk. The server has to outlive the requests, which is why teardown waits for the clients before
// stopping it.
class ThemeServer : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        QMBRTheme::registerArchiveClass();
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        m_sandbox.signIn("carol");
        defaults().setInteger(7, "uiTheme");
        defaults().setInteger(7, "uiThemeUse");
        base = std::make_shared<kit::ViewController>();
        window->setRootViewController(base);
    }
    void TearDown() override {
        // The order matters: requests finish first, then the screens go, then the server stops.
        // The base class comes last because it releases the window still needed here. Clearing the
        // overrides keeps a changed theme address from reaching the next test.
        corvana::testing::InProcessSandbox::waitForIdleClients();
        window->setRootViewController(nullptr);
        m_sandbox.stop();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
        SettingsTest::TearDown();
    }
    // Put together on each call, because the server's address is known only once it has started.
    std::string themes() const { return m_sandbox->base() + "/services/themes"; }
    // Gives the body of a 200 answer and an empty string for anything else, a failed connection
    // included. An empty result therefore does not tell why.
    std::string get(const std::string& path) {
        httplib::Client c("127.0.0.1", m_sandbox->port());
        auto r = c.Get(("/services/themes" + path).c_str());
        return r && r->status == 200 ? r->body : std::string();
    }
    // Each check moves the virtual clock by half a second, so delayed work gets its turn while the
    // real answer is on its way. After the time limit of 10 it records a failure and returns null,
    // so callers must assert on the result.
    std::shared_ptr<kit::AlertController> waitForAlert() {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([this] {
            clock.advance(0.5);
            return kit::testing::presentedAlert(*window) != nullptr;
        }, 10));
        return kit::testing::presentedAlert(*window);
    }

    corvana::testing::InProcessSandbox m_sandbox;
    std::shared_ptr<kit::ViewController> base;
};

// Takes the first theme link from each gallery page and asks the page screen whether it would
// treat it as a download. The gallery's own address must not count as one.
TEST_F(ThemeServer, GalleryPagesLinkThemesThePageScreenHandsToTheInstall) {
    for (const char* gallery : {"/top/", "/recent/", "/user/"}) {
        const std::string page = get(gallery);
        const size_t at = page.find(themes() + "/d/");
        ASSERT_NE(at, std::string::npos) << gallery << "\n" << page;
        // The link runs up to the closing quote of its attribute. The assertion above is needed
        // because a position of npos cannot be cut from.
        const std::string link = page.substr(at, page.find('"', at) - at);
        EXPECT_TRUE(QMBRManualViewController::isThemeDownloadLink(link)) << link;
        EXPECT_FALSE(QMBRManualViewController::isThemeDownloadLink(themes() + gallery)) << gallery;
    }
    EXPECT_EQ(QMBRThemeListViewController::galleryUrls().front(), themes() + "/top/");
}

TEST_F(ThemeServer, ThemeLinkInstallsTheServersArchive) {
    auto list = std::make_shared<QMBRThemeListViewController>();
    nav = kit::NavigationController::initWithRootViewController(list);
    base->presentViewController(nav, false);
    clock.advance(0);
    // The address is set before viewDidAppear is called by hand, as it is on appearing that the
    // list asks about a waiting install.
    list->setInstallUrl(themes() + "/d/1");
    list->viewDidAppear(false);
    auto ask = waitForAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->message(), "Would you like to install theme Midnight Harbour");
    ASSERT_TRUE(ask->chooseAction("Install"));
    // The install address is emptied when the install is over, which makes it the signal that the
    // archive can be read.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        clock.advance(0.5);
        return list->installUrl().empty();
    }, 10));
    // Read back from disk instead of from the list, so this also covers saving.
    auto installed = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRTheme>(QMBRCache::createThemeCacheDirectory() + "themes.plist");
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0]->title, "Midnight Harbour");
    EXPECT_EQ(installed[0]->creator, "alice");
    EXPECT_TRUE(installed[0]->isDark);
    // The colours are optional, so each is asserted before it is dereferenced.
    ASSERT_TRUE(installed[0]->timelineBackground);
    EXPECT_TRUE(installed[0]->timelineBackground->looksLike(kit::Color::rgb8(18, 24, 38)));
    ASSERT_TRUE(installed[0]->linkColor);
    EXPECT_TRUE(installed[0]->linkColor->looksLike(kit::Color::rgb8(94, 169, 255)));
}

TEST_F(ThemeServer, UploadedThemeComesBackByteForByteAndIsListedFirstAmongRecent) {
    auto theme = QMBRTheme::themeWithNewThemeColors();
    theme->title = "Harbour Dawn";
    auto editor = std::make_shared<QMBRThemeEditViewController>();
    editor->setTheme(theme);
    nav = kit::NavigationController::initWithRootViewController(editor);
    base->presentViewController(nav, false);
    clock.advance(0);
    // With false the upload ends in an alert that names the address, and no composer opens.
    editor->upload(false);
    auto done = waitForAlert();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->title(), "Upload successful");
    const std::string prefix = "Your theme has been uploaded to ";
    ASSERT_TRUE(done->message().starts_with(prefix + themes() + "/d/")) << done->message();
    // The rest of the message after the prefix is the link. The assertion above guarantees that
    // the prefix is there to be cut off.
    const std::string link = done->message().substr(prefix.size());

    // Opened as binary so that no byte is translated before the comparison.
    std::ifstream file(QMBRCache::createThemeCacheDirectory() + "themeToUpload.plist", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    // get() returns an empty string on failure, so an empty file would match a failed download.
    ASSERT_FALSE(written.empty());
    // The id is what follows the last slash: a link ending in /d/7 gives "7". Under /i/ the server
    // returns the archive and under /d/ the title.
    const std::string id = link.substr(link.rfind('/') + 1);
    EXPECT_EQ(get("/i/" + id), written);
    EXPECT_EQ(get("/d/" + id), "Harbour Dawn");
    const std::string recent = get("/recent/");
    // A lower position means listed earlier. If the new theme were absent, find would give npos,
    // the largest value, and the check would fail.
    EXPECT_LT(recent.find("Harbour Dawn"), recent.find("Midnight Harbour"));
    EXPECT_NE(recent.find("by carol"), std::string::npos);
}

TEST_F(ThemeServer, UploadAndShareOpensTheComposerWithTheAddressAndAFailureSaysSo) {
    auto theme = QMBRTheme::themeWithNewThemeColors();
    theme->title = "Kelp Forest";
    theme->creator = "someone";  // a downloaded theme's maker: the upload is the signed-in user's
    auto editor = std::make_shared<QMBRThemeEditViewController>();
    editor->setTheme(theme);
    nav = kit::NavigationController::initWithRootViewController(editor);
    base->presentViewController(nav, false);
    clock.advance(0);
    // Follows the chain of presented controllers from the root to the one on top.
    auto topmost = [this] {
        std::shared_ptr<kit::ViewController> vc = base;
        while (vc->presentedViewController()) vc = vc->presentedViewController();
        return vc;
    };
    editor->upload(true);
    // The wait ends as soon as something other than the editor's navigation controller is on top.
    // That could also be an alert, for which the cast gives null, so the assertions below make
    // sure it is the composer.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        clock.advance(0.5);
        return std::dynamic_pointer_cast<kit::NavigationController>(topmost()) != nav;
    }, 10));
    auto composerNav = std::dynamic_pointer_cast<kit::NavigationController>(topmost());
    ASSERT_TRUE(composerNav);
    auto composer = std::dynamic_pointer_cast<QMBRTweetPostViewController>(composerNav->topViewController());
    ASSERT_TRUE(composer);
    const std::string text = composer->textView()->text();
    const std::string start = "Kelp Forest " + themes() + "/d/";
    ASSERT_TRUE(text.starts_with(start)) << text;
    // The id lies between the address and the next space. The whole text is then rebuilt from it,
    // so anything extra in the text would be noticed.
    const std::string id = text.substr(start.size(), text.find(' ', start.size()) - start.size());
    EXPECT_EQ(text, start + id + " #CorvanaTheme #iOS");
    EXPECT_EQ(get("/d/" + id), "Kelp Forest");
    // The upload changes the creator on the editor's own theme object, not just in the archive it
    // sends.
    EXPECT_EQ(theme->creator, std::optional<std::string>("carol"));
    // The composer is dismissed so that the next upload starts from the editor again and its alert
    // is the one found.
    composerNav->dismissViewControllerAnimated(false);
    clock.advance(1);

    // A server that cannot be reached: the failure is told and the written archive stays.
    kit::deployment::setOverride("corvana.themeBase", "http://127.0.0.1:9");
    // The same editor is used again and picks up the changed address, so the address is looked up
    // for each upload and not kept from the first.
    editor->upload(false);
    auto failed = waitForAlert();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title(), "Error");
    EXPECT_EQ(failed->message(), "Your theme upload failed");
    std::ifstream file(QMBRCache::createThemeCacheDirectory() + "themeToUpload.plist", std::ios::binary);
    EXPECT_TRUE(file.good());
}

// Posts a title and an archive directly with a plain client, without the app's own upload code.
TEST_F(ThemeServer, UploadWithoutAnEchoIsRefused) {
    httplib::Client c("127.0.0.1", m_sandbox->port());
    const std::string body =
        "--b\nContent-Disposition: form-data; name=\"title\"\n\nX\n--b\nContent-Disposition: form-data; "
        "name=\"theme\";filename=\"theme.plist\"\nContent-Type: application/x-plist\n\nbplist00\n--b--\n";
    auto unsigned_ = c.Post("/services/themes/uploadTheme.php", body, "multipart/form-data; boundary=b");
    ASSERT_TRUE(unsigned_);
    // Any error status will do; the test does not tie the server to a particular one.
    EXPECT_GE(unsigned_->status, 400);
    EXPECT_EQ(get("/d/3"), "");  // nothing was added
}
