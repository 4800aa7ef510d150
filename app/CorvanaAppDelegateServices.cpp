/*
 * Carries out requests that reach the application delegate by passing them to the section screens,
 * the drawer and the direct message screens. Sections and the drawer are held weakly and locked
 * for each call, so a request for one that is gone does nothing. Settings such as auto refresh and
 * ninja mode live in the user defaults and are applied from there or alongside to the live
 * screens. Opening a conversation goes from a text id through a number to a new screen on the
 * caller's navigation stack.
 */
#include "app/CorvanaAppDelegate.h"
#include "app/CorvanaDrawerViewController.h"
#include "app/QMBRAccountDrawerViewController.h"
#include "app/QMBRAccountWebViewController.h"
#include <cctype>
#include <limits>
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRTimeline.h"

namespace {

// Keeps a timeline's flag and its timer in step with one setting. Calling it again while the
// setting is on restarts the timer.
void applyAutoRefresh(const std::weak_ptr<CorvanaTimelineSection>& section, const char* key) {
    auto screen = section.lock();
    auto timeline = screen ? screen->timeline() : nullptr;
    if (!timeline) return;
    const bool on = kit::UserDefaults::standardUserDefaults().boolForKey(key);
    timeline->setAutoRefresh(on);
    if (on) {
        timeline->restartTimer();
    } else {
        timeline->stopTimer();
    }
}

}  // namespace

std::shared_ptr<kit::ViewController> CorvanaAppDelegate::tabbarControllers() {
    auto delegate = getAppDelegate();
    return delegate ? delegate->barController() : nullptr;
}

void CorvanaAppDelegate::openDMConversation(const std::shared_ptr<kit::ViewController>& from,
                                            const std::string& screenName, const std::string& userId) {
    // Read the way the platform reads a decimal string as a long long: leading blanks, an optional
    // sign, then digits up to the first other character; out of range saturates.
    size_t i = userId.find_first_not_of(" \t\n");
    int64_t id = 0;
    if (i != std::string::npos) {
        bool negative = false;
        // Steps past the sign. For a lone "-" the index then equals the size, the loop does not
        // run and the id stays 0.
        if (userId[i] == '+' || userId[i] == '-') negative = userId[i++] == '-';
        // Negative numbers are built downwards from 0, because the smallest int64 has no positive
        // counterpart.
        const int64_t limit = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        // The cast matters: isdigit is undefined for negative char values, which bytes outside
        // ASCII can be.
        for (; i < userId.size() && std::isdigit(static_cast<unsigned char>(userId[i])); ++i) {
            const int digit = userId[i] - '0';
            // Checks before multiplying, as signed overflow is undefined. With id
            // 922337203685477580, a next digit 7 gives exactly the maximum and passes; for 8 the
            // bound drops to 922337203685477579, so the id saturates.
            if (negative ? (id < (limit + digit) / 10) : (id > (limit - digit) / 10)) {
                id = limit;
                break;
            }
            id = id * 10 + (negative ? -digit : digit);
        }
    }
    // Text without digits arrives here as 0 and the conversation is still opened; " -42abc"
    // arrives as -42.
    openDMConversation(from, screenName, id);
}

void CorvanaAppDelegate::openDMConversation(const std::shared_ptr<kit::ViewController>& from,
                                            const std::string& screenName, int64_t userIdLong) {
    auto* nav = from ? from->navigationController() : nullptr;
    // messagesViewController is a callable that makes the screen, and it may be unset. The source
    // screen must also sit in a navigation stack, since the conversation is pushed there.
    if (!nav || !m_dmScreens.messagesViewController) return;
    auto thread = m_dmScreens.messagesViewController();
    auto controller = thread ? thread->viewController() : nullptr;
    if (!controller) return;
    // User and related screens are set before the push, so the conversation has them when it
    // appears. Any list screen that is gone is passed as null.
    thread->setPassedUser(screenName);
    thread->setPassedUserId(userIdLong);
    thread->setMessageScreens(m_dmScreens.inbox.lock(), m_dmScreens.sent.lock(), m_dmScreens.conversations.lock());
    nav->pushViewController(controller, true);
}

