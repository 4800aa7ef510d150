// The side-bar container: sections by index, the child screens' life cycle, the column's entries
// (titles, icons, glow, badges) and the window-size announcements.
#include "app/VRSideBarController.h"
#include "services/VRSideBarItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/graphics/TextFrame.h"
#include "kit/system/DeviceInfo.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRConfiguration.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "tests/kit/UITestSupport.h"

namespace {

using Log = std::vector<std::string>;

// A section screen that writes its life cycle into a shared log.
class SectionScreen : public kit::ViewController {
public:
    // The title is taken from m_name because `name` has already been moved from when the body
    // runs.
    SectionScreen(std::string name, Log* log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }
    static std::shared_ptr<SectionScreen> make(std::string name, Log* log) {
        return std::make_shared<SectionScreen>(std::move(name), log);
    }
    // The four overrides only write to the log and do not call the base class. The screen's name
    // leads each entry, so one log shows how the calls of two screens interleave.
    void viewWillAppear(bool) override { m_log->push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
    // Borrowed, not owned. All screens of a test point to the fixture's one log, which must exist
    // whenever a life cycle call arrives.
    Log* m_log;
};

// Refuses the section whose title equals `refused` and accepts the others. Each question is
// recorded before it is answered, so `asked` also lists the refused titles while `selected` holds
// only what the container reported as chosen.
class VetoDelegate : public VRSideBarControllerDelegate {
public:
    bool sideBarControllerShouldSelectViewController(VRSideBarController&, kit::ViewController& c) override {
        asked.push_back(c.title());
        return c.title() != refused;
    }
    void sideBarControllerDidSelectViewController(VRSideBarController&, kit::ViewController& c) override {
        selected.push_back(c.title());
    }
    std::string refused;
    std::vector<std::string> asked, selected;
};

class VRSideBarControllerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The size source is stored outside the fixture, so it captures the window weakly: it does
        // not prolong the window's life and reports a zero size once the window is gone.
        std::weak_ptr<kit::Window> weak = window;
        QMBRConfiguration::setWindowSizeSource([weak] {
            auto w = weak.lock();
            return w ? w->bounds().size : kit::Size{};
        });
        bar = VRSideBarController::init();
        ASSERT_TRUE(bar);
    }
    void TearDown() override {
        // The container is released first, while the size source and the window it was built with
        // are still there. The source is then cleared so that it does not carry over into another
        // test.
        bar.reset();
        QMBRConfiguration::setWindowSizeSource(nullptr);
        UITest::TearDown();
    }
    // Three sections, shown in the window.
    void showSections() {
        for (const char* name : {"Home", "Mentions", "Messages"}) screens.push_back(SectionScreen::make(name, &log));
        bar->setViewControllers({screens.begin(), screens.end()});
        show(bar);
        window->layoutIfNeeded();
        // Installing and showing the sections selects Home and logs its two appear calls. Dropping
        // them here lets each test start with Home selected and an empty log.
        log.clear();
    }
    // Layout comes first so that a pending refresh reaches the rows before the lookup. The result
    // is null if there is no such cell, or if it is of another type.
    std::shared_ptr<VRSideBarCell> cellAt(int64_t row) {
        bar->view()->layoutIfNeeded();
        return std::dynamic_pointer_cast<VRSideBarCell>(bar->sideBarView()->cellForRowAtIndexPath({0, row}));
    }
    // Only the width varies; the height stays at 768. The layout pass is what lets the container
    // notice its new size.
    void resizeWindow(double width) {
        window->setFrame(kit::Rect(0, 0, width, 768));
        window->layoutIfNeeded();
    }

    std::shared_ptr<VRSideBarController> bar;
    std::vector<std::shared_ptr<kit::ViewController>> screens;
    Log log;
};

