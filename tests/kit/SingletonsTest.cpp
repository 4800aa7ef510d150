/*
 * Exercises the process-wide registry of named reset callbacks, first directly and then through
 * the kit singletons that must not carry state from one temporary home into the next. The first
 * test registers callbacks of its own and records the order in which resetAll runs them. The
 * second dirties several singletons under one home, lets it go, and reads them back under another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Singletons.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/system/DeviceInfo.h"
#include "tests/support/TempHome.h"

namespace singletons = kit::singletons;

TEST(Singletons, ResetsRunNewestFirstAndAReRegistrationReplacesTheOld) {
    std::vector<std::string> order;
    singletons::registerReset("test.first", [&] { order.push_back("first"); });
    singletons::registerReset("test.second", [&] { order.push_back("second v1"); });
    singletons::registerReset("test.second", [&] { order.push_back("second v2"); });
    // A reset that drops its object, whose next use registers it again, must not deadlock.
    singletons::registerReset("test.again", [&] {
        order.push_back("again");
        singletons::registerReset("test.again", [] {});
    });
    singletons::resetAll();
    EXPECT_EQ(order, (std::vector<std::string>{"again", "second v2", "first"}));
    auto names = singletons::registeredNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "test.second"), 1);

    order.clear();
    // The registry outlives this test, while the callbacks hold references to its local vector.
    // Replacing each with an empty function keeps a later resetAll from writing to a dead object.
    for (const char* name : {"test.first", "test.second", "test.again"}) singletons::registerReset(name, {});
    singletons::resetAll();
    EXPECT_TRUE(order.empty());
}

TEST(Singletons, AFreshHomeStartsEveryKitSingletonClean) {
    int delivered = 0;
    // Declared outside the block so the token outlives the first home. Dropped at the brace, it
    // could end the observation by itself, and zero deliveries would say nothing about the reset.
    kit::Token observer;
    {
        corvana::testing::TempHome first;
        kit::UserDefaults::standardUserDefaults().setInteger(5, "left");
        kit::deployment::setOverride("twitter.apiBase", "http://127.0.0.1:1");
        kit::DeviceInfo::current().setModel("iPad Pro");
        observer = kit::NotificationCenter::defaultCenter().addObserver(nullptr, "test.note", [&](const auto&) { ++delivered; });
    }
    corvana::testing::TempHome second;
    EXPECT_TRUE(kit::UserDefaults::standardUserDefaults().objectForKey("left").isNull());
    EXPECT_FALSE(kit::deployment::has("twitter.apiBase"));
    EXPECT_EQ(kit::DeviceInfo::current().model(), "iPad");
    kit::NotificationCenter::defaultCenter().post("test.note");
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(kit::paths::home(), second.path());
}
