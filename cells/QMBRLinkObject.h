#pragma once
// A record of one drawn link: where it is, what it opens and its colour. The rectangle is read and
// written as one value under a lock, so a drawing thread never sees half of it.
#include <mutex>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

class QMBRLinkObject {
public:
    kit::Rect rect() const {
        std::lock_guard lock(m_lock);
        return m_rect;
    }
    void setRect(kit::Rect rect) {
        std::lock_guard lock(m_lock);
        m_rect = rect;
    }
    std::string link;
    kit::Color color = kit::Color::blackColor();

private:
    mutable std::mutex m_lock;
    kit::Rect m_rect;
};
