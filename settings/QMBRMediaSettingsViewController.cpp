/*
 * Builds the settings screens for writing and sending tweets as groups of prototype rows and
 * leaves the table itself to the base class. Each setupPrototypes fills the groups once; most rows
 * carry a title and the name of the setting they edit. The media and link screens also watch for
 * taps on their custom-service row and present another screen for it. They find that row by its
 * position, so the row lists and the tap handlers have to change together.
 */
#include "settings/QMBRMediaSettingsViewController.h"

#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "net/QMBRShortenerClient.h"
#include "settings/QMBRProxyViewController.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

// Wraps the screen in a new navigation controller and presents that, so the screen gets a bar of
// its own instead of being pushed on the caller's stack.
void corvanaPresentSettingsModally(kit::ViewController& from, const std::shared_ptr<kit::ViewController>& screen,
                                   bool translucent) {
    auto nav = kit::NavigationController::initWithRootViewController(screen);
    QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
    // Set after the palette has styled the bar, so the caller's choice is the one that stands.
    nav->navigationBar()->setTranslucent(translucent);
    // The surrounding navigation controller presents when there is one; otherwise the calling
    // screen does it itself.
    kit::ViewController* presenter = from.navigationController();
    (presenter ? *presenter : from).presentViewController(nav, true);
}

namespace {

// Closes the navigation controller that shows the screen (the compose screen presented it).
void closeContainer(kit::ViewController& screen) {
    // Dismissing through the navigation controller closes the screen together with its bar. A
    // screen shown without one dismisses itself.
    if (auto* nav = screen.navigationController()) nav->dismissViewControllerAnimated(true);
    else screen.dismissViewControllerAnimated(true);
}

}  // namespace

QMBRSoundSettingsViewController::QMBRSoundSettingsViewController() { setTitle("Sound & Haptic Settings"); }

void QMBRSoundSettingsViewController::setupPrototypes() {
    // A repeated call keeps the rows already built. The same guard opens every setupPrototypes
    // here.
    if (!groups().empty()) return;
    // The second argument of each row must stay equal to the name under which the rest of the
    // program reads the setting.
    setGroups({G::groupWithCells({P::cellForSwitch("Navigation", "soundFeedback"),
                                  P::cellForSwitch("Sent Tweets", "soundSent")},
                                 "Sound Feedback"),
               G::groupWithCells({P::cellForSwitch("Haptic feedback", "hapticFeedback")}, "Vibration")});
}

QMBRMediaSettingsViewController::QMBRMediaSettingsViewController() { setTitle("Media Settings"); }

void QMBRMediaSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // The numbers are the upload clients' service numbers: the order of each list is fixed.
    setGroups({G::groupWithCells(
                   {P::cellForSelect("Photo Uploading", {"Twitter", "yFrog", "TwitrPix", "img.ly", "Custom"},
                                     "imageProvider"),
                    P::cellForSelect("Video Uploading", {"TwitVid", "MobyPicture", "yFrog", "Posterous", "Twitter"},
                                     "videoProvider"),
                    P::cellForSelect("Audio Uploading", {"MobyPicture", "Posterous"}, "soundProvider"),
                    P::cellForTitle("Custom Media Provider"),
                    P::cellForSwitch("Upload immediately", "uploadAutomatically")},
                   "Upload Providers"),
               G::groupWithCells({P::cellForSwitch("Send message", "externalMessage")},
                                 "Add tweet text to uploaded media")});
}

void QMBRMediaSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                     const kit::IndexPath& path) {
    // The base class handles every tap first, whichever row was hit; the custom row only adds to
    // that.
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    // Row 3 is "Custom Media Provider": the photo, video and audio rows before it take 0, 1 and 2.
    // A row inserted above it moves this number.
    if (path.section == 0 && path.row == 3)
        corvanaPresentSettingsModally(*this, std::make_shared<QMBRCustomImageViewController>(), true);
}

void QMBRMediaSettingsViewController::closeButtonPushed() { closeContainer(*this); }

QMBRLinkSettingsViewController::QMBRLinkSettingsViewController() { setTitle("Link Settings"); }

void QMBRLinkSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // The shortener client's provider numbers, in order; the API user and key serve bit.ly and j.mp.
    auto key = std::make_shared<UICPrototypeTableCellSecretInput>(
        "API Key", "Optional",
        UICPrototypeTableCellSecretInput::Store{[] { return QMBRShortenerClient::userApiKey(); },
                                                [](const std::optional<std::string>& k) {
                                                    // The optional is handed on as it is, so an absent
                                                    // key reaches the client as absent and not as an
                                                    // empty text.
                                                    QMBRShortenerClient::setUserApiKey(k);
                                                }});
    // "Custom Shortener" must remain the second row, because the tap handler looks for row 1. The
    // key row is the one that goes through the client's own functions; the API user is bound by
    // setting name.
    setGroups({G::groupWithCells({P::cellForSelect("Provider",
                                                   {"TinyURL", "is.gd", "bit.ly", "tr.im", "j.mp", "bitly.com", "v.gd",
                                                    "goo.gl", "Custom"},
                                                   "urlProvider"),
                                  P::cellForTitle("Custom Shortener"),
                                  P::cellForTextInput("API User", "Optional", "bitLyUser"), key},
                                 "URL Shortening Providers")});
}

void QMBRLinkSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                    const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    // Row 1 is "Custom Shortener", directly after the provider list at row 0. The screen is
    // created anew for each tap.
    if (path.section == 0 && path.row == 1)
        corvanaPresentSettingsModally(*this, std::make_shared<QMBRCustomShortenerViewController>(), true);
}

// Works whether or not the screen sits in a navigation controller, as closeContainer covers both.
void QMBRLinkSettingsViewController::closeButtonPushed() { closeContainer(*this); }

QMBRKeyboardSettingsViewController::QMBRKeyboardSettingsViewController() { setTitle("Keyboard Settings"); }

void QMBRKeyboardSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // All three switches share one group, and no tap handler counts their positions, so they can
    // be reordered without touching other code here.
    setGroups({G::groupWithCells({P::cellForSwitch("Auto-correct", "autoCorrect"),
                                  P::cellForSwitch("Auto-capitalization", "autoCapital"),
                                  P::cellForSwitch("Twitter Keyboard", "twitterKeyboard")},
                                 "Keyboard Settings")});
}

QMBRRetweetSettingsViewController::QMBRRetweetSettingsViewController() { setTitle("Retweet Settings"); }

void QMBRRetweetSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // The angle brackets are part of the labels the user sees, not something this screen fills in.
    setGroups({G::groupWithCells({P::cellForSelect("Re-Tweet Type", {"Retweet", "Quote Tweets", "Ask me"}, "rtType"),
                                  P::cellForSelect("Quote Format", {"<message> /via @user", "RT @user <message>"},
                                                   "rtFormat")},
                                 "Retweet Settings")});
}

QMBRFooterSettingViewController::QMBRFooterSettingViewController() { setTitle("Footer"); }

void QMBRFooterSettingViewController::setupPrototypes() {
    if (!groups().empty()) return;
    // The group's text explains the setting to the user, so it has to stay true to what is done
    // with the footer.
    setGroups({G::groupWithCells({P::cellForTextInput("Footer", "Optional", "footer")},
                                 "Text added automatically to the end of all your Tweets.")});
}
