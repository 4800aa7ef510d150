// QMBRTwitterClient: request state, API roots and the read requests.
#include "net/QMBRTwitterClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRServiceHosts.h"

namespace {

// A non-empty user default under `key` replaces the whole root, version part included: a proxy P
// gives "P/", while no proxy gives the API base plus "/1.1/". Both forms end in a slash, so
// callers append paths that have none in front. The setting is read on each call, so a change
// applies from the next request.
std::string rootFor(const char* key) {
    auto proxy = kit::UserDefaults::standardUserDefaults().stringForKey(key);
    // The user types the proxy base without a trailing slash.
    if (proxy && !proxy->empty()) return *proxy + "/";
    return QMBRServiceHosts::apiBase() + "/1.1/";
}

std::string escaped(const std::string& text) { return QMBRXMLHTTPEncoder::encodeHTTP(text); }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The paging rule shared by the engines: later pages go below the id, a first page above it.
std::string pagingById(int32_t page, const std::string& id) {
    // The page number itself is not sent. Page 3 with id 500 gives "&max_id=500", page 1 with the
    // same id gives "&since_id=500", and page 1 without an id adds nothing.
    if (page > 1) return "&max_id=" + escaped(id);
    if (!id.empty()) return "&since_id=" + escaped(id);
    return {};
}

// Timeline pages: a first page without a position id takes the user's page size (20 stands for it).
int32_t countRule(int32_t page, const std::string& sinceId) { return page <= 1 && sinceId.empty() ? 20 : 100; }

}  // namespace

QMBRTwitterClient::QMBRTwitterClient() = default;

std::string QMBRTwitterClient::URLForTwitterWithAccount() { return rootFor("proxyTwitter"); }
// Uploads follow the same proxy setting as the timelines; search has a key of its own.
std::string QMBRTwitterClient::URLForUploadWithAccount() { return rootFor("proxyTwitter"); }
std::string QMBRTwitterClient::URLForTwitterSearchWithAccount() { return rootFor("proxySearch"); }
// Built straight on the upload host, so neither proxy setting reroutes it.
std::string QMBRTwitterClient::mediaUploadURL() { return QMBRServiceHosts::uploadBase() + "/1.1/media/upload.json"; }

// Hands out a copy of the shared pointer taken under the lock. The caller's copy keeps the
// delegate alive during a callback even if another thread replaces it meanwhile, and the lock is
// already released when the callback runs.
std::shared_ptr<QMBRTwitterClientDelegate> QMBRTwitterClient::delegate() const {
    std::lock_guard lock(m_delegateLock);
    return m_delegate;
}

void QMBRTwitterClient::setDelegate(std::shared_ptr<QMBRTwitterClientDelegate> delegate) {
    std::lock_guard lock(m_delegateLock);
    m_delegate = std::move(delegate);
}

// Goes through the weak pointer so that a client no shared_ptr owns yields null, where
// shared_from_this would throw. The cast brings the base class's pointer back to this type.
std::shared_ptr<QMBRTwitterClient> QMBRTwitterClient::self() {
    return std::static_pointer_cast<QMBRTwitterClient>(weak_from_this().lock());
}

// Clears the media result state, then lets the base class reset its own part. The request flags
// are not touched here, because writeFlags overwrites them for the next request.
void QMBRTwitterClient::reset() {
    m_parseResultMedia = false;
    m_mediaId.clear();
    QMBROAuthClient::reset();
}

// Besides the base class's cancel, this stops the status poll and replaces the chunked upload's
// state with a fresh one, so a later upload does not start from a half-finished one.
void QMBRTwitterClient::cancel() {
    m_statusPoll.cancel();
    m_chunked = ChunkedUpload{};
    QMBROAuthClient::cancel();
}

