#include "tools/artwork/Artwork.h"

#include <cmath>
#include <optional>

#include "kit/components/ImageTinting.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/Gradient.h"
#include "tools/artwork/Paths.h"

namespace corvana::artwork {

namespace {

using kit::Color;
using kit::Context;
using kit::Point;
using kit::Rect;

constexpr double kLine = kSectionLine;

void stroke(Context& c, double width = kLine) {
    c.setStrokeColor(kInk);
    c.setLineWidth(width);
    c.strokePath();
}

void line(Context& c, Point a, Point b, double width = kLine) {
    c.beginPath();
    c.moveTo(a);
    c.lineTo(b);
    stroke(c, width);
}

void home(Context& c) {
    // A bird house: a box under a pitched roof, a round door and a perch.
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeRect(Rect(7.5, 13.5, 15, 13));
    polyline(c, {{3, 15}, {15, 4}, {27, 15}});
    stroke(c, 2.6);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(12, 15, 6, 6));
    line(c, {12, 23.5}, {18, 23.5}, 1.8);
}

void at(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeEllipse(Rect(10.5, 10.5, 9, 9));
    c.beginPath();
    c.moveTo({19.5, 10});
    c.lineTo({19.5, 16.5});
    c.curveTo({19.5, 20.5}, {26, 20.5}, {26, 15});
    c.addArc({15, 15}, 11, 0, 0.32 * M_PI, true);
    stroke(c);
}

void envelope(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeRoundedRect(Rect(3.5, 7.5, 23, 15), 2);
    polyline(c, {{4.5, 8.5}, {15, 17}, {25.5, 8.5}});
    stroke(c);
}

void search(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(2.4);
    c.strokeEllipse(Rect(4, 4, 15, 15));
    line(c, {17.5, 17.5}, {26, 26}, 3.4);
}

void heart(Context& c) {
    const double x = 3, y = 5.5, w = 24, h = 21;
    c.beginPath();
    c.moveTo({x + w * 0.5, y + h * 0.95});
    c.curveTo({x + w * 0.18, y + h * 0.72}, {x, y + h * 0.5}, {x, y + h * 0.3});
    c.curveTo({x, y + h * 0.1}, {x + w * 0.15, y}, {x + w * 0.28, y});
    c.curveTo({x + w * 0.4, y}, {x + w * 0.47, y + h * 0.08}, {x + w * 0.5, y + h * 0.17});
    c.curveTo({x + w * 0.53, y + h * 0.08}, {x + w * 0.6, y}, {x + w * 0.72, y});
    c.curveTo({x + w * 0.85, y}, {x + w, y + h * 0.1}, {x + w, y + h * 0.3});
    c.curveTo({x + w, y + h * 0.5}, {x + w * 0.82, y + h * 0.72}, {x + w * 0.5, y + h * 0.95});
    c.closePath();
    stroke(c, 2.4);
}

void list(Context& c) {
    c.setFillColor(kInk);
    for (double y : {8.0, 15.0, 22.0}) {
        c.fillEllipse(Rect(3.5, y - 2, 4, 4));
        line(c, {11, y}, {26.5, y});
    }
}

void person(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeEllipse(Rect(10, 3.5, 10, 11));
    c.beginPath();
    c.moveTo({5, 27});
    c.curveTo({5, 20.5}, {9.5, 17.5}, {15, 17.5});
    c.curveTo({20.5, 17.5}, {25, 20.5}, {25, 27});
    c.closePath();
    stroke(c);
}

void retweet(Context& c) {
    // Two tracks chasing each other round a loop, each ending in an arrowhead.
    c.setFillColor(kInk);
    c.beginPath();
    c.moveTo({7, 10});
    c.lineTo({7, 18.5});
    c.quadCurveTo({7, 22}, {10.5, 22});
    c.lineTo({18, 22});
    stroke(c);
    polygon(c, {{2.5, 11.5}, {11.5, 11.5}, {7, 5}});
    c.fillPath();
    c.beginPath();
    c.moveTo({23, 20});
    c.lineTo({23, 11.5});
    c.quadCurveTo({23, 8}, {19.5, 8});
    c.lineTo({12, 8});
    stroke(c);
    polygon(c, {{18.5, 18.5}, {27.5, 18.5}, {23, 25}});
    c.fillPath();
}

void stack(Context& c) {
    // Three layers seen from above: a filled top sheet over two outlined ones.
    polygon(c, {{15, 4}, {27, 10}, {15, 16}, {3, 10}});
    c.setFillColor(kInk);
    c.fillPath();
    for (double y : {15.5, 21.0}) {
        polyline(c, {{3.5, y}, {15, y + 5.8}, {26.5, y}});
        stroke(c);
    }
}

// The application icon on a 256-unit grid: a speech bubble carrying a small dark bird, on a
// rounded square shaded from sky blue to deep indigo.
void appIcon(Context& c, int size) {
    const double k = size / 256.0;
    c.save();
    c.scale(k, k);
    const Color top = Color::rgb8(64, 140, 230), bottom = Color::rgb8(38, 44, 120);
    const Color bird = Color::rgb8(34, 38, 92);
    c.save();
    c.clipToRoundedRect(Rect(8, 8, 240, 240), 54);
    c.drawLinearGradient(kit::Gradient::between(top, bottom), {0, 8}, {0, 248});
    c.restore();

    c.setFillColor(Color::whiteColor());
    c.fillRoundedRect(Rect(40, 56, 176, 124), 44);
    polygon(c, {{78, 170}, {62, 214}, {122, 176}});
    c.fillPath();

    c.setFillColor(bird);
    // Body, a wing's sweep, head, beak and tail.
    c.beginPath();
    c.moveTo({82, 122});
    c.curveTo({92, 94}, {126, 86}, {150, 94});
    c.curveTo({160, 110}, {150, 138}, {118, 146});
    c.curveTo({104, 149}, {90, 140}, {82, 122});
    c.closePath();
    c.fillPath();
    c.fillEllipse(Rect(138, 74, 38, 38));
    polygon(c, {{172, 84}, {198, 94}, {172, 102}});
    c.fillPath();
    polygon(c, {{90, 126}, {58, 142}, {66, 124}, {88, 116}});
    c.fillPath();
    c.setFillColor(Color::whiteColor());
    c.fillEllipse(Rect(158, 84, 8, 8));
    c.restore();
}

// The avatar shown while ninja mode hides the account: a masked head with the eye slit open and the
// mask's knot trailing off to one side, in full colour at 64 px (shown at 32 pt).
void ninja(Context& c) {
    const Color mask = Color::fromRGB(0x2b2f36);
    c.setFillColor(Color::fromRGB(0x3d434c));
    c.fillEllipse(Rect(0, 0, 64, 64));
    c.setFillColor(mask);
    c.fillEllipse(Rect(8, 6, 48, 52));
    // The knot's two tails.
    polygon(c, {{50, 24}, {63, 16}, {60, 26}});
    c.moveTo({50, 28});
    c.lineTo({62, 36});
    c.lineTo({52, 34});
    c.closePath();
    c.fillPath();
    // The slit, and the eyes in it.
    c.setFillColor(Color::fromRGB(0xe8b48c));
    c.fillRoundedRect(Rect(13, 24, 38, 12), 6);
    c.setFillColor(Color::whiteColor());
    c.fillEllipse(Rect(19, 26, 10, 8));
    c.fillEllipse(Rect(35, 26, 10, 8));
    c.setFillColor(mask);
    c.fillEllipse(Rect(22, 27, 5, 6));
    c.fillEllipse(Rect(38, 27, 5, 6));
}

// Intro page backgrounds: a diagonal wash of two colours with soft light circles; drawn small, the
// pages scale them to fill.
void introBackground(Context& c, Color from, Color to) {
    c.drawLinearGradient(kit::Gradient::between(from, to), {0, 0}, {256, 384});
    c.setFillColor(Color::rgb(1, 1, 1, 0.06));
    c.fillEllipse(Rect(-60, 40, 220, 220));
    c.fillEllipse(Rect(150, 230, 180, 180));
    c.setFillColor(Color::rgb(1, 1, 1, 0.04));
    c.fillEllipse(Rect(120, -40, 140, 140));
}

// Intro page title icons, white on clear, 96 points.
void introIcon(Context& c, int which) {
    const Color ink = Color::whiteColor();
    c.setStrokeColor(ink);
    c.setFillColor(ink);
    c.setLineWidth(5);
    c.strokeEllipse(Rect(4, 4, 88, 88));
    switch (which) {
        case 1:  // a key: signing in
            c.strokeEllipse(Rect(22, 34, 26, 26));
            c.beginPath();
            c.moveTo({48, 47});
            c.lineTo({76, 47});
            c.moveTo({68, 47});
            c.lineTo({68, 58});
            c.moveTo({60, 47});
            c.lineTo({60, 56});
            c.strokePath();
            break;
        case 2:  // a bell: notifications
            c.beginPath();
            c.moveTo({28, 64});
            c.lineTo({68, 64});
            c.curveTo({60, 56}, {62, 44}, {62, 40});
            c.curveTo({62, 24}, {34, 24}, {34, 40});
            c.curveTo({34, 44}, {36, 56}, {28, 64});
            c.closePath();
            c.fillPath();
            c.fillEllipse(Rect(42, 66, 12, 10));
            break;
        case 3:  // a person with a plus: follow
            c.fillEllipse(Rect(28, 22, 24, 24));
            c.fillRoundedRect(Rect(20, 50, 40, 24), 10);
            c.fillRect(Rect(64, 36, 16, 5));
            c.fillRect(Rect(69.5, 30.5, 5, 16));
            break;
        default:  // a check mark: all set
            c.setLineWidth(8);
            polyline(c, {{28, 50}, {42, 64}, {70, 34}});
            c.strokePath();
            break;
    }
}

// The footer button that loads older tweets. It lies over the list's own ground in every theme, so it
// is drawn in translucent grey that reads on light and dark alike: a faint band between hairlines,
// with a downward chevron in the middle. The button stretches it to the list's width, so everything
// but the chevron runs the whole width and the chevron is narrow enough to survive the stretch.
constexpr int kMoreWidth = 940, kMoreHeight = 55;

void moreButton(Context& c, bool pushed) {
    const double w = kMoreWidth, h = kMoreHeight;
    c.drawLinearGradient(kit::Gradient::between(Color::gray(0.5, pushed ? 0.22 : 0.06), Color::gray(0.5, pushed ? 0.30 : 0.14)),
                         {0, 0}, {0, h});
    c.fillRect(Rect(0, 0, w, 1), Color::gray(0.5, 0.35));
    c.fillRect(Rect(0, h - 1, w, 1), Color::gray(0.5, 0.35));
    c.setStrokeColor(Color::gray(0.5, pushed ? 1.0 : 0.85));
    c.setLineWidth(3);
    polyline(c, {{w / 2 - 11, h / 2 - 5}, {w / 2, h / 2 + 6}, {w / 2 + 11, h / 2 - 5}});
    c.strokePath();
}

// ---- Toolbar, menu and badge icons ----
//
// Glyphs are drawn on a 28-unit square and scaled to their file's size. Templates again: the
// composer, the settings list and the bars tint them; a few that screens show as they are get a
// grey or a colour that reads on light and dark grounds alike (said where they are listed).

using Glyph = void (*)(Context&, double weight);

void strokeWith(Context& c, double weight, Color ink = kInk) {
    c.setStrokeColor(ink);
    c.setLineWidth(weight);
    c.strokePath();
}

void atSignGlyph(Context& c, double w) {
    c.strokeEllipse(Rect(9.5, 9.5, 9, 9));
    c.beginPath();
    c.moveTo({18.5, 9});
    c.lineTo({18.5, 15.5});
    c.curveTo({18.5, 19.5}, {24.5, 19.5}, {24.5, 14});
    c.addArc({14, 14}, 10.5, 0, 0.32 * M_PI, true);
    strokeWith(c, w);
}

void hashGlyph(Context& c, double w) {
    c.beginPath();
    c.moveTo({11.5, 4});
    c.lineTo({9, 24});
    c.moveTo({19, 4});
    c.lineTo({16.5, 24});
    c.moveTo({5, 10.5});
    c.lineTo({24, 10.5});
    c.moveTo({4, 17.5});
    c.lineTo({23, 17.5});
    strokeWith(c, w);
}

void photosGlyph(Context& c, double w) {
    // A print behind a framed landscape: hills and a sun.
    polyline(c, {{7, 5.5}, {24.5, 5.5}, {24.5, 19}});
    strokeWith(c, w);
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeRoundedRect(Rect(3.5, 9.5, 17, 14), 1.5);
    polyline(c, {{4.5, 21.5}, {10, 15.5}, {13.5, 19}, {15.5, 17}, {19.5, 21.5}});
    strokeWith(c, w * 0.8);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(14.5, 11.5, 3.5, 3.5));
}

