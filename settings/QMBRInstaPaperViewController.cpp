/*
 * Builds the form for a read-later account and runs the Readability sign-in. The rows are
 * prototypes bound to user defaults, except the password, which goes through
 * QMBRExternalServicesClient; signIn reads both back from there and not from the cells. m_client
 * doubles as the mark of a running sign-in, from the request until one of the two delegate
 * callbacks clears it. Success trades the stored password for a token and closes the settings,
 * while failure leaves both as they were.
 */
#include "settings/QMBRInstaPaperViewController.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/NavigationController.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/ReadabilityOAuthHttpClient.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// The position of "Readability" in the provider list built by setupPrototypes: Instapaper is 0,
// Pocket 1, Readability 2. Reordering that list means changing this number too.
constexpr int64_t kReadability = 2;

}  // namespace

QMBRInstaPaperViewController::QMBRInstaPaperViewController() { setTitle("Read later"); }

void QMBRInstaPaperViewController::setupPrototypes() {
    // Rebuilt on every appearance, so the sign-in group follows the provider just chosen.
    auto password = std::make_shared<UICPrototypeTableCellSecretInput>(
        "Password", "Required",
        UICPrototypeTableCellSecretInput::Store{[] { return QMBRExternalServicesClient::instapaperPassword(); },
                                                [](const std::optional<std::string>& p) {
                                                    QMBRExternalServicesClient::setInstapaperPassword(p);
                                                }});
    // The order counts: tableViewTitleForFooterInSection attaches its help text to group 1, the
    // provider.
    std::vector<std::shared_ptr<UICPrototypeTableGroup>> groups = {
        G::groupWithCells({P::cellForTextInput("Username", "Required", "instaPaperUser"), password},
                          "Account information"),
        G::groupWithCells({P::cellForSelect("Provider", {"Instapaper", "Pocket", "Readability"}, "instaPaperType")},
                          "Provider for saving web pages")};
    // Drops the row of the previous build, so that after a switch to another provider no row can
    // match it and start a sign-in.
    m_signInRow = nullptr;
    if (defaults().integerForKey("instaPaperType") == kReadability) {
        m_signInRow = P::cellForTitle("Sign in to Readability");
        groups.push_back(G::groupWithCells({m_signInRow}, "Authentication"));
    }
    setGroups(std::move(groups));
}

void QMBRInstaPaperViewController::viewWillAppear(bool animated) {
    // Comes before the base call, so that anything the base class does on appearance already works
    // with the new groups.
    setupPrototypes();
    UICTableViewController::viewWillAppear(animated);
}

std::string QMBRInstaPaperViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    // The provider group is at index 1 whether or not the sign-in group follows it.
    if (section != 1) return {};
    return "For Instapaper or Pocker simply enter your username and password above.\nFor Readability, enter your "
           "username and password above  and then press, 'Sign in' below";
}

void QMBRInstaPaperViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    // The row is recognised by identity and not by its index path. The check on p matters when
    // there is no sign-in row: m_signInRow is null then, and a null prototype would otherwise
    // equal it.
    if (auto p = prototypeAt(path); p && p == m_signInRow) signIn();
}

// One overlay is created on first use and reused, so a result replaces the "Authenticating..."
// text in place. Without thenHide it stays up until a later call asks for it to be hidden.
void QMBRInstaPaperViewController::showMessage(const std::string& text, bool thenHide) {
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText(text);
    if (isViewLoaded()) m_overlay->showInView(*view());
    if (!thenHide) return;
    // The delayed call holds the overlay weakly, so if the screen has gone within the 1.5 seconds
    // it finds nothing and does nothing.
    std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
    m_hideOverlay = kit::RunLoop::main().after(1.5, [overlay] {
        if (auto o = overlay.lock()) o->hide(true);
    });
}

void QMBRInstaPaperViewController::signIn() {
    const std::string user = defaults().stringForKey("instaPaperUser").value_or("");
    const std::string password = QMBRExternalServicesClient::instapaperPassword().value_or("");
    // Checked before anything starts, so an incomplete form leaves m_client and the overlay
    // untouched.
    if (user.empty() || password.empty()) {
        auto alert = kit::AlertController::make("Error", "Please enter your username and password above first",
                                                kit::AlertControllerStyle::Alert);
        alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        presentViewController(alert, true);
        return;
    }
    if (m_client) return;  // a sign-in is already running
    showMessage("Authenticating...", false);
    if (defaults().integerForKey("instaPaperType") != kReadability) return;
    // Stored before the request is made, since it both keeps the client alive and makes a second
    // press return early.
    m_client = ReadabilityXAuthHttpClient::create();
    // The delegate is held weakly, so a pending request does not keep a closed screen alive.
    m_client->setDelegate(std::weak_ptr<ReadabilityXAuthHttpClientDelegate>(
        std::dynamic_pointer_cast<QMBRInstaPaperViewController>(shared_from_this())));
    m_client->requestTokenWithScreenNamePassword(user, password);
}

void QMBRInstaPaperViewController::ReadabilityXAuthHttpClientDidSuccessWithToken(ReadabilityXAuthHttpClient&,
                                                                               const kit::OAuthToken& token) {
    // This call comes from the client itself, and m_client may be the last reference to it. The
    // local copy keeps it from being destroyed while its own code is still running, and lets go
    // when the method returns.
    auto keep = m_client;
    m_client.reset();
    if (!ReadabilityOAuthHttpClient::storeToken(token)) {
        // Nothing could be kept: the earlier token (if any) stays and the password too.
        showMessage("Login failed, please check your credentials", true);
        return;
    }
    // Reached only once the token is stored, so there is no moment at which a failed store has
    // cost the user the password as well.
    QMBRExternalServicesClient::setInstapaperPassword(std::nullopt);
    defaults().synchronize();
    showMessage("Logged in", true);
    // The settings were presented modally: close all of them.
    kit::ViewController* container = navigationController();
    (container ? *container : *this).dismissViewControllerAnimated(true);
}

void QMBRInstaPaperViewController::ReadabilityXAuthHttpClientDidFailWithError(ReadabilityXAuthHttpClient&,
                                                                            const std::optional<kit::UrlError>&) {
    auto keep = m_client;
    // Ends the running state, so the user can correct the password and press the row again; signIn
    // would otherwise return early.
    m_client.reset();
    // A token from an earlier sign-in keeps working: only a successful sign-in replaces it.
    showMessage("Login failed, please check your credentials", true);
}
