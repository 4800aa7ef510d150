/*
 * Paints small images in code and offers them as a list of records, each with a file name, a
 * folder, a size and a closure that draws the picture. The shape helpers paint into a Context;
 * build() wraps them, or inline drawing steps, in closures, and artworks() runs build() once and
 * keeps the result. Building the list paints nothing: a picture appears when a caller invokes draw
 * with a context. Coordinates start at the top left with y growing downwards. Helpers that change
 * the transform or the stroke settings save and restore the context around their work.
 */
#include "tests/model/QMBRArtwork.h"

#include <cmath>

namespace corvana::testing {

namespace {

using kit::Color;
using kit::Context;
using kit::Point;
using kit::Rect;

const Color kBlue = Color::rgb8(29, 161, 242);
const Color kGreen = Color::rgb8(23, 191, 99);
const Color kGold = Color::rgb8(255, 172, 51);
const Color kGrey = Color::rgb8(120, 130, 140);

// Walks ten points around the centre, 36 degrees apart, alternating between the outer and inner
// radius. Starting at -90 degrees puts the first outer tip straight up: with centre (8, 8.5) and
// outer 7.5 it lands at (8, 1).
void star(Context& c, Point center, double outer, double inner, Color color) {
    c.beginPath();
    for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? inner : outer;
        double a = -M_PI / 2 + i * M_PI / 5;
        Point p{center.x + r * std::cos(a), center.y + r * std::sin(a)};
        i == 0 ? c.moveTo(p) : c.lineTo(p);
    }
    c.closePath();
    c.setFillColor(color);
    c.fillPath();
}

// The head is a circle as wide as the rect, and the tip touches the middle of the bottom edge. For
// Rect(1, 0.5, 10, 15) the radius is 5, the head's centre (6, 5.5) and the tip (6, 15.5). The rect
// must be taller than wide, or the head would reach below the tip.
void pin(Context& c, Rect r, Color color) {
    double cx = r.center().x, rad = r.width() / 2;
    c.beginPath();
    c.moveTo({cx, r.maxY()});
    c.lineTo({cx - rad * 0.9, r.minY() + rad * 1.3});
    // The arc runs from the lower left over the top to the lower right; closePath then draws the
    // right flank down to the tip.
    c.addArc({cx, r.minY() + rad}, rad, M_PI * 0.8, M_PI * 0.2, false);
    c.closePath();
    c.setFillColor(color);
    c.fillPath();
    c.setFillColor(Color::whiteColor());
    c.fillEllipse(Rect(cx - rad * 0.4, r.minY() + rad * 0.6, rad * 0.8, rad * 0.8));
}

void retweetGlyph(Context& c, Rect r, Color color) {
    const double lw = std::max(1.5, r.height() / 8);
    // Callers may go on drawing in the same context, as whoretweet.png does with person(), so the
    // colours and line width set here must not leak out.
    c.save();
    c.setStrokeColor(color);
    c.setFillColor(color);
    c.setLineWidth(lw);
    double x0 = r.minX() + r.width() * 0.2, x1 = r.maxX() - r.width() * 0.2;
    double yTop = r.minY() + r.height() * 0.3, yBottom = r.maxY() - r.height() * 0.3;
    // Top track, left down to an arrowhead.
    c.beginPath();
    // Each track stops one line width short of the other's corner at both ends, so the two read as
    // separate arrows instead of a closed box.
    c.moveTo({x1 - lw, yTop});
    c.lineTo({x0, yTop});
    c.lineTo({x0, yBottom - lw});
    c.strokePath();
    c.beginPath();
    // The head's base lies above the shaft's end, so the fill overlaps the line. In a 16 by 12
    // rect the shaft ends at y 6.9, the base is at 6.15 and the tip at 9.15.
    c.moveTo({x0 - r.width() * 0.15, yBottom - lw * 1.5});
    c.lineTo({x0 + r.width() * 0.15, yBottom - lw * 1.5});
    c.lineTo({x0, yBottom + lw * 0.5});
    c.closePath();
    c.fillPath();
    // Bottom track, right up to an arrowhead.
    c.beginPath();
    c.moveTo({x0 + lw, yBottom});
    c.lineTo({x1, yBottom});
    c.lineTo({x1, yTop + lw});
    c.strokePath();
    c.beginPath();
    c.moveTo({x1 - r.width() * 0.15, yTop + lw * 1.5});
    c.lineTo({x1 + r.width() * 0.15, yTop + lw * 1.5});
    c.lineTo({x1, yTop - lw * 0.5});
    c.closePath();
    c.fillPath();
    c.restore();
}

void bubble(Context& c, Rect r, Color color) {
    c.setFillColor(color);
    // The body takes the top 75 percent while the tail starts at 70 percent; the overlap keeps a
    // seam from showing between the two fills.
    c.fillRoundedRect(Rect(r.minX(), r.minY(), r.width(), r.height() * 0.75), r.height() * 0.2);
    c.beginPath();
    c.moveTo({r.minX() + r.width() * 0.2, r.minY() + r.height() * 0.7});
    c.lineTo({r.minX() + r.width() * 0.15, r.maxY()});
    c.lineTo({r.minX() + r.width() * 0.45, r.minY() + r.height() * 0.7});
    c.closePath();
    c.fillPath();
}

void person(Context& c, Rect r, Color color) {
    c.setFillColor(color);
    double w = r.width();
    // Both head dimensions come from the width, so the head stays round in a rect that is not
    // square. In a 20 by 20 rect it ends 9.6 below the top and the shoulders begin at 11.6, a gap
    // of 2.
    c.fillEllipse(Rect(r.minX() + w * 0.3, r.minY() + r.height() * 0.08, w * 0.4, w * 0.4));
    c.beginPath();
    c.addArc({r.center().x, r.maxY()}, w * 0.42, M_PI, 2 * M_PI, false);
    c.closePath();
    c.fillPath();
}

// The quick buttons' glyphs are templates: the row tints them for the theme, so only their shape
// (alpha) counts. Drawn at twice the 20-pt button for sharp HiDPI output; the button fits them.
const Color kTemplate = Color::blackColor();

void replyArrow(Context& c, double s) {
    // A curved shaft from the lower right sweeping up and left into an arrowhead.
    c.save();
    // Scaling the context scales line widths too: at s = 2 the 20-unit grid fills 40 pixels and
    // the 1.8 stroke comes out 3.6 wide.
    c.scale(s, s);
    c.setStrokeColor(kTemplate);
    c.setLineWidth(1.8);
    c.beginPath();
    c.moveTo({17, 16.5});
    c.curveTo({17, 10.5}, {13.5, 8}, {8, 8});
    // The shaft runs on to x 6.5, inside the head whose base is at 8.5, so no gap shows where
    // stroke meets fill.
    c.lineTo({6.5, 8});
    c.strokePath();
    c.beginPath();
    c.moveTo({2, 8});
    c.lineTo({8.5, 2.8});
    c.lineTo({8.5, 13.2});
    c.closePath();
    c.setFillColor(kTemplate);
    c.fillPath();
    c.restore();
}

// The detail's bar glyphs beside reply, retweet and like, on the same 20-pt grid and stroke.
void globe(Context& c, double s) {
    c.save();
    c.scale(s, s);
    c.setStrokeColor(kTemplate);
    c.setLineWidth(1.6);
    c.strokeEllipse(Rect(2, 2, 16, 16));
    c.strokeEllipse(Rect(6.5, 2, 7, 16));
    c.beginPath();
    c.moveTo({2, 10});
    c.lineTo({18, 10});
    // With radius 8, the circle's chord 4 units from the centre runs from about 3.07 to 16.93.
    // Ending at 3.6 and 16.4 hides the line ends under the outline's stroke without letting them
    // poke out.
    c.moveTo({3.6, 6});
    c.lineTo({16.4, 6});
    c.moveTo({3.6, 14});
    c.lineTo({16.4, 14});
    c.strokePath();
    c.restore();
}

void shareBox(Context& c, double s) {
    // An open tray with an arrow leaving it upwards.
    c.save();
    c.scale(s, s);
    c.setStrokeColor(kTemplate);
    c.setLineWidth(1.8);
    c.beginPath();
    c.moveTo({7, 8});
    c.lineTo({4.5, 8});
    c.lineTo({4.5, 18});
    c.lineTo({15.5, 18});
    c.lineTo({15.5, 8});
    c.lineTo({13, 8});
    c.strokePath();
    c.beginPath();
    c.moveTo({10, 12.5});
    c.lineTo({10, 2.5});
    c.moveTo({6.8, 5.4});
    c.lineTo({10, 2.2});
    c.lineTo({13.2, 5.4});
    c.strokePath();
    c.restore();
}

void moreDots(Context& c, double s) {
    c.save();
    c.scale(s, s);
    c.setFillColor(kTemplate);
    for (double x : {3.6, 10.0, 16.4}) c.fillEllipse(Rect(x - 2.4, 7.6, 4.8, 4.8));
    c.restore();
}

// A neutral head-and-shoulders silhouette, filling its square so a round crop keeps the head whole.
void silhouette(Context& c, double size, Color color) {
    const double s = size / 48;
    c.save();
    c.scale(s, s);
    c.setFillColor(color);
    c.fillEllipse(Rect(14.5, 7, 19, 21));
    c.beginPath();
    c.moveTo({4, 48});
    c.curveTo({4, 36.5}, {12, 30.5}, {19, 30});
    c.curveTo({21.5, 32}, {26.5, 32}, {29, 30});
    c.curveTo({36, 30.5}, {44, 36.5}, {44, 48});
    c.closePath();
    c.fillPath();
    c.restore();
}

void blinds(Context& c, int w, int h, Color top, Color bottom, Color line) {
    c.drawLinearGradient(kit::Gradient::between(top, bottom), {0, 0}, {0, static_cast<double>(h)});
    // Drawn after the gradient, which spans the full height and would otherwise cover this bottom
    // row, y 71 for a height of 72.
    c.fillRect(Rect(0, h - 1, w, 1), line);
}

std::vector<Artwork> build() {
    std::vector<Artwork> a;
    // Puts a picture in the images folder and moves its closure into the record; call order
    // becomes list order. 1577-male.png is pushed without it because its folder is empty.
    auto add = [&](const char* file, int w, int h, std::function<void(Context&)> draw) {
        a.push_back(Artwork{file, "images", w, h, std::move(draw)});
    };
    auto favStar = [](Context& c) { star(c, {8, 8.5}, 7.5, 3.2, kGold); };
    add("tag_fav.png", 16, 16, favStar);
    add("photo_cutout.png", 16, 16, [](Context& c) {
        c.setStrokeColor(kGrey);
        c.setLineWidth(1.5);
        c.strokeRoundedRect(Rect(1.5, 3.5, 13, 10), 2);
        c.beginPath();
        c.moveTo({3, 12});
        c.lineTo({7, 7});
        c.lineTo({10, 10});
        c.lineTo({11.5, 8.5});
        c.lineTo({13, 12});
        c.closePath();
        c.setFillColor(kGrey);
        c.fillPath();
    });
    add("compose_pin.png", 12, 16, [](Context& c) { pin(c, Rect(1, 0.5, 10, 15), Color::rgb8(220, 70, 60)); });
    add("verified.png", 16, 16, [](Context& c) {
        c.setFillColor(kBlue);
        c.fillEllipse(Rect(0.5, 0.5, 15, 15));
        c.setStrokeColor(Color::whiteColor());
        c.setLineWidth(2);
        c.beginPath();
        c.moveTo({4.5, 8.5});
        c.lineTo({7, 11});
        c.lineTo({11.5, 5.5});
        c.strokePath();
    });
    add("retweet_icon.png", 16, 12, [](Context& c) { retweetGlyph(c, Rect(0, 0, 16, 12), kGreen); });
    add("sm_reply.png", 14, 12, [](Context& c) {
        c.setStrokeColor(kGrey);
        c.setLineWidth(1.8);
        c.beginPath();
        c.moveTo({12.5, 11});
        c.curveTo({12.5, 6}, {9, 4.5}, {5, 4.5});
        c.strokePath();
        c.beginPath();
        c.moveTo({1, 4.5});
        c.lineTo({6, 0.5});
        c.lineTo({6, 8.5});
        c.closePath();
        c.setFillColor(kGrey);
        c.fillPath();
    });
    // The returned closure holds its own copy of the ring colour, since it runs long after this
    // call. The blue disc is inset by 2 on each side and painted second, which leaves a ring 2
    // wide.
    auto unread = [](Color ring) {
        return [ring](Context& c) {
            c.setFillColor(ring);
            c.fillEllipse(Rect(0, 0, 12, 12));
            c.setFillColor(kBlue);
            c.fillEllipse(Rect(2, 2, 8, 8));
        };
    };
    add("new-dark.png", 12, 12, unread(Color::rgb8(40, 40, 40)));
    add("new-light.png", 12, 12, unread(Color::whiteColor()));
    add("message-photo.png", 20, 16, [](Context& c) {
        c.setFillColor(kGrey);
        c.fillRoundedRect(Rect(0, 0, 20, 16), 2);
        c.setFillColor(Color::whiteColor());
        c.fillEllipse(Rect(12, 3, 4, 4));
        c.beginPath();
        c.moveTo({2, 14});
        c.lineTo({8, 6});
        c.lineTo({14, 14});
        c.closePath();
        c.fillPath();
    });
    add("retweet_cutout.png", 16, 16, [](Context& c) { retweetGlyph(c, Rect(0, 2, 16, 12), kGrey); });
    add("icons_01.png", 24, 24, [](Context& c) { person(c, Rect(2, 2, 20, 20), kGrey); });
    add("icons_02.png", 24, 24, [](Context& c) {
        c.setStrokeColor(kBlue);
        c.setLineWidth(1.5);
        c.strokeEllipse(Rect(3, 3, 18, 18));
        c.strokeEllipse(Rect(8, 3, 8, 18));
        c.beginPath();
        c.moveTo({3, 12});
        c.lineTo({21, 12});
        c.strokePath();
    });
    add("icons_03.png", 24, 24, [](Context& c) { bubble(c, Rect(2, 3, 20, 18), kGrey); });
    add("icons_06.png", 24, 24, [](Context& c) {
        bubble(c, Rect(1, 2, 15, 13), kGrey);
        c.save();
        c.translate(24, 0);
        // Translating first and flipping second maps x to 24 - x, so the rect from 1 to 16 lands
        // at 8 to 23 with its tail on the right. The opposite order would push the bubble off the
        // canvas.
        c.scale(-1, 1);
        bubble(c, Rect(1, 9, 15, 13), kBlue);
        c.restore();
    });
    add("find.png", 24, 24, [](Context& c) {
        c.setStrokeColor(kGrey);
        c.setLineWidth(2.5);
        c.strokeEllipse(Rect(3, 3, 13, 13));
        c.beginPath();
        // The ring's centre is (9.5, 9.5) with radius 6.5. The handle starts about 7.07 from that
        // centre, within the 2.5-wide stroke, so the two join without a gap.
        c.moveTo({14.5, 14.5});
        c.lineTo({21, 21});
        c.strokePath();
    });
    add("geo.png", 24, 24, [](Context& c) { pin(c, Rect(5, 1, 14, 22), kGrey); });
    add("retweet.png", 24, 24, [](Context& c) { retweetGlyph(c, Rect(0, 3, 24, 18), kGreen); });
    add("whoretweet.png", 24, 24, [](Context& c) {
        retweetGlyph(c, Rect(0, 0, 18, 14), kGreen);
        person(c, Rect(12, 10, 12, 14), kGrey);
    });
    add("fsqsm.png", 16, 16, [](Context& c) {
        c.setFillColor(Color::rgb8(80, 150, 220));
        c.fillRoundedRect(Rect(0, 0, 16, 16), 3);
        pin(c, Rect(4.5, 2, 7, 12), Color::whiteColor());
    });
    add("isconvo.png", 16, 16, [](Context& c) {
        bubble(c, Rect(0, 1, 11, 9), kGrey);
        c.save();
        c.translate(16, 0);
        c.scale(-1, 1);
        bubble(c, Rect(0, 6, 11, 9), kBlue);
        c.restore();
    });
    add("default_icon.png", 48, 48, [](Context& c) {
        c.setFillColor(Color::rgb8(204, 214, 221));
        c.fillRoundedRect(Rect(0, 0, 48, 48), 6);
        c.clipToRect(Rect(0, 0, 48, 48));
        person(c, Rect(6, 8, 36, 40), Color::whiteColor());
    });
    add("default_blinds.png", 8, 72, [](Context& c) {
        blinds(c, 8, 72, Color::rgb8(255, 255, 255), Color::rgb8(242, 242, 242), Color::rgb8(208, 208, 208));
    });
    add("reply_blinds.png", 8, 72, [](Context& c) {
        blinds(c, 8, 72, Color::rgb8(238, 248, 255), Color::rgb8(222, 238, 252), Color::rgb8(196, 214, 232));
    });
    add("post_blinds.png", 8, 72, [](Context& c) {
        blinds(c, 8, 72, Color::rgb8(246, 248, 250), Color::rgb8(232, 236, 241), Color::rgb8(205, 210, 216));
    });
    add("default_blinds_carbon.png", 8, 72, [](Context& c) {
        blinds(c, 8, 72, Color::rgb8(46, 46, 46), Color::rgb8(37, 37, 37), Color::rgb8(20, 20, 20));
        // A faint diagonal weave.
        c.setStrokeColor(Color::gray(1, 0.04));
        c.setLineWidth(1);
        // Each line drops 8 over the strip's width of 8. One that starts at y 0 leaves the right
        // edge at 8, where another starts on the left, so the weave continues when strips stand
        // side by side. Starting at -8 covers the top corner.
        for (int y = -8; y < 72; y += 4) {
            c.beginPath();
            c.moveTo({0, static_cast<double>(y)});
            c.lineTo({8, static_cast<double>(y + 8)});
            c.strokePath();
        }
    });
    // The default avatar, a template the icon repository tints dark grey.
    a.push_back(Artwork{"1577-male.png", "", 48, 48, [](Context& c) { silhouette(c, 48, kTemplate); }});
    add("712-reply.png", 40, 40, [](Context& c) { replyArrow(c, 2); });
    add("715-globe.png", 40, 40, [](Context& c) { globe(c, 2); });
    add("702-share.png", 40, 40, [](Context& c) { shareBox(c, 2); });
    add("727-more.png", 40, 40, [](Context& c) { moreDots(c, 2); });
    // The empty lists' pictures: a clock for the scheduled tweets, a sheet of paper for the drafts,
    // in soft grey so they read on light and dark backgrounds.
    const Color soft = Color::rgb8(150, 160, 170);
    // The colour is captured by value because the closure is called after build() has returned and
    // its locals are gone.
    add("error_schedule.png", 120, 120, [soft](Context& c) {
        c.setStrokeColor(soft);
        c.setLineWidth(7);
        c.strokeEllipse(Rect(12, 12, 96, 96));
        c.setLineWidth(6);
        c.beginPath();
        c.moveTo({60, 60});
        c.lineTo({60, 30});
        c.strokePath();
        c.beginPath();
        c.moveTo({60, 60});
        c.lineTo({82, 72});
        c.strokePath();
        c.setFillColor(soft);
        c.fillEllipse(Rect(54, 54, 12, 12));
    });
    add("error_drafts.png", 120, 120, [soft](Context& c) {
        c.setStrokeColor(soft);
        c.setLineWidth(6);
        c.beginPath();
        c.moveTo({28, 10});
        c.lineTo({72, 10});
        c.lineTo({94, 32});
        c.lineTo({94, 110});
        c.lineTo({28, 110});
        c.closePath();
        c.strokePath();
        c.beginPath();
        // The fold joins both ends of the slanted edge, (72, 10) and (94, 32), through (72, 32).
        c.moveTo({72, 10});
        c.lineTo({72, 32});
        c.lineTo({94, 32});
        c.strokePath();
        c.setLineWidth(5);
        for (double y : {52.0, 70.0, 88.0}) {
            c.beginPath();
            c.moveTo({42, y});
            // The last of the three lines stops at 66 instead of 80, like the end of a paragraph.
            // The exact comparison holds because y is the same literal with no arithmetic in
            // between.
            c.lineTo({y == 88.0 ? 66.0 : 80.0, y});
            c.strokePath();
        }
    });
    return a;
}

}  // namespace

const std::vector<Artwork>& artworks() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference and to pointers into the list.
    static const std::vector<Artwork> all = build();
    return all;
}

}  // namespace corvana::testing
