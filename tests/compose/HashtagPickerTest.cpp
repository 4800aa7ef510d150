// The recent-hashtags picker over the compose screen: its search bar narrows the list as the user
// types, a pick lands in the tweet, and Cancel leaves everything as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "compose/QMBRHashtagViewController.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/graphics/CairoContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "model/QMBRColors.h"
#include "model/QMBRDatabase.h"
#include "services/CorvanaScreenFactory.h"
#include "tests/net/QMBRTwitterClientTestSupport.h"

using namespace corvana::testing;

namespace {

// Drives the hashtag picker through the real compose screen instead of building it alone. SetUp
// stores four tags, openPicker shows a composer with the given text and opens the picker from its
// More menu, and rows reads the table back as plain strings. The tests then type into the search
// field, tap a row or Cancel, and look at the composer's text and the stored tags. Tags come back
// newest first, so the expected lists run opposite to the order in which SetUp adds them. The
// palette and the shared post outlive a test, so TearDown puts them back.
class HashtagPickerTest : public TwitterClientTest {
protected:
    void SetUp() override {
        TwitterClientTest::SetUp();
        ASSERT_TRUE(QMBRDatabase::runLaunchChecks(std::nullopt));
        kit::UserDefaults::standardUserDefaults().setInteger(1, "accountId");
        CorvanaScreenFactory::reset();
        auto store = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
        // Tags are added without the # sign, which the table puts on when it shows them. The mixed
        // case of FOOD and Info is there for the search test, where "fo" has to match both.
        for (const char* t : {"football", "FOOD", "tea", "Info"}) store->addHashTag(t);
    }
    // The picture test leaves the dark palette, number 8, in place when it ends or stops early, so
    // the theme key is removed and palette 7 is set up again here. The base class is taken down
    // last, the reverse of SetUp.
    void TearDown() override {
        QMBRTweetPostViewController::dismiss();
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
        CorvanaScreenFactory::reset();
        kit::UserDefaults::standardUserDefaults().removeObjectForKey("uiThemeUse");
        QMBRColors::instance().setupColors(7);
        TwitterClientTest::TearDown();
    }
    // The composer with some text, and the picker opened from its More menu.
    std::shared_ptr<QMBRHashtagViewController> openPicker(const std::string& text) {
        // A second call in the same test replaces the window and the composer of the first, as
        // happens in the light and dark loop.
        window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        screen = QMBRTweetPostViewController::current();
        // An ASSERT cannot be used in a function that returns a value, so a step that fails gives
        // nullptr and the caller asserts on the result.
        if (!screen) return nullptr;
        kit::testing::type(*screen->textView(), text);
        screen->moreButtonPushed();
        if (!kit::testing::chooseAlertAction(*window, "Hashtags")) return nullptr;
        kit::RunLoop::main().runUntilIdle();
        return std::dynamic_pointer_cast<QMBRHashtagViewController>(screen->presentedViewController());
    }
    static std::vector<std::string> rows(QMBRHashtagViewController& picker) {
        std::vector<std::string> out;
        auto table = picker.tableView();
        for (int64_t r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto cell = table->cellForRowAtIndexPath({0, r});
            // A row without a cell leaves a marker in its place, so the comparison fails with a
            // readable list and the later rows keep their positions.
            out.push_back(cell ? cell->textLabel()->text() : "<no cell>");
        }
        return out;
    }

    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<QMBRTweetPostViewController> screen;
};

TEST_F(HashtagPickerTest, TypingInTheSearchBarNarrowsTheListUnderARowForTheKeyword) {
    auto picker = openPicker("Lunch ");
    ASSERT_TRUE(picker);
    auto field = picker->searchField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder(), "Recent hashtags");
    EXPECT_TRUE(field->isFirstResponder()) << "the keyboard is up as soon as the picker shows";
    EXPECT_EQ(rows(*picker), (std::vector<std::string>{"#Info", "#tea", "#FOOD", "#football"}));
    EXPECT_TRUE(kit::testing::findLabel(*picker->view(), "Swipe to delete a hash tag"));