void CorvanaAppDelegate::toggleLeftDrawer(bool animated) {
    auto drawer = m_drawer.lock();
    if (!drawer) return;
    if (drawer->isLeftDrawerOpen()) {
        drawer->closeLeftDrawer(animated);
    } else {
        drawer->openLeftDrawer(animated);
    }
}

void CorvanaAppDelegate::setupAutoRefresh() {
    applyAutoRefresh(m_inbox, "refreshDms");
    applyAutoRefresh(m_home, "refreshHome");
    applyAutoRefresh(m_mentions, "refreshMentions");
}

void CorvanaAppDelegate::refreshFriends() {
    auto home = m_home.lock();
    // Called after the user's own post: Home loads its newer tweets now, as a pull would, so the
    // tweet just sent is there when the user comes back. An automatic load would wait out the quiet
    // period after Home's last load, which has nearly always just happened. A list read to its top
    // shows the tweet there: kept above the reading row, it would stay out of sight until a pull.
    auto timeline = home ? home->timeline() : nullptr;
    if (!timeline) return;
    // Must come before the load, as it applies to the next new rows. It also follows the timeline
    // check, so no request is left pending when nothing will load.
    home->showNextNewRowsAtTop();
    timeline->getTimelineWithPage(0, false);
}

// The setting is saved first, so it holds even when Home is gone; didReceiveRemoteNotification
// reads the same key to hide message text.
void CorvanaAppDelegate::toggleNinjaMode(bool on) {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setBool(on, "ninjaMode");
    defaults.synchronize();
    if (auto home = m_home.lock()) {
        home->toggleNinjaMode(on);
        home->setupTitleView();
    }
}

void CorvanaAppDelegate::updateMuffles() {
    if (auto home = m_home.lock()) home->updateMuffles();
}

void CorvanaAppDelegate::updateColorCategories() {
    if (auto home = m_home.lock()) home->updateColorCategories();
}

void CorvanaAppDelegate::signInFinished() {
    if (auto home = m_home.lock()) home->signInFinished();
}

// A swipe either way on the bar returns to the root screen. Each call adds another pair of
// recognizers, so call it once per controller.
void addNavigationSwipeGestures(const std::shared_ptr<kit::NavigationController>& navigationController) {
    auto bar = navigationController ? navigationController->navigationBar() : nullptr;
    if (!bar) return;
    // The recognizers belong to the controller's own bar; a strong capture would form a cycle and
    // keep the controller alive.
    std::weak_ptr<kit::NavigationController> weak = navigationController;
    for (const auto direction : {kit::SwipeLeft, kit::SwipeRight}) {
        bar->addGestureRecognizer(kit::SwipeGestureRecognizer::make(direction, [weak](kit::GestureRecognizer& r) {
            // A recognizer may report several states during one swipe; acting only at the end pops
            // once.
            if (r.state() != kit::GestureState::Ended) return;
            if (auto nav = weak.lock()) nav->popToRootViewControllerAnimated(true);
        }));
    }
}

void CorvanaAppDelegate::toggleAccountsDrawer() {
    toggleLeftDrawer(true);
    // Reloads on closing as well as on opening, since the toggle does not say which way it went.
    if (auto drawer = accountViewController()) drawer->reloadInfo();
}

// Sign-in is presented from the drawer when there is one, otherwise from the fallback. The error
// callback holds the delegate weakly, so a flow that outlives it reports nothing.
std::shared_ptr<QMBRSignInPresenter> CorvanaAppDelegate::makeSignInFlow(std::shared_ptr<kit::ViewController> fallback) {
    std::shared_ptr<kit::ViewController> presenter = drawerViewController();
    if (!presenter) presenter = std::move(fallback);
    std::weak_ptr<CorvanaAppDelegate> weak = weak_from_this();
    return std::make_shared<QMBRSignInFlow>(presenter, [weak](const std::string& message) {
        if (auto self = weak.lock()) self->showAlert("Error", message);
    });
}
