#pragma once
// Background work: a shared pool of worker threads, or a new thread per job for the few
// callers that want one. Results go back to the main run loop.
#include <functional>
#include <memory>

#include "kit/foundation/RunLoop.h"

namespace kit::dispatch {

enum class Priority { Background, Default, High };

// Runs work on the shared pool.
void async(std::function<void()> work, Priority priority = Priority::Default);
// Runs work on a new thread at the given priority (0 lowest, 1 highest, 0.5 normal).
void detachThread(std::function<void()> work, double priority = 0.5);
// Runs fn on the main run loop.
void toMain(std::function<void()> fn);

// Runs work on the pool and hands its result to done on the main run loop.
template <class T>
void async(std::function<T()> work, std::function<void(T)> done, Priority priority = Priority::Default) {
    async(
        [work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<T>(work());
            toMain([done = std::move(done), result] { done(std::move(*result)); });
        },
        priority);
}

// Blocks until every job given to the pool or to detached threads so far has finished.
// For tests and orderly shutdown. On the main loop's thread it runs the work jobs are blocked on
// in RunLoop::postAndWait while it waits (and no other posted work).
void waitUntilIdle();
// Number of jobs queued or running.
int pendingJobs();

}  // namespace kit::dispatch
