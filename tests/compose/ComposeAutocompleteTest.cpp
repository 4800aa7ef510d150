// The compose autocomplete: its states under each kind of edit, the two matching rules, the
// candidate bar and completing the typed word.
#include <gtest/gtest.h>

#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "kit/ui/ImageView.h"
#include "model/QMBRColors.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "tests/support/TempHome.h"

using corvana::testing::TempHome;

namespace {

// The display name falls back to the screen name, so a user made with one argument can match a
// search by that one string alone; a test that wants a match through the display name must pass
// it.
std::shared_ptr<QMBRUser> user(const std::string& screenName, const std::string& name = {}) {
    auto u = QMBRUser::init();
    u->setScreen_name(screenName);
    u->setName(name.empty() ? screenName : name);
    return u;
}

// Reduces users to screen names in their given order, so comparisons check both who is listed and
// in which sequence.
std::vector<std::string> names(const std::vector<std::shared_ptr<QMBRUser>>& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u->screen_name());
    return out;
}

class AutocompleteTest : public ::testing::Test {
protected:
    // The text view must exist before the autocomplete is made from it, and the toolbar is handed
    // over afterwards as the view that the candidate bar goes into.
    void SetUp() override {
        window = kit::Window::make(kit::Rect(0, 0, 540, 300));
        textView = kit::TextView::make(kit::Rect(0, 50, 400, 200));
        toolbar = kit::View::make(kit::Rect(0, 0, 540, 44));
        window->addSubview(textView);
        window->addSubview(toolbar);
        window->makeKeyAndVisible();
        ac = QMBRComposeAutocomplete::make(textView);
        ac->setToolbar(toolbar);
        // The callback reads the member when it is called, not here, so a test can still switch
        // newDM on after the set-up has run.
        ac->setIsNewDirectMessage([this] { return newDM; });
    }
    // Picking a candidate writes to the shared post, so that is reset here; otherwise the text of
    // one test would be there for the next.
    void TearDown() override {
        window.reset();
        QMBRTwitterPost::resetSharedInstance();
    }
    // Reports each replacement to the autocomplete as the text view would, with an empty string
    // meaning a deletion. The text view's own text and selection stay as they are, so a test that
    // goes on to tap a candidate has to set both itself.
    void edits(std::initializer_list<const char*> replacements) {
        for (const char* t : replacements) ac->textViewShouldChangeTextInRangeReplacementText(t);
    }
    // The "@name" / "#tag" labels the bar shows, left to right.
    std::vector<std::string> barLabels() {
        // Gives an empty list when there is no bar, so a comparison then fails with readable
        // output instead of dereferencing null.
        std::vector<std::string> out;
        if (!ac->autoCompeteView()) return out;
        for (const auto& label : kit::testing::allLabels(*ac->autoCompeteView())) out.push_back(label->text());
        return out;
    }

    TempHome home;
    bool newDM = false;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::TextView> textView;
    std::shared_ptr<kit::View> toolbar;
    std::shared_ptr<QMBRComposeAutocomplete> ac;
};

