#pragma once
// A move-only handle that cancels something when it is destroyed: an observer registration,
// a delayed call, a timer. Holding the token keeps the registration; dropping it ends it, so
// nothing calls into an object that is gone.
#include <functional>
#include <utility>

namespace kit {

class Token {
public:
    Token() = default;
    explicit Token(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Token(Token&& o) noexcept : m_cancel(std::exchange(o.m_cancel, nullptr)) {}
    Token& operator=(Token&& o) noexcept {
        if (this != &o) {
            cancel();
            m_cancel = std::exchange(o.m_cancel, nullptr);
        }
        return *this;
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { cancel(); }

    // Cancels now; later calls do nothing.
    void cancel() {
        if (auto c = std::exchange(m_cancel, nullptr)) c();
    }
    // Forgets the registration without cancelling it.
    void detach() { m_cancel = nullptr; }
    explicit operator bool() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

}  // namespace kit
