// Keeping a picture in the Pictures folder: which folder the desktop names, the refusal of what is
// no picture, and names that never replace a file already there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "browser/QMBRImageViewController.h"
#include "browser/QMBRPictureSaver.h"
#include "kit/graphics/Image.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/support/FakeServer.h"

namespace picture_saver_test {

namespace fs = std::filesystem;

// Points HOME and XDG_CONFIG_HOME into a fresh folder for one test, and puts them back.
class DesktopHome {
public:
    // The old values are stored before anything is changed. If the folder cannot be made, the
    // constructor throws before it touches the environment, so it does not matter that the
    // destructor will not run.
    DesktopHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // The optional keeps a variable that was not set apart from one set to an empty text,
            // so that the destructor can unset the first kind again.
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        // mkdtemp writes the final name over the X characters in place, which is why the pattern
        // is a writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "corvana-desktop-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder");
        m_home = pattern;
        ::setenv("HOME", m_home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~DesktopHome() {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }
    const std::string& path() const { return m_home; }
    // configDir is relative to the temporary home. The default is the folder that counts while
    // XDG_CONFIG_HOME is unset, as the constructor leaves it.
    void writeUserDirs(const std::string& text, const std::string& configDir = ".config") const {
        fs::create_directories(fs::path(m_home) / configDir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test asks for the folder.
        std::ofstream(fs::path(m_home) / configDir / "user-dirs.dirs") << text;
    }

private:
    std::string m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Encodes a real picture, because save() refuses bytes that are none.
std::string pngBytes() {
    const auto data = kit::Image::blank(2, 2)->pngData();
    return std::string(data.begin(), data.end());
}

// Reads in binary mode, so the result can be compared byte for byte with what was saved.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(PicturesFolder, FollowsTheDesktopsUserDirsElsePictures) {
    struct Case {
        const char* userDirs;  // null: no file
        const char* expected;  // relative to the home folder
    } cases[] = {
        {nullptr, "Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
        {"# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/\"\n", "Pictures"},  // switched off
        {"XDG_PICTURES_DIR=\"Photos\"\n", "Pictures"},                            // not absolute
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Pictures"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userDirs ? c.userDirs : "(none)");
        // Every row gets a home of its own, so that a user-dirs file written for one row cannot
        // answer for the next.
        DesktopHome home;
        if (c.userDirs) home.writeUserDirs(c.userDirs);
        EXPECT_EQ(fs::path(QMBRPictureSaver::picturesFolder()), fs::path(home.path()) / c.expected);
    }
    // An absolute entry elsewhere, read from the configuration folder the desktop names.
    DesktopHome home;
    // The file goes into conf and not into .config, so the expected answer can come only through
    // XDG_CONFIG_HOME. The space in the path must survive the reading.
    home.writeUserDirs("XDG_PICTURES_DIR=\"/srv/shared pictures\"\n", "conf");
    ::setenv("XDG_CONFIG_HOME", (fs::path(home.path()) / "conf").c_str(), 1);
    EXPECT_EQ(QMBRPictureSaver::picturesFolder(), "/srv/shared pictures");
}

TEST(PictureSaver, NeverReplacesAFileAndRefusesWhatIsNoPicture) {
    DesktopHome home;
    const fs::path folder = fs::path(home.path()) / "Pictures";
    // The address ends in .png but the bytes are HTML: the content decides, not the name.
    EXPECT_FALSE(QMBRPictureSaver::save("<html>not found</html>", "http://a.example/x.png", folder.string()));
    EXPECT_FALSE(fs::exists(folder / "x.png"));

    const std::string png = pngBytes();
    // Made by the user earlier: must survive untouched.
    fs::create_directories(folder);
    // Takes the name that the next save would choose first, which forces the numbering to start at
    // 2.
    std::ofstream(folder / "abc.png") << "the user's own";
    // The part after the colon is a size and does not reach the file name, so abc:iphone becomes
    // abc. The address has no extension, yet the file gets .png.
    const auto first = QMBRPictureSaver::save(png, "http://yfrog.example/abc:iphone", folder.string());
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::path(*first), folder / "abc-2.png");
    // The same save once more finds abc.png and abc-2.png both taken and goes on to 3.
    const auto second = QMBRPictureSaver::save(png, "http://yfrog.example/abc:iphone", folder.string());
    ASSERT_TRUE(second);
    EXPECT_EQ(fs::path(*second), folder / "abc-3.png");
    EXPECT_EQ(readAll(folder / "abc.png"), "the user's own");
    EXPECT_EQ(readAll(*first), png);

    // A name with nothing usable in it still gets one.
    const auto unnamed = QMBRPictureSaver::save(png, "http://a.example/?q=1", folder.string());
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(fs::path(*unnamed).filename(), "picture.png");
}

class SaveToLibrary : public BrowserTest {};

// Saves twice from the same page, first an address that answers 404 and then a real picture, so
// that the final count of files also covers the failed attempt.
TEST_F(SaveToLibrary, KeepsTheFullPictureThePageNamesInThePicturesFolder) {
    // Declared first and therefore destroyed last: the environment and the folder stay in place
    // until the page and the server are gone.
    DesktopHome desktop;
    corvana::testing::FakeServer server;
    server.route("GET", "/full/abc.png", corvana::testing::Reply::text(200, pngBytes(), "image/png"));
    server.route("GET", "/missing.png", corvana::testing::Reply::text(404, "gone"));

    auto page = QMBRImageViewController::init();
    page->setUrl("http://yfrog.com/abc");
    page->setMessage("http://yfrog.com/abc");
    auto pageNav = kit::NavigationController::initWithRootViewController(page);
    root->presentViewController(pageNav, false);
    clock.advance(0.5);
    auto& engine = *kit::RecordingWebEngine::of(*page->webView());
    const fs::path folder = fs::path(desktop.path()) / "Pictures";

    // The page is asked by script for the address of its full picture, and this sets the answer it
    // will give.
    engine.setScriptResult(server.url("/missing.png"));
    page->hideButtonPushed();
    clock.advance(0.5);
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save to library"));
    // This save is not expected to make a file, so the wait is for its request to reach the
    // server.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 20));
    EXPECT_EQ(engine.calls().back().text, "document.getElementById('imageToDownload').src");

    engine.setScriptResult(server.url("/full/abc.png"));
    page->hideButtonPushed();
    clock.advance(0.5);
    ASSERT_TRUE(kit::testing::chooseAlertAction(*window, "Save to library"));
    // The download runs over a real connection, so the main run loop is turned until the file
    // appears; the virtual clock would not bring it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return fs::exists(folder / "abc.png"); }, 20));
    EXPECT_EQ(readAll(folder / "abc.png"), pngBytes());
    // The page that was not found left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Takes the page down while the server and the temporary folder still exist.
    root->dismissViewControllerAnimated(false);
    clock.advance(0.5);
}

}  // namespace picture_saver_test
