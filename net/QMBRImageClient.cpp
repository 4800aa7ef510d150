/*
 * Builds multipart bodies from JPEG-encoded images, sends them to a photo host or to the account's
 * profile-picture address, and turns the reply into a link or an error for the delegate. Photo
 * uploads hand their body to the inherited Echo requests, while the profile picture runs on a
 * session that this client creates and owns. Both report through requestSucceeded or
 * requestFailed, where m_avatarReply tells which kind of reply has arrived. The delegate hears the
 * result before the client is returned to the pool, because preparing it for reuse drops the
 * delegate.
 */
#include "net/QMBRImageClient.h"

#include <utility>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"
#include "model/XELRegex.h"
#include "net/QMBRServiceHosts.h"

namespace {

// A std::string, so that "--" + kBoundary concatenates. The bodies must use the same boundary that
// uploadAvatar names in its Content-Type header, or the receiver cannot split the parts.
const std::string kBoundary = QMBRHttpClient::kMultipartBoundary;

std::string base(const char* key, const char* fallback) {
    std::string value = kit::deployment::value(key, fallback);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

// The string is only a byte container: it is built from a range, so zero bytes inside the JPEG
// survive, and its size() is the true byte count.
std::string jpeg(const kit::Image& image) {
    std::vector<uint8_t> bytes = image.jpegData(QMBRImageClient::kJpegQuality);
    return std::string(bytes.begin(), bytes.end());
}

// Each block ends with eol, so the next delimiter starts on its own line whether another field or
// the file part follows. Names and values go in verbatim, so a caller that wants them escaped does
// so beforehand. No fields give an empty string.
std::string fieldBlock(const QMBRImageClient::Fields& fields, const char* eol) {
    std::string out;
    for (const auto& [name, value] : fields) {
        out += "--" + kBoundary + eol + "Content-Disposition: form-data; name=\"" + name + "\"" + eol + eol + value +
               eol;
    }
    return out;
}

// "http://<host>/<id>" when the element holds a link of that host, its id made of letters and
// digits.
std::optional<std::string> hostLink(const std::string& text, const std::string& element, const std::string& host) {
    std::string pattern = "<" + element + ">http://";
    for (char c : host) {
        if (c == '.') pattern += '\\';
        pattern += c;
    }
    pattern += "/([A-Za-z0-9]+)</" + element + ">";
    std::vector<std::string> groups;
    if (!XELRegex::matches(text, pattern, &groups) || groups.empty() || groups[0].empty()) return std::nullopt;
    return "http://" + host + "/" + groups[0];
}

// Any "http://" address in the element.
std::optional<std::string> anyLink(const std::string& text, const std::string& element) {
    // The allowed characters are letters, digits, dot, slash and hyphen, up to the closing tag. An
    // address with a query such as "?id=1" therefore gives nullopt, not a shortened link.
    std::vector<std::string> groups;
    if (!XELRegex::matches(text, "<" + element + ">http://([-/.A-Za-z0-9]+)</" + element + ">", &groups) ||
        groups.empty() || groups[0].empty()) {
        return std::nullopt;
    }
    return "http://" + groups[0];
}

bool contains(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

}  // namespace

// ---- Multipart ----

std::string QMBRImageClient::nameValString(const Fields& fields) { return fieldBlock(fields, "\n"); }
std::string QMBRImageClient::nameValString2(const Fields& fields) { return fieldBlock(fields, "\r\n"); }

// The line feed before the closing delimiter belongs to the delimiter, not to the file. fileHeader
// must bring its own empty line, since the file bytes are appended straight after it.
std::string QMBRImageClient::lineFeedBody(const Fields& fields, const std::string& fileHeader,
                                          const std::string& file) {
    return nameValString(fields) + "--" + kBoundary + "\n" + fileHeader + file + "\n--" + kBoundary + "--\n";
}

// contentTypeLine must end in its own "\r\n", because the next header is appended directly to it.
// An empty string simply leaves that header out.
std::string QMBRImageClient::carriageReturnBody(const Fields& fields, const std::string& fileName,
                                                const std::string& contentTypeLine, const std::string& file) {
    return nameValString2(fields) + "--" + kBoundary + "\r\n" +
           "Content-Disposition: form-data; name=\"media\"; filename=\"" + fileName + "\"\r\n" + contentTypeLine +
           "Content-Transfer-Encoding: binary\r\n\r\n" + file + "\r\n--" + kBoundary + "--\r\n";
}

std::string QMBRImageClient::adjustMessage(const std::string& message) {
    // The size test makes "d hello" count as a command, while a bare "d " goes on to the
    // preference check like other text.
    if (message.size() > 2 && message.starts_with("d ")) return {};
    if (!kit::UserDefaults::standardUserDefaults().boolForKey("externalMessage")) return {};
    return message;
}

std::string QMBRImageClient::urlencode(const std::string& text) {
    static const std::pair<char, const char*> kTable[] = {
        {';', "%3B"}, {'/', "%2F"}, {'?', "%3F"}, {':', "%3A"}, {'@', "%40"}, {'&', "%26"},
        {'=', "%3D"}, {'+', "%2B"}, {'$', "%24"}, {',', "%2C"}, {'[', "%5B"}, {']', "%5D"},
        {'#', "%23"}, {'!', "%21"}, {'\'', "%27"}, {'(', "%28"}, {')', "%29"}, {'*', "%2A"}};
    std::string out = text;
    // One pass per character, each over the result of the previous one. No escape contains a
    // character from the table, so later passes leave earlier escapes alone: "a/b?" becomes
    // "a%2Fb?" and then "a%2Fb%3F".
    for (const auto& [c, escape] : kTable) {
        std::string next;
        for (char ch : out) {
            if (ch == c) {
                next += escape;
            } else {
                next += ch;
            }
        }
        out = std::move(next);
    }
    return out;
}

// ---- Uploads ----

void QMBRImageClient::postSizeUpdate() {
    // The lock yields null unless a shared_ptr owns the client; the notification would then carry
    // no client for observers to read the byte counts from.
    auto self = std::static_pointer_cast<QMBRImageClient>(weak_from_this().lock());
    kit::NotificationCenter::defaultCenter().post(kSizeUpdateNotification, kit::Value::object(self));
}

void QMBRImageClient::upload(const kit::Image& image, const std::string& message) {
    std::string text = adjustMessage(message);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    int64_t provider = defaults.integerForKey("imageProvider");
    std::string custom = defaults.stringForKey("imageCustom").value_or("");
    std::string file = jpeg(image);
    m_bytesWritten = 0;
    // Counts the JPEG alone, without the fields and delimiters around it. The update posted at the
    // end of this method announces zero of this many bytes.
    m_totalBytes = static_cast<int32_t>(file.size());

    // Ends in an empty line, as lineFeedBody requires.
    const std::string header =
        "Content-Disposition: form-data; name=\"media\";filename=\"image.jpg\"\nContent-Type: image/jpeg\n\n";
    if (provider == 1) {
        // This provider receives its key and a source name, but not the tweet text.
        Fields fields{{"key", kit::deployment::value("yfrog.apiKey")}, {"source", "Corvana"}};
        requestPOSTEchoXML(base("yfrog.base", "https://yfrog.com") + "/api/xauth_upload",
                           lineFeedBody(fields, header, file));
    } else if (provider == 2) {
        Fields fields{{"message", text}, {"api_key", kit::deployment::value("twitrpix.apiKey")}};
        requestPOSTEchoData(base("twitrpix.base", "https://twitrpix.com") + "/2/upload.xml",
                            lineFeedBody(fields, header, file));
    } else if (provider == 3) {
        Fields fields{{"message", text}};
        requestPOSTEchoData(base("imgly.base", "https://img.ly") + "/api/2/upload.xml",
                            carriageReturnBody(fields, "image.jpg", "Content-Type: image/jpeg\r\n", file));
    } else if (provider == 4 && !custom.empty()) {
        // Reached only with a non-empty custom address; provider 4 without one falls through to
        // the last branch, as unlisted numbers do.
        Fields fields{{"message", text}};
        // Without a stored key the field is left out altogether, not sent empty.
        if (auto key = customApiKey()) {
            fields.emplace_back("key", kit::url::escapeComponent(*key));
        }
        requestPOSTEchoData(custom, lineFeedBody(fields, header, file));
    } else {
        Fields fields{{"key", kit::url::escapeComponent(kit::deployment::value("twitpic.apiKey"))}, {"message", text}};
        requestPOSTEchoData(base("twitpic.base", "https://api.twitpic.com") + "/2/upload.xml",
                            lineFeedBody(fields, header, file));
    }
    postSizeUpdate();
}

void QMBRImageClient::uploadAll(const std::vector<std::shared_ptr<kit::Image>>& images, const std::string&) {
    std::string body = "--" + kBoundary + "\r\n";
    m_bytesWritten = 0;
    m_totalBytes = 0;
    // The opening delimiter is already in the body, so only later images add one. A flag is used
    // instead of the index because null images are skipped: for null, A, B the image A follows the
    // opening delimiter and B gets its own.
    bool first = true;
    for (const auto& image : images) {
        if (!image) continue;
        std::string file = jpeg(*image);
        if (!first) body += "\r\n--" + kBoundary + "\r\n";
        first = false;
        body += "Content-Disposition: form-data; name=\"media[]\"; filename=\"image.jpg\"\r\n"
                "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n";
        body += file;
        m_totalBytes += static_cast<int32_t>(file.size());
    }
    body += "\r\n--" + kBoundary + "--\r\n";
    requestPOSTEchoData(base("twitpic.base", "https://api.twitpic.com") + "/2/upload.xml", body);
    postSizeUpdate();
}

void QMBRImageClient::uploadAvatar(const kit::Image& image) {
    std::string root;
    if (auto proxy = kit::UserDefaults::standardUserDefaults().stringForKey("proxyTwitter"); proxy && !proxy->empty()) {
        // The proxy setting replaces both the host and the "/1.1/" part, so the address is the
        // setting followed by "/account/update_profile_image.json".
        root = *proxy + "/";
    } else {
        root = QMBRServiceHosts::apiBase() + "/1.1/";
    }
    std::string file = jpeg(image);
    std::string body = "--" + kBoundary + "\r\n" +
                       "Content-Disposition: form-data; name=\"image\"; filename=\"avatar.jpg\"\r\n" +
                       "Content-Type: image/jpeg\r\n" + "Content-Transfer-Encoding: binary\r\n\r\n" + file +
                       "\r\n--" + kBoundary + "--\r\n";

    reset();
    kit::UrlRequest request = makeRequest(root + "account/update_profile_image.json");
    request.headers.set("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    // Taken before the body is moved into the request further down; afterwards its size could no
    // longer be relied on.
    request.headers.set("Content-Length", std::to_string(body.size()));
    request.method = kit::HttpMethod::Post;
    // The multipart body is not part of the signature.
    prepareWithRequest(request);
    request.body = std::move(body);
    if (!request.headers.contains("Authorization")) {
        // Refused (a host that may not see the account's credentials): the base path reports it
        // without sending anything.
        startConnection(std::move(request));
        return;
    }

    request.redirectPolicy = kit::RedirectPolicy::Deliver;
    connectionWillSendRequest(request);
    // Every callback holds self, so the client lives as long as the session does. The client in
    // turn owns the session through m_avatarUpload, a cycle that ends when that member is reset on
    // completion or in cancel.
    auto self = std::static_pointer_cast<QMBRImageClient>(weak_from_this().lock());
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [this, self](const kit::UrlResponse& r) { connectionDidReceiveResponse(r); };
    callbacks.didReceiveData = [this, self](const std::string& chunk) { connectionDidReceiveData(chunk); };
    callbacks.didSendBodyData = [this, self](int64_t, int64_t total, int64_t expected) {
        connectionDidSendBodyData(total, expected);
    };
    callbacks.didComplete = [this, self](const std::optional<kit::UrlError>& error) {
        // Resetting m_avatarUpload may destroy the session together with the callbacks and their
        // captured self. This local copy keeps the client alive through the completion handling
        // below.
        auto keep = self;
        m_avatarUpload.reset();
        if (error) {
            connectionDidFailWithError(*error);
        } else {
            connectionDidFinishLoading();
        }
    };
    if (m_avatarUpload) m_avatarUpload->cancel();
    // Set after the previous upload is cancelled and before the new one starts, so the reply is
    // already marked when it can arrive.
    m_avatarReply = true;
    m_avatarUpload = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_avatarUpload->start();
}

void QMBRImageClient::connectionDidSendBodyData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
    // Clamped before narrowing: a count of 3000000000 is stored as 2147483647 instead of wrapping
    // to a negative number.
    m_bytesWritten = static_cast<int32_t>(std::min<int64_t>(totalBytesWritten, INT32_MAX));
    m_totalBytes = static_cast<int32_t>(std::min<int64_t>(totalBytesExpectedToWrite, INT32_MAX));
    postSizeUpdate();
}

void QMBRImageClient::cancel() {
    if (m_avatarUpload) m_avatarUpload->cancel();
    m_avatarUpload.reset();
    QMBROAuthClient::cancel();
}

// ---- Replies ----

std::optional<std::string> QMBRImageClient::linkInElement(const std::string& text, const std::string& element,
                                                          const std::string& host) {
    return hostLink(text, element, host);
}

std::optional<std::string> QMBRImageClient::pageAddressFromReply(const std::string& text) {
    // The reply's outer markup selects the family of hosts, and the first marker found decides.
    // Within a family, known hosts are tried before the general link where there is one; the
    // families without that fallback return nullopt for an unexpected host.
    if (contains(text, "<image>")) {
        for (const char* host : {"twitpic.com", "post.ly", "img.ly"}) {
            if (auto link = hostLink(text, "url", host)) return link;
        }
        return anyLink(text, "url");
    }
    if (contains(text, "<response>")) return hostLink(text, "url", "twitrpix.com");
    if (contains(text, "<rsp stat=\"ok\">")) {
        if (auto link = hostLink(text, "mediaurl", "yfrog.com")) return link;
        return anyLink(text, "mediaurl");
    }
    // Markers are compared as plain text, so the spelling with spaces around the equals sign needs
    // its own test.
    if (contains(text, "<rsp status=\"ok\">") || contains(text, "<rsp status = \"ok\">")) {
        for (const char* host : {"twitgoo.com", "pic.gd"}) {
            if (auto link = hostLink(text, "mediaurl", host)) return link;
        }
        return anyLink(text, "mediaurl");
    }
    if (contains(text, "<result code=\"0\">")) return hostLink(text, "url", "moby.to");
    if (contains(text, "<TweetPhotoResponse") || contains(text, "<PlixiResponse")) {
        return hostLink(text, "MediaUrl", "plixi.com/p");
    }
    return std::nullopt;
}

void QMBRImageClient::requestSucceeded() {
    // Holds the client until the method ends, since the delegate may drop its last other reference
    // during the call.
    auto self = weak_from_this().lock();
    // Read and cleared in one step, so the next request on this client is treated as a photo
    // upload unless uploadAvatar marks it again.
    const bool avatar = std::exchange(m_avatarReply, false);
    if (auto delegate = m_delegate; delegate && avatar) {
        // The profile image update answers with the user: its new picture address.
        auto doc = kit::Json::parse(m_recievedData);
        if (m_statusCode == 200 && doc && (*doc)["profile_image_url_https"].isString())
            delegate->imageClientSucceededWithURL(*this, std::string((*doc)["profile_image_url_https"].getStringOrDefault()));
        else
            delegate->imageClientFailedWithError(*this, m_statusCode == 200 ? kUnknownContent : kAuthenticationError);
    } else if (auto delegate = m_delegate) {
        // Photo hosts may answer 200 or 201; any other status is reported as an authentication
        // error without looking at the reply. The profile picture branch accepts 200 only.
        if (m_statusCode != 200 && m_statusCode != 201) {
            delegate->imageClientFailedWithError(*this, kAuthenticationError);
        } else if (auto page = pageAddressFromReply(m_recievedData)) {
            delegate->imageClientSucceededWithURL(*this, *page);
        } else {
            delegate->imageClientFailedWithError(*this, kUnknownContent);
        }
    }
    returnToPool();
}

void QMBRImageClient::requestFailed(const std::optional<kit::UrlError>&) {
    auto self = weak_from_this().lock();
    // Cleared on failure too, or the next photo reply would be read as a profile update.
    m_avatarReply = false;
    if (auto delegate = m_delegate) delegate->imageClientFailedWithError(*this, kFailedToUpload);
    returnToPool();
}

void QMBRImageClient::prepareForReuse() {
    m_delegate.reset();
    QMBROAuthClient::prepareForReuse();
}

namespace {
constexpr const char* kKeychainService = "Corvana";
constexpr const char* kCustomKeyName = "imageCustomKey";
}  // namespace

std::optional<std::string> QMBRImageClient::customApiKey() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // A key left in the user defaults wins over the one in the keychain. It is deleted only once
    // the keychain has accepted it; if that write fails, the key is still returned and the move is
    // tried again on the next read.
    if (auto legacy = defaults.stringForKey(kCustomKeyName)) {
        if (kit::Keychain::shared().setString(kKeychainService, kCustomKeyName, *legacy)) {
            defaults.removeObjectForKey(kCustomKeyName);
            defaults.synchronize();
        }
        return legacy;
    }
    return kit::Keychain::shared().stringForKey(kKeychainService, kCustomKeyName);
}

void QMBRImageClient::setCustomApiKey(const std::optional<std::string>& key) {
    if (key) kit::Keychain::shared().setString(kKeychainService, kCustomKeyName, *key);
    else kit::Keychain::shared().removeItem(kKeychainService, kCustomKeyName);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // An old copy in the user defaults has to go in both cases: customApiKey looks there first, so
    // it would bring back a removed key or overwrite the new one in the keychain.
    if (!defaults.objectForKey(kCustomKeyName).isNull()) {
        defaults.removeObjectForKey(kCustomKeyName);
        defaults.synchronize();
    }
}
