/*
 * Shows one tweet as a native header, an HTML page and native blocks stacked beneath it, and
 * carries out the actions on that tweet. drawTweet loads the page into a web view; the page's
 * height comes back to pageMeasured, which rebuilds the blocks below it, each one starting where
 * the last left m_offsetPosition. Links tapped in the page are judged by the link router and end
 * in perform, which opens other screens through one static route table. Button, key and sheet
 * actions work on the same m_message, and a changed message is drawn by loading the page again.
 */
#include "detail/QMBRTweetShowViewController.h"
#include "model/QMBRFilter.h"
#include "net/BufferClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "cells/HXWebViewController.h"
#include "services/CorvanaScreenFactory.h"
#include "cells/PreviewImageCache.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRMenu.h"
#include "detail/QMBRMovieSaver.h"
#include "detail/QMBRTweetShowPageViews.h"
#include "detail/QMBRTweetShowPreviews.h"
#include "kit/ui/PreviewingContext.h"
#include "kit/components/MapView.h"
#include "kit/foundation/Json.h"
#include "kit/media/MediaPlayer.h"
#include "kit/media/PlayerView.h"
#include "kit/net/Reachability.h"
#include "kit/net/UrlSession.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/components/ImageTinting.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ScrollView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRImages.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRExtended.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "search/ParkPlaceMark.h"
#include "net/QMBRAddressLookup.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

using Kind = QMBRTweetShowLinkAction::Kind;

// The bottom bar: its buttons stand where they were put, 53 points apart from the left as in a
// 320-point bar, and stay there when the bar is wider. A narrower bar (a compact window under 320
// points) closes them up evenly, so that the last is not cut off at the right.
class ActionBarView final : public kit::View {
public:
    static constexpr double kLayoutWidth = 320;
    using kit::View::View;
    // Records the frame the button has at this moment, so give a button its frame before placing
    // it. Layout starts from the recorded frame each time, and a frame set elsewhere later is
    // overwritten.
    void place(const std::shared_ptr<kit::View>& button) { m_placed.emplace_back(button, button->frame()); }
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const double width = bounds().size.width;
        for (const auto& [weak, frame] : m_placed) {
            auto button = weak.lock();
            if (!button) continue;
            // The span is the furthest right a button of this width can start in the 320-point
            // bar. In a 300-point bar a 32-point button is scaled by (300 - 32) / (320 - 32),
            // about 0.93, so the last one moves from 275 to about 256 and ends at 288.
            const double span = kLayoutWidth - frame.size.width;
            const double scale = width >= kLayoutWidth || span <= 0 ? 1 : std::max(0.0, width - frame.size.width) / span;
            // Only the x position is scaled. Because the recorded x is used and not the present
            // one, laying out twice does not shrink the gaps twice.
            button->setFrame(kit::Rect(frame.origin.x * scale, frame.origin.y, frame.size.width, frame.size.height));
        }
    }

private:
    // Weak references, so that the record does not keep a removed button alive; layoutSubviews
    // skips the ones that are gone.
    std::vector<std::pair<std::weak_ptr<kit::View>, kit::Rect>> m_placed;
};

QMBRTweetShowRoutes& routeTable() {
    // Built on the first call, so the default routes further down can fill the table during static
    // initialization, whatever order the program's globals are set up in. The one table serves all
    // the screens.
    static QMBRTweetShowRoutes routes;
    return routes;
}

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

std::string currentScreenName() { return QMBRAccount::sharedInstance().screenName(); }

// The colour of bar images and the like heart.
const kit::Color kBlue = kit::Color::rgb8(78, 171, 243);

std::shared_ptr<kit::Image> tinted(const std::string& name, const kit::Color& colour) {
    auto image = kit::imageNamed(name);
    // Null when there is no such image. addNavigationButtons then falls back to a text title, and
    // refreshButtonImages leaves the button as it looks already.
    return image ? kit::tintedImage(image, colour) : nullptr;
}

// The block's pin: purple, without a callout (the block is one touch area).
class PlacePinStyle final : public kit::MapViewDelegate {
public:
    kit::MapPinStyle mapViewStyleForAnnotation(kit::MapView&, const kit::MapAnnotation&) override {
        kit::MapPinStyle style;
        style.color = kit::Color::rgb8(150, 70, 200);
        style.canShowCallout = false;
        style.calloutOffset = {-5, 5};
        return style;
    }
};

void toastError(const std::string& title, const std::string& detail) {
    // Without a toast sink nothing is shown, so callers need not look for one first.
    if (auto sink = QMBRToastSink::shared()) sink->showError(title, detail);
}

}  // namespace

// Hears the screen's translation request. Holds the screen weakly; whatever happens the overlay the
// translation put up comes down at the end.
class QMBRTweetShowViewController::Listener final : public QMBRExternalServicesClientDelegate {
public:
    explicit Listener(std::weak_ptr<QMBRTweetShowViewController> screen) : m_screen(std::move(screen)) {}

    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override {
        auto screen = m_screen.lock();
        if (screen && screen->m_message) {
            // Only the display text is set to the translation. Sharing and copying read the
            // original or stored text and so still give the tweet as it was written.
            screen->m_message->setTextDisplay(client.translatedText());
            screen->drawTweet();
        }
        finish();
    }
    void externalServicesClientFailed(QMBRExternalServicesClient&) override {
        toastError("Microsoft Translator", "The tweet could not be translated");
        finish();
    }

private:
    void finish() {
        // The overlay is shared by several actions, so a second answer from the same client must
        // not take down one that a later action has put up.
        if (m_finished) return;
        m_finished = true;
        if (auto screen = m_screen.lock()) screen->hideOverlay();
    }

    std::weak_ptr<QMBRTweetShowViewController> m_screen;
    bool m_finished = false;
};

// Make screens here and not with the constructor alone. The delegate and the observer need a
// shared_ptr that already owns the screen, which does not exist inside a constructor, and later
// methods use m_actions without testing it for null.
std::shared_ptr<QMBRTweetShowViewController> QMBRTweetShowViewController::init() {
    auto screen = std::make_shared<QMBRTweetShowViewController>();
    screen->setHidesBottomBarWhenPushed(true);
    screen->m_actions = QMBRStatusActions::initWithDelegate(
        std::static_pointer_cast<QMBRStatusActionsDelegate>(screen));
    // A like or retweet of this tweet confirmed anywhere shows here too.
    std::weak_ptr<QMBRTweetShowViewController> weak = screen;
    screen->m_statusChangeObserver = kit::NotificationCenter::defaultCenter().addObserver(
        screen.get(), QMBRStatusActions::kStatusChangedNotification, [weak](const kit::Notification& n) {
            auto s = weak.lock();
            // A change that applyStatusChange does not accept ends here, so the page is not loaded
            // again for it.
            if (!s || !s->m_message || !QMBRStatusActions::applyStatusChange(*s->m_message, n.userInfo)) return;
            s->refreshButtonImages();
            s->drawTweet();
        });
    return screen;
}

std::shared_ptr<QMBRTweetShowViewController> QMBRTweetShowViewController::self() {
    // shared_from_this gives the base type, hence the cast. It throws when no shared_ptr owns the
    // screen, so self() cannot be used in the constructor or the destructor.
    return std::static_pointer_cast<QMBRTweetShowViewController>(shared_from_this());
}

QMBRTweetShowViewController::~QMBRTweetShowViewController() {
    // The page's view serves the next detail; its own document goes with this screen.
    QMBRTweetShowPageViews::giveBack(m_webView);
}

// Replaces the whole table, the defaults included. To keep a default, start from a copy of
// routes(). A route left empty is tolerated, since the methods here test a route before they use
// it.
void QMBRTweetShowViewController::setRoutes(QMBRTweetShowRoutes routes) { routeTable() = std::move(routes); }
const QMBRTweetShowRoutes& QMBRTweetShowViewController::routes() { return routeTable(); }

void QMBRTweetShowViewController::setNeighbours(std::vector<std::shared_ptr<QMBRMessage>> rows, int32_t index) {
    // The index is the place of the shown tweet among the rows. nextTweet and previousTweet turn
    // to this pair only when the list below on the navigation stack cannot make the step.
    m_neighbours = std::move(rows);
    m_timelineIndex = index;
}

int32_t QMBRTweetShowViewController::textSize() {
    return QMBRTweetShowPage::textSize(defaults().integerForKey("tweetFontSize"));
}

// ---- Loading ----

void QMBRTweetShowViewController::loadView() {
    auto root = kit::View::make(kit::Rect(0, 0, QMBRConfiguration::getScreenWidth(), QMBRConfiguration::getScreenHeight()));
    setView(root);
}

// The order counts: the header must exist before loadEverything fills it, and the scroll view
// before addNavigationButtons takes the bar's height from it. A message set beforehand is shown at
// once; a screen that has only an id stays empty until tweetArrived brings the message.
void QMBRTweetShowViewController::viewDidLoad() {
    const auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    auto root = view();
    root->setBackgroundColor(colors.scrollViewBackground());
    setTitle("Tweet");
    const double w = root->bounds().size.width;
    const double h = root->bounds().size.height;

    m_header = kit::View::make(kit::Rect(0, 0, w, 64));
    m_header->setBackgroundColor(dark ? kit::Color::rgb8(80, 78, 80) : kit::Color::whiteColor());
    m_header->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    root->addSubview(m_header);
    m_scrollView = kit::ScrollView::make(kit::Rect(0, 64, w, h - 64));
    m_scrollView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    // The screen hears the pinch over the page and its blocks (see magnifyScrollViewAboutPoint).
    m_scrollView->setScrollDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self()));
    root->addSubview(m_scrollView);

    if (m_message) {
        // Asks for a fresh copy of a message that came ready-made from another screen. The fetch
        // itself starts at the end of the method, when the buttons it may update exist.
        m_requestForRefresh = true;
        loadEverything();
    }
    // A press preview goes without the bar, the stepper and previews of its own. loadPop adds them
    // when the preview is opened as a screen.
    if (!m_peek) addNavigationButtons();
    if (!m_peek) setupPostButton();
    if (!m_peek) registerPreviews();
    if (m_requestForRefresh && m_message) loadTweet(m_message->statusId());
}

void QMBRTweetShowViewController::setupPostButton() {
    // Both viewDidLoad and loadPop come here, so a control made earlier is kept.
    if (m_segmentedControl) return;
    // Up and down: the list the tweet came from runs top to bottom.
    m_segmentedControl = kit::SegmentedControl::make({"", ""});
    m_segmentedControl->setImageForSegmentAtIndex(kit::imageNamed("nav_previous.png"), 0);
    m_segmentedControl->setImageForSegmentAtIndex(kit::imageNamed("nav_next.png"), 1);
    // Neither arrow stays selected, so the control works as two push buttons and the same arrow
    // can be pressed again.
    m_segmentedControl->setMomentary(true);
    m_segmentedControl->setFrame(kit::Rect(0, 0, 90, 30));
    m_segmentedControl->setAccessibilityLabel("Previous or next tweet");
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    m_segmentedControl->addTarget([weak](kit::Control& control) {
        auto s = weak.lock();
        auto* segments = dynamic_cast<kit::SegmentedControl*>(&control);
        if (!s || !segments) return;
        // Segment 0 carries the previous arrow; any other index steps forward.
        if (segments->selectedSegmentIndex() != 0) {
            s->nextTweet();
        } else {
            s->previousTweet();
        }
    }, kit::ControlEventValueChanged);
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_segmentedControl));
}

