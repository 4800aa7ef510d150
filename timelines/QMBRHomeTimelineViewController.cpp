/*
 * Runs the Home section: the account's timeline, the avatar button with its drawer and menu, and
 * the intro pages for a first sign-in. init and resetTimeline both build the timeline through
 * applyTimelineSettings, which keeps its settings in one place. New rows arrive through the
 * timeline callbacks, which let the base class update the table first and then tell the push
 * service and the linked stacked screen. The intro is a chain of button steps, with signInFinished
 * moving it past the first page. Callbacks that need the screen later hold it weakly.
 */
#include "timelines/QMBRHomeTimelineViewController.h"

#include "services/CorvanaFiltersService.h"
#include "services/CorvanaPushService.h"
#include "services/CorvanaSectionsService.h"
#include "services/CorvanaStreamService.h"
#include "services/CorvanaSyncService.h"
#include "kit/foundation/Text.h"
#include "kit/components/IntroView.h"
#include "kit/components/StyledButton.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/net/Reachability.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "timelines/CorvanaTimelineScreens.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthConsumer.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "net/QMBRTwitterUserClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

std::string withAccount(std::string format, const std::string& account) {
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, account);
    return format;
}

}  // namespace

std::string QMBRHomeTimelineViewController::archiveFilenameForAccount(const std::string& accountId) {
    return accountId == "1" ? std::string(kArchiveFirstAccount) : withAccount(kArchiveOtherAccount, accountId);
}

// The timeline and its archived rows are set up here, before a view exists, so other code can ask
// for them even if Home was never shown.
std::shared_ptr<QMBRHomeTimelineViewController> QMBRHomeTimelineViewController::init() {
    auto screen = std::make_shared<QMBRHomeTimelineViewController>();
    screen->setTitle("Home");
    screen->applyTimelineSettings(false);
    screen->setBadge_enable(true);
    screen->setDisableColorize(false);
    return screen;
}

// The same settings whenever the timeline is made: at start, on an account switch and after an unload.
void QMBRHomeTimelineViewController::applyTimelineSettings(bool fromReset) {
    const std::string account = QMBRCurrentAccount::rowIdText();
    // The settings below belong to the timeline object and have to be applied again to each new
    // one.
    auto t = makeTimeline(archiveFilenameForAccount(account));
    t->setWhichTimeline(QMBRTimeline::Home);
    t->setLogTime(withAccount(kLogTimeFormat, account));
    t->setReadTracker(defaults().boolForKey("tlTracker"));
    t->setAutoRefresh(defaults().boolForKey("refreshHome"));
    t->setUseColorCategories(true);
    t->loadColorArchive();
    t->loadMuffleArchive();
    if (fromReset) t->setGetLatest20TweetOnHumanOperation(false);
    // Made above with its archive read; reading it again would only report the same rows twice.
    if (t->count() == 0) t->loadArchive();
}

void QMBRHomeTimelineViewController::resetTimeline() {
    // The old timeline is cancelled and suspended before its successor is made, so that a late
    // answer to it does not mix with the new rows.
    if (auto old = timeline()) {
        if (old->isClientActive()) old->clientCancel();
        old->suspend();
    }
    applyTimelineSettings(true);
    // The view steps wait for a loaded view: a reset can come for a section that was never opened.
    if (isViewLoaded()) setupNavigationBar();
    setDisableColorize(false);
    setFirstLoad(true);
    // The cached heights belong to the old rows and would give the new ones wrong sizes.
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}

void QMBRHomeTimelineViewController::didReceiveMemoryWarning() {
    // Exchanges the timeline for a fresh one read from the archive before the base class reacts to
    // the warning.
    resetTimeline();
    QMBRTimelineViewController::didReceiveMemoryWarning();
}

// ---- Requests ----

void QMBRHomeTimelineViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                     const std::string& sinceId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    // The asking timeline gets the answer itself, so a reply does not land in another one after
    // the screen has switched timelines.
    client->setDelegate(t.shared_from_this());
    client->getFriendsTimelineWithPage(page, sinceId);
}

// The same request with an upper id as well, which limits the answer to older rows.
void QMBRHomeTimelineViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                          const std::string& sinceId,
                                                                          const std::string& maxId) {
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getFriendsTimelineWithPage(page, sinceId, maxId);
}

