#pragma once
// Counts launches that were not followed by a clean shutdown ("bootcount") and, after nine of them
// in a row, offers to wipe every cache. The application only resets the count at shutdown; the
// warning is there for a launch path that wants it.
#include <cstdint>
#include <memory>
#include <mutex>

namespace kit {
class AlertController;
}

// Told when the warning goes away, whichever button closed it.
class QMBRCacheCleanerDelegate {
public:
    virtual ~QMBRCacheCleanerDelegate() = default;
    virtual void cacheCleanerAlertClosed() = 0;
};

class QMBRCacheCleaner : public std::enable_shared_from_this<QMBRCacheCleaner> {
public:
    static constexpr const char* kBootCountKey = "bootcount";
    static constexpr const char* kWarningTitle = "Cache warning";
    static constexpr const char* kWarningMessage =
        "Corvana did not shutdown properly last time.  There might be a data cache problem. "
        "Would you like to reset all cached data?";

    // Created on first use. Main thread only.
    static QMBRCacheCleaner& sharedCacheCleaner();
    static void resetSharedCacheCleaner();

    // Counts this launch. From the tenth launch in a row without shutdown it shows the warning
    // ("No" / "Yes") over the key window and answers true; before that it answers false.
    bool bootup();
    // A clean shutdown: the count starts again from 0.
    void shutdown();
    // The warning's answer: 1 ("Yes") wipes every cache and falls back to the light theme; any
    // answer then tells the delegate.
    void alertViewClickedButtonAtIndex(int64_t buttonIndex);

    std::shared_ptr<QMBRCacheCleanerDelegate> delegate() const;
    void setDelegate(std::shared_ptr<QMBRCacheCleanerDelegate> delegate);

private:
    mutable std::mutex m_lock;  // the delegate's accessors are atomic
    std::shared_ptr<QMBRCacheCleanerDelegate> m_delegate;
};
