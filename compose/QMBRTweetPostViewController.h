#pragma once
// The compose screen: the text area, the toolbar with the characters-left counter, the Send button, and
// the road from Send to the result (length checks, one or several accounts, split parts), with the
// blocking overlay that every such road takes down again. At most one is open at a time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Font.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRShortenerClient.h"
#include "net/QMBRTwitterClientDelegate.h"

namespace kit {
class BarButtonItem;
class Label;
class NavigationController;
class ProgressView;
class View;
}  // namespace kit
class QMBRComposeAttach;
class QMBRMessage;
class QMBRUser;
class QMBRContactsViewController;
class QMBRTwitterUserClient;
class QMBRComposeProfileDelegate;
class QMBRTweetPostView;
class QMBRShortenerClient;
namespace kit {
class ImageView;
}

// What an opener asks for. The composer prepares the shared compose state from it.
struct QMBRComposeRequest {
    enum class Mode { New, Reply, Quote, Edit, DM };
    Mode mode = Mode::New;
    std::shared_ptr<QMBRMessage> message;  // the tweet answered, quoted or edited
    std::string text;                      // New and Edit: the text; Reply: the prefix ("@ann"); DM: none
    std::string screenName;                // DM: the recipient
    std::string quoteLink;                 // Quote: the quoted tweet's link, sent without standing in the text
    std::string accountId;                 // the account to post from; empty: the current one
    // Reply: the service adds the people of the conversation itself; off when the text names
    // whom the reply goes to.
    bool autoPopulateReplyMetadata = true;
};

// Prepares the compose state and builds a compose screen in its navigation controller, ready to present.
std::shared_ptr<kit::ViewController> makeComposeScreen(const QMBRComposeRequest& request);

