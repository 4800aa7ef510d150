#pragma once
// Field access for the shared records (tweet, row, user, URL).
//
// A record is read by a background archive save while the main thread may set one of its fields, so every
// accessor copies the field in or out under the record's own lock. The lock is held only for that copy:
// nothing locks a record as a whole, and no accessor calls out while holding it.
#include <mutex>
#include <utility>

class QMBRRecordLock {
public:
    template <class T>
    T get(const T& field) const {
        std::lock_guard lock(m_mutex);
        return field;
    }
    template <class T, class U>
    void set(T& field, U&& value) {
        std::lock_guard lock(m_mutex);
        field = std::forward<U>(value);
    }
    // Runs f with the lock held (a consistent snapshot of several fields); f must not call accessors.
    template <class F>
    decltype(auto) with(F&& f) const {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)();
    }

private:
    mutable std::mutex m_mutex;
};
