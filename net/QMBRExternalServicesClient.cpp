/*
 * Builds the requests to the push server, the read-position services and several outside services,
 * and turns their replies into fields the caller reads. Each request method first records its kind
 * as a combination of mode flags. When the reply arrives, readReply() picks the way to read it
 * from those flags, the status, the content type and sometimes the sync type. The outcome goes to
 * finish(), which tells the delegate and then returns the client to its pool. The flags and result
 * fields belong to the client, so it serves one request at a time.
 */
#include "net/QMBRExternalServicesClient.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "kit/system/Keychain.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRServiceHosts.h"

namespace {

// ---- Where things live ----

std::string base(const char* key, const char* fallback) {
    // The paths appended to a base begin with a slash, so trailing ones are stripped here: a value
    // ending in "//" loses both and "/sleep.php" still follows a single one.
    std::string value = kit::deployment::value(key, fallback);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}
std::string pushApiBase() { return base("corvana.pushApiBase", "https://api.corvana.com"); }
std::string syncBase() { return base("corvana.syncBase", "https://sync.corvana.com"); }
std::string themeBase() { return base("corvana.themeBase", "https://themes.corvana.com"); }
std::string tweetMarkerBase() { return base("tweetmarker.base", "https://api.tweetmarker.net"); }
std::string instapaperBase() { return base("instapaper.base", "https://www.instapaper.com"); }
std::string translatorBase() { return base("translator.base", "https://api.microsofttranslator.com"); }
std::string favstarBase() { return base("favstar.base", "https://favstar.fm"); }
std::string storifyBase() { return base("storify.base", "https://api.storify.com"); }
std::string tweetBlockerBase() { return base("tweetblocker.base", "https://tweetblocker.com"); }
std::string followCostBase() { return base("followcost.base", "https://followcost.com"); }

// The application's own keys for the outside services; a deployment supplies them.
std::string tweetMarkerApiKey() { return kit::deployment::value("tweetmarker.apiKey"); }
std::string translatorAppId() { return kit::deployment::value("translator.appId"); }
std::string favstarApiKey() { return kit::deployment::value("favstar.apiKey"); }
std::string storifyApiKey() { return kit::deployment::value("storify.apiKey"); }

// The opening tag the translation service wraps its answer in.
constexpr std::string_view kTranslatorStringOpen =
    "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">";
constexpr std::string_view kTranslatorStringClose = "</string>";
// This prefix and the next are compared with the raw start of a reply before it is parsed. A reply
// with a space after the brace, or with another key first, does not match.
constexpr std::string_view kJavaScriptTranslationStart = "{\"responseData\":";
constexpr std::string_view kFollowCostStart = "{\"milliscobles_all_time\"";

constexpr const char* kKeychainService = "Corvana";
// The same name is used for the keychain item and for the older entry in the defaults.
constexpr const char* kInstapaperPasswordKey = "instaPaperPass";

// Guards g_alert, which all clients share: setAlertPresenter() replaces it and readFollowCost()
// copies it under this lock.
std::mutex g_alertLock;
QMBRExternalServicesClient::AlertPresenter g_alert;

// ---- Small helpers ----

std::string esc(std::string_view value) { return QMBRXMLHTTPEncoder::encodeHTTP(value); }

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

std::string flag(const char* key) { return defaults().boolForKey(key) ? "1" : "0"; }

// A device without a stored token sends an empty field; the request is not held back.
std::string deviceToken() { return defaults().stringForKey("deviceToken").value_or(""); }

std::string deviceIdentifier() { return kit::DeviceInfo::current().identifierForVendor(); }

// Type 1 keeps positions on the sync server, 2 on Tweet Marker, and 3 takes them from the replies
// to push registrations. The read-position methods end without a request for 3 and for other
// values.
int64_t syncType() { return defaults().integerForKey("syncType"); }

std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    // Text that is all white space has no first character to keep, so it returns before the length
    // is worked out. For " 42\r\n" first is 1 and last is 2, which keeps two characters.
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

// What an en_US number reader that allows fractions accepts: an optional sign, digits with an
// optional fraction. Surrounding white space (a server's trailing line feed) is not kept, so an
// id field never holds more than the id. Empty when the text is not such a number.
std::string numberOrEmpty(std::string_view text) {
    std::string value = trimmed(text);
    // A leading sign is skipped for the check but kept in the result. "-12.5" starts at index 1,
    // counts three digits and is returned whole; "1.2.3" stops at its second point; "+" and "."
    // reach the end with no digit and give an empty string.
    size_t i = (!value.empty() && (value[0] == '+' || value[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (; i < value.size(); ++i) {
        char c = value[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return {};
        }
    }
    return digits > 0 ? value : std::string();
}

std::vector<std::string> split(std::string_view text, char separator) {
    // Empty pieces are kept, so the number of parts is the number of separators plus one: "5,,7"
    // gives "5", "" and "7", and empty text gives one empty part. Callers that count parts depend
    // on this.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

void removeAll(std::string& text, std::string_view what) {
    // The search resumes where the text was cut, so a match that closes up there is found too. The
    // text to remove must not be empty, or the same place would be found without end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// A JSON value as text: strings as they are, numbers as written, booleans as 1 or 0.
std::optional<std::string> jsonText(const kit::JsonValue& value) {
    // A value that is none of the three kinds gives nullopt, which lets
    // readJavaScriptTranslation() fail on it while readFollowCost() settles for an empty string.
    if (value.isString()) return std::string(*value.getString());
    if (value.isNumber()) return value.numberAsText();
    if (auto b = value.getBool()) return *b ? "1" : "0";
    return std::nullopt;
}

std::string readWholeFile(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives the same
    // empty string as an empty file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// ---- Modes ----

void QMBRExternalServicesClient::setModes(Modes modes) {
    // Each of the seven flags is assigned, including those the caller left out, so nothing of an
    // earlier request can steer how the next reply is read.
    m_TweetBlocker = modes.tweetBlocker;
    m_FollowCost = modes.followCost;
    m_Translation = modes.translation;
    m_Push = modes.push;
    m_PushDM = modes.pushDM;
    m_PushHome = modes.pushHome;
    m_isTheme = modes.isTheme;
}

// ---- Sending ----

void QMBRExternalServicesClient::sendUnsignedPOST(const std::string& url, const std::string& body,
                                                  bool requireSecureTransport) {
    // requestPOSTClear's request, with one more check for bodies that carry a secret.
    reset();
    kit::UrlRequest request = makeRequestNoOAuth(url);
    request.method = kit::HttpMethod::Post;
    request.body = body;
    // The check looks at the URL of the finished request and not at the argument. After a refusal
    // control still goes on to startSession(), the same order of calls as in failWithoutSending().
    if (requireSecureTransport && !QMBRServiceHosts::isSecureTransport(request.url)) {
        refuseRequest("Refused to send credentials over plain http to " + request.url);
    }
    startSession(std::move(request));
}

void QMBRExternalServicesClient::sendPushServerPOST(const std::string& path, const std::string& body,
                                                    bool carriesSecret) {
    // The flag becomes the demand for secure transport. Of the callers here updatePush() alone
    // passes true, as its body alone carries the account's token secret.
    sendUnsignedPOST(pushApiBase() + path, body, carriesSecret);
}

void QMBRExternalServicesClient::failWithoutSending(const std::string& reason) {
    // Used when the input cannot make a request. The steps are those of sendUnsignedPOST(), reset,
    // refuse, start, but with an empty request because no URL has been built.
    reset();
    refuseRequest(reason);
    startSession(kit::UrlRequest{});
}

void QMBRExternalServicesClient::endWithoutRequest() {
    // This path does not go through finish(), so neither delegate method is called from here. A
    // caller must not wait for an answer when the sync type has no position service.
    setUserId("");
    returnToPool();
}

// ---- The push server ----

void QMBRExternalServicesClient::updatePush(const std::string& lastId, const std::string& screenName,
                                            bool firstSync) {
    // With Push as the only flag, a plain-text reply reaches the last part of readReply(), where
    // sync type 3 stores it in m_lastStatusId.
    setModes({.push = true});
    // The "c" field is 1 for sync type 3, the same test readReply() makes before it takes a
    // position from the answer; the two must stay in step. A token or secret that is not stored
    // goes out as an empty field.
    std::string body = "tk=" + esc(deviceToken()) + "&u=" + esc(screenName) +
                       "&sk=" + esc(QMBRAccount::storedTokenSecret().value_or("")) +
                       "&t=" + esc(QMBRAccount::storedTokenKey().value_or("")) + "&lid=" + esc(lastId) +
                       "&did=" + esc(deviceIdentifier()) +
                       "&s=" + std::to_string(static_cast<int32_t>(defaults().integerForKey("soundNotify"))) +
                       "&c=" + (syncType() == 3 ? "1" : "0");
    // The "f" field is present for a first sync and left out otherwise; it is not sent as 0.
    if (firstSync) body += "&f=1";
    body += "&pa=" + flag("enablePushAlert") + "&ps=" + flag("enablePushSound") + "&pb=" + flag("enablePush");
    // The push server polls Twitter for the account, so it is handed the token secret.
    sendPushServerPOST("/reg21ipad.php", body, true);
}

void QMBRExternalServicesClient::updatePushDM(const std::string& lastId, const std::string& screenName,
                                              bool firstSync) {
    // PushDM alone leads the position in the reply to m_lastDMId.
    setModes({.pushDM = true});
    std::string body = "tk=" + esc(deviceToken()) + "&uid=" + esc(screenName) + "&did=" + esc(deviceIdentifier()) +
                       "&lid=" + esc(lastId) + "&c=" + (syncType() == 3 ? "1" : "0");
    if (firstSync) body += "&f=1";
    sendPushServerPOST("/regdm2ipad.php", body, false);
}

void QMBRExternalServicesClient::updateHome(const std::string& lastId, const std::string& screenName,
                                            bool firstSync) {
    // PushHome alone leads the position to m_lastHomeId. Unlike the other two registrations, this
    // body has neither the device token nor the "c" field.
    setModes({.pushHome = true});
    std::string body = "did=" + esc(deviceIdentifier()) + "&uid=" + esc(screenName) + "&lid=" + esc(lastId);
    if (firstSync) body += "&f=1";
    sendPushServerPOST("/synchome.php", body, false);
}

void QMBRExternalServicesClient::updatePushPreferences(const std::string& screenName) {
    // With no mode set, a plain-text reply with status 200 counts as success and nothing is taken
    // from it.
    setModes({});
    std::string mentionType = "0";
    // The raw object is read beside the integer because a setting never made must be told from a
    // stored 0. No setting or 2 is sent as "1", 1 is sent as "2", and other values, 0 among them,
    // as "0".
    kit::Value stored = defaults().objectForKey("pushMentionType");
    int64_t type = defaults().integerForKey("pushMentionType");
    if (stored.isNull() || type == 2) {
        mentionType = "1";
    } else if (type == 1) {
        mentionType = "2";
    }
    // The server reads "did=...&" followed by "&pa=": the empty pair between is what it expects.
    std::string body = "tk=" + esc(deviceToken()) + "&uid=" + esc(screenName) + "&did=" + esc(deviceIdentifier()) +
                       "&" + "&pa=" + flag("enablePushAlert") + "&ps=" + flag("enablePushSound") +
                       "&pb=" + flag("enablePush") + "&tm=" + mentionType + "&td=" + flag("pushDM") +
                       "&tr=" + flag("pushRT") + "&tf=" + flag("pushFav") + "&tfl=" + flag("pushFol") +
                       "&tl=" + flag("pushList") + "&bda=" + flag("blockDefaultAvatars");
    sendPushServerPOST("/regprefs.php", body, false);
}

void QMBRExternalServicesClient::updateSleep(bool enable, std::optional<kit::Date> start, std::optional<kit::Date> end,
                                             const std::string& screenName) {
    setModes({.push = true});
    // Only the time of day is sent, in UTC: 23:30 in a zone two hours ahead goes out as 21:30. A
    // missing date leaves its field in the body with an empty value.
    auto time = [](const std::optional<kit::Date>& d) { return d ? esc(getUTCFormatTime(*d)) : std::string(); };
    std::string body = "tk=" + esc(deviceToken()) + "&uid=" + esc(screenName) + "&did=" + esc(deviceIdentifier()) +
                       "&start=" + time(start) + "&end=" + time(end) +
                       "&enable=" + (enable ? "true" : "false");
    // The account proves itself with an Echo: a signature the server can verify with Twitter,
    // which (unlike a Twitter-signed request) may go to a host that is not Twitter's.
    requestPOSTEcho(pushApiBase() + "/sleep.php", std::optional<std::string>(body));
}

void QMBRExternalServicesClient::retrieveLastPushDate(const std::string& screenName) {
    // TweetBlocker together with Push is a combination of its own and not a look-up: readReply()
    // then puts the body in m_translatedText, where the caller finds the answer.
    setModes({.tweetBlocker = true, .push = true});
    sendPushServerPOST("/lastpush.php",
                       "tk=" + esc(deviceToken()) + "&uid=" + esc(screenName) + "&did=" + esc(deviceIdentifier()),
                       false);
}

void QMBRExternalServicesClient::testPush(const std::string& screenName) {
    // FollowCost together with Push makes status 200 a success by itself; the body is not kept.
    setModes({.followCost = true, .push = true});
    sendPushServerPOST("/testpush.php",
                       "tk=" + esc(deviceToken()) + "&uid=" + esc(screenName) + "&did=" + esc(deviceIdentifier()),
                       false);
}

void QMBRExternalServicesClient::trackUser(const std::string& screenName, const std::string& userId) {
    // The tracking calls borrow the theme flag because it makes readReply() pass the body on in
    // m_translatedText, whatever its content type.
    setModes({.isTheme = true});
    // "u" names the signed-in account, while "t" and "ti" name the user to be tracked. The
    // parameter screenName is the tracked user, not the account.
    requestGETNoSign(pushApiBase() + "/track.php?u=" + esc(QMBRAccount::sharedInstance().screenName()) +
                     "&m=add&t=" + esc(screenName) + "&ti=" + esc(userId));
}

void QMBRExternalServicesClient::untrackUser(const std::string& screenName, const std::string& userId) {
    setModes({.isTheme = true});
    requestGETNoSign(pushApiBase() + "/track.php?u=" + esc(QMBRAccount::sharedInstance().screenName()) +
                     "&m=remove&t=" + esc(screenName) + "&ti=" + esc(userId));
}

void QMBRExternalServicesClient::checkTrack(const std::string& screenName) {
    setModes({.isTheme = true});
    // The view form sends no "ti", so the user is looked up by screen name alone.
    requestGETNoSign(pushApiBase() + "/track.php?u=" + esc(QMBRAccount::sharedInstance().screenName()) +
                     "&m=view&t=" + esc(screenName));
}

void QMBRExternalServicesClient::trackList() {
    setModes({.isTheme = true});
    requestGETNoSign(pushApiBase() + "/tracking.php?u=" + esc(QMBRAccount::sharedInstance().screenName()));
}

std::string QMBRExternalServicesClient::getUTCFormatTime(kit::Date date) {
    // The fixed POSIX locale keeps the digits and the 24-hour form independent of the user's
    // region settings, which matters for a time that a server parses.
    return kit::dateformat::format(date, "HH:mm", "UTC", "en_US_POSIX");
}

std::string QMBRExternalServicesClient::getLocalFormatTime(kit::Date date) {
    return kit::dateformat::format(date, "HH:mm", {}, "en_US_POSIX");
}

// ---- Read positions ----

void QMBRExternalServicesClient::tweetMarkerUpdatePosition(const std::string& collection,
                                                           const std::string& statusIds,
                                                           const std::string& screenName) {
    setModes({});
    // Positions of an earlier request are cleared before anything is sent, so a later reader finds
    // them empty and not out of date.
    m_lastHomeId.clear();
    m_lastStatusId.clear();
    m_lastDMId.clear();
    switch (syncType()) {
    case 2:
        // The ids are the whole body here, with no field name in front; the collection, the user
        // and the key travel in the URL.
        requestPOSTEchoNoContentType(tweetMarkerBase() + "/v1/lastread?collection=" + esc(collection) +
                                         "&username=" + esc(screenName) + "&api_key=" + esc(tweetMarkerApiKey()),
                                     esc(statusIds));
        return;
    case 1: {
        // The order of the ids is fixed: "11,22,33" goes out as h=11, n=22 and d=33, the order in
        // which readPositions() reads them back. Parts after the third are ignored.
        auto ids = split(statusIds, ',');
        if (ids.size() < 3) {
            // Saving fewer than three positions would blank the others on the server.
            failWithoutSending("Three read positions are needed, got \"" + statusIds + "\"");
            return;
        }
        requestGETNoSign(syncBase() + "/setSync.php?did=" + esc(deviceIdentifier()) + "&u=" + esc(screenName) +
                         "&h=" + esc(ids[0]) + "&n=" + esc(ids[1]) + "&d=" + esc(ids[2]));
        return;
    }
    // Sync type 3 ends here as well, since its positions travel with the push registrations.
    default: endWithoutRequest();
    }
}

void QMBRExternalServicesClient::tweetMarkerUpdatePositionForAnyTimeline(const std::string& collection,
                                                                         const std::string& statusId,
                                                                         const std::string& screenName) {
    setModes({});
    // Just this field is cleared, because a single timeline's position has no part in the three
    // main ones.
    m_lastOtherId.clear();
    switch (syncType()) {
    case 2:
        requestPOSTEchoNoContentType(tweetMarkerBase() + "/v1/lastread?collection=" + esc(collection) +
                                         "&username=" + esc(screenName) + "&api_key=" + esc(tweetMarkerApiKey()),
                                     esc(statusId));
        return;
    case 1:
        // The sync server takes the timeline's name in "tl" and its position in "tlv". A single id
        // needs no count of parts, unlike the three-position form.
        requestGETNoSign(syncBase() + "/setSync.php?did=" + esc(deviceIdentifier()) + "&u=" + esc(screenName) +
                         "&tl=" + esc(collection) + "&tlv=" + esc(statusId));
        return;
    default: endWithoutRequest();
    }
}

void QMBRExternalServicesClient::tweetMarkerGetPositionForTimeline(const std::string& collection,
                                                                   const std::string& screenName) {
    // The three push flags together mark a request for positions. readReply() tests for all three
    // before it looks at them singly, where each would mean a registration.
    setModes({.push = true, .pushDM = true, .pushHome = true});
    m_lastHomeId.clear();
    m_lastStatusId.clear();
    m_lastDMId.clear();
    switch (syncType()) {
    case 2:
        requestGETNoSign(tweetMarkerBase() + "/v1/lastread?collection=" + esc(collection) +
                         "&username=" + esc(screenName) + "&api_key=" + esc(tweetMarkerApiKey()));
        return;
    case 1:
        requestGETNoSign(syncBase() + "/getSync.php?tl=" + esc(collection) + "&did=" + esc(deviceIdentifier()) +
                         "&u=" + esc(screenName));
        return;
    default: endWithoutRequest();
    }
}

void QMBRExternalServicesClient::tweetMarkerGetPositionForAnyTimeline(const std::string& collection,
                                                                      const std::string& screenName) {
    // The flags are the same as for the main timelines, so readPositions() cannot tell the two
    // methods apart and goes by the number of parts in the reply. A single value lands in
    // m_lastOtherId.
    setModes({.push = true, .pushDM = true, .pushHome = true});
    m_lastOtherId.clear();
    switch (syncType()) {
    case 2:
        requestGETNoSign(tweetMarkerBase() + "/v1/lastread?collection=" + esc(collection) +
                         "&username=" + esc(screenName) + "&api_key=" + esc(tweetMarkerApiKey()));
        return;
    case 1:
        requestGETNoSign(syncBase() + "/getSync.php?did=" + esc(deviceIdentifier()) + "&u=" + esc(screenName) +
                         "&tl=" + esc(collection));
        return;
    default: endWithoutRequest();
    }
}

// ---- Read-later, translation, story, theme, look-ups ----

std::optional<std::string> QMBRExternalServicesClient::instapaperPassword() {
    auto& keychain = kit::Keychain::shared();
    if (auto legacy = defaults().stringForKey(kInstapaperPasswordKey)) {
        // A password left in the defaults file by an older version: move it where secrets live.
        if (keychain.setString(kKeychainService, kInstapaperPasswordKey, *legacy)) {
            // Reached only once the keychain has reported the write as done. If the write fails,
            // the entry stays in the defaults, the password is still returned and the next call
            // tries the move again.
            defaults().removeObjectForKey(kInstapaperPasswordKey);
            defaults().synchronize();
        }
        return legacy;
    }
    return keychain.stringForKey(kKeychainService, kInstapaperPasswordKey);
}

void QMBRExternalServicesClient::setInstapaperPassword(const std::optional<std::string>& password) {
    auto& keychain = kit::Keychain::shared();
    if (password) {
        keychain.setString(kKeychainService, kInstapaperPasswordKey, *password);
    } else {
        keychain.removeItem(kKeychainService, kInstapaperPasswordKey);
    }
    // An entry left in the defaults has to go, because instapaperPassword() looks there first and
    // would return the old password in place of the new one, or after a removal.
    if (!defaults().objectForKey(kInstapaperPasswordKey).isNull()) {
        defaults().removeObjectForKey(kInstapaperPasswordKey);
        defaults().synchronize();
    }
}

void QMBRExternalServicesClient::sendToInstapaper(const std::string& url, const std::string&) {
    // readReply() takes status 201 as a success only when this flag is set.
    setModes({.tweetBlocker = true});
    std::string user = defaults().stringForKey("instaPaperUser").value_or("");
    std::string password = instapaperPassword().value_or("");
    std::string body = "username=" + esc(user);
    // An account without a password sends no password field at all, instead of an empty one.
    if (!password.empty()) body += "&password=" + esc(password);
    body += "&auto-title=1&url=" + esc(url);
    sendUnsignedPOST(instapaperBase() + "/api/add", body, true);
}

void QMBRExternalServicesClient::getTranslation(const std::string& text) {
    setModes({.translation = true});
    std::string language;
    // The first stored language wins, then the first one the system prefers, then "en".
    if (auto stored = defaults().arrayForKey("AppleLanguages"); stored && !stored->empty()) {
        language = stored->front().toString();
    } else if (auto preferred = kit::preferredLanguages(); !preferred.empty()) {
        language = preferred.front();
    }
    if (language.empty()) language = "en";
    // British English alone is folded into "en"; other tags with a region, such as "pt-BR", are
    // passed on unchanged.
    if (language == "en-GB") language = "en";
    // The text is escaped in full: an "&" or "#" in a tweet must not end the parameter.
    requestGETNoSign(translatorBase() + "/v2/Http.svc/Translate?contentType=" + esc("text/plain") +
                     "&appId=" + esc(translatorAppId()) + "&from=&to=" + esc(language) + "&text=" + esc(text));
}

void QMBRExternalServicesClient::awardTweetOfDay(const std::string& statusId) {
    setModes({.tweetBlocker = true, .push = true});
    std::map<std::string, std::string> headers = {
        {"X-Twitter-User-ID", QMBRAccount::sharedInstance().screenName()},
        {"X-Favstar-API-Key", favstarApiKey()},
    };
    // The award needs no body: the tweet is named in the path, the user and the key in the
    // headers.
    requestPOSTEcho(favstarBase() + "/tweets/" + esc(statusId) + "/record_tweet_of_the_day", headers, std::nullopt);
}

void QMBRExternalServicesClient::createStory(const std::vector<std::shared_ptr<QMBRStatus>>& conversation) {
    setModes({.tweetBlocker = true, .push = true});
    std::string title = "Conversation with";
    std::string slug = "conversation-with";
    std::string firstId;
    bool haveFirst = false;
    kit::Value::Array elements;
    std::vector<std::string> seen;
    const std::string webHost = QMBRAccount::twitterWebHost();
    for (const auto& row : conversation) {
        // Rows without a message are skipped, so the first id comes from the first usable row,
        // which need not be the first row.
        if (!row || !row->message()) continue;
        const auto& message = row->message();
        std::string screenName = message->screenName();
        std::string statusId = message->statusId();
        if (!haveFirst) {
            firstId = statusId;
            haveFirst = true;
        }
        // A name enters the title and slug once, in order of first appearance, while each tweet
        // becomes an element. Tweets 7 by red, 8 by Blue and 9 by red give "Conversation with @red
        // @Blue", the slug "conversation-with-red-blue-7" and three elements.
        if (std::find(seen.begin(), seen.end(), screenName) == seen.end()) {
            title += " @" + screenName;
            slug += "-" + kit::text::lowercase(screenName);
            seen.push_back(screenName);
        }
        elements.emplace_back("https://" + webHost + "/" + screenName + "/status/" + statusId);
    }
    // This covers both an empty conversation and one in which no row has a message.
    if (!haveFirst) {
        failWithoutSending("A story needs at least one tweet");
        return;
    }
    // The first tweet's id at the end keeps apart the slugs of two conversations between the same
    // people.
    slug += "-" + firstId;
    kit::Value::Dictionary story{{"title", title}, {"slug", slug}, {"elements", elements}};
    auto storyText = kit::Json::write(kit::Value(story));
    if (!storyText) {
        failWithoutSending("The story could not be written: " + storyText.error().message);
        return;
    }
    std::string body = "publish=true&api_key=" + esc(storifyApiKey()) + "&story=" + esc(*storyText);
    requestPOSTEcho(storifyBase() + "/v1/stories/" + esc(QMBRAccount::sharedInstance().screenName()) + "/create",
                    std::optional<std::string>(body));
}

void QMBRExternalServicesClient::uploadTheme(const std::string&, const std::string& title, const std::string& user) {
    setModes({.isTheme = true});
    // The theme editor has just archived the theme under this name; a file that cannot be read
    // gives an empty file part and the upload still goes.
    std::string file = readWholeFile(QMBRCache::createThemeCacheDirectory() + "themeToUpload.plist");
    // The parts are joined by hand, so this boundary has to be the one the request's content type
    // announces.
    const std::string boundary = kMultipartBoundary;
    std::string body;
    // Each text part is a boundary line, its header, a blank line and the value. The blank line
    // ends the headers; without it the value would be read as one of them.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"screenName", user}, {"title", title}}) {
        body += "--" + boundary + "\nContent-Disposition: form-data; name=\"" + key + "\"\n\n" + value + "\n";
    }
    body += "--" + boundary + "\n";
    body += "Content-Disposition: form-data; name=\"theme\";filename=\"theme.plist\"\nContent-Type: application/x-plist\n\n";
    body += file;
    // The two dashes after the boundary mark the end of the whole body, not the start of another
    // part.
    body += "\n--" + boundary + "--\n";
    requestPOSTEchoData(themeBase() + "/uploadTheme.php", body);
}

void QMBRExternalServicesClient::getTweetBlockerStatusWithScreenName(const std::string& screenName) {
    // With this flag alone status 200 is a success and readReply() keeps nothing of the body.
    setModes({.tweetBlocker = true});
    requestGETEcho(tweetBlockerBase() + "/api/username/" + esc(screenName) + ".json");
}

void QMBRExternalServicesClient::getFollowCostStatusWithScreenName(const std::string& screenName) {
    setModes({.followCost = true});
    // Figures of an earlier look-up must not pass for this user's.
    m_followCostAllTime.clear();
    m_followCostRecently.clear();
    m_followCostGoldenIndex.clear();
    m_followCostReplyIndex.clear();
    requestGETNoSign(followCostBase() + "/" + esc(screenName) + ".json");
}

void QMBRExternalServicesClient::setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(g_alertLock);
    g_alert = std::move(presenter);
}

// ---- Replies ----

void QMBRExternalServicesClient::requestSucceeded() { finish(readReply()); }

void QMBRExternalServicesClient::requestFailed(const std::optional<kit::UrlError>&) {
    // The text is cleared before the delegate is told, so a failure never comes with the
    // translation of an earlier request.
    m_translatedText.clear();
    finish(Outcome::Fail);
}

void QMBRExternalServicesClient::finish(Outcome outcome) {
    // A delegate that lends this client again from its callback replaces itself; keep the one
    // being called alive through the call.
    auto delegate = m_delegate;
    // The outcome Silent matches neither test: the delegate hears nothing, yet the client still
    // goes back to the pool.
    if (delegate) {
        if (outcome == Outcome::Succeed) delegate->externalServicesClientSucceeded(*this);
        if (outcome == Outcome::Fail) delegate->externalServicesClientFailed(*this);
    }
    // This comes last so that the delegate can read the result fields before the client is given
    // back.
    returnToPool();
}

QMBRExternalServicesClient::Outcome QMBRExternalServicesClient::readReply() {
    m_translatedText.clear();
    // Text the platform cannot decode as UTF-8 reads as no text at all.
    const std::string body = kit::text::isValidUtf8(m_recievedData) ? m_recievedData : std::string();
    const int32_t status = m_statusCode;

    // A 404 is settled before the JSON exception below, so it fails even when the service explains
    // itself in JSON.
    if (status == 404) return Outcome::Fail;
    if (status == 201) return m_TweetBlocker ? Outcome::Succeed : Outcome::Silent;
    // Other statuses fail, except a JSON answer to a request flagged both TweetBlocker and Push.
    // That one is reported as a success with the service's words in m_translatedText, so the
    // delegate cannot take success as proof that the award or story was accepted.
    if (status != 200) {
        // The tweet-of-the-day and story services explain their refusals in JSON.
        if (m_contentTypeIsJson && m_TweetBlocker && m_Push) {
            m_translatedText = body;
            return Outcome::Succeed;
        }
        return Outcome::Fail;
    }
    if (m_isTheme) {
        m_translatedText = body;
        return Outcome::Succeed;
    }
    // From here the combined flags are tested before the single ones. Were TweetBlocker tested
    // alone first, a request flagged TweetBlocker and Push would succeed without its body being
    // kept.
    if (m_Push && m_FollowCost) return Outcome::Succeed;
    if (m_Push && m_TweetBlocker) {
        m_translatedText = body;
        return Outcome::Succeed;
    }
    if (m_Push && m_PushDM && m_PushHome) return readPositions();
    if (m_TweetBlocker) return Outcome::Succeed;

    if (m_contentTypeIsXml) {
        if (m_Translation) return readXmlTranslation();
        return Outcome::Succeed;
    }
    // A script reply is of use only as a translation with the expected start; otherwise it ends
    // silently, with no callback.
    if (m_contentTypeIsJS) {
        if (m_Translation && m_recievedData.starts_with(kJavaScriptTranslationStart)) return readJavaScriptTranslation();
        return Outcome::Silent;
    }
    if (m_contentTypeIsJson) {
        // FollowCost stands alone at this point, because its combination with Push has already
        // returned above.
        if (m_FollowCost) return readFollowCost();
        return Outcome::Silent;
    }
    // The registration replies: with sync through the push server they carry the position.
    if (syncType() == 3) {
        // The three flags together have returned earlier, so a registration has just one of them
        // set here. An unexpected body, such as a sentence, becomes an empty position through
        // numberOrEmpty() and the outcome is still a success.
        if (m_Push) {
            m_lastStatusId = numberOrEmpty(body);
        } else if (m_PushDM) {
            m_lastDMId = numberOrEmpty(body);
        } else if (m_PushHome) {
            m_lastHomeId = numberOrEmpty(body);
        }
    }
    return Outcome::Succeed;
}

QMBRExternalServicesClient::Outcome QMBRExternalServicesClient::readPositions() {
    // This method reads the raw data, not the checked copy in readReply(), so it makes the UTF-8
    // test itself, and here undecodable text is a failure.
    if (!kit::text::isValidUtf8(m_recievedData)) return Outcome::Fail;
    // "11,22,33\n" gives home 11, status 22 and direct message 33, the line feed being trimmed.
    // "44\n" is one part and goes to m_lastOtherId. "1,2" has two parts, so the whole text is
    // tried as one number and the comma makes it empty.
    auto parts = split(m_recievedData, ',');
    // Three parts are the three main timelines, whichever collections were asked for.
    if (parts.size() == 3) {
        m_lastHomeId = numberOrEmpty(parts[0]);
        m_lastStatusId = numberOrEmpty(parts[1]);
        m_lastDMId = numberOrEmpty(parts[2]);
    } else {
        m_lastOtherId = numberOrEmpty(m_recievedData);
    }
    return Outcome::Succeed;
}

QMBRExternalServicesClient::Outcome QMBRExternalServicesClient::readXmlTranslation() {
    // Undecodable text still counts as a success, with m_translatedText left empty as readReply()
    // set it.
    if (!kit::text::isValidUtf8(m_recievedData)) return Outcome::Succeed;
    std::string text = m_recievedData;
    // The tags are removed by their literal text, without parsing the XML, so entities in the
    // answer stay as they are. An opening tag written in any other way would remain in the text.
    removeAll(text, kTranslatorStringOpen);
    removeAll(text, kTranslatorStringClose);
    m_translatedText = std::move(text);
    return Outcome::Succeed;
}

QMBRExternalServicesClient::Outcome QMBRExternalServicesClient::readJavaScriptTranslation() {
    auto document = kit::Json::parse(m_recievedData);
    if (!document) return Outcome::Fail;
    // The text is taken from two levels down, and a reply that lacks it or holds an object there
    // fails instead of showing an empty translation.
    auto text = jsonText(document->root()["responseData"]["translatedText"]);
    if (!text) return Outcome::Fail;
    // The service's text arrives escaped and is decoded before it is stored. If decoding fails,
    // m_translatedText stays empty.
    auto decoded = QMBRXMLHTTPEncoder::decodeHTTP(*text);
    if (!decoded) return Outcome::Fail;
    m_translatedText = std::move(*decoded);
    return Outcome::Succeed;
}

QMBRExternalServicesClient::Outcome QMBRExternalServicesClient::readFollowCost() {
    std::optional<kit::JsonDocument> document;
    // Two conditions must hold: the expected first key, which is checked before the cost of
    // parsing, and a root that is an object. If either fails, the document stays unset and the
    // alert below follows.
    if (m_recievedData.starts_with(kFollowCostStart)) {
        if (auto parsed = kit::Json::parse(m_recievedData); parsed && parsed->root().isObject()) {
            document.emplace(std::move(*parsed));
        }
    }
    if (!document) {
        // The presenter is copied under the lock and called after its release. A presenter that
        // calls setAlertPresenter() would otherwise block on a mutex its own thread holds.
        AlertPresenter alert;
        {
            std::lock_guard lock(g_alertLock);
            alert = g_alert;
        }
        if (alert) {
            alert("Invalid JSON Response", "FollowCost did not respond with a valid response, please try again later.");
        }
        return Outcome::Fail;
    }
    const kit::JsonValue root = document->root();
    // A figure that is absent becomes an empty string and does not fail the reply, so a caller has
    // to allow for blanks among the four.
    m_followCostAllTime = jsonText(root["average_tweets_per_day"]).value_or("");
    m_followCostRecently = jsonText(root["average_tweets_per_day_recently"]).value_or("");
    m_followCostGoldenIndex = jsonText(root["political_index"]).value_or("");
    m_followCostReplyIndex = jsonText(root["at_reply_index"]).value_or("");
    return Outcome::Succeed;
}

void QMBRExternalServicesClient::prepareForReuse() {
    // Letting go of the delegate keeps an idle client in the pool from holding its last user
    // alive. The position and follow-cost fields are not cleared here, which is why the methods
    // that request them clear them first.
    m_delegate.reset();
    m_TweetBlocker = m_FollowCost = m_Translation = m_Push = m_PushDM = m_PushHome = m_isTheme = false;
    QMBROAuthClient::prepareForReuse();
}
