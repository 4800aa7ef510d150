/*
 * Keeps a launch count in the user defaults that bootup raises and shutdown sets back to 0, so it
 * grows only over launches that did not end through shutdown. When the count is high enough,
 * bootup puts up a warning whose buttons lead to alertViewClickedButtonAtIndex, which wipes the
 * caches on "Yes" and then tells the delegate. Neither answer touches the count, so the warning
 * returns at each bootup until shutdown runs.
 */
#include "model/QMBRCacheCleaner.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "kit/foundation/Singletons.h"

namespace {
std::shared_ptr<QMBRCacheCleaner> g_shared;
}  // namespace

QMBRCacheCleaner& QMBRCacheCleaner::sharedCacheCleaner() {
    if (!g_shared) {
        g_shared = std::make_shared<QMBRCacheCleaner>();
        kit::singletons::registerReset("QMBRCacheCleaner", &QMBRCacheCleaner::resetSharedCacheCleaner);
    }
    return *g_shared;
}

void QMBRCacheCleaner::resetSharedCacheCleaner() { g_shared.reset(); }

std::shared_ptr<QMBRCacheCleanerDelegate> QMBRCacheCleaner::delegate() const {
    std::lock_guard lock(m_lock);
    return m_delegate;
}

void QMBRCacheCleaner::setDelegate(std::shared_ptr<QMBRCacheCleanerDelegate> delegate) {
    std::lock_guard lock(m_lock);
    m_delegate = std::move(delegate);
}

bool QMBRCacheCleaner::bootup() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    const int64_t count = defaults.integerForKey(kBootCountKey);
    defaults.setInteger(count + 1, kBootCountKey);
    // Written out right away, so the launch is still counted if the app dies soon after.
    defaults.synchronize();
    // count is the value before this launch was added: the tenth launch reads 9, stores 10 and is
    // the first to get past this line.
    if (count < 9) return false;

    auto alert = kit::AlertController::make(kWarningTitle, kWarningMessage, kit::AlertControllerStyle::Alert);
    // The buttons hold the cleaner weakly, so an answer given after resetSharedCacheCleaner does
    // nothing.
    std::weak_ptr<QMBRCacheCleaner> weakSelf = weak_from_this();
    auto answer = [weakSelf](int64_t index) {
        return [weakSelf, index](const kit::AlertAction&) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(index);
        };
    };
    alert->addAction({"No", kit::AlertActionStyle::Cancel, answer(0)});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, answer(1)});
    if (auto window = kit::Application::sharedApplication().keyWindow()) window->presentOnTop(alert, true);
    return true;
}

void QMBRCacheCleaner::shutdown() {
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setInteger(0, kBootCountKey);
    defaults.synchronize();
}

void QMBRCacheCleaner::alertViewClickedButtonAtIndex(int64_t buttonIndex) {
    if (buttonIndex == 1) {
        auto& defaults = kit::UserDefaults::standardUserDefaults();
        defaults.setInteger(QMBRColors::Light, "uiThemeUse");
        defaults.setInteger(QMBRColors::Light, "uiTheme");
        defaults.synchronize();
        QMBRColors::instance().setupColors();
        QMBRCache::removeAllCachedData();
    }
    // delegate() returns its own shared pointer and releases m_lock, so the callback may call
    // setDelegate without a deadlock, and the delegate stays alive until the call returns.
    if (auto d = delegate()) d->cacheCleanerAlertClosed();
}