// Builds the header anew from m_message, reads the tweet's links and adds the swipes. It needs
// both m_header and m_message and checks for neither, so callers must have them in place.
void QMBRTweetShowViewController::loadEverything() {
    const auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    const double w = QMBRConfiguration::getScreenWidth();
    // Walks over a copy, because removing a view changes the list of subviews being walked.
    for (const auto& v : std::vector<std::shared_ptr<kit::View>>(m_header->subviews())) v->removeFromSuperview();

    m_avatar = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(6, 8, 48, 48));
    m_avatar->setAccessibilityLabel(m_message->name());
    m_avatar->setBackgroundColor(kit::Color::clearColor());
    const bool circular = QMBRConfiguration::instance().avatarStyle() == 1;
    // 24 is half of the picture's 48-point side, which turns the square into a full circle.
    m_avatar->setCornerRadius(circular ? 24 : 5);
    m_avatar->setClipsToBounds(true);
    m_avatar->setBorderWidth(circular ? 2 : 0);
    m_avatar->setBorderColor(QMBRStatusAltCell::avatarRingColor());
    m_header->addSubview(m_avatar);
    if (!m_message->profile_image_url().empty()) {
        // The silhouette stays until the author's picture has come; a header built again since
        // (another tweet) does not take this one's picture.
        std::weak_ptr<kit::ImageView> weakAvatar = m_avatar;
        PreviewImageCache::sharedInstance()->loadImage(
            m_message->profile_image_url(), [weakAvatar](std::shared_ptr<kit::Image> image, bool) {
                if (auto avatar = weakAvatar.lock(); avatar && image) avatar->setImage(std::move(image));
            });
    }
    // For a retweet the badge follows the retweeted tweet's author. The message's own flag is used
    // when it carries no retweet id or no retweeted message.
    const bool verified = !m_message->rtStatusId().empty() && m_message->rt() ? m_message->rt()->verified()
                                                                               : m_message->verified();
    if (verified) {
        auto badge = kit::ImageView::make(QMBRImages::sharedInstance().verifiedCutout(), kit::Rect(37, 37, 20, 20));
        badge->setAccessibilityLabel("Verified");
        m_header->addSubview(badge);
    }
    m_nameLabel = kit::Label::make(kit::Rect(61, 5, w - 88, 30), m_message->name());
    m_nameLabel->setFont(kit::Font::boldSystemFont(18));
    m_nameLabel->setTextColor(dark ? colors.linkColor() : kBlue);
    m_header->addSubview(m_nameLabel);
    m_screenNameLabel = kit::Label::make(kit::Rect(61, 28, w - 88, 25), std::string("@").append(m_message->screenName()));
    m_screenNameLabel->setFont(kit::Font::systemFont(14));
    m_screenNameLabel->setTextColor(dark ? kit::Color::gray(0.67) : kit::Color::gray(0.33));
    m_header->addSubview(m_screenNameLabel);
    std::weak_ptr<QMBRTweetShowViewController> weakSelf = self();
    for (const std::shared_ptr<kit::View>& v : {std::static_pointer_cast<kit::View>(m_avatar),
                                                std::static_pointer_cast<kit::View>(m_nameLabel),
                                                std::static_pointer_cast<kit::View>(m_screenNameLabel)}) {
        // Shown as a press preview, a click anywhere on the card opens the tweet: the header
        // takes taps once the tweet is opened.
        v->setUserInteractionEnabled(!m_peek);
        // The recognizer is added in a press preview too, where the view does not yet take
        // touches. loadPop then has only to switch interaction on.
        v->addGestureRecognizer(kit::TapGestureRecognizer::make([weakSelf](kit::GestureRecognizer&) {
            if (auto s = weakSelf.lock()) s->goToUser();
        }));
    }
    // The follow button, for any author but the current account.
    m_followMain = nullptr;
    // Both names are lowercased, so a difference in capitals alone does not offer users a button
    // to follow themselves.
    if (kit::text::lowercase(m_message->screenName()) != kit::text::lowercase(currentScreenName())) {
        m_followMain = kit::Button::make(kit::ButtonType::System, kit::Rect(w - 112, 16, 100, 32));
        m_followMain->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
        m_followMain->setCornerRadius(8);
        m_followMain->setBorderWidth(1);
        const kit::Color tint = dark ? colors.linkColor() : kBlue;
        m_followMain->setTitleColor(tint);
        m_followMain->setBorderColor(tint);
        m_followMain->setUserInteractionEnabled(!m_peek);
        m_followMain->addTarget([weakSelf](kit::Control&) {
            if (auto s = weakSelf.lock()) s->friendshipButtonAction();
        }, kit::ControlEventTouchUpInside);
        m_header->addSubview(m_followMain);
        refreshFollowButton();
        // The names stop short of the button.
        for (const auto& label : {m_nameLabel, m_screenNameLabel}) {
            auto frame = label->frame();
            // The button starts 112 points from the right edge. On a 320-point screen the names
            // get 320 - 88 - 112 = 120 points and end at 61 + 120 = 181, clear of the button at
            // 208. The floor of 40 keeps a narrow screen from giving a width of zero or less.
            frame.size.width = std::max(40.0, w - 88 - 112);
            label->setFrame(frame);
        }
    }
    auto separator = kit::View::make(kit::Rect(10, 63, w - 20, 1));
    separator->setBackgroundColor(colors.separatorColor().value_or(kit::Color::gray(0.8)));
    m_header->addSubview(separator);

    // Links are read once per screen and kept when the header is built again. The link preview,
    // the mention entries of the sheets and the reply to everyone all work from m_links, so it has
    // to be filled before any of them runs.
    if (!m_linksMade) {
        m_links = QMBRTweetShowPage::makeLinks(*m_message, false);
        m_linksMade = true;
    }
    if (m_cameFromSearch) loadTweet(m_message->statusId());
    // Swipes step to the neighbouring tweets; a pinch is heard through the scroll view.
    if (!m_gesturesAdded && isViewLoaded()) {
        // The recognizers belong to the screen's view and outlive a rebuilt header. Adding them at
        // each rebuild would make one swipe step several times.
        m_gesturesAdded = true;
        for (const uint32_t direction : {uint32_t(kit::SwipeLeft), uint32_t(kit::SwipeRight)}) {
            view()->addGestureRecognizer(kit::SwipeGestureRecognizer::make(direction, [weakSelf, direction](kit::GestureRecognizer& g) {
                auto s = weakSelf.lock();
                // The preview flag is read at the time of the swipe, not when the recognizer is
                // added, so swipes start to work as soon as loadPop has cleared it.
                if (!s || g.state() != kit::GestureState::Ended || s->m_peek) return;
                if (direction == kit::SwipeLeft) {
                    s->handleSwipeLeft();
                } else {
                    s->handleSwipeRight();
                }
            }));
        }
    }
    findThread();
}

void QMBRTweetShowViewController::loadPop() {
    // Turns a press preview into a full screen. The flag is cleared before the missing parts are
    // added, so if the view has not loaded yet, viewDidLoad adds them itself. On a screen that
    // never was a preview, the bar and stepper are left alone.
    const bool wasPeek = m_peek;
    m_peek = false;
    // addNavigationButtons has no guard of its own: a second call would add another bar and take
    // another 44 points from the scroll view. That is why m_buttons is tested here.
    if (wasPeek && isViewLoaded() && !m_buttons) addNavigationButtons();
    if (wasPeek && isViewLoaded()) setupPostButton();
    if (isViewLoaded()) {
        for (kit::View* v : {static_cast<kit::View*>(m_avatar.get()), static_cast<kit::View*>(m_nameLabel.get()),
                             static_cast<kit::View*>(m_screenNameLabel.get())})
            if (v) v->setUserInteractionEnabled(true);
        registerPreviews();
    }
}

void QMBRTweetShowViewController::registerPreviews() {
    // A registration already made is kept, as viewDidLoad and loadPop can both come here. Without
    // a header there is nothing to register yet.
    if (m_previewing || !m_header) return;
    // The delegate holds the screen only weakly, so the screen can own it through m_previews
    // without the two keeping each other alive.
    m_previews = std::make_shared<QMBRTweetShowPreviews>(
        std::static_pointer_cast<QMBRTweetShowViewController>(shared_from_this()));
    m_previewing = kit::PreviewingContext::registerForPreviewing(*this, m_previews, m_header);
}

void QMBRTweetShowViewController::addNavigationButtons() {
    auto root = view();
    const bool dark = QMBRColors::instance().themeIsDark();
    const kit::Color tint = dark ? kit::Color::whiteColor() : kit::Color::gray(0.33);
    const double h = root->bounds().size.height;
    auto bar = std::make_shared<ActionBarView>(kit::Rect(0, h - 44, root->bounds().size.width, 44));
    m_buttons = bar;
    m_buttons->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    // A theme without its own bar colour gets one that its tinted icons show on.
    m_buttons->setBackgroundColor(
        QMBRColors::instance().otherGradientBottom().value_or(dark ? kit::Color::rgb8(40, 40, 44) : kit::Color::gray(0.95)));
    root->addSubview(m_buttons);
    // The bar covers the lowest 44 points, so the scroll view gives them up; otherwise the end of
    // the content would lie under the bar.
    auto frame = m_scrollView->frame();
    frame.size.height -= 44;
    m_scrollView->setFrame(frame);

    struct Entry {
        double x;
        const char* image;
        const char* title;
        const char* label;
        void (QMBRTweetShowViewController::*action)();
    };
    const Entry entries[] = {
        {10, "712-reply", "Reply", "Reply to tweet", &QMBRTweetShowViewController::replyButtonAction},
        {63, "1050-retweet", "RT", "Retweet", &QMBRTweetShowViewController::retweetButtonAction},
        {116, "748-heart", "Like", "Like", &QMBRTweetShowViewController::favButtonAction},
        {169, "715-globe", "Tr", "Translate", &QMBRTweetShowViewController::translateButtonAction},
        {222, "702-share", "Share", "Share tweet and/or images", &QMBRTweetShowViewController::shareButtonAction},
        {275, "727-more", "...", "Additional options", &QMBRTweetShowViewController::updatesButtonAction},
    };
    const bool dm = m_message && m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    for (const Entry& e : entries) {
        auto button = kit::Button::make(kit::ButtonType::Custom, kit::Rect(e.x, 4, 32, 32));
        // When the image cannot be loaded the button shows its short text title, so it stays
        // usable.
        if (auto image = *e.image ? tinted(e.image, tint) : nullptr) {
            button->setImage(image);
        } else {
            button->setTitle(e.title);
            button->setTitleColor(tint);
        }
        button->setAccessibilityLabel(e.label);
        // Copied out of the entry, because the table lives only until this method returns and the
        // handler lives as long as the button.
        const auto action = e.action;
        button->addTarget([weak, action](kit::Control&) {
            if (auto s = weak.lock()) ((*s).*action)();
        }, kit::ControlEventTouchUpInside);
        m_buttons->addSubview(button);
        bar->place(button);
        // Buttons are recognized by their action and not by their place in the table, so the
        // entries can be put in another order without upsetting these references.
        if (e.action == &QMBRTweetShowViewController::replyButtonAction) m_replyButton = button;
        if (e.action == &QMBRTweetShowViewController::retweetButtonAction) m_rtButton = button;
        if (e.action == &QMBRTweetShowViewController::favButtonAction) m_favButton = button;
        if (e.action == &QMBRTweetShowViewController::updatesButtonAction) m_settingsButton = button;
        if (e.action == &QMBRTweetShowViewController::shareButtonAction) m_shareButton = button;
        // A direct message can be neither retweeted nor liked. retweetButtonAction and
        // favButtonAction test this as well, because key commands reach them without going through
        // the buttons.
        if (dm && (button == m_rtButton || button == m_favButton)) button->setEnabled(false);
    }
    // Held buttons: the reply sheet, and retweeting or liking as another signed-in account.
    auto hold = [&](const std::shared_ptr<kit::Button>& button, void (QMBRTweetShowViewController::*action)(), double seconds) {
        if (!button) return;
        auto press = kit::LongPressGestureRecognizer::make([weak, action](kit::GestureRecognizer& g) {
            // Acts once, when the press is recognized, and not again while the finger moves or
            // lifts.
            if (g.state() != kit::GestureState::Began) return;
            if (auto s = weak.lock()) ((*s).*action)();
        });
        // A duration of 0 keeps the recognizer's own default.
        if (seconds > 0) press->setMinimumPressDuration(seconds);
        button->addGestureRecognizer(press);
    };
    // Now that all the buttons are placed, a layout pass closes them up if the bar is narrower
    // than 320 points.
    m_buttons->setNeedsLayout();
    hold(m_replyButton, &QMBRTweetShowViewController::replyButtonLongAction, 0);
    if (!dm) {
        hold(m_rtButton, &QMBRTweetShowViewController::retweetButtonActionLong, 0);
        hold(m_favButton, &QMBRTweetShowViewController::favButtonActionLong, 0.8);
    }
    refreshButtonImages();
}

void QMBRTweetShowViewController::refreshButtonImages() {
    if (!m_message) return;
    const bool dark = QMBRColors::instance().themeIsDark();
    const kit::Color plain = dark ? kit::Color::whiteColor() : kit::Color::rgb8(67, 67, 67);
    // When the current account is the one whose retweet brought this tweet here, the tweet counts
    // as retweeted before anything is tapped. The flag is set here but not cleared, so a retweet
    // confirmed earlier keeps its colour too.
    if (!m_rtScreenName.empty() && kit::text::lowercase(m_rtScreenName) == kit::text::lowercase(currentScreenName())) {
        m_didRetweet = true;
    }
    if (m_rtButton) {
        // If the image is missing the button keeps its present face, but the spoken label below
        // still follows the state.
        if (auto image = tinted("1050-retweet", m_didRetweet ? kBlue : plain)) m_rtButton->setImage(image);
        m_rtButton->setAccessibilityLabel(m_didRetweet ? "Retweeted" : "Retweet");
    }
    if (m_favButton) {
        if (auto image = tinted("748-heart", m_message->favorited() ? kBlue : plain)) m_favButton->setImage(image);
        m_favButton->setAccessibilityLabel(m_message->favorited() ? "Unlike" : "Like");
    }
}

void QMBRTweetShowViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // m_preventRefresh holds for one appearance: perform sets it before opening a picture, so that
    // coming back finds the page as it was left. It is cleared right after, and the next
    // appearance draws again.
    if (m_message && !m_preventRefresh) drawTweet();
    m_preventRefresh = false;
    QMBRAccelerometerSensor::sharedInstance().setDelegate(std::static_pointer_cast<QMBRAccelerometerSensorDelegate>(self()));
    if (m_moviePlayer) m_moviePlayer->play();
    observeRowLinks();
    // Forgets a pinch that was left half done when the screen was last on show.
    m_pinchScale = 1;
}

void QMBRTweetShowViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    m_rowLinkObserver = {};
    hideOverlay();
    // The sensor is shared and has one delegate. The screen that comes next may already have put
    // itself there, so it is cleared only while it still points to this screen.
    if (auto& sensor = QMBRAccelerometerSensor::sharedInstance(); sensor.delegate().get() == this) sensor.setDelegate(nullptr);
    // Leaving drops the inline player; the next drawing makes a new one.
    m_playerStart = {};
    // Paused first, then let go and detached from its view. The delayed start and the repeat
    // handler reach the player through weak references, so they find nothing to play once it is
    // gone.
    if (m_moviePlayer) m_moviePlayer->pause();
    m_moviePlayer = nullptr;
    if (m_playerView) m_playerView->setPlayer(nullptr);
}

void QMBRTweetShowViewController::setStatusId(const std::string& statusId) {
    // The id is kept apart from the message: it names the list row this screen stands for, and
    // stepInParent looks the row up by it. Until the fetch answers there is no message, and most
    // actions return at once.
    m_tweetId = statusId;
    loadTweet(statusId);
}

void QMBRTweetShowViewController::loadTweet(const std::string& statusId) {
    if (statusId.empty()) return;
    QMBRClientRequest::send<QMBRTwitterClient>(weak_from_this(), [&](QMBRTwitterClient& client) { client.getTweetById(statusId); },
                                               {.messages = [this](const auto& messages) {
                                                   // Only the first message counts. An empty or absent
                                                   // answer leaves whatever is shown as it is.
                                                   if (messages && !messages->empty()) tweetArrived(messages->front());
                                               }});
}

void QMBRTweetShowViewController::showFullText(const std::string& full) {
    if (!m_message || full.empty()) return;
    // Every form of the text: the page shows the display text, sharing and mail the stored one.
    m_message->setText(full);
    m_message->setTextOriginal(full);
    m_message->setTextDisplay(full);
    m_message->setTextOriginalDisplay(full);
    m_longTextExpanded = true;
    drawTweet();
}

// Puts a fetched copy in place of the shown message. What only the old copy knows, the quoted
// tweet and an expanded text, has to be carried over before m_message is replaced. The header is
// built only for the first message, while the page is drawn each time. If the view has not loaded
// yet, only the message changes here, and viewDidLoad shows it later.
void QMBRTweetShowViewController::tweetArrived(const std::shared_ptr<QMBRMessage>& fetched) {
    if (!fetched) return;
    const bool firstLoad = !m_message;
    // A refresh keeps the quoted tweet already shown when the fetch did not carry it.
    if (m_message && m_message->qt() && !fetched->qt()) fetched->setQt(m_message->qt());
    // ... and a long text expanded here: the service has only the short one.
    if (m_message && m_longTextExpanded) {
        fetched->setText(m_message->text());
        fetched->setTextOriginal(m_message->textOriginal());
        fetched->setTextDisplay(m_message->textDisplay());
        fetched->setTextOriginalDisplay(m_message->textOriginalDisplay());
        fetched->setTl(m_message->tl());
        fetched->setTm(m_message->tm());
    }
    m_message = fetched;
    if (firstLoad && isViewLoaded()) loadEverything();
    refreshButtonImages();
    if (isViewLoaded()) drawTweet();
}

// ---- Page ----

std::string QMBRTweetShowViewController::htmlForTweet() const {
    if (!m_message) return "";
    // Before there is a web view, the screen width less a 10-point margin on each side stands in
    // for its width.
    const double width = m_webView ? m_webView->frame().size.width : QMBRConfiguration::getScreenWidth() - 20;
    return QMBRTweetShowPage::htmlForTweet(*m_message, m_rtScreenName, QMBRTweetShowPageSettings::current(width));
}

// Loads the page for the message as it is now. The blocks below are not drawn here: pageMeasured
// does that once the page's height is known. It can be called again after any change to the
// message, and each call makes the whole page anew.
void QMBRTweetShowViewController::drawTweet() {
    if (!isViewLoaded() || !m_message) return;
    m_offsetPosition = 0;
    const double h = view()->bounds().size.height;
    if (!m_webView) {
        m_webView = QMBRTweetShowPageViews::take();
        // The tag must differ from the blocks' tag, or pageMeasured would remove the page together
        // with the old blocks.
        m_webView->setTag(kPageTag);
        m_webView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        // The page script is written to run again in the same window, so a kept view takes the next
        // document without a new page.
        m_webView->engine().replaceDocumentsInPlace(true);
        m_scrollView->addSubview(m_webView);
        std::weak_ptr<QMBRTweetShowViewController> weak = self();
        // The page posts JSON with its height as a number, for example {"height": 500}. Anything
        // that does not parse, or has no such number, is ignored. The handler stays with the view
        // and serves each document loaded into it.
        m_webView->addScriptMessageHandler(kPageMessages, [weak](const std::string& body) {
            auto s = weak.lock();
            if (!s) return;
            const auto json = kit::Json::parse(body);
            if (!json) return;
            if (const auto height = (*json)["height"].getDouble()) s->pageMeasured(*height, true);
        });
    }
    // As wide as the screen allows, and no wider than the screen's own view (a preview card is narrower).
    // A view that showed a page keeps that page's height until this one reports its own: most
    // tweets are about as tall, and a view that does not change size is not laid out again.
    const double w = std::min(QMBRConfiguration::getScreenWidth(), view()->bounds().size.width);
    // pageMeasured never sets less than 70 points, so a lower view has not been measured yet and
    // gets a first guess: the screen's height less 125, but at least 70. On a 667-point view that
    // is 542.
    const double shown = m_webView->frame().size.height;
    m_webView->setFrame(kit::Rect(10, 10, w - 20, shown >= 70 ? shown : std::max(70.0, h - 125)));
    // Both flags go back before the new page loads. Otherwise a page exactly as tall as the last
    // would look like a repeated report, and its blocks would not be rebuilt.
    m_pageReported = false;
    m_pageLaidOut = false;
    if (m_message->text().empty()) return;
    // The page has no background of its own: the screen's ground shows through it. It is painted in
    // the ground's colour rather than left clear, because the engine may blend a clear page's
    // repainted parts over what it showed there before: the next tweet's page, or this one with a
    // count gone up, would show over the old one.
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(kit::Color::clearColor());
    const auto ground = view()->backgroundColor();
    // Only a fully opaque colour is painted; with a translucent one the page would still be
    // blended over what it showed before.
    m_webView->setPageBackgroundColor(ground && ground->alpha() >= 1 ? ground : std::nullopt);
    m_webView->setNavigationDelegate(std::static_pointer_cast<kit::WebNavigationDelegate>(self()));
    // A view that showed another tweet (a kept view, or this screen stepping to the next tweet) may
    // still draw that page, and being clear, under the new one: it stays hidden until the new page
    // has told its height or finished loading.
    m_webView->setHidden(true);
    // The base address points at the bundle's detail folder, so relative addresses in the page
    // find their files there.
    m_webView->loadHTMLString(htmlForTweet(), "file://" + kit::Bundle::mainBundle().resourcePath() + "/detail/");
    refreshButtonImages();
}

kit::NavigationPolicy QMBRTweetShowViewController::webViewDecidePolicyForNavigationAction(
    kit::WebView& web, const kit::NavigationAction& navigation) {
    if (!m_message) return kit::NavigationPolicy::Cancel;
    // Both web views report here and are told apart by address. The router gives two answers at
    // once: whether the web view may follow the link itself, and an action for the screen. A link
    // can thus be cancelled in the page and still open something through perform.
    const auto decision = &web == m_previewView.get()
                              ? QMBRTweetShowLinkRouter::routePreview(navigation, !m_momentHtml.empty())
                              : QMBRTweetShowLinkRouter::routeMainPage(navigation, *m_message, m_links);
    if (decision.action.kind != Kind::None) {
        // Act after the decision returns, as a tap does: the page is not re-entered from here.
        std::weak_ptr<QMBRTweetShowViewController> weak = self();
        soon([weak, action = decision.action] {
            if (auto s = weak.lock()) s->perform(action);
        });
    }
    return decision.policy;
}

void QMBRTweetShowViewController::webViewDidFinishNavigation(kit::WebView& web) {
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    if (&web == m_previewView.get()) {
        // The preview grows to its page and the scroll area with it.
        web.evaluateJavaScript("document.body ? document.body.scrollHeight : 0",
                               [weak](std::optional<std::string> result, std::optional<kit::WebError>) {
                                   auto s = weak.lock();
                                   if (!s || !s->m_previewView || !result) return;
                                   const double height = std::strtod(result->c_str(), nullptr);
                                   // Written as a negation so that NaN is turned away too, along
                                   // with the 0 that an unreadable result gives.
                                   if (!(height > 1)) return;
                                   auto frame = s->m_previewView->frame();
                                   // The growth is counted from the present height and the total
                                   // stops at 2000 points. A 600-point page in the 1-point view
                                   // grows by 599; asked again at the same height, it grows by 0.
                                   const double grow = std::min(height, 2000.0) - frame.size.height;
                                   frame.size.height += grow;
                                   s->m_previewView->setFrame(frame);
                                   auto size = s->m_scrollView->contentSize();
                                   // The scroll area is only ever enlarged here, because the
                                   // thread below the preview may already reach further down.
                                   size.height = std::max(size.height, frame.maxY() + 10);
                                   s->m_scrollView->setContentSize(size);
                                   // The chain goes under the preview, wherever it has grown to.
                                   if (s->m_chainTop >= 0 && frame.origin.y < s->m_chainTop) {
                                       // Only a preview that starts above the thread pushes it
                                       // down. The thread's start and the running offset move by
                                       // the same amount, and this has to happen before the thread
                                       // is drawn again.
                                       s->m_chainTop += int32_t(grow);
                                       s->m_offsetPosition += int32_t(grow);
                                       s->drawTweetConversation();
                                   }
                               });
        return;
    }
    web.setHidden(false);
    // The page reports its height itself (as soon as it is parsed, before its pictures); it is
    // asked only when it did not.
    if (m_pageReported) return;
    web.evaluateJavaScript(
        // The page's body fills its view (height 100%), so its scroll height is never less than the
        // view: the lowest element's bottom (floats included) is what the blocks go under.
        "(function () { var all = document.body.getElementsByTagName('*'), h = 0;"
        " for (var i = 0; i < all.length; i++) h = Math.max(h, all[i].getBoundingClientRect().bottom);"
        " return Math.ceil(h + window.scrollY); })()",
        [weak](std::optional<std::string> result, std::optional<kit::WebError>) {
            auto s = weak.lock();
            if (!s || s->m_pageReported) return;
            // Without a usable result the height counts as 0, so the page is still shown and its
            // blocks are still drawn.
            s->pageMeasured(result ? std::strtod(result->c_str(), nullptr) : 0, false);
        });
}

// Takes the page's height and lays out everything under it. reported tells the page's own message
// from the measurement made after loading: only the former sets m_pageReported, so the page can
// still correct a height that was merely measured. Negative and NaN heights are refused.
void QMBRTweetShowViewController::pageMeasured(double height, bool reported) {
    if (!m_webView || !m_scrollView || !(height >= 0)) return;
    if (reported) m_pageReported = true;
    // The new page is in place: nothing of the one before shows any more.
    m_webView->setHidden(false);
    auto frame = m_webView->frame();
    // A height of 500 gives a view 510 points tall at y = 10, and the blocks are counted from 10 +
    // 500 + 10 = 520.
    frame.size.height = std::max(70.0, height + 10);
    m_webView->setFrame(frame);
    const int32_t offset = int32_t(frame.origin.y + height + 10);
    // A report that changes nothing (the same height again) leaves the blocks where they are.
    if (m_pageLaidOut && offset == m_pageBottom) return;
    m_pageLaidOut = true;
    m_pageBottom = offset;
    m_offsetPosition = offset;
    // Goes over a copy, as removal changes the list. Only views with the blocks' tag are taken
    // out. The page and the link preview have tags of their own and stay, the latter to be moved
    // by drawTweetWebPreview.
    for (const auto& v : std::vector<std::shared_ptr<kit::View>>(m_scrollView->subviews())) {
        if (v->tag() == kBlockTag) v->removeFromSuperview();
    }
    // The order of these calls is the order on the screen, since each one starts at the
    // m_offsetPosition the one before it left behind.
    drawTweetImages();
    drawTweetLocation();
    drawTweetWebPreview();
    // Remembered before the thread is drawn, so that a link preview which finishes loading later
    // knows from where to push the thread down.
    m_chainTop = m_offsetPosition;
    m_scrollView->setContentSize({QMBRConfiguration::getScreenWidth(), double(m_offsetPosition)});
    drawTweetConversation();
}

// ---- Blocks below the page ----

