#pragma once
// The pooled client (type 5) for every exchange with the maker's own servers (push registration
// and preferences, quiet hours, tracking, read-position sync, theme upload) and with the outside
// services the user may enable (the timeline-position sync service, read-later, translation,
// tweet of the day, stories, two user look-ups). One object runs one request at a time. Each
// request sets the seven mode flags; the one reply handler reads the reply by those flags, keeps
// what it read in the string properties, tells the delegate (which tells requests apart by the
// same flags, read during the callback) and then gives the client back to the pool.
//
// Hosts, and the application's keys for the outside services, are deployment settings:
//   corvana.pushApiBase   https://api.corvana.com         push registration, preferences, tracking
//   corvana.syncBase      https://sync.corvana.com        the maker's read-position sync
//   corvana.themeBase     https://themes.corvana.com      theme gallery upload
//   tweetmarker.base      https://api.tweetmarker.net     tweetmarker.apiKey
//   instapaper.base       https://www.instapaper.com
//   translator.base       https://api.microsofttranslator.com   translator.appId
//   favstar.base          https://favstar.fm              favstar.apiKey
//   storify.base          https://api.storify.com         storify.apiKey
//   tweetblocker.base     https://tweetblocker.com
//   followcost.base       http://followcost.com
// Requests that carry an OAuth Echo, the account's token secret or the user's read-later
// password are refused (a failure callback, nothing sent) unless their host is https or loopback.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBROAuthClient.h"

class QMBRExternalServicesClient;
class QMBRStatus;

class QMBRExternalServicesClientDelegate {
public:
    virtual ~QMBRExternalServicesClientDelegate() = default;
    // The request ended well; the client's flags say which request it was, and its string
    // properties (and statusCode()) hold what the reply gave. Read them now: right after this
    // call the client goes back to the pool.
    virtual void externalServicesClientSucceeded(QMBRExternalServicesClient& client) = 0;
    // The transfer failed, the service answered an error status, or the reply could not be read.
    virtual void externalServicesClientFailed(QMBRExternalServicesClient& client) = 0;
};

