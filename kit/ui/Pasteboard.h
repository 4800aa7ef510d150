#pragma once
// The general pasteboard: one string (or one image) that copy commands put there and paste reads back.
#include <memory>
#include <mutex>
#include <string>

namespace kit {

class Image;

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

    std::shared_ptr<Image> image() const {
        std::lock_guard lock(m_lock);
        return m_image;
    }
    void setImage(std::shared_ptr<Image> image) {
        std::lock_guard lock(m_lock);
        m_image = std::move(image);
    }

private:
    mutable std::mutex m_lock;
    std::string m_string;
    std::shared_ptr<Image> m_image;
};

}  // namespace kit
