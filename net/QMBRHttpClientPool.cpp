#include "net/QMBRHttpClientPool.h"

#include <algorithm>
#include <array>

#include "kit/foundation/RunLoop.h"
#include "kit/system/NetworkActivity.h"
#include "net/QMBRHttpClient.h"
#include "kit/foundation/Singletons.h"

namespace {

// Idle clients kept at most; past that the longest-waiting one is let go.
constexpr size_t kIdleLimit = 24;

struct Registry {
    std::mutex lock;
    std::array<std::shared_ptr<const QMBRHttpClientPool::ClientClass>, QMBRHttpClientPool::kTypeCount> classes;
};

Registry& rawRegistry() {
    static Registry registry;
    return registry;
}

// True on the thread that is filling in the standard table, whose registrations go straight in.
thread_local bool t_fillingStandardTable = false;

void fillStandardTable() {
    t_fillingStandardTable = true;
    QMBRHttpClientPool::registerStandardClientClasses();
    t_fillingStandardTable = false;
}

// The registry with the standard table in it: the table goes in before any other registration,
// so a class registered later for a type (the avatar downloader) replaces the table's entry.
Registry& registry() {
    static std::once_flag standardTable;
    std::call_once(standardTable, [] {
        fillStandardTable();
        kit::singletons::registerReset("QMBRHttpClientPool classes", &QMBRHttpClientPool::resetClientClasses);
    });
    return rawRegistry();
}

std::mutex g_sharedLock;
std::unique_ptr<QMBRHttpClientPool> g_shared;

}  // namespace

void QMBRHttpClientPool::registerClientClass(QMBRHttpClientType type, ClientClass clientClass) {
    if (type < 0 || type >= kTypeCount) return;
    // The standard table goes in first, even when this is the first use of the registry; the table's own
    // registrations must not re-enter registry().
    Registry& r = t_fillingStandardTable ? rawRegistry() : registry();
    std::lock_guard lock(r.lock);
    // A class without a factory unregisters the type.
    r.classes[static_cast<size_t>(type)] =
        clientClass.make && clientClass.isKindOf ? std::make_shared<const ClientClass>(std::move(clientClass)) : nullptr;
}

void QMBRHttpClientPool::resetClientClasses() {
    registry();
    {
        Registry& r = rawRegistry();
        std::lock_guard lock(r.lock);
        r.classes = {};
    }
    registerStandardClientClasses();
}

QMBRHttpClientPool& QMBRHttpClientPool::sharedInstance() {
    std::lock_guard lock(g_sharedLock);
    if (!g_shared) {
        g_shared.reset(new QMBRHttpClientPool());
        kit::singletons::registerReset("QMBRHttpClientPool", &QMBRHttpClientPool::resetSharedInstance);
    }
    return *g_shared;
}

void QMBRHttpClientPool::resetSharedInstance() {
    std::unique_ptr<QMBRHttpClientPool> old;
    {
        std::lock_guard lock(g_sharedLock);
        old = std::move(g_shared);
    }
}

QMBRHttpClientPool::~QMBRHttpClientPool() = default;

std::shared_ptr<const QMBRHttpClientPool::ClientClass> QMBRHttpClientPool::classFromType(QMBRHttpClientType type) const {
    if (type < 0 || type >= kTypeCount) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    return r.classes[static_cast<size_t>(type)];
}

std::shared_ptr<QMBRHttpClient> QMBRHttpClientPool::idleClientWithType(QMBRHttpClientType type) {
    auto clientClass = classFromType(type);
    if (!clientClass) return nullptr;
    std::shared_ptr<QMBRHttpClient> client;
    {
        std::lock_guard lock(m_lock);
        auto it = std::find_if(m_clientsIdle.begin(), m_clientsIdle.end(),
                               [&](const auto& c) { return clientClass->isKindOf(*c); });
        if (it != m_clientsIdle.end()) {
            client = *it;
            m_clientsActive.push_back(client);
            // A client returned twice stands in the idle list twice; taking it takes both.
            std::erase(m_clientsIdle, client);
        } else {
            client = clientClass->make();
            if (!client) return nullptr;
            ++m_made;
            m_clientsActive.push_back(client);
        }
    }
    kit::networkActivity::setVisible(true);
    return client;
}

void QMBRHttpClientPool::releaseClient(const std::shared_ptr<QMBRHttpClient>& client) {
    if (!client) return;
    // Outside the lock: dropping the delegate may end a screen, whose teardown may use the pool.
    client->prepareForReuse();
    // Let go after the lock: the last owner's destructor may cancel a session or use the pool.
    std::shared_ptr<QMBRHttpClient> dropped;
    std::lock_guard lock(m_lock);
    m_clientsIdle.push_back(client);
    if (m_clientsIdle.size() > kIdleLimit) {
        // The longest-waiting client goes: a burst of requests (a screen of avatars) must not leave
        // a crowd of idle clients behind for the rest of the session.
        dropped = std::move(m_clientsIdle.front());
        m_clientsIdle.erase(m_clientsIdle.begin());
    }
    std::erase(m_clientsActive, client);
    if (m_clientsActive.empty()) {
        m_hideIndicator = kit::RunLoop::main().performAfterDelay(this, "hideNetworkActivityIndicator",
                                                                 kHideIndicatorDelay,
                                                                 [this] { hideNetworkActivityIndicator(); });
    }
    kit::NotificationCenter::defaultCenter().post(kIdleClientNotification, kit::Value::object(std::shared_ptr<void>(
                                                                               std::shared_ptr<void>(), this)));
}

int64_t QMBRHttpClientPool::activeClientCountWithType(QMBRHttpClientType type) const {
    auto clientClass = classFromType(type);
    if (!clientClass) return 0;
    std::lock_guard lock(m_lock);
    return std::count_if(m_clientsActive.begin(), m_clientsActive.end(),
                         [&](const auto& c) { return clientClass->isKindOf(*c); });
}

kit::Token QMBRHttpClientPool::addIdleClientObserver(const void* observer, std::function<void()> handler) {
    return kit::NotificationCenter::defaultCenter().addObserver(
        observer, kIdleClientNotification, [handler = std::move(handler)](const kit::Notification&) { handler(); });
}

void QMBRHttpClientPool::removeIdleClientObserver(const void* observer) {
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
}

void QMBRHttpClientPool::hideNetworkActivityIndicator() { kit::networkActivity::setVisible(false); }

void QMBRHttpClientPool::removeAllIdleObjects() {
    hideNetworkActivityIndicator();
    std::lock_guard lock(m_lock);
    m_clientsIdle.clear();
}

size_t QMBRHttpClientPool::idleClientCount() const {
    std::lock_guard lock(m_lock);
    return m_clientsIdle.size();
}

size_t QMBRHttpClientPool::activeClientCount() const {
    std::lock_guard lock(m_lock);
    return m_clientsActive.size();
}

int64_t QMBRHttpClientPool::madeClientCount() const {
    std::lock_guard lock(m_lock);
    return m_made;
}