std::optional<std::pair<double, double>> QMBRTweetShowViewController::parseCoordinate(const std::string& text) {
    // Reads two numbers, latitude first, with a comma or spaces between them: "48.85,2.35" gives
    // 48.85 and 2.35. Text after the second number is ignored. When strtod finds no number it
    // leaves the end pointer where it began, and that is what the two pointer tests look for.
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', ' ');
    char* end = nullptr;
    const double lat = std::strtod(t.c_str(), &end);
    if (end == t.c_str()) return std::nullopt;
    char* end2 = nullptr;
    const double lng = std::strtod(end, &end2);
    if (end2 == end) return std::nullopt;
    // strtod also reads "inf" and "nan", so those are ruled out before the range is tested. The
    // limits themselves, 90 and 180 degrees, are allowed.
    if (!std::isfinite(lat) || !std::isfinite(lng) || lat < -90 || lat > 90 || lng < -180 || lng > 180) return std::nullopt;
    return std::make_pair(lat, lng);
}

void QMBRTweetShowViewController::drawTweetImages() {
    if (!m_message || !m_scrollView) return;
    const double w = m_scrollView->bounds().size.width;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    // Each block is as high as the step it takes, so the next one starts below it.
    auto add = [&](const std::string& link, const std::string& url, double height, bool video, const std::string& alt) {
        // The gap of 10 is added to the block's own height, so a 250-point picture moves the
        // offset by 260 in all.
        m_offsetPosition += 10;
        auto preview = PreviewImageView::initWithFrame(kit::Rect(0, m_offsetPosition, w, height));
        preview->createView();
        preview->setTag(kBlockTag);
        preview->isVideo = video || url.find("youtube") != std::string::npos;
        preview->setPassedString(link);
        preview->setUrl(url);
        preview->setAccessibilityLabel(alt);
        preview->addGestureRecognizer(kit::TapGestureRecognizer::make([weak, link](kit::GestureRecognizer&) {
            if (auto s = weak.lock()) s->handleSingleTap(link);
        }));
        m_scrollView->addSubview(preview);
        m_offsetPosition += int32_t(height);
    };
    // Pictures linked in the text come first, whatever the tweet has attached. They are loaded
    // from the converted address, while a tap gets the link as it stands in the tweet.
    for (const auto& token : m_links.links) {
        if (!token.url.empty() && QMBRLegacyPhotoLinks::isImage(token.url)) {
            add(token.url, QMBRLegacyPhotoLinks::convertImage(token.url), 400, false, "");
        }
    }
    const auto& config = QMBRConfiguration::instance();
    // Wi-Fi matters only when the setting limits autoplay to it; without that limit any connection
    // will do.
    const bool networkAllows = !config.autoPlayWifiOnly() || kit::Reachability::instance().isReachableViaWiFi();
    const bool gifsPlay = config.autoPlayGifs() && networkAllows;
    const bool videosPlay = config.autoPlayVideos() && networkAllows;
    auto inline_ = [&](const std::string& thumbnail, bool plays) {
        // The inline player needs both permission to play and a video address. Otherwise the
        // thumbnail is shown as a still picture marked as video. Either way 210 points are used,
        // so the blocks below stand in the same place.
        if (plays && !m_message->video_url().empty()) {
            m_offsetPosition += 10;
            drawVideo(m_message->video_url());
            m_offsetPosition += 200;
        } else {
            add(thumbnail, thumbnail + ":large", 200, true, "");
        }
    };
    // One kind of attachment is drawn: an animated picture goes before a video, and photos appear
    // only when neither thumbnail is set.
    if (!m_message->gif_thumbnail().empty()) {
        inline_(m_message->gif_thumbnail(), gifsPlay);
    } else if (!m_message->video_thumbnail().empty()) {
        inline_(m_message->video_thumbnail(), videosPlay);
    } else {
        const auto media = m_message->media();
        const auto alts = m_message->mediaDescriptions();
        const bool useAlt = config.accessibilityAltText();
        for (size_t i = 0; i < media.size(); ++i) {
            // There may be fewer descriptions than pictures, so the index is tested first; a
            // picture without one gets an empty label. The tap receives the address without the
            // ":large" ending that is used for loading.
            add(media[i], media[i] + ":large", 250, false, useAlt && i < alts.size() ? alts[i] : "");
        }
    }
    if (m_moviePlayer) {
        // The player starts once the page has settled, and plays its one item over and over.
        std::weak_ptr<kit::MediaPlayer> player = m_moviePlayer;
        m_playerStart = kit::RunLoop::main().after(1.5, [player] {
            if (auto p = player.lock()) p->play();
        });
    }
}

void QMBRTweetShowViewController::drawVideo(const std::string& url) {
    // Draws at the present m_offsetPosition and leaves it to the caller to move the offset on.
    // Each drawing makes a new player and a new view, and the view of the drawing before is
    // removed first.
    const double w = m_scrollView->bounds().size.width;
    if (m_playerView) m_playerView->removeFromSuperview();
    m_moviePlayer = kit::MediaPlayer::make();
    std::weak_ptr<kit::MediaPlayer> weakPlayer = m_moviePlayer;
    // The player owns this handler, so it may refer to the player only weakly. A strong reference
    // would have the player keep itself alive.
    m_moviePlayer->onPlayedToEnd = [weakPlayer] {
        if (auto p = weakPlayer.lock()) {
            p->seekToStart();
            p->play();
        }
    };
    m_moviePlayer->replaceCurrentItem(url);
    m_playerView = kit::PlayerView::make(kit::Rect(0, m_offsetPosition, w, 200));
    m_playerView->setVideoFillMode(kit::PlayerView::FillMode::AspectFit);
    m_playerView->setPlayer(m_moviePlayer);
    m_playerView->setTag(kBlockTag);
    m_playerView->setAccessibilityLabel("Video");
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    m_playerView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak, url](kit::GestureRecognizer&) {
        if (auto s = weak.lock()) s->handleSingleTap(url);
    }));
    auto hold = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (g.state() != kit::GestureState::Began) return;
        if (auto s = weak.lock()) s->handleLongPress();
    });
    hold->setMinimumPressDuration(0.8);
    m_playerView->addGestureRecognizer(hold);
    m_scrollView->addSubview(m_playerView);
}

void QMBRTweetShowViewController::handleSingleTap(const std::string& link) {
    if (!m_message) return;
    const bool gif = !m_message->gif_thumbnail().empty();
    // The link is used only when the tweet has neither an animated picture nor a video: it is then
    // opened as a picture. Otherwise the tap plays the message's own video address, whatever block
    // was tapped, and an animated picture repeats.
    if (!gif && m_message->video_thumbnail().empty()) {
        perform({Kind::Picture, link, {}});
        return;
    }
    // A thumbnail can be there without a video address; then there is nothing to open.
    if (m_message->video_url().empty()) return;
    kit::Value::Dictionary params;
    params["url"] = m_message->video_url();
    params["repeat"] = gif;
    CorvanaScreenFactory::present(*this, "video", kit::Value(std::move(params)));
}

void QMBRTweetShowViewController::handleLongPress() {
    if (!m_message) return;
    showSheet(Sheet::Movie);
}

void QMBRTweetShowViewController::saveMovie() {
    if (!m_message || (m_message->gif_thumbnail().empty() && m_message->video_thumbnail().empty())) return;
    const std::string url = m_message->video_url();
    // The address needs a scheme and a host to be downloaded from, and is tested before the user
    // is asked where to save.
    if (auto parsed = kit::url::Url::parse(url); !parsed || !parsed->host || parsed->scheme.empty()) return;
    kit::FileChooserRequest request;
    request.title = "Save Movie";
    request.mimeTypes = {"video/*"};
    // The suggested file is named after the tweet's id, as in 1234.mp4, or movie.mp4 when there is
    // no id.
    const std::string name = (m_message->statusId().empty() ? std::string("movie") : m_message->statusId()) + ".mp4";
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    kit::FileChooser::shared()->saveFile(request, name, [weak, url](std::optional<kit::ChosenFile> chosen) {
        // The screen is not needed for the download to start: someone may leave it while the file
        // dialog is open. It only keeps hold of the saver if it is still there.
        auto s = weak.lock();
        if (!chosen || chosen->path.empty()) return;
        auto sink = QMBRToastSink::shared();
        if (sink) sink->showSuccess("Saving Video", std::string("Downloading..."));
        auto saver = QMBRMovieSaver::save(url, chosen->path, [](const std::string& saved, const std::optional<std::string>& error) {
            auto sink = QMBRToastSink::shared();
            if (!sink) return;
            if (error) {
                sink->showError("Error Saving Video", *error);
            } else {
                sink->showSuccess("Saving Video", "Movie saved to " + saved);
            }
        });
        if (s) s->m_movieSaver = saver;
    });
}

void QMBRTweetShowViewController::drawTweetLocation() {
    if (!m_message || !m_scrollView) return;
    const double w = m_scrollView->bounds().size.width;
    const bool dark = QMBRColors::instance().themeIsDark();
    // A tweet with a named place is handled wholly in this branch: the name first, then a map if a
    // position is known. The part further down is for tweets that carry a bare position.
    if (!m_message->placeId().empty()) {
        m_offsetPosition += 10;
        auto label = kit::Label::make(kit::Rect(30, m_offsetPosition, w - 40, 30), m_message->placeFullName());
        label->setFont(kit::Font::systemFont(12));
        label->setTextColor(dark ? kit::Color::whiteColor() : kit::Color::gray(0.5));
        label->setTag(kBlockTag);
        m_scrollView->addSubview(label);
        m_offsetPosition += 30;
        // A place that comes with the tweet's own position is pinned there. Otherwise the place's
        // position is looked up off the main thread, once; its answer draws the page again with the
        // map. A lookup that fails leaves the name alone rather than a pin at (0, 0).
        if (!m_placeCoordinate) {
            m_placeCoordinate = parseCoordinate(!m_message->geo().empty() ? m_message->geo() : m_message->geoCoord());
            // A position that came with the tweet makes the lookup needless, so it is marked as
            // done without having been asked.
            if (m_placeCoordinate) m_placeLookup = PlaceLookup::Done;
        }
        if (m_placeLookup == PlaceLookup::NotAsked) {
            // Set before the lookup starts, so that drawings made while it is out do not ask
            // again. The answer sets it to Done even when nothing was found, so a place that
            // cannot be found is asked for once and not at each drawing.
            m_placeLookup = PlaceLookup::Asking;
            std::weak_ptr<QMBRTweetShowViewController> weak = self();
            QMBRAddressLookup::lookUp(m_message->placeFullName() + ", " + m_message->placeCountry(),
                                      [weak](std::optional<kit::Coordinate2D> found) {
                                          auto s = weak.lock();
                                          if (!s) return;
                                          s->m_placeLookup = PlaceLookup::Done;
                                          if (!found || !kit::isValidCoordinate(*found)) return;
                                          s->m_placeCoordinate = std::make_pair(found->latitude, found->longitude);
                                          // Draws the whole page again. This time
                                          // m_placeCoordinate is set, and the map is drawn below
                                          // the name.
                                          s->drawTweet();
                                      });
        }
        if (!m_placeCoordinate) return;
        m_offsetPosition += 10;
        drawMap(m_placeCoordinate->first, m_placeCoordinate->second);
        m_offsetPosition += 200;
        return;
    }
    const std::string geo = !m_message->geo().empty() ? m_message->geo() : m_message->geoCoord();
    // Text that does not hold a valid position gives nothing, and the tweet is shown without a
    // map.
    const auto coordinate = parseCoordinate(geo);
    if (!coordinate) return;
    m_offsetPosition += 10;
    drawMap(coordinate->first, coordinate->second);
    m_offsetPosition += 200;
}

void QMBRTweetShowViewController::drawMap(double latitude, double longitude) {
    const double w = m_scrollView->bounds().size.width;
    m_mapCoordinate = std::make_pair(latitude, longitude);
    const kit::Rect frame(0, m_offsetPosition, w, 200);
    // One map is made and then kept. pageMeasured takes it out with the other blocks, and the next
    // drawing moves it to its new place and adds it back.
    if (!m_mapView) {
        m_mapView = kit::MapView::make(frame);
        m_mapPins = std::make_shared<PlacePinStyle>();
        m_mapView->setDelegate(m_mapPins);
        m_mapView->setOpaque(false);
        m_mapView->setScrollEnabled(false);
        m_mapView->setZoomEnabled(false);
        // The whole block is one touch area over the map.
        auto touch = kit::Button::make(kit::ButtonType::Custom, kit::Rect(0, 0, w, 200));
        touch->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
        touch->setAccessibilityLabel("Show location on map");
        std::weak_ptr<QMBRTweetShowViewController> weak = self();
        touch->addTarget([weak](kit::Control&) {
            if (auto s = weak.lock()) s->goToLocation();
        }, kit::ControlEventTouchUpInside);
        m_mapView->addSubview(touch);
    }
    m_mapView->setTag(kBlockTag);
    m_mapView->setFrame(frame);
    m_mapView->setDarkAppearance(QMBRColors::instance().themeIsDark());
    const kit::Coordinate2D at{latitude, longitude};
    // The pin is replaced only when the position has changed, so drawing the same tweet again
    // leaves the pin and its selection alone.
    const bool samePin = m_mapView->annotations().size() == 1 && m_mapView->annotations().front()->coordinate() == at;
    if (!samePin) {
        m_mapView->removeAllAnnotations();
        auto pin = ParkPlaceMark::initWithCoordinate(at);
        // Room enough: positions are checked to lie within 90 and 180 degrees, so the longest text
        // is "-90.00000000,-180.00000000", 26 characters.
        char text[64];
        std::snprintf(text, sizeof text, "%.8f,%.8f", latitude, longitude);
        pin->setTitle("sometitle");
        pin->setSubTitle(text);
        m_mapView->addAnnotation(pin);
        m_mapView->selectAnnotation(pin);
    }
    // A span of 0.001 degrees is about 110 metres from north to south.
    m_mapView->setRegion({at, {0.001, 0.001}}, true);
    m_scrollView->addSubview(m_mapView);
}

