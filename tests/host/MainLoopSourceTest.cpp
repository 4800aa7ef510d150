// kit's run loop inside GLib's main context, as the app runs it: a flood of posted work goes a
// bounded turn at a time and, while it lasts, steps back behind the frame clock's drawing.
#include <gtest/gtest.h>

#include <glib.h>

#include <functional>
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/host/MainLoop.h"
#include "kit/testing/VirtualClock.h"

namespace {

constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;  // GDK_PRIORITY_REDRAW

TEST(MainLoopSource, AFloodOfPostedWorkLetsTimersAndDrawingRunBeforeItEnds) {
    kit::testing::VirtualClock clock;
    kit::RunLoop& loop = kit::RunLoop::main();
    loop.reset();
    auto source = kit::host::MainLoopSource::attach(loop);
    ASSERT_TRUE(source);

    constexpr int kFlood = 10000;
    int ran = 0;
    std::function<void()> step = [&] {
        if (++ran < kFlood) loop.post(step);
    };
    loop.post(step);
    loop.post(step);
    std::optional<int> ranAtTimer, ranAtDraw;
    kit::Token due = loop.after(0, [&] { ranAtTimer = ran; });
    // The frame clock's paint, as GTK queues it: a source at the redraw priority, ready now.
    struct Draw {
        std::optional<int>* at;
        int* ran;
    } draw{&ranAtDraw, &ran};
    g_idle_add_full(
        kRedrawPriority,
        [](gpointer p) {
            auto* d = static_cast<Draw*>(p);
            *d->at = *d->ran;
            return G_SOURCE_REMOVE;
        },
        &draw, nullptr);

    for (int i = 0; i < 10 * kFlood && (ran < kFlood || !ranAtDraw); ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_GE(ran, kFlood);
    ASSERT_TRUE(ranAtTimer);
    ASSERT_TRUE(ranAtDraw);
    EXPECT_LT(*ranAtTimer, kFlood / 2);
    EXPECT_LT(*ranAtDraw, kFlood / 2);

    // Caught up: the source is back at the default priority, ahead of drawing again.
    g_main_context_iteration(nullptr, FALSE);
    std::optional<int> order;
    int seq = 0;
    struct Mark {
        std::optional<int>* at;
        int* seq;
    } mark{&order, &seq};
    g_idle_add_full(
        kRedrawPriority,
        [](gpointer p) {
            auto* m = static_cast<Mark*>(p);
            *m->at = ++*m->seq;
            return G_SOURCE_REMOVE;
        },
        &mark, nullptr);
    int postedAt = 0;
    loop.post([&] { postedAt = ++seq; });
    for (int i = 0; i < 10 && !order; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(order);
    EXPECT_EQ(postedAt, 1);
    EXPECT_EQ(*order, 2);

    source.reset();
    loop.reset();
}

}  // namespace
