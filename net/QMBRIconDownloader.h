#pragma once
// The pooled client (type 3) that fetches one avatar image for the avatar cache: an unsigned GET
// whose reply goes to the delegate, after which the downloader gives itself back to the pool.
#include <memory>
#include <optional>
#include <string>

#include "net/QMBRHttpClient.h"
#include "net/QMBRHttpClientPool.h"

class QMBRIconDownloader;

class QMBRIconDownloaderDelegate {
public:
    virtual ~QMBRIconDownloaderDelegate() = default;
    // A reply arrived, whatever its status; its bytes are in recievedData() during the call.
    virtual void iconDownloaderSucceeded(QMBRIconDownloader& downloader) = 0;
    // The transfer failed (no network, time-out) or was cancelled.
    virtual void iconDownloaderFailed(QMBRIconDownloader& downloader) = 0;
};

class QMBRIconDownloader : public QMBRHttpClient {
public:
    static constexpr QMBRHttpClientType kPoolType = 3;
    static constexpr const char* kClassName = "QMBRIconDownloader";

    // Makes the pool lend this class for type 3.
    static void registerWithPool();

    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return kClassName; }

    // An unsigned GET of the URL as given (no escaping, caches ignored, 20 s, no cookies).
    void download(const std::string& url);

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

    // The machine's hardware identifier; the download sends the same request on every model.
    static std::string platform();

    // Held with ownership until the next lender replaces it, as every pooled client does.
    const std::shared_ptr<QMBRIconDownloaderDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRIconDownloaderDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& statusId() const { return m_statusId; }
    void setStatusId(const std::string& statusId) { m_statusId = statusId; }

private:
    std::shared_ptr<QMBRIconDownloaderDelegate> m_delegate;
    std::string m_statusId;
};