void gifGlyph(Context& c, double w) {
    // The letters G, I and F in strokes, inside a rounded frame.
    c.setStrokeColor(kInk);
    c.setLineWidth(w * 0.8);
    c.strokeRoundedRect(Rect(2.5, 6.5, 23, 15), 3);
    c.beginPath();
    c.addArc({9, 14}, 4, -0.25 * M_PI, 0.05 * M_PI, true);
    c.lineTo({13, 14.2});
    c.lineTo({10, 14.2});
    strokeWith(c, w * 0.8);
    line(c, {15.5, 10}, {15.5, 18}, w * 0.8);
    polyline(c, {{23, 10}, {18.5, 10}, {18.5, 18}});
    strokeWith(c, w * 0.8);
    line(c, {18.5, 14}, {22, 14}, w * 0.8);
}

void locationArrowGlyph(Context& c, double w) {
    polygon(c, {{24, 4}, {4, 12.5}, {14, 14}, {15.5, 24}});
    strokeWith(c, w);
}

// The pressed-in looks of the older set's location and photo tools, for while a location or media
// is attached: the arrow filled, the framed picture solid with its hills and sun cut out of it.
void locationArrowFilledGlyph(Context& c, double w) {
    polygon(c, {{24, 4}, {4, 12.5}, {14, 14}, {15.5, 24}});
    c.setFillColor(kInk);
    c.fillPath();
    locationArrowGlyph(c, w);
}

