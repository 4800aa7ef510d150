/*
 * Creates the delegate and keeps the running one in a single shared pointer that the getter and
 * setter both use.
 */
#include "app/CorvanaAppDelegate.h"

namespace {
std::shared_ptr<CorvanaAppDelegate>& runningDelegate() {
    static std::shared_ptr<CorvanaAppDelegate> delegate;
    return delegate;
}
}  // namespace

std::shared_ptr<CorvanaAppDelegate> CorvanaAppDelegate::init() {
    // The constructor is protected, which std::make_shared cannot call; this local subclass has an
    // accessible one.
    struct Made final : CorvanaAppDelegate {};
    return std::make_shared<Made>();
}

std::shared_ptr<CorvanaAppDelegate> CorvanaAppDelegate::getAppDelegate() { return runningDelegate(); }

// A service base added to the class needs its own setShared line here.
void CorvanaAppDelegate::setAppDelegate(const std::shared_ptr<CorvanaAppDelegate>& delegate) {
    runningDelegate() = delegate;
    QMBRToastSink::setShared(delegate);
    CorvanaSectionsService::setShared(delegate);
    CorvanaSyncService::setShared(delegate);
    CorvanaStreamService::setShared(delegate);
    CorvanaPushService::setShared(delegate);
    CorvanaThemeService::setShared(delegate);
    CorvanaFiltersService::setShared(delegate);
    CorvanaLinks::setShared(delegate);
}
