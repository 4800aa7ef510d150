#pragma once
// The general pasteboard: one string that copy commands put there and paste reads back.
#include <mutex>
#include <string>

namespace kit {

class Pasteboard {
public:
    static Pasteboard& generalPasteboard() {
        static Pasteboard board;
        return board;
    }
    std::string string() const {
        std::lock_guard lock(m_lock);
        return m_string;
    }
    void setString(std::string s) {
        std::lock_guard lock(m_lock);
        m_string = std::move(s);
    }

private:
    mutable std::mutex m_lock;
    std::string m_string;
};

}  // namespace kit
