#include <gtest/gtest.h>

#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;
namespace drive = kit::testing;

class ViewTest : public UITest {
protected:
    // window ── a (100,100,400,300), bounds scrolled by (0,50)
    //            ├─ b (10,60,100,100) tag 2
    //            │   └─ c (20,20,30,30) tag 3
    //            ├─ hidden (0,0,400,300) hidden, over everything
    //            └─ d (200,60,100,100) tag 4, user interaction off
    void SetUp() override {
        UITest::SetUp();
        a = View::make(Rect(100, 100, 400, 300));
        a->setBounds(Rect(0, 50, 400, 300));
        b = View::make(Rect(10, 60, 100, 100));
        b->setTag(2);
        c = View::make(Rect(20, 20, 30, 30));
        c->setTag(3);
        d = View::make(Rect(200, 60, 100, 100));
        d->setTag(4);
        d->setUserInteractionEnabled(false);
        auto hidden = View::make(Rect(0, 0, 400, 300));
        hidden->setHidden(true);
        window->addSubview(a);
        a->addSubview(b);
        b->addSubview(c);
        a->addSubview(hidden);
        a->addSubview(d);
    }
    std::shared_ptr<View> a, b, c, d;
};

TEST_F(ViewTest, HitTestingFindsTheDeepestInteractiveViewThroughScrolledBounds) {
    struct Case {
        Point windowPoint;
        View* expected;
    } cases[] = {
        {{130, 135}, c.get()},        // a's content y = 135-100+50 = 85 → b at 25 → c at 5
        {{112, 112}, b.get()},        // b's top left corner, outside c
        {{111, 109}, a.get()},        // content y 59, just above b
        {{350, 150}, a.get()},        // inside d, which takes no touches
        {{99, 150}, window.get()},    // left of a
        {{500, 150}, window.get()},   // a's right edge is exclusive
        {{1024, 10}, nullptr},        // outside the window
    };
    for (auto& k : cases) {
        auto hit = window->hitTest(k.windowPoint);
        EXPECT_EQ(hit.get(), k.expected) << k.windowPoint.x << "," << k.windowPoint.y;
    }
    b->setAlpha(0);  // invisible views take no touches either
    EXPECT_EQ(window->hitTest({130, 135}).get(), a.get());
}

TEST_F(ViewTest, ConvertsPointsBetweenViewsBothWays) {
    EXPECT_EQ(c->convertPointToView({0, 0}, nullptr), (Point{130, 130}));
    EXPECT_EQ(c->convertPointToView({5, 5}, d.get()), (Point{-165, 25}));
    EXPECT_EQ(d->convertPointFromView({5, 5}, c.get()), (Point{-165, 25}));
    EXPECT_EQ(a->convertPointFromView({130, 130}, nullptr), (Point{30, 80}));
    EXPECT_EQ(b->convertRectToView(Rect(1, 2, 3, 4), a.get()), Rect(11, 62, 3, 4));
    EXPECT_EQ(window->viewWithTag(3), c);
    EXPECT_EQ(a->viewWithTag(9), nullptr);
    EXPECT_EQ(c->window(), window.get());
    c->removeFromSuperview();
    EXPECT_EQ(c->window(), nullptr);
    EXPECT_EQ(window->viewWithTag(3), nullptr);
}

TEST_F(ViewTest, AutoresizingSharesASizeChangeAmongTheFlexibleParts) {
    auto parent = View::make(Rect(0, 0, 200, 100));
    auto fill = View::make(Rect(10, 10, 180, 80));
    fill->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto pinnedRight = View::make(Rect(150, 10, 40, 20));
    pinnedRight->setAutoresizingMask(AutoresizingFlexibleLeftMargin);
    auto centred = View::make(Rect(50, 0, 100, 20));
    centred->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
    auto fixed = View::make(Rect(5, 5, 10, 10));
    for (auto& v : {fill, pinnedRight, centred, fixed}) parent->addSubview(v);
    parent->setFrame(Rect(0, 0, 300, 150));
    EXPECT_EQ(fill->frame(), Rect(10, 10, 280, 130));
    EXPECT_EQ(pinnedRight->frame(), Rect(250, 10, 40, 20));
    EXPECT_EQ(centred->frame(), Rect(100, 0, 100, 20));
    EXPECT_EQ(fixed->frame(), Rect(5, 5, 10, 10));
}