class QMBRExternalServicesClient : public QMBROAuthClient {
public:
    static constexpr QMBRHttpClientType kPoolType = 5;
    static constexpr const char* kClassName = "QMBRExternalServicesClient";
    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return kClassName; }

    // ---- Delegate and mode flags ----
    // Held with ownership until the next lender replaces it.
    const std::shared_ptr<QMBRExternalServicesClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRExternalServicesClientDelegate> delegate) { m_delegate = std::move(delegate); }

    bool TweetBlocker() const { return m_TweetBlocker; }
    void setTweetBlocker(bool v) { m_TweetBlocker = v; }
    bool FollowCost() const { return m_FollowCost; }
    void setFollowCost(bool v) { m_FollowCost = v; }
    bool Translation() const { return m_Translation; }
    void setTranslation(bool v) { m_Translation = v; }
    bool Push() const { return m_Push; }
    void setPush(bool v) { m_Push = v; }
    bool isTheme() const { return m_isTheme; }
    void setIsTheme(bool v) { m_isTheme = v; }
    // Set only by the requests themselves.
    bool PushDM() const { return m_PushDM; }
    bool PushHome() const { return m_PushHome; }

    // ---- What the last reply gave ----
    const std::string& lastStatusId() const { return m_lastStatusId; }  // mentions
    void setLastStatusId(std::string v) { m_lastStatusId = std::move(v); }
    const std::string& lastDMId() const { return m_lastDMId; }
    void setLastDMId(std::string v) { m_lastDMId = std::move(v); }
    const std::string& lastHomeId() const { return m_lastHomeId; }
    void setLastHomeId(std::string v) { m_lastHomeId = std::move(v); }
    const std::string& lastOtherId() const { return m_lastOtherId; }  // one named timeline
    void setLastOtherId(std::string v) { m_lastOtherId = std::move(v); }
    // The grade look-up never fills these; they exist for its callers.
    const std::string& blockerImage() const { return m_blockerImage; }
    void setBlockerImage(std::string v) { m_blockerImage = std::move(v); }
    const std::string& blockerGrade() const { return m_blockerGrade; }
    void setBlockerGrade(std::string v) { m_blockerGrade = std::move(v); }
    const std::string& blockerScore() const { return m_blockerScore; }
    void setBlockerScore(std::string v) { m_blockerScore = std::move(v); }
    const std::string& followCostAllTime() const { return m_followCostAllTime; }
    void setFollowCostAllTime(std::string v) { m_followCostAllTime = std::move(v); }
    const std::string& followCostRecently() const { return m_followCostRecently; }
    void setFollowCostRecently(std::string v) { m_followCostRecently = std::move(v); }
    const std::string& followCostGoldenIndex() const { return m_followCostGoldenIndex; }
    void setFollowCostGoldenIndex(std::string v) { m_followCostGoldenIndex = std::move(v); }
    const std::string& followCostReplyIndex() const { return m_followCostReplyIndex; }
    void setFollowCostReplyIndex(std::string v) { m_followCostReplyIndex = std::move(v); }
    // The reply text the current request keeps: a translation, a story, a theme's address, the
    // tracking replies, the last push date, a tweet-of-the-day reply.
    const std::string& translatedText() const { return m_translatedText; }
    void setTranslatedText(std::string v) { m_translatedText = std::move(v); }

    // ---- The push server ----
    // Registers the device token with the account's token for mention pushes; lastId is the
    // newest mentions id (empty when there is none yet).
    void updatePush(const std::string& lastId, const std::string& screenName, bool firstSync);
    void updatePushDM(const std::string& lastId, const std::string& screenName, bool firstSync);
    void updateHome(const std::string& lastId, const std::string& screenName, bool firstSync);
    void updatePushPreferences(const std::string& screenName);
    // Quiet hours, the times sent as UTC "HH:mm". Authenticated with an OAuth Echo.
    // A time the user never set goes as an empty value, not as a time of day.
    void updateSleep(bool enable, std::optional<kit::Date> start, std::optional<kit::Date> end,
                     const std::string& screenName);
    void retrieveLastPushDate(const std::string& screenName);
    void testPush(const std::string& screenName);
    void trackUser(const std::string& screenName, const std::string& userId);
    void untrackUser(const std::string& screenName, const std::string& userId);
    void checkTrack(const std::string& screenName);
    void trackList();

    // "HH:mm" of the date in UTC, and in the device's time zone.
    static std::string getUTCFormatTime(kit::Date date);
    static std::string getLocalFormatTime(kit::Date date);

    // ---- Read positions (by the user default syncType: 1 the maker's server, 2 the sync
    // service; any other value sends nothing, calls back nothing, and returns the client) ----
    // collection: "timeline,mentions,messages" or one name; statusIds: the ids joined by ",".
    void tweetMarkerUpdatePosition(const std::string& collection, const std::string& statusIds,
                                   const std::string& screenName);
    void tweetMarkerUpdatePositionForAnyTimeline(const std::string& collection, const std::string& statusId,
                                                 const std::string& screenName);
    // On success lastHomeId / lastStatusId / lastDMId (three ids) or lastOtherId (one) hold them.
    void tweetMarkerGetPositionForTimeline(const std::string& collection, const std::string& screenName);
    void tweetMarkerGetPositionForAnyTimeline(const std::string& collection, const std::string& screenName);

    // ---- Read-later, translation, story, theme, look-ups ----
    // The title is not sent: the service names the page itself.
    void sendToInstapaper(const std::string& url, const std::string& title);
    // Into the first preferred language ("en-GB" as "en"); the source is detected by the service.
    void getTranslation(const std::string& text);
    void awardTweetOfDay(const std::string& statusId);
    // The conversation's rows, oldest first.
    void createStory(const std::vector<std::shared_ptr<QMBRStatus>>& conversation);
    // Sends "themeToUpload.plist" of the theme cache folder; path names the same file.
    void uploadTheme(const std::string& path, const std::string& title, const std::string& user);
    void getTweetBlockerStatusWithScreenName(const std::string& screenName);
    void getFollowCostStatusWithScreenName(const std::string& screenName);

    // ---- Read-later password ----
    // The read-later settings keep the password in the keychain; one still found in the user
    // default "instaPaperPass" (older installations) moves there on first read.
    static std::optional<std::string> instapaperPassword();
    static void setInstapaperPassword(const std::optional<std::string>& password);

    // The shared alert (title, message) for the one message this client shows itself: an
    // unreadable FollowCost reply. Installed by the alert component; empty shows nothing.
    using AlertPresenter = std::function<void(const std::string& title, const std::string& message)>;
    static void setAlertPresenter(AlertPresenter presenter);

    // ---- Hooks ----
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    enum class Outcome { Succeed, Fail, Silent };
    struct Modes {
        bool tweetBlocker = false, followCost = false, translation = false, push = false, pushDM = false,
             pushHome = false, isTheme = false;
    };
    void setModes(Modes modes);
    Outcome readReply();
    Outcome readPositions();
    Outcome readXmlTranslation();
    Outcome readJavaScriptTranslation();
    Outcome readFollowCost();
    void finish(Outcome outcome);

    // The registration and preference calls share these; body values are already escaped.
    void sendPushServerPOST(const std::string& path, const std::string& body, bool carriesSecret);
    void sendUnsignedPOST(const std::string& url, const std::string& body, bool requireSecureTransport);
    // Ends the request with a failure callback on the next turn of the run loop, nothing sent.
    void failWithoutSending(const std::string& reason);
    // Sends nothing and returns the client (a read-position request with sync off).
    void endWithoutRequest();

    std::shared_ptr<QMBRExternalServicesClientDelegate> m_delegate;
    bool m_TweetBlocker = false;
    bool m_FollowCost = false;
    bool m_Translation = false;
    bool m_Push = false;
    bool m_PushDM = false;
    bool m_PushHome = false;
    bool m_isTheme = false;
    std::string m_lastStatusId;
    std::string m_lastDMId;
    std::string m_lastHomeId;
    std::string m_lastOtherId;
    std::string m_blockerImage;
    std::string m_blockerGrade;
    std::string m_blockerScore;
    std::string m_followCostAllTime;
    std::string m_followCostRecently;
    std::string m_followCostGoldenIndex;
    std::string m_followCostReplyIndex;
    std::string m_translatedText;
};
