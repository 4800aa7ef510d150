#pragma once
// What the browser tests share: a fresh home and clock, a key window whose root is a navigation
// stack over a plain screen, and the factory with the browser's screens registered.
#include <gtest/gtest.h>

#include <memory>

#include "app/CorvanaAppDelegate.h"
#include "services/CorvanaScreenFactory.h"
#include "browser/BrowserScreens.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccelerometerSensor.h"
#include "tests/support/TempHome.h"

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
        window->makeKeyAndVisible();
        delegate = CorvanaAppDelegate::init();
        CorvanaAppDelegate::setAppDelegate(delegate);
        CorvanaScreenFactory::reset();
        corvanaRegisterBrowserScreens();
        root = kit::ViewController::make();
        root->setTitle("Root");
        nav = kit::NavigationController::initWithRootViewController(root);
        window->setRootViewController(nav);
        clock.runUntilIdle();
    }
    void TearDown() override {
        // Let what the screens queued run while they are still alive.
        clock.advance(2);
        CorvanaScreenFactory::reset();
        // The sensor holds whichever browser was last on screen.
        QMBRAccelerometerSensor::resetSharedInstance();
        CorvanaAppDelegate::setAppDelegate(nullptr);
        delegate.reset();
        nav.reset();
        root.reset();
        window.reset();
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
    static const std::vector<std::string>& openedOutside() { return kit::Application::sharedApplication().openedURLs(); }

    corvana::testing::TempHome home;
    kit::testing::VirtualClock clock;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<CorvanaAppDelegate> delegate;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
};
