#pragma once
// The pooled client (type 7) of the long-tweet service and the paste service: it stores a text
// longer than a tweet and gets back a short tweet text with a short link to it, expands such a
// short link back into the full text, and stores a note, getting back its address. Requests are
// unsigned and carry the application's User-Agent.
//
// It also expands the short links of a second long-tweet service, which keeps long texts under
// two short hosts and answers a read with the same post document.
//
// Deployment settings: twitlonger.base ("http://www.twitlonger.com"), twitlonger.shortHost
// ("tl.gd", the host of the short links), twitlonger.apiKey, pastebin.base
// ("http://pastebin.com"), pastebin.devKey; twitmore.base ("http://tmi.me") and
// twitmore.shortHosts ("tmi.me,www.tmi.me": the second service and its two short-link hosts).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Token.h"
#include "net/QMBRHttpClient.h"

class QMBRStatus;
class TwitLongerClient;

class TwitLongerClientDelegate {
public:
    virtual ~TwitLongerClientDelegate() = default;
    virtual void twitLongerClientDidPostReturnText(TwitLongerClient& client, const std::string& text) = 0;
    virtual void twitLongerClientDidFailErrorDetail(TwitLongerClient& client, const std::string& title,
                                                    const std::string& detail) = 0;
};

class TwitLongerClient : public QMBRHttpClient {
public:
    static constexpr int32_t kPoolType = 7;
    // Posted (object: the client) after an expansion reply was handled.
    static constexpr const char* kNotification = "TWITLONGER_CLIENT";
    static constexpr const char* kUnknownContent = "Provider responded with unknown content.";

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "TwitLongerClient"; }

    // Registers for kNotification from any client; the token (or removeObserver) ends it. The
    // handler gets the client that expanded a link.
    [[nodiscard]] static kit::Token addObserver(const void* observer,
                                                std::function<void(const std::shared_ptr<TwitLongerClient>&)> handler);
    static void removeObserver(const void* observer);

    // Stores a long text; the reply's content is the short tweet text to post instead.
    void upload(const std::string& text);
    // Expands the first short link of the text into the full text. The flag changes nothing.
    void getFullTweet(const std::string& text);
    void getFullTweet(const std::string& text, bool withNotification);
    // The same for the first short link of the second long-tweet service.
    void getFullTMTweet(const std::string& text, bool withNotification);
    // Stores a note with the paste service; the reply body is the note's address.
    void uploadNote(const std::string& text);

    // The id of the first "http://<short host>/<id>" link of the text.
    static std::optional<std::string> shortLinkId(const std::string& text);
    // The two short-link prefixes of the second service, "http://<host>/", lower case.
    static std::vector<std::string> tmShortLinkPrefixes();
    // The id of the first link of the text under either of them.
    static std::optional<std::string> tmShortLinkId(const std::string& text);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<TwitLongerClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<TwitLongerClientDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& returnText() const { return m_returnText; }
    bool getContent() const { return m_getContent; }
    void setGetContent(bool v) { m_getContent = v; }
    bool isNote() const { return m_isNote; }
    void setIsNote(bool v) { m_isNote = v; }
    // The timeline row whose text an expansion rewrites; may be empty.
    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    void setStatus(std::shared_ptr<QMBRStatus> status) { m_status = std::move(status); }
    // Attached by callers; the client does not read it.
    const std::string& statusId() const { return m_statusId; }
    void setStatusId(const std::string& statusId) { m_statusId = statusId; }

private:
    void readFullText(const std::optional<std::string>& id, const std::string& service);
    void didPost(const std::string& text);
    void didFail(const std::string& title, const std::string& detail);

    std::shared_ptr<TwitLongerClientDelegate> m_delegate;
    std::string m_returnText;
    bool m_getContent = false;
    bool m_isNote = false;
    std::shared_ptr<QMBRStatus> m_status;
    std::string m_statusId;
};