TEST_F(VRSideBarControllerTest, BuildsColumnBorderAndContainerAtTheirPlaces) {
    showSections();
    // The numbers belong together: the border covers x 83 to 103 and the container starts at 84,
    // which leaves one point of the border visible. The container takes the rest of the width, 84
    // + 940 = 1024.
    EXPECT_EQ(bar->sideBarView()->frame(), kit::Rect(0, 0, 90, 768));
    EXPECT_EQ(bar->borderView()->frame(), kit::Rect(83, 0, 20, 768));
    EXPECT_EQ(bar->containerView()->frame(), kit::Rect(84, 0, 940, 768));
    EXPECT_TRUE(bar->containerView()->clipsToBounds());
    EXPECT_EQ(bar->sideBarView()->rowHeight(), 84);
    EXPECT_EQ(bar->sideBarView()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(bar->inTransition());
    // The container lies above the border, so only the border's rim shows.
    const auto& subs = bar->view()->subviews();
    // Gives a view's place in the subview list, where later views are drawn above earlier ones.
    auto pos = [&](const std::shared_ptr<kit::View>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    EXPECT_LT(pos(bar->borderView()), pos(bar->containerView()));
}

TEST_F(VRSideBarControllerTest, RefusesDevicesOtherThanThePad) {
    // SetUp has already built a container under the default model, so only this second init sees
    // the changed one.
    kit::DeviceInfo::current().setModel("iPhone");
    EXPECT_EQ(VRSideBarController::init(), nullptr);
}

TEST_F(VRSideBarControllerTest, FirstInstallSelectsTheFirstSectionAndShowsItAlone) {
    for (const char* name : {"Home", "Mentions"}) screens.push_back(SectionScreen::make(name, &log));
    bar->setViewControllers({screens.begin(), screens.end()});
    show(bar);
    window->layoutIfNeeded();
    EXPECT_EQ(bar->selectedViewController(), screens[0]);
    EXPECT_EQ(bar->selectedIndex(), 0u);
    EXPECT_EQ(log, (Log{"Home.willAppear", "Home.didAppear"}));
    EXPECT_EQ(screens[0]->view()->superview(), bar->containerView());
    EXPECT_EQ(screens[0]->view()->frame(), kit::Rect(0, 0, 940, 768));
    // Installing makes both screens children of the container, but only the selected one has its
    // view loaded. The other waits until it is first shown.
    EXPECT_FALSE(screens[1]->isViewLoaded());
    for (auto& s : screens) EXPECT_EQ(s->parentViewController(), bar);
}

TEST_F(VRSideBarControllerTest, TappingAnotherRowSwapsTheScreenWithLifeCycleCalls) {
    showSections();
    auto row = cellAt(2);
    ASSERT_TRUE(row);
    ASSERT_TRUE(kit::testing::tap(*row));
    EXPECT_EQ(bar->selectedIndex(), 2u);
    // The two "will" calls come before the two "did" calls, with the leaving screen first in each
    // pair.
    EXPECT_EQ(log, (Log{"Home.willDisappear", "Messages.willAppear", "Home.didDisappear", "Messages.didAppear"}));
    EXPECT_EQ(screens[0]->view()->superview(), nullptr);
    EXPECT_EQ(screens[2]->view()->superview(), bar->containerView());
    // The new screen's frame is compared only after a layout pass, which fits it to the container.
    window->layoutIfNeeded();
    EXPECT_EQ(screens[2]->view()->frame(), bar->containerView()->bounds());
    // The column marks the new selection.
    EXPECT_TRUE(cellAt(2)->isActive());
    EXPECT_FALSE(cellAt(0)->isActive());
}

TEST_F(VRSideBarControllerTest, SelectingByIndexAndKeyCommands) {
    showSections();
    bar->setSelectedIndex(1);
    EXPECT_EQ(bar->selectedViewController(), screens[1]);
    bar->setSelectedIndex(1);  // already selected: no calls
    bar->setSelectedIndex(7);  // no such section
    EXPECT_EQ(bar->selectedViewController(), screens[1]);
    // Only the first of the three selections leaves a trace here: selecting the current index
    // again, or an index past the end, neither moves the selection nor calls a screen.
    EXPECT_EQ(log, (Log{"Home.willDisappear", "Mentions.willAppear", "Home.didDisappear", "Mentions.didAppear"}));

    // The number of commands does not follow the number of sections: nine exist although three
    // sections are installed. The keys count from one, so Command-3 selects index 2 and Command-1
    // index 0.
    EXPECT_EQ(bar->keyCommands().size(), 9u);
    EXPECT_TRUE(window->handleKeyCommand("3", kit::KeyModifierCommand));
    EXPECT_EQ(bar->selectedIndex(), 2u);
    EXPECT_TRUE(window->handleKeyCommand("1", kit::KeyModifierCommand));
    EXPECT_EQ(bar->selectedIndex(), 0u);
}

TEST_F(VRSideBarControllerTest, DelegateMayRefuseASelectionAndHearsAcceptedOnes) {
    showSections();
    auto delegate = std::make_shared<VetoDelegate>();
    delegate->refused = "Mentions";
    bar->setDelegate(delegate);
    bar->setSelectedIndex(1);
    EXPECT_EQ(bar->selectedIndex(), 0u);
    // The delegate is asked before anything happens, so a refusal leaves the log empty instead of
    // showing a swap that was started and undone.
    EXPECT_TRUE(log.empty());
    bar->setSelectedIndex(2);
    EXPECT_EQ(bar->selectedIndex(), 2u);
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"Mentions", "Messages"}));
    EXPECT_EQ(delegate->selected, (std::vector<std::string>{"Messages"}));
}

