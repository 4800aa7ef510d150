/*
 * Offers the actions for a web page in a sheet: tweet, share, read later, copy or email its
 * address. The caller passes a function that supplies the page, not the page itself, and each
 * action that needs the page calls it when chosen. The sheet therefore acts on the page as it is
 * at that moment, and does nothing if there is none by then.
 */
#include "browser/QMBRLinkActions.h"

#include "services/CorvanaScreenFactory.h"
#include "browser/QMBRBrowserUtils.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Url.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Pasteboard.h"

// The screen reference is used only to present the sheet, before this function returns. The
// handlers run later and so take the screen from the page they fetch instead of capturing the
// reference.
void QMBRLinkActions::show(kit::ViewController& screen, std::function<std::optional<Page>()> page,
                           std::function<void()> readLater) {
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    sheet->addAction({"Tweet link", kit::AlertActionStyle::Default, [page](const kit::AlertAction&) {
                          auto p = page();
                          if (!p) return;
                          kit::Value::Dictionary params{{"text", kit::Value(p->url)}};
                          CorvanaScreenFactory::present(*p->screen, "compose", kit::Value(std::move(params)));
                      }});
    sheet->addAction({"Share link", kit::AlertActionStyle::Default, [page](const kit::AlertAction&) {
                          // After the sheet has gone, so the share sheet can take its place.
                          kit::dispatch::toMain([page] {
                              // The page is fetched inside the deferred block, so a page that goes
                              // away while the sheet closes is noticed here.
                              auto p = page();
                              if (!p) return;
                              kit::Value::Dictionary params{{"url", kit::Value(p->url)}};
                              auto* nav = p->screen->navigationController();
                              // A visible toolbar is passed along as the "view" parameter; without
                              // a navigation controller, or with the toolbar hidden, the parameter
                              // is left out.
                              if (nav && !nav->isToolbarHidden())
                                  params["view"] = kit::Value::object(std::static_pointer_cast<kit::View>(nav->toolbar()));
                              CorvanaScreenFactory::present(*p->screen, "share", kit::Value(std::move(params)));
                          });
                      }});
    // An empty function means the caller has no reading list to offer, and the entry is then
    // missing from the sheet.
    if (readLater) {
        sheet->addAction({"Read later", kit::AlertActionStyle::Default,
                          [readLater](const kit::AlertAction&) { readLater(); }});
    }
    sheet->addAction({"Copy URL", kit::AlertActionStyle::Default, [page](const kit::AlertAction&) {
                          auto p = page();
                          if (!p) return;
                          kit::Pasteboard::generalPasteboard().setString(p->url);
                          auto alert = kit::AlertController::make(
                              "URL", "The URL for this web page has been copied to your device's clipboard",
                              kit::AlertControllerStyle::Alert);
                          alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
                          p->screen->presentViewController(alert, true);
                      }});
    sheet->addAction({"Email URL", kit::AlertActionStyle::Default, [page](const kit::AlertAction&) {
                          auto p = page();
                          if (!p) return;
                          // The desktop's mail program writes the message.
                          const std::string body = p->url + "\n\nLink from Corvana";
                          // Title and body are escaped separately, so that their own characters
                          // cannot be read as part of the mailto address. Unescaped, a page
                          // address ending in ?a=1&b=2 would end the body at the ampersand.
                          QMBRBrowserUtils::openOutside("mailto:?subject=" + kit::url::escapeComponent(p->title) +
                                                        "&body=" + kit::url::escapeComponent(body));
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    screen.presentViewController(sheet, true);
}
