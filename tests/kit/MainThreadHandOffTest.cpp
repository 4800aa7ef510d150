// Work handed to the main thread from other threads: the main loop belongs to the thread that runs
// main() even when a network or pool thread posts first, and a main thread waiting for the pool to
// finish runs the work a job is blocked on, so neither waits for the other forever.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"

using kit::RunLoop;

TEST(MainThreadHandOffDeathTest, TheMainLoopBelongsToTheInitialThreadWhoeverAsksFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so no earlier test has asked for the loop yet.
    EXPECT_EXIT(
        {
            bool workerOwns = true;
            std::thread first([&] { workerOwns = RunLoop::main().isLoopThread(); });
            first.join();
            bool ranInline = false;
            if (RunLoop::main().isLoopThread()) RunLoop::main().postAndWait([&] { ranInline = true; });
            std::exit(!workerOwns && ranInline ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MainThreadHandOff, WaitUntilIdleRunsTheWorkJobsWaitOnAndNothingElse) {
    RunLoop::main().reset();
    const auto mainId = std::this_thread::get_id();
    std::thread::id pooledOn, detachedOn;
    std::atomic<bool> otherRan{false};
    kit::dispatch::toMain([&] { otherRan = true; });
    kit::dispatch::async([&] { RunLoop::main().postAndWait([&] { pooledOn = std::this_thread::get_id(); }); });
    kit::dispatch::detachThread([&] { RunLoop::main().postAndWait([&] { detachedOn = std::this_thread::get_id(); }); });

    kit::dispatch::waitUntilIdle();
    EXPECT_EQ(pooledOn, mainId);
    EXPECT_EQ(detachedOn, mainId);
    // Ordinary posts wait for the loop to turn; work already run is not run twice.
    EXPECT_FALSE(otherRan);
    pooledOn = detachedOn = {};
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(otherRan);
    EXPECT_EQ(pooledOn, std::thread::id());
    EXPECT_EQ(detachedOn, std::thread::id());
}
