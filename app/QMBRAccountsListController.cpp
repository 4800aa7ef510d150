/*
 * Keeps the stored accounts in two parallel lists and carries out what can be done with them:
 * refresh, switch, delete and add. getAccounts() fills both lists from the table;
 * refreshProfiles() then sends a request per row, and userInfoArrived() writes an answer back to
 * the table and the lists. Switching and adding show an overlay first and do the slower part in a
 * delayed main-loop step whose token sits in m_pending. Callbacks hold the controller weakly
 * through shared_from_this(), so a shared pointer has to own it before these methods run.
 */
#include "app/QMBRAccountsListController.h"

#include "app/CorvanaAppDelegate.h"
#include "app/QMBRAccountWebViewController.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlSession.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAlert.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRUser.h"
#include "model/windowOverlay.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterUserClient.h"

namespace {

// The seconds are a fixed 00, so a sleep time is kept to the minute, as in "2024-03-05 22:30:00
// +0000".
constexpr const char* kSleepDateFormat = "yyyy-MM-dd HH:mm:00 Z";

// The table keeps the two counts as text. atol turns "1200" into 1200 and gives 0 for an empty or
// non-numeric text, so a row without figures still yields a user.
std::shared_ptr<QMBRUser> userFromRow(const QMBRAccountsTable::Row& row) {
    auto user = QMBRUser::init();
    user->setScreen_name(row.screenName);
    user->setProfile_image_url(row.photoUrl);
    user->setBanner_url(row.bannerUrl);
    user->setFollowers_count(static_cast<int32_t>(std::atol(row.followers.c_str())));
    user->setFriends_count(static_cast<int32_t>(std::atol(row.following.c_str())));
    user->setUser_id(row.userId);
    user->setName(row.fullName);
    return user;
}

// A missing or unreadable time removes the key instead of leaving it, because otherwise the sleep
// time of the account used before would stay in force for the new one.
void setSleepDate(kit::UserDefaults& defaults, const std::string& key, const std::string& text) {
    auto date = text.empty() ? std::nullopt : kit::dateformat::parse(text, kSleepDateFormat);
    if (date) {
        defaults.setObject(kit::Value(*date), key);
    } else {
        defaults.removeObjectForKey(key);
    }
}

// Tells the push server to forget this device for the account. Nobody waits for the answer.
void unregisterAtPushServer(const std::string& screenName) {
    // The base can be set per deployment. Its trailing slashes are cut because the path added
    // below starts with one; a base ending in two slashes would otherwise give three in a row.
    std::string base = kit::deployment::value("corvana.pushApiBase", "https://api.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    kit::UrlRequest request;
    request.url = base + "/unreg22.php";
    request.method = kit::HttpMethod::Post;
    request.timeoutSeconds = 20;
    // Both values are escaped so that a "&" or "=" inside one cannot split the form body into
    // other fields.
    request.body = "did=" + kit::url::escapeComponent(kit::DeviceInfo::current().identifierForVendor()) +
                   "&uid=" + kit::url::escapeComponent(screenName);
    if (auto session = kit::UrlSession::create(std::move(request), {})) session->start();
}

}  // namespace

// Forwards the user client's answers without the client (which the pool keeps) keeping the screen.
class QMBRAccountsListController::UserClientDelegate : public QMBRTwitterUserClientDelegate {
public:
    // Weak because the screen itself holds this delegate in m_clientDelegate; a strong pointer
    // back would keep both alive for good.
    std::weak_ptr<QMBRAccountsListController> owner;
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override {
        if (auto o = owner.lock()) o->userInfoArrived(client.users());
    }
    // A refresh on the side: the drawer keeps the figures it showed, and asks again when next opened.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}
};

QMBRAccountsListController::QMBRAccountsListController() {
    setTitle("Accounts");
}

QMBRAccountsListController::~QMBRAccountsListController() = default;

void QMBRAccountsListController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    // This cannot move to the constructor: shared_from_this() works only once a shared pointer
    // owns the controller. The button belongs to the controller's own navigation item, so its
    // handler takes the weak pointer.
    std::weak_ptr<QMBRAccountsListController> weak =
        std::static_pointer_cast<QMBRAccountsListController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Add Account", kit::BarButtonItemStyle::Bordered, [weak](kit::BarButtonItem&) {
            if (auto self = weak.lock()) self->addButtonPushed();
        }));
}

bool QMBRAccountsListController::isOnline() { return kit::Reachability::instance().isReachable(); }

