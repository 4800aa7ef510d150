/*
 * Checks the order in which screens load, appear and disappear as they are pushed, popped,
 * presented, dismissed or switched by tabs, and how alerts, the "More" list and key commands
 * behave around them. Screens made for the tests write their callbacks into one shared log, and
 * take() returns that log and empties it, so each comparison covers only what happened since the
 * last. Animated transitions stop halfway until clock.runUntilIdle() is called, which lets a test
 * look at the state before and after they finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;
namespace drive = kit::testing;

namespace {

// One log for all the screens, because the tests compare the order of calls between screens, which
// separate logs could not show.
std::vector<std::string> g_log;

// A screen that logs its callbacks as name and event, such as "A.willAppear". The tests compare
// these strings exactly, so a changed suffix here breaks the expected lists below.
class Logged : public ViewController {
public:
    explicit Logged(std::string name) : m_name(std::move(name)) {}
    static std::shared_ptr<Logged> make(std::string name) { return std::make_shared<Logged>(std::move(name)); }
    void viewDidLoad() override { g_log.push_back(m_name + ".load"); }
    void viewWillAppear(bool) override { g_log.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { g_log.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { g_log.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { g_log.push_back(m_name + ".didDisappear"); }
    std::vector<KeyCommand> keyCommands() override { return m_keys; }
    // Public so that a test can fill it after the screen is built; keyCommands() hands out a copy
    // of whatever it holds at the time of the call.
    std::vector<KeyCommand> m_keys;

private:
    std::string m_name;
};

using Log = std::vector<std::string>;

}  // namespace

class ViewControllerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The log is global and outlives each fixture, so entries left by the previous test have
        // to go.
        g_log.clear();
    }
    Log take() { return std::exchange(g_log, {}); }
};

TEST_F(ViewControllerTest, PushAndPopRunTheLifeCycleInOrderAndAnimatedOnesFinishOnTheNextTurn) {
    auto a = Logged::make("A"), b = Logged::make("B");
    auto nav = NavigationController::initWithRootViewController(a);
    show(nav);
    EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));

    nav->pushViewController(b, true);
    // An animated push loads the new screen and sends both "will" calls at once; the "did" calls
    // wait for the clock.
    EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear", "B.willAppear"}));
    EXPECT_TRUE(b->isMovingToParentViewController());
    clock.runUntilIdle();
    EXPECT_EQ(take(), (Log{"A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(AnimationLog::records().back().kind, "push");

    // The back button pops.
    ASSERT_TRUE(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "Back");  // A has no title yet
    a->setTitle("Home");
    // The back button shows the title of the screen it leads to, so the bars are updated after
    // that title changes.
    nav->updateBars();
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "Home");
    ASSERT_TRUE(drive::tap(*nav->navigationBar()->backButton()));
    EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear"}));
    EXPECT_EQ(b->parentViewController(), nav);  // until the pop finishes
    clock.runUntilIdle();
    EXPECT_EQ(take(), (Log{"B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
    EXPECT_TRUE(take().empty());
}

TEST_F(ViewControllerTest, PushOffScreenSendsNoAppearanceUntilTheStackShows) {
    auto a = Logged::make("A"), b = Logged::make("B");
    auto nav = NavigationController::initWithRootViewController(a);
    nav->pushViewController(b, false);
    EXPECT_TRUE(take().empty());
    show(nav);
    // A does not occur in the log at all: it was already covered when the stack came on screen, so
    // not even its view was loaded.
    EXPECT_EQ(take(), (Log{"B.load", "B.willAppear", "B.didAppear"}));
    EXPECT_EQ(a->appearanceState(), AppearanceState::Disappeared);
}

TEST_F(ViewControllerTest, PresentAndDismissCoverAndUncoverThePresenter) {
    auto a = Logged::make("A"), m = Logged::make("M"), sheet = Logged::make("S");
    show(a);
    take();
    bool presented = false;
    ASSERT_TRUE(a->presentViewController(m, true, [&] { presented = true; }));
    EXPECT_EQ(take(), (Log{"M.load", "A.willDisappear", "M.willAppear"}));
    EXPECT_FALSE(presented);
    clock.runUntilIdle();
    EXPECT_EQ(take(), (Log{"A.didDisappear", "M.didAppear"}));
    EXPECT_TRUE(presented);
    EXPECT_EQ(m->presentingViewController(), a);
    EXPECT_EQ(window->topPresentedViewController(), m);

    // A form sheet over it leaves it on screen; a second presentation from A is refused.
    EXPECT_FALSE(a->presentViewController(Logged::make("X"), false));
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(m->presentViewController(sheet, false));
    EXPECT_EQ(take(), (Log{"S.load", "S.willAppear", "S.didAppear"}));

    // Dismissing from A takes down both; only the top one is seen leaving, then A comes back.
    bool dismissed = false;
    a->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    // M gets both of its calls before S starts to leave. S and A then overlap as in any other
    // change of screens: both "will" calls first, then both "did" calls.
    EXPECT_EQ(take(), (Log{"M.willDisappear", "M.didDisappear", "S.willDisappear", "A.willAppear", "S.didDisappear",
                           "A.didAppear"}));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(window->topPresentedViewController(), a);
    // M was never the top screen during the dismissal, so its view is checked separately to be out
    // of the window.
    EXPECT_EQ(m->viewIfLoaded()->superview(), nullptr);
}

// An alert is a form sheet that knows its content's size: it is centred at that size, not spread over
// the sheet's usual 540 x 620 with its buttons in a corner. A sheet without one keeps the usual size.
TEST_F(ViewControllerTest, AFormSheetTakesItsContentsSizeWhenItHasOne) {
    auto a = Logged::make("A");
    show(a);
    auto alert = AlertController::make("Title", "Message", AlertControllerStyle::Alert);
    alert->addAction({"OK", AlertActionStyle::Default, {}});
    ASSERT_TRUE(a->presentViewController(alert, false));
    const Rect b = window->bounds();
    const Size s = alert->preferredContentSize();
    // Guards the next check, which would say little about centring if the preferred height were 0.
    ASSERT_GT(s.height, 0);
    // In a window 1024 wide, for example, the left edge is (1024 - 270) / 2 = 377.
    EXPECT_EQ(alert->view()->frame(), Rect((b.width() - 270) / 2, (b.height() - s.height) / 2, 270, s.height));
    // Choosing an action also closes the alert. A must be free again, since a screen that is
    // already presenting refuses a second presentation.
    alert->chooseAction("OK");
    auto sheet = Logged::make("S");
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(a->presentViewController(sheet, false));
    // The usual size is cut to the window where the window is smaller.
    EXPECT_EQ(sheet->view()->frame().size, (Size{std::min(540.0, b.width()), std::min(620.0, b.height())}));
}

TEST_F(ViewControllerTest, TabSwitchRunsTheLifeCycleOfBothTabsAndAsksTheDelegate) {
    struct Refuser : TabBarControllerDelegate {
        bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController& vc) override {
            return vc.title() != "Locked";
        }
    };
    auto a = Logged::make("A"), b = Logged::make("B"), locked = Logged::make("L");
    locked->setTitle("Locked");
    auto tabs = TabBarController::make();
    tabs->setViewControllers({a, b, locked});
    // Held in a local variable, so the delegate lives to the end of the test whether or not the
    // controller keeps it alive.
    auto refuser = std::make_shared<Refuser>();
    tabs->setDelegate(refuser);
    show(tabs);
    EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));
    tabs->userSelectIndex(1);
    // A tab switch is not animated: all four appearance calls arrive without running the clock.
    EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    // The third button belongs to the screen titled "Locked", so the delegate refuses it and
    // neither the selection nor the log changes.
    ASSERT_TRUE(drive::tap(*tabs->tabButtons()[2]));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(take().empty());
    // There are three tabs, so 7 is out of range and the selection stays as it was.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ViewControllerTest, TabsThatDoNotFitGoBehindAMoreTabAndComeBackWhenTheBarWidens) {
    std::vector<std::shared_ptr<ViewController>> screens;
    for (const char* title : {"One", "Two", "Three", "Four", "Five", "Six", "Seven"}) {
        auto vc = ViewController::make();
        vc->tabBarItem().title = title;
        screens.push_back(vc);
    }
    auto tabs = TabBarController::make();
    tabs->setViewControllers(screens);
    show(tabs);
    window->setFrame(Rect(0, 0, 320, 480));
    window->layoutIfNeeded();
    // 320 pt has room for five 64-pt tabs: four screens and "More".
    ASSERT_EQ(tabs->tabButtons().size(), 4u);
    ASSERT_TRUE(tabs->moreButton());
    EXPECT_FALSE(tabs->moreButton()->isSelected());
    ASSERT_TRUE(drive::tap(*tabs->moreButton()));
    auto sheet = drive::presentedAlert(*window);
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& a : sheet->actions()) titles.push_back(a.title);
    // "More" takes the fifth place in the bar, so the fifth screen moves into the list along with
    // the sixth and seventh.
    EXPECT_EQ(titles, (Log{"Five", "Six", "Seven", "Cancel"}));
    ASSERT_TRUE(drive::chooseAlertAction(*window, "Six"));
    // The index counts all the screens, not the entries of the list: "Six" is second in the list
    // but has index 5.
    EXPECT_EQ(tabs->selectedIndex(), 5);
    EXPECT_TRUE(tabs->moreButton()->isSelected());
    EXPECT_EQ(tabs->selectedViewController()->view()->superview(), tabs->view());

    // Seven tabs of 64 pt need 448 pt, so at this width each screen gets its own tab and the
    // selection moves from "More" to the sixth button.
    window->setFrame(Rect(0, 0, 1024, 480));
    window->layoutIfNeeded();
    EXPECT_EQ(tabs->tabButtons().size(), 7u);
    EXPECT_FALSE(tabs->moreButton());
    EXPECT_TRUE(tabs->tabButtons()[5]->isSelected());
}

// The "More" list offers the screens without a tab; it goes once the "More" tab is gone from the
// screen: the bar widened until every screen has a tab, or the controller taken from its container
// (where the list would stay over whatever took its place).
TEST_F(ViewControllerTest, TheMoreListGoesWhenTheMoreTabDoes) {
    for (const bool leavesContainer : {false, true}) {
        SCOPED_TRACE(leavesContainer ? "leaves its container" : "the bar widens");
        // A fresh window for each round, so that a list left over from the first cannot affect the
        // second.
        window = Window::make(Rect(0, 0, 320, 480));
        std::vector<std::shared_ptr<ViewController>> screens;
        for (const char* title : {"One", "Two", "Three", "Four", "Five", "Six", "Seven"}) {
            auto vc = ViewController::make();
            vc->tabBarItem().title = title;
            screens.push_back(vc);
        }
        auto tabs = TabBarController::make();
        tabs->setViewControllers(screens);
        auto container = ViewController::make();
        container->addChildViewController(tabs);
        container->view()->addSubview(tabs->view());
        // Tells the child that the move is complete, which is why it comes after its view has been
        // added to the container's.
        tabs->didMoveToParentViewController(container.get());
        show(container);
        tabs->view()->setFrame(window->bounds());
        // The "More" button depends on the width, so the bar has to be laid out at 320 pt before
        // the button can be looked for.
        window->layoutIfNeeded();
        ASSERT_TRUE(tabs->moreButton());
        ASSERT_TRUE(drive::tap(*tabs->moreButton()));
        ASSERT_TRUE(drive::presentedAlert(*window));

        if (leavesContainer) {
            tabs->view()->removeFromSuperview();
            tabs->removeFromParentViewController();
        } else {
            window->setFrame(Rect(0, 0, 1024, 480));
            tabs->view()->setFrame(window->bounds());
            window->layoutIfNeeded();
            ASSERT_FALSE(tabs->moreButton());
        }
        // The list may still be on its way out, so the checks wait until pending work has run.
        clock.runUntilIdle();
        EXPECT_FALSE(drive::presentedAlert(*window));
        EXPECT_FALSE(container->presentedViewController());
    }
}

TEST_F(ViewControllerTest, ActionSheetRunsTheChosenActionAfterItIsGone) {
    auto a = Logged::make("A");
    show(a);
    std::vector<std::string> ran;
    auto sheet = AlertController::make("Tweet", "", AlertControllerStyle::ActionSheet);
    sheet->addAction({"Retweet", AlertActionStyle::Default, [&](const AlertAction& act) {
                          ran.push_back(act.title);
                          // Checked inside the handler: the sheet has already left the screen when
                          // the action runs, so an action is free to present something itself.
                          EXPECT_EQ(window->topPresentedViewController(), a);
                      }});
    sheet->addAction({"Delete", AlertActionStyle::Destructive, [&](const AlertAction& act) { ran.push_back(act.title); }});
    sheet->addAction({"Cancel", AlertActionStyle::Cancel, [&](const AlertAction& act) { ran.push_back(act.title); }});
    sheet->popoverPresentation().sourceView = a->view();
    // The popover is anchored to this rectangle, given in the coordinates of A's view.
    sheet->popoverPresentation().sourceRect = Rect(100, 100, 10, 10);
    ASSERT_TRUE(a->presentViewController(sheet, true));
    clock.runUntilIdle();
    EXPECT_EQ(drive::presentedAlert(*window), sheet);
    // A title that matches no action returns false and leaves the sheet up, so the next line can
    // still choose from it.
    EXPECT_FALSE(drive::chooseAlertAction(*window, "Nope"));
    EXPECT_TRUE(drive::chooseAlertAction(*window, "Retweet"));
    EXPECT_EQ(ran, (std::vector<std::string>{"Retweet"}));
    EXPECT_EQ(drive::presentedAlert(*window), nullptr);
    EXPECT_FALSE(sheet->chooseAction("Delete"));  // gone: no second answer

    // A tap outside the popover counts as Cancel; a tap on a button runs that button.
    auto again = AlertController::make("", "", AlertControllerStyle::ActionSheet);
    again->addAction({"Cancel", AlertActionStyle::Cancel, [&](const AlertAction& act) { ran.push_back(act.title); }});
    again->addAction({"Open", AlertActionStyle::Default, [&](const AlertAction& act) { ran.push_back(act.title); }});
    ASSERT_TRUE(window->presentOnTop(again, false));
    // This point is inside the window but away from the popover, so the tap lands outside it.
    EXPECT_TRUE(drive::tap(*window, Point{1000, 10}));
    EXPECT_EQ(ran, (std::vector<std::string>{"Retweet", "Cancel"}));
    // The same controller is presented a second time: having answered once does not stop it from
    // being used again after it has closed.
    ASSERT_TRUE(window->presentOnTop(again, false));
    ASSERT_TRUE(drive::tap(*drive::findButton(*again->view(), "Open")));
    EXPECT_EQ(ran, (std::vector<std::string>{"Retweet", "Cancel", "Open"}));
}

TEST_F(ViewControllerTest, KeyCommandsGoToTheInnermostScreenOnTopFirst) {
    auto a = Logged::make("A"), b = Logged::make("B");
    auto nav = NavigationController::initWithRootViewController(a);
    nav->pushViewController(b, false);
    show(nav);
    std::vector<std::string> ran;
    // The commands are set after the screens are shown, so the lookup has to ask the screens when
    // a key arrives.
    a->m_keys = {{"r", KeyModifierCommand, "Refresh", [&] { ran.push_back("A.r"); }}};
    // Both screens answer Command-r, so the log tells which was asked first: B while it is on top,
    // A once B has been popped.
    b->m_keys = {{"r", KeyModifierCommand, "Reply", [&] { ran.push_back("B.r"); }},
                 {"j", KeyModifierNone, "", [&] { ran.push_back("B.j"); }}};
    EXPECT_TRUE(Application::sharedApplication().sendKeyCommand("r", KeyModifierCommand));
    EXPECT_FALSE(Application::sharedApplication().sendKeyCommand("r"));  // modifiers must match
    EXPECT_TRUE(window->handleKeyCommand("j"));
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(window->handleKeyCommand("r", KeyModifierCommand));
    EXPECT_EQ(ran, (std::vector<std::string>{"B.r", "B.j", "A.r"}));
    // A presented screen takes the keys from what is under it.
    auto modal = Logged::make("M");
    nav->presentViewController(modal, false);
    // M has no commands of its own and A still has a matching one, yet the key is not passed down
    // and goes unhandled.
    EXPECT_FALSE(window->handleKeyCommand("r", KeyModifierCommand));
}
