// QMBRTwitterClient: reading replies and reporting them to the delegate.
#include <algorithm>
#include <string_view>

#include "kit/foundation/Json.h"
#include "kit/foundation/UserDefaults.h"
#include "model/NSStringUtils.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRExtended.h"
#include "model/QMBRMessage.h"
#include "model/QMBRRateLimit.h"
#include "net/QMBRPlace.h"
#include "net/QMBRSavedSearches.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONParser.h"
#include "net/QMBRTwitterXMLParser.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Text of a JSON value that may be written as a string or as a number.
std::string textOf(const kit::JsonValue& v) {
    if (v.isString()) return std::string(*v.getString());
    if (v.isNumber()) return v.numberAsText();
    if (v.isBool()) return *v.getBool() ? "true" : "false";
    // Null, absent values, objects and arrays give an empty string, which readJsonForms takes as
    // no id.
    return {};
}

// For members expected to be text. Ids that may arrive as numbers are read with textOf instead,
// since this does not turn a number into text.
std::string stringMember(const kit::JsonValue& object, std::string_view key) {
    return std::string(object[key].getStringOrDefault());
}

// The search goes on after each match in the source text, so inserted text is not searched again.
// The part to look for must not be empty: find would match at the same place each time and the
// loop would not end.
std::string replace(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0, at;
    while ((at = text.find(from, start)) != std::string::npos) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

// The reader makes a record of any object; one without a status id is not a tweet.
std::shared_ptr<QMBRMessage> readableTweet(std::shared_ptr<QMBRMessage> message) {
    if (message && message->statusId().empty()) return nullptr;
    return message;
}

// Without a registered sink the message is dropped, so the delegate calls have to carry the
// failure as well.
void showError(const std::string& title, const std::string& detail) {
    if (auto sink = QMBRToastSink::shared()) sink->showError(title, detail);
}

void showAlert(const std::string& title, const std::string& message) {
    if (auto sink = QMBRToastSink::shared()) sink->showAlert(title, message);
}

}  // namespace

// ---- Reply hooks ----

void QMBRTwitterClient::URLSessionDidReceiveResponse(const kit::UrlResponse& response) {
    QMBROAuthClient::URLSessionDidReceiveResponse(response);
    // Zero is taken as no limit known, so such a reply leaves the shared record as it was. The
    // check follows the base call, so it uses the values as they stand after the base has handled
    // the response. showErrorForStatus later reads the record for its text.
    if (m_rate_limit != 0) {
        auto& record = QMBRRateLimit::instance();
        record.setRate_limit(m_rate_limit);
        record.setRate_limit_remaining(m_rate_limit_remaining);
        record.setRate_limit_reset(m_rate_limit_reset);
    }
    m_buf.clear();
}

// The same steps as URLSessionDidReceiveResponse for the connection-style callbacks. A change to
// how limits are recorded has to be made in both.
void QMBRTwitterClient::connectionDidReceiveResponse(const kit::UrlResponse& response) {
    QMBROAuthClient::connectionDidReceiveResponse(response);
    if (m_rate_limit != 0) {
        auto& record = QMBRRateLimit::instance();
        record.setRate_limit(m_rate_limit);
        record.setRate_limit_remaining(m_rate_limit_remaining);
        record.setRate_limit_reset(m_rate_limit_reset);
    }
    m_buf.clear();
}

// Data comes in pieces and is gathered in m_buf, which the readers parse once the request is
// complete. Both kinds of callback end up here.
void QMBRTwitterClient::URLSessionDidReceiveData(const std::string& chunk) {
    m_buf += chunk;
    // The debug log reads the base's copy.
    if (kit::UserDefaults::standardUserDefaults().boolForKey("debugMode")) m_recievedData += chunk;
}

void QMBRTwitterClient::connectionDidReceiveData(const std::string& chunk) { URLSessionDidReceiveData(chunk); }

// For requests that ended without a usable reply. State is put back before the delegate is called,
// and endRequest comes last because it can return the client to the pool.
void QMBRTwitterClient::requestFailed(const std::optional<kit::UrlError>& error) {
    auto keep = self();
    m_serviceError.reset();
    m_autoPopulateReplyMetadata = true;
    m_statusPoll.cancel();
    // Left in place, the step would send the next reply on this client into continueChunkedUpload.
    m_chunked = ChunkedUpload{};
    // Must be false before endRequest, or a failed quoted-tweet lookup would keep the client out
    // of the pool.
    m_lookupStarted = false;
    if (auto d = delegate()) {
        if (error) {
            d->twitterClientFailedWithError(keep, error->description);
        } else {
            d->twitterClientFailed(keep);
        }
    }
    endRequest();
}

