// The section icons of the older systems' bars: each section has an outline picture for the normal
// state and a solid one for the selected state, both 30 points square like the current set, and
// templates too: the bars keep only their shape. Some of the outline pictures also serve elsewhere,
// shrunk (the rows' quick buttons and statistics at 15 to 20 points, the detail's and the profile's
// bars, the composer's find-user button), so their lines stay heavy enough to read there.
#include <cmath>

#include "tools/artwork/Artwork.h"
#include "tools/artwork/Paths.h"

namespace corvana::artwork {

namespace {

using kit::Color;
using kit::Context;
using kit::Point;
using kit::Rect;

constexpr double kLine = kSectionLine;
constexpr double kBold = 3.0;  // where a selected picture is a line, it is this heavy

void stroke(Context& c, double width = kLine, Color ink = kInk) {
    c.setStrokeColor(ink);
    c.setLineWidth(width);
    c.strokePath();
}

void line(Context& c, Point a, Point b, double width = kLine, Color ink = kInk) {
    c.beginPath();
    c.moveTo(a);
    c.lineTo(b);
    stroke(c, width, ink);
}

void fill(Context& c) {
    c.setFillColor(kInk);
    c.fillPath();
}

// Makes the current path transparent again: holes and cut lines in the solid pictures.
void cut(Context& c) {
    c.save();
    c.clipToPath();
    c.clearRect(Rect(0, 0, 30, 30));
    c.restore();
}

void circlePath(Context& c, Point centre, double radius) {
    c.beginPath();
    c.addArc(centre, radius, 0, 2 * M_PI, false);
    c.closePath();
}

// A band along the polyline a-b-d, `half` above and below it: a stroke to cut out of a solid shape.
void bandPath(Context& c, Point a, Point b, Point d, double half) {
    polygon(c, {{a.x, a.y - half}, {b.x, b.y - half}, {d.x, d.y - half}, {d.x, d.y + half}, {b.x, b.y + half}, {a.x, a.y + half}});
}

// ---- Home: a bird house with a round door and a perch under it ----

void birdHousePath(Context& c) {
    polygon(c, {{15, 3.5}, {26.5, 13}, {23, 13}, {23, 26}, {7, 26}, {7, 13}, {3.5, 13}});
}

void birdHouse(Context& c) {
    birdHousePath(c);
    stroke(c);
    circlePath(c, {15, 16.5}, 3);
    stroke(c);
    line(c, {12, 22}, {18, 22});
}

void birdHouseSelected(Context& c) {
    birdHousePath(c);
    fill(c);
    circlePath(c, {15, 16.5}, 3.2);
    cut(c);
    c.beginPath();
    c.addRect(Rect(12, 21, 6, 2));
    cut(c);
}

// ---- Mentions: an at sign ----

void atSignPath(Context& c, double inner) {
    c.beginPath();
    c.addArc({15, 15}, inner, 0, 2 * M_PI, false);
    c.closePath();
    c.moveTo({15 + inner, 10.5});
    c.lineTo({15 + inner, 16.5});
    c.curveTo({15 + inner, 21}, {26.5, 21}, {26.5, 15});
    c.addArc({15, 15}, 11.5, 0, 0.3 * M_PI, true);
}

void atSign(Context& c) {
    atSignPath(c, 4.5);
    stroke(c);
}

void atSignSelected(Context& c) {
    // A sign has no inside to fill; heavier still than the other selected lines, so that it reads
    // as selected beside its outline.
    atSignPath(c, 4);
    stroke(c, 3.4);
}

// ---- Messages: an envelope with its flap ----

void envelope(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeRoundedRect(Rect(4, 8, 22, 15), 1.5);
    polyline(c, {{5, 9}, {15, 17}, {25, 9}});
    stroke(c);
}

void envelopeSelected(Context& c) {
    c.setFillColor(kInk);
    c.fillRoundedRect(Rect(3, 7, 24, 17), 2);
    bandPath(c, {2, 8}, {15, 18}, {28, 8}, 1.2);
    cut(c);
}

// ---- Search: a magnifying glass ----

// The composer's find-user button shows this one as it is, on light and dark strips alike, so it is
// mid grey rather than black; the bars read only its shape.
void search(Context& c) {
    const Color grey = Color::gray(0.5);
    circlePath(c, {12, 12}, 7.5);
    stroke(c, kLine, grey);
    line(c, {17.5, 17.5}, {25.5, 25.5}, 3, grey);
}

void searchSelected(Context& c) {
    circlePath(c, {12, 12}, 8.3);
    fill(c);
    line(c, {17, 17}, {25.8, 25.8}, 3.8);
}

// ---- Likes: a heart ----

void heartPath(Context& c) {
    const double x = 3.5, y = 5.5, w = 23, h = 20;
    c.beginPath();
    c.moveTo({x + w * 0.5, y + h});
    c.curveTo({x + w * 0.2, y + h * 0.76}, {x, y + h * 0.52}, {x, y + h * 0.29});
    c.curveTo({x, y + h * 0.1}, {x + w * 0.14, y}, {x + w * 0.27, y});
    c.curveTo({x + w * 0.39, y}, {x + w * 0.46, y + h * 0.08}, {x + w * 0.5, y + h * 0.18});
    c.curveTo({x + w * 0.54, y + h * 0.08}, {x + w * 0.61, y}, {x + w * 0.73, y});
    c.curveTo({x + w * 0.86, y}, {x + w, y + h * 0.1}, {x + w, y + h * 0.29});
    c.curveTo({x + w, y + h * 0.52}, {x + w * 0.8, y + h * 0.76}, {x + w * 0.5, y + h});
    c.closePath();
}

void heart(Context& c) {
    // Heavier than the other outlines: the rows' like button shows it at 20 points, where a thinner
    // curve fades to grey.
    heartPath(c);
    stroke(c, 2.4);
}

void heartSelected(Context& c) {
    heartPath(c);
    fill(c);
}

// ---- Lists: three lines, each after a bullet ----

void topList(Context& c) {
    for (double y : {8.0, 15.0, 22.0}) {
        circlePath(c, {5.5, y}, 2);
        stroke(c, 1.4);
        line(c, {10.5, y}, {26.5, y});
    }
}

void topListSelected(Context& c) {
    for (double y : {7.5, 15.5, 23.5}) {
        circlePath(c, {5.5, y}, 2.7);
        fill(c);
        line(c, {10.5, y}, {26.5, y}, kBold);
    }
}

// ---- Profiles: a head and shoulders ----

void shouldersPath(Context& c) {
    c.beginPath();
    c.moveTo({4.5, 27});
    c.curveTo({4.5, 20.5}, {9, 17.5}, {15, 17.5});
    c.curveTo({21, 17.5}, {25.5, 20.5}, {25.5, 27});
    c.closePath();
}

void male(Context& c) {
    c.setStrokeColor(kInk);
    c.setLineWidth(kLine);
    c.strokeEllipse(Rect(10.5, 3.5, 9, 10));
    shouldersPath(c);
    stroke(c);
}

void maleSelected(Context& c) {
    c.setFillColor(kInk);
    c.fillEllipse(Rect(9.75, 2.75, 10.5, 11.5));
    shouldersPath(c);
    fill(c);
}

// ---- Retweets: two tracks round a loop, each ending in an arrowhead ----

// The left track rises along x = `left` from the bottom line y = `bottom`; the right one falls along
// x = `right` from the top line y = `top`.
void retweetTracks(Context& c, double width, double left, double right, double top, double bottom) {
    c.beginPath();
    c.moveTo({left, 11});
    c.lineTo({left, bottom - 3.5});
    c.quadCurveTo({left, bottom}, {left + 3.5, bottom});
    c.lineTo({18.5, bottom});
    stroke(c, width);
    c.beginPath();
    c.moveTo({right, 19});
    c.lineTo({right, top + 3.5});
    c.quadCurveTo({right, top}, {right - 3.5, top});
    c.lineTo({11.5, top});
    stroke(c, width);
}

void retweet(Context& c) {
    retweetTracks(c, kLine, 7, 23, 8, 22);
    // Open heads: the tracks end in chevrons.
    polyline(c, {{3, 10}, {7, 6}, {11, 10}});
    stroke(c);
    polyline(c, {{19, 20}, {23, 24}, {27, 20}});
    stroke(c);
}

void retweetSelected(Context& c) {
    retweetTracks(c, kBold, 7.5, 22.5, 7.5, 22.5);
    polygon(c, {{2.5, 12}, {12.5, 12}, {7.5, 4.5}});
    fill(c);
    polygon(c, {{17.5, 18}, {27.5, 18}, {22.5, 25.5}});
    fill(c);
}

// ---- Stacked: three layers, one over the other ----

void layerPath(Context& c, double centreY, double grow = 0) {
    const double hw = 12 + grow * 2, hh = 6 + grow;
    polygon(c, {{15, centreY - hh}, {15 + hw, centreY}, {15, centreY + hh}, {15 - hw, centreY}});
}

constexpr double kLayers[] = {21, 15, 9};  // bottom to top

void layers(Context& c) {
    for (double y : kLayers) {
        // Each layer hides what lies under it.
        layerPath(c, y);
        cut(c);
        layerPath(c, y);
        stroke(c);
    }
}

void layersSelected(Context& c) {
    for (double y : kLayers) {
        // A thin gap round each layer keeps it apart from the one below.
        layerPath(c, y, 0.9);
        cut(c);
        layerPath(c, y);
        fill(c);
    }
}

}  // namespace

void addOlderSectionDrawings(std::vector<Drawing>& d) {
    struct Pair {
        const char* name;
        void (*normal)(Context&);
        void (*selected)(Context&);
    };
    const Pair pairs[] = {
        {"801-bird-house", birdHouse, birdHouseSelected},
        {"1049-at-sign", atSign, atSignSelected},
        {"730-envelope", envelope, envelopeSelected},
        {"708-search", search, searchSelected},
        {"748-heart", heart, heartSelected},
        {"729-top-list", topList, topListSelected},
        {"769-male", male, maleSelected},
        {"1050-retweet", retweet, retweetSelected},
        {"1063-layers-3", layers, layersSelected},
    };
    for (const auto& p : pairs) d.push_back({"images/" + std::string(p.name) + ".png", 30, 30, p.normal});
    for (const auto& p : pairs)
        d.push_back({"images/" + std::string(p.name) + "-selected.png", 30, 30, p.selected});
}

}  // namespace corvana::artwork
