#include "net/TwitLongerClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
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

// A host written as a POSIX extended expression that matches it literally.
std::string posixLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string encode(const std::string& value) { return QMBRXMLHTTPEncoder::encodeHTTP(value); }

}  // namespace

kit::Token TwitLongerClient::addObserver(const void* observer,
                                         std::function<void(const std::shared_ptr<TwitLongerClient>&)> handler) {
    return kit::NotificationCenter::defaultCenter().addObserver(
        observer, kNotification, [handler = std::move(handler)](const kit::Notification& n) {
            if (handler) handler(n.object.getObject<TwitLongerClient>());
        });
}

void TwitLongerClient::removeObserver(const void* observer) {
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
}

std::optional<std::string> TwitLongerClient::shortLinkId(const std::string& text) {
    std::string host = kit::deployment::value("twitlonger.shortHost", "tl.gd");
    std::vector<std::string> groups;
    if (!XELRegex::matches(text, "http://" + posixLiteral(host) + "/([A-Za-z0-9_]+)", &groups) || groups.empty() ||
        groups[0].empty()) {
        return std::nullopt;
    }
    return groups[0];
}

void TwitLongerClient::upload(const std::string& text) {
    m_getContent = false;
    m_isNote = false;
    if (!kit::Reachability::instance().isReachable()) {
        auto self = weak_from_this().lock();
        didFail("Connection Failed", "An Internet connection is required");
        returnToPool();
        return;
    }
    std::string user = kit::UserDefaults::standardUserDefaults().stringForKey("userId").value_or("");
    requestPOST(base("twitlonger.base", "http://www.twitlonger.com") + "/api_post",
                "username=" + encode(user) + "&application=corvana&api_key=" +
                    encode(kit::deployment::value("twitlonger.apiKey")) + "&message=" + encode(text));
}

void TwitLongerClient::getFullTweet(const std::string& text) { getFullTweet(text, true); }

void TwitLongerClient::getFullTweet(const std::string& text, bool) {
    m_getContent = true;
    m_isNote = false;
    auto id = shortLinkId(text);
    if (!id) {
        returnToPool();
        return;
    }
    requestGET(kit::url::percentEncode(base("twitlonger.base", "http://www.twitlonger.com") + "/api_read/" + *id,
                                       kit::url::CharacterSet::UrlLegal));
}

void TwitLongerClient::uploadNote(const std::string& text) {
    m_getContent = false;
    m_isNote = true;
    requestPOST(base("pastebin.base", "http://pastebin.com") + "/api/api_post.php",
                "api_dev_key=" + encode(kit::deployment::value("pastebin.devKey")) +
                    "&api_option=paste&api_paste_code=" + encode(text));
}

void TwitLongerClient::didPost(const std::string& text) {
    if (auto delegate = m_delegate) delegate->twitLongerClientDidPostReturnText(*this, text);
}

void TwitLongerClient::didFail(const std::string& title, const std::string& detail) {
    if (auto delegate = m_delegate) delegate->twitLongerClientDidFailErrorDetail(*this, title, detail);
}

void TwitLongerClient::requestSucceeded() {
    auto self = std::static_pointer_cast<TwitLongerClient>(weak_from_this().lock());
    m_returnText.clear();
    if (m_statusCode != 200) {
        didFail("Error: " + std::to_string(m_statusCode), "Failed to upload longer tweet");
        returnToPool();
        return;
    }
    if (m_isNote) {
        didPost(m_recievedData);
        returnToPool();
        return;
    }
    if (m_getContent) {
        if (!m_contentTypeIsXml && !m_contentTypeIsHtml && !m_contentTypeIsText) {
            didFail("Error", kUnknownContent);
            returnToPool();
            return;
        }
        QMBRTwitLongerXMLReader reader;
        reader.parseXMLData(m_recievedData);
        const std::string& content = reader.post()->content;
        if (content.empty()) {
            didFail("Error", kUnknownContent);
        } else {
            if (m_status) {
                if (auto message = m_status->message()) {
                    message->setText(content);
                    message->setTextOriginal(content);
                    if (auto rt = message->rt()) {
                        rt->setText(content);
                        rt->setTextOriginal(content);
                    }
                }
            }
            didPost(content);
        }
        returnToPool();
        kit::NotificationCenter::defaultCenter().post(kNotification, kit::Value::object(self));
        return;
    }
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
    didFail("Connection Failed", error ? error->description : std::string("The request was cancelled"));
    returnToPool();
}

void TwitLongerClient::prepareForReuse() {
    m_delegate.reset();
    m_getContent = m_isNote = false;
    QMBRHttpClient::prepareForReuse();
}