void QMBRTwitterClient::requestSucceeded() {
    auto keep = self();
    // Turning the setting off therefore lasts for one request. The bodies are built before the
    // request is sent, so they still see the value the caller chose.
    m_autoPopulateReplyMetadata = true;
    m_lookupStarted = false;
    m_serviceError.reset();
    // Comes before the status switch because an upload step accepts any status from 200 to 299,
    // while the switch treats 200 alone as a reply to read. Returning here also skips endRequest,
    // which would hand the client back between two steps of an upload.
    if (m_chunked.step != Upload::None && continueChunkedUpload()) return;
    switch (m_statusCode) {
    case 0:
    // Neither status brings anything to read, so the requester just gets twitterClientEnd, without
    // a success or failure call.
    case 304: break;
    case 200: readReply(); break;
    default: failedWithStatus(m_statusCode); break;
    }
    // The readers and failedWithStatus only report; ending the request is done here, once, for all
    // of them.
    endRequest();
}

// A refusal is told to the user (an expired sign-in or a deleted tweet as much as a duplicate) and to the
// requester, which may have a screen to put right.
void QMBRTwitterClient::failedWithStatus(int32_t status) {
    // Read before the toast, which uses the service's message and error kind. The quiet flag holds
    // back the toast alone: the delegate still gets the status and the error.
    m_serviceError = QMBRServiceError::read(m_buf);
    if (!m_quiet) showErrorForStatus(status);
    if (auto d = delegate()) d->twitterClientFailedWithStatus(self(), status, m_serviceError);
}

void QMBRTwitterClient::endRequest() {
    // The delegate may drop its reference in twitterClientEnd, and the client is still needed for
    // the line after it.
    auto keep = self();
    if (auto d = delegate()) d->twitterClientEnd(keep);
    // A quoted-tweet lookup started from this reply still uses the client: it goes back after that.
    if (!m_lookupStarted) returnToPool();
}

void QMBRTwitterClient::showErrorForStatus(int32_t status) {
    // The service's own words say what went wrong (a duplicate, a locked account, an expired token);
    // the fixed texts stand in when it gave none.
    const std::string said = m_serviceError ? m_serviceError->message : std::string();
    // Only signing in again helps a refused sign-in, which the service's words do not say.
    const bool signIn = (m_serviceError && m_serviceError->needsSignIn()) || (status == 401 && said.empty());
    // Picks the service's message over the fixed text and adds the sign-in hint when it applies. A
    // 401 without a message gives "Twitter did not accept this account's sign-in. Sign in to this
    // account again."; a 401 with a message gets the hint only if needsSignIn says so.
    auto detail = [&](std::string fallback) {
        std::string text = said.empty() ? std::move(fallback) : said;
        if (signIn) text += " Sign in to this account again.";
        return text;
    };
    // The service can report a rate limit under another status: a 403 with such an error then
    // shows the rate limit text and not the one for 403. This changes the local copy, so the
    // delegate still receives the status as it came.
    if (m_serviceError && m_serviceError->rateLimited()) status = 429;
    switch (status) {
    case 400: showError("Bad request", detail("There was a problem with this request")); return;
    case 401: showError("Not authorized", detail("Twitter did not accept this account's sign-in.")); return;
    case 403:
        showError("Error 403 Forbidden",
                  detail("There was a problem with this request. You might have sent too many Tweets, the user is "
                         "protected or you don't have permission to access this resource. If it continues try "
                         "re-logging in"));
        return;
    case 404: showError("Not found", detail("Twitter has no such page. The Tweet or user may have been deleted.")); return;
    case 429: {
        auto& record = QMBRRateLimit::instance();
        // The limit and reset time come from the shared record that the response hooks fill. If no
        // reset time is known, the current time stands in, so the text can still be built.
        const kit::Date resetAt = record.rate_limit_reset().value_or(kit::Date::now());
        showError("Twitter rate limit exceeded",
                  "Your account has exceeded the rate limit. Users can only access this resource " +
                      std::to_string(record.rate_limit()) + " times per interval. This will expire in " +
                      QMBRExtended::descriptionWithRateLimitRemaining(resetAt) + ".");
        return;
    }
    // This and the next two use fixed texts without detail(), so a message from the service is not
    // shown for them.
    case 502: showError("Error", "Twitter is down or being upgraded"); return;
    case 503: showError("Twitter", "Twitter is over capacity, please try again shortly"); return;
    case 504:
        showError("Twitter Gateway timeout",
                  "The Twitter servers are up, but the request couldn't be serviced due to some failure within their "
                  "stack. Try again later.");
        return;
    default:
        showError(m_requestForTimeline ? "Retrieving Timeline failed" : "Sending Tweet failed",
                  detail("Twitter responded " + std::to_string(status)));
        return;
    }
}

