#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/testing/VirtualClock.h"

using kit::RunLoop;
using kit::Timer;
using kit::testing::VirtualClock;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().reset(); }
    void TearDown() override { RunLoop::main().reset(); }
    VirtualClock clock;
};

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerPeriodAndAnInvalidatedOneNever) {
    std::vector<double> fired;
    int cancelledFires = 0;
    Timer timer = Timer::scheduled(90, true, [&] { fired.push_back(clock.monotonic()); });
    Timer cancelled = Timer::scheduled(90, true, [&] { ++cancelledFires; });
    cancelled.invalidate();
    double start = clock.monotonic();

    clock.advance(89.9);
    EXPECT_TRUE(fired.empty());
    clock.advance(270 - 89.9);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_DOUBLE_EQ(fired[0] - start, 90);
    EXPECT_DOUBLE_EQ(fired[2] - start, 270);
    EXPECT_EQ(cancelledFires, 0);
    EXPECT_TRUE(timer.isValid());
    EXPECT_FALSE(cancelled.isValid());
}

// The loop's counts (what a long session watches for leaks) fall back as timers and calls go.
TEST_F(RunLoopTest, DestroyedTimerAndDroppedTokenNeverFire) {
    int fires = 0;
    {
        Timer t = Timer::scheduled(10, true, [&] { ++fires; });
        EXPECT_EQ(RunLoop::main().scheduledCount(), 1u);
        EXPECT_EQ(RunLoop::main().repeatingCount(), 1u);
    }
    {
        kit::Token token = RunLoop::main().after(5, [&] { ++fires; });
        EXPECT_EQ(RunLoop::main().scheduledCount(), 1u);
        EXPECT_EQ(RunLoop::main().repeatingCount(), 0u);
    }
    EXPECT_EQ(RunLoop::main().scheduledCount(), 0u);
    clock.advance(100);
    EXPECT_EQ(fires, 0);
    // A repeating timer stays one entry however often it fires; a fired one-shot call leaves none.
    Timer ticking = Timer::scheduled(10, true, [&] { ++fires; });
    kit::Token once = RunLoop::main().after(5, [&] { ++fires; });
    clock.advance(100);
    EXPECT_EQ(fires, 11);
    EXPECT_EQ(RunLoop::main().scheduledCount(), 1u);
    EXPECT_EQ(RunLoop::main().repeatingCount(), 1u);
}

TEST_F(RunLoopTest, OneShotTimerBecomesInvalidAfterFiringAndFireRunsItEarly) {
    int fires = 0;
    Timer oneShot = Timer::scheduled(60, false, [&] { ++fires; });
    clock.advance(60);
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(oneShot.isValid());

    Timer early = Timer::scheduled(60, false, [&] { ++fires; });
    early.fire();
    EXPECT_EQ(fires, 2);
    EXPECT_FALSE(early.isValid());
    clock.advance(120);
    EXPECT_EQ(fires, 2);

    Timer moved = Timer::scheduled(60, false, [&] { ++fires; });
    moved.setFireDate(clock.monotonic() + 5);
    clock.advance(5);
    EXPECT_EQ(fires, 3);
}

TEST_F(RunLoopTest, DelayedCallsRunInDueOrder) {
    std::vector<int> order;
    auto a = RunLoop::main().after(3, [&] { order.push_back(3); });
    auto b = RunLoop::main().after(1, [&] { order.push_back(1); });
    auto c = RunLoop::main().after(2, [&] {
        order.push_back(2);
        // A call scheduled from inside a firing lands at its own due time.
        RunLoop::main().after(0.5, [&] { order.push_back(25); }).detach();
    });
    clock.advance(10);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 25, 3}));
}

TEST_F(RunLoopTest, DelayedPerformReplacesThePendingCallForTheSameTargetAndAction) {
    int target = 0;
    std::vector<std::string> calls;
    auto first = RunLoop::main().performAfterDelay(&target, "hide", 0.5, [&] { calls.push_back("first"); });
    auto other = RunLoop::main().performAfterDelay(&target, "show", 0.5, [&] { calls.push_back("other"); });
    clock.advance(0.3);
    auto second = RunLoop::main().performAfterDelay(&target, "hide", 0.5, [&] { calls.push_back("second"); });
    clock.advance(0.3);
    EXPECT_EQ(calls, (std::vector<std::string>{"other"}));
    clock.advance(0.3);
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "second"}));

    auto pending = RunLoop::main().performAfterDelay(&target, "hide", 1, [&] { calls.push_back("late"); });
    RunLoop::main().cancelPreviousPerformRequests(&target);
    clock.advance(5);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RunLoopTest, PostAndWaitFromAWorkerRunsOnTheMainThread) {
    auto mainId = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        RunLoop::main().postAndWait([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 10));
    worker.join();
    EXPECT_EQ(ranOn, mainId);

    bool inlineRan = false;
    RunLoop::main().postAndWait([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);
}

TEST_F(RunLoopTest, DispatchHandsResultsBackToMain) {
    auto mainId = std::this_thread::get_id();
    std::thread::id workedOn, doneOn;
    int result = 0;
    kit::dispatch::async<int>(
        [&] {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        [&](int r) {
            doneOn = std::this_thread::get_id();
            result = r;
        });
    std::atomic<int> detached{0};
    kit::dispatch::detachThread([&] { detached = 1; }, 0.2);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result == 42; }, 10));
    kit::dispatch::waitUntilIdle();
    EXPECT_NE(workedOn, mainId);
    EXPECT_EQ(doneOn, mainId);
    EXPECT_EQ(detached.load(), 1);
}

