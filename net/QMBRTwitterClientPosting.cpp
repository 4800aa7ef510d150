// QMBRTwitterClient: posting tweets, media upload (one request, or in segments) and direct messages.
#include <algorithm>

#include "kit/foundation/Crypto.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRAccount.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/UIImageUtils.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRTwitterClient.h"

namespace {

// For values that go into form-encoded bodies and so must not contain a raw "&" or "=". Multipart
// fields do not pass through here: nameValString copies its values as they are, so escaping them
// first would send the escapes as text.
std::string escaped(const std::string& text) { return QMBRXMLHTTPEncoder::encodeHTTP(text); }

std::string boundary() { return QMBRHttpClient::kMultipartBoundary; }

// The header must name the same boundary that separates the parts, so this, nameValString,
// filePartHead and closingBoundary all take it from boundary(). A change made in one place alone
// would leave the receiver unable to split the body.
std::string multipartType() { return "multipart/form-data; boundary=" + boundary(); }

// Gives "11,22" for {"11", "22"} with a comma, and an empty string for no parts. The separator
// depends on whether anything has been written yet, so empty parts at the front leave no separator
// behind.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// A file part's head: what comes before its bytes.
std::string filePartHead(const std::string& name, const std::string& filename, const std::string& contentType) {
    // The blank line at the end closes the part's headers, and the file's bytes must follow
    // directly. Name and filename go between quotes as given, so they must hold no quote or line
    // break; the callers here pass fixed literals.
    return "--" + boundary() + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename +
           "\"\r\nContent-Type: " + contentType + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
}

// What follows the last part's bytes: the closing boundary.
std::string closingBoundary() { return "\r\n--" + boundary() + "--\r\n"; }

// One file part and the closing boundary.
std::string filePart(const std::string& name, const std::string& filename, const std::string& contentType,
                     const std::string& bytes) {
    // Complete from its opening boundary to the closing one, so nothing may be added after it.
    // Further fields have to come before it, which is why callers put the output of nameValString
    // in front.
    return filePartHead(name, filename, contentType) + bytes + closingBoundary();
}

// The segment polls a processing upload may take before the client gives up on it.
constexpr int32_t kMaxStatusPolls = 120;
// Upper limit on the wait the service can ask for between two polls. With 120 polls of at most 60
// seconds each, the waiting adds up to no more than 7200 seconds, or two hours, before the upload
// is given up.
constexpr double kMaxCheckAfterSeconds = 60;

}  // namespace

// ---- Helpers ----

std::string QMBRTwitterClient::nameValString(const std::vector<std::pair<std::string, std::string>>& fields) {
    // Each field ends with its own line break, so the next part's "--" starts on a new line and
    // field blocks can be joined by plain concatenation. There is no closing boundary here: a file
    // part has to follow and bring it. An empty list gives an empty string.
    std::string out;
    for (const auto& [key, value] : fields) {
        out += "--" + boundary() + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value + "\r\n";
    }
    return out;
}

// Judges by the first byte alone, without looking at the rest of the data. The cast to unsigned
// char matters: where char is signed, 0xFF and 0x89 would be read as negative numbers and match no
// case. Empty data and an unlisted first byte both give no type.
std::optional<std::string> QMBRTwitterClient::contentTypeForImageData(const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    switch (static_cast<unsigned char>(bytes[0])) {
    case 0xFF: return "image/jpeg";
    case 0x89: return "image/png";
    case 0x47: return "image/gif";
    case 0x42: return "image/bmp";
    case 0x4D: return "image/tiff";
    default: return std::nullopt;
    }
}

std::string QMBRTwitterClient::base64forData(const std::string& bytes) { return kit::crypto::base64Encode(bytes); }

// Common end of the multipart and JSON requests. The body is the leading block held in memory, and
// the pieces, if there are any, are sent after it; uploadChunked uses them for the segment's
// bytes, while other callers leave them out.
void QMBRTwitterClient::sendSignedBody(const std::string& url, const std::string& contentType, std::string body,
                                       std::vector<kit::BodyPiece> pieces) {
    kit::UrlRequest request = makeRequest(url);
    request.method = kit::HttpMethod::Post;
    request.body = std::move(body);
    request.bodyPieces = std::move(pieces);
    request.headers.set("Content-Type", contentType);
    // Counted after both the body and the pieces are in place, since the length has to cover the
    // two together. Moving this above either assignment would announce too short a body.
    request.headers.set("Content-Length", std::to_string(request.bodyLength()));
    // Comes after the method, body and headers are set, so that it sees the request in its final
    // form, and before startSession takes the request over by move.
    prepareWithRequest(request);
    startSession(std::move(request));
}

