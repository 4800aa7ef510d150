/*
 * Chooses one of three read-later services by a stored setting and hands it the link together with
 * the matching listener. Pocket is reached by a static call and counts as sent at once. The other
 * two first need an idle client from the pool, and the request starts only after the listener is
 * set on it.
 */
#include "net/QMBRReadLater.h"

#include "kit/foundation/UserDefaults.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/ReadItLater.h"
#include "net/ReadabilityOAuthHttpClient.h"

bool QMBRReadLater::send(const std::string& link, const std::string& title, const std::string& statusId,
                         const Listeners& listeners, const std::function<void()>& sending) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    // Only the Pocket branch passes these two on; a missing value becomes an empty string.
    const std::string user = d.stringForKey("instaPaperUser").value_or("");
    const std::string password = QMBRExternalServicesClient::instapaperPassword().value_or("");
    switch (d.integerForKey("instaPaperType")) {
    case 1:
        if (sending) sending();
        if (!statusId.empty())
            ReadItLater::save(link, title, listeners.pocket, user, password, statusId);
        else
            ReadItLater::save(link, title, listeners.pocket, user, password);
        return true;
    case 2: {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<ReadabilityOAuthHttpClient>();
        // Tested before `sending` runs, so a caller that shows progress there never does so for a
        // request that will not start.
        if (!client) return false;
        if (sending) sending();
        client->setDelegate(listeners.readability);
        client->save(link);
        return true;
    }
    default: {
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
        if (!client) return false;
        if (sending) sending();
        client->setDelegate(listeners.instapaper);
        client->setTweetBlocker(true);
        client->sendToInstapaper(link, title);
        return true;
    }
    }
}