class QMBRTweetPostViewController final : public kit::ViewController,
                                          public kit::TextViewDelegate,
                                          public QMBRTwitterClientDelegate,
                                          public QMBRShortenerClientDelegate {
public:
    static constexpr const char* kComposeToolbarChanged = "composeToolbarChanged";
    static constexpr const char* kDefaultToolbar =
        "@ Button,# Button,Attach Media,Find Gifs,Location,Users & #ff,Shorten Links,Clear Tweet,Drafts,"
        "Recent Hashtags,Tweet #NowPlaying Music,Schedule & Buffer,Audio Tweet,RodozevAdezo";
    // The screens of features built elsewhere that the toolbar opens through the screen factory.
    static constexpr const char* kMediaScreen = "compose.media";
    static constexpr const char* kGifScreen = "compose.gifs";
    static constexpr const char* kLocationScreen = "compose.location";
    static constexpr const char* kAudioScreen = "compose.audio";
    static constexpr const char* kPeopleScreen = "compose.people";
    static constexpr const char* kMusicScreen = "compose.music";
    static constexpr const char* kToolbarConfigScreen = "compose.toolbar";
    // The settings behind a long press on the media and link buttons.
    static constexpr const char* kMediaSettingsScreen = "settings.media";
    static constexpr const char* kLinkSettingsScreen = "settings.link";

    static constexpr const char* kStreamSuspend = "streamSuspend";
    static constexpr const char* kStreamResume = "streamResume";

    // Opens a screen for the prepared compose state from the presenter, closing an open one first.
    static std::shared_ptr<QMBRTweetPostViewController> present(const std::shared_ptr<kit::ViewController>& presenter,
                                                                bool buffer = false, const std::string& link = {});
    static void dismiss();
    static bool active();
    // The open screen, if any.
    static std::shared_ptr<QMBRTweetPostViewController> current();

    // The compose text's font, by the user default "composeFontSize" (0-7; anything else 16 pt).
    static double textFontSize();
    static kit::Font textFont();

    QMBRTweetPostViewController();
    ~QMBRTweetPostViewController() override;

    // ---- Life cycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::vector<kit::KeyCommand> keyCommands() override;

    // ---- Toolbar ----
    // The toolbar's item names in order: the "composeToolbar" setting, or the default order when it is
    // missing, empty, or lacks one of the newer items (such a setting is removed).
    static std::vector<std::string> toolbarNames();
    void loadToolbar();
    void updateViewColors();
    // The items the toolbar shows, spaces included; a feature item by its setting name.
    std::vector<std::shared_ptr<kit::BarButtonItem>> toolbarItems() const;
    std::shared_ptr<kit::BarButtonItem> featureItem(const std::string& name) const;
    std::shared_ptr<kit::BarButtonItem> moreBigButton() const { return m_moreBigButton; }
    // The location and media tools show in the bar's blue (the older set also pressed in) while a
    // location or media is attached.
    void setLocationButton(bool selected);
    void setLibraryButton(bool selected);
    std::shared_ptr<QMBRTweetPostView> tweetPostView() const { return m_tweetPostView; }
    // The overflow menu: the items that are not on the toolbar.
    void moreButtonPushed();
    void addAt();
    void addHash();
    // Thread mode: each tweet sent primes the next ("2/", "3/" ...) as a reply to the one just sent.
    void rodozevAdezoPushed();
    // The audio button: the recorder, or with a clip attached, the clip taken off.
    void audioButtonPushed();
    bool rodozevAdezoMode() const { return m_rodozevAdezoMode; }
    int32_t rodozevAdezoCount() const { return m_rodozevAdezoCount; }
    const std::vector<std::string>& rodozevAdezoIds() const { return m_rodozevAdezoIds; }
    // Replaces the long links typed in the text by short ones.
    void linkButtonPushed();
    void shortenerClientSucceededWithURLOriginalUrl(QMBRShortenerClient& client, const std::string& shortUrl,
                                                    const std::optional<std::string>& originalUrl) override;
    void shortenerClientFailedWithError(QMBRShortenerClient& client, const std::string& message) override;
    // The long links of a text that a shortener should see: http ones, then https ones, each in text
    // order, leaving out links already on a known short-link host.
    static std::vector<std::string> longLinks(const std::string& text);

    // ---- People, music, the recipient check, long tweets, the posting queue, thread links ----
    // (QMBRTweetPostViewControllerServices.cpp)
    // A composer that starts by asking for a direct message's recipient, on its first appearance.
    static std::shared_ptr<QMBRTweetPostViewController> presentWithDMPicker(
        const std::shared_ptr<kit::ViewController>& presenter);
    // Makes `screen`, not yet shown, ask for the recipient when it first appears.
    static void pickRecipientOnAppearance(const std::shared_ptr<QMBRTweetPostViewController>& screen);
    void openDMPickerOnce();
    // The people menu: for a direct-message recipient, or for a mention to insert.
    void contactDMButtonPushed();
    void contactFindButtonPushed();
    // The people pickers' answer: "" (nothing picked), "@name" or a Follow Friday text to insert, or
    // with isDM the bare name of the new recipient, whose permission is then checked.
    void contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM);
    // The autocomplete's refresh buttons ask for the "Contact Autocomplete" sheet, whose "Refresh
    // Following" reloads the following list into the contacts archive in the background; the
    // autocomplete reads the archive again once it is written.
    void refreshFollowing();
    // Starts the loader that pages the account's following list into its contacts archive (a
    // loader already under way starts over); it runs by itself when the screen comes on screen
    // with no contacts to offer. The loader outlives the screen, so the archive is complete for
    // the next one; it reports its end to the newest screen.
    void populateAutocompleteInBackground();
    // The same, unless a loader is under way already, which then reports to this screen.
    void populateAutocompleteUnlessLoading();
    // The background loader while a page of it is under way; null otherwise.
    static std::shared_ptr<QMBRContactsViewController> backgroundContactsLoader();
    // The tapped reply title: the chooser of the people the reply addresses, where the user unticks
    // those to leave out. Its Save comes back through updateExcludeUserIds.
    static constexpr const char* kReplyUsersScreen = "compose.replyUsers";
    void showReplyUsers();
    void updateExcludeUserIds(std::vector<std::string> ids);
    // Asks Twitter whether the recipient may get a direct message; "Unable to Send" when not.
    void checkRecipient();
    void recipientCheckAnswered(const kit::Value& canDm);
    // "Public Reply" of that alert: a public tweet starting with "@" and the recipient.
    void publicReplyToRecipient();
    // The music button: with a desktop player playing or paused, a sheet naming its song offers
    // "Now Playing" and "Pick a Song"; with none, the music folder's songs open at once.
    void musicButtonPushed();
    // Tweets what the desktop's players are playing, or says that nothing is ("Music Error").
    void nowPlaying();
    // Appends "#NowPlaying" with the song, its artist and a (short) store search link.
    void nowPlayingWithTitleArtist(const std::string& title, const std::string& artist);
    void appendSongLine(const std::string& title, const std::string& artist, const std::string& link);
    static std::string musicSearchLink(const std::string& title);
    static std::string nowPlayingText(const std::string& text, const std::string& title, const std::string& artist,
                                      const std::string& link);
    // Sends the whole text to the long-tweet service and posts the short form it returns.
    void updateToTwitLonger();
    void twitLongerDidPost(const std::string& text);
    void twitLongerDidFail(const std::string& title, const std::string& detail);
    // The posting queue: offered when the account has signed in to it and the tweet answers nothing
    // and is no direct message (from the toolbar also not in thread mode).
    bool bufferAvailable(bool fromToolbar) const;
    void setBuffer(bool on);
    bool bufferMode() const { return m_bufferMode; }
    void addToBuffer();
    void bufferSucceeded();
    void bufferFailed();
    // After a thread: the question whether to post a link to it, the name alert, then a collection of
    // the thread's tweets and one tweet linking to it once every tweet was added.
    void askForThreadLink();
    void askThreadName();
    void createCollection(const std::string& name);
    static std::string threadLinkText(const std::string& name, const std::string& screenName,
                                      const std::string& collectionId);

    // ---- Counting ----
    void setMaxTextLength();
    void updateTextLengthView();
    int32_t maxTextLength() const { return m_maxTextLength; }

    // ---- Sending ----
    void sendButtonPushed();
    void askTwitLonger();
    void postTweet();
    // Every queued attachment is uploaded: the tweet goes out, or an over-long text takes the way
    // chosen for it (the long-tweet service or split parts) with the media it now has ids for.
    void attachmentsUploaded();
    // Starts uploading the queued attachments, when there are any (true then).
    bool uploadFirst();
    // With "Upload immediately" on, what was just attached starts uploading at once; when the
    // queue is empty nothing is posted: Send posts the text with what was uploaded.
    void uploadInAdvance();
    bool isUploadingInAdvance() const { return m_uploadingInAdvance; }
    // Why the tweet cannot go to the scheduling service as it stands, or "" when it can.
    std::string scheduleRefusal() const;
    // Why the tweet cannot go to the Buffer queue as it stands, or "" when it can.
    std::string bufferRefusal() const;
    // A photo waits that Twitter itself will host.
    bool twitterPhotoQueued() const;
    void splitTweets();
    void saveAnyHashTags();
    void showHud(const std::string& text);
    void dismissHud();
    bool isHudShown() const;
    const std::string& hudText() const { return m_hudText; }

    // ---- Closing ----
    // Closes at once when there is nothing to lose, else asks: save a draft, clear, or drop the text.
    void closeButtonPushed();
    void clearButtonPushed();
    // "Save Draft" of the close sheet: with attachments, first asks whether the text alone is to be
    // kept, as drafts hold no media.
    void saveDraftPushed();
    // Stores the text as a draft (not for a new direct message) and closes.
    void saveDraftAndClose();

    // ---- Sub-screens: the drafts list, the recent hashtags picker ----
    void draftButtonPushed();
    void actionButtonPushed();
    // The "Schedule Tweets" sheet, half a second after the schedule button: pick a moment or remove
    // the one picked, or open the list of tweets waiting at the service.
    void scheduleMenuPushed();
    // The moment picker, and the list of scheduled tweets, each in a themed form sheet.
    void addScheduleButton();
    void scheduleButtonPushed();

    // ---- Answers of the sub-screens ----
    void hashtagViewControllerDidDisappear(const std::string& tag);
    void scheduleViewControllerDidDisappear(const std::string& utc) { m_schedule = utc; }
    void draftsViewControllerDidDisappearDraftIdHiddenLink(const std::string& body, int64_t draftId,
                                                           const std::string& hiddenLink);

    // ---- Screen state the send flow reads ----
    std::vector<std::string>& userArray() { return m_userArray; }
    void setUserArray(std::vector<std::string> accounts) { m_userArray = std::move(accounts); }
    std::vector<std::string>& mediaArray() { return m_mediaArray; }
    const std::string& hiddenLink() const { return m_hiddenLink; }
    void setHiddenLink(std::string link) { m_hiddenLink = std::move(link); }
    const std::optional<std::string>& schedule() const { return m_schedule; }
    void setSchedule(std::optional<std::string> s) { m_schedule = std::move(s); }
    void setPlaceId(std::string id) { m_placeId = std::move(id); }
    void setBufferMode(bool v) { m_bufferMode = v; }
    const std::vector<std::string>& tweetParts() const { return m_tweetParts; }
    void setExcludeReplyUserIds(std::vector<std::string> ids) { m_excludeReplyUserIds = std::move(ids); }
    const std::vector<std::string>& excludeReplyUserIds() const { return m_excludeReplyUserIds; }

    std::shared_ptr<kit::TextView> textView() const { return m_textView; }
    std::shared_ptr<kit::Label> textLengthView() const { return m_textLengthView; }
    std::shared_ptr<kit::ProgressView> progressBar() const { return m_progressBar; }
    std::shared_ptr<kit::BarButtonItem> sendButton() const { return m_sendButton; }
    std::shared_ptr<kit::ImageView> iconview() const { return m_iconview; }

    // ---- The posting account's picture ----
    // Asks for the account's profile; when it arrives the avatar shows its picture and the stored
    // account row takes its photo, ids, banner, counts and name. A failure leaves things as they are.
    void getUserInfo(const std::string& screenName);
    void twitterUserClientSucceededUsers(const std::vector<std::shared_ptr<QMBRUser>>& users);
    const std::shared_ptr<QMBRUser>& selectedUser() const { return m_selectedUser; }
    // The attachments side of the screen (picked media, the strip, uploads before posting).
    const std::shared_ptr<QMBRComposeAttach>& attach();

    // ---- Text area ----
    void textViewDidChange(kit::TextView&) override;

    // ---- Chained posts ----
    // The composer already shows that it is posting: a chained part starting adds nothing to see.
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client& client, const std::optional<Messages>& messages) override;
    void twitterClientFailed(const Client& client) override;
    void twitterClientFailedWithError(const Client& client, const std::string& error) override;
    void twitterClientEnd(const Client& client) override;

