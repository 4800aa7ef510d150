/*
 * Builds and runs the mentions list on top of the shared timeline screen. Creation, account
 * switches and reappearance after a release go through one settings routine, so a replaced
 * timeline comes back configured alike. For each page the screen borrows a pooled client and makes
 * the timeline its delegate; the rows that were inserted then come back here, where the list may
 * scroll, the push registration is renewed and a toast may appear. Taps, delayed calls and icon
 * arrivals hold weak pointers and do nothing once their target is gone.
 */
#include "timelines/QMBRMentionsViewController.h"

#include "services/CorvanaSectionsService.h"
#include "services/CorvanaStreamService.h"
#include "services/CorvanaSyncService.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "timelines/CorvanaTimelineScreens.h"

namespace {

using namespace corvana::timelines;

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace

std::string QMBRMentionsViewController::archiveFilenameForAccount(const std::string& accountId) {
    return perAccountArchive(kArchiveFirstAccount, kArchiveOtherAccount, accountId);
}

// Only a count of one takes the singular: 1 gives "1 new mention", 3 gives "3 new mentions", and 0
// would give "0 new mentions", though the toast is not shown for an empty batch.
std::string QMBRMentionsViewController::newMentionsDetail(size_t count) {
    return std::to_string(count) + (count == 1 ? " new mention" : " new mentions");
}

std::shared_ptr<QMBRMentionsViewController> QMBRMentionsViewController::init() {
    auto screen = std::make_shared<QMBRMentionsViewController>();
    screen->setTitle("Mentions");
    screen->setIsMentionsScreen(true);
    screen->applyTimelineSettings();
    return screen;
}

// The same settings whenever the timeline is made: at start, on an account switch and after a release.
void QMBRMentionsViewController::applyTimelineSettings() {
    const std::string account = QMBRCurrentAccount::rowIdText();
    auto t = makeTimeline(archiveFilenameForAccount(account));
    t->setWhichTimeline(QMBRTimeline::Mentions);
    // The key carries the account, so each account keeps its own reload time: row id 42 gives
    // "lastReload-Mentions-42".
    t->setLogTime(withValue(kLogTimeFormat, account));
    t->setReadTracker(defaults().boolForKey("tlTracker"));
    t->setAutoRefresh(defaults().boolForKey("refreshMentions"));
    if (!t->autoRefresh()) t->stopTimer();
    t->setUseColorCategories(true);
    t->loadColorArchive();
    t->loadMuffleArchive();
    // Made above with its archive read; reading it again would only report the same rows twice.
    if (t->count() == 0) t->loadArchive();
    // Mentions are never tinted with user colours, whatever ninja mode says.
    setBadge_enable(true);
    setDisableColorize(true);
}

void QMBRMentionsViewController::resetTimeline() {
    // The old timeline is the delegate of its running request, so that request is cancelled and
    // the timeline suspended before a new one takes its place. Otherwise a late answer for the
    // previous account could still be handled.
    if (auto old = timeline()) {
        if (old->isClientActive()) old->clientCancel();
        old->suspend();
    }
    applyTimelineSettings();
    setFirstLoad(true);
    // Cached heights belong to the rows of the old timeline and have to go before the table asks
    // for heights again. A table that is not loaded yet needs no reload.
    invalidateHeightCache();
    if (isViewLoaded()) reloadTable();
}

void QMBRMentionsViewController::viewWillAppear(bool animated) {
    // The timeline can be missing here after a release. It is rebuilt before the base class runs,
    // so the rest of the appearance works on a configured timeline, and a sync is requested if the
    // service exists.
    if (!timeline()) {
        applyTimelineSettings();
        defaults().synchronize();
        if (auto sync = CorvanaSyncService::shared()) sync->getSync();
    }
    if (auto t = timeline()) t->setGetLatest20TweetOnHumanOperation(false);
    QMBRTimelineViewController::viewWillAppear(animated);
}

// The application rebuilds the interface on this notice; the screen itself only checks its position.
void QMBRMentionsViewController::didReceiveMemoryWarning() {
    kit::NotificationCenter::defaultCenter().post("memoryWarning", kit::Value());
    QMBRTimelineViewController::didReceiveMemoryWarning();
}

void QMBRMentionsViewController::sectionBadgeChanged(int32_t count) { showSectionBadge(*this, count); }

// ---- Requests ----

void QMBRMentionsViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page,
                                                                 const std::string& sinceId) {
    // Without a client from the pool the request is dropped and nothing is reported to the
    // timeline. The delegate is set before the call so that the answer has a receiver, and
    // shared_from_this requires that the timeline is already owned by a shared_ptr.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getRepliesTimelineWithPage(page, sinceId);
}

