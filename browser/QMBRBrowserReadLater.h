#pragma once
// Saving a browser's page to the read-later service the settings name: "Saving for later" over the
// browser while the request is out, "Sent to …" for a second on success, and the service's own way
// of reporting a failure (an alert for Instapaper, the error toast for Readability, nothing for
// Pocket, whose overlay just goes).
#include <functional>
#include <memory>
#include <string>

#include "kit/foundation/RunLoop.h"

namespace kit {
class ProgressOverlay;
class ViewController;
}  // namespace kit

class QMBRBrowserReadLater : public std::enable_shared_from_this<QMBRBrowserReadLater> {
public:
    // The page at the moment it is sent: its address and title.
    struct Page {
        std::string url;
        std::string title;
    };
    // `browser` hosts the overlay and the alert; `page` is asked each time a save goes out.
    static std::shared_ptr<QMBRBrowserReadLater> make(std::weak_ptr<kit::ViewController> browser,
                                                      std::function<Page()> page);

    // "Read later" is offered unless the read-later account was set and then emptied.
    static bool isOffered();

    // Sends the page; `statusId` (may be empty) goes to Pocket as the link's tweet.
    void save(const std::string& statusId);

    std::shared_ptr<kit::ProgressOverlay> overlay() const { return m_overlay; }

private:
    class Listener;
    void finished(const std::string& sentTo, const std::string& errorTitle, const std::string& errorText);
    void saveAgainWithStoredAccount();

    std::weak_ptr<kit::ViewController> m_browser;
    std::function<Page()> m_page;
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    std::shared_ptr<Listener> m_listener;
    kit::Token m_overlayHide;
};
