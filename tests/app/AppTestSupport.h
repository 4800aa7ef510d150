#pragma once
// What the shell tests share: a fresh home and clock, a key window, and a running delegate installed
// as the toast sink; every recorder the toasts feed starts empty.
#include <gtest/gtest.h>

#include <memory>

#include "app/CorvanaAppDelegate.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/components/HapticFeedback.h"
#include "kit/components/Toast.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/support/TempHome.h"

class AppTest : public ::testing::Test {
protected:
    // The home resets the platform singletons (toast, run loop, application, announcer, haptics).
    void SetUp() override {
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        delegate = CorvanaAppDelegate::init();
        CorvanaAppDelegate::setAppDelegate(delegate);
    }
    void TearDown() override {
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        window.reset();
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<CorvanaAppDelegate> delegate;
};
