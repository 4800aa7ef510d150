#pragma once
// Drives kit's main run loop from GLib's default main context, so GTK, WebKit, GStreamer and
// kit's own posted work and timers share the one main thread. The loop sleeps in GLib's poll
// until its next timer is due or another thread posts (an eventfd wakes it).
#include <functional>
#include <memory>

namespace kit {
class RunLoop;
}

namespace kit::host {

class MainLoopSource {
public:
    // Attaches `loop` (which becomes owned by the calling thread) to the default main context.
    // `afterTurn` runs after each batch of kit work, so a host can flush what it changed.
    static std::unique_ptr<MainLoopSource> attach(RunLoop& loop, std::function<void()> afterTurn = {});
    // Each dispatch runs one bounded turn of the loop (RunLoop::fireDueTimers). While work is
    // left over, the source waits at this priority: after GTK's drawing (GDK_PRIORITY_REDRAW, 120),
    // before plain idle work (200).
    static constexpr int kBehindPriority = 130;
    ~MainLoopSource();
    MainLoopSource(const MainLoopSource&) = delete;
    MainLoopSource& operator=(const MainLoopSource&) = delete;

    struct Impl;

private:
    explicit MainLoopSource(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kit::host
