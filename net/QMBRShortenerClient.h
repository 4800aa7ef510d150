#pragma once
// The pooled client (type 11) that turns a long URL into a short one with the link-shortening
// service chosen in the settings ("urlProvider", read at every call). The compose screen lends
// one, makes itself the delegate and calls shorten() for each long link, or shortenAndAppend()
// for a map link it appends; the client reports the short URL or a failure text and gives
// itself back to the pool.
//
// Hosts and the application's own Bitly credentials are deployment settings:
//   shortener.tinyurlBase   "http://tinyurl.com"        provider 0
//   shortener.isgdBase      "http://is.gd"              provider 1
//   shortener.bitlyApiBase  "http://api.bit.ly"         providers 2, 4, 5 (both API forms)
//   shortener.jmpApiBase    "http://api.j.mp"           provider 4, older API form
//   shortener.trimBase      "http://api.tr.im"          provider 3
//   shortener.vgdBase       "http://v.gd"               provider 6
//   shortener.googleBase    "https://www.googleapis.com" provider 7
//   shortener.bitlyClassicDomain "bit.ly", shortener.bitlyAltDomain "j.mp",
//   shortener.bitlyBrandedDomain "bitly.com"
//   bitly.login, bitly.apiKey                  built-in login and key (providers 2 and 4)
//   bitly.brandedLogin, bitly.brandedApiKey    built-in login and key of provider 5
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/QMBRHttpClient.h"

class QMBRShortenerClient;

class QMBRShortenerClientDelegate {
public:
    virtual ~QMBRShortenerClientDelegate() = default;
    // originalUrl is the long URL given to shorten(); nullopt after shortenAndAppend().
    virtual void shortenerClientSucceededWithURLOriginalUrl(QMBRShortenerClient& client, const std::string& shortUrl,
                                                            const std::optional<std::string>& originalUrl) = 0;
    virtual void shortenerClientFailedWithError(QMBRShortenerClient& client, const std::string& message) = 0;
};

class QMBRShortenerClient : public QMBRHttpClient {
public:
    static constexpr int32_t kPoolType = 11;
    static constexpr const char* kUnknownContentMessage = "Provider responded with unknown content";
    static constexpr const char* kFailedMessage = "Failed to shorten";
    static constexpr double kGoogleTimeoutSeconds = 30;

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRShortenerClient"; }

    // Remembers the URL in originalUrl and asks the chosen service for a short one.
    void shorten(const std::string& url);
    // The same without an original URL to replace (the short one is appended by the caller).
    void shortenAndAppend(const std::string& url);

    // The text percent-escaped as UTF-8, every character that may not stand in a URL and each
    // of !*'();:@&=+$,/?%#[] included.
    static std::string encodeURL(const std::string& text);

    // The user's own Bitly API key (the link settings' "API Key"). It is a secret, so it lives in the
    // keychain; one still found in the user default "bitLyAPI" (older installations) moves there on
    // first read. Nullopt removes it.
    static std::optional<std::string> userApiKey();
    static void setUserApiKey(const std::optional<std::string>& key);
    // The request a provider number gives for a long URL (exposed for tests and diagnostics);
    // nullopt for provider 7, which is a JSON POST.
    static std::optional<std::string> requestURLForProvider(int64_t provider, const std::string& longUrl, bool append);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<QMBRShortenerClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRShortenerClientDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& originalUrl() const { return m_originalUrl; }
    void setOriginalUrl(const std::string& url) { m_originalUrl = url; }

private:
    void send(const std::string& longUrl, bool append);

    std::shared_ptr<QMBRShortenerClientDelegate> m_delegate;
    std::string m_originalUrl;
    // The provider of the request in flight: its reply is read the way that provider answers.
    int64_t m_provider = 0;
    // shorten() rather than shortenAndAppend() sent the request in flight.
    bool m_hasOriginal = false;
};