// ---- Delivery ----

QMBRFilterScope QMBRTwitterClient::scope() {
    // Without a delegate there is nobody to set a scope, so None is used. The readers ask once for
    // each reply and pass the answer to every tweet they parse.
    auto d = delegate();
    return d ? d->twitterClientFilterScope(self()) : QMBRFilterScope::None;
}

// No list and an empty list mean different things to the delegate. No list comes from readXml when
// it found no messages and from readPlain when the reply was not a readable tweet; an empty list
// is passed on for event replies.
void QMBRTwitterClient::deliverMessages(const std::optional<std::vector<std::shared_ptr<QMBRMessage>>>& messages) {
    if (auto d = delegate()) d->twitterClientSucceededMessages(self(), messages);
}

// Shared by related results, collections, places, trends, saved searches and relationships. The
// values hold a different kind of object for each, so the delegate has to know which request it
// made.
void QMBRTwitterClient::deliverSearch(const std::vector<kit::Value>& objects) {
    if (auto d = delegate()) d->twitterSearchClientSucceededMessages(self(), objects);
}

// Only reports the failure; requestSucceeded calls endRequest after the reader returns. Calling it
// here as well would end the request twice.
void QMBRTwitterClient::deliverFailed() {
    if (auto d = delegate()) d->twitterClientFailed(self());
}

// Reuses this client for the tweets quoted in the reply just delivered. The flag stops the
// endRequest that follows from returning the client to the pool; requestSucceeded or requestFailed
// clears it when the lookup's own reply comes in.
void QMBRTwitterClient::startLookup(const std::string& ids) {
    getTweetsWithIds(ids, true);
    m_lookupStarted = true;
}

// ---- Reply forms ----

void QMBRTwitterClient::readReply() {
    // Taken first because the error check below would otherwise be run on XML text as well.
    if (m_parseResultXML) return readXml();
    // An error object at status 200 (a media id that failed validation, a withheld tweet) is a failure,
    // whatever form the request expected.
    if (auto error = QMBRServiceError::read(m_buf)) {
        m_serviceError = std::move(error);
        m_buf.clear();
        return deliverFailed();
    }
    // Success here is the status alone: the reply's body is not used, and the id is the one
    // imageAddMetadata stored.
    if (m_requestForMetadata) {
        if (auto d = delegate()) d->twitterClientSucceededWithMetadata(self(), m_mediaId);
        return;
    }
    // The flags are tested in this order and the first one set decides the reader. With none of
    // them set the reply goes to readPlain.
    if (m_parseResultJSON) return readJsonForms();
    if (m_parseResultJSONTrends) return readTrends();
    if (m_parseResultJSONSearches) return readSavedSearches();
    if (m_parseResultJSONFriendship) return readRelationship();
    readPlain();
}

void QMBRTwitterClient::readXml() {
    if (!m_contentTypeIsXml) {
        showAlert("XML Error", "Twitter responded with an invalid XML message, try again by pressing the reload button.");
        return deliverFailed();
    }
    auto parser = QMBRTwitterXMLParser::init();
    parser->setScopeDelegate(scope());
    parser->parseXMLData(m_buf);
    std::optional<std::vector<std::shared_ptr<QMBRMessage>>> messages;
    // An empty result is passed on as no list, so the delegate can tell it from a list with
    // nothing in it.
    if (!parser->messages().empty()) messages = parser->messages();
    deliverMessages(messages);
}

