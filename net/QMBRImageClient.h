#pragma once
// The pooled client (type 9) that uploads a photo attached to a tweet to an outside photo host
// and hands back the address of the photo's page, and uploads a new profile picture for the
// current account to Twitter. The photo hosts are reached with OAuth Echo; the host is chosen by
// the user default "imageProvider" (1 yFrog, 2 TwitrPix, 3 the third host, 4 custom, anything
// else TwitPic). Progress goes out as "IMAGE_UPLOAD_SIZE_UPDATE" (object: the client).
//
// Deployment settings: yfrog.base ("https://yfrog.com"), twitrpix.base ("https://twitrpix.com"),
// imgly.base ("https://img.ly"), twitpic.base ("https://api.twitpic.com"), and the application's
// keys yfrog.apiKey, twitrpix.apiKey, twitpic.apiKey. The Echo travels only over https (plain
// http only to a loopback host), so these defaults are the hosts' https addresses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/graphics/Image.h"
#include "net/QMBROAuthClient.h"

class QMBRImageClient;

class QMBRImageClientDelegate {
public:
    virtual ~QMBRImageClientDelegate() = default;
    virtual void imageClientSucceededWithURL(QMBRImageClient& client, const std::string& url) = 0;
    virtual void imageClientFailedWithError(QMBRImageClient& client, const std::string& message) = 0;
};

class QMBRImageClient : public QMBROAuthClient {
public:
    static constexpr int32_t kPoolType = 9;
    static constexpr const char* kSizeUpdateNotification = "IMAGE_UPLOAD_SIZE_UPDATE";
    static constexpr const char* kAuthenticationError = "Authentication error";
    static constexpr const char* kUnknownContent = "Provider responded with unknown content";
    static constexpr const char* kFailedToUpload = "Failed to upload";
    static constexpr double kJpegQuality = 0.9;

    // The key the user gave for the custom media host. A secret, so it lives in the keychain; one
    // still found in the user default "imageCustomKey" (older installations) moves there on first
    // read. Nullopt removes it.
    static std::optional<std::string> customApiKey();
    static void setCustomApiKey(const std::optional<std::string>& key);

    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRImageClient"; }

    // ---- The multipart conventions the photo, video and audio uploads share ----
    // "--B\nContent-Disposition: form-data; name=\"k\"\n\nv\n" for each field, in order.
    static std::string nameValString(const Fields& fields);
    // The same with "\r\n" for every line feed.
    static std::string nameValString2(const Fields& fields);
    // Fields, "--B\n", the file part's header lines (ending in an empty line), the file bytes,
    // "\n--B--\n".
    static std::string lineFeedBody(const Fields& fields, const std::string& fileHeader, const std::string& file);
    // Fields, "--B\r\n", the "media" part named fileName with the content-type line and
    // "Content-Transfer-Encoding: binary", the file bytes, "\r\n--B--\r\n".
    static std::string carriageReturnBody(const Fields& fields, const std::string& fileName,
                                          const std::string& contentTypeLine, const std::string& file);
    // The tweet text a media host may receive: empty for a direct-message command ("d " and
    // more) and whenever the user default "externalMessage" is off or absent.
    static std::string adjustMessage(const std::string& message);

    // ---- Uploads ----
    void upload(const kit::Image& image, const std::string& message);
    // The current account's new profile picture, signed, on the connection path with progress.
    void uploadAvatar(const kit::Image& image);
    // Several photos in one body under "media[]" (the message is not sent), to the TwitPic
    // upload address.
    void uploadAll(const std::vector<std::shared_ptr<kit::Image>>& images, const std::string& message);
    // Each of ;/?:@&=+$,[]#!'()* replaced by its escape, in that order.
    static std::string urlencode(const std::string& text);
    // The page address a host's reply names; nullopt when the reply is not one of theirs.
    static std::optional<std::string> pageAddressFromReply(const std::string& text);
    // "http://<host>/<id>" when the reply holds "<element>http://<host>/<id></element>", the id
    // made of letters and digits.
    static std::optional<std::string> linkInElement(const std::string& text, const std::string& element,
                                                    const std::string& host);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;
    void cancel() override;

    int32_t bytesWritten() const { return m_bytesWritten; }
    void setBytesWritten(int32_t v) { m_bytesWritten = v; }
    int32_t totalBytes() const { return m_totalBytes; }
    void setTotalBytes(int32_t v) { m_totalBytes = v; }
    const std::shared_ptr<QMBRImageClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRImageClientDelegate> delegate) { m_delegate = std::move(delegate); }

protected:
    // Upload progress of the connection path.
    void connectionDidSendBodyData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);

private:
    void postSizeUpdate();

    int32_t m_bytesWritten = 0;
    int32_t m_totalBytes = 0;
    std::shared_ptr<QMBRImageClientDelegate> m_delegate;
    std::shared_ptr<kit::UrlSession> m_avatarUpload;
    bool m_avatarReply = false;  // the running request is a profile image update
};
