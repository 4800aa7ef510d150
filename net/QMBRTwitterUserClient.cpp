/*
 * Builds Twitter REST requests about users and relationships and turns each reply into user
 * records, categories, cursors or text that a delegate reads off the client. Every request goes
 * through setFlags before it is sent, which picks how the reply will be read. The reply lands in
 * requestSucceeded or requestFailed; these clear the old users and text, take in the new result,
 * call the delegate and only then return the client to the pool. The flags and m_blockOnSuccess
 * are plain members shared by request and reply, so a client can carry one request at a time.
 */
#include "net/QMBRTwitterUserClient.h"

#include <algorithm>
#include <utility>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRSuggestedCategory.h"
#include "net/QMBRTwitterJSONReading.h"
#include "net/QMBRTwitterSuggestedXMLParser.h"
#include "net/QMBRTwitterUserJSONParser.h"
#include "net/QMBRTwitterUserXMLReader.h"

using kit::JsonValue;

namespace {

std::string enc(const std::string& s) { return QMBRXMLHTTPEncoder::encodeHTTP(s); }

// Page 1 and anything below it add nothing; page 3 with "&" gives "&page=3". The separator is "?"
// where the page would be the only parameter.
std::string pageSuffix(const char* separator, int32_t page) {
    return page > 1 ? std::string(separator) + "page=" + std::to_string(page) : std::string();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// Drops values that are not objects. parseUser answers those with a blank record rather than null,
// so without the test a missing "user" member would put an empty user in the results.
void appendUser(std::vector<std::shared_ptr<QMBRUser>>& out, JsonValue v) {
    if (v.isObject()) out.push_back(QMBRTwitterUserJSONParser::parseUser(v));
}

// Compares pixels: a width of 320 at scale 2 counts 640 and is wide, at scale 1 it counts 320 and
// is not. A scale below 1 is taken as 1.
bool wideScreen() {
    const auto& device = kit::DeviceInfo::current();
    return device.screenWidth() * std::max(device.screenScale(), 1.0) > 320;
}

}  // namespace

// The paths given to get and post start without a slash because this ends in one either way. The
// setting is looked up again for each request, so a changed proxy takes effect with the next one.
std::string QMBRTwitterUserClient::URLForTwitterWithAccount() {
    auto proxy = kit::UserDefaults::standardUserDefaults().stringForKey("proxyTwitter");
    if (proxy && !proxy->empty()) return *proxy + "/";
    return QMBRServiceHosts::apiBase() + "/1.1/";
}

// Strips however many slashes the setting ends in, because the callers append paths that begin
// with "/". The empty test in the loop has to come first: back() on an empty string is undefined.
std::string QMBRTwitterUserClient::profileServerBase() {
    std::string base = kit::deployment::value("corvana.profileBase", "https://www.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// ---- Requests ----

void QMBRTwitterUserClient::setFlags(Flags f) {
    // Forgetting the name here keeps the success of a later request from announcing a block that
    // was never confirmed. The methods that set m_blockOnSuccess must therefore do so after
    // setFlags, not before.
    m_blockOnSuccess.clear();
    // Flags the caller did not name are false, so each request replaces the whole reply mode.
    // m_isFollowing is not part of it.
    m_suggestedCategory = f.suggestedCategory;
    m_similarUsers = f.similarUsers;
    m_followingList = f.followingList;
    m_relationShip = f.relationShip;
    m_customJSON = f.customJSON;
    m_incoming = f.incoming;
}

void QMBRTwitterUserClient::get(const std::string& pathAndQuery) {
    requestGET(URLForTwitterWithAccount() + pathAndQuery);
}

void QMBRTwitterUserClient::post(const std::string& path, const std::string& body) {
    requestPOST(URLForTwitterWithAccount() + path, body);
}

void QMBRTwitterUserClient::postBlockUser(const std::string& screenName) {
    kit::NotificationCenter::defaultCenter().post(kBlockUserNotification, kit::Value(),
                                                  kit::Value(kit::Value::Dictionary{{"screenName", kit::Value(screenName)}}));
}

void QMBRTwitterUserClient::getUserInfo(const std::string& screenName) {
    setFlags({});
    get("users/show.json?screen_name=" + enc(screenName));
}
void QMBRTwitterUserClient::getUserInfoForScreenName(const std::string& screenName) { getUserInfo(screenName); }
void QMBRTwitterUserClient::getUserInfoForUserId(const std::string& value) { getUserInfo(value); }

void QMBRTwitterUserClient::getUsersWithQuery(const std::string& query, int32_t page) {
    setFlags({});
    get("users/search.json?per_page=20&q=" + enc(query) + pageSuffix("&", page));
}

void QMBRTwitterUserClient::getFollowersWithScreenNamePage(const std::string& screenName, int32_t page) {
    setFlags({});
    get("statuses/followers.json?screen_name=" + enc(screenName) + pageSuffix("&", page));
}

void QMBRTwitterUserClient::getFollowersWithScreenNameCursor(const std::string& screenName, const std::string& cursor) {
    setFlags({});
    get("followers/list.json?count=200&screen_name=" + enc(screenName) + "&cursor=" + enc(cursor));
}

void QMBRTwitterUserClient::getFollowingsWithScreenNamePage(const std::string& screenName, int32_t page) {
    setFlags({});
    get("statuses/friends.json?screen_name=" + enc(screenName) + pageSuffix("&", page));
}

void QMBRTwitterUserClient::getFollowingsWithScreenNameCursor(const std::string& screenName, const std::string& cursor) {
    setFlags({});
    get("friends/list.json?count=200&screen_name=" + enc(screenName) + "&cursor=" + enc(cursor));
}

// The followingList mode makes readJson hand the raw "ids" to the delegate's optional id-list
// method instead of building users, so users() stays empty for this reply.
void QMBRTwitterUserClient::getRetweetsOfStatusId(const std::string& statusId, const std::string& cursor) {
    setFlags({.followingList = true});
    get("statuses/retweeters/ids.json?id=" + enc(statusId) + "&cursor=" + enc(cursor));
}

// The names go into the form body without enc, so whatever the caller passes must already be fit
// for a form.
void QMBRTwitterUserClient::lookupUsersByScreenName(const std::string& screenNames) {
    setFlags({});
    post("users/lookup.json", "screen_name=" + screenNames);
}

void QMBRTwitterUserClient::getFollowingsWithList(const std::string& userIds) {
    setFlags({});
    post("users/lookup.json", "user_id=" + userIds);
}
void QMBRTwitterUserClient::getFollowersWithList(const std::string& userIds) { getFollowingsWithList(userIds); }

void QMBRTwitterUserClient::getMySuggestedUsers(const std::string& cursor) {
    setFlags({});
    get("users/recommendations.json?pc=true&display_location=wtf-view-all-stream&algorithm=&connections=true&cursor=" +
        enc(cursor));
}

void QMBRTwitterUserClient::getSimilarUsers(const std::string& screenName, int32_t count) {
    setFlags({.similarUsers = true});
    get("users/recommendations.json?screen_name=" + enc(screenName) + "&limit=" + std::to_string(count));
}

void QMBRTwitterUserClient::getListMembers(const std::string&, const std::string& listId, const std::string& cursor) {
    setFlags({});
    get("lists/members.json?screen_name=" + enc(QMBRAccount::sharedInstance().screenName()) + "&list_id=" + enc(listId) +
        "&cursor=" + enc(cursor));
}

void QMBRTwitterUserClient::getListSubscribers(const std::string&, const std::string& listId,
                                               const std::string& cursor) {
    setFlags({});
    get("lists/subscribers.json?screen_name=" + enc(QMBRAccount::sharedInstance().screenName()) + "&list_id=" + enc(listId) +
        "&cursor=" + enc(cursor));
}

void QMBRTwitterUserClient::createBlockWithScreenName(const std::string& screenName) {
    setFlags({});
    // Kept as given, not encoded, because this is what the notification will carry. It waits here
    // until succeeded posts it or a failure drops it.
    m_blockOnSuccess = screenName;
    post("blocks/create.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::destroyBlockWithScreenName(const std::string& screenName) {
    setFlags({});
    post("blocks/destroy.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::reportSpamWithScreenName(const std::string& screenName) {
    setFlags({});
    m_blockOnSuccess = screenName;
    post("users/report_spam.json", "screen_name=" + enc(screenName));
}

// The two flags together are a mode of their own: customJSON alone would send the reply to
// readRecentUsers, and suggestedCategory alone would read categories. With both, readJson ignores
// the body and sets returnText to "RTChanged".
void QMBRTwitterUserClient::changeRetweet(bool on, const std::string& screenName) {
    setFlags({.suggestedCategory = true, .customJSON = true});
    post("friendships/update.json", "screen_name=" + enc(screenName) + (on ? "&retweets=true" : "&retweets=false"));
}

void QMBRTwitterUserClient::createFriendShipWithScreenName(const std::string& screenName) {
    setFlags({});
    post("friendships/create.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::destroyFriendShipWithScreenName(const std::string& screenName) {
    setFlags({});
    post("friendships/destroy.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::getFriendShipsWithScreenName(const std::string& a, const std::string& b) {
    setFlags({.relationShip = true});
    // setFlags leaves this one alone, so an answer stored for an earlier pair would otherwise
    // still show while the new one is awaited.
    m_isFollowing = false;
    get("friendships/show.json?source_screen_name=" + enc(b) + "&target_screen_name=" + enc(a));
}

void QMBRTwitterUserClient::createMuteWithScreenName(const std::string& screenName) {
    setFlags({});
    post("mutes/users/create.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::destroyMuteWithScreenName(const std::string& screenName) {
    setFlags({});
    post("mutes/users/destroy.json", "screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::getMutesWithCursor(const std::string& cursor) {
    setFlags({});
    get("mutes/users/list.json" + (cursor.empty() ? std::string() : "?cursor=" + enc(cursor)));
}

void QMBRTwitterUserClient::getBlocksWithCursor(const std::string& cursor) {
    setFlags({});
    get("blocks/list.json" + (cursor.empty() ? std::string() : "?cursor=" + enc(cursor)));
}

void QMBRTwitterUserClient::getBlocksWithPage(int32_t page) {
    setFlags({});
    get("blocks/list.json" + pageSuffix("?", page));
}

void QMBRTwitterUserClient::getSuggestedUserCategories() {
    // The category reply is told apart before the following-list mode is looked at, so that mode
    // may stay as it was.
    const bool followingList = m_followingList;
    setFlags({.suggestedCategory = true, .followingList = followingList});
    get("users/suggestions.json");
}

// No flag marks this request; readJson knows the reply by its "slug" and "users" members.
void QMBRTwitterUserClient::getSuggestedUsers(const std::string& slug) {
    setFlags({});
    get("users/suggestions/" + enc(slug) + ".json");
}

void QMBRTwitterUserClient::getFollowerRequests() {
    setFlags({.incoming = true});
    get("friendships/incoming.json");
}

void QMBRTwitterUserClient::updateLocation(const std::string& body) {
    setFlags({});
    post("account/update_profile.json", body);
}

void QMBRTwitterUserClient::updateProfile(const std::string& name, const std::string& url, const std::string& location,
                                          const std::string& description) {
    // All four fields are sent, empty ones as empty values, while the single-field methods below
    // send only their own.
    setFlags({});
    post("account/update_profile.json", "url=" + enc(url) + "&name=" + enc(name) + "&location=" + enc(location) +
                                            "&description=" + enc(description));
}

void QMBRTwitterUserClient::updateProfileName(const std::string& value) {
    setFlags({});
    post("account/update_profile.json", "name=" + enc(value));
}
void QMBRTwitterUserClient::updateProfileWebsite(const std::string& value) {
    setFlags({});
    post("account/update_profile.json", "url=" + enc(value));
}
void QMBRTwitterUserClient::updateProfileLocation(const std::string& value) {
    setFlags({});
    post("account/update_profile.json", "location=" + enc(value));
}
void QMBRTwitterUserClient::updateProfileDescription(const std::string& value) {
    setFlags({});
    post("account/update_profile.json", "description=" + enc(value));
}

// With customJSON set and suggestedCategory not, a JSON reply goes to readRecentUsers, which
// treats an empty user list as a failure.
void QMBRTwitterUserClient::getRecentFollowers(const std::string& screenName) {
    setFlags({.customJSON = true});
    // Corvana's own server: the account's Twitter signature is not for it.
    requestGETNoSign(profileServerBase() + "/profiles/follows.php?screen_name=" + enc(screenName));
}

void QMBRTwitterUserClient::getRecentFavorites(const std::string& screenName) {
    setFlags({.customJSON = true});
    requestGETNoSign(profileServerBase() + "/profiles/favorites.php?screen_name=" + enc(screenName));
}

// ---- Replies ----

void QMBRTwitterUserClient::succeeded() {
    // The name is taken out of the member before the notification goes out, so it is announced
    // once even if a listener calls back into this client. The notification is posted before the
    // delegate hears of the success.
    if (!m_blockOnSuccess.empty()) postBlockUser(std::exchange(m_blockOnSuccess, {}));
    // The local shared_ptr keeps the delegate alive through the call, even if the client's own
    // reference is replaced meanwhile.
    if (auto d = m_delegate) d->twitterUserClientSucceeded(*this);
}

std::string QMBRTwitterUserClient::failureText(const std::string& fallback) const {
    return QMBRServiceError::userText(m_failedStatus, m_serviceError, m_rate_limit, m_rate_limit_reset, fallback);
}

void QMBRTwitterUserClient::failed() {
    m_blockOnSuccess.clear();
    if (auto d = m_delegate) d->twitterUserClientFailed(*this);
}

void QMBRTwitterUserClient::requestFailed(const std::optional<kit::UrlError>&) {
    m_users.clear();
    m_returnText.clear();
    m_serviceError.reset();
    // Status 0 with no service error stands for a lost connection in failureText, which works from
    // these members; the transfer error itself is not used.
    m_failedStatus = 0;
    m_blockOnSuccess.clear();
    failed();
    returnToPool();
}

void QMBRTwitterUserClient::requestSucceeded() {
    // The delegate may drop its last reference to this client; keep it through the hand-back.
    auto keep = shared_from_this();
    // Old users and text go before anything is read, so a reply that yields none shows none. The
    // cursors and categories are not cleared here and change only in the branches that read them.
    m_users.clear();
    m_returnText.clear();
    m_serviceError.reset();
    m_failedStatus = m_statusCode;
    // A refusal at status 200 (a validation failure) reads as one: no empty record for a user.
    if (m_statusCode == 200 && m_contentTypeIsJson) m_serviceError = QMBRServiceError::read(m_recievedData);
    if (m_statusCode != 200) {
        if (m_statusCode == 403) m_returnText = "403";
        // The error body is read here whatever its content type, unlike the check above, which is
        // limited to JSON.
        m_serviceError = QMBRServiceError::read(m_recievedData);
        failed();
    } else if (m_serviceError) {
        failed();
    } else if (m_contentTypeIsXml) {
        if (m_suggestedCategory) {
            QMBRTwitterSuggestedXMLParser parser;
            parser.parseXMLData(m_recievedData);
            m_categories = parser.categories();
        } else {
            QMBRTwitterUserXMLReader reader;
            reader.parseXMLData(m_recievedData);
            m_users = reader.users();
            m_nextCursor = reader.nextCursor();
            m_previousCursor = reader.previousCursor();
        }
        succeeded();
    } else if (!m_contentTypeIsJson) {
        // Neither XML nor JSON: the status alone makes it a success, and the delegate finds no
        // users and an empty returnText.
        succeeded();
    } else if (m_customJSON && !m_suggestedCategory) {
        readRecentUsers(m_recievedData);
    } else {
        readJson(m_recievedData);
    }
    // Must stay last, after the delegate has had its turn: going back to the pool clears the
    // delegate, the flags and the cursors.
    returnToPool();
}

// Flags and the opening characters of the raw text choose the branch, and the first match wins, so
// the order of the tests matters. The prefixes match only compact JSON with the expected first
// key. The id-list and relationship branches return early and bypass succeeded; the others all end
// in it.
void QMBRTwitterUserClient::readJson(const std::string& text) {
    auto doc = QMBRJSONReading::parseUtf8(text);
    const JsonValue body = doc ? doc->root() : JsonValue();
    auto readUsers = [&](JsonValue list) {
        for (JsonValue e : list.elements()) appendUser(m_users, e);
    };
    auto readUserMembers = [&](JsonValue list) {
        for (JsonValue e : list.elements()) appendUser(m_users, e["user"]);
    };

    if (m_suggestedCategory && m_customJSON) {
        m_returnText = "RTChanged";
    } else if (m_suggestedCategory) {
        // requestSucceeded does not empty the categories, so without this a second category reply
        // would add to the first.
        m_categories.clear();
        for (JsonValue e : body.elements()) {
            auto category = QMBRSuggestedCategory::init();
            category->setName(std::string(e["name"].getStringOrDefault()));
            category->setSlug(std::string(e["slug"].getStringOrDefault()));
            m_categories.push_back(std::move(category));
        }
    } else if (startsWith(text, "{\"slug") || (body["slug"].isString() && body["users"].isArray())) {
        // A category's users; the service writes "name" before "slug", so the prefix alone misses it.
        readUsers(body["users"]);
    } else if (m_followingList) {
        if (auto s = body["next_cursor_str"].getString()) m_nextCursor = std::string(*s);
        if (auto s = body["previous_cursor_str"].getString()) m_previousCursor = std::string(*s);
        if (auto d = m_delegate; d && d->respondsTo(QMBRTwitterUserClientDelegate::Optional::SucceededWithIdList))
            d->twitterUserClientSucceededWithIdList(*this, body["ids"].toValue());
        // Leaves without calling succeeded, so the delegate does not get the general callback on
        // top of the id list.
        return;
    } else if (m_relationShip && !m_customJSON) {
        if (auto d = m_delegate; d && d->respondsTo(QMBRTwitterUserClientDelegate::Optional::SucceededWithDictionary))
            d->twitterUserClientSucceededWithDictionary(*this, body["relationship"].toValue());
        return;
    } else if (startsWith(text, "{\"") && !startsWith(text, "{\"size") && !startsWith(text, "{\"users")) {
        // One account: {"id":7} ends here as a single user, while {"users":[...]} goes on to the
        // paged branch below.
        appendUser(m_users, body);
    } else if (startsWith(text, "[{\"") && !startsWith(text, "[{\"user") && !startsWith(text, "[{\"connections") &&
               !startsWith(text, "[{\"token")) {
        // Here the list entries are the users themselves, as in [{"id":7}]. Entries such as
        // {"token":"x","user":{...}} wrap the account and take the next branch, which reads the
        // inner object.
        readUsers(body);
    } else if (startsWith(text, "[{\"user") || startsWith(text, "[{\"connections") || startsWith(text, "[{\"token")) {
        readUserMembers(body);
    } else if (startsWith(text, "{\"size") || startsWith(text, "{\"users")) {
        readUsers(body["users"]);
        // next_cursor decides for both: when it is absent or null, neither cursor changes. Numbers
        // and strings are both accepted, so 1489 and "1489" give the same text.
        if (JsonValue next = body["next_cursor"]; !next.isAbsentOrNull()) {
            m_nextCursor = next.isNumber() ? next.numberAsText() : std::string(next.getStringOrDefault());
            JsonValue previous = body["previous_cursor"];
            m_previousCursor = previous.isNumber() ? previous.numberAsText() : std::string(previous.getStringOrDefault());
        }
    } else {
        // An empty list also lands here, as "[]" matches none of the prefixes: the delegate gets a
        // success with no users and "[]" as returnText.
        m_returnText = text;
    }
    succeeded();
}

void QMBRTwitterUserClient::readRecentUsers(const std::string& text) {
    // Only an object whose "users" is a non-empty list counts, wherever the key stands and however
    // the reply is spaced; anything else (an error page, a bare list, no users) is a failure.
    auto doc = QMBRJSONReading::parseUtf8(text);
    const JsonValue root = doc ? doc->root() : JsonValue();
    const JsonValue list = root.isObject() ? root["users"] : JsonValue();
    if (!list.isArray() || list.size() == 0) {
        failed();
        return;
    }
    for (JsonValue e : list.elements()) {
        if (!e.isObject()) continue;
        auto user = QMBRUser::init();
        user->setScreen_name(std::string(e["screen_name"].getStringOrDefault()));
        user->setName(std::string(e["name"].getStringOrDefault()));
        // The description field carries the "tweet" text for these users; without one it stays as
        // init left it.
        if (auto tweet = e["tweet"].getString()) user->setDescription(std::string(*tweet));
        std::string avatar(e["profile_image_url_https"].getStringOrDefault());
        if (wideScreen()) {
            const size_t at = avatar.find("_normal.");
            // The 8 is the length of "_normal.". In "a_normal.png" the marker stands at 1, so "a",
            // "_bigger." and "png" join to "a_bigger.png". An address without the marker is kept
            // as it is.
            if (at != std::string::npos) avatar = avatar.substr(0, at) + "_bigger." + avatar.substr(at + 8);
        }
        user->setIconForURL(avatar);
        user->setProfile_image_url(std::move(avatar));
        m_users.push_back(std::move(user));
    }
    succeeded();
}

void QMBRTwitterUserClient::prepareForReuse() {
    // Ends the client's hold on the delegate it served. Users, categories and returnText are not
    // touched here; the next reply or failure empties the users and the text.
    m_delegate.reset();
    m_serviceError.reset();
    m_failedStatus = 0;
    m_blockOnSuccess.clear();
    m_suggestedCategory = m_similarUsers = m_followingList = m_relationShip = m_customJSON = m_incoming =
        m_isFollowing = false;
    // The next borrower's list must not page on with this one's cursors.
    m_nextCursor.clear();
    m_previousCursor.clear();
    QMBROAuthClient::prepareForReuse();
}