// New rows: the base keeps the reading row in place; while the stream is live and the user sits at the
// very top with pinning on, the newest row is scrolled to the top instead.
void QMBRHomeTimelineViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline,
                                                                             const Client& client,
                                                                             const Rows& insertedStatuses) {
    // Read before the base call, which shifts the offset to hold the reading row: a reader at 0
    // could be further down afterwards, and the pinning test would fail.
    const double offsetBefore = isViewLoaded() ? tableView()->contentOffset().y : 0;
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(timeline, client, insertedStatuses);
    if (!insertedStatuses.empty() && isViewLoaded() && offsetBefore <= 0 && defaults().boolForKey("streamingPin")) {
        auto service = CorvanaStreamService::shared();
        const auto& stream = service ? service->streamClient() : nullptr;
        // The row count is tested because {0, 0} must name an existing row. this-> is needed since
        // the parameter hides the method of the same name.
        if (stream && stream->isConnectionActive() && this->timeline() && this->timeline()->count() > 0) {
            tableView()->scrollToRowAtIndexPath({0, 0}, kit::TableViewScrollPosition::Top, true);
        }
    }
    // Both follow-ups also run when no rows came, and after the base call, so they see the updated
    // timeline.
    updatePush();
    if (auto stacked = m_stacked.lock()) stacked->insertStatuses();
}

void QMBRHomeTimelineViewController::timelineClientEnd(QMBRTimeline& timeline, const Client& client) {
    QMBRTimelineViewController::timelineClientEnd(timeline, client);
    if (auto stacked = m_stacked.lock()) stacked->linkedLoadEnded();
}

