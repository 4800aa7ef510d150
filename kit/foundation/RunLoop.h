#pragma once
// The main thread's run loop: posted work, delayed calls and timers, all run on the thread
// that owns the loop. Times are read from kit::Clock, so a virtual clock drives them in tests.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "kit/foundation/Token.h"

namespace kit {

class Timer;

class RunLoop {
public:
    // The main run loop. It belongs to the process's initial thread (the one that runs main()),
    // whichever thread asks for it first, until attachToCurrentThread moves it.
    static RunLoop& main();

    void attachToCurrentThread();
    bool isLoopThread() const;

    // Runs fn on the loop's thread, in posting order. Safe from any thread.
    void post(std::function<void()> fn);
    // Runs fn on the loop's thread and returns when it has run. Runs inline when called on
    // the loop's thread; from another thread it returns once the loop turns, or once the loop's
    // thread runs the waited-for work while it blocks (kit::dispatch::waitUntilIdle does).
    void postAndWait(std::function<void()> fn);
    // On the loop's thread: runs the work other threads are blocked on in postAndWait, and only
    // that. Returns whether any ran.
    bool runWaitedForWork();

    // Calls fn once after `seconds`. Dropping the token cancels the call.
    [[nodiscard]] Token after(double seconds, std::function<void()> fn);
    // A delayed call keyed by target and action: scheduling one cancels any pending call
    // with the same target and action first.
    [[nodiscard]] Token performAfterDelay(const void* target, const std::string& action, double seconds,
                                          std::function<void()> fn);
    // Cancels pending delayed calls of target (all of them when action is empty).
    void cancelPreviousPerformRequests(const void* target, const std::string& action = {});

    // Runs until stop() is called.
    void run();
    void stop();
    // Runs posted work and due timers until nothing is left to do now.
    void runUntilIdle();
    // Turns the loop until pred holds or `timeoutSeconds` of real time have passed.
    // Returns pred().
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds);

    // For clocks: the monotonic time of the next scheduled call, and running everything due.
    std::optional<double> nextDueTime() const;
    void fireDueTimers();
    // Delayed calls and timers waiting to fire, and how many of them repeat (diagnostics: counts
    // that keep rising are leaks).
    size_t scheduledCount() const;
    size_t repeatingCount() const;
    // Drops every pending call and timer (between tests).
    void reset();

    // Called, from whatever thread, whenever work is posted or a timer is added or moved, so a
    // host loop that sleeps in its own poll (GLib's, in the app) can wake and look again.
    // Must be cheap and thread-safe; null removes it.
    void setWakeHandler(std::function<void()> handler);

private:
    friend class Timer;
    struct Entry {
        uint64_t id = 0;
        double interval = 0;
        bool repeats = false;
        const void* target = nullptr;
        std::string action;
        std::shared_ptr<std::function<void()>> fn;
        std::function<void()> onDone;  // a one-shot timer marks itself invalid
    };

    uint64_t schedule(double due, Entry e);
    void cancel(uint64_t id);
    bool reschedule(uint64_t id, double due);
    std::optional<double> dueTimeOf(uint64_t id) const;
    bool runPosted();
    bool runOneDueTimer();
    struct WaitedFor;
    void wake();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_posted;
    std::deque<std::shared_ptr<WaitedFor>> m_waitedFor;  // also in m_posted; whichever runs it first
    std::map<std::pair<double, uint64_t>, Entry> m_timers;  // (due, id) -> entry
    std::unordered_map<uint64_t, double> m_dueById;
    uint64_t m_nextId = 1;
    std::thread::id m_thread;
    bool m_stop = false;
    struct WakeHandler {
        std::function<void()> fn;
        std::atomic<int> calls{0};  // wakes running it now; raised under m_lock
    };
    std::shared_ptr<WakeHandler> m_wakeHandler;  // guarded by m_lock
};

// A timer on the main run loop. Invalidated when destroyed, so it never outlives its owner.
class Timer {
public:
    Timer() = default;
    static Timer scheduled(double interval, bool repeats, std::function<void()> fn);
    Timer(Timer&& o) noexcept;
    Timer& operator=(Timer&& o) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void invalidate();
    // False once invalidated, and after a one-shot timer has fired.
    bool isValid() const;
    double timeInterval() const;
    // Runs the action now. A one-shot timer is then invalid; a repeating one keeps its schedule.
    void fire();
    // Monotonic time of the next firing.
    std::optional<double> fireDate() const;
    void setFireDate(double monotonicTime);

private:
    struct State {
        std::atomic<bool> valid{true};
        uint64_t id = 0;
        bool repeats = false;
        double interval = 0;
        std::shared_ptr<std::function<void()>> fn;
    };
    std::shared_ptr<State> m_state;
};

}  // namespace kit
