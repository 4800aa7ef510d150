#include "kit/foundation/Dispatch.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kit::dispatch {
namespace {

// Lowers the calling thread's scheduling priority for background work. Raising it needs
// privileges we do not ask for, so anything at or above normal stays normal.
void applyPriority(double priority) {
    if (priority >= 0.5) return;
    int nice = static_cast<int>(std::lround((0.5 - priority) * 2 * 19));
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), std::clamp(nice, 0, 19));
}

class Pool {
public:
    static Pool& shared() {
        static Pool* pool = new Pool();  // lives for the process: jobs may be queued at exit
        return *pool;
    }

    void submit(std::function<void()> job, Priority priority) {
        {
            std::lock_guard lock(m_lock);
            startWorkersLocked();
            if (priority == Priority::High)
                m_jobs.emplace_front(std::move(job));
            else
                m_jobs.emplace_back(std::move(job));
            ++m_pending;
        }
        m_wake.notify_one();
    }

    void spawn(std::function<void()> job, double priority) {
        {
            std::lock_guard lock(m_lock);
            ++m_pending;
        }
        std::thread([this, job = std::move(job), priority]() mutable {
            applyPriority(priority);
            runAndRelease(job);
            finishOne();
        }).detach();
    }

    void waitIdle() {
        std::unique_lock lock(m_lock);
        if (!RunLoop::main().isLoopThread()) {
            m_idle.wait(lock, [this] { return m_pending == 0; });
            return;
        }
        // On the main thread a job may be blocked handing work to it (RunLoop::postAndWait): run
        // that work while waiting, or neither side would ever go on. Nothing else posted runs here.
        while (m_pending != 0) {
            lock.unlock();
            const bool ran = RunLoop::main().runWaitedForWork();
            lock.lock();
            if (!ran && m_pending != 0) m_idle.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

    int pending() {
        std::lock_guard lock(m_lock);
        return m_pending;
    }

private:
    void startWorkersLocked() {
        if (!m_workers.empty()) return;
        unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < n; ++i) {
            m_workers.emplace_back([this] { work(); });
            m_workers.back().detach();
        }
    }

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            runAndRelease(job);
            finishOne();
        }
    }

    // What a job captured is released before the job counts as finished: once waitUntilIdle returns,
    // no worker still holds (or destroys) anything the job was given.
    static void runAndRelease(std::function<void()>& job) {
        job();
        job = nullptr;
    }

    void finishOne() {
        std::lock_guard lock(m_lock);
        if (--m_pending == 0) m_idle.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    int m_pending = 0;
};

}  // namespace

void async(std::function<void()> work, Priority priority) { Pool::shared().submit(std::move(work), priority); }
void detachThread(std::function<void()> work, double priority) { Pool::shared().spawn(std::move(work), priority); }
void toMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }
void waitUntilIdle() { Pool::shared().waitIdle(); }
int pendingJobs() { return Pool::shared().pending(); }

}  // namespace kit::dispatch