TEST_F(VRSideBarControllerTest, InstallingControllersKeepsOrMovesTheSelection) {
    showSections();
    bar->setSelectedIndex(1);
    log.clear();
    // Held here so that the checks below can follow this very view: it must stay in the container
    // when the selection survives, and leave it when the selection is replaced.
    auto shownView = screens[1]->view();

    // The same array again changes nothing.
    bar->setViewControllers({screens.begin(), screens.end()});
    EXPECT_TRUE(log.empty());

    // A new array holding the selection keeps it, and its view in place; dropped screens leave.
    auto extra = SectionScreen::make("Search", &log);
    // Screens 0 and 2 are dropped and lose their parent, but they were not on screen, so no life
    // cycle call is logged for them.
    bar->setViewControllers({extra, screens[1]});
    EXPECT_EQ(bar->selectedViewController(), screens[1]);
    EXPECT_EQ(bar->selectedIndex(), 1u);
    EXPECT_EQ(shownView->superview(), bar->containerView());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(screens[0]->parentViewController(), nullptr);
    EXPECT_EQ(screens[2]->parentViewController(), nullptr);
    EXPECT_EQ(extra->parentViewController(), bar);

    // An array without it selects the screen at the old selection's index.
    auto a = SectionScreen::make("Likes", &log), b = SectionScreen::make("Lists", &log);
    // The old selection stood at index 1 and is not in the new array, so index 1 of that array,
    // "Lists", takes over. This time the swap makes the full set of life cycle calls.
    bar->setViewControllers({a, b});
    EXPECT_EQ(bar->selectedViewController(), b);
    EXPECT_EQ(log, (Log{"Mentions.willDisappear", "Lists.willAppear", "Mentions.didDisappear", "Lists.didAppear"}));
    EXPECT_EQ(shownView->superview(), nullptr);
    EXPECT_EQ(screens[1]->parentViewController(), nullptr);
    // Exactly one subview means that the old screen's view did not stay behind under the new one.
    EXPECT_EQ(bar->containerView()->subviews().size(), 1u);
}

TEST_F(VRSideBarControllerTest, TappingTheSelectedSectionReturnsItToItsRoot) {
    auto root = SectionScreen::make("Home", &log);
    auto nav = kit::NavigationController::initWithRootViewController(root);
    auto other = SectionScreen::make("Mentions", &log);
    bar->setViewControllers({nav, other});
    show(bar);
    window->layoutIfNeeded();
    // Pushed without animation, so the stack already holds two screens when the row is tapped.
    nav->pushViewController(SectionScreen::make("Profile", &log), false);
    ASSERT_EQ(nav->viewControllers().size(), 2u);

    ASSERT_TRUE(kit::testing::tap(*cellAt(0)));
    // The return to the root may be animated, so the queued work is run before the stack is
    // counted.
    clock.runUntilIdle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(bar->selectedViewController(), nav);
}