class CountingLayoutView : public View {
public:
    using View::View;
    void layoutSubviews() override {
        ++layouts;
        if (!subviews().empty()) subviews()[0]->setFrame(Rect(0, 0, bounds().width() / 2, 10));
    }
    int layouts = 0;
};

TEST_F(ViewTest, LayoutRunsOnlyWhenMarkedAndAfterASizeChange) {
    auto v = std::make_shared<CountingLayoutView>(Rect(0, 0, 100, 100));
    auto child = View::make();
    v->addSubview(child);
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(child->frame().width(), 50);
    v->setFrame(Rect(10, 10, 100, 100));  // moved, same size
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame(Rect(10, 10, 300, 100));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    EXPECT_EQ(child->frame().width(), 150);
}

TEST_F(ViewTest, DisplayDrawsTheTreeOffsetByFramesAndSkipsHiddenViews) {
    auto root = View::make(Rect(0, 0, 200, 200));
    root->setBackgroundColor(Color::whiteColor());
    auto label = Label::make(Rect(20, 30, 100, 20), "Hello");
    auto gone = Label::make(Rect(0, 0, 100, 20), "Hidden");
    gone->setHidden(true);
    root->addSubview(label);
    root->addSubview(gone);
    RecordingContext ctx;
    root->display(ctx);
    EXPECT_TRUE(ctx.drewString("Hello"));
    EXPECT_FALSE(ctx.drewString("Hidden"));
    auto text = ctx.findText("Hello");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->rect.origin.x, 20);
    EXPECT_GE(text->rect.origin.y, 30);
    EXPECT_EQ(ctx.fillsOfColor(Color::whiteColor()).size(), 1u);
}

TEST_F(ViewTest, ButtonSendsTouchUpInsideOnlyForATapThatEndsOnIt) {
    auto button = Button::make(ButtonType::System, Rect(0, 0, 80, 40));
    button->setTitle("Go");
    b->addSubview(button);
    int ups = 0, outside = 0;
    button->addTarget([&](Control&) { ++ups; }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { ++outside; }, ControlEventTouchUpOutside);
    EXPECT_TRUE(drive::tap(*button));
    EXPECT_EQ(ups, 1);
    drive::TouchSession s;
    ASSERT_TRUE(s.began(*button, Point{10, 10}));
    s.movedTo({200, 200});
    s.ended();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(outside, 1);
    button->setEnabled(false);
    drive::tap(*button);
    EXPECT_EQ(ups, 1);
    // Covered by a view on top: the tap does not reach it.
    button->setEnabled(true);
    auto cover = View::make(Rect(0, 0, 100, 100));
    b->addSubview(cover);
    EXPECT_FALSE(drive::tap(*button));
    EXPECT_EQ(ups, 1);
}

TEST_F(ViewTest, TreeDumpShowsClassFrameTextAndFlags) {
    auto label = Label::make(Rect(1, 2, 30, 20), "Hi");
    label->setAccessibilityLabel("Greeting");
    label->setTag(7);
    c->addSubview(label);
    std::string dump = drive::dumpTree(*b);
    EXPECT_EQ(dump,
              "View (10,60,100,100) tag=2\n"
              "  View (20,20,30,30) tag=3\n"
              "    Label (1,2,30,20) \"Hi\" tag=7 a11y=\"Greeting\"\n");
}

TEST_F(ViewTest, AnimationsApplyAtOnceAndCompleteOnTheNextTurn) {
    bool finished = false;
    View::animateWithDuration(0.25, [&] { b->setAlpha(0.5); }, [&](bool done) { finished = done; });
    EXPECT_EQ(b->alpha(), 0.5);
    EXPECT_FALSE(finished);
    clock.runUntilIdle();
    EXPECT_TRUE(finished);
    ASSERT_EQ(AnimationLog::records().size(), 1u);
    EXPECT_EQ(AnimationLog::records()[0].duration, 0.25);
}