void QMBRTweetShowViewController::goToUser() {
    if (!m_message || m_message->screenName().empty()) return;
    kit::Value::Dictionary params;
    params["screen_name"] = m_message->screenName();
    params["message"] = kit::Value::object(m_message);
    CorvanaScreenFactory::push(*this, "profile", kit::Value(std::move(params)));
}

void QMBRTweetShowViewController::goToLocation() {
    if (!m_message) return;
    // Takes the most exact thing the message has: geo, then geoCoord, then the place's name as
    // text. A position found by lookup serves only the small map and is not passed on.
    std::string where = !m_message->geo().empty() ? m_message->geo() : m_message->geoCoord();
    if (where.empty() && !m_message->placeId().empty()) where = m_message->placeFullName();
    if (where.empty()) return;
    if (const auto& open = routes().openLocation) open(*this, where, m_message->screenName());
}

void QMBRTweetShowViewController::accelerometerSensorDetected() {
    if (!m_message || !m_previewView) return;
    kit::Value::Dictionary params;
    params["status_id"] = m_message->statusId();
    // The preview's own web view is handed over, so its page need not be loaded a second time. The
    // next drawing takes the view back, which is why drawTweetWebPreview resets its frame, its
    // resizing and its superview.
    params["web_view"] = kit::Value::object(m_previewView);
    CorvanaScreenFactory::present(*this, "shared.browser", kit::Value(std::move(params)));
}

std::vector<kit::KeyCommand> QMBRTweetShowViewController::keyCommands() {
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    auto act = [weak](void (QMBRTweetShowViewController::*action)()) {
        return [weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    using S = QMBRTweetShowViewController;
    const uint32_t cmd = kit::KeyModifierCommand;
    return {
        {"r", cmd, "Reply", act(&S::replyButtonAction)},
        {"t", cmd, "Retweet", act(&S::retweetButtonAction)},
        {"l", cmd, "Like", act(&S::favButtonAction)},
        {"p", cmd, "Profile", act(&S::goToUser)},
        {kit::kKeyInputDownArrow, cmd, "Next Tweet", act(&S::nextTweet)},
        {kit::kKeyInputUpArrow, cmd, "Previous Tweet", act(&S::previousTweet)},
        // The desktop has no shake; this key stands for it.
        {"z", cmd | kit::KeyModifierShift, "Open Preview Full Screen", act(&S::accelerometerSensorDetected)},
    };
}

// ---- Link preview ----

void QMBRTweetShowViewController::drawTweetWebPreview() {
    if (!m_message || !m_scrollView || !defaults().boolForKey("showTweetPreviews")) return;
    const auto preview = QMBRTweetShowPage::findPreview(m_links);
    if (preview.kind == QMBRTweetShowPreview::Kind::None) return;
    const double w = m_scrollView->bounds().size.width;
    const bool dark = QMBRColors::instance().themeIsDark();
    // One of the two gets filled below: an address to load, or HTML to show directly.
    std::string load;
    std::string html;
    if (preview.kind == QMBRTweetShowPreview::Kind::Web) {
        m_offsetPosition += 10;
        // The host as the tweet shows the link.
        const std::string shown =
            preview.displayUrl.rfind("http", 0) == 0 ? preview.displayUrl : "https://" + preview.displayUrl;
        auto parsed = kit::url::Url::parse(shown);
        if (!parsed || !parsed->host) parsed = kit::url::Url::parse(preview.url);
        const std::string host = parsed && parsed->host ? *parsed->host : preview.displayUrl;
        auto button = kit::Button::make(kit::ButtonType::System, kit::Rect(10, m_offsetPosition, view()->bounds().size.width - 20, 40));
        button->setTag(kBlockTag);
        button->setTitle("View on " + host);
        button->setAccessibilityLabel("View on " + host);
        button->setCornerRadius(8);
        button->setBorderWidth(1);
        if (auto tint = QMBRColors::instance().navBarTintColor()) {
            button->setTitleColor(*tint);
            button->setBorderColor(*tint);
        }
        std::weak_ptr<QMBRTweetShowViewController> weak = self();
        button->addTarget([weak](kit::Control&) {
            if (auto s = weak.lock()) s->viewFullWebPageAction();
        }, kit::ControlEventTouchUpInside);
        m_scrollView->addSubview(button);
        // The button's 40 points and a gap of 10 below it.
        m_offsetPosition += 50;
        load = QMBRTweetShowPage::readerPreviewUrl(preview.url, dark);
    } else if (preview.kind == QMBRTweetShowPreview::Kind::Vine) {
        m_offsetPosition += 10;
        load = preview.displayUrl + "/embed/simple";
    } else if (!m_momentHtml.empty()) {
        m_offsetPosition += 10;
        html = m_momentHtml;
    } else {
        // The HTML is not here yet, so nothing is drawn for now. When it arrives requestMoment
        // draws the tweet again, and that drawing comes through the branch above.
        requestMoment(preview.url);
        return;
    }
    if (!m_previewView) {
        m_previewView = kit::WebView::make();
        m_previewView->setTag(kPreviewTag);
        m_previewView->setOpaque(false);
        m_previewView->setBackgroundColor(kit::Color::clearColor());
    }
    m_previewView->setNavigationDelegate(std::static_pointer_cast<kit::WebNavigationDelegate>(self()));
    // One point high until its page has loaded and says how tall it is. (The full-screen browser
    // may have had it and stretched it with its window.)
    m_previewView->setAutoresizingMask(kit::AutoresizingNone);
    m_previewView->setFrame(kit::Rect(0, m_offsetPosition, w, 1));
    // The view stays in the scroll view between drawings, so it is added only when it is new or
    // when another screen has taken it meanwhile.
    if (m_previewView->superview().get() != m_scrollView.get()) m_scrollView->addSubview(m_previewView);
    if (!html.empty()) {
        // The base address gives the HTML a web origin, against which relative addresses in it are
        // resolved.
        m_previewView->loadHTMLString(html, "https://" + kit::deployment::value("vine.web", "vine.co") + "/");
    } else {
        m_previewView->loadRequest(load);
    }
    // Counts only the one point set above. webViewDidFinishNavigation adds the rest when the
    // page's height is known.
    m_offsetPosition += 1;
}

void QMBRTweetShowViewController::requestMoment(const std::string& link) {
    // The request doubles as the sign that one is out, so drawings made meanwhile do not send
    // another. It is cleared as soon as the request completes, before the answer is looked at,
    // which lets a failed one be repeated.
    if (m_momentRequest) return;
    kit::UrlRequest request;
    request.url = kit::deployment::value("twitter.publishBase", "https://publish.twitter.com") +
                  "/oembed.json?url=" + kit::url::escapeComponent(link);
    request.timeoutSeconds = 30;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    // The body and the status are shared with the callbacks, which run after this method has
    // returned.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) {
        // Stops collecting once a megabyte (1,048,576 bytes) has been reached. The size is tested
        // before a piece is added, so the body can run over by part of one piece.
        if (body->size() < (1u << 20)) *body += chunk;
    };
    callbacks.didComplete = [weak, body, status](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        s->m_momentRequest = nullptr;
        if (error || *status != 200) return;  // asked again at the next drawing
        auto json = kit::Json::parse(*body);
        if (!json) return;
        const auto html = (*json)["html"].getString();
        if (!html || html->empty()) return;
        s->m_momentHtml = std::string(*html);
        s->drawTweet();
    };
    m_momentRequest = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_momentRequest->start();
}

void QMBRTweetShowViewController::viewFullWebPageAction() {
    const auto preview = QMBRTweetShowPage::findPreview(m_links);
    if (preview.kind != QMBRTweetShowPreview::Kind::None) perform({Kind::Browser, preview.url, {}});
}

// ---- Overlay ----

void QMBRTweetShowViewController::showOverlay(const std::string& text) {
    if (!isViewLoaded()) return;
    // Made once and then used again with another text. Its frame is set at each showing, as the
    // window may have changed size in between.
    if (!m_overlay) {
        m_overlay = kit::View::make(view()->bounds());
        m_overlay->setTag(kOverlayTag);
        m_overlay->setBackgroundColor(kit::Color::gray(0, 0.5));
        m_overlayLabel = kit::Label::make(kit::Rect(0, view()->bounds().size.height / 2 - 20, view()->bounds().size.width, 40));
        m_overlayLabel->setTextColor(kit::Color::whiteColor());
        m_overlayLabel->setTextAlignment(kit::TextAlignment::Center);
        m_overlay->addSubview(m_overlayLabel);
    }
    m_overlayLabel->setText(text);
    m_overlay->setFrame(view()->bounds());
    if (!m_overlay->superview()) view()->addSubview(m_overlay);
}

void QMBRTweetShowViewController::hideOverlay() {
    if (m_overlay) m_overlay->removeFromSuperview();
}

bool QMBRTweetShowViewController::isOverlayShown() const { return m_overlay && m_overlay->superview(); }

void QMBRTweetShowViewController::later(std::function<void()> fn) {
    // For what follows a menu entry: the wait gives the sheet time to close before another sheet
    // or screen is presented.
    m_pending.push_back(kit::RunLoop::main().after(kMenuDelay, std::move(fn)));
}

void QMBRTweetShowViewController::soon(std::function<void()> fn) {
    // No delay to speak of, but the function runs only after the callback that asked for it has
    // returned to the run loop.
    m_pending.push_back(kit::RunLoop::main().after(0, std::move(fn)));
}

// ---- Actions ----

void QMBRTweetShowViewController::replyButtonAction() {
    if (!m_message || m_message->screenName().empty()) return;
    if (m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        // A message is answered in the conversation with its sender, where the earlier ones show.
        kit::Value::Dictionary params{{"screen_name", kit::Value(m_message->screenName())}};
        // The user's id is passed along only when it is known; 0 or less counts as unknown, and
        // the name alone has to do.
        if (m_message->userId() > 0) params["user_id"] = kit::Value(m_message->userId());
        CorvanaScreenFactory::push(*this, "conversation", kit::Value(std::move(params)));
        return;
    }
    const auto& r = routes();
    if (!r.compose) return;
    QMBRTweetShowComposeRequest request;
    request.message = m_message;
    request.kind = m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage ? QMBRTweetShowComposeRequest::Kind::DirectMessage
                                                                                  : QMBRTweetShowComposeRequest::Kind::Reply;
    r.compose(*this, request);
}

void QMBRTweetShowViewController::replyButtonLongAction() {
    if (!m_message || m_message->screenName().empty()) return;
    const std::string me = kit::text::lowercase(currentScreenName());
    // When someone besides the current account is mentioned, there is a choice between answering
    // the author and answering everyone, so the sheet is shown. Without such a mention both would
    // be the same, and the reply opens at once.
    const bool mentionsOthers = std::any_of(m_links.links.begin(), m_links.links.end(), [&](const auto& t) {
        return t.isMention() && kit::text::lowercase(t.screenName) != me;
    });
    if (mentionsOthers) {
        showSheet(Sheet::Reply);
        return;
    }
    if (m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        // A new message to the sender, without the conversation.
        if (routes().compose)
            routes().compose(*this, {QMBRTweetShowComposeRequest::Kind::DirectMessage, m_message, {}, {}, true});
        return;
    }
    replyToAuthor();
}

void QMBRTweetShowViewController::replyToAuthor() {
    if (!m_message || m_message->screenName().empty()) return;
    // A direct message that mentions others gets here through the reply sheet, and is answered in
    // its conversation like any other.
    if (m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        replyButtonAction();
        return;
    }
    if (!routes().compose) return;
    // The author alone: the service is not to add the other people of the conversation.
    QMBRTweetShowComposeRequest request{QMBRTweetShowComposeRequest::Kind::Reply, m_message,
                                        "@" + m_message->screenName(), {}, false};
    routes().compose(*this, request);
}

void QMBRTweetShowViewController::replyAll() {
    if (!m_message || m_message->screenName().empty() || !routes().compose) return;
    const std::string me = kit::text::lowercase(currentScreenName());
    std::string text = std::string("@").append(m_message->screenName());
    // Adds the mentioned people in the order of the links and leaves out the current account. A
    // tweet by ann that mentions bob and the current account starts the reply with "@ann @bob". As
    // in replyToAuthor, the last field of the request is false because the names are already in
    // the text.
    for (const auto& token : m_links.links) {
        if (token.isMention() && kit::text::lowercase(token.screenName) != me) text += " @" + token.screenName;
    }
    QMBRTweetShowComposeRequest request{QMBRTweetShowComposeRequest::Kind::Reply, m_message, text, {}, false};
    routes().compose(*this, request);
}

void QMBRTweetShowViewController::retweetButtonAction() {
    if (!m_message || m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) return;
    const auto& rtType = defaults().objectForKey("rtType");
    // 2 asks with the sheet, 1 quotes and anything else retweets at once. A setting that was never
    // made counts as 2, and it is read as an object first because an integer cannot show that it
    // is missing.
    const int64_t type = rtType.isNull() ? 2 : defaults().integerForKey("rtType");
    if (type == 2) {
        showSheet(Sheet::RetweetType);
    } else if (type == 1) {
        // Picks the sheet's own entry without showing the sheet, so that quoting by setting and
        // quoting by menu run the same code. The texts must match the entry titles in sheetMenu
        // letter for letter.
        sheetMenu(Sheet::RetweetType).choose(defaults().integerForKey("rtFormat") == 1 ? "Quote RT Style" : "Quote Via Style");
    } else {
        retweetWithOverlay("Re-tweeting...");
    }
}

void QMBRTweetShowViewController::retweetButtonActionLong() { showAccountMenu(true); }

void QMBRTweetShowViewController::favButtonActionLong() { showAccountMenu(false); }

void QMBRTweetShowViewController::showAccountMenu(bool retweetIt) {
    if (!m_message || m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) return;
    QMBRMenu menu;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    size_t index = 0;
    for (const auto& account : QMBRAccount::getAccounts()) {
        // The entry remembers the account's position and finds its row id only when chosen. If the
        // list has become shorter by then, the row comes back empty and nothing is sent.
        menu.add("@" + account->screen_name(), [weak, index, retweetIt] {
            auto s = weak.lock();
            if (!s) return;
            if (retweetIt) {
                s->retweetAsAccountAtIndex(index);
            } else {
                s->likeAsAccountAtIndex(index);
            }
        });
        ++index;
    }
    menu.present(*this, "", (retweetIt ? m_rtButton : m_favButton).get());
}

namespace {
// The row id of the signed-in account at a position of the accounts as they are now; empty when
// the list has changed under the menu.
std::string accountRowAt(size_t index) {
    const auto accounts = QMBRAccount::getAccounts();
    return index < accounts.size() ? accounts[index]->user_id() : std::string();
}
}  // namespace

void QMBRTweetShowViewController::retweetAsAccountAtIndex(size_t index) {
    const std::string row = accountRowAt(index);
    if (!m_message || row.empty()) return;
    m_actions->retweet(m_message, row);
}

void QMBRTweetShowViewController::likeAsAccountAtIndex(size_t index) {
    const std::string row = accountRowAt(index);
    if (!m_message || row.empty()) return;
    // Always a like: the heart shows the current account's state, not the chosen one's.
    m_actions->like(m_message, row);
}

bool QMBRTweetShowViewController::retweet() {
    // Through the same actions as the lists' rows: while a retweet of this tweet is out, from here or
    // from a row, another tap (or its key) sends nothing, so one tap makes one retweet.
    return m_message && m_actions->retweet(m_message);
}

void QMBRTweetShowViewController::retweetWithOverlay(const std::string& text) {
    // Tested before the overlay goes up: for a retweet that is already out, retweet() would return
    // false, and the hiding below would take down the overlay of the first one.
    if (!m_message || QMBRStatusActions::isRetweetInFlight(m_message->statusId())) return;
    showOverlay(text);
    if (!retweet()) hideOverlay();
}

void QMBRTweetShowViewController::statusActionsRetweetFinished(const std::shared_ptr<QMBRMessage>& message,
                                                               bool succeeded, const std::string& asAccount) {
    // A retweet as another signed-in account leaves this account's button and the overlay alone.
    if (message != m_message || !asAccount.empty()) return;
    hideOverlay();
    if (!succeeded) {
        // The client has shown the service's own error; say which action it was.
        toastError("Retweet", "The tweet was not retweeted");
        return;
    }
    m_didRetweet = true;
    refreshButtonImages();
}

void QMBRTweetShowViewController::favButtonAction() {
    if (!m_message || m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) return;
    m_actions->toggleLike(m_message);
}

void QMBRTweetShowViewController::statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) {
    if (message != m_message) return;
    refreshButtonImages();
    drawTweet();
}