// ---- Tweets ----

std::string QMBRTwitterClient::tweetBody(const std::string& text, const std::string& attachmentUrl,
                                         const std::string& replyId, const std::string& excludeList,
                                         const std::string& latitude, const std::string& longitude,
                                         bool displayCoords) const {
    // An empty latitude or the exact text "0" means no position, and longitude is not looked at.
    // The comparison is on text, so "0.0" counts as a position.
    const bool position = !latitude.empty() && latitude != "0";
    // A quote is never sent as a reply.
    const bool reply = !replyId.empty() && attachmentUrl.empty();
    const std::string populate =
        std::string("&auto_populate_reply_metadata=") + (m_autoPopulateReplyMetadata ? "true" : "false");
    std::string body;
    // With text "hi", latitude "12", longitude "7" and displayCoords off, the body becomes
    // "lat=12&long=7&status=hi&display_coordinates=false". Without a position it starts at
    // "status=", and displayCoords has no effect.
    if (position) body = "lat=" + escaped(latitude) + "&long=" + escaped(longitude) + "&";
    body += "status=" + escaped(text);
    if (position && !displayCoords) body += "&display_coordinates=false";
    if (reply) body += "&in_reply_to_status_id=" + replyId + populate;
    if (!attachmentUrl.empty()) body += "&attachment_url=" + escaped(attachmentUrl);
    if (!excludeList.empty()) body += "&exclude_reply_user_ids=" + escaped(excludeList);
    return body;
}

// The text-only form, with an optional position. tweetBody decides which fields go in;
// postWithMedia shares it, so a change there reaches both calls, but not the two place calls,
// which build their bodies themselves.
void QMBRTwitterClient::post(const std::string& text, const std::string& attachmentUrl, const std::string& replyId,
                             const std::string& excludeList, const std::string& latitude,
                             const std::string& longitude, bool displayCoords) {
    const std::string body = tweetBody(text, attachmentUrl, replyId, excludeList, latitude, longitude, displayCoords);
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "statuses/update.json?tweet_mode=extended", body, false);
}

void QMBRTwitterClient::postWithMedia(const std::vector<std::string>& media, const std::string& text,
                                      const std::string& attachmentUrl, const std::string& replyId,
                                      const std::string& excludeList, const std::string& latitude,
                                      const std::string& longitude, bool displayCoords) {
    std::string body = tweetBody(text, attachmentUrl, replyId, excludeList, latitude, longitude, displayCoords);
    // Takes ids of media that have already been uploaded, as reported through
    // twitterClientSucceededWithMedia. They go out in the order given, joined by commas.
    body += "&media_ids=" + joined(media, ",");
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "statuses/update.json?tweet_mode=extended", body, false);
}

void QMBRTwitterClient::postAtPlace(const std::string& text, const std::string& attachmentUrl,
                                    const std::string& replyId, const std::string& excludeList,
                                    const std::string& placeId) {
    // The same rule as in tweetBody: with an attachment URL the reply id is dropped, and the
    // populate setting with it. It is repeated here because a place id takes the spot of the
    // coordinates and this body is built separately.
    const bool reply = !replyId.empty() && attachmentUrl.empty();
    std::string body = "wrap_links=true&status=" + escaped(text) + "&place_id=" + escaped(placeId);
    if (reply) {
        body += "&in_reply_to_status_id=" + replyId + "&source=Corvana&auto_populate_reply_metadata=" +
                (m_autoPopulateReplyMetadata ? "true" : "false");
    } else {
        body += "&source=Corvana";
    }
    if (!attachmentUrl.empty()) body += "&attachment_url=" + escaped(attachmentUrl);
    if (!excludeList.empty()) body += "&exclude_reply_user_ids=" + escaped(excludeList);
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "statuses/update.json?tweet_mode=extended", body, false);
}

