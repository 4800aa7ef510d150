/*
 * Turns a link to a photo page into two picture addresses, small and full, and shows both stacked
 * in one generated HTML page. The addresses are worked out once, in viewDidLoad, so the link has
 * to be set before the view loads. This screen is also the web view's navigation delegate: a tap
 * on the picture arrives as a navigation to a pseudo-host, which is cancelled and toggles the
 * frame instead. When the page has finished loading, a script in it hides the small picture.
 * Saving asks the page for the full picture's address and downloads it separately.
 */
#include "browser/QMBRImageViewController.h"

#include "browser/QMBRBrowserUtils.h"
#include "browser/QMBRPictureSaver.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TextView.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"

namespace {

using QMBRLegacyPhotoLinks::host;

bool contains(const std::string& s, const std::string& needle) { return s.find(needle) != std::string::npos; }

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) s.replace(pos, from.size(), to);
}

// The ten page-link rules, with the targets of one resolution.
std::string rewrite(const std::string& link, bool low) {
    // The rules edit s while link stays as given, because the API rules pass on the original page
    // address. Matching is case-sensitive here, and a link that fits no rule comes back unchanged.
    std::string s = link;
    const std::string h = "http://";
    auto api = [&](const std::string& apiHost, const std::string& path, const std::string& prefix) {
        if (contains(s, prefix)) s = "http://" + apiHost + path + "?size=" + (low ? "thumbnail" : "medium") + "&url=" + link;
    };
    const std::string a = h + host("twitpic.page") + "/";
    replaceAll(s, a, a + (low ? "show/thumb/" : "show/full/"));
    api(host("tweetphoto.api"), "/api/TPAPI.svc/imagefromurl", h + host("pic.short") + "/");
    api(host("tweetphoto.api"), "/api/TPAPI.svc/imagefromurl", h + host("tweetphoto.page") + "/");
    const std::string api2 = "api." + host("plixi.page");
    api(api2, low ? "/api/TPAPI.svc/imagefromurl" : "/api/tpapi.svc/imagefromurl", h + host("plixi.page") + "/p/");
    api(api2, "/api/tpapi.svc/imagefromurl", h + host("lockerz.page") + "/s/");
    replaceAll(s, h + host("twitrpix.page") + "/", h + host("twitrpix.image") + (low ? "/thumb/" : "/full/"));
    const std::string g = h + host("twitgoo.page") + "/";
    replaceAll(s, g, g + (low ? "show/thumb/" : "show/img/"));
    const std::string moby = h + host("moby.short") + "/";
    // Like the API rules, this one builds a new address around the original link, but its
    // parameters differ, so it does not go through the api helper.
    if (contains(s, moby))
        s = "http://" + host("moby.api") + "/?s=" + (low ? "thumbnail" : "medium") + "&format=plain&k=" +
            kit::deployment::value("mobypicture.apiKey") + "&t=" + link;
    const std::string i = h + host("imgly.page") + "/";
    replaceAll(s, i, i + (low ? "show/thumb/" : "show/medium/"));
    replaceAll(s, h + host("picplz.short") + "/", h + host("picplz.image") + "/pic_");
    return s;
}

bool isInstagramWithoutSubdomain(const std::string& lowered) {
    return contains(lowered, "http://" + host("instagram.short") + "/p") ||
           (contains(lowered, "http://" + host("instagram.page") + "/p") && !contains(lowered, "://www."));
}