void QMBRTwitterClient::readJsonForms() {
    if (!m_contentTypeIsJson) {
        logUnreadableReply("not JSON", m_buf.size());
        return deliverFailed();
    }
    // This is m_buf itself, not a copy, and several readers clear it. Each branch therefore
    // returns right after calling its reader, and nothing may use the text after that.
    const std::string& text = m_buf;
    // The forms are told apart by marks in the raw text, and the first match wins. The marks
    // searched for anywhere in the text come before the tests on how it starts, so moving a test
    // can change which reader gets a reply.
    if (contains(text, "{\"event\":")) return deliverMessages(std::vector<std::shared_ptr<QMBRMessage>>{});
    if (contains(text, "{\"objects\":")) return readCollection();
    // Reached by uploads sent as one request. Replies to a segmented upload also carry this
    // member, but continueChunkedUpload has already dealt with those.
    if (contains(text, "\"media_id_string\"")) {
        auto doc = kit::Json::parse(text);
        if (!doc) return logUnreadableReply("not JSON", text.size());
        const std::string id = textOf(doc->root()["media_id_string"]);
        if (!id.empty()) {
            if (auto d = delegate()) d->twitterClientSucceededWithMedia(self(), id);
        }
        return;
    }
    if (contains(text, "\"short_url_length\"")) return readConfiguration();
    if (contains(text, "{\"places\"")) return readPlaces();
    for (std::string_view prefix : {"[{\"annotations\"", "[{\"resultType\":\"Tweet\"",
                                    "[{\"groupName\":\"TweetsWithConversation\"", "[{\"results\":", "[{\"score\":"}) {
        if (text.starts_with(prefix)) return readRelatedResults();
    }
    // Sorts lists from single objects. A reply starting with "[{" and a quote is a list; one
    // starting with {"statuses": is a list only for a search. Any other object in a search fails,
    // and so does "[]", though that one is not logged because an empty list is a normal answer.
    if (m_isSearch || !text.starts_with("{\"")) {
        if (text.starts_with("[{\"") || (m_isSearch && text.starts_with("{\"statuses\":"))) return readTweetList();
        if (text != "[]") logUnreadableReply("neither a tweet nor a list of tweets", text.size());
        return deliverFailed();
    }
    readSingleTweet();
}

void QMBRTwitterClient::readTweetList() {
    const QMBRFilterScope readScope = scope();
    std::vector<std::shared_ptr<QMBRMessage>> messages;
    if (m_isSearch) {
        auto doc = kit::Json::parse(m_buf);
        if (doc) {
            // The tweets sit inside an object here, so the array is written out again as text to
            // suit parseMessages. If statuses is missing or not an array, the messages stay empty
            // and are delivered that way.
            auto statuses = doc->root()["statuses"];
            if (statuses.isArray()) {
                // Read as one page so the mute rules are read once.
                auto page = kit::Json::write(statuses.toValue());
                if (page) messages = QMBRTwitterJSONParser::parseMessages(*page, readScope, true);
            }
        }
    } else {
        messages = QMBRTwitterJSONParser::parseMessages(m_buf, readScope, false);
    }
    // A list that starts with a tweet yet gives none was cut or damaged on its way.
    if (messages.empty() && !m_isSearch) logUnreadableReply("no tweet could be read", m_buf.size());
    // Cleared after the log line above has taken its size.
    m_buf.clear();

    // Collects the quoted tweets that the reply names by id but does not contain. If two messages
    // lack theirs, with ids 11 and 22, this gives "11,22" and one lookup fetches both. The same id
    // quoted twice is listed twice.
    std::string ids;
    for (const auto& m : messages) {
        auto embedded = m->embeddedStatusId();
        if (embedded && !embedded->empty() && !m->qt()) {
            if (!ids.empty()) ids += ",";
            ids += *embedded;
        }
    }
    // A lookup's reply goes to its own delegate call and returns before startLookup. Tweets quoted
    // inside quoted tweets are therefore not followed, and lookups cannot chain.
    if (m_isHydration) {
        if (auto d = delegate()) d->twitterClientSucceededEmbeddedMessages(self(), messages);
        return;
    }
    deliverMessages(messages);
    // Started after delivery, so the requester already has the tweets that the quoted ones belong
    // to.
    if (!ids.empty()) startLookup(ids);
}

void QMBRTwitterClient::readSingleTweet() {
    // An object that is not a tweet gives null, and the delegate then receives an empty list
    // instead of a failure.
    auto message = readableTweet(QMBRTwitterJSONParser::parseMessage(m_buf, scope(), false));
    m_buf.clear();
    std::vector<std::shared_ptr<QMBRMessage>> messages;
    if (message) messages.push_back(message);
    if (m_isHydration) {
        if (auto d = delegate()) d->twitterClientSucceededEmbeddedMessages(self(), messages);
        return;
    }
    deliverMessages(messages);
    if (message) {
        auto embedded = message->embeddedStatusId();
        // Same condition as in readTweetList: an embedded id is present, but the quoted tweet
        // itself was not in the reply.
        if (embedded && !embedded->empty() && !message->qt()) startLookup(*embedded);
    }
}

