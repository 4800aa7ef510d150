#pragma once
// The trends client; pool type 2. Asks for the places that have trends and for the trends of one
// place, reads the reply (JSON, or the older XML form) into QMBRTrendLocations and QMBRTrend records
// and tells its delegate, which reads the result from the client inside the callback. The client gives
// itself back to the pool right after that callback.
#include <memory>
#include <string>
#include <vector>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTrend;
class QMBRTrendLocations;
class QMBRTwitterTrendsClient;

class QMBRTwitterTrendsClientDelegate {
public:
    virtual ~QMBRTwitterTrendsClientDelegate() = default;
    virtual void twitterTrendsClientSucceeded(QMBRTwitterTrendsClient& client) = 0;
    virtual void twitterTrendsClientFailed(QMBRTwitterTrendsClient& client) = 0;
};

class QMBRTwitterTrendsClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterTrendsClient>()).
    static constexpr QMBRHttpClientType kPoolType = 2;
    std::string className() const override { return "QMBRTwitterTrendsClient"; }

    // The client keeps its delegate until another is set.
    const std::shared_ptr<QMBRTwitterTrendsClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRTwitterTrendsClientDelegate> d) { m_delegate = std::move(d); }

    // The REST base: the "proxyTwitter" user default with "/" when set, else the API root's "1.1/".
    static std::string URLForTwitterWithAccount();
    // The trend-definition service's request for a name (host and key are deployment settings:
    // "trends.definitionBase", "trends.definitionKey"). No screen sends it.
    static std::string definitionURL(const std::string& trendName);

    void getTrendLocations();
    void getTrendsForWoeId(const std::string& woeid);
    void getTrendDefinition(const std::string& trendName);

    const std::vector<std::shared_ptr<QMBRTrend>>& trends() const { return m_trends; }
    const std::vector<std::shared_ptr<QMBRTrendLocations>>& locations() const { return m_locations; }
    // The last definition reply's text; empty after any other reply.
    const std::string& definition() const { return m_definition; }
    bool isLocation() const { return m_isLocation; }
    bool isDefinition() const { return m_isDefinition; }

    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;
    // Back in the pool the client lets go of its delegate, so a closed screen is not kept alive by it.
    void prepareForReuse() override;

    // The readers, also used on their own. Each gives nullopt when the body does not read as the reply
    // it should be (the lists stay as they were then).
    static std::optional<std::vector<std::shared_ptr<QMBRTrendLocations>>> readLocationsJSON(std::string_view body);
    static std::optional<std::vector<std::shared_ptr<QMBRTrend>>> readTrendsJSON(std::string_view body);

private:
    void report(bool succeeded);

    std::shared_ptr<QMBRTwitterTrendsClientDelegate> m_delegate;
    std::vector<std::shared_ptr<QMBRTrend>> m_trends;
    std::vector<std::shared_ptr<QMBRTrendLocations>> m_locations;
    std::string m_definition;
    bool m_isLocation = false;
    bool m_isDefinition = false;
};