    ASSERT_TRUE(kit::testing::type(*field, "fo"));
    EXPECT_EQ(picker->keyword(), "fo");
    // "#Info" matches through its last two letters and "#FOOD" through its first two, while "#tea"
    // drops out. The matches keep their newest-first order.
    EXPECT_EQ(rows(*picker), (std::vector<std::string>{"#fo", "#Info", "#FOOD", "#football"}))
        << "any letter case, anywhere in the tag, under the keyword's own row";
    // Typing adds to what the field already holds, so the keyword is now "foot" and leaves
    // "#football" as the one match.
    ASSERT_TRUE(kit::testing::type(*field, "ot"));
    EXPECT_EQ(rows(*picker), (std::vector<std::string>{"#foot", "#football"}));
    // Four deletions, one for each letter of "foot".
    for (int i = 0; i < 4; ++i) field->deleteBackward();
    EXPECT_EQ(rows(*picker), (std::vector<std::string>{"#Info", "#tea", "#FOOD", "#football"}))
        << "an emptied bar shows every tag again, without a keyword row";

    // Tapping the keyword row stores it and puts it in the tweet at the cursor.
    ASSERT_TRUE(kit::testing::type(*field, "picnic"));
    auto table = picker->tableView();
    // No stored tag contains "picnic", so row 0 is the keyword's own row and the tap picks a tag
    // that was not in the list before.
    ASSERT_TRUE(kit::testing::tap(*table->cellForRowAtIndexPath({0, 0})));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(screen->textView()->text(), "Lunch #picnic");
    // The tweet receives "#picnic" but the store holds the bare word, and as the newest tag it
    // stands first.
    EXPECT_EQ(picker->getRecentHashTags().front(), "picnic");
}

TEST_F(HashtagPickerTest, CancelClosesThePickerWithoutAPickOrAStoredKeyword) {
    auto picker = openPicker("Dinner");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(kit::testing::type(*picker->searchField(), "brunch"));
    auto cancel = picker->cancelButton();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->currentTitle(), "Cancel");
    ASSERT_TRUE(kit::testing::tap(*cancel));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(screen->textView()->text(), "Dinner");
    // "brunch" was typed but not picked, so the stored list is still the four tags from SetUp.
    EXPECT_EQ(picker->getRecentHashTags(), (std::vector<std::string>{"Info", "tea", "FOOD", "football"}));
}

// Pictures of the picker with a keyword typed, in the light and the dark palette, kept for people
// to look at; the tags stay readable on the dark list and the keyword row stands apart.
TEST_F(HashtagPickerTest, PickerInLightAndDark) {
    const char* dir = std::getenv("CORVANA_SCREENSHOTS");
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto& [theme, label] : {std::pair{7, "light"}, std::pair{8, "dark"}}) {
        SCOPED_TRACE(label);
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiThemeUse");
        QMBRColors::instance().setupColors(theme);
        // Each palette starts from a fresh shared post, dropped before openPicker builds the next
        // composer.
        QMBRTwitterPost::resetSharedInstance();
        auto picker = openPicker("Lunch ");
        ASSERT_TRUE(picker);
        ASSERT_TRUE(kit::testing::type(*picker->searchField(), "fo"));
        // Typing has changed the table, so the layout is brought up to date before the window is
        // drawn.
        window->layoutIfNeeded();
        kit::CairoContext ctx(window->frame().width(), window->frame().height());
        window->display(ctx);
        const auto file = folder / (std::string("compose-hashtags-") + label + ".png");
        EXPECT_TRUE(ctx.writePNG(file.string())) << file;
        auto table = picker->tableView();
        auto keywordRow = table->cellForRowAtIndexPath({0, 0})->textLabel();
        // With "fo" typed, row 0 is the keyword and row 1 is "#Info", the newest match, so the two
        // labels compared are one of each kind.
        auto tagRow = table->cellForRowAtIndexPath({0, 1})->textLabel();
        EXPECT_FALSE(tagRow->textColor().looksLike(keywordRow->textColor()));
        if (theme == 8) {
            EXPECT_FALSE(tagRow->textColor().looksLike(kit::Color::blackColor()));
        }
        // Closes this round's composer and lets the run loop finish with it before the next round
        // makes its own.
        QMBRTweetPostViewController::dismiss();
        kit::RunLoop::main().runUntilIdle();
    }
}

}  // namespace
