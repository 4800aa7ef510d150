#include "kit/host/MainLoop.h"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

namespace kit::host {

namespace {

struct KitSource {
    GSource base;
    MainLoopSource::Impl* impl;
};

}  // namespace

struct MainLoopSource::Impl {
    RunLoop* loop = nullptr;
    std::function<void()> afterTurn;
    int fd = -1;
    GSource* source = nullptr;
    gpointer tag = nullptr;

    // Milliseconds until the next kit timer is due; -1 when none is scheduled.
    int timeoutMs() const {
        auto due = loop->nextDueTime();
        if (!due) return -1;
        double wait = *due - Clock::current().monotonic();
        if (wait <= 0) return 0;
        double ms = std::ceil(wait * 1000);
        return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
    }

    void drain() const {
        uint64_t count;
        while (::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        }
    }

    // Woken again since the drain: work was posted, or a turn left some over.
    bool woken() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
};

static gboolean kitPrepare(GSource* source, gint* timeout) {
    auto* impl = reinterpret_cast<KitSource*>(source)->impl;
    *timeout = impl->timeoutMs();
    return *timeout == 0;
}

static gboolean kitCheck(GSource* source) {
    auto* impl = reinterpret_cast<KitSource*>(source)->impl;
    if (g_source_query_unix_fd(source, impl->tag) & G_IO_IN) return TRUE;
    return impl->timeoutMs() == 0;
}

static gboolean kitDispatch(GSource* source, GSourceFunc, gpointer) {
    auto* impl = reinterpret_cast<KitSource*>(source)->impl;
    impl->drain();
    // One bounded turn (RunLoop::fireDueTimers), then back to GLib: a flood of posted work must
    // not hold off input and drawing until it has all run.
    impl->loop->fireDueTimers();
    if (impl->afterTurn) impl->afterTurn();
    // GLib dispatches only the most urgent of the ready sources: while kit is behind it steps back
    // behind input and the frame clock's drawing, and comes forward again once it has caught up.
    const gint priority = impl->woken() ? MainLoopSource::kBehindPriority : G_PRIORITY_DEFAULT;
    if (g_source_get_priority(source) != priority) g_source_set_priority(source, priority);
    return G_SOURCE_CONTINUE;
}

static GSourceFuncs kitSourceFuncs = {kitPrepare, kitCheck, kitDispatch, nullptr, nullptr, nullptr};

MainLoopSource::MainLoopSource(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<MainLoopSource> MainLoopSource::attach(RunLoop& loop, std::function<void()> afterTurn) {
    auto impl = std::make_unique<Impl>();
    impl->loop = &loop;
    impl->afterTurn = std::move(afterTurn);
    impl->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->fd < 0) return nullptr;
    loop.attachToCurrentThread();
    GSource* source = g_source_new(&kitSourceFuncs, sizeof(KitSource));
    reinterpret_cast<KitSource*>(source)->impl = impl.get();
    impl->tag = g_source_add_unix_fd(source, impl->fd, G_IO_IN);
    g_source_set_name(source, "kit run loop");
    g_source_attach(source, nullptr);
    impl->source = source;
    const int fd = impl->fd;
    loop.setWakeHandler([fd] {
        uint64_t one = 1;
        // A full counter already means "wake"; nothing else can go wrong with an eventfd.
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    });
    return std::unique_ptr<MainLoopSource>(new MainLoopSource(std::move(impl)));
}

MainLoopSource::~MainLoopSource() {
    if (!m_impl) return;
    m_impl->loop->setWakeHandler(nullptr);
    if (m_impl->source) {
        g_source_destroy(m_impl->source);
        g_source_unref(m_impl->source);
    }
    if (m_impl->fd >= 0) ::close(m_impl->fd);
}

}  // namespace kit::host