// Does for a place what postWithMedia does for coordinates. Its field order and the fields it
// sends differ from postAtPlace, which adds wrap_links and source, so the two bodies cannot simply
// be swapped.
void QMBRTwitterClient::postWithMediaAtPlace(const std::vector<std::string>& media, const std::string& text,
                                             const std::string& attachmentUrl, const std::string& replyId,
                                             const std::string& excludeList, const std::string& placeId) {
    const bool reply = !replyId.empty() && attachmentUrl.empty();
    std::string body = "status=" + escaped(text);
    if (reply) {
        body += "&in_reply_to_status_id=" + replyId + "&auto_populate_reply_metadata=" +
                (m_autoPopulateReplyMetadata ? "true" : "false");
    }
    body += "&place_id=" + escaped(placeId);
    if (!attachmentUrl.empty()) body += "&attachment_url=" + escaped(attachmentUrl);
    if (!excludeList.empty()) body += "&exclude_reply_user_ids=" + escaped(excludeList);
    body += "&media_ids=" + joined(media, ",");
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "statuses/update.json?tweet_mode=extended", body, false);
}

// Scales when either side is over 1500 pixels: 3000 by 1000 goes through the scaler, 1500 by 1500
// does not. If the scaler returns nothing, the image as given is encoded instead, so a failed
// scaling does not stop the upload.
std::string QMBRTwitterClient::preparedJpeg(const kit::Image& image) {
    std::shared_ptr<kit::Image> scaled;
    if (image.pixelWidth() > 1500 || image.pixelHeight() > 1500) scaled = UIImageUtils::scaleAndRotateImage(image, 1500);
    const auto bytes = (scaled ? *scaled : image).jpegData(0.9);
    return std::string(bytes.begin(), bytes.end());
}

void QMBRTwitterClient::postPhotoTweet(const kit::Image& image, std::vector<std::pair<std::string, std::string>> fields) {
    const std::string url = URLForUploadWithAccount() + "statuses/update_with_media.json?tweet_mode=extended";
    // The fields come first because filePart ends the body with the closing boundary. The status
    // text is sent raw here, unlike in tweetBody, since multipart values are not percent-encoded.
    std::string body = nameValString(fields) + filePart("media[]", "upload.jpg", "image/jpeg", preparedJpeg(image));
    writeFlags({});
    reset();
    // Drops what an earlier reply left behind, so that the reply to this upload is read on its
    // own.
    m_buf.clear();
    sendSignedBody(url, multipartType(), std::move(body));
}

void QMBRTwitterClient::postWithImage(const kit::Image& image, const std::string& text, const std::string& replyId,
                                      const std::string&, const std::string& latitude, const std::string& longitude,
                                      bool displayCoords) {
    std::vector<std::pair<std::string, std::string>> fields{{"status", text}, {"wrap_links", "true"}};
    if (!replyId.empty()) fields.emplace_back("in_reply_to_status_id", replyId);
    // Same test for a position as in tweetBody: empty or exactly "0" means none, and then
    // display_coordinates is left out too.
    if (!latitude.empty() && latitude != "0") {
        fields.emplace_back("lat", latitude);
        fields.emplace_back("long", longitude);
        if (!displayCoords) fields.emplace_back("display_coordinates", "false");
    }
    postPhotoTweet(image, std::move(fields));
}

// The unnamed parameter is ignored, as in postWithImage. The place id is added without a check, so
// an empty one is sent as an empty field.
void QMBRTwitterClient::postWithImageAtPlace(const kit::Image& image, const std::string& text,
                                             const std::string& replyId, const std::string&,
                                             const std::string& placeId) {
    std::vector<std::pair<std::string, std::string>> fields{{"status", text}, {"wrap_links", "true"}};
    if (!replyId.empty()) fields.emplace_back("in_reply_to_status_id", replyId);
    fields.emplace_back("place_id", placeId);
    postPhotoTweet(image, std::move(fields));
}

