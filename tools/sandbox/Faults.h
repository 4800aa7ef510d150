#pragma once
// Scripted faults per route, for tests and for people trying the app: a status code with the
// service's error, a 429 with a reset time, a delay, a reply cut mid-body, a stream dropped
// mid-message, malformed JSON. Each script matches a method and a path (a trailing "*" matches a
// prefix) and fires a number of times (-1: until cleared).
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct Fault {
    std::string method;  // empty: any
    std::string path;
    int32_t status = 0;  // 0: answer normally (with the other effects)
    int32_t code = 0;    // the error code in the body when status is set
    std::string message;
    double rateLimitReset = -1;  // seconds from now; makes a 429 "Rate limit exceeded"
    double delaySeconds = 0;
    int64_t cutAfterBytes = -1;       // announce the whole body, send this much, close
    int32_t dropStreamAfter = -1;     // stream: messages before it is dropped mid-message
    int32_t endStreamAfter = -1;      // stream: messages before it ends cleanly (the reply's end)
    int32_t disconnect = 0;           // stream: the code of a "disconnect" message sent before that end
    bool malformed = false;           // the body is cut into text that is not JSON
    int32_t times = -1;
    // How many clears had happened when a request took this script: a clear that comes between
    // taking it and sleeping still ends the sleep.
    uint64_t clearsWhenTaken = 0;

    bool matches(const std::string& method, const std::string& path) const;
};

class Faults {
public:
    // Scripts from JSON text: one object or an array of them, with the field names above
    // ("rateLimitReset", "cutAfterBytes", ...). False when the text is not such JSON.
    bool load(const std::string& json, std::string* error = nullptr);
    void add(Fault fault);
    // Clearing also lets delayed answers go at once: a test holds an answer back for as long as it
    // needs, then clears the faults, rather than racing a fixed delay.
    void clear();
    // Sleeps for a taken fault's delay, ended early by a clear() made since it was taken.
    void delay(const Fault& taken);
    // The script for this request, spending one of its times; nullopt when none applies.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    std::vector<Fault> list() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cleared;
    uint64_t m_clears = 0;
    std::vector<Fault> m_faults;
};

}  // namespace sandbox