void QMBRHomeTimelineViewController::updatePush() {
    auto t = timeline();
    if (!t || !QMBRAccount::sharedInstance().valid()) return;
    const std::string newest = t->latestStatusId().value_or("");
    if (newest.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return;
    client->updateHome(newest, QMBRAccount::sharedInstance().screenName(), t->firstSync());
    // Cleared after the report was handed over: if an earlier check returns, the flag stays set
    // and goes with the next report.
    t->setFirstSync(false);
}

// ---- Remote read position ----

void QMBRHomeTimelineViewController::updateSyncAndDisplay() {
    if (auto sync = CorvanaSyncService::shared()) sync->updateSync();
    auto t = timeline();
    // A load or another update in progress may move rows, so the position is left alone until a
    // later call.
    if (!t || t->isClientActive() || t->isUpdating()) return;
    // Raised while the marker moves; the test above then turns away a call that comes in between.
    t->setIsUpdating(true);
    auto id = statusIdAtScrollPosition();
    // Without a reading row the newest status stands in.
    if (!id) id = t->latestStatusId();
    // The old marker is taken out before the ids change, and the result is handed to
    // moveSyncStatus once they have.
    const int32_t previous = removeSyncStatus();
    if (id && !id->empty()) {
        // An id that is not a number is stored as 0.
        const int64_t value = kit::parseInteger(*id).value_or(0);
        t->setRemoteSyncId(value);
        t->setLastSyncId(value);
    }
    moveSyncStatus(previous);
    t->setIsUpdating(false);
}

// ---- Account row after sign-in ----

// Forwards the user client's answer without the client (which the pool keeps) keeping the screen.
class QMBRHomeTimelineViewController::ProfileClientDelegate : public QMBRTwitterUserClientDelegate {
public:
    std::weak_ptr<QMBRHomeTimelineViewController> owner;
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override {
        if (auto o = owner.lock()) o->accountProfileArrived(client.users());
    }
    // The account keeps what sign-in stored; its picture and figures are only fetched on the side.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}
};

void QMBRHomeTimelineViewController::signInFinished() {
    if (m_intro) {
        // The step comes before the page change because it raises the limit from 0 to 1; page 1 is
        // out of reach until then.
        setIntroStep("Enable Push", &QMBRHomeTimelineViewController::pushButtonPressed, 1);
        m_intro->skipButton()->setEnabled(true);
        auto skip = m_intro->skipButton();
        // The animation holds the button itself, so it stays valid if the pages go away during the
        // fade.
        kit::View::animateWithDuration(kIntroFadeDuration, [skip] { skip->setAlpha(1); });
        m_intro->setCurrentPageIndex(1, true);
    }
    // Every sign-in, not only the first one the pages lead: an account added later (from the drawer)
    // is stored without its picture, name and counts too, and the avatar button shows it at once.
    const std::string screenName = QMBRAccount::sharedInstance().screenName();
    if (screenName.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    if (!m_profileDelegate) {
        m_profileDelegate = std::make_shared<ProfileClientDelegate>();
        m_profileDelegate->owner = std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    }
    client->setDelegate(m_profileDelegate);
    client->getUserInfoForScreenName(screenName);
}

void QMBRHomeTimelineViewController::accountProfileArrived(const std::vector<std::shared_ptr<QMBRUser>>& users) {
    // An answer without a user leaves the account row alone, but the title and the avatar are
    // still refreshed below.
    if (!users.empty() && users.front()) {
        const auto& user = *users.front();
        QMBRAccountsTable::Profile profile;
        profile.screenName = user.screen_name();
        profile.photoUrl = user.profile_image_url();
        profile.userId = user.user_id();
        profile.bannerUrl = user.banner_url();
        profile.followers = user.followers_count();
        profile.following = user.friends_count();
        profile.fullName = user.name();
        QMBRAccountsTable::updateProfile(profile);
    }
    setupTitleView();
    // The row now names the account's picture: the avatar button asks for it.
    loadIconImage();
}

// ---- Navigation bar ----

void QMBRHomeTimelineViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    setupPostButton();
    // Builds a new avatar view on each call, and m_iconView moves on to that one.
    navigationItem().setLeftBarButtonItem(clearButtonItem());
    setupTitleView();
}

void QMBRHomeTimelineViewController::setupTitleView() { setTitle("Home"); }

void QMBRHomeTimelineViewController::sectionBadgeChanged(int32_t count) {
    corvana::timelines::showSectionBadge(*this, count);
}

// Makes the avatar button: a tap toggles the accounts drawer, and a long press opens the timeline
// menu. The image view carries both gestures, which is why user interaction is switched on for it.
std::shared_ptr<kit::BarButtonItem> QMBRHomeTimelineViewController::clearButtonItem() {
    auto container = std::make_shared<kit::View>(kit::Rect(0, 0, kAvatarSize, kAvatarSize));
    auto icon = kit::ImageView::make(nullptr, kit::Rect(0, 0, kAvatarSize, kAvatarSize));
    icon->setBackgroundColor(std::nullopt);
    icon->setUserInteractionEnabled(true);
    icon->setIsAccessibilityElement(true);
    icon->setAccessibilityLabel("Manage Accounts");
    icon->setContentMode(kit::ContentMode::ScaleAspectFit);
    std::weak_ptr<QMBRHomeTimelineViewController> weak =
        std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    icon->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        // A tap counts when it ends. The long press below counts as soon as it is recognized, and
        // its later states are ignored, so the menu opens once.
        if (g.state() != kit::GestureState::Ended) return;
        if (auto s = weak.lock()) s->accountButtonPushed();
    }));
    auto press = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (g.state() != kit::GestureState::Began) return;
        if (auto s = weak.lock()) s->photoButtonPushed();
    });
    press->setMinimumPressDuration(kLongPressDuration);
    icon->addGestureRecognizer(press);
    QMBRColors& colors = QMBRColors::instance();
    icon->setClipsToBounds(true);
    // Style 1 draws a circle: the radius is half the side. Its border takes the bar's color in a
    // dark theme when there is one, and white otherwise.
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        icon->setCornerRadius(kAvatarSize / 2);
        icon->setBorderWidth(1);
        icon->setBorderColor(colors.themeIsDark() && colors.navBarBackgroundColor() ? *colors.navBarBackgroundColor()
                                                                                   : kit::Color::gray(1));
    } else {
        icon->setCornerRadius(5);
        icon->setBorderWidth(0);
    }
    container->addSubview(icon);
    // Has to be set before loadIconImage, which returns early without a view.
    m_iconView = icon;
    loadIconImage();
    auto item = kit::BarButtonItem::withCustomView(container);
    return item;
}