void QMBRAccountsListController::checkNetwork() {
    if (isOnline()) return;
    QMBRAlert::instance().alertWithMessage(
        "Sign-in Error",
        "An Internet connection is required to authenticate. When you have a connection, please try again");
}

void QMBRAccountsListController::getAccounts() {
    m_rows = QMBRAccountsTable::load();
    // Both lists are rebuilt from the same rows in the same order, which keeps index i the same
    // account in each. accountsLoaded() comes before the reload, so what a subclass derives from
    // the rows is ready when the cells are drawn.
    m_users.clear();
    for (const auto& row : m_rows) m_users.push_back(userFromRow(row));
    accountsLoaded();
    if (isViewLoaded()) table().reloadData();
}

void QMBRAccountsListController::refreshProfiles() {
    if (!isOnline()) return;
    for (const auto& row : m_rows) getUserInfo(row.screenName);
}

void QMBRAccountsListController::getUserInfo(const std::string& screenName) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    // With no idle client in the pool this profile is skipped for now, and the row goes on showing
    // the stored values.
    if (!client) return;
    // One delegate, made on first use, serves the clients this screen borrows. It must be set
    // before the request is started.
    if (!m_clientDelegate) {
        m_clientDelegate = std::make_shared<UserClientDelegate>();
        m_clientDelegate->owner = std::static_pointer_cast<QMBRAccountsListController>(shared_from_this());
    }
    client->setDelegate(m_clientDelegate);
    client->getUserInfo(screenName);
}

void QMBRAccountsListController::userInfoArrived(const std::vector<std::shared_ptr<QMBRUser>>& users) {
    // Each request names one account, so only the first user counts. An empty answer changes no
    // data.
    if (!users.empty() && users.front()) {
        const auto& user = users.front();
        QMBRAccountsTable::Profile profile;
        profile.screenName = user->screen_name();
        profile.photoUrl = user->profile_image_url();
        profile.userId = user->user_id();
        profile.bannerUrl = user->banner_url();
        profile.followers = user->followers_count();
        profile.following = user->friends_count();
        profile.fullName = user->name();
        QMBRAccountsTable::updateProfile(profile);
        for (size_t i = 0; i < m_users.size(); ++i) {
            // The account is found by name and not by a remembered index, since rows may have been
            // deleted or re-read while the request was under way. If none matches, the lists stay
            // as they are.
            if (m_users[i]->screen_name() != user->screen_name()) continue;
            m_users[i] = user;
            m_rows[i].photoUrl = user->profile_image_url();
            m_rows[i].bannerUrl = user->banner_url();
            m_rows[i].userId = user->user_id();
            m_rows[i].fullName = user->name();
            break;
        }
        if (user->screen_name() == QMBRAccount::sharedInstance().screenName()) currentBannerArrived(user->banner_url());
    }
    if (isViewLoaded()) table().reloadData();
}

bool QMBRAccountsListController::isCurrentAccountRow(size_t row) const {
    // The range check comes first, so an index past the end is simply not the current account.
    return row < m_rows.size() && m_rows[row].screenName == QMBRAccount::sharedInstance().screenName();
}

void QMBRAccountsListController::switchToAccountAtRow(size_t i) {
    if (i >= m_rows.size()) return;
    auto delegate = CorvanaAppDelegate::getAppDelegate();
    // Checked before anything is changed, so a refused switch leaves token, defaults and selection
    // state consistent. The tapped row is deselected because no switch follows.
    if (delegate && delegate->timelinesLoading()) {
        QMBRAlert::instance().alertWithMessage(
            "Timelines Active",
            "You can't switch account while a timeline is still downloading or refreshing.  Please try again shortly");
        if (auto selected = table().indexPathForSelectedRow()) table().deselectRowAtIndexPath(*selected, true);
        return;
    }
    // A reference into m_rows: nothing may reload or erase the rows until its last use below.
    const auto& row = m_rows[i];
    QMBRAccount& account = QMBRAccount::sharedInstance();
    // The token first: an account whose secret is gone from the keychain, or a token that cannot be
    // made current, leaves the current account as it was rather than half switched.
    const kit::OAuthToken token{row.tokenKey, QMBRDatabase::resolveSecret(row.secretReference)};
    // The order of the tests matters: setUserToken() is tried only when both the key and the
    // secret are present.
    if (token.key.empty() || token.secret.empty() || !account.setUserToken(token)) {
        kit::log::debug("accounts", "an account's token is missing or could not be made current");
        QMBRAlert::instance().alertWithMessage(
            "Switch Account", "This account's sign-in could not be used. Delete it and add it again.");
        if (auto selected = table().indexPathForSelectedRow()) table().deselectRowAtIndexPath(*selected, true);
        return;
    }
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The token is in place from here on, so the row id, name and user id must follow together;
    // leaving one out would mix two accounts.
    QMBRCurrentAccount::setRowId(row.id);
    account.setScreenName(row.screenName);
    account.setUserId(row.userId);
    QMBRConfiguration::syncSettingsToSharedDefaults();
    // Only the exact text "true" turns sleep on; an empty text or "1" turns it off.
    defaults.setBool(row.sleep == "true", "sleepEnable");
    setSleepDate(defaults, "sleepStart", row.sleepStart);
    setSleepDate(defaults, "sleepEnd", row.sleepEnd);
    defaults.synchronize();

    showOverlay("Switching Account...", true);
    std::weak_ptr<QMBRAccountsListController> weak =
        std::static_pointer_cast<QMBRAccountsListController>(shared_from_this());
    // The 0.1 second pause returns control to the main loop, so the overlay can be drawn before
    // switchAccount() does its work there.
    m_pending = kit::RunLoop::main().after(kSwitchDelay, [weak] {
        if (auto self = weak.lock()) self->switchAccount();
    });
}