TEST_F(VRSideBarControllerTest, EntryLayoutInANinetyByEightyFourRow) {
    showSections();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().size, kit::Size(90, 84));
    // The icon is centred in the 84 points left of the container, not in the 90 of the cell: 27 +
    // 30 / 2 = 42, half of 84. The title spans the same 84 points.
    EXPECT_EQ(cell->iconView()->frame(), kit::Rect(27, 19, 30, 30));
    EXPECT_EQ(cell->titleLabel()->frame(), kit::Rect(0, 55, 84, 11));
    EXPECT_EQ(cell->titleLabel()->text(), "Home");
    // The badge's centre sits on the icon's right edge, its top at half its height.
    const kit::Rect badge = cell->badge()->frame();
    // The icon's right edge lies at 27 + 30 = 57.
    EXPECT_EQ(badge.minX() + badge.width() / 2, 57);
    EXPECT_EQ(badge.minY(), badge.height() / 2);
    // Active entries have a white title and the selected icon.
    EXPECT_EQ(cell->titleLabel()->textColor(), kit::Color::whiteColor());
    EXPECT_EQ(cellAt(1)->titleLabel()->textColor(), kit::Color::lightGrayColor());
}

TEST_F(VRSideBarControllerTest, BadgesAndGlowAreDrawnFromTheItemsOnRefresh) {
    showSections();
    // The item is only the model of an entry. Its count and glow reach the cell through refresh(),
    // so code that changes an item has to call that afterwards.
    auto mentions = VRSideBarController::sideBarItem(screens[1]);
    mentions->setBadgeCount(5);
    mentions->setIsGlowing(true);
    // Nothing changes in the column until it is refreshed.
    EXPECT_TRUE(cellAt(1)->glowView()->isHidden());
    bar->refresh();

    auto cell = cellAt(1);
    EXPECT_FALSE(cell->glowView()->isHidden());
    EXPECT_EQ(cell->badge()->alpha(), 1);
    EXPECT_EQ(cell->badge()->text(), "5");
    EXPECT_EQ(cell->badge()->frame().width(), 30);

    kit::RecordingContext drawing;
    // Drawing into a recording context shows what is actually painted, which the state of the
    // badge and glow views alone would not prove.
    cell->display(drawing);
    EXPECT_TRUE(drawing.drewString("5"));
    auto glow = VRSideBarItem::artworkNamed("tabbar-glow");
    auto images = drawing.images();
    EXPECT_TRUE(std::any_of(images.begin(), images.end(), [&](const kit::DrawOp& op) { return op.image == glow; }));

    // A quiet entry draws neither.
    kit::RecordingContext quiet;
    cellAt(0)->display(quiet);
    // A hidden badge still holds the text "0", so this checks that the text is not painted.
    EXPECT_FALSE(quiet.drewString("0"));
    auto quietImages = quiet.images();
    EXPECT_FALSE(std::any_of(quietImages.begin(), quietImages.end(), [&](const kit::DrawOp& op) { return op.image == glow; }));
}

TEST_F(VRSideBarControllerTest, BadgeCountsHideOrSizeTheBadge) {
    auto cell = VRSideBarCell::make();
    for (int32_t hidden : {0, -3}) {
        // A visible count is set first so that the next call has something to hide. Zero and
        // negative counts end alike: alpha 0 and the text "0".
        cell->setBadgeCount(7);
        cell->setBadgeCount(hidden);
        EXPECT_EQ(cell->badge()->alpha(), 0) << hidden;
        EXPECT_EQ(cell->badge()->text(), "0") << hidden;
    }
    // Taken while the badge is hidden and compared at the end, to show that a longer text changes
    // only the width.
    const double height = cell->badge()->frame().height();
    cell->setBadgeCount(5);
    EXPECT_EQ(cell->badge()->frame().width(), 30);
    // Text wider than 20 points gets a badge 10 points wider than its whole-point width.
    cell->setBadgeCount(1234567);
    // The fraction is cut off before the margin is added: a text 52.7 points wide would give 52 +
    // 10 = 62. At the limit of 20 points the rule meets the fixed width, 20 + 10 = 30.
    const double text = std::trunc(
        kit::TextFrame("1234567", cell->badge()->font(), kit::TextFrame::kUnlimited).size().width);
    ASSERT_GT(text, 20);
    EXPECT_EQ(cell->badge()->frame().width(), text + 10);
    EXPECT_EQ(cell->badge()->frame().height(), height);
    EXPECT_EQ(cell->badge()->text(), "1234567");
}

