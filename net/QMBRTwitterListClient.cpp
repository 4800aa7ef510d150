/*
 * Sends Twitter list requests and turns their replies into QMBRList records, paging cursors and a
 * short answer text. An operation goes through get or post, where start records the mode and
 * clears the old results before the request leaves. When the reply arrives, requestSucceeded
 * checks status, content type and refusal, then uses the recorded mode to choose between a fixed
 * answer, readJson and the XML reader. The delegate is called next, and the client returns to its
 * pool last. The XML reader at the end builds the same records from element events, tracking
 * whether it is inside a list or its owner.
 */
#include "net/QMBRTwitterListClient.h"

#include <algorithm>
#include <limits>

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRUser.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRTwitterJSONReading.h"
#include "net/QMBRTwitterListXMLReader.h"
#include "model/QMBRList.h"

using kit::JsonValue;

namespace {

// Encodes one value at a time, before it is joined to the others, so that an "&" in a list name or
// description cannot start a new parameter. Passing an already joined query through it would
// encode the separators too.
std::string listEnc(const std::string& s) { return QMBRXMLHTTPEncoder::encodeHTTP(s); }

// Compares physical pixels, not points: a 320 point screen at scale 2 gives 640 and takes the
// larger avatars, while at scale 1 it gives 320 and does not. A scale below 1 counts as 1.
bool listWideScreen() {
    const auto& device = kit::DeviceInfo::current();
    return device.screenWidth() * std::max(device.screenScale(), 1.0) > 320;
}

// Clamps before narrowing, so a count too large for 32 bits stays large instead of changing sign:
// 3,000,000,000 becomes 2,147,483,647.
int32_t count32(JsonValue v) {
    const int64_t n = v.getInt64OrDefault(0);
    return int32_t(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string text(JsonValue v) { return std::string(v.getStringOrDefault()); }

// One record from one JSON list object.
std::shared_ptr<QMBRList> listFromJson(JsonValue l) {
    auto list = QMBRList::init();
    list->setSlug(text(l["slug"]));
    // Set only when a string was sent, so a missing or null description leaves the value the new
    // record started with.
    if (auto d = l["description"].getString()) list->setDescription(std::string(*d));
    list->setList_id(text(l["id_str"]));
    list->setList_name(text(l["name"]));
    list->setName(text(l["name"]));
    list->setMember_count(count32(l["member_count"]));
    list->setSubscriber_count(count32(l["subscriber_count"]));
    list->setMode(text(l["mode"]));
    const JsonValue u = l["user"];
    // The owner is filled in through the record's own user object, so QMBRList::init must supply
    // one; it is used without a null check.
    const auto& owner = list->user();
    owner->setScreen_name(text(u["screen_name"]));
    owner->setName(text(u["name"]));
    // "id" is taken first, as a string or as a whole number; "id_str" is the fallback when "id" is
    // missing or of another kind.
    owner->setUser_id(QMBRJSONReading::idText(u["id"]).value_or(text(u["id_str"])));
    if (auto avatar = u["profile_image_url_https"].getString()) {
        std::string url = QMBRJSONReading::unescaped(*avatar);
        // The size is part of the file name: "a_normal.png" becomes "a_bigger.png". A URL without
        // "_normal." is left as it is.
        if (listWideScreen()) QMBRJSONReading::replaceAll(url, "_normal.", "_bigger.");
        owner->setIconForURL(url);
        owner->setProfile_image_url(url);
        list->setProfile_image_url(url);
    }
    owner->setLocation(text(u["location"]));
    owner->setUrl(text(u["url"]));
    list->setScreen_name(owner->screen_name());
    return list;
}

// A cursor as text, whether sent as a string or as a number.
std::string cursorText(JsonValue v) {
    if (auto s = v.getString()) return std::string(*s);
    if (v.isNumber()) return v.numberAsText();
    return {};
}

}  // namespace

// A proxy value replaces the whole root, version path included, so it must already hold any path
// its server needs before "lists/...". The default is read again for each request, so a change
// applies from the next one.
std::string QMBRTwitterListClient::URLForTwitterWithAccount() {
    auto proxy = kit::UserDefaults::standardUserDefaults().stringForKey("proxyTwitter");
    if (proxy && !proxy->empty()) return *proxy + "/";
    return QMBRServiceHosts::apiBase() + "/1.1/";
}

// ---- Operations ----

void QMBRTwitterListClient::start(Mode mode) {
    // Mode::None leaves all three flags false, and readJson relies on that to recognise a plain
    // change request.
    m_isLists = mode == Mode::Lists;
    m_isInfo = mode == Mode::Info;
    m_dontParse = mode == Mode::DontParse;
    // Cleared for every request; getSubscribedToListWithScreenName raises it again once get has
    // returned.
    m_isSubscriberCheck = false;
    // A new request starts from nothing, so no reader of a failure sees a previous reply's lists.
    m_lists.clear();
    m_nextCursor.clear();
    m_previousCursor.clear();
    m_returnText.clear();
}

// start comes before the send because the reply is interpreted by the flags it sets, and because
// it clears the results the reply will fill.
void QMBRTwitterListClient::get(Mode mode, const std::string& pathAndQuery) {
    start(mode);
    requestGET(URLForTwitterWithAccount() + pathAndQuery);
}

void QMBRTwitterListClient::post(Mode mode, const std::string& path, const std::string& body) {
    start(mode);
    requestPOST(URLForTwitterWithAccount() + path, body);
}

void QMBRTwitterListClient::getListsWithScreenName(const std::string& screenName, const std::string& cursor) {
    get(Mode::Lists, "lists/ownerships.json?screen_name=" + listEnc(screenName) + "&cursor=" + listEnc(cursor));
}

void QMBRTwitterListClient::getListsSubscribedWithScreenName(const std::string& screenName, const std::string& cursor) {
    get(Mode::Lists, "lists/subscriptions.json?screen_name=" + listEnc(screenName) + "&cursor=" + listEnc(cursor));
}

void QMBRTwitterListClient::getListMentionsWithScreenName(const std::string& screenName, const std::string& cursor) {
    get(Mode::Lists, "lists/memberships.json?screen_name=" + listEnc(screenName) + "&cursor=" + listEnc(cursor));
}

void QMBRTwitterListClient::listInfo(const std::string& owner, const std::string& slug, const std::string& userId) {
    get(Mode::Info, "lists/show.json?slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner) + "&user_id=" + listEnc(userId));
}

void QMBRTwitterListClient::getSubscribedToListWithScreenName(const std::string& owner, const std::string& slug,
                                                              const std::string& userId) {
    get(Mode::Lists,
        "lists/subscribers/show.json?slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner) + "&user_id=" + listEnc(userId));
    // Must follow get, whose call to start clears the flag. requestSucceeded reads it to take a
    // 404 as an answer rather than a failure.
    m_isSubscriberCheck = true;
}

void QMBRTwitterListClient::subscribeToList(const std::string& owner, const std::string& slug) {
    post(Mode::None, "lists/subscribers/create.json", "slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner));
}

void QMBRTwitterListClient::unsubscribeToList(const std::string& owner, const std::string& slug) {
    post(Mode::None, "lists/subscribers/destroy.json", "slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner));
}

void QMBRTwitterListClient::createListWithNameAndType(const std::string& name, const std::string&, bool privateMode) {
    post(Mode::None, "lists/create.json",
         "name=" + listEnc(name) + "&mode=" + listEnc(privateMode ? "private" : "public"));
}

void QMBRTwitterListClient::createListWithNameAndTypeAndDescription(const std::string& name, const std::string&,
                                                                    bool privateMode, const std::string& description) {
    std::string body = "name=" + listEnc(name) + "&mode=" + listEnc(privateMode ? "private" : "public");
    if (!description.empty()) body += "&description=" + listEnc(description);
    post(Mode::None, "lists/create.json", body);
}

void QMBRTwitterListClient::deleteListWithNameAndType(const std::string& slug, const std::string& owner) {
    // DontParse makes a successful reply end in setDontHide, so the body is not turned into
    // records.
    post(Mode::DontParse, "lists/destroy.json", "slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner));
}

void QMBRTwitterListClient::subscribeUserToListScreen_nameUserName(const std::string& slug, const std::string& owner,
                                                                   const std::string& userName) {
    post(Mode::DontParse, "lists/members/create.json",
         "slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner) + "&screen_name=" + listEnc(userName));
}

void QMBRTwitterListClient::subscribeUserToListScreen_nameUserid(const std::string& slug, const std::string& owner,
                                                                 const std::string& userId) {
    // Differs from the screen name variant only in sending "user_id", which still finds the member
    // after a change of screen name.
    post(Mode::DontParse, "lists/members/create.json",
         "slug=" + listEnc(slug) + "&owner_screen_name=" + listEnc(owner) + "&user_id=" + listEnc(userId));
}

void QMBRTwitterListClient::unsubscribeUserToList(const std::string& listId, const std::string&,
                                                  const std::string& userId) {
    post(Mode::DontParse, "lists/members/destroy.json", "list_id=" + listEnc(listId) + "&user_id=" + listEnc(userId));
}

// ---- Replies ----

void QMBRTwitterListClient::failed() {
    // The local copy keeps the delegate alive through the call, even if the callback sets another
    // delegate on this client.
    if (auto d = m_delegate) d->twitterListClientFailed(*this);
}

void QMBRTwitterListClient::requestFailed(const std::optional<kit::UrlError>&) {
    auto keep = shared_from_this();
    // A transfer failure carries no words from the service, so a refusal left by an earlier
    // request must not be shown with it.
    m_serviceError.reset();
    failed();
    returnToPool();
}

void QMBRTwitterListClient::setDontHide() {
    m_lists.clear();
    // Twitter uses cursor "0" for no further page, so code that pages by cursor stops here.
    m_nextCursor = m_previousCursor = "0";
    m_returnText = kDontHide;
}

void QMBRTwitterListClient::requestSucceeded() {
    // The delegate may drop its last reference to this client; keep it through the hand-back.
    auto keep = shared_from_this();
    // An error status has its body read whatever the content type; at status 200 only a JSON body
    // is searched for a refusal.
    m_serviceError = m_contentTypeIsJson || m_statusCode != 200 ? QMBRServiceError::read(m_recievedData) : std::nullopt;
    // Only the subscriber check answers "no" with a 404; to any other request it is a failure (no
    // such list or user), not an empty result.
    if (m_statusCode == 404 && m_isSubscriberCheck) {
        // Tested before the general failure branch, which would otherwise catch this 404 as a
        // status other than 200.
        m_returnText = kNotSubscribed;
    } else if (m_statusCode != 200 || (!m_contentTypeIsXml && !m_contentTypeIsJson) || m_serviceError) {
        // A refusal at status 200 (a validation failure) is one too: no empty list, no answer text.
        failed();
        // Returning to the pool comes after the callback because it drops the delegate. The return
        // that follows keeps the success callback from running as well.
        returnToPool();
        return;
    } else if (m_contentTypeIsXml) {
        if (m_dontParse) {
            setDontHide();
        } else {
            QMBRTwitterListXMLReader reader;
            reader.parseXMLData(m_recievedData);
            m_lists = reader.lists();
            m_nextCursor = reader.nextCursor();
            m_previousCursor = reader.previousCursor();
            m_returnText.clear();
        }
    } else {
        readJson();
    }
    if (auto d = m_delegate) d->twitterListClientSucceeded(*this);
    returnToPool();
}

void QMBRTwitterListClient::readJson() {
    if (m_dontParse && !m_isInfo) {
        setDontHide();
        return;
    }
    // Only Mode::None gets this far with both flags false: the accepted reply is itself the
    // answer, and its body is not read for records.
    if (!m_isInfo && !m_isLists) {
        m_returnText = kSubscribed;
        return;
    }
    auto doc = QMBRJSONReading::parseUtf8(m_recievedData);
    // When the body does not parse, root is an empty value, so the reads below find nothing.
    const JsonValue root = doc ? doc->root() : JsonValue();
    if (m_isInfo) {
        // The list's own "following" says whether the signed-in user subscribes; a description or a
        // member's profile that happens to hold the same words does not count.
        m_returnText = root["following"].getBoolOrDefault(false) ? kSubscribed : kNotSubscribed;
        return;
    }
    m_returnText.clear();
    if (root.isObject()) {
        m_nextCursor = cursorText(root["next_cursor_str"]);
        // The string form is preferred; the plain field is used when the string is missing or
        // empty. With only "next_cursor": 15, the cursor becomes "15".
        if (m_nextCursor.empty()) m_nextCursor = cursorText(root["next_cursor"]);
        m_previousCursor = cursorText(root["previous_cursor_str"]);
        if (m_previousCursor.empty()) m_previousCursor = cursorText(root["previous_cursor"]);
        for (JsonValue e : root["lists"].elements()) {
            if (e.isObject()) m_lists.push_back(listFromJson(e));
        }
    } else {
        // A reply may also be a bare array of lists, which has no cursors; they stay empty as
        // start left them.
        for (JsonValue e : root.elements()) {
            if (e.isObject()) m_lists.push_back(listFromJson(e));
        }
    }
}

void QMBRTwitterListClient::prepareForReuse() {
    m_delegate.reset();
    m_serviceError.reset();
    // Lists, cursors and answer text are not cleared here; start does that when the next request
    // begins.
    m_dontParse = m_isLists = m_isInfo = false;
    QMBROAuthClient::prepareForReuse();
}

// ---- XML ----

void QMBRTwitterListXMLReader::parseXMLData(std::string_view data) {
    m_lists.clear();
    m_nextCursor.clear();
    m_previousCursor.clear();
    (void)kit::XmlReader::parse(data, *this);
}

void QMBRTwitterListXMLReader::xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) {
    // A new start tag discards text gathered so far, so only the text directly before an end tag
    // counts as that element's value.
    m_collecting = false;
    m_text.clear();
    if (name == "list") {
        m_current = QMBRList::init();
        m_inList = true;
        m_inUser = false;
    } else if (name == "user") {
        // "id", "name" and "screen_name" are told apart by these two flags. In
        // <list><id>5</id><user><id>7</id></user><slug>a</slug></list>, 5 goes to the list, 7 to
        // the owner, and the slug to the list again.
        m_inUser = true;
        m_inList = false;
    } else if (name == "id" || name == "name" || name == "screen_name" || name == "full_name" ||
               name == "profile_image_url" || name == "slug" || name == "subscriber_count" || name == "member_count" ||
               name == "description" || name == "mode" || name == "next_cursor" || name == "previous_cursor") {
        // A field handled in xmlEndElement must also be named in this condition, or its text is
        // never collected.
        m_collecting = true;
        m_text.reserve(50);
    }
}

void QMBRTwitterListXMLReader::xmlCharacters(kit::XmlReader&, std::string_view text) {
    // Appends because a parser may deliver one element's text in several calls.
    if (m_collecting) m_text.append(text);
}

void QMBRTwitterListXMLReader::xmlEndElement(kit::XmlReader&, std::string_view name) {
    if (m_collecting) {
        // Unreadable or out-of-range counts become 0, unlike count32, which clamps: 3,000,000,000
        // gives 0 here.
        auto toInt = [](const std::string& s) {
            const int64_t n = kit::parseInteger(s).value_or(0);
            return n >= INT32_MIN && n <= INT32_MAX ? int32_t(n) : int32_t(0);
        };
        if (m_inList && m_current) {
            if (name == "id") m_current->setList_id(m_text);
            else if (name == "name") m_current->setName(m_text);
            else if (name == "full_name") m_current->setList_name(m_text);
            else if (name == "slug") m_current->setSlug(m_text);
            else if (name == "mode") m_current->setMode(m_text);
            else if (name == "description") m_current->setDescription(m_text);
            else if (name == "subscriber_count") m_current->setSubscriber_count(toInt(m_text));
            else if (name == "member_count") m_current->setMember_count(toInt(m_text));
        } else if (m_inUser && m_current) {
            const auto& owner = m_current->user();
            if (name == "screen_name") {
                // The owner's screen name is kept on the list as well, as listFromJson does.
                m_current->setScreen_name(m_text);
                owner->setScreen_name(m_text);
            } else if (name == "name") {
                owner->setName(m_text);
            } else if (name == "id") {
                owner->setUser_id(m_text);
            } else if (name == "profile_image_url") {
                std::string url = m_text;
                if (listWideScreen()) QMBRJSONReading::replaceAll(url, "_normal.", "_bigger.");
                owner->setIconForURL(url);
                owner->setProfile_image_url(url);
            }
        } else if (!m_inList && !m_inUser) {
            // Cursors are taken only outside a list and a user, where they describe the page.
            if (name == "next_cursor") m_nextCursor = m_text;
            else if (name == "previous_cursor") m_previousCursor = m_text;
        }
    }
    if (name == "list") {
        m_inList = false;
        // A record is added only at its end tag, so a list cut off by malformed XML is left out
        // while the finished ones before it stay.
        if (m_current) m_lists.push_back(std::move(m_current));
        m_current.reset();
    } else if (name == "user") {
        m_inUser = false;
        // Goes back to the list only if one is open. After a user outside any list the flag stays
        // false, so the page's cursors are still read.
        m_inList = m_current != nullptr;
    }
    // Stops collecting until the next known start tag, so whitespace between elements is ignored.
    m_collecting = false;
    m_text.clear();
}
