#pragma once
// Sending a link to the read-later service the settings name ("instaPaperType": 1 Pocket, 2 Readability,
// anything else Instapaper) with the account stored for it: the one path every "Read later" action takes.
#include <functional>
#include <memory>
#include <string>

class ReadItLaterDelegate;
class QMBRExternalServicesClientDelegate;
class ReadabilityOAuthHttpClientDelegate;

namespace QMBRReadLater {

// Where each service reports; usually one object hears all three.
struct Listeners {
    std::weak_ptr<ReadItLaterDelegate> pocket;
    std::shared_ptr<QMBRExternalServicesClientDelegate> instapaper;
    std::shared_ptr<ReadabilityOAuthHttpClientDelegate> readability;
};

// `sending` runs just before the request leaves (may be empty). False, with nothing sent and `sending`
// not run, when no client of the service was free. A non-empty statusId goes to Pocket as the link's
// reference. The Instapaper request carries the TweetBlocker flag, so its listener can tell it apart.
bool send(const std::string& link, const std::string& title, const std::string& statusId, const Listeners& listeners,
          const std::function<void()>& sending);

}  // namespace QMBRReadLater