void QMBRTwitterClient::readRelatedResults() {
    auto doc = kit::Json::parse(m_buf);
    m_buf.clear();
    std::vector<kit::Value> messages;
    // Records that the reply held results at all, readable or not. If entries were present but
    // none could be read, an empty list is delivered; failure is reported only when there were
    // none.
    bool any = false;
    if (doc) {
        const QMBRFilterScope readScope = scope();
        for (auto result : doc->root().at(0)["results"].elements()) {
            any = true;
            auto value = result["value"];
            if (!value.isObject()) continue;
            if (auto m = QMBRTwitterJSONParser::parseMessage(value, readScope, false, false)) {
                messages.push_back(kit::Value::object(m));
            }
        }
    }
    if (!any) return deliverFailed();
    deliverSearch(messages);
}

// In this form the tweets and their authors come in separate tables, so each tweet is parsed first
// and then given its author's details. A reply without users or tweets returns early, and the
// requester gets just twitterClientEnd.
void QMBRTwitterClient::readCollection() {
    auto doc = kit::Json::parse(m_buf);
    // Logged before the buffer is cleared, since the message needs its size.
    if (!doc) logUnreadableReply("not JSON", m_buf.size());
    m_buf.clear();
    if (!doc) return;
    auto objects = doc->root()["objects"];
    auto users = objects["users"];
    auto tweets = objects["tweets"];
    if (objects.isAbsentOrNull() || users.isAbsentOrNull() || tweets.isAbsentOrNull() || tweets.size() == 0) return;
    // "_normal." avatars are 48 pixels; a screen wider than 320 pixels shows the 73-pixel form.
    const auto& device = kit::DeviceInfo::current();
    // Width times scale gives real pixels: 320 at scale 1 is 320 and keeps the small form, 320 at
    // scale 2 is 640 and takes the larger. A scale below 1 is counted as 1.
    const bool bigAvatars = device.screenWidth() * std::max(device.screenScale(), 1.0) > 320;
    std::vector<kit::Value> messages;
    for (const auto& member : tweets.members()) {
        auto m = QMBRTwitterJSONParser::parseMessage(member.value, QMBRFilterScope::None, false, false);
        if (!m) continue;
        // The users table is keyed by the id written as text, so the number is turned into
        // unsigned decimal digits to look it up.
        auto user = users[std::to_string(static_cast<uint64_t>(m->userId()))];
        if (user.isObject()) {
            // Each member is checked for its type before it is set, so a missing one leaves the
            // value the parser gave instead of blanking it.
            if (user["screen_name"].isString()) m->setScreenName(stringMember(user, "screen_name"));
            if (user["name"].isString()) m->setName(stringMember(user, "name"));
            auto avatar = user["profile_image_url_https"];
            if (avatar.isString()) {
                std::string url = NSStringUtils::unescapeHTML(*avatar.getString());
                if (bigAvatars) url = replace(url, "_normal.", "_bigger.");
                m->setProfile_image_url(url);
            }
            if (user["verified"].isBool()) m->setVerified(*user["verified"].getBool());
        }
        messages.push_back(kit::Value::object(m));
    }
    deliverSearch(messages);
}

void QMBRTwitterClient::readConfiguration() {
    auto doc = kit::Json::parse(m_buf);
    if (!doc) logUnreadableReply("not JSON", m_buf.size());
    m_buf.clear();
    if (!doc) return;
    auto root = doc->root();
    // The caller found the name somewhere in the text, which does not prove it is a member of the
    // top object. Without this test, a reply that has it deeper down would overwrite the stored
    // lengths with defaults.
    if (!root.contains("short_url_length")) return;
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(root["short_url_length"].getInt64OrDefault(), "tcoLength");
    defaults.setInteger(root["short_url_length_https"].getInt64OrDefault(), "tcoSLength");
    defaults.synchronize();
}

