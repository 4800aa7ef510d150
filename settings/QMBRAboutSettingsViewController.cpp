/*
 * Builds the about table and the page its legal and changelog rows open. Row taps are matched by
 * section and row number, and lead to a pushed page, the response log, another screen through
 * CorvanaScreenFactory, or a mail link handed to the system. The page borrows the one shared web
 * view: it takes it over with a delegate on appearing, gives the delegate up when about to
 * disappear, and detaches the view afterwards.
 */
#include "settings/QMBRAboutSettingsViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "cells/QMBRWebView.h"
#include "net/QMBRDebugViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

// Lets the configured base end in slashes or not: the path added to it begins with one.
std::string trimmed(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

QMBRAboutSettingsViewController::QMBRAboutSettingsViewController() { setTitle("About Corvana"); }

std::string QMBRAboutSettingsViewController::makerScreenName() {
    return kit::deployment::value("corvana.twitterAccount", "corvana");
}

std::string QMBRAboutSettingsViewController::privacyPolicyURL() {
    return trimmed(kit::deployment::value("corvana.webBase", "http://www.corvana.com")) + "/apps/privacy-policy/";
}

std::string QMBRAboutSettingsViewController::feedbackMailURL() {
    const std::string text =
        "mailto:" + kit::deployment::value("corvana.feedbackAddress", "support@corvana.com") + "?subject=Corvana 2 feedback";
    // Escaped as a whole, keeping the characters a mail link is made of.
    std::string out;
    // Reads the bytes as unsigned, as isalnum and the shift need for values above 127. A space
    // (0x20) becomes %20. The percent sign is not among the kept characters, so text already
    // escaped would be escaped twice.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("-._~:@?=/&+,;!*'()").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void QMBRAboutSettingsViewController::setupPrototypes() {
    // Groups are built once; later calls keep them.
    if (!groups().empty()) return;
    // The tap handler counts on this order: a row moved or inserted here needs its case numbers
    // changed there.
    setGroups({G::groupWithCells({P::cellForTitle("Legal information"), P::cellForTitle("Feedback"),
                                  P::cellForTitle("@" + makerScreenName()), P::cellForTitle("Changelog"),
                                  P::cellForTitle("Privacy Policy")},
                                 "About Corvana"),
               // For support cases: the service exchanges recorded while debug mode is on (secrets
               // masked), and the log they are recorded into. Only the user turns it on, here.
               G::groupWithCells({P::cellForSwitch("Debug Mode", "debugMode"), P::cellForTitle("Response Log")}, "Support")});
}

std::string QMBRAboutSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Running in 64 bit mode" : std::string();
}

void QMBRAboutSettingsViewController::launchMailAppOnDevice() {
    const std::string url = feedbackMailURL();
    // The address is copied into the task, which therefore doesn't depend on this screen still
    // being there when it runs.
    kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
}

void QMBRAboutSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                     const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    // The response log is row 1 of the support group; a tap on the switch above it goes on to the
    // section check and returns there.
    if (path.section == 1 && path.row == 1) {
        if (auto* nav = navigationController()) nav->pushViewController(QMBRDebugViewController::make(), true);
        return;
    }
    if (path.section != 0) return;
    auto* nav = navigationController();
    switch (path.row) {
        // Both rows open the same page. The file has to be set before the push, since the page
        // reads it when it appears.
        case 0:
        case 3: {
            auto page = std::make_shared<QMBRAboutViewController>();
            if (path.row == 3) page->setFile("changelog");
            if (nav) nav->pushViewController(page, true);
            break;
        }
        case 1: launchMailAppOnDevice(); break;
        case 2: {
            kit::Value::Dictionary params{{"screen_name", kit::Value(makerScreenName())}};
            CorvanaScreenFactory::push(*this, "profile", kit::Value(std::move(params)));
            break;
        }
        case 4: {
            // Shown outside a tab bar (the settings are presented modally): the link router opens
            // the page from this screen's own navigation stack, as the other rows do.
            kit::Value::Dictionary params{{"url", kit::Value(privacyPolicyURL())}};
            CorvanaScreenFactory::push(*this, "link", kit::Value(std::move(params)));
            break;
        }
        default: break;
    }
}

void QMBRAboutViewController::loadView() {
    // The shared web view fills this screen only while it is shown.
    auto v = kit::View::make(kit::Screen::mainScreen().bounds());
    v->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    v->setAutoresizesSubviews(true);
    setView(v);
}

void QMBRAboutViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    setTitle("Corvana for Linux v" + kit::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion").getString().value_or(""));
    const auto& web = QMBRWebView::sharedInstance();
    // The shared view may still hang in another screen, so it is detached before joining this one.
    web->removeFromSuperview();
    view()->addSubview(web);
    // A weak pointer, so that the long-lived web view doesn't keep this page alive.
    // shared_from_this needs the page to be owned by a shared_ptr, as make_shared in the tap
    // handler provides.
    web->setNavigationDelegate(
        std::weak_ptr<kit::WebNavigationDelegate>(std::dynamic_pointer_cast<QMBRAboutViewController>(shared_from_this())));
    // The tweet detail's map leaves its arrow button on the shared view.
    for (const auto& sub : std::vector<std::shared_ptr<kit::View>>(web->subviews()))
        if (sub->className() == "MapViewButton") sub->removeFromSuperview();
    web->setFrame(view()->bounds());
    const std::string path = m_file.empty() ? kit::Bundle::mainBundle().pathForResource("readme", "html")
                                            : kit::Bundle::mainBundle().pathForResource("changelog", "txt");
    // A missing resource leaves the page empty.
    if (!path.empty()) web->loadRequest("file://" + path);
}

void QMBRAboutViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // Done before the screen is gone: clearing the delegate in viewDidDisappear could wipe out one
    // that the next screen has set by then.
    QMBRWebView::sharedInstance()->setNavigationDelegate({});
}

void QMBRAboutViewController::viewDidDisappear(bool animated) {
    kit::ViewController::viewDidDisappear(animated);
    // The shared web view stays alive for its other users.
    const auto& web = QMBRWebView::sharedInstance();
    // Another screen may have taken the web view in the meantime, so it is removed just while it
    // still sits in this page.
    if (isViewLoaded() && web->superview() == view()) web->removeFromSuperview();
}

kit::NavigationPolicy QMBRAboutViewController::webViewDecidePolicyForNavigationAction(kit::WebView&,
                                                                                    const kit::NavigationAction& action) {
    // The colon keeps https links out of this test, so they load in place like the file page.
    if (action.url.starts_with("http:")) {
        const std::string url = action.url;
        kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
        return kit::NavigationPolicy::Cancel;
    }
    return kit::NavigationPolicy::Allow;
}
