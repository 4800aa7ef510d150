/*
 * Posts a movie or sound file to the media host chosen in the user defaults and reports the
 * resulting page address to a delegate. The upload methods pick address, form fields and signing
 * style by provider number, while auth() asks for a token that the three-argument upload() can
 * send. Replies end in requestSucceeded() or requestFailed(), which call the delegate and then
 * return the client to its pool. Two flags set when a request is made, m_audio and m_auth, decide
 * how the reply is read and which callback is used.
 */
#include "net/QMBRVideoClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/XELRegex.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRServiceHosts.h"

namespace {

using Fields = QMBRImageClient::Fields;

// Trailing slashes are cut so that callers can append paths starting with "/": a configured
// "host//" and "host" give the same address.
std::string base(const char* key, const char* fallback) {
    std::string value = kit::deployment::value(key, fallback);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

std::string mobyBase() { return base("mobypicture.apiBase", "https://api.mobypicture.com"); }
std::string yfrogBase() { return base("yfrog.base", "https://yfrog.com"); }
std::string posterousBase() { return base("posterous.base", "https://posterous.com"); }
std::string twitvidBase() { return base("twitvid.base", "https://im.twitvid.com"); }

Fields mobyFields() { return {{"k", kit::deployment::value("mobypicture.apiKey")}, {"s", "none"}, {"format", "xml"}}; }

// Uses bare line feeds and ends with the blank line that separates part headers from data, to go
// with lineFeedBody(). Uploads built with carriageReturnBody() pass their file name and a CRLF
// content type instead.
std::string fileHeader(const char* field, const char* fileName, const char* contentType) {
    return std::string("Content-Disposition: form-data; name=\"") + field + "\";filename=\"" + fileName +
           "\"\nContent-Type: " + contentType + "\n\n";
}

Fields posterousFields(const std::string& message) {
    return {{"message", QMBRVideoClient::posterousMessage(message)},
            {"source", "Corvana"},
            {"sourceLink", kit::deployment::value("corvana.webBase", "http://www.corvana.com")}};
}

bool contains(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

}  // namespace

// Appends the hashtags as a tag list and leaves the message itself intact: "go #a #b" becomes "go
// #a #b ((tag:a,b))". A tag runs up to the next white space, so "#a#b" counts as the single tag
// "a#b". A message without tags is returned unchanged.
std::string QMBRVideoClient::posterousMessage(const std::string& message) {
    std::vector<std::string> tags;
    std::string rest = message;
    std::vector<std::string> groups;
    // Each match takes the first tag and continues with the text after it. At least the "#" and
    // one character are used up every time, so the loop ends.
    while (XELRegex::matches(rest, "#([^[:space:]]+)(.*)", &groups) && groups.size() == 2) {
        tags.push_back(groups[0]);
        rest = groups[1];
        groups.clear();
    }
    if (tags.empty()) return message;
    std::string out = message + " ((tag:";
    for (size_t i = 0; i < tags.size(); ++i) out += (i ? "," : "") + tags[i];
    return out + "))";
}

void QMBRVideoClient::upload(const std::string& movie, const std::string& message) {
    // Matters when the reply comes: requestSucceeded() needs this flag to tell a movie from a
    // sound, because some hosts answer both in the same form.
    m_audio = false;
    std::string text = QMBRImageClient::adjustMessage(message);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    int64_t provider = defaults.integerForKey("videoProvider");
    const std::string mediaHeader = fileHeader("media", "video.mov", "video/quicktime");
    if (provider == 1) {
        requestPOSTEchoData(mobyBase(), QMBRImageClient::lineFeedBody(
                                            mobyFields(), fileHeader("i", "video.mov", "video/quicktime"), movie));
    } else if (provider == 2) {
        Fields fields{{"key", kit::deployment::value("yfrog.apiKey")}, {"source", "Corvana"}};
        requestPOSTEchoXML(yfrogBase() + "/api/xauth_upload", QMBRImageClient::lineFeedBody(fields, mediaHeader, movie));
    } else if (provider == 3) {
        requestPOSTEchoData(posterousBase() + "/api2/upload.xml",
                            QMBRImageClient::carriageReturnBody(posterousFields(text), "video.mov",
                                                                "Content-Type: video/quicktime\r\n", movie));
    } else {
        // Any number other than 1 to 3 ends here. This host receives the Echo signature and the
        // verification address as form fields in the body, next to the message.
        Fields fields{{"message", text},
                      {"x_verify_credentials_authorization", getEchoSignature()},
                      {"x_auth_service_provider", QMBRServiceHosts::verifyCredentialsURL()}};
        std::string body = QMBRImageClient::lineFeedBody(fields, mediaHeader, movie);
        std::string url = twitvidBase() + "/api/upload";
        // An unset preference is treated like 0. Other numbers, such as 4, use the same address
        // and body but a different way of sending the Echo headers.
        if (defaults.objectForKey("videoProvider").isNull() || provider == 0) {
            requestPOSTEchoUnderscore(url, body);
        } else {
            requestPOSTEchoData(url, body);
        }
    }
}

void QMBRVideoClient::uploadAudio(const std::string& audio, const std::string& message) {
    m_audio = true;
    std::string text = QMBRImageClient::adjustMessage(message);
    // Sounds have a preference of their own, independent of the one for movies; every value but 1
    // selects Mobypicture.
    if (kit::UserDefaults::standardUserDefaults().integerForKey("soundProvider") == 1) {
        requestPOSTEchoData(posterousBase() + "/api2/upload.xml",
                            QMBRImageClient::carriageReturnBody(posterousFields(text), "audioTweet.wav",
                                                                "Content-Type: audio/x-wav\r\n", audio));
    } else {
        requestPOSTEchoData(mobyBase(), QMBRImageClient::lineFeedBody(
                                            mobyFields(), fileHeader("i", "audioTweet.wav", "audio/x-wav"), audio));
    }
}

void QMBRVideoClient::auth() {
    // Makes requestSucceeded() look for a token in the reply instead of a page address.
    m_auth = true;
    bool twitvid = kit::UserDefaults::standardUserDefaults().integerForKey("videoProvider") == 0;
    std::string url = twitvid ? twitvidBase() + "/api/authenticate" : std::string();
    // The form value is escaped: the Echo text holds "%", "=" and "," of its own.
    std::string body = "x_verify_credentials_authorization=" + QMBRXMLHTTPEncoder::encodeHTTP(getEchoSignature());
    reset();
    kit::UrlRequest request = makeRequestNoOAuth(url);
    request.method = kit::HttpMethod::Post;
    request.body = std::move(body);
    if (!QMBRServiceHosts::isSecureTransport(request.url)) {
        refuseRequest(url.empty() ? std::string("No authentication address for this video host")
                                  : "Refused to send an OAuth Echo over plain http to " + url);
    }
    startConnection(std::move(request));
}

void QMBRVideoClient::upload(const std::string& movie, const std::string& token, const std::string& message) {
    m_audio = false;
    std::string text = QMBRImageClient::adjustMessage(message);
    int64_t provider = kit::UserDefaults::standardUserDefaults().integerForKey("videoProvider");
    const std::string mediaHeader = fileHeader("media", "video.mov", "video/quicktime");
    std::string url;
    Fields fields;
    if (provider == 1) {
        url = twitvidBase() + "/api/upload";
        fields = {{"token", token}, {"message", text}};
    } else if (provider == 2) {
        url = mobyBase();
        fields = mobyFields();
    } else {
        url = yfrogBase() + "/api/upload";
        fields = {{"username", kit::UserDefaults::standardUserDefaults().stringForKey("userId").value_or("")},
                  {"key", kit::deployment::value("yfrog.apiKey")},
                  {"source", "Corvana"}};
    }
    // No Echo signature is made in this overload; what identifies the user or application is
    // whatever the chosen fields carry.
    requestPOSTNoSign(url, QMBRImageClient::lineFeedBody(fields, mediaHeader, movie));
}

// The flag reports the form of the reply, not what was uploaded: it is false for an "rsp" reply
// and true for everything else, even when no address is found. Callers must therefore check the
// result before relying on it.
std::optional<std::string> QMBRVideoClient::pageAddressFromReply(const std::string& text, bool& isAudioReply) {
    isAudioReply = false;
    if (contains(text, "<rsp stat=\"ok\">")) {
        // Hosts are tried in turn and the first link found wins; if none is found, the result is
        // empty although the reply said "ok".
        if (auto link = QMBRImageClient::linkInElement(text, "media_url", "twitvid.com")) return link;
        if (auto link = QMBRImageClient::linkInElement(text, "media_url", "www.twitvid.com")) return link;
        if (auto link = QMBRImageClient::linkInElement(text, "mediaurl", "yfrog.com")) return link;
        return QMBRImageClient::linkInElement(text, "mediaurl", "yfrog.us");
    }
    isAudioReply = true;
    if (contains(text, "<image>")) return QMBRImageClient::linkInElement(text, "url", "post.ly");
    if (contains(text, "<result code=\"0\">")) return QMBRImageClient::linkInElement(text, "url", "moby.to");
    return std::nullopt;
}

void QMBRVideoClient::requestSucceeded() {
    // Keeps this object alive until the end of the method, even if a callback drops the last
    // outside reference. The copy of the delegate likewise outlives a reset of m_delegate.
    auto self = weak_from_this().lock();
    auto delegate = m_delegate;
    const std::string& text = m_recievedData;
    if (!delegate) {
        returnToPool();
        return;
    }
    // Every status other than 200 is reported as an authentication error, a server failure such as
    // 500 included.
    if (m_statusCode != 200) {
        delegate->videoClientFailedWithError(*this, kAuthenticationError);
    } else if (m_auth) {
        std::vector<std::string> groups;
        // Two failures are told apart: a reply without the "ok" mark is unknown content, while an
        // "ok" reply without a purely alphanumeric token means authentication did not succeed.
        if (!contains(text, "<rsp stat=\"ok\">")) {
            delegate->videoClientFailedWithError(*this, kUnknownContent);
        } else if (XELRegex::matches(text, "<token>([A-Za-z0-9]+)</token>", &groups) && !groups.empty()) {
            delegate->videoClientAuthSucceededWithToken(*this, groups[0]);
        } else {
            delegate->videoClientFailedWithError(*this, kCouldNotAuthenticate);
        }
    } else {
        bool audioReply = false;
        auto page = pageAddressFromReply(text, audioReply);
        if (!page) {
            delegate->videoClientFailedWithError(*this, kUnknownContent);
        } else if (audioReply && m_audio) {
            delegate->audioClientSucceededWithURL(*this, *page);
        } else {
            delegate->videoClientSucceededWithURL(*this, *page);
        }
    }
    returnToPool();
}

// The error's details are not passed on; the delegate gets the same upload failure for movies,
// sounds and token requests. The client goes back to the pool even when there is no delegate.
void QMBRVideoClient::requestFailed(const std::optional<kit::UrlError>&) {
    auto self = weak_from_this().lock();
    if (auto delegate = m_delegate) delegate->videoClientFailedWithError(*this, kFailedToUpload);
    returnToPool();
}

void QMBRVideoClient::prepareForReuse() {
    m_delegate.reset();
    // The upload methods set m_audio but leave m_auth alone, so a client that ran auth() has to
    // pass through here before it uploads; otherwise the upload's reply would be searched for a
    // token.
    m_audio = m_auth = false;
    QMBROAuthClient::prepareForReuse();
}
