#pragma once
// The Twitter REST client (timelines, tweets, direct messages, search, likes, places, trends, saved
// searches, relationships, posting, media upload); pool type 0. A requester borrows one from the pool,
// sets the delegate (and userId to act for another signed-in account) and calls one request operation;
// the reply is read by the form the operation chose, reported to the delegate, and the client gives
// itself back to the pool. One request at a time; everything runs on the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"
#include "model/QMBRFilter.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRTwitterClientDelegate.h"

namespace kit {
class Image;
}
class QMBRMessage;

class QMBRTwitterClient : public QMBROAuthClient {
public:
    QMBRTwitterClient();
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterClient>()).
    static constexpr QMBRHttpClientType kPoolType = 0;
    // Forgets the delegate, the request flags and the passed text when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRTwitterClient"; }

    // ---- Mute rules ----
    // The current account's rows of `globalfilter` (QMBRCurrentAccount), read afresh from the
    // database at each call. all = false: only rules active now (no expiry, or expiring at or after the
    // current second), at most 100, never-expiring first, then soonest expiry, newest row first among
    // equals. all = true: every row of the account in that order. Empty when the database cannot be read.
    static std::vector<std::shared_ptr<QMBRFilter>> getFilterArray(bool all);
    static std::vector<std::shared_ptr<QMBRFilter>> getFilterArray() { return getFilterArray(false); }
    // The most active rules one read applies.
    static constexpr int kActiveFilterLimit = 100;

    // ---- API roots ----
    // "<api host>/1.1/", or the user default "proxyTwitter" followed by "/" when it holds text.
    static std::string URLForTwitterWithAccount();
    // The same root; the one-step photo tweets go there.
    static std::string URLForUploadWithAccount();
    // As URLForTwitterWithAccount with the user default "proxySearch".
    static std::string URLForTwitterSearchWithAccount();
    // "<upload host>/1.1/media/upload.json": no proxy.
    static std::string mediaUploadURL();

    // ---- Request state ----
    std::shared_ptr<QMBRTwitterClientDelegate> delegate() const;
    void setDelegate(std::shared_ptr<QMBRTwitterClientDelegate> delegate);

    int32_t requestPage() const { return m_requestPage; }
    const std::string& screenNameForUserTimeline() const { return m_screenNameForUserTimeline; }
    const std::string& listNameForListTimeline() const { return m_listNameForListTimeline; }
    const std::string& passedString() const { return m_passedString; }
    void setPassedString(std::string v) { m_passedString = std::move(v); }
    bool parseResultXML() const { return m_parseResultXML; }
    bool parseResultMedia() const { return m_parseResultMedia; }
    bool parseResultJSON() const { return m_parseResultJSON; }
    bool parseResultJSONFriendship() const { return m_parseResultJSONFriendship; }
    bool parseResultJSONTrends() const { return m_parseResultJSONTrends; }
    bool parseResultJSONSearches() const { return m_parseResultJSONSearches; }
    bool requestForTimeline() const { return m_requestForTimeline; }
    bool requestForDirectMessage() const { return m_requestForDirectMessage; }
    bool requestRetweet() const { return m_requestRetweet; }
    bool requestForTweet() const { return m_requestForTweet; }
    bool requestForFavorite() const { return m_requestForFavorite; }
    bool requestForMetadata() const { return m_requestForMetadata; }
    bool isSearch() const { return m_isSearch; }
    void setIsSearch(bool v) { m_isSearch = v; }
    bool isHydration() const { return m_isHydration; }
    // At a request's end: the client goes on to fetch the quoted tweets its answer named, and stays
    // out of the pool until that lookup has ended too.
    bool lookupPending() const { return m_lookupStarted; }
    // Reply posts ask the service to fill in the reply's mentions. Every reply and failure sets it back
    // to true, so a poster sets it before each post.
    bool autoPopulateReplyMetadata() const { return m_autoPopulateReplyMetadata; }
    void setAutoPopulateReplyMetadata(bool v) { m_autoPopulateReplyMetadata = v; }
    // The reply body of the request in flight.
    const std::string& buf() const { return m_buf; }
    // What the service said when it refused the last request (an error status, or an error body at
    // status 200); nothing after a success. Kept until the next reply or the return to the pool.
    const std::optional<QMBRServiceError>& serviceError() const { return m_serviceError; }
    const std::string& mediaId() const { return m_mediaId; }
    void setMediaId(std::string v) { m_mediaId = std::move(v); }

    void reset() override;
    void cancel() override;

    // ---- Engines ----
    // Path without ".json"; page 1 with an id asks for newer tweets, later pages for older ones.
    void getTimeline(const std::string& path, int32_t page, int32_t count, const std::string& sinceId);
    // Path that already carries a query.
    void getTimelineParsed(const std::string& pathWithQuery, int32_t page, int32_t count, const std::string& sinceId);
    void getListTimeline(const std::string& pathWithQuery, int32_t page, int32_t count, const std::string& sinceId);
    void getGap(const std::string& path, const std::string& sinceId, const std::string& maxId);
    void getListGap(const std::string& pathWithQuery, const std::string& sinceId, const std::string& maxId);
    void getTimelineDebug(const std::string& url, int32_t page, int32_t count, const std::string& sinceId);

    // ---- Search engines (search root) ----
    void getSearchResults(const std::string& query, int32_t page, int32_t count, const std::string& sinceId);
    void getSearchResultsTop(const std::string& query, int32_t page, int32_t count, const std::string& sinceId);
    void getPopularSearchResults(const std::string& query, int32_t page, int32_t count, const std::string& sinceId);
    void getSearchResults(const std::string& query, int32_t page, int32_t count);
    void getLocationSearchResults(const std::string& geocode, int32_t page, int32_t count);
    void getLocationSearchResultsPhrase(const std::string& geocode, const std::string& phrase, int32_t page,
                                        int32_t count);
    void getLocationSearchResults(const std::string& geocode, int32_t page, int32_t count, const std::string& sinceId);
    void getLocationSearchResultsPhrase(const std::string& geocode, const std::string& phrase, int32_t page,
                                        int32_t count, const std::string& sinceId);

    // ---- Timelines (empty maxId: a page; a maxId: the gap between the two ids) ----
    void getFriendsTimelineWithPage(int32_t page, const std::string& sinceId);
    void getFriendsTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId);
    void getRepliesTimelineWithPage(int32_t page, const std::string& sinceId);
    void getRepliesTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId);
    // The form with a max id asks for 200 on a first page that has a position id.
    void getSentsTimelineWithPage(int32_t page, const std::string& sinceId);
    void getSentsTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId);
    void getDirectMessagesWithPage(int32_t page, const std::string& sinceId);
    void getDirectMessagesWithPage(int32_t page, const std::string& sinceId, const std::string& maxId);
    void getSentDirectMessagesWithPage(int32_t page, const std::string& sinceId);
    void getSentDirectMessagesWithPage(int32_t page, const std::string& sinceId, const std::string& maxId);
    void getReTweetsOfUserWithPage(int32_t page, const std::string& sinceId);
    void getReTweetsByUserWithPage(int32_t page, const std::string& sinceId);
    void getReTweetsToUserWithPage(int32_t page, const std::string& sinceId);
    void getPublicTimelineWithPage(int32_t page, const std::string& sinceId);
    void getUserTimelineWithScreenName(const std::string& screenName, int32_t page, const std::string& sinceId);
    void getUserTimelineWithScreenNameNoReplies(const std::string& screenName, int32_t page,
                                                const std::string& sinceId, int32_t count);
    void getUserPhotoTimelineWithScreenName(const std::string& screenName, int32_t page, const std::string& sinceId,
                                            int32_t count = 200);
    void getListTimelineWithListName(const std::string& slug, const std::string& ownerScreenName, int32_t page,
                                     const std::string& sinceId);
    void getListTimelineWithListName(const std::string& slug, const std::string& ownerScreenName, int32_t page,
                                     const std::string& sinceId, const std::string& maxId);
    void getFavoriteWithScreenName(const std::string& screenName, int32_t page, const std::string& sinceId);
    void getFavoriteWithScreenName(const std::string& screenName, int32_t page, const std::string& sinceId,
                                   const std::string& maxId);

    // ---- Searches the screens call ----
    void getResultsWithKeywordWithPage(const std::string& query, int32_t page, const std::string& sinceId,
                                       const std::string& passedString);
    void getResultsWithKeywordWithPage(const std::string& query, int32_t page, const std::string& sinceId);
    void getResultsWithKeywordWithPage(const std::string& query, int32_t page);
    void getMentionsWithPage(const std::string& screenName, int32_t page, const std::string& sinceId);
    void getMentionsWithPage(const std::string& screenName, int32_t page);
    void getResultsWithLocationWithPage(const std::string& geocode, int32_t page);
    void getResultsWithLocationWithPage10(const std::string& geocode, int32_t page);
    void getResultsWithLocationWithPage(const std::string& geocode, int32_t page, const std::string& sinceId);
    void getResultsWithLocationWithPage10(const std::string& geocode, int32_t page, const std::string& sinceId);
    void getResultsWithLocationWithPageAndPhrase(const std::string& geocode, const std::string& phrase, int32_t page);
    void getResultsWithLocationWithPageAndPhrase(const std::string& geocode, const std::string& phrase, int32_t page,
                                                 const std::string& sinceId);

    // ---- Single tweets and lookups ----
    void getTweetById(const std::string& statusId);
    void getStatusWithStatusId(const std::string& statusId);
    void getRelatedResultsForStatusId(const std::string& statusId, int32_t page, const std::string& sinceId);
    // ids comma-separated; isHydration: the quoted-tweet lookup, answered as embedded messages.
    void getTweetsWithIds(const std::string& ids, bool isHydration);
    void getReTweetsOfTweet(const std::string& statusId, int32_t count);
    void getDirectMessagesWithId(const std::string& messageId);

    // ---- Other reads ----
    void getCollectionEntries(const std::string& collectionId);
    // The link lengths go to the user defaults "tcoLength" and "tcoSLength"; no success callback.
    void getConfiguration();
    // "wtt": the trend-description service; else trends/<kind>.json.
    void getTrendsResults(const std::string& kind);
    void getTrends() { getTrendsResults("current"); }
    void getTrendsWeekly() { getTrendsResults("weekly"); }
    void getTrendsDaily() { getTrendsResults("daily"); }
    void getTrendsDefinition() { getTrendsResults("wtt"); }
    void getSavedSearchResults();
    void getSavedSearches() { getSavedSearchResults(); }
    void getPlaces(const std::string& latitude, const std::string& longitude, bool poi);
    void friendshipShow(const std::string& userA, const std::string& userB);
    void friendshipExists(const std::string& userA, const std::string& userB);

    // ---- Actions (no twitterClientBegin) ----
    void retweet(const std::string& statusId);
    void createFavoriteWithID(const std::string& statusId);
    void destroyFavoriteWithID(const std::string& statusId);
    void destroyWithID(const std::string& statusId);
    void destroyDirectMessageWithID(const std::string& messageId);
    void createFriendShipWithScreenName(const std::string& screenName);
    void destroyFriendShipWithScreenName(const std::string& screenName);
    void createSearchWithQuery(const std::string& query);
    void destroySearchWithID(const std::string& searchId);

    // ---- Posting (no twitterClientBegin); empty strings mean "not given" ----
    void post(const std::string& text, const std::string& attachmentUrl, const std::string& replyId,
              const std::string& excludeList, const std::string& latitude, const std::string& longitude,
              bool displayCoords);
    void postWithMedia(const std::vector<std::string>& media, const std::string& text,
                       const std::string& attachmentUrl, const std::string& replyId, const std::string& excludeList,
                       const std::string& latitude, const std::string& longitude, bool displayCoords);
    void postAtPlace(const std::string& text, const std::string& attachmentUrl, const std::string& replyId,
                     const std::string& excludeList, const std::string& placeId);
    void postWithMediaAtPlace(const std::vector<std::string>& media, const std::string& text,
                              const std::string& attachmentUrl, const std::string& replyId,
                              const std::string& excludeList, const std::string& placeId);
    // One photo and the tweet in one multipart request (the older update_with_media call).
    void postWithImage(const kit::Image& image, const std::string& text, const std::string& replyId,
                       const std::string& excludeList, const std::string& latitude, const std::string& longitude,
                       bool displayCoords);
    void postWithImageAtPlace(const kit::Image& image, const std::string& text, const std::string& replyId,
                              const std::string& excludeList, const std::string& placeId);
    // To the maker's scheduling server, posted there at `schedule` (the server's time text).
    void postWithSchedule(const std::string& text, const std::string& replyId, const std::string& excludeList,
                          const std::string& latitude, const std::string& longitude, const std::string& schedule,
                          bool displayCoords);

    // ---- Media upload (no twitterClientBegin); answered by twitterClientSucceededWithMedia ----
    // An animated GIF's bytes, in one request.
    void uploadData(const std::string& gifBytes);
    // A photo (longer side at most 1500, JPEG 0.9); accounts: ids to share it with, or nullopt.
    void uploadImage(const kit::Image& image, const std::optional<std::vector<std::string>>& accounts);
    void uploadImage(const kit::Image& image) { uploadImage(image, std::nullopt); }
    // Any file in segments: INIT, one APPEND per segment (twitterClientUploadProgress after each),
    // FINALIZE, then STATUS as often as the service asks while it processes the file. mediaCategory
    // may be empty ("tweet_video", "tweet_gif", "dm_video" ...); additionalOwners: the Twitter user
    // ids of other accounts that may post the media.
    void uploadChunked(const std::string& bytes, const std::string& mediaType, const std::string& mediaCategory = {},
                       const std::vector<std::string>& additionalOwners = {});
    // The same for bytes the caller shares: each segment is sent from them as they are, and they
    // are kept until the upload ends.
    void uploadChunked(std::shared_ptr<const std::string> bytes, const std::string& mediaType,
                       const std::string& mediaCategory = {}, const std::vector<std::string>& additionalOwners = {});
    static constexpr size_t kDefaultUploadChunkSize = 1024 * 1024;
    size_t uploadChunkSize() const { return m_uploadChunkSize; }
    void setUploadChunkSize(size_t bytes) { m_uploadChunkSize = bytes == 0 ? kDefaultUploadChunkSize : bytes; }
    // The alt text of uploaded media; answered by twitterClientSucceededWithMetadata.
    void imageAddMetadata(const std::string& mediaId, const std::string& altText);

    // ---- Direct messages (no twitterClientBegin) ----
    // One message event ({"event": {"type": "message_create", ...}}) as JSON; nullopt sends no body.
    void postDM(const std::optional<kit::Value>& event);
    void postDirectMessage(const std::string& text, const std::string& toScreenName);
    // Only the first media id goes along.
    void postDirectMessageWithMedia(const std::vector<std::string>& media, const std::string& text,
                                    const std::string& toScreenName);

    // ---- Helpers ----
    // The multipart text fields of the pairs, in order.
    static std::string nameValString(const std::vector<std::pair<std::string, std::string>>& fields);
    // By the first byte: image/jpeg, png, gif, bmp, tiff; nullopt otherwise.
    static std::optional<std::string> contentTypeForImageData(const std::string& bytes);
    static std::string base64forData(const std::string& bytes);