TEST_F(VRSideBarControllerTest, ABurstOfSizeChangesAnnouncesOnce) {
    showSections();
    std::vector<std::string> posted;
    auto& center = kit::NotificationCenter::defaultCenter();
    auto small = center.addObserver(this, "WindowSmall", [&](const kit::Notification& n) { posted.push_back(n.name); });
    auto big = center.addObserver(this, "WindowBig", [&](const kit::Notification& n) { posted.push_back(n.name); });

    // The delay runs from this first change and is not restarted by the second: 0.1 + 0.19 + 0.01
    // = 0.3 s. A restarted delay would end at 0.4 s.
    resizeWindow(768);
    EXPECT_TRUE(bar->inTransition());
    clock.advance(0.1);
    resizeWindow(320);
    clock.advance(0.19);
    EXPECT_TRUE(posted.empty());
    clock.advance(0.01);  // 0.3 s after the first change
    // The name follows the width at the end of the burst, 320, and not the 768 that began it.
    EXPECT_EQ(posted, (std::vector<std::string>{"WindowSmall"}));
    EXPECT_FALSE(bar->inTransition());
    // The extra second shows that the second change did not queue an announcement of its own.
    clock.advance(1);
    EXPECT_EQ(posted.size(), 1u);

    // The next change starts a new burst.
    resizeWindow(320.5);
    clock.advance(0.3);
    EXPECT_EQ(posted, (std::vector<std::string>{"WindowSmall", "WindowBig"}));
}

TEST_F(VRSideBarControllerTest, ThreeHundredTwentyOrNarrowerIsSmall) {
    showSections();
    struct Case {
        double width;
        const char* name;
    };
    for (Case c : {Case{320, "WindowSmall"}, Case{320.5, "WindowBig"}, Case{319.5, "WindowSmall"}, Case{1024, "WindowBig"}}) {
        // Starts from a width other than the one under test, so that the resize below is a real
        // change. The case of 1024 therefore starts from 700.
        resizeWindow(c.width == 1024 ? 700 : 1024);
        // Lets the announcement of that preparing resize go by before the observers are added, so
        // `posted` holds only what the tested width causes.
        clock.advance(1);
        std::vector<std::string> posted;
        auto& center = kit::NotificationCenter::defaultCenter();
        auto small = center.addObserver(this, "WindowSmall", [&](const kit::Notification& n) { posted.push_back(n.name); });
        auto big = center.addObserver(this, "WindowBig", [&](const kit::Notification& n) { posted.push_back(n.name); });
        resizeWindow(c.width);
        clock.advance(0.3);
        EXPECT_EQ(posted, (std::vector<std::string>{c.name})) << c.width;
    }
}

TEST_F(VRSideBarControllerTest, ADestroyedContainerAnnouncesNothing) {
    showSections();
    std::vector<std::string> posted;
    auto token = kit::NotificationCenter::defaultCenter().addObserver(
        this, "WindowBig", [&](const kit::Notification& n) { posted.push_back(n.name); });
    // Starts a burst that would announce WindowBig after 0.3 s, since 700 is above the limit of
    // 320.
    resizeWindow(700);
    // The window and the fixture both hold the container, so both have to let go before it is
    // destroyed with its announcement still pending.
    window->setRootViewController(nullptr);
    bar.reset();
    clock.advance(1);
    EXPECT_TRUE(posted.empty());
}

