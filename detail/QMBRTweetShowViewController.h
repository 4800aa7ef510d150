#pragma once
// The tweet detail screen: one tweet or direct message in full. A header with the author, the tweet
// as a themed page in a web view, and a bar of actions (reply, retweet, like, translate, share and
// the options menu). Taps in the page become screen operations; the screens it opens that live in
// other subsystems are reached through QMBRTweetShowRoutes, which the app installs.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "cells/QMBRMenu.h"
#include "cells/QMBRPreviewable.h"
#include "cells/QMBRStatusActions.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "detail/QMBRTweetShowLinkRouter.h"
#include "detail/QMBRTweetShowPage.h"
#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"
#include "kit/ui/MagnifyTarget.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"
#include "model/QMBRAccelerometerSensor.h"
#include "net/QMBRTimelineDelegate.h"

class QMBRMenu;
class QMBRMessage;
class QMBRTimeline;
class QMBRTimelineViewController;
class QMBRTweetShowPreviews;
class QMBRMovieSaver;
namespace kit {
class Button;
class MediaPlayer;
class PlayerView;
class UrlSession;
class ImageView;
class PreviewingContext;
class Label;
class MapView;
class MapViewDelegate;
class ScrollView;
class SegmentedControl;
class View;
}  // namespace kit

// What the detail asks the compose screen for.
struct QMBRTweetShowComposeRequest {
    // Buffer: the text (an "RT @name: ..." quote) goes to a composer opened in Buffer mode.
    enum class Kind { Reply, Quote, RetweetWithComment, Edit, DirectMessage, Buffer };
    Kind kind = Kind::Reply;
    std::shared_ptr<QMBRMessage> message;
    std::string text;
    std::string link;                // the permalink of a retweet with comment
    bool autoPopulateReplyMetadata = true;
};

// Screens of other subsystems the detail opens. An empty entry means that screen is not there yet
// and the request is dropped.
struct QMBRTweetShowRoutes {
    using Screen = kit::ViewController;
    std::function<void(Screen&, const std::string& screenName)> openUser;
    std::function<void(Screen&, const std::string& screenName)> openUserTimeline;
    // The merged timeline of several users (the author and a user the tweet mentions).
    std::function<void(Screen&, const std::vector<std::string>& screenNames)> openMergedTimeline;
    std::function<void(Screen&, const std::string& query)> openSearch;
    std::function<void(Screen&, const std::string& list, const std::string& owner)> openList;
    std::function<void(Screen&, const std::shared_ptr<QMBRMessage>&)> openConversation;
    std::function<void(Screen&, const std::shared_ptr<QMBRMessage>&)> openMentionedUsers;
    std::function<void(Screen&, const std::string& statusId)> openRetweeters;
    std::function<void(Screen&, const std::string& statusId)> openFavorites;
    std::function<void(Screen&, const std::string& url)> openPicture;
    // Default: the simple web screen pushed on the navigation stack.
    std::function<void(Screen&, const std::string& url)> openBrowser;
    // Default: the desktop's handler, after the current event.
    std::function<void(const std::string& url)> openSystem;
    std::function<void(Screen&, const QMBRTweetShowComposeRequest&)> compose;
    // A map of the coordinate text ("lat,lng") or place name, titled with the author.
    std::function<void(Screen&, const std::string& where, const std::string& screenName)> openLocation;
    // Fetches a tweet's full long text (long-tweet short link); the answer replaces the shown text.
    std::function<void(Screen&, const std::string& link, std::function<void(std::string fullText)>)> fullTweet;
};