void QMBRTwitterClient::readPlaces() {
    auto doc = kit::Json::parse(m_buf);
    m_buf.clear();
    std::vector<kit::Value> places;
    if (doc) {
        for (auto entry : doc->root()["result"]["places"].elements()) {
            auto place = std::make_shared<QMBRPlace>();
            // Read with textOf because the id may be written as text or as a number.
            place->setPlace_id(textOf(entry["id"]));
            place->setName(stringMember(entry, "name"));
            place->setCountry(stringMember(entry, "country"));
            place->setCountry_code(stringMember(entry, "country_code"));
            place->setFull_name(stringMember(entry, "full_name"));
            place->setPlace_type(stringMember(entry, "place_type"));
            auto attributes = entry["attributes"];
            if (!attributes.isAbsentOrNull()) place->setStreet_address(textOf(attributes["street_address"]));
            places.push_back(kit::Value::object(place));
        }
    }
    // An unreadable reply and one that lists no places end the same way, as a failure.
    if (places.empty()) return deliverFailed();
    deliverSearch(places);
}

void QMBRTwitterClient::readTrends() {
    auto doc = kit::Json::parse(m_buf);
    // Tested before the buffer is cleared on the next line.
    const bool describedTrends = m_buf.starts_with("{\"trends\": [{\"locked");
    m_buf.clear();
    std::vector<kit::Value> trends;
    if (doc) {
        auto list = doc->root()["trends"];
        // Trends by date: the first date the reply lists.
        if (!describedTrends && list.isObject()) {
            kit::JsonValue first;
            for (const auto& member : list.members()) {
                first = member.value;
                break;
            }
            list = first;
        }
        // By now the list is either the array under "trends" or, for trends grouped by date, the
        // one under the first date. The entries are passed on as plain values without being
        // checked.
        for (auto trend : list.elements()) trends.push_back(trend.toValue());
    }
    if (trends.empty()) return deliverFailed();
    deliverSearch(trends);
}

void QMBRTwitterClient::readSavedSearches() {
    if (!m_contentTypeIsJson) {
        showAlert("JSON Error", "Twitter responded with an invalid JSON message, please try again.");
        return deliverFailed();
    }
    auto doc = kit::Json::parse(m_buf);
    m_buf.clear();
    std::vector<kit::Value> searches;
    if (doc) {
        for (auto entry : doc->root().elements()) {
            // Entries that are not objects are skipped, so one odd entry does not lose the rest.
            // If nothing is left, the requester is told of a failure.
            if (!entry.isObject()) continue;
            auto search = std::make_shared<QMBRSavedSearches>();
            search->setName(stringMember(entry, "name"));
            search->setQuery(stringMember(entry, "query"));
            search->setSid(textOf(entry["id"]));
            searches.push_back(kit::Value::object(search));
        }
    }
    if (searches.empty()) return deliverFailed();
    deliverSearch(searches);
}

void QMBRTwitterClient::readRelationship() {
    if (!m_contentTypeIsJson) return deliverFailed();
    std::vector<kit::Value> result;
    // Two kinds of answer come here. Without a relationship object, the reply's whole text is
    // passed on as a single value; with one, the single value is can_dm of its source, or an empty
    // value if the reply could not be parsed. Either way the delegate gets exactly one entry.
    if (!contains(m_buf, "{\"relationship\":")) {
        result.push_back(kit::Value(m_buf));
    } else {
        auto doc = kit::Json::parse(m_buf);
        result.push_back(doc ? doc->root()["relationship"]["source"]["can_dm"].toValue() : kit::Value());
    }
    m_buf.clear();
    deliverSearch(result);
}

void QMBRTwitterClient::readPlain() {
    // An event reply holds no tweet, so success is shown by an empty list. The test comes first
    // because such a reply also starts like an object and would otherwise be tried as a tweet.
    if (m_contentTypeIsJson && contains(m_buf, "{\"event\":")) {
        return deliverMessages(std::vector<std::shared_ptr<QMBRMessage>>{});
    }
    if (m_contentTypeIsJson && m_buf.starts_with("{\"")) {
        // A single tweet is delivered without a lookup for a quoted one, unlike in
        // readSingleTweet. An object that is not a tweet falls through to the last line.
        if (auto message = readableTweet(QMBRTwitterJSONParser::parseMessage(m_buf, scope(), false))) {
            return deliverMessages(std::vector<std::shared_ptr<QMBRMessage>>{message});
        }
    }
    // Reached with status 200, so it still counts as a success, but one without anything to show.
    deliverMessages(std::nullopt);
}
