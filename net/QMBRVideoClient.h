#pragma once
// The pooled client (type 10) that uploads a video or a recorded audio clip attached to a tweet
// to an outside media host, with OAuth Echo, and hands back the address of the media's page.
// The video host is chosen by the user default "videoProvider" (1 MobyPicture, 2 yFrog,
// 3 Posterous, anything else TwitVid), the audio host by "soundProvider" (1 Posterous, anything
// else MobyPicture). The multipart conventions and the message adjustment are the photo
// client's (QMBRImageClient).
//
// Deployment settings: mobypicture.apiBase ("https://api.mobypicture.com"), yfrog.base
// ("https://yfrog.com"), posterous.base ("https://posterous.com"), twitvid.base
// ("https://im.twitvid.com"), corvana.webBase (the maker's web site, sent as "sourceLink"), and
// the keys mobypicture.apiKey, yfrog.apiKey.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/QMBROAuthClient.h"

class QMBRVideoClient;

class QMBRVideoClientDelegate {
public:
    virtual ~QMBRVideoClientDelegate() = default;
    virtual void videoClientSucceededWithURL(QMBRVideoClient& client, const std::string& url) = 0;
    virtual void audioClientSucceededWithURL(QMBRVideoClient& client, const std::string& url) = 0;
    virtual void videoClientAuthSucceededWithToken(QMBRVideoClient& client, const std::string& token) = 0;
    virtual void videoClientFailedWithError(QMBRVideoClient& client, const std::string& message) = 0;
};

class QMBRVideoClient : public QMBROAuthClient {
public:
    static constexpr int32_t kPoolType = 10;
    static constexpr const char* kAuthenticationError = "Authentication error";
    static constexpr const char* kUnknownContent = "Provider responded with unknown content";
    static constexpr const char* kCouldNotAuthenticate = "Could not authenticate with provider";
    static constexpr const char* kFailedToUpload = "Failed to upload";

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRVideoClient"; }

    void upload(const std::string& movie, const std::string& message);
    // A WAV clip.
    void uploadAudio(const std::string& audio, const std::string& message);
    // The authenticated upload pair: auth() asks TwitVid for a token (videoProvider 0 only),
    // then upload(movie, token, message) sends without any OAuth header.
    void auth();
    void upload(const std::string& movie, const std::string& token, const std::string& message);

    // The message with its hashtags appended as Posterous tags: "text ((tag:a,b))".
    static std::string posterousMessage(const std::string& message);
    // The media page a host's upload reply names, and which callback it goes to; nullopt when
    // the reply is not one of theirs.
    static std::optional<std::string> pageAddressFromReply(const std::string& text, bool& isAudioReply);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<QMBRVideoClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRVideoClientDelegate> delegate) { m_delegate = std::move(delegate); }
    bool audio() const { return m_audio; }
    void setAudio(bool v) { m_audio = v; }
    // Authentication mode: set by auth(), cleared by nothing.
    bool isAuth() const { return m_auth; }
    void setAuth(bool v) { m_auth = v; }

private:
    std::shared_ptr<QMBRVideoClientDelegate> m_delegate;
    bool m_audio = false;
    bool m_auth = false;
};