void photosFilledGlyph(Context& c, double w) {
    polyline(c, {{7, 5.5}, {24.5, 5.5}, {24.5, 19}});
    strokeWith(c, w);
    c.setFillColor(kInk);
    c.fillRoundedRect(Rect(2.75, 8.75, 18.5, 15.5), 2);
    c.save();
    polygon(c, {{5.5, 22}, {10, 16.5}, {13.5, 20}, {15.5, 18}, {19, 22}});
    c.clipToPath();
    c.clearRect(Rect(0, 0, 28, 28));
    c.restore();
    c.save();
    c.beginPath();
    c.addArc({16.25, 13.25}, 1.9, 0, 2 * M_PI, false);
    c.clipToPath();
    c.clearRect(Rect(0, 0, 28, 28));
    c.restore();
}

void usersGlyph(Context& c, double w) {
    // Two people, the one behind a little higher.
    c.setStrokeColor(kInk);
    c.setLineWidth(w * 0.85);
    c.strokeEllipse(Rect(14.5, 4, 7, 7.5));
    c.beginPath();
    c.moveTo({17, 14});
    c.curveTo({19, 13.2}, {25.5, 13.2}, {25.5, 20});
    strokeWith(c, w * 0.85);
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeEllipse(Rect(6, 7.5, 8, 8.5));
    c.beginPath();
    c.moveTo({2.5, 24.5});
    c.curveTo({2.5, 19.5}, {5.5, 17.5}, {10, 17.5});
    c.curveTo({14.5, 17.5}, {17.5, 19.5}, {17.5, 24.5});
    c.closePath();
    strokeWith(c, w);
}

