// A previewing context may be held by something that lives until the process ends (a screen kept in
// a function-local static, as the app keeps its message screens). Such a holder made before any
// context was registered is destroyed after the registry at exit; the context's destructor must not
// touch a registry that has gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kit/ui/PreviewingContext.h"
#include "kit/ui/ViewController.h"

namespace {

struct LongLivedHolder {
    LongLivedHolder() {}  // made at first use, so its destruction is ordered at exit
    std::shared_ptr<kit::ViewController> owner;
    std::shared_ptr<kit::PreviewingContext> context;
};

LongLivedHolder& holder() {
    static LongLivedHolder held;
    return held;
}

void holdAContextUntilExit() {
    auto& held = holder();  // before the first context, as at the app's launch
    held.owner = kit::ViewController::make();
    held.context = kit::PreviewingContext::registerForPreviewing(*held.owner, {}, nullptr);
    std::exit(held.context ? 0 : 2);
}

}  // namespace

TEST(PreviewingContextDeathTest, AContextHeldUntilTheEndLetsTheProcessExitCleanly) {
    // A fresh process, so that nothing has touched the registry before the holder is made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(holdAContextUntilExit(), testing::ExitedWithCode(0), "");
}