TEST_F(VRSideBarControllerTest, ControllersCarryTheirOwnItem) {
    auto plain = kit::ViewController::make();
    plain->setTitle("Likes");
    auto item = VRSideBarController::sideBarItem(plain);
    EXPECT_EQ(item->title(), "Likes");
    EXPECT_EQ(item->image(), VRSideBarItem::artworkNamed("default-tabbar-icon"));
    EXPECT_TRUE(item->unSelectedImage());
    // The item is made once and then stays with its controller, so a badge set on it is not lost
    // at the next lookup.
    EXPECT_EQ(VRSideBarController::sideBarItem(plain), item);

    auto withIcon = kit::ViewController::make();
    auto tabImage = kit::Image::blank(24, 24);
    // The tab image is set before the item is first asked for, because the item takes its icon
    // from there.
    withIcon->tabBarItem().image = tabImage;
    EXPECT_EQ(VRSideBarController::sideBarItem(withIcon)->image(), tabImage);

    // A screen given its section's item changes the entry the column shows.
    showSections();
    auto inner = kit::ViewController::make();
    // Both controllers now share one item, so a count set through `inner` shows in row 2 although
    // `inner` is not a section itself.
    VRSideBarController::setSideBarItem(inner, VRSideBarController::sideBarItem(screens[2]));
    VRSideBarController::sideBarItem(inner)->setBadgeCount(3);
    bar->refresh();
    EXPECT_EQ(cellAt(2)->badge()->text(), "3");
    EXPECT_EQ(VRSideBarController::sideBarController(*screens[2]), bar);
    // The lookup finds the container around a screen; the container itself has none, so it gets
    // null.
    EXPECT_EQ(VRSideBarController::sideBarController(*bar), nullptr);
}

// Every merge and every reading tick reports its section's count: an unchanged count paints
// nothing, and a new one paints its own entry, not the whole column. That holds for a badge set
// while a list elsewhere holds its own changes back (a merge's badge), and for a plain refresh of
// the column, which is what the messages section does.
TEST_F(VRSideBarControllerTest, ASectionBadgePaintsOnlyItsEntryAndOnlyWhenItChanged) {
    showSections();
    std::vector<kit::Rect> reported;
    // The handler is shared by all windows and captures the local `reported`, so it must be
    // removed before this test ends. Empty rectangles paint nothing and are not counted.
    kit::View::setInvalidationHandler([&](kit::Window&, kit::Rect r) {
        if (!r.isEmpty()) reported.push_back(r);
    });
    struct Step {
        int32_t count;
        bool paints;
    };
    enum class Way { Badge, BadgeInAMerge, Refresh };
    // Each way runs the same five steps. They end at 0, so the first step of the next way, 4, is
    // again a real change.
    for (const Way way : {Way::Badge, Way::BadgeInAMerge, Way::Refresh})
    for (const Step& step : {Step{4, true}, Step{4, false}, Step{12, true}, Step{0, true}, Step{0, false}}) {
        SCOPED_TRACE(int(way));
        reported.clear();
        const auto cell = cellAt(1);
        if (way == Way::Refresh) {
            auto item = VRSideBarController::sideBarItem(screens[1]);
            item->setBadgeCount(step.count);
            item->setIsGlowing(step.count > 0);
            bar->refresh();
        } else {
            // The hold exists only for the merge case. It ends with this block, after the badge is
            // set and before the layout pass below.
            std::optional<kit::View::StillOnScreen> merge;
            if (way == Way::BadgeInAMerge) merge.emplace(*bar->containerView());
            corvana::timelines::showSectionBadge(*screens[1], step.count);
        }
        window->layoutIfNeeded();
        EXPECT_EQ(cellAt(1), cell) << "the entry keeps its cell";
        if (step.count > 0) {
            EXPECT_EQ(cellAt(1)->badge()->text(), std::to_string(step.count));
        }
        EXPECT_EQ(cellAt(1)->badge()->alpha(), step.count > 0 ? 1 : 0) << step.count;
        EXPECT_EQ(!reported.empty(), step.paints) << step.count;
        // Converted to window coordinates, so that it can be compared with the reported
        // rectangles.
        const kit::Rect entry = cellAt(1)->convertRectToView(cellAt(1)->bounds(), nullptr);
        for (const kit::Rect& r : reported) {
            // An intersection as high and as wide as the rectangle itself means that the rectangle
            // lies wholly inside the entry.
            EXPECT_EQ(r.intersection(entry).size.height, r.size.height) << step.count << ": painted beyond the entry at y " << r.minY();
            EXPECT_EQ(r.intersection(entry).size.width, r.size.width) << step.count;
        }
    }
    kit::View::setInvalidationHandler(nullptr);
}

