/*
 * Builds three settings screens from prototype cells that pair a text field with the key its value
 * is stored under. The Proxy and shortener screens are nothing but such fields, plus a footer for
 * the shortener. The media provider screen adds an API key kept through the image client and two
 * rows that open documentation pages.
 */
#include "settings/QMBRProxyViewController.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRServiceHosts.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

QMBRProxyViewController::QMBRProxyViewController() { setTitle("Proxy"); }

void QMBRProxyViewController::setupPrototypes() {
    // Groups already built are kept, so a repeated call changes nothing.
    if (!groups().empty()) return;
    // The placeholders show what an empty value means: Twitter's own addresses.
    const std::string rest = QMBRServiceHosts::apiBase() + "/1.1/";
    const std::string oauth = QMBRServiceHosts::apiBase() + "/oauth/";
    // Search shows the same placeholder as Twitter but has its own key, so the two can point to
    // different hosts.
    setGroups({G::groupWithCells({P::cellForTextInput("Twitter", rest, "proxyTwitter"),
                                  P::cellForTextInput("oAuth", oauth, "proxyoAuth"),
                                  P::cellForTextInput("Search", rest, "proxySearch")},
                                 "Twitter API")});
}

QMBRCustomShortenerViewController::QMBRCustomShortenerViewController() { setTitle("Custom Shortener"); }

std::string QMBRCustomShortenerViewController::howToUrl() {
    // Trailing slashes are cut from a configured base, however many there are, so the path below
    // joins it with exactly one.
    std::string base = kit::deployment::value("corvana.webBase", "http://www.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/iphone/howto/custom.html";
}

void QMBRCustomShortenerViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForTextInput("URL", "Shortening API Endpoint", "urlCustom")}, "API Endpoint")});
}

std::string QMBRCustomShortenerViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section != 0) return {};
    return "Use %@ in the address where the link to shorten goes. For more information on custom shorteners see " +
           howToUrl();
}

QMBRCustomImageViewController::QMBRCustomImageViewController() { setTitle("Custom Media Provider"); }

void QMBRCustomImageViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForTextInput("URL", "API endpoint", "imageCustom"),
                                  std::make_shared<UICPrototypeTableCellSecretInput>(
                                      "API Key", "Optional",
                                      UICPrototypeTableCellSecretInput::Store{
                                          [] { return QMBRImageClient::customApiKey(); },
                                          [](const std::optional<std::string>& k) { QMBRImageClient::setCustomApiKey(k); }})},
                                 "Media Provider"),
               G::groupWithCells({P::cellForTitle("TwitPic Documentation"), P::cellForTitle("yFrog Documentation")},
                                 "API Documentation")});
}

std::string QMBRCustomImageViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section != 0) return {};
    return "API endpoint must support TwitPic or yFrog style responses over oAuth Echo. See below for more "
           "information...";
}

void QMBRCustomImageViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    if (path.section == 1 && (path.row == 0 || path.row == 1)) {
        const std::string url = path.row == 0 ? kTwitPicDocumentation : kYFrogDocumentation;
        // Posted to the main loop, so the page opens after this handler has returned. The address
        // is captured by value because the local string is gone by then.
        kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
    }
    // The base class gets the selection for the documentation rows too.
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
}
