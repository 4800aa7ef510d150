// QMBRTimelineViewController: "Read Later" from a link's menu, to the service the settings name.
#include "services/CorvanaSectionsService.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRMessage.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRReadLater.h"
#include "net/QMBRToastSink.h"
#include "net/ReadItLater.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "timelines/QMBRTimelineViewController.h"

// Hears the one read-later request of a screen, whichever service it went to, and reports to the
// screen while it lives.
class QMBRTimelineViewController::ReadLaterListener final : public ReadItLaterDelegate,
                                                            public QMBRExternalServicesClientDelegate,
                                                            public ReadabilityOAuthHttpClientDelegate {
public:
    // Held weakly because the screen keeps this listener in m_readLater; a strong pointer back
    // would form a cycle and neither would be freed.
    explicit ReadLaterListener(std::weak_ptr<QMBRTimelineViewController> screen) : m_screen(std::move(screen)) {}

    // An empty error string means the save succeeded. For example, an error of "timeout" reaches
    // the screen as title "Error" with text "timeout", while "" becomes "Sent to Pocket".
    void readItLaterSaveFinishedError(const std::string&, const std::string& error) override {
        if (error.empty()) {
            report("Pocket", "", "");
        } else {
            report("", "Error", error);
        }
    }
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        // Only the request this menu sent carries the flag; anything else is not ours.
        if (!client.TweetBlocker()) return;
        // Cleared before reporting, so a second callback from the same client is dropped by the
        // check above.
        client.setTweetBlocker(false);
        report("Instapaper", "", "");
    }
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override {
        if (!client.TweetBlocker()) return;
        client.setTweetBlocker(false);
        report("", "Instapaper", "Please check your Instapaper username & password");
    }
    void readabilityOAuthHttpClientSucceeded(ReadabilityOAuthHttpClient&) override { report("Readability", "", ""); }
    void readabilityOAuthHttpClientFailed(ReadabilityOAuthHttpClient&) override {
        report("", "Readability", "Please check your Readability login details");
    }

private:
    // Callers fill either sentTo or the error pair, never both, and readLaterFinished picks its
    // branch by whether sentTo is empty. Once the screen is gone, a success is dropped silently
    // but a failure still shows as a toast.
    void report(const std::string& sentTo, const std::string& errorTitle, const std::string& errorText) {
        if (auto s = m_screen.lock()) {
            s->readLaterFinished(sentTo, errorTitle, errorText);
        } else if (!errorTitle.empty()) {
            if (auto sink = QMBRToastSink::shared()) sink->showError(errorTitle, errorText);
        }
    }
    std::weak_ptr<QMBRTimelineViewController> m_screen;
};

void QMBRTimelineViewController::readLaterLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link) {
    // The overlay and the listener are made on the first link and reused for later ones.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    if (!m_readLater) m_readLater = std::make_shared<ReadLaterListener>(self());
    const std::string title = message ? message->text() : std::string();
    // Over the whole window where there is one, as the work is not this list's alone.
    auto sections = CorvanaSectionsService::shared();
    auto container = sections ? sections->barController() : nullptr;
    // The container's view is asked for only once loaded, and used only while in a window;
    // otherwise the overlay covers this list's own view.
    auto over = container && container->isViewLoaded() && container->view()->window() ? container->view() : view();
    // The one listener is passed three times, once for each service's delegate interface. The
    // callback captures by reference, so it is valid only until this function returns.
    QMBRReadLater::send(link, title, "", {m_readLater, m_readLater, m_readLater}, [&] {
        // Drops the hide still pending from an earlier link, which would otherwise take this new
        // overlay down within a second.
        m_overlayHide = {};
        m_overlay->setText("Saving for later");
        m_overlay->showInView(*over);
    });
}

void QMBRTimelineViewController::readLaterFinished(const std::string& sentTo, const std::string& errorTitle,
                                                   const std::string& errorText) {
    if (!m_overlay) return;
    if (!sentTo.empty()) {
        m_overlay->setText("Sent to " + sentTo);
        std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
        // The token is kept so that the next link can cancel this hide; the overlay is captured
        // weakly so the wait does not keep it alive.
        m_overlayHide = kit::RunLoop::main().after(1.0, [overlay] {
            if (auto o = overlay.lock()) o->hide(true);
        });
        return;
    }
    // A failure hides the overlay without the one-second wait, as the toast carries the message.
    m_overlay->hide(false);
    if (auto sink = QMBRToastSink::shared()) sink->showError(errorTitle, errorText);
}