// The textured background is drawn where it can show (the column, the container's rounded corners)
// and left out under a screen that covers it with an opaque colour; a screen that lets it show, or
// a container that moved, has it drawn again.
TEST_F(VRSideBarControllerTest, TheTextureIsLeftOutOnlyUnderAnOpaqueScreen) {
    showSections();
    const auto tile = VRSideBarItem::artworkNamed("rough_diagonal");
    ASSERT_TRUE(tile);
    kit::Rect inside(84 + 6, 6, 940 - 12, 768 - 12);  // the container away from its corners
    // Draws the container's own background into a recording context and returns where the
    // texture's tiles landed.
    auto tiles = [&] {
        kit::RecordingContext context(bar->view()->bounds());
        bar->view()->drawRect(context, bar->view()->bounds());
        std::vector<kit::Rect> drawn;
        for (const auto& op : context.images())
            if (op.image == tile) drawn.push_back(op.rect);
        return drawn;
    };
    // Counts only tiles lying wholly inside. One that crosses the edge may still be needed for the
    // column or a corner, so it does not count.
    auto under = [&](const std::vector<kit::Rect>& drawn) {
        return std::count_if(drawn.begin(), drawn.end(), [&](const kit::Rect& r) {
            return r.minX() >= inside.minX() && r.maxX() <= inside.maxX() && r.minY() >= inside.minY() && r.maxY() <= inside.maxY();
        });
    };
    // Tests only the origin of `area`, which is enough for the one-point probes used here.
    auto covers = [&](const kit::Rect& area, const std::vector<kit::Rect>& drawn) {
        for (const kit::Rect& r : drawn)
            if (r.contains(area.origin)) return true;
        return false;
    };

    screens[0]->view()->setBackgroundColor(kit::Color::whiteColor());
    auto drawn = tiles();
    EXPECT_EQ(under(drawn), 0);
    EXPECT_TRUE(covers(kit::Rect(10, 10, 1, 1), drawn)) << "the column";
    EXPECT_TRUE(covers(kit::Rect(1022, 2, 1, 1), drawn)) << "a rounded corner";
    EXPECT_TRUE(covers(kit::Rect(1022, 766, 1, 1), drawn)) << "a rounded corner";

    // A clear colour and no colour at all are the two ways in which the screen here lets the
    // texture show.
    for (const auto& clear : {std::optional<kit::Color>(kit::Color::clearColor()), std::optional<kit::Color>()}) {
        screens[0]->view()->setBackgroundColor(clear);
        drawn = tiles();
        EXPECT_GT(under(drawn), 0);
        EXPECT_TRUE(covers(kit::Rect(500, 400, 1, 1), drawn));
    }

    screens[0]->view()->setBackgroundColor(kit::Color::whiteColor());
    resizeWindow(800);
    const kit::Rect container = bar->containerView()->frame();
    ASSERT_EQ(container.maxX(), 800);
    // `under` captures `inside` by reference, so this assignment moves its check to the new
    // container, which now ends at 800 instead of 1024.
    inside = container.insetBy(6, 6);
    drawn = tiles();
    EXPECT_EQ(under(drawn), 0);
    EXPECT_TRUE(covers(kit::Rect(798, 2, 1, 1), drawn)) << "the corner where the container ends now";
}

}  // namespace
