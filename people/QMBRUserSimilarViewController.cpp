/*
 * Three lists built on the paged user list, each with its own request and each complete after a
 * single answer, which they signal by storing the cursor "0". The similar list works on a given
 * screen name, the two recent ones on the signed-in account. The favorites list also supplies its
 * own cells and row heights.
 */
#include "people/QMBRUserSimilarViewController.h"

#include "kit/ui/AlertController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "people/QMBRUserFavoriteCell.h"

// The name has to be set before the view loads, because loading it sends the request.
std::shared_ptr<QMBRUserSimilarViewController> QMBRUserSimilarViewController::init(std::string screenName) {
    auto screen = std::make_shared<QMBRUserSimilarViewController>();
    screen->setScreenName(std::move(screenName));
    return screen;
}

// The cursor goes unused, as this request has no pages.
void QMBRUserSimilarViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string&) {
    client.getSimilarUsers(screenName());
}

// One request only: there is no further page.
void QMBRUserSimilarViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), "0");
}

void QMBRUserSimilarViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    // The service's own reason, where it gave one, below ours.
    std::string message = kFailedMessage;
    if (const std::string said = client.failureText(""); !said.empty()) message += "\n\n" + said;
    auto alert = kit::AlertController::make("Error", message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

// Uses the account's own name, so screenName() need not be set on this list.
void QMBRUserRecentFollowersViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string&) {
    client.getRecentFollowers(QMBRAccount::sharedInstance().screenName());
}

void QMBRUserRecentFollowersViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), "0");
}

void QMBRUserRecentFavoritesViewController::requestPageWithCursor(QMBRTwitterUserClient& client, const std::string&) {
    client.getRecentFavorites(QMBRAccount::sharedInstance().screenName());
}

void QMBRUserRecentFavoritesViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    appendPage(client.users(), "0");
}

std::shared_ptr<kit::TableViewCell> QMBRUserRecentFavoritesViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& indexPath) {
    // The identifier must equal the default one in QMBRUserFavoriteCell::initWithFrame, since the
    // new cell below is made with that default; otherwise no cell would be found for reuse.
    auto cell = std::dynamic_pointer_cast<QMBRUserFavoriteCell>(table.dequeueReusableCellWithIdentifier("fuga"));
    if (!cell) cell = QMBRUserFavoriteCell::initWithFrame(kit::Rect(0, 0, table.bounds().size.width, 44));
    cell->updateByUserFull(userAtRow(indexPath.row), indexPath.row % 2 == 0);
    return cell;
}

std::optional<double> QMBRUserRecentFavoritesViewController::tableViewHeightForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& indexPath) {
    auto user = userAtRow(indexPath.row);
    // The measured text height plus 44 for the rest of the row: text 36 high makes a row of 80. A
    // missing user is measured as empty text.
    return QMBRUserFavoriteCell::getTextboxHeight(user ? user->description() : std::string(), table.frame()) + 44;
}