void linkGlyph(Context& c, double w) {
    // Two links of a chain, turned on the diagonal.
    c.save();
    c.translate(14, 14);
    c.rotate(-M_PI / 4);
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeRoundedRect(Rect(-12, -4, 13, 8), 4);
    c.strokeRoundedRect(Rect(-1, -4, 13, 8), 4);
    c.restore();
}

void trashGlyph(Context& c, double w) {
    c.beginPath();
    c.moveTo({4, 7.5});
    c.lineTo({24, 7.5});
    c.moveTo({11, 7.5});
    c.lineTo({11, 4.5});
    c.lineTo({17, 4.5});
    c.lineTo({17, 7.5});
    strokeWith(c, w);
    polyline(c, {{6.5, 8}, {8, 24.5}, {20, 24.5}, {21.5, 8}});
    strokeWith(c, w);
    for (double x : {11.2, 14.0, 16.8}) line(c, {x, 11.5}, {x, 21}, w * 0.6);
}

void documentsGlyph(Context& c, double w) {
    // A page with a turned corner over another page.
    polyline(c, {{9, 5}, {9, 3.5}, {22.5, 3.5}, {22.5, 20}, {21, 20}});
    strokeWith(c, w * 0.8);
    polygon(c, {{5.5, 7.5}, {13, 7.5}, {18.5, 13}, {18.5, 24.5}, {5.5, 24.5}});
    strokeWith(c, w);
    polyline(c, {{13, 7.5}, {13, 13}, {18.5, 13}});
    strokeWith(c, w * 0.7);
    for (double y : {17.0, 20.5}) line(c, {8.5, y}, {15.5, y}, w * 0.6);
}

void tagGlyph(Context& c, double w) {
    polygon(c, {{4, 4}, {14, 4}, {25, 15}, {15, 25}, {4, 14}});
    strokeWith(c, w);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(7.5, 7.5, 4, 4));
}

void musicPlaylistGlyph(Context& c, double w) {
    // Lines of a list with a note beside the last.
    for (double y : {6.0, 11.0}) line(c, {3.5, y}, {20, y}, w);
    line(c, {3.5, 16}, {13, 16}, w);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(14, 19.5, 6.5, 5));
    line(c, {20, 22}, {20, 11}, w * 0.9);
    polyline(c, {{20, 11}, {24.5, 13}});
    strokeWith(c, w * 0.9);
}

void clockGlyph(Context& c, double w) {
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeEllipse(Rect(3.5, 3.5, 21, 21));
    polyline(c, {{14, 7.5}, {14, 14}, {19, 17}});
    strokeWith(c, w);
}

void soundGlyph(Context& c, double w) {
    // A speaker with two waves.
    polygon(c, {{3.5, 10.5}, {8, 10.5}, {14, 5}, {14, 23}, {8, 17.5}, {3.5, 17.5}});
    strokeWith(c, w);
    for (double r : {5.0, 9.0}) {
        c.beginPath();
        c.addArc({14, 14}, r, -0.3 * M_PI, 0.3 * M_PI, false);
        strokeWith(c, w * 0.85);
    }
}

void chatBubblesGlyph(Context& c, double w) {
    // Two speech bubbles, the second answering the first.
    c.beginPath();
    c.moveTo({7, 18});
    c.lineTo({4, 22});
    c.lineTo({10.5, 18});
    c.lineTo({15, 18});
    c.quadCurveTo({18, 18}, {18, 15});
    c.lineTo({18, 7});
    c.quadCurveTo({18, 4}, {15, 4});
    c.lineTo({6, 4});
    c.quadCurveTo({3, 4}, {3, 7});
    c.lineTo({3, 15});
    c.quadCurveTo({3, 18}, {6, 18});
    c.closePath();
    strokeWith(c, w);
    c.beginPath();
    c.moveTo({20.5, 9});
    c.lineTo({22, 9});
    c.quadCurveTo({25, 9}, {25, 12});
    c.lineTo({25, 19});
    c.quadCurveTo({25, 22}, {22, 22});
    c.lineTo({24, 25.5});
    c.lineTo({18, 22});
    c.lineTo({14, 22});
    c.quadCurveTo({11.5, 22}, {11, 20.5});
    strokeWith(c, w * 0.85);
}

void albumGlyph(Context& c, double w) {
    // A record in its sleeve.
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeRect(Rect(3.5, 5.5, 17, 17));
    c.beginPath();
    c.addArc({14, 14}, 8.5, -0.42 * M_PI, 0.42 * M_PI, false);
    strokeWith(c, w);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(9.5, 11.5, 5, 5));
}

void facebookGlyph(Context& c, double w) {
    // A lower-case f in a rounded square.
    c.setStrokeColor(kInk);
    c.setLineWidth(w * 0.8);
    c.strokeRoundedRect(Rect(3.5, 3.5, 21, 21), 4);
    c.beginPath();
    c.moveTo({15.5, 24.5});
    c.lineTo({15.5, 11});
    c.quadCurveTo({15.5, 8}, {18.5, 8});
    c.lineTo({20.5, 8});
    c.moveTo({11.5, 14});
    c.lineTo({20, 14});
    strokeWith(c, w);
}

void shareGlyph(Context& c, double w) {
    // An arrow rising out of an open box.
    polyline(c, {{10, 11}, {6, 11}, {6, 25}, {22, 25}, {22, 11}, {18, 11}});
    strokeWith(c, w);
    line(c, {14, 17}, {14, 3.5}, w);
    polyline(c, {{9.5, 8}, {14, 3.5}, {18.5, 8}});
    strokeWith(c, w);
}