// Shows the best picture at hand and arranges for the real one. Ninja artwork goes first;
// otherwise the default icon is shown, then replaced by the account's picture if that is loaded,
// or by an observer once it arrives.
void QMBRHomeTimelineViewController::loadIconImage() {
    // Dropped first so that an observer for an earlier picture cannot set it over the one chosen
    // below.
    m_iconObserver = kit::Token();
    if (!m_iconView) return;
    if (defaults().boolForKey("ninjaMode")) {
        // Without the artwork the placeholder keeps the button visible and tappable.
        auto ninja = kit::imageNamed("ninja.png");
        m_iconView->setImage(ninja ? ninja : QMBRIconRepository::defaultIcon());
        return;
    }
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    const auto url = getProfileImageForAccount();
    if (!url || url->empty()) return;
    auto container = QMBRIconRepository::instance().iconContainerForURL(*url);
    if (!container) return;
    if (auto image = container->iconImage()) {
        m_iconView->setImage(image);
        return;
    }
    // The avatar is on its way: show it when it arrives.
    std::weak_ptr<kit::ImageView> view = m_iconView;
    std::weak_ptr<QMBRIconContainer> wanted = container;
    m_iconObserver = QMBRIconRepository::addObserver(this, [view, wanted](const std::shared_ptr<QMBRIconContainer>& c) {
        auto v = view.lock();
        // The report may be about another icon; comparing containers picks out the account's own.
        if (!v || c != wanted.lock() || !c->iconImage()) return;
        v->setImage(c->iconImage());
    });
}

void QMBRHomeTimelineViewController::accountButtonPushed() {
    if (auto sections = CorvanaSectionsService::shared()) sections->toggleAccountsDrawer();
}

// Builds the menu from the state at the time of the call, so it is made anew for each use. With an
// empty screen pointer the titles are still right but choosing an entry does nothing, which is
// enough for timelineMenuTitles.
QMBRMenu QMBRHomeTimelineViewController::timelineMenu(std::weak_ptr<QMBRHomeTimelineViewController> screen,
                                                      bool everyEntry) {
    // Each entry acts on the screen only while it is still there.
    auto on = [screen](std::function<void(QMBRHomeTimelineViewController&)> fn) -> std::function<void()> {
        return [screen, fn = std::move(fn)] {
            if (auto s = screen.lock()) fn(*s);
        };
    };
    auto setStreaming = [on](bool streaming) {
        return on([streaming](QMBRHomeTimelineViewController&) {
            // Stored before the post, so that whoever hears of the change reads the new value.
            defaults().setBool(streaming, "useStreaming");
            defaults().synchronize();
            kit::NotificationCenter::defaultCenter().post("streamingChanged", kit::Value());
        });
    };
    // The sheet is gone before the next screen comes up. The grid shows this screen's timeline.
    auto presentLater = [on](std::string kind) {
        return on([kind](QMBRHomeTimelineViewController& s) {
            std::weak_ptr<QMBRHomeTimelineViewController> weak =
                std::static_pointer_cast<QMBRHomeTimelineViewController>(s.self());
            // Both the entry and the delayed call check the screen, which may go away during the
            // delay.
            s.m_presentCall = kit::RunLoop::main().after(kPresentDelay, [weak, kind] {
                if (auto shown = weak.lock()) CorvanaScreenFactory::present(*shown, kind);
            });
        });
    };

    // With everyEntry, the entries the menu can offer in any state, for choosing one by title.
    QMBRMenu menu;
    // Adds an entry that depends on the state. With streaming on, the sheet gets "Disable
    // Streaming" and neither of the other two streaming entries; with everyEntry all three are
    // added.
    auto offer = [&menu, everyEntry](bool shown, std::string title, std::function<void()> action) {
        if (shown || everyEntry) menu.add(std::move(title), std::move(action));
    };
    const bool streaming = defaults().boolForKey("useStreaming");
    const auto status = kit::Reachability::instance().currentReachabilityStatus();
    // At most one of the two offers to start streaming applies. On a cellular connection it also
    // takes the streamingCell setting; with that off, neither is offered.
    const bool overCell = !streaming && status == kit::NetworkStatus::ReachableViaWWAN && defaults().boolForKey("streamingCell");
    const bool overWifi = !streaming && !overCell && status == kit::NetworkStatus::ReachableViaWiFi;
    const bool ninja = defaults().boolForKey("ninjaMode");
    menu.add("Mark all as read", on([](QMBRHomeTimelineViewController& s) { s.clearButton(); }));
    menu.add("Media Timeline", presentLater("media.timeline"));
    offer(streaming, "Disable Streaming", setStreaming(false));
    offer(overCell, "Stream over Cellular & Wifi", setStreaming(true));
    offer(overWifi, "Stream over Wifi", setStreaming(true));
    offer(ninja, "Disable Ninja Mode", on([](QMBRHomeTimelineViewController&) {
              if (auto filters = CorvanaFiltersService::shared()) filters->toggleNinjaMode(false);
          }));
    offer(!ninja, "Ninja Mode", on([](QMBRHomeTimelineViewController& s) {
              auto filters = CorvanaFiltersService::shared();
              auto alert = kit::AlertController::make(
                  "Enable Ninja Mode?", "Ninja mode turns off timeline colors for your tweets and hides your screen name",
                  kit::AlertControllerStyle::Alert);
              alert->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
              // The handler tests the service itself, as it may have been missing when the entry
              // was chosen.
              alert->addAction({"Enable", kit::AlertActionStyle::Default, [filters](const kit::AlertAction&) {
                                    if (filters) filters->toggleNinjaMode(true);
                                }});
              s.m_menu = alert;
              s.presentViewController(alert, true);
          }));
    menu.add("Settings", presentLater("settings"));
    return menu;
}