void QMBRTweetShowViewController::translateButtonAction() {
    if (!m_message) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    // Without an idle client nothing happens. The overlay goes up only after one is found, because
    // it is the client's answer that takes it down again.
    if (!client) return;
    showOverlay("Microsoft Translator...");
    client->setDelegate(std::make_shared<Listener>(self()));
    // The stored text is translated when hidden metadata is shown, and the display text otherwise.
    // Whichever it is, the result goes into the display text.
    client->getTranslation(QMBRConfiguration::instance().showHiddenMetadata() ? m_message->text() : m_message->textDisplay());
}

kit::Value QMBRTweetShowViewController::shareItems() const {
    kit::Value::Dictionary items;
    if (!m_message) return kit::Value(std::move(items));
    const std::string& original = m_message->textOriginal();
    items["text"] = original.empty() ? m_message->text() : original;
    if (!original.empty()) {
        // The tweet's first web address, unless it is only the address of its own picture.
        static const std::regex kLink("https?://[^\\s\"]+");
        std::smatch match;
        const std::string photoHost = QMBRLegacyPhotoLinks::host("twitter.photo");
        // The host without its last part, so photos.example.org would be compared as
        // "photos.example". A host without a dot is used whole.
        const std::string photoName = photoHost.substr(0, photoHost.rfind('.'));
        // Only the first address in the text is considered. If that is the picture's own, no
        // address is shared, even when another one follows.
        if (std::regex_search(original, match, kLink) && match.str().find(photoName) == std::string::npos) {
            items["url"] = match.str();
        }
    }
    items["subject"] = std::string("@").append(m_message->screenName());
    return kit::Value(std::move(items));
}

void QMBRTweetShowViewController::shareButtonAction() {
    if (!m_message) return;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    auto present = [weak](kit::Value items) {
        auto s = weak.lock();
        if (!s || !s->isViewLoaded()) return;
        if (s->m_shareButton) {
            // The button and its bounds tell the share screen where it was asked for. They are
            // added to the items just before presenting, so they fit the button as it is then.
            items.mutableDictionary()["view"] = kit::Value::object(std::static_pointer_cast<kit::View>(s->m_shareButton));
            items.mutableDictionary()["rect"] =
                kit::Value::object(std::make_shared<const kit::Rect>(s->m_shareButton->bounds()));
        }
        CorvanaScreenFactory::present(*s, "share", items);
    };
    kit::Value items = shareItems();
    const auto media = m_message->media();
    if (media.empty()) {
        soon([present, items] { present(items); });
        return;
    }
    showOverlay("Loading image...");
    // Only the first of the attached pictures is shared, and sharing waits for it under the
    // overlay. items is captured as a copy that can be changed, so the picture can be added to it
    // when it comes.
    PreviewImageCache::sharedInstance()->loadImage(media.front() + ":large", [weak, present, items](std::shared_ptr<kit::Image> image, bool) mutable {
        auto s = weak.lock();
        if (!s) return;
        s->hideOverlay();
        // A picture that did not arrive is left out; the text and link are still shared.
        if (image) items.mutableDictionary()["image"] = kit::Value::object(image);
        s->soon([present, items] { present(items); });
    });
}

bool QMBRTweetShowViewController::canDelete() const {
    // True for the current account's own tweets, and for someone else's tweet that the account has
    // retweeted. In the latter case m_rtTweetId holds the retweet's own id, and confirmDelete
    // removes that.
    return m_message && (m_message->screenName() == currentScreenName() || !m_rtTweetId.empty());
}

bool QMBRTweetShowViewController::canEdit() const {
    // Having retweeted a tweet does not count here, unlike in canDelete: a retweet can be taken
    // back, but its text belongs to someone else.
    return m_message && m_message->screenName() == currentScreenName() &&
           m_message->replyType() != QMBRMessage::ReplyTypeDirectMessage;
}

void QMBRTweetShowViewController::updatesButtonAction() {
    if (!m_message) return;
    showSheet(Sheet::TweetOptions);
}

std::string QMBRTweetShowViewController::titleOf(Sheet sheet) const {
    const std::string author = m_message ? m_message->screenName() : std::string();
    const std::string source = m_message ? m_message->source() : std::string();
    // The titles also serve as keys: actionSheetChoice finds a sheet by its title, so they have to
    // differ from each other. The two mute titles contain the author or the app and so depend on
    // the message now shown.
    switch (sheet) {
    case Sheet::Reply: return "";
    case Sheet::RetweetType: return "Retweet Type";
    case Sheet::Movie: return "Movie";
    case Sheet::TweetOptions: return "Tweet Options";
    case Sheet::MergedTimelines: return "Merged Timelines";
    case Sheet::CopyTweet: return "Copy tweet";
    case Sheet::BlockMute: return "Block, mute or report tweet";
    case Sheet::MuteAuthor: return "How long would you like to mute @" + author + " for";
    case Sheet::MuteApp: return "How long would you like to mute '" + source + "' app for";
    }
    return "";
}

