/*
 * Fetches one image by GET, hands the outcome to the delegate and then gives the client back to
 * the pool, whether the transfer succeeded or failed.
 */
#include "net/QMBRIconDownloader.h"

#include <sys/utsname.h>

void QMBRIconDownloader::registerWithPool() {
    QMBRHttpClientPool::registerClientClass<QMBRIconDownloader>(kPoolType, kClassName);
}

void QMBRIconDownloader::download(const std::string& url) { requestGET(url, true); }

void QMBRIconDownloader::requestSucceeded() {
    // Keep this client alive through the callback even if the delegate drops its last reference.
    auto self = weak_from_this().lock();
    // The local copy keeps the delegate alive during the call, even if the callback replaces
    // m_delegate.
    if (auto delegate = m_delegate) delegate->iconDownloaderSucceeded(*this);
    // Comes after the callback because releasing the client clears the delegate.
    returnToPool();
}

void QMBRIconDownloader::requestFailed(const std::optional<kit::UrlError>&) {
    auto self = weak_from_this().lock();
    if (auto delegate = m_delegate) delegate->iconDownloaderFailed(*this);
    returnToPool();
}

std::string QMBRIconDownloader::platform() {
    struct utsname name {};
    if (::uname(&name) != 0) return {};
    return name.machine;
}

void QMBRIconDownloader::prepareForReuse() {
    m_delegate.reset();
    QMBRHttpClient::prepareForReuse();
}
