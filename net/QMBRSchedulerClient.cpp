/*
 * Posts form requests to the scheduling service and turns each reply into one call on the
 * delegate. Both public requests set m_isDelete before the shared send(), because the reply
 * handler reads it to tell a delete's confirmation from a list. The pooled base class runs after
 * the delegate and gives the client back.
 */
#include "net/QMBRSchedulerClient.h"

#include "net/QMBRSchedulerXMLReader.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRServiceHosts.h"

std::string QMBRSchedulerClient::serviceBase() {
    std::string base = kit::deployment::value("corvana.schedulerBase", "https://www.corvana.com");
    while (base.ends_with('/')) base.pop_back();
    return base;
}

void QMBRSchedulerClient::getScheduleScreenName(const std::string& screenName) {
    m_isDelete = false;
    send("/myschedule2.php", "did=" + QMBRXMLHTTPEncoder::encodeHTTP(kit::DeviceInfo::current().identifierForVendor()) +
                                 "&u=" + QMBRXMLHTTPEncoder::encodeHTTP(screenName));
}

void QMBRSchedulerClient::deleteScheduleWithId(const std::string& scheduleId) {
    m_isDelete = true;
    send("/deleteschedule2.php", "id=" + QMBRXMLHTTPEncoder::encodeHTTP(scheduleId));
}

void QMBRSchedulerClient::send(const std::string& path, const std::string& body) {
    const std::string url = serviceBase() + path;
    if (!QMBRServiceHosts::isSecureTransport(url)) {
        // Reported like a transfer failure, after the caller has returned.
        std::weak_ptr<QMBRHttpClient> weak = weak_from_this();
        // The weak pointer does not keep the client alive for this task; if it is gone by then,
        // nothing is reported.
        kit::RunLoop::main().post([weak] {
            if (auto client = weak.lock()) client->requestFailed(std::nullopt);
        });
        return;
    }
    requestPOST(url, body);
}

void QMBRSchedulerClient::requestSucceeded() {
    // The member is empty from here on, while the local pointer keeps the delegate alive through
    // the call.
    auto delegate = std::move(m_delegate);
    if (delegate) {
        if (statusCode() != 200) {
            delegate->schedulerClientFailed(*this);
        } else if (m_isDelete) {
            delegate->schedulerClientSucceededMessages(*this, std::nullopt);
        } else {
            // A body that breaks off before its first complete entry also gives an empty list, and
            // so nullopt rather than a failure.
            auto list = QMBRSchedulerXMLReader::parseXMLData(recievedData());
            delegate->schedulerClientSucceededMessages(*this, list.empty() ? std::nullopt : std::optional(std::move(list)));
        }
    }
    // Comes last because it returns the client to the pool, and the delegate was handed this
    // client by reference.
    QMBRPooledClient<QMBRHttpClient>::requestSucceeded();
}

void QMBRSchedulerClient::requestFailed(const std::optional<kit::UrlError>& error) {
    if (auto delegate = std::move(m_delegate)) delegate->schedulerClientFailed(*this);
    QMBRPooledClient<QMBRHttpClient>::requestFailed(error);
}

void QMBRSchedulerClient::prepareForReuse() {
    QMBRPooledClient<QMBRHttpClient>::prepareForReuse();
    m_delegate.reset();
    m_isDelete = false;
}