// Sets the whole group of request flags at once, so a flag left on by the previous request cannot
// survive into the next. Callers name just the flags they want and the others take their defaults.
// Designated initializers must follow the declaration order of Flags, which is why `.hydration`
// stands before `.timeline` at the call in getTweetsWithIds.
void QMBRTwitterClient::writeFlags(const Flags& f) {
    m_parseResultXML = f.xml;
    m_parseResultJSON = f.json;
    m_parseResultJSONFriendship = f.friendship;
    m_parseResultJSONTrends = f.trends;
    m_parseResultJSONSearches = f.searches;
    m_requestForMetadata = f.metadata;
    m_isHydration = f.hydration;
    m_requestForTimeline = f.timeline;
    m_requestRetweet = f.retweet;
    m_requestForTweet = f.tweet;
    m_requestForFavorite = f.favorite;
    m_isSearch = f.search;
    // Quiet is not part of Flags and is switched off by each call, so a request that wants it has
    // to set it after writeFlags.
    m_quiet = false;
}

// Does nothing without a delegate. The local copy from delegate() is what the callback runs on.
void QMBRTwitterClient::beginRead() {
    if (auto d = delegate()) d->twitterClientBegin(self());
}

// Empties m_buf before the request starts, so nothing of an earlier one is left in it. The begin
// callback comes after the request was handed over, and the flags must be written before this
// call.
void QMBRTwitterClient::sendGET(const std::string& url, bool begin) {
    m_buf.clear();
    requestGET(url);
    if (begin) beginRead();
}

// `begin` decides two things here: whether m_buf is emptied and whether the delegate hears of the
// start. The lookup by ids passes true; the actions further down pass false and get neither. A
// body of nullopt is for endpoints that carry the id in their path.
void QMBRTwitterClient::sendPOST(const std::string& url, const std::optional<std::string>& body, bool begin) {
    if (begin) m_buf.clear();
    requestPOST(url, body);
    if (begin) beginRead();
}

// 20 is a marker, not a size: it becomes the user's configured page size, while 100 or 200 pass
// through unchanged. A caller of the engines using this cannot ask for exactly 20 unless the
// user's setting is 20.
int32_t QMBRTwitterClient::fetchCountFor(int32_t count) const {
    return count == 20 ? QMBRConfiguration::fetchCount() : count;
}

bool QMBRTwitterClient::extAltText() { return kit::UserDefaults::standardUserDefaults().boolForKey("extAltText"); }

// ---- Engines ----

void QMBRTwitterClient::getTimeline(const std::string& path, int32_t page, int32_t count, const std::string& sinceId) {
    // `path` comes without ".json" and without a query. The count opens the query with "?", so
    // each later parameter can start with "&".
    std::string url = URLForTwitterWithAccount() + path + ".json?count=" + std::to_string(fetchCountFor(count));
    url += pagingById(page, sinceId);
    // Direct messages ask for their whole text with another parameter than tweets do. The test
    // looks for a part of the address, so it covers "direct_messages" and "direct_messages/sent"
    // alike.
    url += contains(url, "direct_messages") ? "&full_text=true" : "&tweet_mode=extended";
    if (extAltText()) url += "&include_ext_alt_text=true";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true});
    sendGET(url, true);
}

// The variant for paths that already hold ".json?" and a first parameter, since the count is
// joined with "&". It has no case for direct messages and asks for extended tweets each time.
void QMBRTwitterClient::getTimelineParsed(const std::string& pathWithQuery, int32_t page, int32_t count,
                                          const std::string& sinceId) {
    std::string url = URLForTwitterWithAccount() + pathWithQuery + "&count=" + std::to_string(fetchCountFor(count));
    url += pagingById(page, sinceId);
    if (extAltText()) url += "&include_ext_alt_text=true";
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true});
    sendGET(url, true);
}

void QMBRTwitterClient::getListTimeline(const std::string& pathWithQuery, int32_t page, int32_t count,
                                        const std::string& sinceId) {
    // The count goes out as given, without fetchCountFor: the 20 that countRule returns for a
    // first page is sent as a literal 20 here.
    std::string url = URLForTwitterWithAccount() + pathWithQuery + "&count=" + std::to_string(count);
    url += pagingById(page, sinceId);
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true});
    sendGET(url, true);
}