TEST_F(RunLoopTest, RunUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.05));
}

TEST_F(RunLoopTest, VirtualWallTimeMovesWithAdvance) {
    double wall = kit::Date::now().timeIntervalSince1970();
    EXPECT_DOUBLE_EQ(wall, 1767225600.0);
    clock.advance(61);
    EXPECT_DOUBLE_EQ(kit::Date::now().timeIntervalSince1970(), wall + 61);
    clock.setNow(1000);
    EXPECT_DOUBLE_EQ(kit::Date::now().timeIntervalSince1970(), 1000);
}

TEST_F(RunLoopTest, WakeHandlerHearsOfPostsAndTimersFromAnyThread) {
    std::atomic<int> wakes{0};
    RunLoop::main().setWakeHandler([&] { ++wakes; });
    std::thread([] { RunLoop::main().post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 1);
    kit::Token token = RunLoop::main().after(5, [] {});
    EXPECT_EQ(wakes.load(), 2);
    RunLoop::main().setWakeHandler(nullptr);
    RunLoop::main().post([] {});
    EXPECT_EQ(wakes.load(), 2);
}

// A handler that captures a host's state (its wake-up descriptor, a test's counters) must be done
// with once it is replaced: a worker that began a wake just before must not still be running it.
TEST_F(RunLoopTest, AReplacedWakeHandlerIsNeverRunningOnceTheReplacementReturns) {
    std::atomic<bool> replaced{false}, ranAfterReplacement{false}, entered{false};
    RunLoop::main().setWakeHandler([&] {
        entered = true;
        // Long enough for the main thread to replace the handler while a worker's wake is in it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (replaced) ranAfterReplacement = true;
    });
    std::thread worker([] { RunLoop::main().post([] {}); });
    while (!entered) std::this_thread::yield();
    RunLoop::main().setWakeHandler(nullptr);
    replaced = true;
    worker.join();
    EXPECT_FALSE(ranAfterReplacement.load());

    // A handler may replace itself from its own call without waiting for that call.
    int selfReplacing = 0;
    RunLoop::main().setWakeHandler([&] {
        ++selfReplacing;
        RunLoop::main().setWakeHandler(nullptr);
    });
    RunLoop::main().post([] {});
    RunLoop::main().post([] {});
    EXPECT_EQ(selfReplacing, 1);
}

// Posted work that keeps posting more (a stream delivering faster than it is drawn) must not hold
// off timers: each turn runs a bounded share of it, then what was due.
TEST_F(RunLoopTest, AFloodOfPostedWorkLetsDueTimersRunLongBeforeItEnds) {
    constexpr int kFlood = 10000;
    int ran = 0;
    std::optional<int> ranWhenTimerFired;
    std::function<void()> step = [&] {
        if (++ran < kFlood) RunLoop::main().post(step);
    };
    // Two links of the chain, so the flood never runs dry within a turn.
    RunLoop::main().post(step);
    RunLoop::main().post(step);
    kit::Token due = RunLoop::main().after(0, [&] { ranWhenTimerFired = ran; });
    clock.runUntilIdle();
    EXPECT_GE(ran, kFlood);
    ASSERT_TRUE(ranWhenTimerFired);
    EXPECT_LT(*ranWhenTimerFired, kFlood / 20);
}

// One turn (what the app's GLib source runs per dispatch) takes a share of the posted work and
// wakes the loop for the rest; every turn keeps posting order.
TEST_F(RunLoopTest, OneTurnRunsAShareOfPostedWorkInOrderAndWakesTheLoopForTheRest) {
    constexpr size_t kPosted = 1000;
    std::vector<size_t> order;
    for (size_t i = 0; i < kPosted; ++i) RunLoop::main().post([&order, i] { order.push_back(i); });
    std::atomic<int> wakes{0};
    RunLoop::main().setWakeHandler([&] { ++wakes; });
    RunLoop::main().fireDueTimers();
    EXPECT_GT(order.size(), 0u);
    EXPECT_LT(order.size(), kPosted);
    EXPECT_EQ(wakes.load(), 1);
    clock.runUntilIdle();
    RunLoop::main().setWakeHandler(nullptr);
    ASSERT_EQ(order.size(), kPosted);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST_F(RunLoopTest, OneTurnRunsTheCallsDueWhenItBeganAndWhatTheyPostBeforeTheNext) {
    std::vector<std::string> calls;
    kit::Token a = RunLoop::main().after(0, [&] {
        calls.push_back("a");
        RunLoop::main().post([&] { calls.push_back("posted by a"); });
        // Due "now" as well, but scheduled inside the turn: it waits for the next, so a turn ends
        // even under a clock that stands still.
        RunLoop::main().after(0, [&] { calls.push_back("again"); }).detach();
    });
    kit::Token b = RunLoop::main().after(0, [&] { calls.push_back("b"); });
    kit::Token later = RunLoop::main().after(1, [&] { calls.push_back("later"); });
    RunLoop::main().fireDueTimers();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "posted by a", "b"}));
    RunLoop::main().fireDueTimers();
    EXPECT_EQ(calls.back(), "again");
    clock.advance(1);
    EXPECT_EQ(calls.back(), "later");
    EXPECT_EQ(calls.size(), 5u);
}