void refreshGlyph(Context& c, double w) {
    // A circular arrow, open at the top right where its head points on.
    c.beginPath();
    c.addArc({14, 14.5}, 8.5, -0.3 * M_PI, 1.5 * M_PI, false);
    strokeWith(c, w);
    c.setFillColor(kInk);
    polygon(c, {{13, 1.5}, {19.5, 6}, {13, 10}});
    c.fillPath();
}

void gearGlyph(Context& c, double w) {
    // A wheel of eight teeth round a hub.
    c.beginPath();
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 4; ++i) {
        const double a = (i - 1.5) * M_PI * 2 / (kTeeth * 4);
        const double r = (i % 4 < 2) ? 11.5 : 8.5;
        const Point p{14 + r * std::cos(a), 14 + r * std::sin(a)};
        if (i == 0) c.moveTo(p);
        else c.lineTo(p);
    }
    c.closePath();
    strokeWith(c, w);
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeEllipse(Rect(10, 10, 8, 8));
}

void plusCircleGlyph(Context& c, double w) {
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeEllipse(Rect(3, 3, 22, 22));
    line(c, {14, 8.5}, {14, 19.5}, w);
    line(c, {8.5, 14}, {19.5, 14}, w);
}

void lockGlyph(Context& c, double w) {
    c.beginPath();
    c.moveTo({9, 12});
    c.lineTo({9, 9});
    c.curveTo({9, 2.5}, {19, 2.5}, {19, 9});
    c.lineTo({19, 12});
    strokeWith(c, w);
    c.setFillColor(kInk);
    c.fillRoundedRect(Rect(5.5, 12, 17, 13), 2);
}

void paletteGlyph(Context& c, double w) {
    // A painter's palette: a round board with a thumb hole and four dabs of paint.
    c.beginPath();
    c.moveTo({14, 3.5});
    c.curveTo({21, 3.5}, {25, 8}, {25, 13});
    c.curveTo({25, 17}, {21, 17}, {19, 17.5});
    c.curveTo({16.5, 18}, {17.5, 21}, {17.5, 22});
    c.curveTo({17.5, 24}, {16, 24.5}, {14, 24.5});
    c.curveTo({7, 24.5}, {3, 19.5}, {3, 14});
    c.curveTo({3, 8}, {8, 3.5}, {14, 3.5});
    c.closePath();
    strokeWith(c, w);
    c.setFillColor(kInk);
    for (Point p : {Point{8.5, 11}, Point{12.5, 7.5}, Point{18, 8.5}, Point{8.5, 17}}) c.fillEllipse(Rect(p.x - 1.7, p.y - 1.7, 3.4, 3.4));
}

void playCircleGlyph(Context& c, double w) {
    c.setStrokeColor(kInk);
    c.setLineWidth(w);
    c.strokeEllipse(Rect(3, 3, 22, 22));
    polygon(c, {{11.5, 9}, {19.5, 14}, {11.5, 19}});
    c.setFillColor(kInk);
    c.fillPath();
}

void moreGlyph(Context& c, double w) {
    // Three dots in a row; the weight sets their size, so the lighter set gets smaller ones.
    c.setFillColor(kInk);
    const double r = 1.4 * w;
    for (double x : {6.5, 14.0, 21.5}) c.fillEllipse(Rect(x - r, 14 - r, 2 * r, 2 * r));
}

void composeGlyph(Context& c, double w) {
    // A pencil writing across the corner of an open page.
    polyline(c, {{13, 5.5}, {5.5, 5.5}, {5.5, 22.5}, {22.5, 22.5}, {22.5, 15}});
    strokeWith(c, w);
    polygon(c, {{21, 3.5}, {24.5, 7}, {14, 17.5}, {9.5, 18.5}, {10.5, 14}});
    strokeWith(c, w);
    line(c, {18.5, 6}, {22, 9.5}, w * 0.8);
}

void checkmarkGlyph(Context& c, double w) {
    polyline(c, {{4.5, 14.5}, {11, 21}, {23.5, 7}});
    strokeWith(c, w * 1.3);
}

void lightningBoltGlyph(Context& c, double w) {
    polygon(c, {{16.5, 2.5}, {6, 16}, {13, 16}, {11, 25.5}, {22, 11.5}, {15, 11.5}});
    strokeWith(c, w);
}

void lineChartGlyph(Context& c, double w) {
    // Axes with a line rising and falling across them.
    polyline(c, {{3.5, 3.5}, {3.5, 24.5}, {25, 24.5}});
    strokeWith(c, w);
    polyline(c, {{7, 19}, {12, 12}, {16, 16}, {23.5, 6.5}});
    strokeWith(c, w);
    c.setFillColor(kInk);
    for (Point p : {Point{12, 12}, Point{16, 16}}) c.fillEllipse(Rect(p.x - 1.8, p.y - 1.8, 3.6, 3.6));
}

// The map's pin: a drop standing on its point.
void pinPath(Context& c) {
    c.beginPath();
    c.moveTo({17.5, 20});
    c.curveTo({14, 14.5}, {12, 11.5}, {12, 8.5});
    c.curveTo({12, 5}, {14.5, 2.5}, {17.5, 2.5});
    c.curveTo({20.5, 2.5}, {23, 5}, {23, 8.5});
    c.curveTo({23, 11.5}, {21, 14.5}, {17.5, 20});
    c.closePath();
}

