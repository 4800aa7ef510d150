#include "tools/artwork/Artwork.h"

#include <cmath>

#include "kit/graphics/Gradient.h"
#include "tools/artwork/Paths.h"

namespace corvana::artwork {

namespace {

using kit::Color;
using kit::Context;
using kit::Point;
using kit::Rect;

// Templates are drawn in black; whoever shows them decides the colour.
const Color kInk = Color::blackColor();
constexpr double kLine = 2.2;  // stroke of the 30-pt section icons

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
    return d;
}

}  // namespace

const std::vector<Drawing>& drawings() {
    static const std::vector<Drawing> all = build();
    return all;
}

}  // namespace corvana::artwork