// Builds one of three bodies: without a position, with a hidden position, and with a shown one.
// They differ in field order and in how the reply id is named, so a change to one form does not
// carry over to the others. The schedule, the account and the device fields are then added to
// whichever was built.
void QMBRTwitterClient::postWithSchedule(const std::string& text, const std::string& replyId, const std::string&,
                                         const std::string& latitude, const std::string& longitude,
                                         const std::string& schedule, bool displayCoords) {
    const bool position = !latitude.empty() && latitude != "0";
    const bool reply = !replyId.empty();
    std::string body;
    if (!position) {
        body = "status=" + escaped(text);
        if (reply) body += "&replyto=" + replyId;
    } else if (!displayCoords) {
        body = "lat=" + escaped(latitude) + "&long=" + escaped(longitude) + "&display_coordinates=false&status=" +
               escaped(text);
        if (reply) body += "&replyto=" + replyId;
    } else {
        body = "lat=" + escaped(latitude) + "&long=" + escaped(longitude) + "&status=" + escaped(text) +
               "&display_coordinates=true";
        if (reply) {
            body += "&in_reply_to_status_id=" + replyId + "&source=Corvana&auto_populate_reply_metadata=" +
                    (m_autoPopulateReplyMetadata ? "true" : "false");
        } else {
            body += "&source=Corvana";
        }
    }
    // The scheduling server posts on the user's behalf later, so it needs the account's token.
    const kit::OAuthToken token = QMBRAccount::sharedInstance().userToken().value_or(kit::OAuthToken{});
    body += "&time=" + escaped(schedule);
    body += "&se=" + escaped(token.secret) + "&tk=" + escaped(token.key);
    body += "&u=" + escaped(QMBRAccount::sharedInstance().screenName());
    body += "&did=" + escaped(kit::DeviceInfo::current().identifierForVendor());
    writeFlags({});
    std::string base = kit::deployment::value("corvana.schedulerBase", "https://www.corvana.com");
    while (base.ends_with('/')) base.pop_back();
    const std::string url = base + "/addschedule2.php";
    if (!QMBRServiceHosts::isSecureTransport(url)) {
        // The body carries the account's token: never over plain HTTP. Reported like a transfer failure.
        std::weak_ptr<QMBRTwitterClient> weak = self();
        // Put off to the run loop, so the delegate hears of the refusal after this call has
        // returned, as it would with a real transfer failure. The weak pointer keeps the timer
        // from holding the client alive. The handle is the one the upload polls use, so
        // requestFailed and uploadChunked cancel it too.
        m_statusPoll = kit::RunLoop::main().after(0, [weak, url] {
            if (auto client = weak.lock()) {
                client->requestFailed(kit::UrlError{kit::UrlErrorCode::BadUrl,
                                                    "Refused to send the account's token without encryption to " + url,
                                                    0});
            }
        });
        return;
    }
    // Unsigned: the Twitter signature is for Twitter's hosts only.
    requestPOSTClear(url, body);
}

// ---- Media ----

void QMBRTwitterClient::sendMediaUpload(const std::string& prefix, const std::string& filename,
                                        const std::string& contentType, const std::string& bytes) {
    m_buf.clear();
    writeFlags({.json = true});
    reset();
    sendSignedBody(mediaUploadURL(), multipartType(), prefix + filePart("media", filename, contentType, bytes));
}

void QMBRTwitterClient::uploadData(const std::string& gifBytes) {
    sendMediaUpload({}, "image.gif", "image/gif", gifBytes);
}

void QMBRTwitterClient::uploadImage(const kit::Image& image, const std::optional<std::vector<std::string>>& accounts) {
    std::string prefix;
    // No list leaves the field out altogether, while a list that is present but empty sends the
    // field with an empty value.
    if (accounts) prefix = nameValString({{"additional_owners", joined(*accounts, ",")}});
    sendMediaUpload(prefix, "image.jpg", "image/jpeg", preparedJpeg(image));
}

void QMBRTwitterClient::imageAddMetadata(const std::string& mediaId, const std::string& altText) {
    m_buf.clear();
    writeFlags({.metadata = true});
    reset();
    // Kept because readReply reports this id back through twitterClientSucceededWithMetadata; it
    // does not take one from the reply.
    m_mediaId = mediaId;
    // The text sits one level down, giving {"media_id": ..., "alt_text": {"text": ...}}. If the
    // object cannot be written as JSON, the request goes out with an empty body.
    kit::Value::Dictionary alt{{"text", kit::Value(altText)}};
    kit::Value::Dictionary object{{"media_id", kit::Value(mediaId)}, {"alt_text", kit::Value(alt)}};
    std::string body = kit::Json::write(kit::Value(object)).value_or("");
    sendSignedBody(QMBRServiceHosts::uploadBase() + "/1.1/media/metadata/create.json", "application/json",
                   std::move(body));
}

// Copies the bytes once into shared storage, for callers that hold a plain string. With a large
// file already in a shared pointer, the other overload avoids that copy.
void QMBRTwitterClient::uploadChunked(const std::string& bytes, const std::string& mediaType,
                                      const std::string& mediaCategory,
                                      const std::vector<std::string>& additionalOwners) {
    uploadChunked(std::make_shared<const std::string>(bytes), mediaType, mediaCategory, additionalOwners);
}