void mapLocationGlyph(Context& c, double w) {
    // A folded map with a pin standing on it.
    polygon(c, {{2.5, 14}, {9, 11.5}, {15.5, 14}, {25.5, 11}, {25.5, 24.5}, {15.5, 27}, {9, 24.5}, {2.5, 27}});
    strokeWith(c, w * 0.8);
    line(c, {9, 11.5}, {9, 24.5}, w * 0.6);
    line(c, {15.5, 14}, {15.5, 27}, w * 0.6);
    pinPath(c);
    c.save();
    c.clipToPath();
    c.clearRect(Rect(0, 0, 28, 28));
    c.restore();
    pinPath(c);
    strokeWith(c, w);
    c.setFillColor(kInk);
    c.fillEllipse(Rect(15.5, 6.5, 4, 4));
}

// The detail's previous and next: a chevron up (towards the newer rows above) and one down.
void chevronUpGlyph(Context& c, double w) {
    polyline(c, {{5, 18.5}, {14, 9.5}, {23, 18.5}});
    strokeWith(c, w);
}

void chevronDownGlyph(Context& c, double w) {
    polyline(c, {{5, 9.5}, {14, 18.5}, {23, 9.5}});
    strokeWith(c, w);
}

// A glyph drawn on a canvas of `size` units, its stroke weight given on the 28-unit grid. Without a
// colour it is a template (black); with one, the template's shape is filled with that colour.
Drawing glyphDrawing(std::string path, int size, Glyph glyph, double weight, std::optional<Color> colour = {}) {
    return {std::move(path), size, size, [size, glyph, weight, colour](Context& c) {
                auto draw = [&](Context& into) {
                    into.save();
                    into.scale(size / 28.0, size / 28.0);
                    into.setStrokeColor(kInk);
                    into.setFillColor(kInk);
                    into.setLineWidth(weight);
                    glyph(into, weight);
                    into.restore();
                };
                if (!colour) {
                    draw(c);
                    return;
                }
                kit::CairoContext shape(size, size);
                draw(shape);
                c.drawImage(kit::tintedImage(shape.makeImage(), *colour), Rect(0, 0, size, size));
            }};
}

// The three toast marks: a white ring round a white check, exclamation mark or letter i, over
// whatever colour the toast has.
void toastMark(Context& c, char which) {
    const Color white = Color::whiteColor();
    c.setStrokeColor(white);
    c.setFillColor(white);
    c.setLineWidth(2.5);
    c.strokeEllipse(Rect(2.5, 2.5, 27, 27));
    if (which == 's') {
        c.setLineWidth(3.2);
        polyline(c, {{9.5, 16.5}, {14, 21}, {22.5, 11.5}});
        c.strokePath();
    } else if (which == 'e') {
        c.fillRoundedRect(Rect(14.4, 8, 3.2, 11), 1.6);
        c.fillEllipse(Rect(14.1, 21, 3.8, 3.8));
    } else {
        c.fillEllipse(Rect(14.1, 7.5, 3.8, 3.8));
        c.fillRoundedRect(Rect(14.4, 13.5, 3.2, 11), 1.6);
    }
}

// Mute filter kinds, shown in their rows as they are: a white sign on a rounded square of the kind's
// colour (a person for a user, lines of text for a word, a window of apps for a source).
void filterBadge(Context& c, char kind) {
    const Color ground = kind == 'u' ? Color::rgb8(29, 161, 242) : kind == 'w' ? Color::rgb8(245, 140, 35)
                                                                              : Color::rgb8(120, 90, 200);
    c.setFillColor(ground);
    c.fillRoundedRect(Rect(1, 1, 30, 30), 7);
    const Color white = Color::whiteColor();
    c.setFillColor(white);
    c.setStrokeColor(white);
    if (kind == 'u') {
        c.fillEllipse(Rect(11.5, 6, 9, 9.5));
        c.beginPath();
        c.moveTo({7, 26});
        c.curveTo({7, 20}, {11, 17}, {16, 17});
        c.curveTo({21, 17}, {25, 20}, {25, 26});
        c.closePath();
        c.fillPath();
    } else if (kind == 'w') {
        // A large T beside short lines of text.
        c.fillRect(Rect(6, 7, 10, 3));
        c.fillRect(Rect(9.5, 7, 3, 15));
        c.fillRect(Rect(18, 10, 8, 2.4));
        c.fillRect(Rect(18, 15, 8, 2.4));
        c.fillRect(Rect(6, 22.5, 20, 2.4));
    } else {
        c.setLineWidth(2);
        c.strokeRoundedRect(Rect(6, 6, 20, 20), 3);
        for (double x : {9.5, 17.5})
            for (double y : {9.5, 17.5}) c.fillRoundedRect(Rect(x, y, 5, 5), 1.2);
    }
}

// The browsers' bar icons on the 44-unit square their buttons give them: a chevron back, a chevron
// forward, and a box with an arrow leaving it (open outside).
void browserIcon(Context& c, int which) {
    c.setStrokeColor(kInk);
    c.setLineWidth(3);
    c.beginPath();
    if (which == 1) {
        polyline(c, {{26, 12}, {16, 22}, {26, 32}});
    } else if (which == 3) {
        polyline(c, {{18, 12}, {28, 22}, {18, 32}});
    } else {
        polyline(c, {{20, 14}, {12, 14}, {12, 32}, {30, 32}, {30, 24}});
        c.strokePath();
        c.beginPath();
        c.moveTo({22, 22});
        c.lineTo({32, 12});
        c.moveTo({25, 12});
        c.lineTo({32, 12});
        c.lineTo({32, 19});
    }
    c.strokePath();
}

