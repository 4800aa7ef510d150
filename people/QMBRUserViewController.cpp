/*
 * Starts a profile screen's network requests and turns their replies into state, views and
 * navigation items. Requests borrow an idle client from a shared pool, and users-client requests
 * made here are marked with a purpose first, so that one success handler and one failure handler
 * can tell the replies apart. A profile reply fills m_userInfo, and only then can the relationship
 * and push-tracking requests go out, since both need the loaded name. The relationship reply in
 * turn settles the follow, block and retweet flags, the Follow button and the right bar item.
 * Photo tweets load separately through the timeline, which reports new rows back to the screen.
 * Closures hold the screen weakly, because replies and taps can come after it has gone.
 */
#include "people/QMBRUserViewController.h"

#include <algorithm>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRAccount.h"
#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include "people/QMBRProfileMediaGrid.h"
#include "people/QMBRUserViewControllerRequests.h"

// ---- Overlay ----

QMBRProfileOverlay::QMBRProfileOverlay() : kit::View(kit::Rect(0, 0, 220, 90)) {
    setBackgroundColor(kit::Color::gray(0.1, 0.8));
    setCornerRadius(10);
    auto spinner = kit::ActivityIndicatorView::make();
    // Centred across the 220-point box: (220 - 20) / 2 = 100.
    spinner->setFrame(kit::Rect(100, 15, 20, 20));
    spinner->startAnimating();
    addSubview(spinner);
    m_label = std::make_shared<kit::Label>(kit::Rect(10, 45, 200, 30));
    m_label->setTextColor(kit::Color::whiteColor());
    m_label->setTextAlignment(kit::TextAlignment::Center);
    addSubview(m_label);
    // With all four margins flexible, the box keeps its size and its relative place when the view
    // under it is resized.
    setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                        kit::AutoresizingFlexibleTopMargin | kit::AutoresizingFlexibleBottomMargin);
}

void QMBRProfileOverlay::showInView(kit::View& view) {
    // Dropping the token cancels a removal still waiting from an earlier dismissAfterDelay, which
    // would otherwise take the box away soon after it is shown again.
    m_pendingDismiss = {};
    const kit::Rect b = view.bounds();
    // Half the box size is taken off the view's centre: a 320 by 480 view puts the origin at (50,
    // 195).
    setFrame(kit::Rect(b.size.width / 2 - 110, b.size.height / 2 - 45, 220, 90));
    view.addSubview(shared_from_this());
}

void QMBRProfileOverlay::setText(const std::string& text) { m_label->setText(text); }
const std::string& QMBRProfileOverlay::text() const { return m_label->text(); }

void QMBRProfileOverlay::dismiss() {
    m_pendingDismiss = {};
    removeFromSuperview();
}