// Starts the sequence INIT, APPEND for each segment, FINALIZE, then STATUS while the service is
// still processing. sendChunkedStep sends the request for the current step and
// continueChunkedUpload reads its reply and picks the next. Between them m_chunked holds all the
// state, so one client can run one such upload at a time.
void QMBRTwitterClient::uploadChunked(std::shared_ptr<const std::string> bytes, const std::string& mediaType,
                                      const std::string& mediaCategory,
                                      const std::vector<std::string>& additionalOwners) {
    // A poll left over from an earlier upload would otherwise fire later and send the current step
    // of this new one a second time.
    m_statusPoll.cancel();
    m_chunked = ChunkedUpload{};
    m_chunked.bytes = std::move(bytes);
    m_chunked.mediaType = mediaType;
    m_chunked.mediaCategory = mediaCategory;
    m_chunked.additionalOwners = joined(additionalOwners, ",");
    // Any step other than None is what makes requestSucceeded hand replies to
    // continueChunkedUpload, so it has to be set before the first request goes out.
    m_chunked.step = Upload::Init;
    sendChunkedStep();
}

// Sends the request for m_chunked.step without changing the step itself. It is called for the
// start, after each accepted reply and from the poll timer, and clears the buffer so that the next
// reply is read alone.
void QMBRTwitterClient::sendChunkedStep() {
    m_buf.clear();
    writeFlags({.json = true});
    const std::string url = mediaUploadURL();
    switch (m_chunked.step) {
    case Upload::Init: {
        std::string body = "command=INIT&total_bytes=" + std::to_string(m_chunked.totalBytes()) +
                           "&media_type=" + escaped(m_chunked.mediaType);
        if (!m_chunked.mediaCategory.empty()) body += "&media_category=" + escaped(m_chunked.mediaCategory);
        if (!m_chunked.additionalOwners.empty()) body += "&additional_owners=" + escaped(m_chunked.additionalOwners);
        requestPOST(url, body);
        return;
    }
    case Upload::Append: {
        reset();
        // The segment goes out from the file's own bytes between its head and the closing boundary.
        std::string head = nameValString({{"command", "APPEND"},
                                          {"media_id", m_chunked.mediaId},
                                          {"segment_index", std::to_string(m_chunked.segment)}}) +
                           filePartHead("media", "blob", "application/octet-stream");
        // The slice refers to the shared file data, so segments are not copied into the body
        // string. The closing boundary is a piece of its own because it must come after those
        // bytes.
        sendSignedBody(url, multipartType(), std::move(head),
                       {kit::BodyPiece::slice(m_chunked.bytes, m_chunked.offset, m_uploadChunkSize),
                        kit::BodyPiece::whole(closingBoundary())});
        return;
    }
    case Upload::Finalize: requestPOST(url, "command=FINALIZE&media_id=" + m_chunked.mediaId); return;
    case Upload::Status: requestGET(url + "?command=STATUS&media_id=" + m_chunked.mediaId); return;
    case Upload::None: return;
    }
}

void QMBRTwitterClient::failChunkedUpload(const std::string& reason) {
    // Cleared before the delegate is called, so that by then the client no longer counts as
    // uploading, and a later reply takes the normal path through requestSucceeded.
    m_chunked = ChunkedUpload{};
    if (auto d = delegate()) d->twitterClientFailedWithError(self(), reason);
    endRequest();
}