QMBRMenu QMBRTweetShowViewController::sheetMenu(Sheet sheet) {
    using Self = QMBRTweetShowViewController;
    using Compose = QMBRTweetShowComposeRequest;
    // Builds the menu without showing it. showSheet presents it, while actionSheetChoice and
    // retweetButtonAction pick an entry by its title. The set of entries follows the message at
    // the time of building.
    QMBRMenu menu;
    if (!m_message) return menu;
    std::weak_ptr<Self> weak = self();
    // An entry acts on the screen while it is there and shows a tweet, reading the tweet as it is
    // when the entry is chosen.
    auto on = [weak](std::function<void(Self&)> fn) {
        return [weak, fn = std::move(fn)] {
            auto s = weak.lock();
            if (s && s->m_message) fn(*s);
        };
    };
    // Screens and sheets that follow an entry open once its sheet has gone.
    auto afterSheet = [on](void (Self::*fn)()) {
        return on([fn](Self& s) {
            // A new weak reference for the wait, since the screen may be closed between the choice
            // and the delayed call.
            std::weak_ptr<Self> w = s.self();
            s.later([w, fn] {
                if (auto t = w.lock()) ((*t).*fn)();
            });
        });
    };
    auto nextSheet = [on](Sheet next) {
        return on([next](Self& s) {
            std::weak_ptr<Self> w = s.self();
            s.later([w, next] {
                if (auto t = w.lock()) t->showSheet(next);
            });
        });
    };
    auto composeLater = [](Self& s, Compose::Kind kind, std::string text, std::string link = {},
                           std::shared_ptr<QMBRMessage> target = nullptr) {
        if (!routes().compose) return;
        // The request is put together at once, though it opens only after the wait. A message that
        // is replaced in between does not change what the user chose to answer. Without a target
        // it is about the tweet on the screen.
        Compose request{kind, target ? std::move(target) : s.m_message, std::move(text), std::move(link), true};
        std::weak_ptr<Self> w = s.self();
        s.later([w, request] {
            if (auto t = w.lock()) routes().compose(*t, request);
        });
    };
    auto muteLengths = [&](std::function<void(Self&, const std::string& code)> mute) {
        static constexpr std::pair<const char*, const char*> kLengths[] = {
            {"1 Day", "d"}, {"1 Week", "w"}, {"1 Month", "m"}, {"Forever", "f"}};
        // One entry for each length. The one-letter code is copied into the entry and passed to
        // the given mute function when the entry is chosen.
        for (const auto& [title, code] : kLengths) {
            menu.add(title, on([mute, code = std::string(code)](Self& s) { mute(s, code); }));
        }
    };
    const std::string author = m_message->screenName();
    const bool dm = m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
    const auto mentions = [this] {
        std::vector<std::string> names;
        for (const auto& t : m_links.links) {
            if (t.isMention()) names.push_back(t.screenName);
        }
        return names;
    }();

    switch (sheet) {
    case Sheet::Reply:
        menu.add("Reply", afterSheet(&Self::replyToAuthor)).add("Reply All", afterSheet(&Self::replyAll));
        break;
    case Sheet::RetweetType:
        menu.add("Retweet", on([](Self& s) { s.retweetWithOverlay("Retweeting..."); }))
            .add("Retweet & Comment", on([composeLater](Self& s) {
                     // For a retweet the comment goes to the retweeted tweet, and the link names
                     // its author and id, not those of the retweet.
                     auto target = !s.m_message->rtStatusId().empty() && s.m_message->rt() ? s.m_message->rt() : s.m_message;
                     const std::string link = "https://" + kit::deployment::value("twitter.webHost", "twitter.com") + "/" +
                                              target->screenName() + "/status/" + target->statusId();
                     composeLater(s, Compose::Kind::RetweetWithComment, {}, link, target);
                 }))
            .add("Retweet & Like", on([](Self& s) {
                     s.retweetWithOverlay("Retweeting...");
                     // favButtonAction toggles, so on a tweet that is already liked it would take
                     // the like away.
                     if (!s.m_message->favorited()) s.favButtonAction();
                 }))
            .add("Quote RT Style", on([composeLater](Self& s) {
                     composeLater(s, Compose::Kind::Quote, QMBRStatusActions::quoteText(*s.m_message, 1));
                 }))
            .add("Quote Via Style", on([composeLater](Self& s) {
                     composeLater(s, Compose::Kind::Quote, QMBRStatusActions::quoteText(*s.m_message, 0));
                 }));
        if (BufferClient::myCustomAuth().canAuthorize()) {
            // The quote is taken as the tweet stands when the entry is chosen.
            menu.add("Add to Buffer", on([composeLater](Self& s) {
                composeLater(s, Compose::Kind::Buffer, "RT @" + s.m_message->screenName() + ": " + s.m_message->text());
            }));
        }
        break;
    case Sheet::Movie:
        menu.add("Open Movie", on([](Self& s) {
                     std::weak_ptr<Self> w = s.self();
                     s.m_pending.push_back(kit::RunLoop::main().after(1.5, [w] {
                         auto t = w.lock();
                         if (!t || !t->m_message) return;
                         const auto& m = *t->m_message;
                         // Looked at again after the wait, because the tweet may have changed.
                         // Without a thumbnail handleSingleTap would open the video's address as a
                         // picture.
                         if (m.gif_thumbnail().empty() && m.video_thumbnail().empty()) return;
                         t->handleSingleTap(m.video_url());
                     }));
                 }))
            .add("Save Movie", on([](Self& s) { s.saveMovie(); }));
        break;
    case Sheet::TweetOptions:
        // Left out when nobody is mentioned, as the sheet it leads to would have no entries.
        if (!dm && !mentions.empty()) menu.add("Merged Timelines", nextSheet(Sheet::MergedTimelines));
        menu.add("Recent Tweets", on([](Self& s) {
                if (!routes().openUserTimeline) return;
                std::weak_ptr<Self> w = s.self();
                // The author's name is taken at the moment of choosing, so a message replaced
                // during the wait does not open someone else's tweets.
                s.later([w, name = s.m_message->screenName()] {
                    if (auto t = w.lock()) routes().openUserTimeline(*t, name);
                });
            }))
            .add("Find Retweets", on([](Self& s) {
                     const auto& m = *s.m_message;
                     // A retweet is looked up by the id of the tweet it repeats, not by its own.
                     s.perform({Kind::WhoRetweeted, !m.rtStatusId().empty() && m.rt() ? m.rt()->statusId() : m.statusId(), {}});
                 }))
            .add("Email Tweet", on([](Self& s) { s.perform({Kind::OpenSystem, s.mailtoLink(), {}}); }));
        if (dm) {
            menu.add("Delete DM", afterSheet(&Self::confirmDelete));
        } else {
            if (canDelete()) menu.add("Delete Tweet", afterSheet(&Self::confirmDelete));
            if (canEdit()) {
                menu.add("Edit Tweet", on([composeLater](Self& s) {
                             // Tested again when chosen: the sheet may have been open while the
                             // current account changed.
                             if (s.canEdit()) composeLater(s, Compose::Kind::Edit, s.m_message->textDisplay());
                         }));
            }
        }
        if (!dm && !m_message->in_reply_to_status_id().empty()) {
            menu.add("View Conversation", on([](Self& s) { s.perform({Kind::Conversation, {}, {}}); }));
        }
        menu.add("Block / Mute", nextSheet(Sheet::BlockMute)).add("Copy", nextSheet(Sheet::CopyTweet));
        break;
    case Sheet::MergedTimelines:
        // The author's timeline merged with the chosen mentioned user's.
        for (const auto& name : mentions) {
            std::string bare = name;
            bare.erase(std::remove(bare.begin(), bare.end(), '@'), bare.end());
            menu.add("@" + name, on([bare](Self& s) {
                         if (routes().openMergedTimeline) routes().openMergedTimeline(s, {s.m_message->screenName(), bare});
                     }));
        }
        break;
    case Sheet::CopyTweet:
        menu.add("Copy Tweet text", on([](Self& s) {
                // Copies the stored text and not the display text, so a translated tweet is copied
                // in its own language.
                kit::Pasteboard::generalPasteboard().setString(s.m_message->text());
                if (auto sink = QMBRToastSink::shared()) sink->showAlert("Copied", "Tweet text has been copied");
            }))
            .add("Copy link to Tweet", on([](Self& s) {
                     kit::Pasteboard::generalPasteboard().setString(QMBRTweetShowLinkRouter::statusOnTwitterUrl(*s.m_message));
                     if (auto sink = QMBRToastSink::shared()) sink->showAlert("Copied", "Url to the Tweet has been copied");
                 }));
        break;
    case Sheet::BlockMute: {
        // The lists drop the user's rows when the client announces the block; a refusal is told here.
        class Refusal final : public QMBRTwitterUserClientDelegate {
        public:
            explicit Refusal(std::string what) : m_what(std::move(what)) {}
            void twitterUserClientSucceeded(QMBRTwitterUserClient&) override {}  // the announcement shows it
            void twitterUserClientFailed(QMBRTwitterUserClient& c) override { toastError("Error", c.failureText(m_what)); }

        private:
            std::string m_what;
        };
        auto userClient = [](const std::string& what) {
            // May find no idle client, and the entry then does nothing. The delegate is set before
            // the request is made, so that a refusal can be told with what was attempted.
            auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
            if (client) client->setDelegate(std::make_shared<Refusal>(what));
            return client;
        };
        menu.add("Block @" + author, on([userClient](Self& s) {
                const std::string name = s.m_message->screenName();
                if (auto client = userClient("Could not block @" + name + ".")) client->createBlockWithScreenName(name);
            }))
            .add("Report for Spam", on([userClient](Self& s) {
                     const std::string name = s.m_message->screenName();
                     if (auto client = userClient("Could not report @" + name + " for spam."))
                         client->reportSpamWithScreenName(name);
                 }))
            .add("Mute @" + author, nextSheet(Sheet::MuteAuthor));
        // Offered only when the tweet names its app, because muteSource stores nothing for an
        // empty name.
        if (!m_message->source().empty()) menu.add("Mute '" + m_message->source() + "' App", nextSheet(Sheet::MuteApp));
        break;
    }
    case Sheet::MuteAuthor:
        muteLengths([](Self& s, const std::string& code) { s.m_actions->mute("@" + s.m_message->screenName(), code); });
        break;
    case Sheet::MuteApp:
        muteLengths([](Self& s, const std::string& code) { s.muteSource(s.m_message->source(), code); });
        break;
    }
    return menu;
}

void QMBRTweetShowViewController::showSheet(Sheet sheet) {
    if (!m_message) return;
    // The movie's sheet points at the player; the others stand alone.
    kit::View* anchor = sheet == Sheet::Movie ? m_playerView.get() : nullptr;
    sheetMenu(sheet).present(*this, titleOf(sheet), anchor);
}

std::string QMBRTweetShowViewController::mailtoLink() const {
    if (!m_message) return "";
    std::string subject = std::string("@").append(m_message->screenName());
    // The date is added only when the message has a timestamp; otherwise the subject is just the
    // author's name.
    if (auto ts = m_message->timestamp()) subject += ", " + QMBRExtended::descriptionWithDateOnlyStyle(*ts);
    const std::string body = m_message->text() + "\n\n" + QMBRTweetShowLinkRouter::statusOnTwitterUrl(*m_message);
    // Both parts are escaped: a bare "&" in the tweet would end the body there, and line breaks do
    // not belong in an address.
    return "mailto:?subject=" + kit::url::escapeComponent(subject) + "&body=" + kit::url::escapeComponent(body);
}

void QMBRTweetShowViewController::confirmDelete() {
    if (!m_message) return;
    const bool dm = m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage;
    if (!dm && !canDelete()) return;
    auto alert = kit::AlertController::make(
        "Delete", dm ? "Are you sure you wish to delete this Direct Message?" : "Are you sure you wish to delete this Tweet?",
        kit::AlertControllerStyle::Alert);
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    alert->addAction({"No", kit::AlertActionStyle::Cancel, {}});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, [weak, dm](const kit::AlertAction&) {
                          auto s = weak.lock();
                          if (!s || !s->m_message) return;
                          auto target = s->m_message;
                          // With a retweet by the current account, it is the retweet that goes and
                          // not the tweet shown, which is someone else's. A new message that
                          // carries only the retweet's id stands in for it.
                          if (!dm && !s->m_rtTweetId.empty()) {
                              target = QMBRMessage::init();
                              target->setStatusId(s->m_rtTweetId);
                          }
                          // Kept so that the notification can be matched: lists and other screens
                          // delete too, and their notices must not close this one.
                          s->m_deletingId = target->statusId();
                          // Only a confirmed delete closes the screen; a refused one is reported by
                          // the client and leaves everything as it was.
                          s->m_deleteObserver = kit::NotificationCenter::defaultCenter().addObserver(
                              s.get(), dm ? "removeDM" : "removeTweet", [weak](const kit::Notification& n) {
                                  auto screen = weak.lock();
                                  if (!screen || n.userInfo["statusId"].string() != screen->m_deletingId) return;
                                  screen->m_deleteObserver = {};
                                  if (auto nav = screen->navigationController()) nav->popViewControllerAnimated(true);
                              });
                          // Sent only after the observer is in place, so that even an immediate
                          // confirmation is heard.
                          s->m_actions->deleteStatus(target);
                      }});
    presentViewController(alert, true);
}

void QMBRTweetShowViewController::actionSheetChoice(const std::string& sheetTitle, const std::string& choice) {
    if (!m_message) return;
    for (Sheet sheet : {Sheet::Reply, Sheet::RetweetType, Sheet::Movie, Sheet::TweetOptions, Sheet::MergedTimelines,
                        Sheet::CopyTweet, Sheet::BlockMute, Sheet::MuteAuthor, Sheet::MuteApp}) {
        // Carries out a choice known only by its texts, with no sheet on the screen. The titles
        // are worked out for the present message, so a mute title for another author or app
        // matches nothing, and an unknown title does nothing.
        if (titleOf(sheet) == sheetTitle) {
            sheetMenu(sheet).choose(choice);
            return;
        }
    }
}

bool QMBRTweetShowViewController::muteSource(const std::string& source, const std::string& length) {
    bool stored = false;
    if (!source.empty()) {
        QMBRFilter::enableFilteringIfAllOff();
        // Success needs each step: opening the database, preparing, binding and running the
        // insert. stored stays false if any of them fails, and the toast below then says that the
        // app could not be muted.
        if (auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite)) {
            if (auto insert = db->prepare("INSERT INTO globalfilter (accountid, appsource, expires) VALUES (?, ?, ?)")) {
                // The app's name is bound and not pasted into the statement, so quotes in it do no
                // harm. It is stored in lowercase.
                insert->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, kit::text::lowercase(source));
                // When muteExpiry gives no time for the length, the column is set to NULL instead
                // of to some date.
                if (auto expires = QMBRStatusActions::muteExpiry(length)) {
                    insert->bind(3, *expires);
                } else {
                    insert->bindNull(3);
                }
                stored = !insert->bindFailed() && insert->step() == kit::sqlite::Statement::Step::Done;
            }
        }
    }
    if (auto sink = QMBRToastSink::shared()) {
        if (stored) {
            sink->showInfo("Mute", "'" + source + "' will be muted");
        } else {
            sink->showError("Mute", "'" + source + "' could not be muted");
        }
    }
    return stored;
}

void QMBRTweetShowViewController::openDetail(const std::shared_ptr<QMBRMessage>& m, const std::string& statusId) {
    auto nav = navigationController();
    if (!nav) return;
    auto screen = QMBRTweetShowViewController::init();
    // With a message the new screen can show the tweet at once; with only an id it starts fetching
    // before it is pushed. It is given no neighbours, so the arrows there lead only to the notice
    // about the end of the list.
    if (m) {
        screen->setMessage(m);
    } else {
        screen->setStatusId(statusId);
    }
    nav->pushViewController(screen, true);
}

