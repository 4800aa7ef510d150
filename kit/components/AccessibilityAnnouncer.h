#pragma once
// Spoken announcements for the screen reader. Posted texts are recorded in order and handed to a
// listener when one is installed (a real screen-reader bridge). Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace kit {

class AccessibilityAnnouncer {
public:
    static void postAnnouncement(const std::string& text);
    static const std::vector<std::string>& announcements();
    static void setListener(std::function<void(const std::string&)> listener);
    // Forgets the record and the listener.
    static void reset();
};

}  // namespace kit