// True means the reply has been dealt with completely: either the next step is under way or
// endRequest has already been called. False hands the reply back to requestSucceeded for the usual
// handling by status.
bool QMBRTwitterClient::continueChunkedUpload() {
    // An error status ends the upload the way any request's error status ends: the toast, then the end.
    if (m_statusCode < 200 || m_statusCode > 299) {
        m_chunked = ChunkedUpload{};
        return false;
    }
    // Holds the client while delegate calls run and the upload state is cleared, since a delegate
    // may let go of its own reference in between.
    auto keep = self();
    std::optional<kit::JsonDocument> doc;
    // An empty reply is accepted here and leaves doc unset. The Append step does not look at doc
    // at all, so an accepted segment needs no body.
    if (!m_buf.empty()) {
        auto parsed = kit::Json::parse(m_buf);
        if (parsed) doc.emplace(std::move(*parsed));
    }
    switch (m_chunked.step) {
    case Upload::Init: {
        std::string id = doc ? std::string(doc->root()["media_id_string"].getStringOrDefault()) : std::string();
        if (id.empty()) {
            failChunkedUpload("The upload service did not accept the file");
            return true;
        }
        m_chunked.mediaId = id;
        // An empty file has no segment to send, so it goes straight to FINALIZE.
        m_chunked.step = m_chunked.totalBytes() == 0 ? Upload::Finalize : Upload::Append;
        sendChunkedStep();
        return true;
    }
    case Upload::Append: {
        const size_t total = m_chunked.totalBytes();
        // Moves on only once the segment has been accepted. For 10 bytes in segments of 4, the
        // offset goes 4, 8, 10: min stops the third step at 10 instead of 12, so the progress
        // reported cannot exceed the total, and the upload then moves to Finalize.
        m_chunked.offset = std::min(total, m_chunked.offset + m_uploadChunkSize);
        ++m_chunked.segment;
        if (auto d = delegate()) d->twitterClientUploadProgress(keep, int64_t(m_chunked.offset), int64_t(total));
        if (m_chunked.offset >= total) m_chunked.step = Upload::Finalize;
        sendChunkedStep();
        return true;
    }
    case Upload::Finalize:
    case Upload::Status: {
        auto info = doc ? doc->root()["processing_info"] : kit::JsonValue();
        // Without processing_info there is nothing to wait for, so the upload counts as done. With
        // it, any state other than "failed" or "succeeded", a missing one included, is taken as
        // still processing.
        const std::string state = info.isObject() ? std::string(info["state"].getStringOrDefault()) : "succeeded";
        if (state == "failed") {
            std::string reason(info["error"]["message"].getStringOrDefault("The upload could not be processed"));
            failChunkedUpload(reason);
            return true;
        }
        if (state == "succeeded") {
            // The id is copied out first because the next line clears the struct that holds it.
            const std::string id = m_chunked.mediaId;
            m_chunked = ChunkedUpload{};
            if (auto d = delegate()) d->twitterClientSucceededWithMedia(keep, id);
            endRequest();
            return true;
        }
        // Still processing: ask again when the service says; the client stays out of the pool meanwhile.
        if (++m_chunked.statusPolls > kMaxStatusPolls) {
            failChunkedUpload("The upload took too long to process");
            return true;
        }
        // Waits 1 second when the service names no time, and keeps what it does name between 0 and
        // 60: 5 stays 5, 900 becomes 60, and a negative number becomes 0.
        const double after = std::clamp(info["check_after_secs"].getDoubleOrDefault(1), 0.0, kMaxCheckAfterSeconds);
        m_chunked.step = Upload::Status;
        std::weak_ptr<QMBRTwitterClient> weak = keep;
        // Returning true below skips endRequest, so the client stays in use until this fires. If
        // the client has gone by then, lock gives nothing and the poll is dropped.
        m_statusPoll = kit::RunLoop::main().after(after, [weak] {
            if (auto client = weak.lock()) client->sendChunkedStep();
        });
        return true;
    }
    case Upload::None: return false;
    }
    return false;
}

// ---- Direct messages ----

void QMBRTwitterClient::postDM(const std::optional<kit::Value>& event) {
    const std::string url = URLForTwitterWithAccount() + "direct_messages/events/new.json";
    writeFlags({});
    reset();
    std::string body;
    // Without an event, or with one that cannot be written as JSON, the request still goes out,
    // with an empty body.
    if (event) body = kit::Json::write(*event).value_or("");
    sendSignedBody(url, "application/json", std::move(body));
}

void QMBRTwitterClient::postDirectMessage(const std::string& text, const std::string& toScreenName) {
    postDirectMessageWithMedia({}, text, toScreenName);
}

void QMBRTwitterClient::postDirectMessageWithMedia(const std::vector<std::string>& media, const std::string& text,
                                                   const std::string& toScreenName) {
    std::string body = "wrap_links=true&screen_name=" + escaped(toScreenName) + "&text=" + escaped(text) +
                       "&source=Corvana";
    // A message carries one attachment: the first id is sent and any further ones are ignored.
    // postDirectMessage passes an empty list, which leaves the field out.
    if (!media.empty()) body += "&media_id=" + media.front();
    writeFlags({});
    sendPOST(URLForTwitterWithAccount() + "direct_messages/new.json", body, false);
}