// The gap row's refresh sign, 24 x 26, dark grey (the row tints it white on dark themes).
void gapRefresh(Context& c) {
    const Color grey = Color::gray(0.3);
    c.setStrokeColor(grey);
    c.setLineWidth(3);
    c.beginPath();
    c.addArc({12, 14}, 8, -0.35 * M_PI, 1.45 * M_PI, false);
    c.strokePath();
    c.setFillColor(grey);
    polygon(c, {{11, 1.5}, {18.5, 6}, {11, 10.5}});
    c.fillPath();
}

// The contact strip's refresh button, 16 x 19: two arrows chasing round, in a grey that shows on the
// strip's light and dark grounds.
void syncSmall(Context& c) {
    const Color grey = Color::gray(0.5);
    c.setStrokeColor(grey);
    c.setFillColor(grey);
    c.setLineWidth(1.8);
    c.beginPath();
    c.addArc({8, 9.5}, 5.5, 1.1 * M_PI, 1.9 * M_PI, false);
    c.strokePath();
    polygon(c, {{15, 5}, {14.5, 10.5}, {10, 7.5}});
    c.fillPath();
    c.beginPath();
    c.addArc({8, 9.5}, 5.5, 0.1 * M_PI, 0.9 * M_PI, false);
    c.strokePath();
    polygon(c, {{1, 14}, {1.5, 8.5}, {6, 11.5}});
    c.fillPath();
}

// The black bar behind an error message, 480 x 42: a soft sheen from the top, a hairline below.
void errorBar(Context& c) {
    c.drawLinearGradient(kit::Gradient::between(Color::gray(0.22), Color::gray(0.02)), {0, 0}, {0, 42});
    c.fillRect(Rect(0, 0, 480, 1), Color::gray(1, 0.18));
    c.fillRect(Rect(0, 41, 480, 1), Color::gray(0, 0.8));
}

// The shade a screen sliding in casts over the one it covers: clear at the left, darkest at the right
// edge, where the moving screen begins. Tall and narrow, so that filled into the covered screen's
// bounds it keeps its run across their width.
void pushShadow(Context& c) {
    c.drawLinearGradient(kit::Gradient::between(Color::gray(0, 0), Color::gray(0, 0.35)), {0, 0}, {16, 0});
}

// The cells' marker: a red ribbon hanging from a row's top right corner, notched at its foot. Shown
// as it is on every theme.
void tagMarker(Context& c) {
    polygon(c, {{2, 0}, {13, 0}, {13, 19}, {7.5, 14}, {2, 19}});
    c.setFillColor(Color::rgb8(230, 72, 60));
    c.fillPath();
    c.fillRect(Rect(2, 0, 11, 1.5), Color::rgb8(180, 45, 38));
}