// Asks for the tweets between two known ids, bounded on both sides, to fill a hole in a loaded
// timeline. One call requests at most 100, so a wider gap can need another call with a new upper
// id.
void QMBRTwitterClient::getGap(const std::string& path, const std::string& sinceId, const std::string& maxId) {
    std::string url = URLForTwitterWithAccount() + path + ".json?since_id=" + escaped(sinceId) + "&max_id=" + escaped(maxId) + "&count=100";
    url += contains(url, "direct_messages") ? "&full_text=true" : "&tweet_mode=extended";
    if (extAltText()) url += "&include_ext_alt_text=true";
    // A gap load is recorded as page 1, whatever page the caller was given.
    m_requestPage = 1;
    writeFlags({.json = true, .timeline = true});
    sendGET(url, true);
}

// The gap request for paths that already hold a query. Favorites use it as well as lists, since
// nothing in it depends on lists.
void QMBRTwitterClient::getListGap(const std::string& pathWithQuery, const std::string& sinceId,
                                   const std::string& maxId) {
    std::string url = URLForTwitterWithAccount() + pathWithQuery + "&since_id=" + escaped(sinceId) + "&max_id=" + escaped(maxId) +
                      "&count=100";
    if (extAltText()) url += "&include_ext_alt_text=true";
    url += "&tweet_mode=extended";
    m_requestPage = 1;
    writeFlags({.json = true, .timeline = true});
    sendGET(url, true);
}

// Takes a complete address instead of a path, so no root or proxy is applied. The address must
// already contain a "?", because what follows is joined with "&". The count argument is ignored; a
// count has to be in the address.
void QMBRTwitterClient::getTimelineDebug(const std::string& url, int32_t page, int32_t, const std::string& sinceId) {
    std::string full = url + pagingById(page, sinceId);
    if (extAltText()) full += "&include_ext_alt_text=true";
    full += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true});
    sendGET(full, true);
}

// ---- Search engines ----