void QMBRAccountsListController::switchAccount() {
    if (auto delegate = CorvanaAppDelegate::getAppDelegate()) delegate->accountDidChange();
    hideOverlay();
}

void QMBRAccountsListController::deleteAccountAtRow(size_t i) {
    if (i >= m_rows.size()) return;
    // The current account is refused before the network is looked at, so its user gets the message
    // that applies even when offline.
    if (isCurrentAccountRow(i)) {
        QMBRAlert::instance().alertWithMessage("Delete Account",
                                               "You cannot delete the account you are currently signed in with. Please "
                                               "switch to another account or add another first");
        return;
    }
    if (!isOnline()) {
        QMBRAlert::instance().alertWithMessage("Delete Account",
                                               "An internet connection is required for this, to be able to delete this "
                                               "account from the push notification servers");
        return;
    }
    // The name and the id are read from m_rows[i], so both calls must come before the erase below.
    unregisterAtPushServer(m_rows[i].screenName);
    QMBRAccountsTable::remove(m_rows[i].id);
    // Both lists lose the same index: deleting row 1 of three moves the former row 2 to 1 in each.
    // The table is told last, when the row count already agrees with the deletion.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    m_users.erase(m_users.begin() + static_cast<std::ptrdiff_t>(i));
    if (isViewLoaded())
        table().deleteRowsAtIndexPaths({kit::IndexPath{0, static_cast<int64_t>(i)}}, kit::TableViewRowAnimation::Fade);
}

std::shared_ptr<kit::ViewController> QMBRAccountsListController::signInPresenter() {
    // The page covers the whole window: it is presented from the window's root.
    if (auto* w = window(); w && w->rootViewController()) return w->rootViewController();
    return shared_from_this();
}

void QMBRAccountsListController::addButtonPushed() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey("userIdInt");
    defaults.synchronize();
    checkNetwork();
    showOverlay("Connecting to Twitter...", true);
    std::weak_ptr<QMBRAccountsListController> weak =
        std::static_pointer_cast<QMBRAccountsListController>(shared_from_this());
    m_pending = kit::RunLoop::main().after(kAddDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // m_signIn keeps the flow alive for the sign-in. Its failure handler captures the
        // controller weakly, since the controller owns the flow and a strong capture would close a
        // circle.
        self->m_signIn = std::make_shared<QMBRSignInFlow>(self->signInPresenter(), [weak](const std::string& message) {
            auto me = weak.lock();
            if (!me) return;
            me->hideOverlay();
            QMBRAlert::instance().alertWithMessage("Error", message);
        });
        // The overlay goes whatever the result, so the flag is not looked at; the message for a
        // failed step comes through the flow's handler above.
        QMBROAuthConsumer::sharedInstance().requestTokenInBackground(self->m_signIn, [weak](bool) {
            if (auto me = weak.lock()) me->hideOverlay();
        });
    });
}

void QMBRAccountsListController::showOverlay(const std::string& text, bool spinner) {
    auto host = view();
    // Made on first use and then reused with a new text, so hideOverlay() has to allow for there
    // being none yet.
    if (!m_overlay) m_overlay = windowOverlay::initWithView(host);
    m_overlay->setText(text);
    if (m_overlay->indicator()) m_overlay->indicator()->setHidden(!spinner);
    m_overlay->show();
}

void QMBRAccountsListController::hideOverlay() {
    if (m_overlay) m_overlay->hide();
}