void QMBRTweetShowViewController::perform(const QMBRTweetShowLinkAction& action) {
    if (!m_message) return;
    const auto& r = routes();
    // Keeps the screen alive until the method returns, even if a route takes it off the navigation
    // stack.
    auto me = self();
    // Links, buttons and sheet entries meet here. An action whose route is empty does nothing,
    // except that pictures and full texts go to the browser route instead.
    switch (action.kind) {
        case Kind::None: return;
        case Kind::ShowRetweeted:
            if (m_message->rt()) openDetail(m_message->rt());
            return;
        case Kind::ShowQuoted:
            if (m_message->qt()) openDetail(m_message->qt());
            return;
        case Kind::ShowStatusById: openDetail(nullptr, action.argument); return;
        case Kind::Translate: translateButtonAction(); return;
        case Kind::WhoRetweeted:
            if (r.openRetweeters) r.openRetweeters(*me, action.argument);
            return;
        case Kind::Favorites:
            if (r.openFavorites) r.openFavorites(*me, action.argument);
            return;
        case Kind::User:
            if (r.openUser) r.openUser(*me, action.argument);
            return;
        case Kind::Search:
            if (r.openSearch) r.openSearch(*me, action.argument);
            return;
        case Kind::List:
            if (r.openList) r.openList(*me, action.argument, action.argument2);
            return;
        case Kind::Conversation:
            if (r.openConversation) r.openConversation(*me, m_message);
            return;
        case Kind::MentionedUsers:
            if (r.openMentionedUsers) r.openMentionedUsers(*me, m_message);
            return;
        case Kind::Picture:
            m_preventRefresh = true;
            if (r.openPicture) {
                r.openPicture(*me, action.argument);
            } else if (r.openBrowser) {
                r.openBrowser(*me, action.argument);
            }
            return;
        case Kind::StatusOnTwitter: {
            const int64_t mode = defaults().integerForKey("browserMode");
            // Modes 1 and 2 give the address to the system; with any other value the browser route
            // opens it.
            if (mode == 1 || mode == 2) {
                perform({Kind::OpenSystem, action.argument, {}});
            } else if (r.openBrowser) {
                r.openBrowser(*me, action.argument);
            }
            return;
        }
        case Kind::Browser:
            if (r.openBrowser) r.openBrowser(*me, action.argument);
            return;
        case Kind::OpenSystem:
            if (r.openSystem) r.openSystem(action.argument);
            return;
        case Kind::FullTweet:
            if (r.fullTweet) {
                std::weak_ptr<QMBRTweetShowViewController> weak = me;
                r.fullTweet(*me, action.argument, [weak](std::string full) {
                    auto s = weak.lock();
                    // The text may arrive long after the tap, so the screen is looked for again.
                    // showFullText ignores an empty one.
                    if (s) s->showFullText(full);
                });
            } else if (r.openBrowser) {
                r.openBrowser(*me, action.argument);
            }
            return;
    }
}

std::shared_ptr<QMBRTimelineViewController> QMBRTweetShowViewController::parentTimeline() {
    auto nav = navigationController();
    if (!nav) return nullptr;
    const auto& stack = nav->viewControllers();
    const auto at = std::find_if(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
    // The list is the controller directly below this one on the stack. The first position has
    // nothing below it and is ruled out before std::prev, which may not step back from the
    // beginning.
    if (at == stack.end() || at == stack.begin()) return nullptr;
    auto parent = std::dynamic_pointer_cast<QMBRTimelineViewController>(*std::prev(at));
    return parent && parent->timeline() ? parent : nullptr;
}

bool QMBRTweetShowViewController::stepInParent(int32_t delta) {
    // True means that the step has been dealt with, be it only by the notice at the end of the
    // list. False sends the caller on to its own neighbours.
    auto parent = parentTimeline();
    if (!parent || !m_message) return false;
    // For a retweet the two ids differ: the list's row goes by the retweet's id, kept in
    // m_tweetId, while m_message is the retweeted tweet.
    const std::string id = !m_tweetId.empty() ? m_tweetId : m_message->statusId();
    const auto timeline = parent->timeline();
    const int32_t row = timeline->indexFromStatusId(id);
    // A tweet that is not one of the list's rows (opened from a link in it) steps through its own
    // neighbours, if any.
    if (row < 0) return false;
    // In a list of 20, a step down from row 19 or up from row 0 ends in the notice.
    if (delta > 0 ? row >= timeline->count() - 1 : row < 1) {
        timelineEndAlert(delta > 0);
        return true;
    }
    // The list opens the neighbour's detail in place of this one, marking it read and scrolling to
    // it; a gap there is its to report.
    auto nav = navigationController();
    // The pop comes first, so that the list opens the neighbour on top of itself and not on top of
    // this detail. It may also release this screen, so from here on only local variables are used
    // and no members.
    nav->popViewControllerAnimated(false);
    if (delta > 0) {
        parent->selectNextTweet(id);
    } else {
        parent->selectPreviousTweet(id);
    }
    return true;
}

void QMBRTweetShowViewController::timelineEndAlert(bool last) {
    auto alert = kit::AlertController::make(
        "Timeline Navigation", last ? "You are already at the last message" : "You are already at the first message",
        kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

void QMBRTweetShowViewController::nextTweet() {
    if (stepInParent(1)) return;
    if (m_timelineIndex + 1 < int32_t(m_neighbours.size())) {
        auto nav = navigationController();
        if (!nav) return;
        // Made before the pop, since the pop may release this screen and m_neighbours with it. The
        // rows are copied to the new screen together with its own index, so stepping can go on
        // from there.
        auto next = makeTweetShowScreen(m_neighbours[size_t(m_timelineIndex + 1)], m_neighbours, m_timelineIndex + 1);
        nav->popViewControllerAnimated(false);
        nav->pushViewController(next, true);
        return;
    }
    timelineEndAlert(true);
}

void QMBRTweetShowViewController::previousTweet() {
    if (stepInParent(-1)) return;
    // Keeps index - 1 within the rows. In a list of 3, indexes 1 to 3 can step back, and index 0
    // gets the notice.
    if (m_timelineIndex >= 1 && size_t(m_timelineIndex) <= m_neighbours.size()) {
        auto nav = navigationController();
        if (!nav) return;
        auto previous = makeTweetShowScreen(m_neighbours[size_t(m_timelineIndex - 1)], m_neighbours, m_timelineIndex - 1);
        nav->popViewControllerAnimated(false);
        nav->pushViewController(previous, true);
        return;
    }
    timelineEndAlert(false);
}

// ---- Gestures, follow button, preview actions ----

void QMBRTweetShowViewController::performPinch() {
    // Only a reply has a conversation to open, so for other tweets the pinch has no effect.
    if (!m_message || m_message->in_reply_to_status_id().empty()) return;
    auto nav = navigationController();
    if (!nav) return;
    kit::Value::Dictionary params;
    params["message"] = kit::Value::object(m_message);
    if (auto screen = CorvanaScreenFactory::make("conversation.tweet", kit::Value(std::move(params))))
        nav->pushViewController(screen, false);
}

bool QMBRTweetShowViewController::magnifyScrollViewAboutPoint(kit::ScrollView& scrollView, double factor, kit::Point) {
    if (&scrollView != m_scrollView.get() || !(factor > 0)) return false;
    // A pinch reports its steps as it goes; it counts once it has come as far as one notch of the
    // wheel either way, and then starts over.
    m_pinchScale *= factor;
    if (m_pinchScale < 1.2 && m_pinchScale > 1 / 1.2) return true;
    m_pinchScale = 1;
    performPinch();
    return true;
}

void QMBRTweetShowViewController::friendshipButtonAction() {
    if (!m_message || m_message->screenName().empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    // Settled at the tap, and the answer is applied from this value, whatever the message's own
    // flag has become in the meantime.
    const bool follow = !m_message->following();
    // The answer names the user; whether they are now followed is what was asked and granted (the
    // service's flag on a fresh follow may still read false). A failure changes nothing but is told.
    class Answer final : public QMBRTwitterUserClientDelegate {
    public:
        Answer(std::weak_ptr<QMBRTweetShowViewController> screen, bool follow, std::string name)
            : m_screen(std::move(screen)), m_follow(follow), m_name(std::move(name)) {}
        void twitterUserClientSucceeded(QMBRTwitterUserClient& c) override {
            auto s = m_screen.lock();
            // An answer that does not name exactly one user changes nothing.
            if (!s || c.users().size() != 1 || !s->m_message) return;
            s->m_message->setFollowing(m_follow);
            s->refreshFollowButton();
        }
        void twitterUserClientFailed(QMBRTwitterUserClient& c) override {
            toastError("Error", c.failureText((m_follow ? "Could not follow @" : "Could not unfollow @") + m_name + "."));
        }

    private:
        std::weak_ptr<QMBRTweetShowViewController> m_screen;
        bool m_follow;
        std::string m_name;
    };
    client->setDelegate(std::make_shared<Answer>(self(), follow, m_message->screenName()));
    if (follow) {
        client->createFriendShipWithScreenName(m_message->screenName());
    } else {
        client->destroyFriendShipWithScreenName(m_message->screenName());
    }
}

void QMBRTweetShowViewController::refreshFollowButton() {
    if (!m_followMain || !m_message) return;
    const bool following = m_message->following();
    m_followMain->setTitle(following ? "Following" : "Follow");
    // The title tells the present state, while the spoken label tells what a tap will do, so the
    // two are opposites on purpose.
    m_followMain->setAccessibilityLabel(following ? "Unfollow @" + m_message->screenName() : "Follow @" + m_message->screenName());
}

QMBRMenu QMBRTweetShowViewController::previewActionItems() {
    QMBRMenu menu;
    // A direct message gets no entries, since none of those below is offered for one.
    if (!m_message || m_message->replyType() == QMBRMessage::ReplyTypeDirectMessage) return menu;
    std::weak_ptr<QMBRTweetShowViewController> weak = self();
    auto on = [weak](std::function<void(QMBRTweetShowViewController&)> fn) {
        return [weak, fn = std::move(fn)] {
            if (auto s = weak.lock(); s && s->m_message) fn(*s);
        };
    };
    using Compose = QMBRTweetShowComposeRequest;
    menu.add("Reply", on([](QMBRTweetShowViewController& s) {
            // The composer opens at once here, without the wait that the entries of the sheets
            // use.
            if (routes().compose) routes().compose(s, {Compose::Kind::Reply, s.m_message, {}, {}, true});
        }))
        .add("Retweet", on([](QMBRTweetShowViewController& s) { s.retweet(); }))
        .add("Retweet & Comment", on([](QMBRTweetShowViewController& s) {
                 // As in the retweet sheet, a retweet is commented on by way of the tweet it
                 // repeats.
                 auto target = !s.m_message->rtStatusId().empty() && s.m_message->rt() ? s.m_message->rt() : s.m_message;
                 const std::string link = "https://" + kit::deployment::value("twitter.webHost", "twitter.com") + "/" +
                                          target->screenName() + "/status/" + target->statusId();
                 if (routes().compose) routes().compose(s, {Compose::Kind::RetweetWithComment, target, {}, link, true});
             }))
        .add("Like", on([](QMBRTweetShowViewController& s) { s.favButtonAction(); }));
    return menu;
}

// ---- Opening ----

namespace {

// What the screen gets before the app installs its routes: the web screen for addresses, the
// desktop for the rest and the place screen; the screens of other subsystems are added by the app.
[[maybe_unused]] const bool kDefaultRoutes = [] {
    auto& r = routeTable();
    r.openBrowser = [](kit::ViewController& screen, const std::string& url) {
        auto nav = screen.navigationController();
        if (!nav) return;
        auto web = HXWebViewController::init();
        nav->pushViewController(web, true);
        web->setUrl(url);
    };
    r.openSystem = [](const std::string& url) {
        // Posted to the main run loop, so that the system is asked only after the handler that led
        // here has returned.
        kit::RunLoop::main().post([url] { kit::Application::sharedApplication().openURL(url); });
    };
    // The place's screen, titled with the author; from a detail screen it also gets the tweet.
    r.openLocation = [](kit::ViewController& screen, const std::string& where, const std::string& screenName) {
        if (where.empty()) return;
        kit::Value::Dictionary params;
        params["location"] = where;
        params["screen_name"] = screenName;
        if (auto* detail = dynamic_cast<QMBRTweetShowViewController*>(&screen); detail && detail->message())
            params["message"] = kit::Value::object(detail->message());
        CorvanaScreenFactory::push(screen, "location", kit::Value(std::move(params)));
    };
    return true;
}();

}  // namespace

std::shared_ptr<kit::ViewController> makeTweetShowScreen(const std::shared_ptr<QMBRMessage>& message,
                                                         std::vector<std::shared_ptr<QMBRMessage>> neighbours,
                                                         int32_t index, const std::shared_ptr<QMBRMessage>& retweet) {
    auto screen = QMBRTweetShowViewController::init();
    // The tweet shown and the row it came from can differ. If the current account's retweet 200
    // repeats tweet 100, the screen shows 100, steps through the list from row 200 and deletes
    // 200. The screen name says who retweeted it, and the retweet id is set only when that was the
    // current account.
    if (retweet && retweet->rt()) {
        // A retweet row opens the retweeted tweet, naming who retweeted it.
        screen->setMessage(retweet->rt());
        screen->setTweetId(retweet->statusId());
        screen->setRtScreenName(retweet->screenName());
        if (retweet->screenName() == QMBRAccount::sharedInstance().screenName()) screen->setRtTweetId(retweet->statusId());
    } else if (message && message->rt() && !message->rtStatusId().empty()) {
        screen->setMessage(message->rt());
        screen->setTweetId(message->statusId());
        screen->setRtScreenName(message->screenName());
        if (message->screenName() == QMBRAccount::sharedInstance().screenName()) screen->setRtTweetId(message->statusId());
    } else {
        // A null message is accepted and leaves the screen without a tweet or an id.
        screen->setMessage(message);
        if (message) screen->setTweetId(message->statusId());
    }
    screen->setNeighbours(std::move(neighbours), index);
    return screen;
}