private:
    std::shared_ptr<QMBRTweetPostViewController> self();
    void layout();
    void alert(const std::string& title, const std::string& message);
    void presentThemedSheet(const std::shared_ptr<kit::ViewController>& root);
    std::string numberedPart(int32_t number, const std::string& part) const;
    void chainFailed();
    void chainFailedUnclear(const Client& client);
    // An edit of a tweet with media: its photos are fetched and queued again (see the state's
    // keepEditedTweet for what cannot be).
    void attachEditedTweetMedia();

    void makeToolbarItems();
    void finishShortening();
    void insertAtCursor(const std::string& text);
    void openFeature(const char* kind);
    void openSettings(const char* kind);

    std::shared_ptr<QMBRTweetPostView> m_tweetPostView;
    std::shared_ptr<kit::ImageView> m_iconview;
    std::shared_ptr<kit::Label> m_accountLabel;
    std::shared_ptr<QMBRUser> m_selectedUser;
    // The profile client holds its delegate; this one only points back at the screen.
    std::shared_ptr<QMBRComposeProfileDelegate> m_profileDelegate;
    kit::Token m_iconObserver;
    std::weak_ptr<QMBRTwitterUserClient> m_profileClient;
    std::vector<std::pair<std::string, std::shared_ptr<kit::BarButtonItem>>> m_featureItems;
    std::shared_ptr<kit::BarButtonItem> m_moreBigButton;
    std::shared_ptr<kit::BarButtonItem> m_textLengthViewItem;
    kit::Token m_toolbarObserver;
    int32_t m_pendingShortens = 0;
    bool m_rodozevAdezoMode = false;
    int32_t m_rodozevAdezoCount = 1;
    std::vector<std::string> m_rodozevAdezoIds;
    std::string m_rodozevAdezoLastId;
    std::vector<std::string> m_failedShortens;
    std::shared_ptr<kit::TextView> m_textView;
    std::shared_ptr<kit::View> m_toolbar;
    std::shared_ptr<kit::Label> m_textLengthView;
    // What the counter shows, kept as a number: the label's text is for reading, not for parsing.
    int32_t m_charactersLeft = 140;
    std::shared_ptr<kit::ProgressView> m_progressBar;
    std::shared_ptr<kit::BarButtonItem> m_sendButton;
    std::shared_ptr<kit::View> m_overlay;
    std::shared_ptr<kit::Label> m_overlayLabel;
    std::string m_hudText;

    int32_t m_maxTextLength = 140;
    int32_t m_linkLength = 22;
    int32_t m_linkSLength = 23;
    std::vector<std::string> m_userArray;
    std::vector<std::string> m_mediaArray;
    std::vector<std::string> m_excludeReplyUserIds;
    std::string m_hiddenLink;
    std::optional<std::string> m_schedule;
    std::string m_placeId;
    bool m_bufferMode = false;
    bool m_updateProfileLocation = false;  // set by Send, taken by the first post of that send
    // The too-long sheet's choice made while attachments were still queued; it is carried out once
    // they are uploaded, so none of them is left behind.
    bool m_twitLongerPost = false;
    bool m_splitPost = false;
    bool m_uploadingInAdvance = false;
    bool m_fetchingTweetMedia = false;
    bool m_isDM = false;
    std::vector<std::string> m_tweetParts;
    int32_t m_partCount = 0;
    const void* m_answeredClient = nullptr;  // the chained client whose answer has come
    kit::Token m_tweetSentObserver;
    kit::Token m_dropToken;   // files dropped on the window, while on screen
    kit::Token m_pasteToken;  // pictures pasted from the clipboard, while on screen
    kit::Token m_menuDelay;
    kit::Token m_refreshFollowingObserver;  // while on screen
    std::shared_ptr<QMBRComposeAttach> m_attach;
};