class QMBRTweetShowViewController : public kit::ViewController,
                                    public kit::WebNavigationDelegate,
                                    public QMBRStatusActionsDelegate,
                                    public QMBRAccelerometerSensorDelegate,
                                    public QMBRPreviewable,
                                    public QMBRTimelineDelegate,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate,
                                    public QMBRStatusAltCellRoot,
                                    public kit::MagnifyTarget {
public:
    static constexpr int64_t kPageTag = 111;
    // The script message handler the page reports its height to ({"height": points}).
    static constexpr const char* kPageMessages = "corvanaPage";
    static constexpr int64_t kOverlayTag = 7;
    static constexpr int64_t kBlockTag = 333;
    static constexpr int64_t kChainTag = 334;
    static constexpr int64_t kPreviewTag = 112;
    static constexpr double kMenuDelay = 0.5;

    static std::shared_ptr<QMBRTweetShowViewController> init();

    static void setRoutes(QMBRTweetShowRoutes routes);
    static const QMBRTweetShowRoutes& routes();

    // ---- State the openers set ----
    std::shared_ptr<QMBRMessage> message() const { return m_message; }
    void setMessage(std::shared_ptr<QMBRMessage> m) { m_message = std::move(m); }
    const std::string& tweetId() const { return m_tweetId; }
    void setTweetId(std::string v) { m_tweetId = std::move(v); }
    const std::string& rtScreenName() const { return m_rtScreenName; }
    void setRtScreenName(std::string v) { m_rtScreenName = std::move(v); }
    const std::string& rtTweetId() const { return m_rtTweetId; }
    void setRtTweetId(std::string v) { m_rtTweetId = std::move(v); }
    bool cameFromSearch() const { return m_cameFromSearch; }
    void setCameFromSearch(bool v) { m_cameFromSearch = v; }
    bool peek() const { return m_peek; }
    void setPeek(bool v) { m_peek = v; }
    // Finishes a press preview that was opened: the bottom button bar it was shown without.
    void loadPop() override;
    // The bottom button bar (null while previewing).
    const std::shared_ptr<kit::View>& buttonBar() const { return m_buttons; }
    const std::shared_ptr<kit::ImageView>& avatarView() const { return m_avatar; }
    const std::shared_ptr<kit::PreviewingContext>& previewingContext() const { return m_previewing; }
    // The rows of the list the tweet was opened from and the tweet's row, for previous/next.
    void setNeighbours(std::vector<std::shared_ptr<QMBRMessage>> rows, int32_t index);
    int32_t timelineIndex() const { return m_timelineIndex; }
    // Opens by id: the tweet is fetched, then the header and page are built from it.
    void setStatusId(const std::string& statusId);

    // ---- Page ----
    static int32_t textSize();
    std::string htmlForTweet() const;
    void drawTweet();
    const QMBRTweetShowLinks& links() const { return m_links; }
    const std::shared_ptr<kit::WebView>& webView() const { return m_webView; }
    int32_t offsetPosition() const { return m_offsetPosition; }
    // Whether the current page has been measured and the blocks below it laid out.
    bool pageLaidOut() const { return m_pageLaidOut; }
    bool didRetweet() const { return m_didRetweet; }
    // The full text of a long tweet, fetched through its short link, in place of the short one; it
    // stays through later refreshes of the tweet.
    void showFullText(const std::string& full);
    // The blocks below the page, drawn after every page load: pictures, GIF or video, location.
    void drawTweetImages();
    void drawTweetLocation();
    // The preview of the tweet's first web link through the reader service (or a Vine or moment
    // embed), under a "View on <host>" button; only with the "showTweetPreviews" setting on.
    void drawTweetWebPreview();
    const std::shared_ptr<kit::WebView>& previewView() const { return m_previewView; }
    // Opens the previewed link in full.
    void viewFullWebPageAction();
    // The inline player of a GIF or video that may play here (auto-play settings and network).
    void drawVideo(const std::string& url);
    const std::shared_ptr<kit::MediaPlayer>& moviePlayer() const { return m_moviePlayer; }
    // A tap on a media block: the full-screen player for a GIF or video, else the picture viewer.
    void handleSingleTap(const std::string& link);
    // The "Movie" sheet of a held video: "Open Movie", "Save Movie".
    void handleLongPress();
    // Asks where to save the video, then downloads it there, reporting by toasts.
    void saveMovie();
    // The map block: a still map (no panning or zooming) with a pin at the coordinates, under a
    // touch area that opens the place's "location" screen. One map view per screen, moved to
    // wherever the block goes.
    void drawMap(double latitude, double longitude);
    const std::shared_ptr<kit::MapView>& mapView() const { return m_mapView; }
    void goToLocation();
    // The author's profile, given the shown tweet (a tap on the header's avatar or names).
    void goToUser();
    // A shake (on the desktop: Ctrl+Shift+Z) while the link preview is shown opens its page full
    // screen in the "shared.browser" screen, in the preview's own web view.
    void accelerometerSensorDetected() override;
    std::vector<kit::KeyCommand> keyCommands() override;

    // ---- Reply chain ----
    // The tweets the shown one answers, as the lists' own tweet rows under the other blocks. The
    // conversation-lookup service (when the deployment names one) gives many ids at once, fetched in
    // one request; the in-reply-to links are walked up one parent per request. Both fill one private
    // timeline, which drops what it already holds, so the two meet without doubles and a loop ends.
    static constexpr const char* kLookupBaseKey = "conversation.lookupBase";
    // Asks the lookup service, once per screen.
    void findThread();
    // Makes the chain's timeline and table, and starts the walk up from the shown tweet.
    void drawConversation();
    // Places the chain under the blocks drawn so far (after every page load).
    void drawTweetConversation();
    const std::shared_ptr<QMBRTimeline>& chainTimeline() const { return m_timeline; }
    // The chain's tweets, nearest first.
    std::vector<std::shared_ptr<QMBRMessage>> replyChain() const;
    const std::shared_ptr<kit::TableView>& chainTable() const { return m_tv; }
    // The height of a chain row for its message, with the settings as they are now.
    static double chainRowHeight(const QMBRMessage& m);
    // Opens a link of a tweet as the detail does: a video-site link by the tweet's own unexpanded
    // address, a picture in the viewer, anything else in the browser.
    void goToPageLink(const std::shared_ptr<QMBRMessage>& message, const std::string& link);

    // ---- Gestures, follow button, preview actions ----
    // A finished pinch (on the desktop: a touchpad pinch or Ctrl+wheel, one notch) opens the
    // conversation of a tweet that answers another.
    void performPinch();
    // The header's follow button: follows or unfollows the author, and shows which it now is.
    void friendshipButtonAction();
    const std::shared_ptr<kit::Button>& followButton() const { return m_followMain; }
    // What a press preview of the screen offers besides opening it ("Reply", "Retweet",
    // "Retweet & Comment", "Like"); nothing for a direct message.
    QMBRMenu previewActionItems();
    // Latitude and longitude of a "geo" value ("52.5,13.4" or "52.5 13.4"); nullopt when it has no
    // two finite numbers in range.
    static std::optional<std::pair<double, double>> parseCoordinate(const std::string& text);
    // The blocking overlay: shown while a retweet or a translation runs.
    bool isOverlayShown() const;

    // ---- Actions ----
    void replyButtonAction();
    // A held reply button: the "Reply" / "Reply All" sheet when the tweet mentions someone besides
    // the current account, else a reply to the author alone.
    void replyButtonLongAction();
    void replyAll();
    void retweetButtonAction();
    // A held retweet or like button: a menu of the signed-in accounts; the chosen one retweets or
    // likes the tweet (never unlikes), signed with its own token.
    void retweetButtonActionLong();
    void favButtonActionLong();
    // Acts as the signed-in account at `index` of the accounts as they are read now.
    void retweetAsAccountAtIndex(size_t index);
    void likeAsAccountAtIndex(size_t index);
    // A native retweet as the current account; false when nothing was sent (one is already out).
    bool retweet();
    void favButtonAction();
    void translateButtonAction();
    void updatesButtonAction();
    // The share sheet ("share" screen kind) anchored at the share button, with the tweet's text, its
    // first web address and, when it has media, its first picture.
    void shareButtonAction();
    kit::Value shareItems() const;
    // Runs the choice of one of the screen's sheets, as a tap on it does: the entry of that title in
    // the menu the sheet would show now. A sheet or an entry that is not there does nothing.
    void actionSheetChoice(const std::string& sheetTitle, const std::string& choice);
    void perform(const QMBRTweetShowLinkAction& action);
    // The next or previous tweet of the list the detail was opened from, in place of this one; an
    // alert at either end.
    void nextTweet();
    void previousTweet();
    void handleSwipeLeft() { nextTweet(); }
    void handleSwipeRight() { previousTweet(); }
    // The navigation bar's previous/next control (segment 0 previous, 1 next).
    const std::shared_ptr<kit::SegmentedControl>& segmentedControl() const { return m_segmentedControl; }
    const std::shared_ptr<kit::Button>& replyButton() const { return m_replyButton; }
    const std::shared_ptr<kit::Button>& retweetButton() const { return m_rtButton; }
    const std::shared_ptr<kit::Button>& likeButton() const { return m_favButton; }
    // The e-mail of the tweet as a mailto address.
    std::string mailtoLink() const;
    // Mutes the posting application for a length code ("d", "w", "m", "f"): a row in the filter
    // table, reported by a toast. False when it could not be stored.
    bool muteSource(const std::string& source, const std::string& length);
    // Who may delete or edit: the author is the current account (delete also for its own retweet).
    bool canDelete() const;
    bool canEdit() const;

    // ---- kit ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    kit::NavigationPolicy webViewDecidePolicyForNavigationAction(kit::WebView&, const kit::NavigationAction&) override;
    void webViewDidFinishNavigation(kit::WebView&) override;
    void statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) override;
    void statusActionsRetweetFinished(const std::shared_ptr<QMBRMessage>& message, bool succeeded,
                                      const std::string& asAccount) override;

    // The chain's timeline: only its report of inserted rows acts (the walk's next step).
    // The walk asks for each tweet itself; the timeline never pages.
    void timelineRequestForPageSince_id(QMBRTimeline&, int32_t, const std::string&) override {}
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t, const std::string&, const std::string&) override {}
    // The chain has no spinner of its own to start or stop.
    void timelineClientBegin(QMBRTimeline&, const Client&) override {}
    void timelineClientEnd(QMBRTimeline&, const Client&) override {}
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    // The Twitter client shows the failure itself; the chain stays as far as it got.
    void timelineClientFailed(QMBRTimeline&, const Client&) override {}
    void timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string&) override {}
    // The chain's table.
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    // What the chain's rows ask of the screen they are on.
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override;
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                               kit::View* imageView) override;
    // The detail has no full-screen reading mode to leave.
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return shared_from_this(); }
    void goToUser(const std::shared_ptr<QMBRMessage>& message) override;
    void goToRetweeted(const std::string& statusId) override;
    void statusCellViewConversation(const std::shared_ptr<QMBRMessage>& message) override;
    void statusCellCompose(const QMBRStatusAltCellCompose& request) override;
    std::shared_ptr<kit::ViewController> statusCellPresenter() override;
    bool magnifyScrollViewAboutPoint(kit::ScrollView& scrollView, double factor, kit::Point anchor) override;

    QMBRTweetShowViewController() = default;
    ~QMBRTweetShowViewController() override;

