/*
 * Sends the browser's current page to a read-later service and shows the outcome over the browser.
 * save() raises the overlay and hands one shared listener to the sender for all three services;
 * the listener turns an answer into a call of finished(), or into a second save after a Pocket
 * login. finished() then closes the overlay, changes its text or reports the error. The listener
 * holds its owner weakly, so an answer that arrives after the owner is gone is dropped.
 */
#include "browser/QMBRBrowserReadLater.h"

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRReadLater.h"
#include "net/QMBRToastSink.h"
#include "net/ReadItLater.h"
#include "net/ReadabilityOAuthHttpClient.h"

// Hears the one read-later request the browser sent, whichever service it went to.
class QMBRBrowserReadLater::Listener final : public ReadItLaterDelegate,
                                             public QMBRExternalServicesClientDelegate,
                                             public ReadabilityOAuthHttpClientDelegate {
public:
    explicit Listener(std::weak_ptr<QMBRBrowserReadLater> owner) : m_owner(std::move(owner)) {}

    // Pocket: the overlay goes whatever the outcome; a login that went through saves again with the
    // stored account.
    void readItLaterSaveFinishedError(const std::string&, const std::string&) override { report("", "", ""); }
    // An empty error means the login went through. The overlay from save() is still up then, and
    // the answer to the second save is what takes it down.
    void readItLaterLoginFinishedError(const std::string&, const std::string& error) override {
        if (!error.empty()) return;
        if (auto o = m_owner.lock()) o->saveAgainWithStoredAccount();
    }
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        if (!client.TweetBlocker()) return;  // only the request the browser sent carries the flag
        // Cleared before reporting, so a later answer on the same client is not taken for this
        // request's.
        client.setTweetBlocker(false);
        report("Instapaper", "", "");
    }
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override {
        if (!client.TweetBlocker()) return;
        client.setTweetBlocker(false);
        report("", "Instapaper Error", "There was a problem sending to Instapaper. Please check your username and password");
    }
    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override { report("Readability", "", ""); }
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override {
        report("", "Readability", "Please check your Readability login details");
    }

private:
    // Three empty strings mean "close the overlay and say nothing", which is how a Pocket save
    // ends.
    void report(const std::string& sentTo, const std::string& errorTitle, const std::string& errorText) {
        if (auto o = m_owner.lock()) o->finished(sentTo, errorTitle, errorText);
    }
    std::weak_ptr<QMBRBrowserReadLater> m_owner;
};

std::shared_ptr<QMBRBrowserReadLater> QMBRBrowserReadLater::make(std::weak_ptr<kit::ViewController> browser,
                                                                 std::function<Page()> page) {
    // The object must be owned by a shared_ptr, because save() builds the listener from
    // weak_from_this(), which would otherwise be empty and lose the answers.
    auto r = std::make_shared<QMBRBrowserReadLater>();
    r->m_browser = std::move(browser);
    r->m_page = std::move(page);
    return r;
}

bool QMBRBrowserReadLater::isOffered() {
    const auto user = kit::UserDefaults::standardUserDefaults().stringForKey("instaPaperUser");
    // The absent case has to be tested first, since the second test dereferences the value.
    return !user || !user->empty();
}

void QMBRBrowserReadLater::save(const std::string& statusId) {
    auto browser = m_browser.lock();
    if (!browser) return;
    // Overlay and listener are made on the first save and reused by later ones.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    if (!m_listener) m_listener = std::make_shared<Listener>(weak_from_this());
    // Lets go of the hide an earlier success scheduled, so it is not left to close the overlay now
    // going up for a new save.
    m_overlayHide = {};
    m_overlay->setText("Saving for later");
    m_overlay->showInView(*browser->view());
    const Page page = m_page();
    // One listener fills all three delegate places. On false the overlay comes down here instead
    // of waiting for a callback.
    if (!QMBRReadLater::send(page.url, page.title, statusId, {m_listener, m_listener, m_listener}, {}))
        m_overlay->hide(false);
}

void QMBRBrowserReadLater::saveAgainWithStoredAccount() {
    // The page is asked for again, so what goes out is the page as it stands after the login.
    const Page page = m_page();
    ReadItLater::save(page.url, page.title, m_listener);
}

void QMBRBrowserReadLater::finished(const std::string& sentTo, const std::string& errorTitle,
                                    const std::string& errorText) {
    if (!m_overlay) return;
    // A service name takes precedence over the error texts.
    if (!sentTo.empty()) {
        m_overlay->setText("Sent to " + sentTo);
        // Held weakly so the pending timer does not keep the overlay alive.
        std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
        m_overlayHide = kit::RunLoop::main().after(1.0, [overlay] {
            if (auto o = overlay.lock()) o->hide(true);
        });
        return;
    }
    m_overlay->hide(false);
    // The title chooses between alert and toast, so it must stay the same text the listener passes
    // for Instapaper; any other non-empty title goes to the toast.
    if (errorTitle == "Instapaper Error") {
        auto browser = m_browser.lock();
        if (!browser) return;
        auto alert = kit::AlertController::make(errorTitle, errorText, kit::AlertControllerStyle::Alert);
        alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
        browser->presentViewController(alert, true);
    } else if (!errorTitle.empty()) {
        if (auto sink = QMBRToastSink::shared()) sink->showError(errorTitle, errorText);
    }
}