void QMBRMentionsViewController::timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page,
                                                                      const std::string& sinceId,
                                                                      const std::string& maxId) {
    // Works like the request above, with maxId as an additional bound on the page.
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>(0);
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    client->getRepliesTimelineWithPage(page, sinceId, maxId);
}

void QMBRMentionsViewController::timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                                         const Rows& insertedStatuses) {
    // Read before the base class handles the batch, because the test below needs the position the
    // user had then, not the one left after the insertion. An offset of 0 or less counts as being
    // at the top; at 120 the user is reading further down and the list is left alone.
    const double offsetBefore = isViewLoaded() ? tableView()->contentOffset().y : 0;
    QMBRTimelineViewController::timelineClientSucceededInsertedStatuses(timeline, client, insertedStatuses);
    if (!insertedStatuses.empty() && isViewLoaded() && offsetBefore <= 0 && defaults().boolForKey("streamingPin")) {
        auto service = CorvanaStreamService::shared();
        const auto& stream = service ? service->streamClient() : nullptr;
        // The list follows new rows only while the stream is connected. The count is checked
        // because scrolling to row 0 needs a row to exist.
        if (stream && stream->isConnectionActive() && this->timeline() && this->timeline()->count() > 0) {
            tableView()->scrollToRowAtIndexPath({0, 0}, kit::TableViewScrollPosition::Top, true);
        }
    }
    // Runs for empty batches too, so a registration that could not be sent earlier gets another
    // try with the next answer.
    updatePush();
    if (!insertedStatuses.empty() && kit::Application::sharedApplication().isStatusBarHidden()) {
        if (auto toasts = QMBRToastSink::shared()) toasts->showInfo(kToastTitle, newMentionsDetail(insertedStatuses.size()));
    }
}

bool QMBRMentionsViewController::updatePush() {
    auto t = timeline();
    if (!t) return false;
    const std::string token = defaults().stringForKey("deviceToken").value_or("");
    const bool anyPush = defaults().boolForKey("enablePush") || defaults().boolForKey("enablePushAlert") ||
                         defaults().boolForKey("enablePushSound");
    // Any one of the three push settings is enough, but a stored device token and a valid account
    // are both required. With one of them missing nothing is sent and the first-sync flag stays as
    // it was.
    if (token.empty() || !anyPush || !QMBRAccount::sharedInstance().valid()) return false;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>(5);
    if (!client) return false;
    // The answer is of no interest: the server only needs to know where the account's mentions stand.
    client->updatePush(t->latestStatusId().value_or(""), QMBRAccount::sharedInstance().screenName(), t->firstSync());
    // Cleared only after the flag has been passed along with the update. When no client was
    // available the method has already returned, so the next attempt still reports a first sync.
    t->setFirstSync(false);
    return true;
}

void QMBRMentionsViewController::allRead() {
    auto t = timeline();
    if (!t) return;
    t->markAllAsRead();
    reloadTable();
    updateBadge();
    t->setUpdated(true);
    t->saveArchiveInBackground();
}

// ---- Navigation bar ----

void QMBRMentionsViewController::setupNavigationBar() {
    QMBRTimelineViewController::setupNavigationBar();
    setupPostButton();
    // Each setup builds a new avatar button, which also replaces m_iconView and the icon observer.
    navigationItem().setLeftBarButtonItem(clearButtonItem());
    setTitle("Mentions");
}