private:
    class Listener;
    void loadEverything();
    void addNavigationButtons();
    void setupPostButton();
    // The list screen right under this one on the navigation stack, when it has a timeline.
    std::shared_ptr<QMBRTimelineViewController> parentTimeline();
    // Steps through the parent list's rows when the shown tweet is one of them; false when it is not.
    bool stepInParent(int32_t delta);
    void timelineEndAlert(bool last);
    void replyToAuthor();
    void showAccountMenu(bool retweetIt);
    // The overlay with `text` and a retweet, unless one of the tweet is already out.
    void retweetWithOverlay(const std::string& text);
    void loadTweet(const std::string& statusId);
    void refreshFollowButton();
    bool m_gesturesAdded = false;
    void makeChainTimeline();
    // One step up: the timeline hears the status and reports it back here.
    void fetchParent(const std::string& statusId);
    void lookupAnswered(const std::string& body);
    void placeChainTable();
    // Text links of the chain's rows, while the screen is on top.
    void observeRowLinks();
    void handleRowLink(const kit::Value& object);
    void tweetArrived(const std::shared_ptr<QMBRMessage>& fetched);
    bool m_longTextExpanded = false;
    void showOverlay(const std::string& text);
    void hideOverlay();
    // The screen's action sheets. Each is built from the tweet as it is when the sheet opens (or
    // when a choice is made by title), with every entry's action beside its title.
    enum class Sheet { Reply, RetweetType, Movie, TweetOptions, MergedTimelines, CopyTweet, BlockMute, MuteAuthor, MuteApp };
    std::string titleOf(Sheet sheet) const;
    QMBRMenu sheetMenu(Sheet sheet);
    void showSheet(Sheet sheet);
    void later(std::function<void()> fn);
    void soon(std::function<void()> fn);
    void confirmDelete();
    void openDetail(const std::shared_ptr<QMBRMessage>& m, const std::string& statusId = {});
    void refreshButtonImages();
    // The page is `height` high (as it reported it, or as asked after its load): sizes its view and
    // lays out the blocks under it.
    void pageMeasured(double height, bool reported);
    void requestMoment(const std::string& link);
    std::shared_ptr<QMBRTweetShowViewController> self();

    std::shared_ptr<QMBRMessage> m_message;
    std::string m_tweetId, m_rtScreenName, m_rtTweetId;
    bool m_cameFromSearch = false, m_peek = false, m_didRetweet = false, m_preventRefresh = false;
    bool m_requestForRefresh = false, m_linksMade = false;
    std::vector<std::shared_ptr<QMBRMessage>> m_neighbours;
    int32_t m_timelineIndex = 0;
    int32_t m_offsetPosition = 0;
    bool m_pageReported = false;  // the page reported its height since its load began
    bool m_pageLaidOut = false;
    int32_t m_pageBottom = 0;  // where the blocks under the page start
    QMBRTweetShowLinks m_links;
    std::shared_ptr<QMBRStatusActions> m_actions;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::View> m_header, m_buttons, m_overlay;
    std::shared_ptr<kit::Label> m_nameLabel, m_screenNameLabel, m_overlayLabel;
    std::shared_ptr<kit::ImageView> m_avatar;
    // The avatar's press preview; a screen shown as a preview offers none until it is opened.
    std::shared_ptr<QMBRTweetShowPreviews> m_previews;
    std::shared_ptr<kit::PreviewingContext> m_previewing;
    void registerPreviews();
    std::shared_ptr<kit::Button> m_replyButton, m_rtButton, m_favButton, m_settingsButton, m_shareButton;
    std::shared_ptr<kit::SegmentedControl> m_segmentedControl;
    std::shared_ptr<kit::WebView> m_webView;
    std::shared_ptr<kit::WebView> m_previewView;
    std::string m_momentHtml;
    std::shared_ptr<kit::UrlSession> m_momentRequest;
    std::shared_ptr<kit::MediaPlayer> m_moviePlayer;
    std::shared_ptr<kit::PlayerView> m_playerView;
    kit::Token m_playerStart;
    std::shared_ptr<QMBRMovieSaver> m_movieSaver;
    std::optional<std::pair<double, double>> m_mapCoordinate;
    std::shared_ptr<kit::MapView> m_mapView;
    std::shared_ptr<kit::MapViewDelegate> m_mapPins;
    // A place's position comes from the geocoder once per screen; a failed lookup shows no map.
    enum class PlaceLookup { NotAsked, Asking, Done };
    PlaceLookup m_placeLookup = PlaceLookup::NotAsked;
    std::optional<std::pair<double, double>> m_placeCoordinate;
    std::vector<kit::Token> m_pending;
    std::shared_ptr<QMBRTimeline> m_timeline;  // the chain's rows
    std::shared_ptr<kit::TableView> m_tv;       // the chain's table
    std::shared_ptr<kit::UrlSession> m_networkManager;  // the lookup request
    int32_t m_chainTop = -1;  // y of the chain once the blocks above it are laid out
    bool m_threadStarted = false;
    kit::Token m_rowLinkObserver;
    double m_pinchScale = 1;  // the pinch so far
    std::shared_ptr<kit::Button> m_followMain;
    kit::Token m_deleteObserver;
    kit::Token m_statusChangeObserver;
    std::string m_deletingId;
};

// How the timeline screens open a detail: the tweet, the rows around it and its row (for
// previous/next), and the retweet it came in as, if any.
std::shared_ptr<kit::ViewController> makeTweetShowScreen(const std::shared_ptr<QMBRMessage>& message,
                                                         std::vector<std::shared_ptr<QMBRMessage>> neighbours = {},
                                                         int32_t index = 0,
                                                         const std::shared_ptr<QMBRMessage>& retweet = nullptr);