void QMBRProfileOverlay::dismissAfterDelay(double delay) {
    // The timer holds the box weakly, so a waiting removal does not keep it alive after its screen
    // is gone.
    std::weak_ptr<kit::View> weak = shared_from_this();
    // Showing it again cancels this.
    m_pendingDismiss = kit::RunLoop::main().after(delay, [weak] {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
}

// ---- Creation ----

QMBRUserViewController::QMBRUserViewController() = default;
QMBRUserViewController::~QMBRUserViewController() = default;

// The timeline is attached here and not in the constructor, because a shared pointer to the screen
// exists only after make_shared has returned.
std::shared_ptr<QMBRUserViewController> QMBRUserViewController::init() {
    auto screen = std::make_shared<QMBRUserViewController>();
    // The timeline holds its owner weakly, so a popped profile and its timeline go together.
    screen->m_timeline = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(screen), "");
    screen->m_timeline->setReadTracker(false);
    screen->m_timeline->setAutoRefresh(false);
    screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

std::shared_ptr<QMBRUserViewController> makeProfileScreen(const std::string& screenName,
                                                          std::shared_ptr<QMBRMessage> message) {
    // The name and message are set before the view loads, because viewDidLoad sends requests that
    // read them through chosenScreenName. When both are given, a non-empty name wins.
    auto screen = QMBRUserViewController::init();
    screen->setPassedName(screenName);
    screen->setMessage(std::move(message));
    return screen;
}

// Does not depend on m_userInfo, so the profile and photo requests can go out together before any
// reply, and a reload asks for the same name again.
std::string QMBRUserViewController::chosenScreenName() const {
    if (!m_passedName.empty()) return m_passedName;
    if (m_message && !m_message->screenName().empty()) return m_message->screenName();
    return QMBRAccount::sharedInstance().screenName();
}

// False until a profile has loaded, so a caller that runs earlier must not read false as "someone
// else's profile".
bool QMBRUserViewController::isOwnProfile() const {
    return m_userInfo && m_userInfo->screen_name() == QMBRAccount::sharedInstance().screenName();
}

std::vector<std::string> QMBRUserViewController::makerAccounts() {
    std::vector<std::string> out;
    const std::string list = kit::deployment::value("corvana.makerAccounts", "");
    size_t start = 0;
    while (start <= list.size()) {
        // A missing comma counts as one at the end of the text, so start then becomes size + 1 and
        // the loop ends. "a, b,,c" gives a, b and c: blanks around names are trimmed and empty
        // entries dropped. An empty setting runs the loop once and adds nothing.
        const size_t comma = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, comma - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) out.push_back(name);
        start = comma + 1;
    }
    return out;
}

// ---- Life cycle ----

void QMBRUserViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    m_tracking = -1;
    m_friendshipExists = false;
    m_mediaGrid = QMBRProfileMediaGrid::make(view()->bounds());
    // The screen owns the grid and the grid owns these handlers, so a strong capture would form a
    // cycle and keep both alive.
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    m_mediaGrid->onTap = [weak](const QMBRProfileMediaItem& item, kit::ImageView& imageView) {
        if (auto s = weak.lock()) profileRequests::openMediaItem(*s, item, imageView);
    };
    m_mediaGrid->onLongPress = [weak](const QMBRProfileMediaItem& item) {
        auto s = weak.lock();
        // An item may come without a tweet; a long press on it then does nothing.
        if (s && item.status) s->goToStatus(item.status->message());
    };
    setupTableView();
    setupUserView();
    setTitle("User");
    getUserInfo();
    // Called directly for page 1 with no since id, without waiting for the profile reply. The two
    // replies may come in either order.
    timelineRequestForPageSince_id(*m_timeline, 1, "");
    // A preview starts without the bottom bar; loadPop adds it when the preview becomes a full
    // screen.
    if (!m_peek) addNavigationButtons();
    m_overlay = std::make_shared<QMBRProfileOverlay>();
    m_overlay->setText("Loading profile...");
    m_overlay->showInView(*view());
}

void QMBRUserViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (m_mediaGrid) m_mediaGrid->collectionView()->reloadData();
    if (m_tv) m_tv->reloadData();
}

void QMBRUserViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    if (m_tv) m_tv->reloadData();
    if (m_userInfo && isOwnProfile()) setEditItem();
}

void QMBRUserViewController::loadPop() {
    m_peek = false;
    if (m_followMain) m_followMain->setAlpha(1);
    // The check on m_buttons keeps a screen that already has its bar from getting a second one.
    if (!m_buttons) addNavigationButtons();
    timelineRequestForPageSince_id(*m_timeline, 1, "");
    if (m_tv) m_tv->reloadData();
}

// ---- Requests ----

std::shared_ptr<QMBRTwitterUserClient> QMBRUserViewController::borrowUserClient(bool withDelegate) {
    // Null when the pool has no idle client to give. Callers must check for it; those here then
    // skip the request without any message.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (client && withDelegate) client->setDelegate(self<QMBRTwitterUserClientDelegate>());
    return client;
}

void QMBRUserViewController::getUserInfo() {
    auto client = borrowUserClient();
    if (!client) return;
    // The mark has to be on the client before the request goes out, because the reply handlers
    // learn from it which request was answered.
    profileRequests::mark(*client, profileRequests::Purpose::Profile);
    client->getUserInfoForScreenName(chosenScreenName());
}

void QMBRUserViewController::checkFollowsBack() {
    if (!m_userInfo) return;
    auto client = borrowUserClient();
    if (!client) return;
    profileRequests::mark(*client, profileRequests::Purpose::Relationship);
    // The answer is handled in twitterUserClientSucceededWithDictionary, which sets the flags and
    // the button from it.
    client->getFriendShipsWithScreenName(m_userInfo->screen_name(), QMBRAccount::sharedInstance().screenName());
}

void QMBRUserViewController::checkPushTrack() {
    if (!m_userInfo) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    if (!client) return;
    client->setDelegate(self<QMBRExternalServicesClientDelegate>());
    client->checkTrack(m_userInfo->screen_name());
}

