#include "people/QMBRUserSimilarViewController.h"

#include "kit/ui/AlertController.h"
#include "model/QMBRAccount.h"

std::shared_ptr<QMBRUserSimilarViewController> QMBRUserSimilarViewController::init(std::string screenName) {
    auto screen = std::make_shared<QMBRUserSimilarViewController>();
    screen->setScreenName(std::move(screenName));
    return screen;
}

void QMBRUserSimilarViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string&) {
    client.getSimilarUsers(screenName());
}

// One request only: there is no further page.
void QMBRUserSimilarViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), "0");
}

void QMBRUserSimilarViewController::twitterUserClientFailed(QMBRTwitterUserClient&) {
    auto alert = kit::AlertController::make("Error", kFailedMessage, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

void QMBRUserRecentFollowersViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string&) {
    client.getRecentFollowers(QMBRAccount::sharedInstance().screenName());
}

void QMBRUserRecentFollowersViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), "0");
}