std::shared_ptr<kit::BarButtonItem> QMBRMentionsViewController::clearButtonItem() {
    auto container = std::make_shared<kit::View>(kit::Rect(0, 0, kAvatarSize, kAvatarSize));
    auto icon = kit::ImageView::make(nullptr, kit::Rect(0, 0, kAvatarSize, kAvatarSize));
    icon->setBackgroundColor(std::nullopt);
    icon->setUserInteractionEnabled(true);
    icon->setIsAccessibilityElement(true);
    icon->setAccessibilityLabel("Manage Accounts");
    icon->setContentMode(kit::ContentMode::ScaleAspectFit);
    // The screen holds the icon and the icon holds its recognizers, so a strong pointer in the
    // handlers would close a cycle and keep the screen alive.
    std::weak_ptr<QMBRMentionsViewController> weak = std::static_pointer_cast<QMBRMentionsViewController>(self());
    icon->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (g.state() != kit::GestureState::Ended) return;
        if (auto s = weak.lock()) s->accountButtonPushed();
    }));
    auto press = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        // Acting on Began opens the menu while the finger is still down, once it has been held for
        // 0.8 seconds. The later states of the same press are ignored, so one press opens one
        // menu.
        if (g.state() != kit::GestureState::Began) return;
        if (auto s = weak.lock()) s->photoButtonPushed();
    });
    press->setMinimumPressDuration(kLongPressDuration);
    icon->addGestureRecognizer(press);
    QMBRColors& colors = QMBRColors::instance();
    icon->setClipsToBounds(true);
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        // Half of the 32 point side gives a radius of 16, which turns the square icon into a
        // circle. Other avatar styles get slightly rounded corners and no border.
        icon->setCornerRadius(kAvatarSize / 2);
        icon->setBorderWidth(1);
        icon->setBorderColor(colors.themeIsDark() && colors.navBarBackgroundColor() ? *colors.navBarBackgroundColor()
                                                                                   : kit::Color::gray(1));
    } else {
        icon->setCornerRadius(5);
        icon->setBorderWidth(0);
    }
    container->addSubview(icon);
    m_iconView = icon;
    m_iconObserver = kit::Token();
    // The default icon goes in first and stays for as long as there is no profile URL, no
    // container for it or no loaded image.
    icon->setImage(QMBRIconRepository::defaultIcon());
    const auto url = getProfileImageForAccount();
    if (url && !url->empty()) {
        if (auto c = QMBRIconRepository::instance().iconContainerForURL(*url)) {
            if (auto image = c->iconImage()) {
                icon->setImage(image);
            } else {
                // The observer keeps neither the view nor the container alive. Notices about other
                // containers are ignored by the comparison, so only the image this button waits
                // for is put in.
                std::weak_ptr<kit::ImageView> view = icon;
                std::weak_ptr<QMBRIconContainer> wanted = c;
                m_iconObserver = QMBRIconRepository::addObserver(
                    this, [view, wanted](const std::shared_ptr<QMBRIconContainer>& arrived) {
                        auto v = view.lock();
                        if (v && arrived == wanted.lock() && arrived->iconImage()) v->setImage(arrived->iconImage());
                    });
            }
        }
    }
    return kit::BarButtonItem::withCustomView(container);
}

void QMBRMentionsViewController::accountButtonPushed() {
    if (auto sections = CorvanaSectionsService::shared()) sections->toggleAccountsDrawer();
}

QMBRMenu QMBRMentionsViewController::timelineMenu(std::weak_ptr<QMBRMentionsViewController> screen) {
    QMBRMenu menu;
    menu.add("Mark all as read", [screen] {
        if (auto s = screen.lock()) s->clearButton();
    });
    menu.add("Media Timeline", [screen] {
        auto s = screen.lock();
        if (!s) return;
        // The sheet is gone before the grid comes up.
        s->m_presentCall = kit::RunLoop::main().after(kPresentDelay, [screen] {
            if (auto shown = screen.lock()) {
                CorvanaScreenFactory::present(*shown, "media.timeline",
                                              kit::Value(kit::Value::Dictionary{{"timeline", kit::Value("mentions")}}));
            }
        });
    });
    return menu;
}

std::vector<std::string> QMBRMentionsViewController::timelineMenuTitles() {
    // An empty pointer is enough here: building the menu only stores it in the entries, and it is
    // not locked until an entry is chosen.
    auto titles = timelineMenu({}).titles();
    titles.emplace_back("Cancel");
    return titles;
}

std::shared_ptr<kit::AlertController> QMBRMentionsViewController::photoButtonPushed() {
    auto sheet = timelineMenu(std::static_pointer_cast<QMBRMentionsViewController>(self())).sheet("Timeline");
    m_menu = sheet;
    presentViewController(sheet, true);
    return sheet;
}

void QMBRMentionsViewController::timelineMenuChose(const std::string& title) {
    // The menu is built anew and the entry found by its title, so this works without a sheet on
    // screen. The title has to match an entry's text, for example "Media Timeline".
    timelineMenu(std::static_pointer_cast<QMBRMentionsViewController>(self())).choose(title);
}