void QMBRUserViewController::timelineRequestForPageSince_id(QMBRTimeline& timeline, int32_t page,
                                                            const std::string& sinceId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    // The timeline, not the screen, is the delegate: it takes in the tweets first and then passes
    // the new rows to timelineClientSucceededInsertedStatuses.
    client->setDelegate(timeline.shared_from_this());
    client->getUserPhotoTimelineWithScreenName(chosenScreenName(), page, sinceId, 100);
}

void QMBRUserViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline&, const Client&,
                                                                     const Rows& insertedStatuses) {
    if (!m_mediaGrid) return;
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    // The grid finishes its items later, so the table is reloaded twice: at once below for the new
    // tweets, and again from this callback when the media is ready.
    m_mediaGrid->addRows(insertedStatuses, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->m_mediaGrid->collectionView()->reloadData();
        if (s->m_tv) s->m_tv->reloadData();
    });
    if (m_tv) m_tv->reloadData();
}

// ---- Users-client replies ----

void QMBRUserViewController::twitterUserClientSucceeded(QMBRTwitterUserClient& client) {
    using profileRequests::Purpose;
    const Purpose purpose = profileRequests::take(client);
    // A reply with two or more similar users only redraws the table. One with a single user goes
    // on to the purpose checks.
    if (client.users().size() >= 2 && client.similarUsers() && !client.incoming()) {
        if (m_tv) m_tv->reloadData();
        return;
    }
    if (purpose == Purpose::Profile) {
        // Exactly one user counts as an answer. None, or several, leaves m_userInfo null, and one
        // of the two checks below then closes the screen with an alert.
        m_userInfo = client.users().size() == 1 ? client.users().front() : nullptr;
        // Letter case is ignored: asking for "anna" accepts "Anna". A null user compares as an
        // empty name and so fails here when a name was passed; without a passed name the next
        // check catches it.
        if (!m_passedName.empty() &&
            kit::text::lowercase(m_passedName) != kit::text::lowercase(m_userInfo ? m_userInfo->screen_name() : "")) {
            showAlert("No such user", "Sorry there is no such user by that name", true);
            return;
        }
        if (!m_userInfo || m_userInfo->screen_name().empty()) {
            showAlert("No such user", "Sorry there is no user by that name", true);
            return;
        }
        if (m_tv) m_tv->reloadData();
        const bool tokenSet = !kit::UserDefaults::standardUserDefaults().stringForKey("deviceToken").value_or("").empty();
        // Push tracking is asked about only for an unprotected user, and only when a device token
        // is stored.
        if (!m_userInfo->protected_() && tokenSet) checkPushTrack();
        checkFollowsBack();
        updateUserView();
        if (m_overlay) m_overlay->dismissAfterDelay(0.5);
        return;
    }
    if (purpose == Purpose::FollowRequests) {
        // The count is the length of the ids array: {"ids":[4,9]} gives 2. A reply that does not
        // parse or has no such array leaves the earlier count.
        if (auto doc = kit::Json::parse(client.returnText()); doc && (*doc)["ids"].isArray())
            m_followRequests = int32_t((*doc)["ids"].size());
        if (m_tv) m_tv->reloadData();
    } else if (purpose == Purpose::Retweets) {
        // The flag is flipped locally once the request has succeeded, so until then it still shows
        // the old setting.
        m_retweetsEnabled = !m_retweetsEnabled;
    } else if (purpose == Purpose::Block || purpose == Purpose::Unblock || purpose == Purpose::Spam) {
        // The menu reads the relationship: ask for it again.
        checkFollowsBack();
    } else if (purpose == Purpose::Follow || purpose == Purpose::Unfollow) {
        // The profile asked for at the click may have been answered before the change was made:
        // read it again now that the change is known to have been made.
        getUserInfo();
    }
    if (m_overlay) m_overlay->dismissAfterDelay(0.5);
}

void QMBRUserViewController::twitterUserClientFailed(QMBRTwitterUserClient& client) {
    using profileRequests::Purpose;
    const Purpose purpose = profileRequests::take(client);
    if (m_overlay) m_overlay->dismiss();
    if (purpose == Purpose::Profile) {
        // A protected user's profile that has loaded stays open.
        if (m_userInfo && m_userInfo->protected_()) return;
        showAlert("User error", client.failureText("Sorry there is either no user by that name or the request failed"), true);
        return;
    }
    // Returning here also stops a loop: the end of this method asks for the relationship again, so
    // a failing relationship request would keep repeating itself.
    if (purpose == Purpose::Relationship) return;  // the Follow button stays "Loading..."
    // Sets the button back to a usable Follow for the time being. The relationship request at the
    // end then sets it to what Twitter reports, which may be Unfollow.
    if ((purpose == Purpose::Follow || purpose == Purpose::Unfollow) && client.returnText() == "403") {
        setFollowButton("Follow", "Follow User", 3, true);
    }
    profileRequests::reportFailure(purpose, m_userInfo ? m_userInfo->screen_name() : chosenScreenName(), client);
    // What Twitter now reports replaces the flags the action changed.
    checkFollowsBack();
}

