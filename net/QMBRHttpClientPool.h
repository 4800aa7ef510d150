#pragma once
// The one shared lender of service-client objects. A caller borrows a client of a class,
// makes itself the delegate, starts one request and forgets the client; the client reports to
// its delegate and then gives itself back with releaseClient. Returned clients wait in the idle
// list for the next borrower of their class; past a limit the longest-waiting one is let go, so a
// burst of requests leaves no crowd of idle clients behind. The pool also drives
// the network activity flag and posts IDLE_CLIENT_NOTIFICATION whenever a client comes back.
//
// Each client class names its type number as kPoolType, and callers borrow by class
// (idleClientWithType<QMBRTwitterClient>()), never by a bare number. The numbers:
// 0 QMBRTwitterClient, 1 QMBRTwitterStreamClient, 2 QMBRTwitterTrendsClient,
// 3 QMBRIconDownloader, 4 QMBRTwitterUserClient, 5 QMBRExternalServicesClient,
// 6 QMBRTwitterListClient, 7 TwitLongerClient, 8 QMBRSchedulerClient, 9 QMBRImageClient,
// 10 QMBRVideoClient, 11 QMBRShortenerClient, 12 BufferClient, 13 ReadabilityOAuthHttpClient.
//
// Client classes are registered by type (registerStandardClientClasses lists them). The avatar
// downloader (type 3) lives with the avatar cache and registers itself:
//     QMBRHttpClientPool::registerClientClass<QMBRIconDownloader>("QMBRIconDownloader");
// for example from QMBRIconRepository's creation, or by adding that line to
// registerStandardClientClasses in QMBRHttpClientPoolTable.cpp. Until a class is registered
// for a type, lending that type gives nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Token.h"

class QMBRHttpClient;

using QMBRHttpClientType = int32_t;

class QMBRHttpClientPool {
public:
    static constexpr const char* kIdleClientNotification = "IDLE_CLIENT_NOTIFICATION";
    static constexpr QMBRHttpClientType kTypeCount = 14;
    // The activity flag goes out this long after the last client came back.
    static constexpr double kHideIndicatorDelay = 0.3;

    // What the pool knows of a client class: its name, how to make one, and whether a client is
    // an instance of it or of a subclass.
    struct ClientClass {
        std::string name;
        std::function<std::shared_ptr<QMBRHttpClient>()> make;
        std::function<bool(const QMBRHttpClient&)> isKindOf;
    };

    static QMBRHttpClientPool& sharedInstance();
    // Forgets the shared pool and every client it held (tests). Registrations stay.
    static void resetSharedInstance();

    // Registers (or replaces) the class lent for a type; T derives from QMBRHttpClient and is
    // default-constructible.
    template <class T>
    static void registerClientClass(QMBRHttpClientType type, std::string name) {
        registerClientClass(type, ClientClass{std::move(name), [] { return std::shared_ptr<QMBRHttpClient>(std::make_shared<T>()); },
                                              [](const QMBRHttpClient& c) { return dynamic_cast<const T*>(&c) != nullptr; }});
    }
    // Registers T for its own type, T::kPoolType.
    template <class T>
    static void registerClientClass(std::string name) {
        registerClientClass<T>(T::kPoolType, std::move(name));
    }
    // A ClientClass without make or isKindOf unregisters the type.
    static void registerClientClass(QMBRHttpClientType type, ClientClass clientClass);
    // The classes of the table above that the system has built so far.
    static void registerStandardClientClasses();
    // Forgets every registration and puts the standard table back (tests).
    static void resetClientClasses();

    // The class of a type; null for a number outside 0-13 or a type with no class registered.
    std::shared_ptr<const ClientClass> classFromType(QMBRHttpClientType type) const;

    // An idle client of the type's class (the first one returned), or a new one; it moves to the
    // active list. Null for a type with no class.
    std::shared_ptr<QMBRHttpClient> idleClientWithType(QMBRHttpClientType type);
    template <class T>
    std::shared_ptr<T> idleClientWithType(QMBRHttpClientType type) {
        return std::dynamic_pointer_cast<T>(idleClientWithType(type));
    }
    // A client of T's own type (T::kPoolType): how the system borrows.
    template <class T>
    std::shared_ptr<T> idleClientWithType() {
        return idleClientWithType<T>(T::kPoolType);
    }
    // Gives a client back: prepareForReuse, then to the end of the idle list, out of the active
    // list.
    void releaseClient(const std::shared_ptr<QMBRHttpClient>& client);
    // How many lent clients are of the type's class (or a subclass).
    int64_t activeClientCountWithType(QMBRHttpClientType type) const;

    // Calls the handler each time a client comes back. Dropping the token removes it, as does
    // removeIdleClientObserver.
    [[nodiscard]] kit::Token addIdleClientObserver(const void* observer, std::function<void()> handler);
    void removeIdleClientObserver(const void* observer);

    void hideNetworkActivityIndicator();
    // Hides the flag at once and forgets every idle client.
    void removeAllIdleObjects();

    size_t idleClientCount() const;
    // Every lent client, of any type.
    size_t activeClientCount() const;
    // Clients made since the pool was created: one each time a lending found every client of the
    // type's class busy. Idle clients only ever grow with it, so a pool that holds more clients at
    // rest than before has met a new peak of requests running at once; a client returned twice
    // is counted twice by idleClientCount but made once.
    int64_t madeClientCount() const;

    ~QMBRHttpClientPool();

private:
    QMBRHttpClientPool() = default;
    QMBRHttpClientPool(const QMBRHttpClientPool&) = delete;
    QMBRHttpClientPool& operator=(const QMBRHttpClientPool&) = delete;

    mutable std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<QMBRHttpClient>> m_clientsActive;
    std::vector<std::shared_ptr<QMBRHttpClient>> m_clientsIdle;
    int64_t m_made = 0;
    kit::Token m_hideIndicator;
};