std::vector<std::string> QMBRHomeTimelineViewController::timelineMenuTitles() {
    auto titles = timelineMenu({}).titles();
    // "Cancel" is not an entry of the menu itself, so it is added to the list here.
    titles.emplace_back("Cancel");
    return titles;
}

std::shared_ptr<kit::AlertController> QMBRHomeTimelineViewController::photoButtonPushed() {
    auto sheet = timelineMenu(std::static_pointer_cast<QMBRHomeTimelineViewController>(self())).sheet("Timeline");
    m_menu = sheet;
    presentViewController(sheet, true);
    return sheet;
}

// Asks for every entry because the state can change between offering and choosing: "Disable
// Streaming" is still found after streaming was turned off.
void QMBRHomeTimelineViewController::timelineMenuChose(const std::string& title) {
    timelineMenu(std::static_pointer_cast<QMBRHomeTimelineViewController>(self()), true).choose(title);
}

// ---- Intro pages ----

// The intro view's callbacks, without the view keeping the screen.
class QMBRHomeTimelineViewController::IntroDelegate : public kit::IntroViewDelegate {
public:
    std::weak_ptr<QMBRHomeTimelineViewController> owner;
    void introDidFinish(kit::IntroView&) override {
        if (auto o = owner.lock()) o->introDidFinish();
    }
    void introPageAppearedWithIndex(kit::IntroView&, int32_t index) override {
        if (auto o = owner.lock()) o->introPageAppeared(index);
    }
};

std::string QMBRHomeTimelineViewController::supportScreenName() {
    return kit::deployment::value("corvana.supportScreenName", "CorvanaApp");
}

void QMBRHomeTimelineViewController::viewDidLoad() {
    // The service's link lengths, for the composer's count: asked once as Home loads, answered into
    // the user defaults by the client.
    QMBRClientRequest::send<QMBRTwitterClient>([](QMBRTwitterClient& c) { c.getConfiguration(); }, {});
    QMBRTimelineViewController::viewDidLoad();
}

void QMBRHomeTimelineViewController::viewDidAppear(bool animated) {
    QMBRTimelineViewController::viewDidAppear(animated);
    // Judged on the next turn: the launch shows the window (and this screen appears) before it starts
    // the sign-in, which then counts as under way.
    std::weak_ptr<QMBRHomeTimelineViewController> weak = std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    m_introCheck = kit::RunLoop::main().after(0, [weak] {
        if (auto s = weak.lock()) s->showIntroWizardIfNeeded();
    });
}