TEST_F(ViewTest, ChangesReportTheChangedAreaInWindowCoordinatesToTheHost) {
    std::vector<Rect> reported;
    View::setInvalidationHandler([&](Window&, Rect r) { reported.push_back(r); });
    // c sits at (20,20) in b at (10,60) in a at (100,100) whose bounds are scrolled down by 50.
    c->setNeedsDisplay();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], Rect(130, 130, 30, 30));
    // A move reports where the view was and where it is now.
    reported.clear();
    c->setFrame(Rect(40, 20, 30, 30));
    EXPECT_EQ(reported, (std::vector<Rect>{Rect(130, 130, 30, 30), Rect(150, 130, 30, 30)}));
    // Scrolling a reports its whole visible area; a view outside any window reports nothing.
    reported.clear();
    a->setBounds(Rect(0, 0, 400, 300));
    EXPECT_EQ(reported.back(), Rect(100, 100, 400, 300));
    reported.clear();
    View::make(Rect(0, 0, 10, 10))->setNeedsDisplay();
    b->setHidden(false);  // no change, nothing to repaint
    EXPECT_TRUE(reported.empty());
    View::setInvalidationHandler(nullptr);
}

// A setter given the value the view already has paints nothing; another value paints that view.
TEST_F(ViewTest, SettersGivenTheSameValuePaintNothing) {
    auto label = Label::make(Rect(0, 0, 40, 10), "12");
    b->addSubview(label);
    b->setBackgroundColor(Color::redColor());
    // A bar's toggle: its image is swapped for another tint when the state it shows flips.
    auto button = Button::make(ButtonType::Custom, Rect(50, 0, 20, 20));
    b->addSubview(button);
    auto plain = Image::blank(20, 20), tinted = Image::blank(20, 20);
    button->setImage(plain);
    button->setTitleColor(Color::redColor());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<Rect> painted;  // the non-empty areas reported, in order
    } cases[] = {
        {"the same alpha, colour and text", [&] {
             c->setAlpha(1);
             b->setBackgroundColor(Color::redColor());
             label->setText("12");
         },
         {}},
        {"another alpha, colour and text: each its own area", [&] {
             c->setAlpha(0.5);
             b->setBackgroundColor(Color::blueColor());
             label->setText("13");
         },
         {Rect(130, 130, 30, 30), Rect(110, 110, 100, 100), Rect(110, 110, 40, 10)}},
        {"a button's same image and title colour", [&] {
             button->setImage(plain);
             button->setTitleColor(Color::redColor());
         },
         {}},
        {"a button's image, title colour and background image changed: the button each time", [&] {
             button->setImage(tinted);
             button->setTitleColor(Color::blueColor());
             button->setBackgroundImage(plain);
         },
         {Rect(160, 110, 20, 20), Rect(160, 110, 20, 20), Rect(160, 110, 20, 20)}},
        // A row dealt into a list or taken out of it changes what shows there, not the whole list.
        {"a subview added and one taken away: their own areas, not their parent's", [&] {
             b->addSubview(View::make(Rect(60, 60, 20, 20)));
             c->removeFromSuperview();
         },
         {Rect(170, 170, 20, 20), Rect(130, 130, 30, 30)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Rect> painted;
        View::setInvalidationHandler([&](Window&, Rect r) {
            if (!r.isEmpty()) painted.push_back(r);
        });
        k.change();
        View::setInvalidationHandler(nullptr);
        EXPECT_EQ(painted, k.painted);
    }
}

// A list of 50-point rows in a clipping view scrolled to 100: rows 2 and 3 show, in the window at
// y 20..120. Changes made while a StillOnScreen lives report only what changed on screen.
TEST(ViewStillOnScreen, ReportsOnlyWhatMovedOrChangedOnScreen) {
    struct Case {
        const char* name;
        std::function<void(View& list, std::vector<std::shared_ptr<View>>& rows)> change;
        std::vector<Rect> painted;  // the non-empty areas reported, in order
        std::function<void(std::vector<std::shared_ptr<View>>& rows)> before = {};
    } cases[] = {
        {"a row inserted above the visible ones, the offset moved by its height",
         [](View& list, auto& rows) {
             for (auto& r : rows) r->setFrame(r->frame().offsetBy(0, 50));
             list.insertSubviewAtIndex(View::make(Rect(0, 0, 200, 50)), 0);
             Rect b = list.bounds();
             b.origin.y += 50;
             list.setBounds(b);
         },
         {}},
        {"a visible row redrawn as well",
         [](View& list, auto& rows) {
             for (auto& r : rows) r->setFrame(r->frame().offsetBy(0, 50));
             Rect b = list.bounds();
             b.origin.y += 50;
             list.setBounds(b);
             rows[3]->setNeedsDisplay();
         },
         {Rect(10, 70, 200, 50)}},
        {"the offset moved alone: each visible row where it was and where it is",
         [](View& list, auto&) {
             Rect b = list.bounds();
             b.origin.y += 10;
             list.setBounds(b);
         },
         {Rect(10, 20, 200, 50), Rect(10, 20, 200, 40), Rect(10, 70, 200, 50), Rect(10, 60, 200, 50),
          Rect(10, 110, 200, 10)}},
        {"a visible row taken out", [](View&, auto& rows) { rows[2]->removeFromSuperview(); }, {Rect(10, 20, 200, 50)}},
        {"an unseen row moved into view", [](View&, auto& rows) { rows[4]->setFrame(Rect(0, 150, 100, 20)); },
         {Rect(10, 70, 100, 20)}},
        {"a row taller than the list moved inside it: cut to the same area, its drawing moved",
         [](View&, auto& rows) { rows[0]->setFrame(Rect(0, 10, 200, 400)); },
         {Rect(10, 20, 200, 100)},
         [](auto& rows) { rows[0]->setFrame(Rect(0, 0, 200, 400)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = Window::make(Rect(0, 0, 400, 400));
        auto list = View::make(Rect(10, 20, 200, 100));
        list->setClipsToBounds(true);
        list->setBounds(Rect(0, 100, 200, 100));
        window->addSubview(list);
        std::vector<std::shared_ptr<View>> rows;
        for (int i = 0; i < 5; ++i) {
            rows.push_back(View::make(Rect(0, 50.0 * i, 200, 50)));
            list->addSubview(rows.back());
        }
        if (c.before) c.before(rows);
        auto badge = View::make(Rect(300, 0, 20, 20));
        window->addSubview(badge);
        std::vector<Rect> painted;
        size_t reports = 0;
        View::setInvalidationHandler([&](Window&, Rect r) {
            ++reports;
            if (!r.isEmpty()) painted.push_back(r);
        });
        {
            View::StillOnScreen still(*list);
            c.change(*list, rows);
            // A view outside the list reports at once, as ever.
            badge->setNeedsDisplay();
            EXPECT_EQ(painted, (std::vector<Rect>{Rect(300, 0, 20, 20)}));
            painted.clear();
        }
        View::setInvalidationHandler(nullptr);
        EXPECT_EQ(painted, c.painted);
        EXPECT_GE(reports, 2u);  // an empty report at least, so the host places native widgets
    }
}

// A round, clipped view with a border, drawn into pixels: what sticks out past the rounded corner is
// cut (a subview's fill as well as the view's own image), the border lies along the outline over the
// content, and without clipping the corners stay square.
namespace {
// Counts the ends of editing, and can refuse them as a delegate may.
struct EditingLog : TextFieldDelegate {
    bool refuse = false;
    int ended = 0;
    bool textFieldShouldEndEditing(TextField&) override { return !refuse; }
    void textFieldDidEndEditing(TextField&) override { ++ended; }
};
}  // namespace

TEST_F(ViewTest, LeavingTheWindowEndsEditingInsideTheLeavingViewOnly) {
    // The field sits in c, inside b; each case takes a different view out of the window.
    const struct {
        const char* name;
        bool refuse;
        std::function<void(View& field)> change;
        bool stillEditing;
    } cases[] = {
        {"the field itself", false, [](View& field) { field.removeFromSuperview(); }, false},
        {"an ancestor", false, [this](View&) { b->removeFromSuperview(); }, false},
        {"a delegate that refuses", true, [this](View&) { b->removeFromSuperview(); }, false},
        {"an ancestor moved to a view outside the window", false,
         [this](View&) { View::make(Rect(0, 0, 10, 10))->addSubview(b); }, false},
        {"a sibling", false, [this](View&) { d->removeFromSuperview(); }, true},
        {"moved within the window", false, [this](View&) { d->addSubview(b); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto field = TextField::make(Rect(0, 0, 20, 20));
        auto log = std::make_shared<EditingLog>();
        log->refuse = c.refuse;
        field->setDelegate(log);
        this->c->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        c.change(*field);
        if (c.stillEditing) {
            EXPECT_EQ(window->firstResponder(), field);
            EXPECT_TRUE(field->isEditing());
            EXPECT_EQ(log->ended, 0);
        } else {
            EXPECT_EQ(window->firstResponder(), nullptr);
            EXPECT_FALSE(field->isEditing());
            EXPECT_EQ(log->ended, 1);
        }
        TearDown();
    }
}

namespace {
// A view that builds its parts in its constructor, before anything owns it.
class BuiltInConstructor : public View {
public:
    BuiltInConstructor() : View(Rect(0, 0, 100, 40)) {
        part = View::make(Rect(10, 5, 20, 20));
        inner = View::make(Rect(2, 2, 4, 4));
        part->addSubview(inner);
        addSubview(part);
    }
    std::shared_ptr<View> part, inner;
};
}  // namespace

TEST_F(ViewTest, PartsAddedInAConstructorReachTheWindowOnceTheViewIsPlaced) {
    auto built = std::make_shared<BuiltInConstructor>();
    b->addSubview(built);
    for (const auto& v : {built->part, built->inner}) {
        EXPECT_EQ(v->window(), window.get());
    }
    EXPECT_EQ(built->part->superview(), built);
    EXPECT_EQ(built->inner->superview(), built->part);
    std::vector<Rect> reported;
    View::setInvalidationHandler([&](Window&, Rect r) { reported.push_back(r); });
    built->inner->setNeedsDisplay();
    View::setInvalidationHandler(nullptr);
    // inner (2,2) in part (10,5) in built (0,0) in b (10,60) in a (100,100) scrolled by 50.
    EXPECT_EQ(reported, (std::vector<Rect>{Rect(122, 117, 4, 4)}));
}

TEST(ViewDrawing, RoundedClippingCutsContentAndSubviewsAndTheBorderLiesOnTop) {
    const Color red = Color::redColor(), blue = Color::blueColor();
    auto fillOf = [](Color c) {
        CairoContext ctx(40, 40);
        ctx.fillRect(Rect(0, 0, 40, 40), c);
        return ctx.makeImage();
    };
    struct Case {
        const char* name;
        double radius, border;
        bool clips, useImage;
        uint32_t corner, edge, inside;  // pixels at (1,1), (20,1) and (20,4)
    } cases[] = {
        {"round, subview", 20, 2, true, false, 0, 0xFF0000FF, 0xFFFF0000},
        {"round, own image", 20, 2, true, true, 0, 0xFF0000FF, 0xFFFF0000},
        {"round, no clip", 20, 0, false, false, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
        {"square border", 0, 3, true, false, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<View> view;
        if (c.useImage) {
            view = ImageView::make(fillOf(red), Rect(0, 0, 40, 40));
        } else {
            view = View::make(Rect(0, 0, 40, 40));
            auto inner = View::make(Rect(-5, -5, 50, 50));
            inner->setBackgroundColor(red);
            view->addSubview(inner);
        }
        view->setCornerRadius(c.radius);
        view->setClipsToBounds(c.clips);
        view->setBorderWidth(c.border);
        view->setBorderColor(blue);
        CairoContext ctx(40, 40);
        view->display(ctx);
        EXPECT_EQ(ctx.pixelAt(1, 1), c.corner);
        EXPECT_EQ(ctx.pixelAt(20, 1), c.edge);
        EXPECT_EQ(ctx.pixelAt(20, 4), c.inside);
        EXPECT_EQ(ctx.pixelAt(20, 20), 0xFFFF0000u);
        // The border follows the curve: on the diagonal, just inside the arc, it is blue.
        if (c.radius > 0 && c.border > 0) {
            EXPECT_EQ(ctx.pixelAt(6, 6), 0xFF0000FFu);
        }
    }
}