TEST_F(AutocompleteTest, EditsMoveBetweenTheThreeStates) {
    enum State { Off, Users, Tags };
    struct Case {
        std::vector<const char*> edits;
        State state;
        // No value means that no search is running, while an empty string means that a marker was
        // typed with nothing after it yet.
        std::optional<std::string> search;
    };
    // A deletion takes one character off the search: "@", "ja" and a deletion leave "j". Taking
    // away the last searched character switches the mode off, yet a deletion straight after the
    // marker leaves it on with an empty search.
    const std::vector<Case> cases{
        {{"@"}, Users, ""},
        {{"@", "j"}, Users, "j"},
        {{"@", "j", ""}, Off, std::nullopt},        // deleting the only searched character
        {{"@", ""}, Users, ""},                      // deleting the "@" itself right after it
        {{"@", "ja", ""}, Users, "j"},
        {{"@", "jab"}, Users, "jab"},                // a paste adds all of it
        {{"@", "a b"}, Users, "a b"},                // only a lone ending character ends
        {{"@", "j", "\n"}, Users, "j\n"},            // a line break does not end
        {{"@", "j", "@"}, Users, ""},                // a new "@" starts over
        {{"@", "j", "#"}, Tags, ""},
        {{"#", "x", ","}, Off, std::nullopt},
        {{"@", "j", " "}, Off, std::nullopt},
        {{"@", "j", ";"}, Off, std::nullopt},
        {{"x", "y"}, Off, std::nullopt},
    };
    for (const auto& c : cases) {
        // One autocomplete runs through all the rows, so each has to start from the off state and
        // not from what the row before left behind.
        ac->removeAc();
        for (const char* t : c.edits) ac->textViewShouldChangeTextInRangeReplacementText(t);
        // Brackets around each edit keep deletions visible in a failure message: "@", "j" and a
        // deletion print as [@][j][].
        std::string label;
        for (const char* t : c.edits) label += std::string("[") + t + "]";
        // Both flags are checked for every row, which also proves that the user and tag modes
        // exclude each other and that both are off in the Off state.
        EXPECT_EQ(ac->acEnable(), c.state == Users) << label;
        EXPECT_EQ(ac->acHashEnable(), c.state == Tags) << label;
        EXPECT_EQ(ac->acSearch(), c.search) << label;
    }
}

TEST_F(AutocompleteTest, InANewDirectMessageTheMarkersArePlainCharacters) {
    newDM = true;
    edits({"@", "j", "#"});
    EXPECT_FALSE(ac->acEnable());
    EXPECT_FALSE(ac->acHashEnable());
    EXPECT_FALSE(ac->autoCompeteView());
}

TEST_F(AutocompleteTest, EmptyPoolShowsTheReloadBarWhichAsksForContacts) {
    int asked = 0;
    // The lambda counts posts of the refresh request, so the test sees the bar asking for contacts
    // without anything having to load them.
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRComposeAutocomplete::kRefreshFollowing, [&](const kit::Notification&) { ++asked; });
    edits({"@"});
    ASSERT_TRUE(ac->autoCompeteView());
    EXPECT_EQ(ac->autoCompeteView()->superview(), toolbar);
    EXPECT_EQ(barLabels(), (std::vector<std::string>{QMBRComposeAutocomplete::kReloadText}));
    auto reload = kit::testing::findLabel(*ac->autoCompeteView(), QMBRComposeAutocomplete::kReloadText);
    ASSERT_TRUE(reload);
    // The label is just the caption; the tap goes to its superview, which is the button.
    ASSERT_TRUE(kit::testing::tap(*reload->superview()));
    EXPECT_EQ(asked, 1);
}

// The strip's ground is the dark or the light texture by theme, laid from the content's origin so
// it travels with the candidates: a pixel of the strip scrolled by d is the tile's pixel d further on.
TEST_F(AutocompleteTest, BarGroundIsTheThemesTextureAndScrollsWithTheContent) {
    const std::pair<QMBRColors::Theme, const char*> cases[] = {{QMBRColors::Light, "acbg_lite.png"},
                                                               {QMBRColors::Dark, "acbg.png"},
                                                               {QMBRColors::Dusk, "acbg.png"},
                                                               {QMBRColors::PitchBlack, "acbg.png"}};
    for (const auto& [theme, image] : cases) {
        QMBRColors::instance().setupColors(theme);
        // Starts over after the theme change, so the edit that follows sets up the bar with the
        // new theme in force.
        ac->removeAc();
        edits({"@"});
        auto bar = ac->autoCompeteView();
        ASSERT_TRUE(bar);
        const auto tile = kit::imageNamed(image);
        ASSERT_TRUE(tile) << image;
        EXPECT_EQ(bar->patternImage(), tile) << image;

        const double offset = 61;  // not a whole number of tiles
        // Content of 2000 is far wider than the 540 toolbar, which leaves room to scroll by the
        // offset however little the reload bar itself holds.
        bar->setContentSize(kit::Size(2000, bar->bounds().height()));
        bar->setContentOffset(kit::Point(offset, 0));
        kit::CairoContext ctx(bar->bounds().width(), bar->bounds().height());
        bar->display(ctx);
        const auto drawn = ctx.makeImage();
        // The bottom row: below every candidate button (they are 40 high, the strip 44).
        const int y = int(bar->bounds().height()) - 1;
        const int tileW = tile->pixelWidth(), tileH = tile->pixelHeight();
        // The offset is added across and not down, because the strip scrolls sideways. With a tile
        // 50 pixels wide, the drawn column 0 at offset 61 would have to equal tile column 11.
        for (int x = 0; x < drawn->pixelWidth(); ++x)
            ASSERT_EQ(drawn->pixelAt(x, y), tile->pixelAt((x + int(offset)) % tileW, y % tileH)) << image << " x " << x;
    }
    // The colours are a shared instance, which would otherwise carry the last theme of the table
    // into later tests.
    QMBRColors::resetInstance();
}