// The pages stand in for a sign-in that is not under way: nobody is signed in, no authorize page
// waits for its callback, and no request for one is on its way (the launch starts one in the
// background; should it fail, the launch calls this again).
void QMBRHomeTimelineViewController::showIntroWizardIfNeeded() {
    const QMBRAccount& account = QMBRAccount::sharedInstance();
    if (m_intro || account.waitForOAuthCallback() || QMBROAuthConsumer::sharedInstance().isRequestingToken() ||
        account.valid())
        return;
    // The pages need a window to appear in. If there is none yet, viewDidAppear leads here again
    // later.
    if (!isViewLoaded() || !view()->window()) return;
    showIntroWizard(false);
}

void QMBRHomeTimelineViewController::showIntroWizard(bool signedIn) {
    m_firstAccount = !signedIn;
    auto nav = navigationController();
    // The navigation controller's view is preferred, so the pages cover its bar as well.
    auto host = nav ? nav->view() : view();
    const std::string support = supportScreenName();
    // The order is tied to numbers used elsewhere: 0 signs in, 1 asks for push, 2 offers the
    // follow and 3 ends. Adding or moving a page means changing the limits and indices in the
    // button methods too.
    std::vector<kit::IntroPage> pages = {
        {"Corvana",
         "Thank you for choosing Corvana for Twitter. Before we can get you started, please login to your Twitter "
         "account.",
         kit::imageNamed("bg1"), kit::imageNamed("wizard1")},
        {"Push Notifications",
         "You can get real time notifications of your mentions, when someone follows you, retweets you and more",
         kit::imageNamed("bg4"), kit::imageNamed("wizard2")},
        {"Follow @" + support, "Would you like to follow @" + support + " for support, tips and news?",
         kit::imageNamed("bg3"), kit::imageNamed("wizard3")},
        {"Welcome", "You're all set, tap 'Start' and start browsing your timeline, send Tweets and more",
         kit::imageNamed("bg2"), kit::imageNamed("wizard5")},
    };
    m_intro = kit::IntroView::make(host->bounds(), std::move(pages));
    if (!m_introDelegate) {
        m_introDelegate = std::make_shared<IntroDelegate>();
        m_introDelegate->owner = std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    }
    // Set before showInView, so that callbacks from showing the first page reach the screen.
    // introPageAppeared gives the button its action; up to then it has a title and nothing behind
    // it.
    m_intro->setDelegate(m_introDelegate);
    const kit::Rect b = m_intro->bounds();
    // Leaves 100 on both sides: a width of 320 gives a button of 120, and a view narrower than 200
    // gives 0 and not a negative width.
    m_introButton = kit::StyledButton::make(kit::Rect(100, b.height() - 80, std::max(0.0, b.width() - 200), 40));
    m_introButton->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    m_introButton->setTitle("Sign in...");
    m_intro->addSubview(m_introButton);
    std::weak_ptr<QMBRHomeTimelineViewController> weak = std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    m_intro->skipButton()->addTarget(
        [weak](kit::Control&) {
            // m_intro is empty once the pages have finished, so it is tested along with the
            // screen.
            if (auto s = weak.lock(); s && s->m_intro) s->m_intro->hideWithFadeOutDuration(kIntroFadeDuration);
        },
        kit::ControlEventTouchUpInside);
    m_intro->showInView(host, kIntroFadeDuration);
}

// Page 0 is the sign-in page whenever it comes into view: nothing to skip and nowhere to go before the
// sign-in has happened.
void QMBRHomeTimelineViewController::introPageAppeared(int32_t index) {
    if (index != 0 || !m_intro) return;
    m_intro->setLimitPageIndex(0);
    m_intro->skipButton()->setEnabled(false);
    m_intro->skipButton()->setAlpha(0);
    m_firstAccount = true;
    // Going back from a later page also ends here, so the limit drops to 0 and the sign-in action
    // returns.
    setIntroStep("Sign in...", &QMBRHomeTimelineViewController::signInButtonPressed, 0);
    m_introButton->setAlpha(1);
}