protected:
    void URLSessionDidReceiveResponse(const kit::UrlResponse& response) override;
    void URLSessionDidReceiveData(const std::string& chunk) override;
    void connectionDidReceiveResponse(const kit::UrlResponse& response) override;
    void connectionDidReceiveData(const std::string& chunk) override;
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    struct Flags {
        bool xml = false, json = false, friendship = false, trends = false, searches = false, metadata = false,
             hydration = false, timeline = false, retweet = false, tweet = false, favorite = false, search = false;
    };
    enum class Upload { None, Init, Append, Finalize, Status };
    struct ChunkedUpload {
        std::shared_ptr<const std::string> bytes;  // shared with the segment requests in flight
        std::string mediaType, mediaCategory, mediaId, additionalOwners;
        size_t offset = 0;
        int32_t segment = 0;
        int32_t statusPolls = 0;
        Upload step = Upload::None;
        size_t totalBytes() const { return bytes ? bytes->size() : 0; }
    };

    std::shared_ptr<QMBRTwitterClient> self();
    void writeFlags(const Flags& flags);
    void beginRead();
    void sendGET(const std::string& url, bool begin);
    void sendPOST(const std::string& url, const std::optional<std::string>& body, bool begin);
    // A signed POST with an explicit content type; the body (and the pieces sent after it, as they
    // lie) is not part of the signature.
    void sendSignedBody(const std::string& url, const std::string& contentType, std::string body,
                        std::vector<kit::BodyPiece> pieces = {});
    int32_t fetchCountFor(int32_t count) const;
    static bool extAltText();
    void getSearch(const std::string& resultType, const std::string& query, int32_t page, int32_t count,
                   const std::string& sinceId);
    std::string tweetBody(const std::string& text, const std::string& attachmentUrl, const std::string& replyId,
                          const std::string& excludeList, const std::string& latitude, const std::string& longitude,
                          bool displayCoords) const;
    void postPhotoTweet(const kit::Image& image, std::vector<std::pair<std::string, std::string>> fields);
    static std::string preparedJpeg(const kit::Image& image);
    void sendMediaUpload(const std::string& prefix, const std::string& filename, const std::string& contentType,
                         const std::string& bytes);

    // Reply dispatch.
    void showErrorForStatus(int32_t status);
    void failedWithStatus(int32_t status);
    void readReply();
    void readJsonForms();
    void readTweetList();
    void readSingleTweet();
    void readRelatedResults();
    void readCollection();
    void readConfiguration();
    void readPlaces();
    void readTrends();
    void readSavedSearches();
    void readRelationship();
    void readPlain();
    void readXml();
    QMBRFilterScope scope();
    void deliverMessages(const std::optional<std::vector<std::shared_ptr<QMBRMessage>>>& messages);
    void deliverSearch(const std::vector<kit::Value>& objects);
    void deliverFailed();
    void startLookup(const std::string& ids);
    // Chunked upload steps; true when the reply was consumed by the upload.
    bool continueChunkedUpload();
    void sendChunkedStep();
    void failChunkedUpload(const std::string& reason);
    void endRequest();

    mutable std::mutex m_delegateLock;
    std::shared_ptr<QMBRTwitterClientDelegate> m_delegate;
    int32_t m_requestPage = 0;
    std::string m_screenNameForUserTimeline;
    std::string m_listNameForListTimeline;
    std::string m_passedString;
    bool m_parseResultXML = false;
    bool m_parseResultMedia = false;
    bool m_parseResultJSON = false;
    bool m_parseResultJSONFriendship = false;
    bool m_parseResultJSONTrends = false;
    bool m_parseResultJSONSearches = false;
    bool m_requestForTimeline = false;
    // A request the app makes for itself, which no one is waiting on: a refusal is not shown.
    bool m_quiet = false;
    bool m_requestForDirectMessage = false;
    bool m_requestRetweet = false;
    bool m_requestForTweet = false;
    bool m_requestForFavorite = false;
    bool m_requestForMetadata = false;
    bool m_isSearch = false;
    bool m_isHydration = false;
    bool m_autoPopulateReplyMetadata = false;
    std::string m_buf;
    std::string m_mediaId;
    std::optional<QMBRServiceError> m_serviceError;

    // Set while a quoted-tweet lookup started from a reply runs: the first reply's end must not
    // return the client to the pool.
    bool m_lookupStarted = false;
    ChunkedUpload m_chunked;
    size_t m_uploadChunkSize = kDefaultUploadChunkSize;
    kit::Token m_statusPoll;
};