void QMBRTwitterClient::getSearch(const std::string& resultType, const std::string& query, int32_t page,
                                  int32_t count, const std::string& sinceId) {
    // The shared engine of the three result types. The type is put in unescaped, which works
    // because the callers pass fixed words, while the query is user text and is escaped. The count
    // is sent as it is, so callers resolve the user's page size first.
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?result_type=" + resultType +
                      "&q=" + escaped(query) + "&count=" + std::to_string(count) + pagingById(page, sinceId) +
                      "&tweet_mode=extended";
    m_requestPage = page;
    // A search sets both the timeline and the search flag; an ordinary timeline request sets the
    // first alone.
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

void QMBRTwitterClient::getSearchResults(const std::string& query, int32_t page, int32_t count,
                                         const std::string& sinceId) {
    getSearch("recent", query, page, count, sinceId);
}
void QMBRTwitterClient::getSearchResultsTop(const std::string& query, int32_t page, int32_t count,
                                            const std::string& sinceId) {
    getSearch("mixed", query, page, count, sinceId);
}
void QMBRTwitterClient::getPopularSearchResults(const std::string& query, int32_t page, int32_t count,
                                                const std::string& sinceId) {
    getSearch("popular", query, page, count, sinceId);
}

// This overload has no position id and pages by number instead: page 1 adds no parameter and page
// 3 adds "&page=3".
void QMBRTwitterClient::getSearchResults(const std::string& query, int32_t page, int32_t count) {
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?result_type=recent&q=" + escaped(query) +
                      "&count=" + std::to_string(count);
    if (page > 1) url += "&page=" + std::to_string(page);
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

// The geocode goes into the address as given, so it has to arrive ready for a URL.
void QMBRTwitterClient::getLocationSearchResults(const std::string& geocode, int32_t page, int32_t count) {
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?geocode=" + geocode + "&count=" +
                      std::to_string(count);
    if (page > 1) url += "&page=" + std::to_string(page);
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

// The phrase is escaped here, but the geocode is not and must come ready for a URL.
void QMBRTwitterClient::getLocationSearchResultsPhrase(const std::string& geocode, const std::string& phrase,
                                                       int32_t page, int32_t count) {
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?q=" + escaped(phrase) +
                      "&geocode=" + geocode + "&count=" + std::to_string(count);
    if (page > 1) url += "&page=" + std::to_string(page);
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

void QMBRTwitterClient::getLocationSearchResults(const std::string& geocode, int32_t page, int32_t count,
                                                 const std::string& sinceId) {
    // This overload escapes the geocode itself, so it takes the raw value.
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?geocode=" + escaped(geocode) +
                      "&count=" + std::to_string(count);
    // A later page is chosen by number and then the since id is dropped: page 2 with id 500 sends
    // just "&page=2", page 1 with it sends "&since_id=500".
    if (page > 1) {
        url += "&page=" + std::to_string(page);
    } else if (!sinceId.empty()) {
        url += "&since_id=" + escaped(sinceId);
    }
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

void QMBRTwitterClient::getLocationSearchResultsPhrase(const std::string& geocode, const std::string& phrase,
                                                       int32_t page, int32_t count, const std::string& sinceId) {
    std::string url = URLForTwitterSearchWithAccount() + "search/tweets.json?q=" + escaped(phrase) +
                      "&geocode=" + escaped(geocode) + "&count=" + std::to_string(count);
    // The two conditions exclude each other, so an address carries a since id or a page number but
    // not both.
    if (page < 2 && !sinceId.empty()) url += "&since_id=" + escaped(sinceId);
    if (page > 1) url += "&page=" + std::to_string(page);
    url += "&tweet_mode=extended";
    m_requestPage = page;
    writeFlags({.json = true, .timeline = true, .search = true});
    sendGET(url, true);
}

// ---- Timelines ----

void QMBRTwitterClient::getFriendsTimelineWithPage(int32_t page, const std::string& sinceId) {
    // With countRule, a first load (page 1, no id) asks for the user's page size, while a refresh
    // above a known id or a later page asks for 100.
    getTimeline("statuses/home_timeline", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getFriendsTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId) {
    // A non-empty max id turns the call into a gap load, and the page is then ignored. The other
    // overloads with a max id follow the same pattern.
    if (!maxId.empty()) return getGap("statuses/home_timeline", sinceId, maxId);
    getFriendsTimelineWithPage(page, sinceId);
}

void QMBRTwitterClient::getRepliesTimelineWithPage(int32_t page, const std::string& sinceId) {
    getTimeline("statuses/mentions_timeline", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getRepliesTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId) {
    if (!maxId.empty()) return getGap("statuses/mentions_timeline", sinceId, maxId);
    getRepliesTimelineWithPage(page, sinceId);
}

void QMBRTwitterClient::getSentsTimelineWithPage(int32_t page, const std::string& sinceId) {
    // Page 0 means the first page. countRule and pagingById treat 0 and 1 alike, so the change
    // matters for the page number that getTimeline records.
    if (page == 0) page = 1;
    getTimeline("statuses/user_timeline", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getSentsTimelineWithPage(int32_t page, const std::string& sinceId, const std::string& maxId) {
    if (!maxId.empty()) return getGap("statuses/user_timeline", sinceId, maxId);
    // Own tweets have their own sizes: a first load gets the user's page size through the marker
    // 20, a refresh above an id asks for 200, and later pages ask for 100.
    int32_t count = 100;
    if (page <= 1) count = sinceId.empty() ? 20 : 200;
    getTimeline("statuses/user_timeline", page, count, sinceId);
}

void QMBRTwitterClient::getDirectMessagesWithPage(int32_t page, const std::string& sinceId) {
    // The path is also what makes getTimeline choose "full_text" over the extended tweet mode, so
    // renaming it would change that parameter too.
    getTimeline("direct_messages", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getDirectMessagesWithPage(int32_t page, const std::string& sinceId, const std::string& maxId) {
    if (!maxId.empty()) return getGap("direct_messages", sinceId, maxId);
    // Page 0 is turned into 1 here because the overload it calls records the page as given.
    getDirectMessagesWithPage(page == 0 ? 1 : page, sinceId);
}

void QMBRTwitterClient::getSentDirectMessagesWithPage(int32_t page, const std::string& sinceId) {
    if (page == 0) page = 1;
    getTimeline("direct_messages/sent", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getSentDirectMessagesWithPage(int32_t page, const std::string& sinceId,
                                                      const std::string& maxId) {
    if (!maxId.empty()) return getGap("direct_messages/sent", sinceId, maxId);
    getSentDirectMessagesWithPage(page, sinceId);
}

// This and the next three timelines differ just in their path. They share the count and paging
// rules of the home timeline but have no gap branch.
void QMBRTwitterClient::getReTweetsOfUserWithPage(int32_t page, const std::string& sinceId) {
    getTimeline("statuses/retweets_of_me", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getReTweetsByUserWithPage(int32_t page, const std::string& sinceId) {
    getTimeline("statuses/retweeted_by_me", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getReTweetsToUserWithPage(int32_t page, const std::string& sinceId) {
    getTimeline("statuses/retweeted_to_me", page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getPublicTimelineWithPage(int32_t page, const std::string& sinceId) {
    getTimeline("statuses/public_timeline", page, countRule(page, sinceId), sinceId);
}

void QMBRTwitterClient::getUserTimelineWithScreenName(const std::string& screenName, int32_t page,
                                                      const std::string& sinceId) {
    // The name is stored before the request goes out, so it is in place when the delegate's begin
    // callback runs.
    m_screenNameForUserTimeline = screenName;
    getTimelineParsed("statuses/user_timeline.json?screen_name=" + escaped(screenName), page, countRule(page, sinceId),
                      sinceId);
}

// The caller chooses the count. It still passes through fetchCountFor, so 20 means the user's page
// size here too.
void QMBRTwitterClient::getUserTimelineWithScreenNameNoReplies(const std::string& screenName, int32_t page,
                                                               const std::string& sinceId, int32_t count) {
    m_screenNameForUserTimeline = screenName;
    getTimelineParsed("statuses/user_timeline.json?exclude_replies=true&screen_name=" + escaped(screenName), page, count,
                      sinceId);
}

void QMBRTwitterClient::getUserPhotoTimelineWithScreenName(const std::string& screenName, int32_t page,
                                                           const std::string& sinceId, int32_t count) {
    m_screenNameForUserTimeline = screenName;
    // The address has the same form as for the plain user timeline: no parameter limits the reply
    // to tweets with photos.
    getTimelineParsed("statuses/user_timeline.json?screen_name=" + escaped(screenName), page, count, sinceId);
}

namespace {
// The result already contains "?" and parameters, as the engines taking `pathWithQuery` require.
// Slug and owner are both needed, since a slug names a list only within its owner's lists.
std::string listPath(const std::string& slug, const std::string& owner) {
    return "lists/statuses.json?owner_screen_name=" + escaped(owner) + "&slug=" + escaped(slug);
}
std::string favoritesPath(const std::string& screenName) { return "favorites/list.json?screen_name=" + escaped(screenName); }
}  // namespace

void QMBRTwitterClient::getListTimelineWithListName(const std::string& slug, const std::string& owner, int32_t page,
                                                    const std::string& sinceId) {
    // Kept for the list's request just as the screen name is for a user's timeline, and set before
    // sending.
    m_listNameForListTimeline = slug;
    getListTimeline(listPath(slug, owner), page, countRule(page, sinceId), sinceId);
}
void QMBRTwitterClient::getListTimelineWithListName(const std::string& slug, const std::string& owner, int32_t page,
                                                    const std::string& sinceId, const std::string& maxId) {
    m_listNameForListTimeline = slug;
    if (!maxId.empty()) return getListGap(listPath(slug, owner), sinceId, maxId);
    getListTimeline(listPath(slug, owner), page, countRule(page, sinceId), sinceId);
}

void QMBRTwitterClient::getFavoriteWithScreenName(const std::string& screenName, int32_t page,
                                                  const std::string& sinceId) {
    // The count is the marker 20 on later pages as well, so favorites use the user's page size
    // throughout instead of growing to 100.
    getTimelineParsed(favoritesPath(screenName), page, 20, sinceId);
}
void QMBRTwitterClient::getFavoriteWithScreenName(const std::string& screenName, int32_t page,
                                                  const std::string& sinceId, const std::string& maxId) {
    if (!maxId.empty()) return getListGap(favoritesPath(screenName), sinceId, maxId);
    getFavoriteWithScreenName(screenName, page, sinceId);
}

// ---- Searches the screens call ----

void QMBRTwitterClient::getResultsWithKeywordWithPage(const std::string& query, int32_t page,
                                                      const std::string& sinceId, const std::string& passedString) {
    // Stored before sending, so the requester's text belongs to this search from its start. The
    // overload without this argument passes an empty string, which removes the text of an earlier
    // search.
    m_passedString = passedString;
    // The configured size is looked up here because the search engine sends its count unchanged;
    // the marker 20 would go out as 20.
    const int32_t count = page <= 1 && sinceId.empty() ? QMBRConfiguration::fetchCount() : 100;
    getSearchResults(query, page, count, sinceId);
}
void QMBRTwitterClient::getResultsWithKeywordWithPage(const std::string& query, int32_t page,
                                                      const std::string& sinceId) {
    getResultsWithKeywordWithPage(query, page, sinceId, std::string());
}
void QMBRTwitterClient::getResultsWithKeywordWithPage(const std::string& query, int32_t page) {
    // Without a position id the call resolves to the overload that pages by number.
    getSearchResults(query, page, QMBRConfiguration::fetchCount());
}
void QMBRTwitterClient::getMentionsWithPage(const std::string& screenName, int32_t page, const std::string& sinceId) {
    m_screenNameForUserTimeline = screenName;
    const int32_t count = page <= 1 && sinceId.empty() ? QMBRConfiguration::fetchCount() : 100;
    // Mentions of a user are found by searching for the name, not through the mentions timeline,
    // so the search root and its proxy setting apply.
    getSearchResults(screenName, page, count, sinceId);
}
void QMBRTwitterClient::getMentionsWithPage(const std::string& screenName, int32_t page) {
    m_screenNameForUserTimeline = screenName;
    getSearchResults(screenName, page, QMBRConfiguration::fetchCount());
}
void QMBRTwitterClient::getResultsWithLocationWithPage(const std::string& geocode, int32_t page) {
    // The location engines do not translate the marker, so this asks for exactly 20 results.
    getLocationSearchResults(geocode, page, 20);
}
void QMBRTwitterClient::getResultsWithLocationWithPage10(const std::string& geocode, int32_t page) {
    // Asks for 100 results per page, while the overload with a since id asks for 50.
    getLocationSearchResults(geocode, page, 100);
}
void QMBRTwitterClient::getResultsWithLocationWithPage(const std::string& geocode, int32_t page,
                                                       const std::string& sinceId) {
    getLocationSearchResults(geocode, page, 20, sinceId);
}
void QMBRTwitterClient::getResultsWithLocationWithPage10(const std::string& geocode, int32_t page,
                                                         const std::string& sinceId) {
    getLocationSearchResults(geocode, page, 50, sinceId);
}
void QMBRTwitterClient::getResultsWithLocationWithPageAndPhrase(const std::string& geocode, const std::string& phrase,
                                                                int32_t page) {
    getLocationSearchResultsPhrase(geocode, phrase, page, 20);
}
void QMBRTwitterClient::getResultsWithLocationWithPageAndPhrase(const std::string& geocode, const std::string& phrase,
                                                                int32_t page, const std::string& sinceId) {
    getLocationSearchResultsPhrase(geocode, phrase, page, 20, sinceId);
}

// ---- Single tweets and lookups ----

void QMBRTwitterClient::getTweetById(const std::string& statusId) {
    // Reads one tweet, so it sets the tweet flag in place of the timeline flag and sends neither
    // count nor paging.
    std::string url = URLForTwitterWithAccount() + "statuses/show.json?id=" + escaped(statusId);
    if (extAltText()) url += "&include_ext_alt_text=true";
    url += "&tweet_mode=extended";
    // Drops the text a previous search may have left, since this request has none of its own.
    m_passedString.clear();
    m_requestPage = 1;
    writeFlags({.json = true, .tweet = true});
    sendGET(url, true);
}

void QMBRTwitterClient::getStatusWithStatusId(const std::string& statusId) {
    // Unlike getTweetById, this goes through the timeline engine: the request carries the timeline
    // flag and a count, and the id is part of the path.
    getTimeline("statuses/show/" + statusId, 1, 20, {});
}

void QMBRTwitterClient::getRelatedResultsForStatusId(const std::string& statusId, int32_t page,
                                                     const std::string& sinceId) {
    // The since id is not sent. It influences the count alone: a first page with an id asks for
    // 100, without one for the user's page size.
    getTimeline("related_results/show/" + statusId, page, countRule(page, sinceId), {});
}

// Sends the ids in a POST body, which keeps a long list out of the address. They are not escaped,
// so the string must be ready for a form body. `isHydration` changes a flag and not what is sent.
void QMBRTwitterClient::getTweetsWithIds(const std::string& ids, bool isHydration) {
    m_requestPage = 1;
    writeFlags({.json = true, .hydration = isHydration, .timeline = true});
    sendPOST(URLForTwitterWithAccount() + "statuses/lookup.json", "id=" + ids + "&tweet_mode=extended", true);
}

void QMBRTwitterClient::getReTweetsOfTweet(const std::string& statusId, int32_t count) {
    m_requestPage = 1;
    writeFlags({.json = true, .timeline = true});
    // The count is sent as given; the marker 20 has no special meaning here.
    sendGET(URLForTwitterWithAccount() + "statuses/retweets/" + statusId + ".json?count=" + std::to_string(count) +
                "&tweet_mode=extended",
            true);
}

void QMBRTwitterClient::getDirectMessagesWithId(const std::string& messageId) {
    m_passedString.clear();
    m_requestPage = 1;
    // A single message uses the same flag as a single tweet; m_requestForDirectMessage is not set
    // here.
    writeFlags({.json = true, .tweet = true});
    sendGET(URLForTwitterWithAccount() + "direct_messages/show.json?id=" + escaped(messageId), true);
}

// ---- Other reads ----

void QMBRTwitterClient::getCollectionEntries(const std::string& collectionId) {
    writeFlags({.json = true});
    // The caller passes the bare id; the "custom-" prefix the service expects is added here and
    // must not be passed in.
    sendGET(URLForTwitterWithAccount() + "collections/entries.json?count=200&id=" + escaped("custom-" + collectionId), true);
}

void QMBRTwitterClient::getConfiguration() {
    writeFlags({.json = true, .timeline = true, .search = true});
    // Fetched in the background when Home loads: without an answer the stored link lengths stand.
    m_quiet = true;
    // Quiet does not suppress the begin callback: with `begin` true, a delegate is still told that
    // the read started.
    sendGET(URLForTwitterWithAccount() + "help/configuration.json", true);
}

void QMBRTwitterClient::getTrendsResults(const std::string& kind) {
    // Trends have their own flag and do not set the general JSON one. It is written before the
    // branch because both sources need it.
    writeFlags({.trends = true});
    if (kind == "wtt") {
        // An outside service over plain HTTP: it gets no Twitter credentials.
        m_buf.clear();
        // Calls the unsigned request directly, since sendGET uses requestGET and offers no way to
        // leave out signing.
        requestGETNoSign(kit::deployment::value("trends.definitionBase", "http://api.whatthetrend.com") +
                         "/api/current_trends");
        // This branch bypasses sendGET, so it has to empty the buffer and announce the start by
        // itself.
        beginRead();
        return;
    }
    // The encoding covers the finished address and not just `kind`, so its character set must
    // leave the separators of a URL alone.
    sendGET(kit::url::percentEncode(URLForTwitterWithAccount() + "trends/" + kind + ".json",
                                    kit::url::CharacterSet::UrlLegal),
            true);
}

void QMBRTwitterClient::getSavedSearchResults() {
    writeFlags({.searches = true});
    sendGET(URLForTwitterWithAccount() + "saved_searches/list.json", true);
}

void QMBRTwitterClient::getPlaces(const std::string& latitude, const std::string& longitude, bool poi) {
    writeFlags({.json = true});
    // The parentheses around the choice are needed: "+" binds tighter than "?:", so without them
    // the whole concatenation would become the condition.
    sendGET(URLForTwitterWithAccount() + "geo/search.json?granularity=" + (poi ? "poi" : "neighborhood") +
                "&lat=" + escaped(latitude) + "&long=" + escaped(longitude) + "&max_results=10",
            false);
}

// Sets the friendship flag alone and passes false for `begin`, so the delegate gets no begin
// callback from this check.
void QMBRTwitterClient::friendshipShow(const std::string& userA, const std::string& userB) {
    writeFlags({.friendship = true});
    sendGET(URLForTwitterWithAccount() + "friendships/show.json?source_screen_name=" + escaped(userA) +
                "&target_screen_name=" + escaped(userB),
            false);
}

void QMBRTwitterClient::friendshipExists(const std::string& userA, const std::string& userB) {
    writeFlags({.friendship = true});
    // Both names are inserted unescaped, which fits Twitter screen names, made of letters, digits
    // and underscores.
    sendGET(URLForTwitterWithAccount() + "friendships/exists.json?user_a=" + userA + "&user_b=" + userB, false);
}

// ---- Actions ----

// The writes answer with the tweet they act on: without this the service sends its short form (the
// text cut, ending in a link to the whole tweet), unlike every read.
constexpr const char* kExtendedReply = "?tweet_mode=extended";

// The id is part of the path and there is no body. The extended-reply suffix begins with "?", so
// it must directly follow ".json" as the first parameter.
void QMBRTwitterClient::retweet(const std::string& statusId) {
    writeFlags({.retweet = true});
    sendPOST(URLForTwitterWithAccount() + "statuses/retweet/" + statusId + ".json" + kExtendedReply, std::nullopt, false);
}
void QMBRTwitterClient::createFavoriteWithID(const std::string& statusId) {
    writeFlags({.favorite = true});
    // The id travels in the body while the extended mode stays in the address, so the two do not
    // mix.
    sendPOST(URLForTwitterWithAccount() + "favorites/create.json" + kExtendedReply, "id=" + escaped(statusId), false);
}
void QMBRTwitterClient::destroyFavoriteWithID(const std::string& statusId) {
    writeFlags({.favorite = true});
    sendPOST(URLForTwitterWithAccount() + "favorites/destroy.json" + kExtendedReply, "id=" + escaped(statusId), false);
}
void QMBRTwitterClient::destroyWithID(const std::string& statusId) {
    // Empty flags clear the kind of reply an earlier read had set, so this reply is not marked as
    // a timeline or a tweet.
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "statuses/destroy/" + statusId + ".json" + kExtendedReply, std::nullopt, false);
}
void QMBRTwitterClient::destroyDirectMessageWithID(const std::string& messageId) {
    writeFlags({});
    // Direct messages are sent without the extended-reply suffix, which is a parameter for tweets.
    sendPOST(URLForTwitterWithAccount() + "direct_messages/destroy/" + messageId + ".json", std::nullopt, false);
}
void QMBRTwitterClient::createFriendShipWithScreenName(const std::string& screenName) {
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "friendships/create.json", "screen_name=" + escaped(screenName), false);
}
void QMBRTwitterClient::destroyFriendShipWithScreenName(const std::string& screenName) {
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "friendships/destroy.json", "screen_name=" + escaped(screenName), false);
}
void QMBRTwitterClient::createSearchWithQuery(const std::string& query) {
    writeFlags({});
    // The query is free text and may hold "&" or "=", which would split the form body if it were
    // not escaped.
    sendPOST(URLForTwitterWithAccount() + "saved_searches/create.json", "query=" + escaped(query), false);
}
void QMBRTwitterClient::destroySearchWithID(const std::string& searchId) {
    writeFlags({});
    // Deletes by the saved search's id in the path, so the query text is not needed and there is
    // no body.
    sendPOST(URLForTwitterWithAccount() + "saved_searches/destroy/" + searchId + ".json", std::nullopt, false);
}

// Strips what the last user of a pooled client left behind: delegate, flags, passed text and
// service error, then the base class's own state.
void QMBRTwitterClient::prepareForReuse() {
    {
        // The inner block releases the lock before the remaining cleanup, so the base class's work
        // does not run while the delegate lock is held.
        std::lock_guard lock(m_delegateLock);
        m_delegate.reset();
    }
    writeFlags(Flags{});
    // These two flags are not among those writeFlags covers, so they have to be cleared
    // separately.
    m_parseResultMedia = m_requestForDirectMessage = false;
    // The text a requester passed with its search is its own: the next borrower must not read it.
    m_passedString.clear();
    // Otherwise the next borrower could take an error of the previous request for its own.
    m_serviceError.reset();
    QMBROAuthClient::prepareForReuse();
}
