#pragma once
// The scheduling service's client; pool type 8: the list of waiting tweets of an account, and deleting
// one. Both go only over a secure transport (https, or loopback for local servers), every value encoded.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBRHttpClient.h"
#include "net/QMBRPooledClient.h"

class QMBRSchedule;
class QMBRSchedulerClient;

class QMBRSchedulerClientDelegate {
public:
    virtual ~QMBRSchedulerClientDelegate() = default;
    // The list (nullopt when the reply held no entry), or a delete's confirmation (nullopt).
    virtual void schedulerClientSucceededMessages(QMBRSchedulerClient& client,
                                                  const std::optional<std::vector<std::shared_ptr<QMBRSchedule>>>& messages) = 0;
    virtual void schedulerClientFailed(QMBRSchedulerClient& client) = 0;
};

class QMBRSchedulerClient : public QMBRPooledClient<QMBRHttpClient> {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRSchedulerClient>()).
    static constexpr QMBRHttpClientType kPoolType = 8;
    std::string className() const override { return "QMBRSchedulerClient"; }

    // The service's root: the deployment setting "corvana.schedulerBase" without a trailing "/".
    static std::string serviceBase();

    // Held until the reply has been reported.
    void setDelegate(std::shared_ptr<QMBRSchedulerClientDelegate> delegate) { m_delegate = std::move(delegate); }
    void getScheduleScreenName(const std::string& screenName);
    void deleteScheduleWithId(const std::string& scheduleId);
    bool isDelete() const { return m_isDelete; }

    void prepareForReuse() override;

protected:
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    void send(const std::string& path, const std::string& body);
    std::shared_ptr<QMBRSchedulerClientDelegate> m_delegate;
    bool m_isDelete = false;
};