TEST_F(AutocompleteTest, BarListsMatchesAndKeepsThemWhenNothingMatches) {
    // The second "jack" differs in display name alone. Duplicates are judged by screen name: the
    // first one stays, in its place, and the later one is dropped.
    ac->setUsers({user("jack"), user("jane"), user("bob"), user("jack", "Second Jack")});
    EXPECT_EQ(names(ac->users()), (std::vector<std::string>{"jack", "jane", "bob"}));
    edits({"@", "j"});
    EXPECT_EQ(barLabels(), (std::vector<std::string>{"@jack", "@jane", "Find User..."}));
    // A left margin of 22, two candidates of 150 each and the "Find User..." button of 150 make
    // 472.
    EXPECT_EQ(ac->autoCompeteView()->contentSize(), kit::Size(22 + 150 * 2 + 150, 40));
    // The search is now "jq", which matches nobody: the filtered list becomes empty, but the bar
    // goes on showing the result for "j".
    edits({"q"});
    EXPECT_TRUE(ac->filteredUsers().empty());
    EXPECT_EQ(barLabels(), (std::vector<std::string>{"@jack", "@jane", "Find User..."}));
}

// The bar keeps its buttons from one edit to the next: each must show, and pick, the candidate of
// its place now, not the one it was made for.
TEST_F(AutocompleteTest, BarFollowsEveryEditAndEachButtonPicksWhomItShowsNow) {
    struct Step {
        const char* edit;
        std::vector<std::string> labels;
    };
    // After the marker the searches run "j", "ja", "j" and "ji", so the list shrinks, grows again
    // and finally puts another user in first place.
    const std::vector<Step> steps{
        {"@", {QMBRComposeAutocomplete::kReloadText}},
        {"j", {"@jack", "@jane", "@jill", "Find User..."}},
        {"a", {"@jack", "@jane", "Find User..."}},
        {"", {"@jack", "@jane", "@jill", "Find User..."}},
        {"i", {"@jill", "Find User..."}},
    };
    edits({"@"});  // no users yet: the reload bar, whose buttons the user bar must replace
    EXPECT_EQ(barLabels(), steps[0].labels);
    ac->setUsers({user("jack"), user("jane"), user("jill"), user("bob")});
    // Step 0 was checked above while the pool was still empty, so the loop starts with the first
    // edit made after the users were set.
    for (size_t i = 1; i < steps.size(); ++i) {
        edits({steps[i].edit});
        EXPECT_EQ(barLabels(), steps[i].labels) << "after [" << steps[i].edit << "]";
        // The last label is "Find User...", so the rest are candidates. Three of them put that
        // button at 472 and make the content 622 wide.
        const double n = double(steps[i].labels.size() - 1);
        EXPECT_EQ(ac->autoCompeteView()->contentSize(), kit::Size(22 + 150 * n + 150, 40));
        auto find = kit::testing::findLabel(*ac->autoCompeteView(), "Find User...");
        ASSERT_TRUE(find);
        EXPECT_EQ(find->superview()->frame().origin.x, 22 + 150 * n);
    }
    // The first place first showed jack; it now shows and picks jill, by its button and its avatar.
    textView->setText("@ji");
    // The pick replaces the word before the cursor, so the cursor has to stand right after "@ji".
    textView->setSelectedRange({3, 0});
    auto jill = kit::testing::findLabel(*ac->autoCompeteView(), "@jill");
    ASSERT_TRUE(jill);
    EXPECT_EQ(jill->superview()->accessibilityLabel(), "jill");
    EXPECT_EQ(jill->superview()->frame().origin.x, 22);
    ASSERT_TRUE(kit::testing::tap(*jill->superview()));
    EXPECT_EQ(textView->text(), "@jill ");

    edits({"#"});
    // The tags arrive after the marker was typed; the next edit filters them. Unlike the user bar,
    // the tag bar has no "Find User..." entry at its end.
    ac->setHash({"swift", "sweden", "rust"});
    edits({"s"});
    EXPECT_EQ(barLabels(), (std::vector<std::string>{"#swift", "#sweden"}));
    // "sw" still fits both tags and "swe" leaves just sweden, which moves from the second place to
    // the first.
    edits({"w", "e"});
    EXPECT_EQ(barLabels(), (std::vector<std::string>{"#sweden"}));
    textView->setText("#swe");
    textView->setSelectedRange({4, 0});
    auto sweden = kit::testing::findLabel(*ac->autoCompeteView(), "#sweden");
    ASSERT_TRUE(sweden);
    ASSERT_TRUE(kit::testing::tap(*sweden->superview()));
    EXPECT_EQ(textView->text(), "#sweden ");
}

