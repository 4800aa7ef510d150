#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Singletons.h"

namespace kit {

namespace {
// Taken during static initialisation, which runs on the process's initial thread: the main loop
// must not belong to a network or pool thread just because one of them posted first.
const std::thread::id kInitialThread = std::this_thread::get_id();
// Posted work one turn of the loop runs at a time (see runPosted).
constexpr size_t kPostedPerTurn = 64;
}  // namespace

struct RunLoop::WaitedFor {
    std::function<void()> fn;
    std::promise<void> done;
    std::atomic<bool> taken{false};
    void runOnce() {
        if (taken.exchange(true)) return;
        fn();
        done.set_value();
    }
};

RunLoop& RunLoop::main() {
    static RunLoop* loop = [] {
        auto* l = new RunLoop();  // lives for the whole process: workers may post at exit
        l->m_thread = kInitialThread;
        singletons::registerReset("kit::RunLoop::main", [l] { l->reset(); });
        return l;
    }();
    return *loop;
}

void RunLoop::attachToCurrentThread() {
    std::lock_guard lock(m_lock);
    m_thread = std::this_thread::get_id();
}

bool RunLoop::isLoopThread() const {
    std::lock_guard lock(m_lock);
    return m_thread == std::this_thread::get_id();
}

void RunLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_lock);
        m_posted.push_back(std::move(fn));
    }
    wake();
}

// Once setWakeHandler has returned, the old handler is never running or called again, so whatever
// it captured (the host's wake-up descriptor, a test's counters) may go: it waits for the wakes
// that had already taken it. No lock is held while a handler runs, so the thread it wakes does not
// find one taken as it starts.
namespace {
thread_local const void* t_runningWakeHandler = nullptr;
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    std::shared_ptr<WakeHandler> old;
    {
        std::lock_guard lock(m_lock);
        old = std::move(m_wakeHandler);
        if (handler) {
            m_wakeHandler = std::make_shared<WakeHandler>();
            m_wakeHandler->fn = std::move(handler);
        }
    }
    if (!old) return;
    // A handler that replaces itself does not wait for its own call.
    const int own = t_runningWakeHandler == old.get() ? 1 : 0;
    while (old->calls.load(std::memory_order_acquire) > own) std::this_thread::yield();
}