void QMBRUserViewController::twitterUserClientSucceededWithDictionary(QMBRTwitterUserClient& client,
                                                                       const kit::Value& relationship) {
    profileRequests::take(client);
    m_followsMessage.reset();
    if (!m_userInfo) return;
    // An account has no relationship with itself, so fixed flags are used in place of the reply,
    // the follows message stays unset, and Edit takes the bar slot that Mute has for others.
    if (isOwnProfile()) {
        m_isBlocked = false;
        m_retweetsEnabled = true;
        setEditItem();
    } else {
        // The source part is read from the signed-in account's side: "following" means it follows
        // the shown user, "followed_by" that the shown user follows it.
        const kit::Value& source = relationship["source"];
        const bool followedBy = source["followed_by"].toBool();
        m_retweetsEnabled = source["want_retweets"].toBool();
        m_isBlocked = source["blocking"].toBool();
        m_friendshipExists = source["following"].toBool();
        m_followsMessage = followedBy ? " Follows you" : " Not following";
        if (m_friendshipExists)
            setFollowButton("Unfollow", "Unfollow", 5, true);
        else
            setFollowButton("Follow", "Follow", 3, true);
        setMuteItem();
    }
    showRelationshipLabel();
    if (m_tv) m_tv->reloadData();
}

// Needs a loaded m_userInfo. The filters are searched afresh on each call, ignoring case and
// skipping those without a screen name, so call it again after the mute rules change.
void QMBRUserViewController::setMuteItem() {
    bool muted = false;
    const std::string name = kit::text::lowercase(m_userInfo->screen_name());
    for (const auto& filter : QMBRTwitterClient::getFilterArray())
        if (filter && filter->screenName() && kit::text::lowercase(*filter->screenName()) == name) muted = true;
    m_userMuted = muted;
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle(muted ? "Unmute" : "Mute",
                                                                        kit::BarButtonItemStyle::Bordered,
                                                                        [weak](kit::BarButtonItem&) {
                                                                            if (auto s = weak.lock()) s->muteUser();
                                                                        }),
                                          true);
}

void QMBRUserViewController::setEditItem() {
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    auto item = kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Edit, [weak](kit::BarButtonItem&) {
        if (auto s = weak.lock()) s->editMode();
    });
    item->setStyle(kit::BarButtonItemStyle::Bordered);
    navigationItem().setRightBarButtonItem(item, true);
}

// Does nothing before the button exists. Type 5 is red, 3 is blue and any other value, such as 10,
// grey; the type is stored too, because followColorType reports it.
void QMBRUserViewController::setFollowButton(const std::string& title, const std::string& label, int32_t colorType,
                                             bool enabled) {
    if (!m_followMain) return;
    m_followMain->setTitle(title);
    m_followMain->setAccessibilityLabel(label);
    m_followColorType = colorType;
    m_followMain->setBackgroundColor(colorType == 5   ? kit::Color::rgb8(215, 70, 70)
                                     : colorType == 3 ? kit::Color::rgb8(40, 140, 220)
                                                      : kit::Color::gray(0.6));
    m_followMain->setEnabled(enabled);
}

void QMBRUserViewController::showAlert(const std::string& title, const std::string& message, bool popAfter) {
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    // The alert outlives the screen it is about: show it from the navigation controller.
    kit::ViewController* presenter = navigationController();
    if (!presenter) presenter = this;
    // The presenter is chosen before this pop, since a popped screen may no longer have a
    // navigation controller. Without one, the screen shows the alert itself and the pop does
    // nothing.
    if (popAfter) popScreen();
    presenter->presentViewController(alert, true);
}

void QMBRUserViewController::popScreen() {
    auto* nav = navigationController();
    if (!nav) return;
    // Only when this screen is on top: a reply that arrives later must not pop another screen.
    if (nav->topViewController().get() == this) nav->popViewControllerAnimated(true);
}
