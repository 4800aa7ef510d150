#pragma once
// A window on a virtual clock, for tests of kit/ui.
#include <gtest/gtest.h>

#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/support/TempHome.h"

class UITest : public ::testing::Test {
protected:
    // The home resets the run loop, the application and the animation log.
    void SetUp() override { window = kit::Window::make(kit::Rect(0, 0, 1024, 768)); }
    void TearDown() override { window.reset(); }
    // Shows a controller as the window's root.
    void show(const std::shared_ptr<kit::ViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
};
