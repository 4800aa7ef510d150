/*
 * Uploads text too long for a tweet to TwitLonger or, as a note, to Pastebin, and fetches the full
 * text behind a short link found in a tweet. The starting methods set two flags, and
 * requestSucceeded uses them to tell a note, a read and an upload apart, so they must be set
 * before the request is sent. Results go to the delegate before the client returns to its pool. A
 * read whose reply has an accepted content type also rewrites the attached status, if the text is
 * not empty, and posts a notification to observers.
 */
#include "net/TwitLongerClient.h"

#include <cctype>
#include <utility>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/Reachability.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/XELRegex.h"
#include "net/QMBRTwitLongerXMLReader.h"

namespace {

std::string base(const char* key, const char* fallback) {
    std::string value = kit::deployment::value(key, fallback);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

std::string encode(const std::string& value) { return QMBRXMLHTTPEncoder::encodeHTTP(value); }

}  // namespace

kit::Token TwitLongerClient::addObserver(const void* observer,
                                         std::function<void(const std::shared_ptr<TwitLongerClient>&)> handler) {
    // The handler receives the client that posted the notification. The observer pointer is the
    // key by which removeObserver later finds the registration.
    return kit::NotificationCenter::defaultCenter().addObserver(
        observer, kNotification, [handler = std::move(handler)](const kit::Notification& n) {
            if (handler) handler(n.object.getObject<TwitLongerClient>());
        });
}

void TwitLongerClient::removeObserver(const void* observer) {
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
}

namespace {

// The id after the first of the prefixes (lower case) in the text: letters, digits and "_".
// Scheme and host match in any case, as rows find these links; the id keeps its own.
std::optional<std::string> idAfterPrefix(const std::string& text, const std::vector<std::string>& prefixes) {
    std::string lowered;
    // Only ASCII letters change and each byte stays one byte, so positions found in the lowered
    // copy are valid in the original text.
    for (char c : text) lowered += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    std::optional<std::pair<size_t, std::string>> first;
    for (const auto& prefix : prefixes) {
        for (size_t p = lowered.find(prefix); p != std::string::npos; p = lowered.find(prefix, p + 1)) {
            if (first && p >= first->first) break;
            // The cast in the loop below matters for UTF-8 text: isalnum is undefined for the
            // negative values such bytes can have as plain char.
            size_t end = p + prefix.size();
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
            if (end > p + prefix.size()) {
                first = std::make_pair(p, text.substr(p + prefix.size(), end - p - prefix.size()));
                break;
            }
        }
    }
    if (!first) return std::nullopt;
    return first->second;
}

}  // namespace

std::optional<std::string> TwitLongerClient::shortLinkId(const std::string& text) {
    // Lowered because idAfterPrefix compares against lowered text; a capital letter in the setting
    // would otherwise never match.
    const std::string host = kit::text::lowercase(kit::deployment::value("twitlonger.shortHost", "tl.gd"));
    return idAfterPrefix(text, {"http://" + host + "/"});
}

std::vector<std::string> TwitLongerClient::tmShortLinkPrefixes() {
    std::vector<std::string> prefixes;
    const std::string hosts = kit::deployment::value("twitmore.shortHosts", "tmi.me,www.tmi.me");
    for (size_t start = 0; start <= hosts.size();) {
        size_t comma = hosts.find(',', start);
        if (comma == std::string::npos) comma = hosts.size();
        std::string host = kit::text::lowercase(hosts.substr(start, comma - start));
        while (!host.empty() && host.front() == ' ') host.erase(host.begin());
        while (!host.empty() && host.back() == ' ') host.pop_back();
        if (!host.empty()) prefixes.push_back("http://" + host + "/");
        start = comma + 1;
    }
    return prefixes;
}

std::optional<std::string> TwitLongerClient::tmShortLinkId(const std::string& text) {
    return idAfterPrefix(text, tmShortLinkPrefixes());
}

void TwitLongerClient::upload(const std::string& text) {
    // Both flags are set each time because requestSucceeded chooses its branch by them; both false
    // means a tweet upload.
    m_getContent = false;
    m_isNote = false;
    if (!kit::Reachability::instance().isReachable()) {
        // Without a connection no request is started, so the failure is reported from here, while
        // the caller is still inside upload. The local reference keeps the client alive until it
        // has been returned to the pool.
        auto self = weak_from_this().lock();
        didFail("Connection Failed", "An Internet connection is required");
        returnToPool();
        return;
    }
    std::string user = kit::UserDefaults::standardUserDefaults().stringForKey("userId").value_or("");
    requestPOST(base("twitlonger.base", "https://www.twitlonger.com") + "/api_post",
                "username=" + encode(user) + "&application=corvana&api_key=" +
                    encode(kit::deployment::value("twitlonger.apiKey")) + "&message=" + encode(text));
}

void TwitLongerClient::getFullTweet(const std::string& text) { getFullTweet(text, true); }

void TwitLongerClient::getFullTweet(const std::string& text, bool) {
    readFullText(shortLinkId(text), base("twitlonger.base", "https://www.twitlonger.com"));
}

void TwitLongerClient::getFullTMTweet(const std::string& text, bool) {
    readFullText(tmShortLinkId(text), base("twitmore.base", "http://tmi.me"));
}

// Both long-tweet services answer a read of the id their short link names in the same form.
void TwitLongerClient::readFullText(const std::optional<std::string>& id, const std::string& service) {
    m_getContent = true;
    m_isNote = false;
    // Text without a matching short link ends here: no request is sent, and this method calls
    // neither the delegate nor the observers.
    if (!id) {
        returnToPool();
        return;
    }
    requestGET(kit::url::percentEncode(service + "/api_read/" + *id, kit::url::CharacterSet::UrlLegal));
}

void TwitLongerClient::uploadNote(const std::string& text) {
    m_getContent = false;
    m_isNote = true;
    requestPOST(base("pastebin.base", "https://pastebin.com") + "/api/api_post.php",
                "api_dev_key=" + encode(kit::deployment::value("pastebin.devKey")) +
                    "&api_option=paste&api_paste_code=" + encode(text));
}

void TwitLongerClient::didPost(const std::string& text) {
    // The local copy keeps the delegate alive during the call, even if the callback replaces the
    // client's delegate.
    if (auto delegate = m_delegate) delegate->twitLongerClientDidPostReturnText(*this, text);
}

void TwitLongerClient::didFail(const std::string& title, const std::string& detail) {
    if (auto delegate = m_delegate) delegate->twitLongerClientDidFailErrorDetail(*this, title, detail);
}

void TwitLongerClient::requestSucceeded() {
    // Needed twice: it keeps the client alive past returnToPool, and the notification at the end
    // of a read carries it as a shared pointer of this class.
    auto self = std::static_pointer_cast<TwitLongerClient>(weak_from_this().lock());
    m_returnText.clear();
    if (m_statusCode != 200) {
        didFail("Error: " + std::to_string(m_statusCode), "Failed to upload longer tweet");
        returnToPool();
        return;
    }
    // Decided before any content type is looked at, since the reply body itself is the result and
    // the upload branch at the end would refuse plain text.
    if (m_isNote) {
        didPost(m_recievedData);
        returnToPool();
        return;
    }
    if (m_getContent) {
        // Reads also accept plain text, which uploads do not.
        if (!m_contentTypeIsXml && !m_contentTypeIsHtml && !m_contentTypeIsText) {
            didFail("Error", kUnknownContent);
            returnToPool();
            return;
        }
        QMBRTwitLongerXMLReader reader;
        reader.parseXMLData(m_recievedData);
        // Refers into the reader's post, so the reader must stay in scope until the delegate has
        // been called.
        const std::string& content = reader.post()->content;
        if (content.empty()) {
            didFail("Error", kUnknownContent);
        } else {
            // The status is rewritten before the delegate is called, so the delegate already finds
            // the long text in it. With empty content the short text is left alone.
            if (m_status) {
                if (auto message = m_status->message()) {
                    // The shown text too, or rows that show the display text would never change;
                    // the links found in the short text point into it, so rows detect them anew.
                    auto expand = [&content](QMBRMessage& m) {
                        m.setText(content);
                        m.setTextOriginal(content);
                        m.setTextDisplay(content);
                        m.setTextOriginalDisplay(content);
                        m.setLinks({});
                    };
                    expand(*message);
                    if (auto rt = message->rt()) expand(*rt);
                }
            }
            didPost(content);
        }
        returnToPool();
        // Posted once the client is back in the pool, and after empty content too, so observers
        // must not take it as proof that the text changed.
        kit::NotificationCenter::defaultCenter().post(kNotification, kit::Value::object(self));
        return;
    }
    // What remains is a tweet upload, whose result is the content element read from the reply.
    if (m_contentTypeIsXml || m_contentTypeIsHtml) {
        QMBRTwitLongerXMLReader reader;
        reader.parseXMLData(m_recievedData);
        didPost(reader.post()->content);
    } else {
        didFail("Error", kUnknownContent);
    }
    returnToPool();
}

void TwitLongerClient::requestFailed(const std::optional<kit::UrlError>& error) {
    auto self = weak_from_this().lock();
    // A missing error object is reported as a cancelled request, so the delegate still gets a text
    // to show.
    didFail("Connection Failed", error ? error->description : std::string("The request was cancelled"));
    returnToPool();
}

void TwitLongerClient::prepareForReuse() {
    m_delegate.reset();
    // Puts the flags back to the tweet upload state, so no mode carries over to the client's next
    // user.
    m_getContent = m_isNote = false;
    QMBRHttpClient::prepareForReuse();
}