void RunLoop::wake() {
    // The handler is taken before the waiting thread is woken: taking the lock just after would
    // meet that thread taking it back as it wakes, and each would then wait for the other.
    std::shared_ptr<WakeHandler> handler;
    {
        std::lock_guard lock(m_lock);
        handler = m_wakeHandler;
        if (handler) handler->calls.fetch_add(1, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    if (!handler) return;
    const void* outer = t_runningWakeHandler;
    t_runningWakeHandler = handler.get();
    handler->fn();
    t_runningWakeHandler = outer;
    handler->calls.fetch_sub(1, std::memory_order_release);
}

void RunLoop::postAndWait(std::function<void()> fn) {
    if (isLoopThread()) {
        fn();
        return;
    }
    auto work = std::make_shared<WaitedFor>();
    work->fn = std::move(fn);
    auto finished = work->done.get_future();
    {
        std::lock_guard lock(m_lock);
        m_waitedFor.push_back(work);
        m_posted.push_back([work] { work->runOnce(); });
    }
    wake();
    finished.wait();
}

bool RunLoop::runWaitedForWork() {
    std::deque<std::shared_ptr<WaitedFor>> batch;
    {
        std::lock_guard lock(m_lock);
        if (m_thread != std::this_thread::get_id()) return false;
        batch.swap(m_waitedFor);
    }
    bool ran = false;
    for (auto& work : batch) {
        ran = ran || !work->taken.load();
        work->runOnce();
    }
    return ran;
}

uint64_t RunLoop::schedule(double due, Entry e) {
    uint64_t id;
    {
        std::lock_guard lock(m_lock);
        id = e.id ? e.id : m_nextId++;
        e.id = id;
        m_dueById[id] = due;
        m_timers.emplace(std::make_pair(due, id), std::move(e));
    }
    wake();
    return id;
}

void RunLoop::cancel(uint64_t id) {
    std::lock_guard lock(m_lock);
    auto it = m_dueById.find(id);
    if (it == m_dueById.end()) return;
    m_timers.erase({it->second, id});
    m_dueById.erase(it);
}

bool RunLoop::reschedule(uint64_t id, double due) {
    {
        std::lock_guard lock(m_lock);
        auto it = m_dueById.find(id);
        if (it == m_dueById.end()) return false;
        auto node = m_timers.extract({it->second, id});
        node.key() = {due, id};
        m_timers.insert(std::move(node));
        it->second = due;
    }
    wake();
    return true;
}

std::optional<double> RunLoop::dueTimeOf(uint64_t id) const {
    std::lock_guard lock(m_lock);
    auto it = m_dueById.find(id);
    if (it == m_dueById.end()) return std::nullopt;
    return it->second;
}

Token RunLoop::after(double seconds, std::function<void()> fn) {
    Entry e;
    e.fn = std::make_shared<std::function<void()>>(std::move(fn));
    uint64_t id = schedule(Clock::current().monotonic() + std::max(0.0, seconds), std::move(e));
    return Token([this, id] { cancel(id); });
}

Token RunLoop::performAfterDelay(const void* target, const std::string& action, double seconds,
                                 std::function<void()> fn) {
    cancelPreviousPerformRequests(target, action);
    Entry e;
    e.target = target;
    e.action = action;
    e.fn = std::make_shared<std::function<void()>>(std::move(fn));
    uint64_t id = schedule(Clock::current().monotonic() + std::max(0.0, seconds), std::move(e));
    return Token([this, id] { cancel(id); });
}

void RunLoop::cancelPreviousPerformRequests(const void* target, const std::string& action) {
    std::lock_guard lock(m_lock);
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        const Entry& e = it->second;
        if (e.target == target && target && (action.empty() || e.action == action)) {
            m_dueById.erase(e.id);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<double> RunLoop::nextDueTime() const {
    std::lock_guard lock(m_lock);
    if (m_timers.empty()) return std::nullopt;
    return m_timers.begin()->first.first;
}

// A turn of the loop (fireDueTimers) is bounded, so that neither kind of work holds off the other,
// nor what the host does between turns (GLib's drawing and input): up to kPostedPerTurn items of
// posted work, then each timer and delayed call that was due when the turn began, with up to
// kPostedPerTurn items of what is waiting after each of them (so what a timer posts still runs
// before the next timer, unless there is a flood of it). Work left over wakes the loop, as a new
// post would.
bool RunLoop::runPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_lock);
        if (m_posted.size() <= kPostedPerTurn) {
            batch.swap(m_posted);
        } else {
            const auto end = m_posted.begin() + std::ptrdiff_t(kPostedPerTurn);
            batch.assign(std::make_move_iterator(m_posted.begin()), std::make_move_iterator(end));
            m_posted.erase(m_posted.begin(), end);
        }
    }
    if (batch.empty()) return false;
    for (auto& fn : batch) fn();
    // Waited-for work that has run through its closure here no longer needs its entry.
    std::lock_guard lock(m_lock);
    std::erase_if(m_waitedFor, [](const auto& work) { return work->taken.load(); });
    return true;
}

bool RunLoop::runOneDueTimer() {
    std::shared_ptr<std::function<void()>> fn;
    std::function<void()> onDone;
    {
        std::lock_guard lock(m_lock);
        if (m_timers.empty()) return false;
        double now = Clock::current().monotonic();
        auto it = m_timers.begin();
        double due = it->first.first;
        if (due > now) return false;
        auto node = m_timers.extract(it);
        Entry& e = node.mapped();
        fn = e.fn;
        if (e.repeats && e.interval > 0) {
            // Missed periods are skipped, as a late run loop would.
            double next = due + e.interval;
            if (next <= now) next += std::ceil((now - next) / e.interval + 1e-9) * e.interval;
            if (next <= now) next = now + e.interval;
            node.key() = {next, e.id};
            m_dueById[e.id] = next;
            m_timers.insert(std::move(node));
        } else {
            m_dueById.erase(e.id);
            onDone = std::move(e.onDone);
        }
    }
    if (onDone) onDone();
    if (fn && *fn) (*fn)();
    return true;
}

void RunLoop::fireDueTimers() {
    // Only the timers due when the turn began, and no more of them than there were then: a call
    // that schedules another for "now" (under a virtual clock that stands still) ends the turn too.
    size_t due = 0;
    {
        std::lock_guard lock(m_lock);
        const double now = Clock::current().monotonic();
        for (auto it = m_timers.begin(); it != m_timers.end() && it->first.first <= now; ++it) ++due;
    }
    runPosted();
    while (due-- > 0 && runOneDueTimer()) runPosted();
    bool behind = false;
    {
        std::lock_guard lock(m_lock);
        behind = !m_posted.empty();
    }
    if (behind) wake();
}

void RunLoop::runUntilIdle() {
    for (;;) {
        fireDueTimers();
        std::lock_guard lock(m_lock);
        const bool timerDue = !m_timers.empty() && m_timers.begin()->first.first <= Clock::current().monotonic();
        if (m_posted.empty() && !timerDue) return;
    }
}

void RunLoop::run() {
    {
        std::lock_guard lock(m_lock);
        m_stop = false;
    }
    for (;;) {
        fireDueTimers();
        std::unique_lock lock(m_lock);
        if (m_stop) {
            m_stop = false;
            return;
        }
        if (!m_posted.empty()) continue;
        Clock& clock = Clock::current();
        if (!m_timers.empty() && !clock.isVirtual()) {
            double wait = m_timers.begin()->first.first - clock.monotonic();
            if (wait > 0) m_wake.wait_for(lock, std::chrono::duration<double>(std::min(wait, 3600.0)));
        } else {
            m_wake.wait(lock);
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    wake();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    using SteadyDuration = std::chrono::steady_clock::duration;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        fireDueTimers();
        if (pred()) return true;
        std::unique_lock lock(m_lock);
        if (!m_posted.empty()) continue;
        // The predicate may depend on other threads that never post here, so look again soon.
        auto limit = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        Clock& clock = Clock::current();
        if (!m_timers.empty() && !clock.isVirtual()) {
            double wait = std::max(0.0, m_timers.begin()->first.first - clock.monotonic());
            auto due = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(wait));
            limit = std::min(limit, due);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return pred();
        }
        m_wake.wait_until(lock, limit);
    }
}

size_t RunLoop::scheduledCount() const {
    std::lock_guard lock(m_lock);
    return m_timers.size();
}

size_t RunLoop::repeatingCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<size_t>(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t.second.repeats; }));
}