TEST_F(AutocompleteTest, AvatarsShowWhenTheyArriveAndFollowTheirUser) {
    auto withAvatar = [](const std::string& name, const std::string& url) {
        auto u = user(name);
        u->setProfile_image_url(url);
        return u;
    };
    // The repository is shared, so it is emptied first; neither address may have an image yet.
    QMBRIconRepository::resetInstance();
    const std::string cached = "http://127.0.0.1:9/cached.png", later = "http://127.0.0.1:9/later.png";
    auto cachedImage = kit::Image::blank(4, 4);
    // This image is stored before any bar exists, so amy's avatar has to show at once, without a
    // notification.
    QMBRIconRepository::instance().iconContainerForURL(cached)->setIconImage(cachedImage);
    ac->setUsers({withAvatar("ann", later), withAvatar("amy", cached)});
    // Goes from the candidate's label up to its button and takes the image of the first image view
    // in there. The result is null if the user isn't shown or the button has no image view.
    auto avatarOf = [&](const std::string& name) -> std::shared_ptr<kit::Image> {
        auto label = kit::testing::findLabel(*ac->autoCompeteView(), "@" + name);
        if (!label) return nullptr;
        for (const auto& v : label->superview()->subviews()) {
            if (auto iv = std::dynamic_pointer_cast<kit::ImageView>(v)) return iv->image();
        }
        return nullptr;
    };
    edits({"@", "a"});
    EXPECT_EQ(avatarOf("amy"), cachedImage);
    // Asks merely that ann doesn't borrow amy's image; what stands there until her own arrives is
    // left open.
    EXPECT_NE(avatarOf("ann"), cachedImage);
    edits({"m"});  // amy moves to the first place, which showed ann
    EXPECT_EQ(avatarOf("amy"), cachedImage);

    // The deletion brings the search back to "a", so ann returns to the first place, whose button
    // was showing amy a moment ago.
    edits({""});
    auto arrived = QMBRIconRepository::instance().iconContainerForURL(later);
    auto laterImage = kit::Image::blank(4, 4);
    // The image goes into the container before the post, because the notification carries the
    // container and its observers look there. No edit follows, so the notification alone has to
    // update the visible avatar.
    arrived->setIconImage(laterImage);
    kit::NotificationCenter::defaultCenter().post(QMBRIconRepository::kIconFetchNotification, kit::Value::object(arrived));
    EXPECT_EQ(avatarOf("ann"), laterImage);
    EXPECT_EQ(avatarOf("amy"), cachedImage);
    QMBRIconRepository::resetInstance();
}

