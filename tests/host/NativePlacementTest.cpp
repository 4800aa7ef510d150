// Where a native widget (a web view) may show over the view tree: cut by the ancestors that clip and
// by the bars drawn above it, hidden under a pop-over inside it.
#include <gtest/gtest.h>

#include "kit/graphics/Color.h"
#include "kit/host/NativePlacement.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

namespace {

using kit::Rect;
using kit::View;

// window 400x300 ── screen (0,0,400,300)
//                     ├─ content (0,44,400,212), clips, its bounds scrolled by `scroll`
//                     │    └─ page (0,0,400,400): the native view
//                     ├─ bar (0,0,400,44): the navigation bar, drawn over the content's top
//                     └─ toolbar (0,256,400,44)
struct Scene {
    std::shared_ptr<kit::Window> window = kit::Window::make(Rect(0, 0, 400, 300));
    std::shared_ptr<View> screen = View::make(Rect(0, 0, 400, 300));
    std::shared_ptr<View> content = View::make(Rect(0, 44, 400, 212));
    std::shared_ptr<View> page = View::make(Rect(0, 0, 400, 400));
    std::shared_ptr<View> bar = View::make(Rect(0, 0, 400, 44));
    std::shared_ptr<View> toolbar = View::make(Rect(0, 256, 400, 44));

    explicit Scene(double scroll = 0) {
        window->addSubview(screen);
        screen->addSubview(content);
        content->setClipsToBounds(true);
        content->setBounds(Rect(0, scroll, 400, 212));
        content->addSubview(page);
        for (auto& v : {bar, toolbar}) {
            v->setBackgroundColor(kit::Color::whiteColor());
            screen->addSubview(v);
        }
    }
};

TEST(NativePlacement, ClippingAncestorsAndBarsAboveCutTheVisiblePart) {
    struct Case {
        const char* name;
        double scroll;
        bool contentClips;
        Rect frame, visible;
    };
    const Case cases[] = {
        // The page runs past the content's foot: the content's bounds cut it there.
        {"at the top", 0, true, Rect(0, 44, 400, 400), Rect(0, 44, 400, 212)},
        // Scrolled, its top goes up under the bar: cut at the content's top edge too.
        {"scrolled", 100, true, Rect(0, -56, 400, 400), Rect(0, 44, 400, 212)},
        // A content view that does not clip: the bar and the toolbar drawn above cut it instead.
        {"no clipping", 100, false, Rect(0, -56, 400, 400), Rect(0, 44, 400, 212)},
        // Scrolled past its end: nothing shows.
        {"scrolled away", 500, true, Rect(0, -456, 400, 400), Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.scroll);
        s.content->setClipsToBounds(c.contentClips);
        const auto p = kit::host::nativePlacement(*s.page);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->frame, c.frame);
        EXPECT_EQ(p->visible, c.visible);
    }
}

TEST(NativePlacement, APopOverInsideHidesItWhileATransparentCoverCutsByWhatItHolds) {
    Scene s;
    s.toolbar->removeFromSuperview();
    s.content->setFrame(Rect(0, 44, 400, 256));
    // A full-window container without a colour of its own holding a pop-over in the middle (as a
    // presented pop-over lies above the root's view): no rectangle shows around it.
    auto layer = View::make(Rect(0, 0, 400, 300));
    auto popover = View::make(Rect(100, 100, 200, 100));
    popover->setBackgroundColor(kit::Color::whiteColor());
    layer->addSubview(popover);
    s.window->addSubview(layer);
    auto p = kit::host::nativePlacement(*s.page);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->visible.isEmpty());
    // The same container holding a panel across the foot only cuts that band off.
    popover->setFrame(Rect(0, 250, 400, 50));
    p = kit::host::nativePlacement(*s.page);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->visible, Rect(0, 44, 400, 206));
    // Gone or hidden, it cuts nothing.
    popover->setHidden(true);
    EXPECT_EQ(kit::host::nativePlacement(*s.page)->visible, Rect(0, 44, 400, 256));
}

TEST(NativePlacement, APulledWebViewsPageMovesDownAndIsCutAtTheViewsFoot) {
    Scene s;
    auto web = kit::WebView::make(Rect(0, 0, 400, 212));
    s.content->addSubview(web);
    web->setRefreshControl(kit::RefreshControl::make());
    web->enginePull(30);
    auto p = kit::host::nativePlacement(*web);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame, Rect(0, 74, 400, 212));
    // The band above the page is the view tree's drawing; nothing of the page below the view.
    EXPECT_EQ(p->visible, Rect(0, 74, 400, 182));
    web->enginePullEnded();
    EXPECT_EQ(kit::host::nativePlacement(*web)->visible, Rect(0, 44, 400, 212));
}

TEST(NativePlacement, NothingForAHiddenBranchOrAViewOutsideAWindow) {
    Scene s;
    s.content->setHidden(true);
    EXPECT_FALSE(kit::host::nativePlacement(*s.page));
    s.content->setHidden(false);
    s.screen->setAlpha(0);
    EXPECT_FALSE(kit::host::nativePlacement(*s.page));
    auto loose = View::make(Rect(0, 0, 10, 10));
    EXPECT_FALSE(kit::host::nativePlacement(*loose));
}

}  // namespace