void addIconDrawings(std::vector<Drawing>& d) {
    auto add = [&](const std::string& name, int size, Glyph glyph, double weight, std::optional<Color> colour = {}) {
        d.push_back(glyphDrawing("images/" + name + ".png", size, glyph, weight, colour));
    };
    // The composer's toolbar, tinted there; the settings list of toolbar tools shows the same ones.
    const std::pair<const char*, Glyph> toolbar[] = {
        {"1531-location-arrow", locationArrowGlyph}, {"1513-photos", photosGlyph},
        {"1587-users", usersGlyph},                  {"1651-link", linkGlyph},
        {"1049-at-sign-toolbar", atSignGlyph},       {"1049-hash-sign-toolbar", hashGlyph},
        {"1616-documents", documentsGlyph},          {"1519-trash", trashGlyph},
        {"1555-tag", tagGlyph},                      {"1649-music-playlist", musicPlaylistGlyph},
        {"1536-clock", clockGlyph},                  {"1581-sound-2", soundGlyph},
        {"1650-chat-bubbles", chatBubblesGlyph},     {"999-gif", gifGlyph},
        {"485-facebook", facebookGlyph},
    };
    for (const auto& [name, glyph] : toolbar) add(name, 28, glyph, 2);
    // The older systems' set of the same tools: lighter strokes.
    const std::pair<const char*, Glyph> older[] = {
        {"723-location-arrow-toolbar", locationArrowGlyph}, {"926-photos-toolbar", photosGlyph},
        {"779-users-toolbar", usersGlyph},                  {"843-link-toolbar", linkGlyph},
        {"808-documents-toolbar", documentsGlyph},          {"711-trash-toolbar", trashGlyph},
        {"909-tags-toolbar", tagGlyph},                     {"1042-album-toolbar", albumGlyph},
        {"728-clock-toolbar", clockGlyph},                  {"773-sound-2-toolbar", soundGlyph},
        {"842-chat-bubbles", chatBubblesGlyph},             {"727-more-toolbar", moreGlyph},
        {"723-location-arrow-toolbar-selected", locationArrowFilledGlyph},
        {"926-photos-toolbar-selected", photosFilledGlyph},
    };
    for (const auto& [name, glyph] : older) add(name, 28, glyph, 1.5);
    // The profile's button bar on older systems, beside its other 40-unit icons; tinted there. Its
    // envelope is the older section icon of the Messages section.
    add("744-locked", 40, lockGlyph, 1.6);
    add("837-palette", 40, paletteGlyph, 1.6);
    // Bar buttons that show their picture as it is: the bars' blue, which reads on light and dark bars.
    const Color barBlue = Color::rgb8(0, 122, 255);
    add("1510-share", 28, shareGlyph, 2, barBlue);
    add("1521-refresh-1", 28, refreshGlyph, 2, barBlue);
    // The timelines' compose button and the unread list's mark-read button.
    add("1512-compose", 28, composeGlyph, 2, barBlue);
    add("1040-checkmark-toolbar", 28, checkmarkGlyph, 1.5, barBlue);
    // The search menu's rows, dark grey; the rows tint them white on dark themes.
    add("1664-lightning-bolt", 28, lightningBoltGlyph, 2, Color::gray(0.3));
    add("1666-line-chart", 28, lineChartGlyph, 2, Color::gray(0.3));
    add("1597-map-location", 28, mapLocationGlyph, 2, Color::gray(0.3));
    d.push_back({"images/tag_marker.png", 15, 19, tagMarker});
    // The detail's previous-and-next control on the bar, in the bars' blue.
    add("nav_previous", 22, chevronUpGlyph, 2.8, barBlue);
    add("nav_next", 22, chevronDownGlyph, 2.8, barBlue);
    // The accounts drawer's two rows, tinted white there.
    d.push_back(glyphDrawing("images/1554-plus-circle.png", 30, plusCircleGlyph, 2));
    d.push_back(glyphDrawing("images/1548-gear.png", 30, gearGlyph, 2));
    // Shown as they are on the composer's light or dark strips and in a list: mid grey.
    add("746-plus-circle", 40, plusCircleGlyph, 1.6, Color::gray(0.5));
    // The play sign over video previews, tinted white there.
    add("ic_play_circle_outline_black_48dp", 48, playCircleGlyph, 1.8);
    d.push_back({"images/sync_small.png", 16, 19, syncSmall});
    d.push_back({"images/01-refresh.png", 24, 26, gapRefresh});
    for (int which : {1, 3, 5})
        d.push_back({"images/browser_icons_0" + std::to_string(which) + ".png", 44, 44, [which](Context& c) { browserIcon(c, which); }});
    const std::pair<const char*, char> toasts[] = {{"toast-success.png", 's'}, {"toast-error.png", 'e'}, {"toast-info.png", 'i'}};
    for (const auto& [name, which] : toasts)
        d.push_back({std::string("images/") + name, 32, 32, [which](Context& c) { toastMark(c, which); }});
    const std::pair<const char*, char> filters[] = {{"filter_user.png", 'u'}, {"filter_word.png", 'w'}, {"filter_source.png", 's'}};
    for (const auto& [name, kind] : filters)
        d.push_back({std::string("images/") + name, 32, 32, [kind](Context& c) { filterBadge(c, kind); }});
    d.push_back({"images/errorbar.png", 480, 42, errorBar});
    d.push_back({"images/sfshadow.png", 16, 256, pushShadow});
    // The application icon as the theme editor's samples show it.
    d.push_back({"images/Icon-114.png", 114, 114, [](Context& c) { appIcon(c, 114); }});
}

std::vector<Drawing> build() {
    std::vector<Drawing> d;
    auto icon = [&](const char* name, std::function<void(Context&)> draw) {
        d.push_back({std::string("images/") + name + ".png", 30, 30, std::move(draw)});
    };
    icon("1609-bird-house", home);
    icon("287-at", at);
    icon("1538-envelope", envelope);
    icon("1516-search", search);
    icon("1556-heart", heart);
    icon("1537-top-list", list);
    // The section icon; the avatar placeholder of the same name lives at the resources' top level.
    icon("1577-male", person);
    icon("288-retweet", retweet);
    icon("1640-stack-1", stack);
    addOlderSectionDrawings(d);
    d.push_back({"images/ninja.png", 64, 64, ninja});
    d.push_back({"images/more_button_subtle_normal.png", kMoreWidth, kMoreHeight, [](Context& c) { moreButton(c, false); }});
    d.push_back({"images/more_button_subtle_pushed.png", kMoreWidth, kMoreHeight, [](Context& c) { moreButton(c, true); }});
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> backgrounds[] = {
        {"bg1", {0x1da1f2, 0x0b3d63}}, {"bg2", {0x17bf63, 0x0a4a3a}}, {"bg3", {0x794bc4, 0x26184a}},
        {"bg4", {0xf45d22, 0x5a1f14}}};
    for (const auto& [name, colours] : backgrounds) {
        const auto [from, to] = colours;
        d.push_back({std::string("images/") + name + ".png", 256, 384, [from, to](Context& c) {
                         introBackground(c, Color::fromRGB(from), Color::fromRGB(to));
                     }});
    }
    for (int which : {1, 2, 3, 5}) {
        d.push_back({"images/wizard" + std::to_string(which) + ".png", 96, 96, [which](Context& c) { introIcon(c, which); }});
    }
    for (int size : {48, 128, 256}) {
        const std::string folder = "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
        d.push_back({folder + "com.brenmoor.Corvana.png", size, size, [size](Context& c) { appIcon(c, size); }});
    }
    addPatternAndMapDrawings(d);
    addIconDrawings(d);
    return d;
}

}  // namespace

const std::vector<Drawing>& drawings() {
    static const std::vector<Drawing> all = build();
    return all;
}

}  // namespace corvana::artwork