TEST_F(AutocompleteTest, FuzzyAndPrefixMatching) {
    // The pool order matters, since results keep it: "zed_1" comes before "ALF" although it
    // matches through its display name.
    ac->setUsers({user("abc"), user("a_b"), user("AxxB"), user("cab"), user("a-b"), user("zed_1", "Ålice"),
                  user("ALF", "Alfred"), user("al", "Alfred"), user("a(x")});
    struct Case {
        bool fuzzy;
        std::string search;
        std::vector<std::string> expected;
    };
    // Fuzzy "ab" lets letters or an underscore stand between the typed characters but not a
    // hyphen, and the name must start with the first one, which rules out "cab". The prefix rule
    // tries screen name and display name and ignores case and accents on both sides: "ålí" finds
    // "Ålice", and "alf" finds "al" through "Alfred".
    const std::vector<Case> cases{
        {true, "ab", {"abc", "a_b", "AxxB"}},
        {true, "a(", {"a(x"}},  // not a valid pattern: the prefix rule
        {false, "al", {"zed_1", "ALF", "al"}},
        {false, "alf", {"ALF", "al"}},
        {false, "ålí", {"zed_1"}},
        {false, "abcd", {}},
    };
    for (const auto& c : cases) {
        // The matching rule is a stored user default, so it has to be set before the filter runs.
        kit::UserDefaults::standardUserDefaults().setBool(c.fuzzy, "fuzzyMatching");
        ac->filterContentForUser(c.search);
        EXPECT_EQ(names(ac->filteredUsers()), c.expected) << c.search << (c.fuzzy ? " fuzzy" : "");
    }
    ac->setHash({"Swift", "sweden", "sw", "Éte"});
    // "sw" is shorter than the search and so cannot start with it, while "Swift" differs at the
    // third letter.
    ac->filterContentForHash("sWe");
    EXPECT_EQ(ac->filteredHash(), (std::vector<std::string>{"sweden"}));
    ac->filterContentForHash("ete");
    EXPECT_EQ(ac->filteredHash(), (std::vector<std::string>{"Éte"}));
}

TEST_F(AutocompleteTest, PickingReplacesTheTypedWordOrInsertsAtTheCursor) {
    struct Case {
        std::string text;
        // Location and length count UTF-16 units, not bytes: "☺ #sw" has its end at 5, although
        // the symbol takes three bytes in UTF-8.
        kit::utf16::Range cursor;
        char marker;
        std::string word;
        std::string expected;
        size_t cursorAfter;
    };
    // In "hi @ja" the word starts at the marker, position 3, and "@jack " is six units long, so
    // the cursor lands on 9. The added space comes in even where one follows already, hence the
    // two spaces before "there".
    const std::vector<Case> cases{
        {"hi @ja", {6, 0}, '@', "jack", "hi @jack ", 9},
        {"hi @ja there", {6, 0}, '@', "jack", "hi @jack  there", 9},
        {"hi ", {3, 0}, '@', "jack", "hi @jack ", 9},
        {"hi XY", {3, 2}, '@', "jack", "hi @jack ", 9},   // no "@" before: the selection is replaced
        {"☺ #sw", {5, 0}, '#', "swift", "☺ #swift ", 9},
    };
    for (const auto& c : cases) {
        auto done = QMBRComposeAutocomplete::complete(c.text, c.cursor, c.marker, c.word);
        EXPECT_EQ(done.text, c.expected) << c.text;
        EXPECT_EQ(done.cursor.location, c.cursorAfter) << c.text;
    }

    ac->setUsers({user("jack")});
    textView->setText("hi @ja");
    textView->setSelectedRange({6, 0});
    // These edits give the search "ja" and bring up the bar; the text set above is what the pick
    // will change.
    edits({"@", "ja"});
    auto button = kit::testing::findLabel(*ac->autoCompeteView(), "@jack");
    ASSERT_TRUE(button);
    ASSERT_TRUE(kit::testing::tap(*button->superview()));
    EXPECT_EQ(textView->text(), "hi @jack ");
    // One tap has to update the text view and the shared post alike, then end the mode and take
    // the bar away.
    EXPECT_EQ(QMBRTwitterPost::shardInstance()->text(), "hi @jack ");
    EXPECT_FALSE(ac->acEnable());
    EXPECT_FALSE(ac->autoCompeteView());
}

}  // namespace