// Sets up the shared button for one page, with limit as the furthest page the user may reach.
// Title, action and limit change together, so the button does not show one step and run another.
void QMBRHomeTimelineViewController::setIntroStep(const std::string& title,
                                                  void (QMBRHomeTimelineViewController::*action)(), int32_t limit) {
    if (!m_intro || !m_introButton) return;
    m_intro->setSwipeEnabled(true);
    m_intro->setLimitPageIndex(limit);
    m_introButton->setTitle(title);
    // The earlier step's action would otherwise run along with the new one on the same press.
    m_introButton->removeAllTargets();
    std::weak_ptr<QMBRHomeTimelineViewController> weak = std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
    m_introButton->addTarget(
        [weak, action](kit::Control&) {
            if (auto s = weak.lock()) ((*s).*action)();
        },
        kit::ControlEventTouchUpInside);
}

void QMBRHomeTimelineViewController::signInButtonPressed() {
    if (!m_intro) return;
    m_intro->setSwipeEnabled(true);
    auto sections = CorvanaSectionsService::shared();
    if (!sections) return;
    // The flow is kept in a member while the token request runs in the background. The page does
    // not move here: signInFinished does that.
    m_introSignIn = sections->makeSignInFlow(self());
    QMBROAuthConsumer::sharedInstance().requestTokenInBackground(m_introSignIn, {});
}

void QMBRHomeTimelineViewController::pushButtonPressed() {
    if (!m_intro) return;
    // Opens page 2 before going to it, as signInFinished does for page 1. The step goes on whether
    // or not there is a push service.
    setIntroStep("Follow", &QMBRHomeTimelineViewController::followButtonPressed, 2);
    m_intro->setCurrentPageIndex(2, true);
    if (auto push = CorvanaPushService::shared()) push->registerForPush();
}

void QMBRHomeTimelineViewController::followButtonPressed() {
    if (!m_intro) return;
    // The last step is ready behind the alert, so either answer leaves the user on the final page.
    setIntroStep("Start", &QMBRHomeTimelineViewController::finishedButtonPressed, 3);
    m_intro->setCurrentPageIndex(3, true);
    const std::string support = supportScreenName();
    auto alert = kit::AlertController::make("Follow @" + support,
                                            "Would you like to follow @" + support + " for support, tips and news?",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"No", kit::AlertActionStyle::Cancel, {}});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, [weak = std::weak_ptr<QMBRHomeTimelineViewController>(
                                                                   std::static_pointer_cast<QMBRHomeTimelineViewController>(
                                                                       self()))](const kit::AlertAction&) {
                          auto s = weak.lock();
                          auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
                          if (!s || !client) return;
                          if (!s->m_profileDelegate) {
                              s->m_profileDelegate = std::make_shared<ProfileClientDelegate>();
                              s->m_profileDelegate->owner = s;
                          }
                          client->setDelegate(s->m_profileDelegate);
                          client->createFriendShipWithScreenName(supportScreenName());
                      }});
    m_followAlert = alert;
    presentViewController(alert, true);
    // Recorded when the question is asked, whatever the answer turns out to be.
    defaults().setBool(true, "askUserFollow");
    defaults().synchronize();
}

void QMBRHomeTimelineViewController::finishedButtonPressed() {
    if (!m_intro) return;
    m_intro->setSwipeEnabled(true);
    // Starts the fade; the members are cleared in introDidFinish, and until then m_intro keeps
    // showIntroWizardIfNeeded from starting a second set of pages.
    m_intro->hideWithFadeOutDuration(kIntroFadeDuration);
}

void QMBRHomeTimelineViewController::introDidFinish() {
    // With m_intro empty the pages may be shown again, and callbacks that test it do nothing.
    m_intro.reset();
    m_introButton.reset();
}

// Escape skips the rest of the pages once skipping is allowed (after the sign-in).
std::vector<kit::KeyCommand> QMBRHomeTimelineViewController::keyCommands() {
    auto commands = QMBRTimelineViewController::keyCommands();
    if (m_intro && m_intro->skipButton()->isEnabled()) {
        std::weak_ptr<QMBRHomeTimelineViewController> weak =
            std::static_pointer_cast<QMBRHomeTimelineViewController>(self());
        // The command can outlive the pages, so it looks for both the screen and m_intro when it
        // runs.
        commands.push_back({kit::kKeyInputEscape, kit::KeyModifierNone, "Skip", [weak] {
                                if (auto s = weak.lock(); s && s->m_intro) s->m_intro->hideWithFadeOutDuration(kIntroFadeDuration);
                            }});
    }
    return commands;
}