// A value for an attribute: only an http(s) URL that parses, with the characters that could close
// or break the attribute escaped.
std::string attributeURL(const std::string& url) {
    const auto parsed = kit::url::Url::parse(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host) return {};
    std::string out;
    // The web view undoes these escapes when it parses the page, so the src that saveToLibrary
    // reads back is the plain address again, with its ampersands and quotes restored.
    for (char c : url) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

// The screen has to be owned by a shared_ptr before its view loads, because viewDidLoad and the
// button handlers call shared_from_this().
std::shared_ptr<QMBRImageViewController> QMBRImageViewController::init() {
    return std::make_shared<QMBRImageViewController>();
}

std::string QMBRImageViewController::fullResolutionURL(const std::string& link) {
    std::string s = rewrite(link, false);
    // The tests run on a lower-cased copy, while the suffixes go onto s, whose path keeps its
    // case. The copy is taken after rewrite() because the picplz test looks for the image address
    // that rewrite() produces.
    const std::string l = kit::text::lowercase(s);
    if (contains(l, "http://" + host("yfrog.page"))) s += ":iphone";
    if (contains(l, "http://" + host("picplz.image") + "/pic_")) s += "_l.jpg";
    if (isInstagramWithoutSubdomain(l)) s += "media/?size=m";
    return s;
}

std::string QMBRImageViewController::lowResolutionURL(const std::string& link) {
    std::string s = rewrite(link, true);
    const std::string l = kit::text::lowercase(s);
    std::string suffix = QMBRBrowserUtils::twitterImageHostSuffix();
    // The slash ties the match to the end of the host name. fullResolutionURL has no such test for
    // the Twitter image host, so there the address without a suffix serves as the full picture.
    if (contains(l, kit::text::lowercase(suffix) + "/") || contains(l, "http://" + host("yfrog.page"))) s += ":small";
    if (isInstagramWithoutSubdomain(l)) s += "media/?size=t";
    if (contains(l, "http://" + host("picplz.image") + "/pic_")) s += "_s.jpg";
    return s;
}

std::string QMBRImageViewController::pageHTML(const std::string& lowUrl, const std::string& fixedUrl, double width,
                                              double height) {
    char size[96];
    // "%.f" prints no decimals, so a width of 320.0 gives width="320".
    std::snprintf(size, sizeof size, "width=\"%.f\" height=\"%.f\"", width, height);
    char imageWidth[32];
    std::snprintf(imageWidth, sizeof imageWidth, "%.f", width);
    const std::string low = attributeURL(lowUrl), full = attributeURL(fixedUrl);
    // Each table covers the given area and centres its picture. It is written even when src is
    // empty, because finishLoading() looks up both ids and would stop with a script error if one
    // were missing.
    auto table = [&](const char* id, int z, const std::string& src, const char* imageId) {
        std::string t = std::string("<table id=\"") + id + "\" " + size +
                        " cellpadding=\"0\" cellspacing=\"0\" style=\"position:absolute;top:0;left:0;z-index:" +
                        std::to_string(z) + ";display:block\"><tr><td align=\"center\" valign=\"middle\">";
        if (!src.empty()) {
            // A tap follows this link to the pseudo-host. webViewDecidePolicyForNavigationAction
            // compares with its own lower-case spelling of kBridgeHost, so the two have to change
            // together.
            t += "<a href=\"http://" + std::string(kBridgeHost) + "/\"><img src=\"" + src + "\"";
            if (imageId) t += std::string(" id=\"") + imageId + "\"";
            t += " width=\"" + std::string(imageWidth) + "\" border=\"0\"></a>";
        }
        return t + "</td></tr></table>";
    };
    // Both tables start out visible, the full one above at z-index 2. The background is
    // transparent, so the small picture shows until the full one is drawn over it. finishLoading()
    // then hides the small one, which could otherwise show around a full picture of another
    // height.
    return "<html><head><script>function finishLoading(){document.getElementById('imageDownloadLow').style.display='none';"
           "document.getElementById('imageDownload').style.display='block';}</script><title></title>"
           "<meta name=\"viewport\" content=\"width=device-width; initial-scale=1.0;\">"
           "<style>body,html{color:#000;font:14px 'helvetica neue';text-shadow:#ffffff 0 1px 1px;height:100%;"
           "background:transparent;padding:0;margin:0}a{text-decoration:none;color:blue}</style></head><body>" +
           table("imageDownloadLow", 1, low, nullptr) + table("imageDownload", 2, full, "imageToDownload") +
           "</body></html>";
}

void QMBRImageViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(kit::Color::gray8(42));
    const kit::Rect bounds = root->bounds();
    m_fixedUrl = fullResolutionURL(m_url);
    m_lowUrl = lowResolutionURL(m_url);

    m_webView = kit::WebView::make(bounds);
    m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(kit::Color::clearColor());
    // The delegate is set before the page is loaded, so that the load's start and finish reach
    // this screen.
    m_webView->setNavigationDelegate(std::static_pointer_cast<QMBRImageViewController>(shared_from_this()));
    root->addSubview(m_webView);
    // The page is built here, never from a file: its base is a plain web address.
    m_webView->loadHTMLString(pageHTML(m_lowUrl, m_fixedUrl, bounds.width(), bounds.height()), "about:blank");

    // The buttons belong to this screen's navigation item, so a strong pointer in their handlers
    // would keep the screen alive in a cycle.
    std::weak_ptr<QMBRImageViewController> weak = std::static_pointer_cast<QMBRImageViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle("Close", kit::BarButtonItemStyle::Bordered, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->dismissViewControllerAnimated(true);
    }));
    auto action = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Action, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->hideButtonPushed();
    });
    action->setTitle("Options");
    navigationItem().setRightBarButtonItem(action);
    navigationItem().setTitle("Picture");

    // A strip 66 high along the bottom edge: on a view 480 high it starts at 414. The flexible top
    // margin keeps it at the bottom when the view is resized.
    m_caption = kit::TextView::make(kit::Rect(0, bounds.height() - 66, bounds.width(), 66));
    m_caption->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    m_caption->setBackgroundColor(kit::Color::blackColor().withAlpha(0.6));
    m_caption->setTextColor(kit::Color::whiteColor());
    m_caption->setFont(kit::Font::systemFont(14));
    m_caption->setEditable(false);
    // A tweet's text takes precedence; the message is used only when no tweet was set.
    m_caption->setText(m_tweet ? m_tweet->text() : m_message);
    root->addSubview(m_caption);

    m_spinner = kit::ActivityIndicatorView::make();
    // On a view 320 wide the spinner runs from 298 to 318, and the flexible left margin keeps it 2
    // from the right edge.
    m_spinner->setFrame(kit::Rect(bounds.width() - 22, 46, 20, 20));
    m_spinner->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_spinner->startAnimating();
    root->addSubview(m_spinner);
}

void QMBRImageViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // Attaches the delegate again, since viewWillDisappear detaches it and the screen can reappear
    // without a second viewDidLoad.
    m_webView->setNavigationDelegate(std::static_pointer_cast<QMBRImageViewController>(shared_from_this()));
}

void QMBRImageViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    // Once the delegate is gone, webViewDidFinishNavigation no longer runs for a load cut short
    // here, so the network indicator is switched off by hand below. The status bar is brought back
    // because toggleUI may have hidden it, and it belongs to the whole application.
    m_webView->setNavigationDelegate({});
    m_webView->stopLoading();
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    kit::Application::sharedApplication().setStatusBarHidden(false);
}

kit::NavigationPolicy QMBRImageViewController::webViewDecidePolicyForNavigationAction(kit::WebView&,
                                                                                      const kit::NavigationAction& action) {
    const auto parsed = kit::url::Url::parse(action.url);
    // The host is lower-cased because web views normalise host names, so the mixed case of
    // kBridgeHost may not survive. Cancelling keeps the picture page in place; every other
    // address, including the page's own first load, is allowed.
    if (parsed && parsed->host && kit::text::lowercase(*parsed->host) == "corvanaparser") {
        toggleUI();
        return kit::NavigationPolicy::Cancel;
    }
    return kit::NavigationPolicy::Allow;
}

void QMBRImageViewController::webViewDidStartProvisionalNavigation(kit::WebView&) {
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    m_spinner->startAnimating();
}

void QMBRImageViewController::webViewDidFinishNavigation(kit::WebView& web) {
    kit::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    web.evaluateJavaScript("finishLoading();");
    m_spinner->stopAnimating();
}

void QMBRImageViewController::toggleUI() {
    // The flag flips first and then drives the status bar, navigation bar and caption alike, so
    // the three stay in step. The navigation controller may be absent, and its bar is then
    // skipped.
    m_frameHidden = !m_frameHidden;
    kit::Application::sharedApplication().setStatusBarHidden(m_frameHidden);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(m_frameHidden, true);
    m_caption->setHidden(m_frameHidden);
}

void QMBRImageViewController::hideButtonPushed() {
    auto sheet = kit::AlertController::make("Tap the image to restore the frame again", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRImageViewController> weak = std::static_pointer_cast<QMBRImageViewController>(shared_from_this());
    sheet->addAction({"Hide frame", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->toggleUI();
                      }});
    sheet->addAction({"Save to library", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->saveToLibrary();
                      }});
    sheet->addAction({"Open in Browser", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          // Opens the link as it was given, not one of the picture addresses
                          // derived from it.
                          if (auto s = weak.lock()) QMBRBrowserUtils::openOutside(s->m_url);
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

void QMBRImageViewController::saveToLibrary() {
    // The full picture, whether or not it has shown yet: the page names its address.
    m_webView->evaluateJavaScript("document.getElementById('imageToDownload').src",
                                  [](std::optional<std::string> src, std::optional<kit::WebError> error) {
                                      // If the page was built without the full picture, the script
                                      // finds no element to read src from, and nothing is saved.
                                      if (error || !src) return;
                                      const std::string lowered = kit::text::lowercase(*src);
                                      if (!lowered.starts_with("http://") && !lowered.starts_with("https://")) return;
                                      kit::UrlRequest request;
                                      request.url = *src;
                                      request.timeoutSeconds = 30;
                                      request.redirectPolicy = kit::RedirectPolicy::Follow;
                                      // The body and status are shared because the callbacks run
                                      // after this function has returned. None of them holds the
                                      // screen, so a download that has begun does not depend on it
                                      // staying open.
                                      auto body = std::make_shared<std::string>();
                                      auto status = std::make_shared<int32_t>(0);
                                      kit::UrlSessionCallbacks callbacks;
                                      callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
                                      callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
                                      callbacks.didComplete = [body, status, name = *src](const std::optional<kit::UrlError>& e) {
                                          // A picture that cannot be had is quietly not kept.
                                          if (e || *status != 200) return;
                                          // Reached only after a download without error whose last
                                          // reported status was 200, so the text of an error page
                                          // is not stored as a picture.
                                          QMBRPictureSaver::save(*body, name, QMBRPictureSaver::picturesFolder());
                                      };
                                      kit::UrlSession::create(std::move(request), std::move(callbacks))->start();
                                  });
}