void RunLoop::reset() {
    // The dropped work is destroyed after the lock is let go: what it held may be the last owner
    // of an object whose destructor cancels its own timers here.
    decltype(m_posted) posted;
    decltype(m_timers) timers;
    {
        std::lock_guard lock(m_lock);
        posted.swap(m_posted);
        // A thread blocked in postAndWait would wait forever if its work were dropped.
        for (const auto& work : m_waitedFor) m_posted.push_back([work] { work->runOnce(); });
        timers.swap(m_timers);
        m_dueById.clear();
        m_stop = false;
    }
}

// Timer

Timer Timer::scheduled(double interval, bool repeats, std::function<void()> fn) {
    Timer t;
    auto state = std::make_shared<State>();
    state->repeats = repeats;
    state->interval = interval;
    state->fn = std::make_shared<std::function<void()>>(std::move(fn));
    RunLoop::Entry e;
    e.repeats = repeats;
    e.interval = interval;
    e.fn = state->fn;
    std::weak_ptr<State> weak = state;
    e.onDone = [weak] {
        if (auto s = weak.lock()) s->valid = false;
    };
    state->id = RunLoop::main().schedule(Clock::current().monotonic() + std::max(0.0, interval), std::move(e));
    t.m_state = std::move(state);
    return t;
}

Timer::Timer(Timer&& o) noexcept : m_state(std::move(o.m_state)) {}
Timer& Timer::operator=(Timer&& o) noexcept {
    if (this != &o) {
        invalidate();
        m_state = std::move(o.m_state);
    }
    return *this;
}
Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
    if (!m_state) return;
    m_state->valid = false;
    RunLoop::main().cancel(m_state->id);
    m_state.reset();
}

bool Timer::isValid() const { return m_state && m_state->valid; }
double Timer::timeInterval() const { return m_state ? m_state->interval : 0; }

void Timer::fire() {
    if (!isValid()) return;
    auto fn = m_state->fn;
    if (!m_state->repeats) invalidate();
    if (fn && *fn) (*fn)();
}

std::optional<double> Timer::fireDate() const {
    if (!isValid()) return std::nullopt;
    return RunLoop::main().dueTimeOf(m_state->id);
}

void Timer::setFireDate(double monotonicTime) {
    if (isValid()) RunLoop::main().reschedule(m_state->id, monotonicTime);
}

}  // namespace kit
