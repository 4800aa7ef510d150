// The dark linen behind people lists in the dark themes, and the map screens' pictures: the shade at
// the foot of a map header, the map button's icon and the reticle over the map's centre; and the
// picture behind the accounts drawer when the account has no banner; and the brushed grounds of the
// composer's autocomplete strip.
#include <cmath>
#include <cstdint>

#include "kit/graphics/Gradient.h"
#include "tools/artwork/Artwork.h"
#include "tools/artwork/Paths.h"

namespace corvana::artwork {

namespace {

using kit::Color;
using kit::Context;
using kit::Point;
using kit::Rect;

// A small fixed generator: the same texture on every machine and every run, so the committed file
// can be checked against its drawing.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed) {}
    double next() {  // in [0, 1)
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }

private:
    uint32_t m_state;
};

constexpr int kLinen = 128;

// Woven cloth seen close: a dark ground crossed by threads running the full width and height, so the
// tile repeats without a seam; each thread's shade and weight varies, and short flecks break it up.
void darkLinen(Context& c) {
    c.setFillColor(Color::rgb8(46, 49, 54));
    c.fillRect(Rect(0, 0, kLinen, kLinen));
    Noise noise(0x11e7u);
    auto thread = [&](bool horizontal, double at) {
        const bool light = noise.next() > 0.5;
        const double alpha = 0.015 + 0.045 * noise.next();
        c.setStrokeColor(light ? Color::gray(1, alpha) : Color::gray(0, alpha * 1.5));
        c.setLineWidth(0.5 + 0.5 * noise.next());
        c.beginPath();
        if (horizontal) {
            c.moveTo({0, at});
            c.lineTo({double(kLinen), at});
        } else {
            c.moveTo({at, 0});
            c.lineTo({at, double(kLinen)});
        }
        c.strokePath();
    };
    for (int i = 0; i < kLinen; ++i) {
        thread(true, i + 0.5);
        thread(false, i + 0.5);
    }
    // The weave: single points a shade lighter or darker than their threads.
    for (int i = 0; i < 2400; ++i) {
        const double x = std::floor(kLinen * noise.next()), y = std::floor(kLinen * noise.next());
        c.setFillColor(noise.next() < 0.5 ? Color::gray(1, 0.05 + 0.05 * noise.next()) : Color::gray(0, 0.08 + 0.08 * noise.next()));
        c.fillRect(Rect(x, y, 1, 1));
    }
    // Slubs: short thicker bits of a thread, a little lighter than the ground, kept inside the tile.
    for (int i = 0; i < 70; ++i) {
        const bool horizontal = noise.next() < 0.5;
        const double length = 3 + 8 * noise.next();
        const double along = 1 + (kLinen - length - 2) * noise.next();
        const double across = std::floor(1 + (kLinen - 2) * noise.next()) + 0.5;
        c.setStrokeColor(Color::gray(1, 0.03 + 0.04 * noise.next()));
        c.setLineWidth(1);
        c.beginPath();
        if (horizontal) {
            c.moveTo({along, across});
            c.lineTo({along + length, across});
        } else {
            c.moveTo({across, along});
            c.lineTo({across, along + length});
        }
        c.strokePath();
    }
}

// Stretched across the foot of a map header: clear at the top, a soft shadow at the bottom.
void mapGradient(Context& c) {
    c.drawLinearGradient(kit::Gradient::between(Color::gray(0, 0), Color::gray(0, 0.32)), {0, 0}, {0, 25});
}

// A folded paper map with a pin, as a template: only its shape counts, the bar tints it.
void mapIcon(Context& c) {
    const Color ink = Color::blackColor();
    c.setStrokeColor(ink);
    c.setLineWidth(1.6);
    c.setFillColor(ink);
    // Three panels folded in a zigzag.
    polygon(c, {{2, 6}, {8.5, 4}, {15.5, 6}, {22, 4}, {22, 19}, {15.5, 21}, {8.5, 19}, {2, 21}});
    c.strokePath();
    c.beginPath();
    c.moveTo({8.5, 4});
    c.lineTo({8.5, 19});
    c.moveTo({15.5, 6});
    c.lineTo({15.5, 21});
    c.strokePath();
    // The pin on the middle panel.
    c.beginPath();
    c.addArc({12, 10}, 2.6, 0, 2 * M_PI, false);
    c.closePath();
    c.fillPath();
    polygon(c, {{9.8, 11.4}, {12, 16}, {14.2, 11.4}});
    c.fillPath();
}

// Cross hairs over the map's centre: a ring with four ticks and a dot, dark strokes edged in white so
// they read on light and dark tiles alike.
void reticle(Context& c) {
    const Point o{11, 11};
    auto strokeBoth = [&](auto&& path) {
        c.setStrokeColor(Color::gray(1, 0.9));
        c.setLineWidth(3.2);
        path();
        c.strokePath();
        c.setStrokeColor(Color::rgb8(200, 40, 40));
        c.setLineWidth(1.4);
        path();
        c.strokePath();
    };
    strokeBoth([&] {
        c.beginPath();
        c.addArc(o, 6.5, 0, 2 * M_PI, false);
        c.closePath();
    });
    strokeBoth([&] {
        c.beginPath();
        c.moveTo({o.x, 1.5});
        c.lineTo({o.x, 6});
        c.moveTo({o.x, 16});
        c.lineTo({o.x, 20.5});
        c.moveTo({1.5, o.y});
        c.lineTo({6, o.y});
        c.moveTo({16, o.y});
        c.lineTo({20.5, o.y});
    });
    c.setFillColor(Color::gray(1, 0.9));
    c.fillEllipse(Rect(o.x - 2.5, o.y - 2.5, 5, 5));
    c.setFillColor(Color::rgb8(200, 40, 40));
    c.fillEllipse(Rect(o.x - 1.5, o.y - 1.5, 3, 3));
}


constexpr int kStrip = 48;

// The autocomplete strip's ground, a tile that repeats both ways: fine horizontal grain, as of
// brushed metal, each row of the tile a shade lighter or darker than the ground, with streaks that
// wrap around the tile's sides so neighbouring tiles meet without a seam. It stays within a few
// steps of the ground, so the grey candidate names and the avatars read on it.
void stripGround(Context& c, Color ground, uint32_t seed, double lightAlpha, double darkAlpha) {
    c.setFillColor(ground);
    c.fillRect(Rect(0, 0, kStrip, kStrip));
    Noise noise(seed);
    auto shade = [&](double strength) {
        return noise.next() < 0.5 ? Color::gray(1, lightAlpha * strength) : Color::gray(0, darkAlpha * strength);
    };
    for (int row = 0; row < kStrip; ++row) {
        c.setFillColor(shade(0.3 + 0.7 * noise.next()));
        c.fillRect(Rect(0, row, kStrip, 1));
    }
    for (int i = 0; i < 90; ++i) {
        const double length = 6 + 20 * noise.next();
        const double x = std::floor(kStrip * noise.next()), y = std::floor(kStrip * noise.next());
        c.setFillColor(shade(0.6 + 0.8 * noise.next()));
        // The part that runs off the right edge comes back in on the left.
        c.fillRect(Rect(x, y, length, 1));
        if (x + length > kStrip) c.fillRect(Rect(x - kStrip, y, length, 1));
    }
}

void stripDark(Context& c) { stripGround(c, Color::rgb8(40, 42, 47), 0xac6du, 0.025, 0.10); }
void stripLight(Context& c) { stripGround(c, Color::rgb8(239, 240, 243), 0xac61u, 0.3, 0.022); }

constexpr int kHeaderWidth = 640, kHeaderHeight = 320;

// The picture behind the accounts drawer when the account has no banner of its own: dusk over
// hills, in the blues and violets of the bars, with a few soft lights. It is shown blurred, so
// it is built from broad shapes.
void headerBackground(Context& c) {
    c.drawLinearGradient(kit::Gradient::between(Color::rgb8(38, 64, 112), Color::rgb8(96, 62, 120)), {0, 0},
                         {0, double(kHeaderHeight)});
    Noise noise(0x4eadu);
    for (int i = 0; i < 14; ++i) {
        const double d = 40 + 120 * noise.next();
        const double x = (kHeaderWidth + d) * noise.next() - d / 2, y = kHeaderHeight * 0.7 * noise.next() - d / 2;
        c.setFillColor(i % 3 ? Color::rgb(0.55, 0.75, 1.0, 0.10 + 0.10 * noise.next())
                             : Color::rgb(1.0, 0.78, 0.55, 0.12 + 0.12 * noise.next()));
        c.fillEllipse(Rect(x, y, d, d));
    }
    // Two ridges, the nearer one darker.
    const Color ridges[] = {Color::rgb8(52, 44, 92), Color::rgb8(28, 26, 54)};
    for (int layer = 0; layer < 2; ++layer) {
        const double base = kHeaderHeight * (0.62 + 0.14 * layer);
        c.setFillColor(ridges[layer]);
        c.beginPath();
        c.moveTo({0, double(kHeaderHeight)});
        c.lineTo({0, base});
        for (int k = 1; k <= 8; ++k) {
            const double x = kHeaderWidth * k / 8.0;
            c.quadCurveTo({x - kHeaderWidth / 16.0, base - 30 - 40 * noise.next()}, {x, base + 10 * noise.next()});
        }
        c.lineTo({double(kHeaderWidth), double(kHeaderHeight)});
        c.closePath();
        c.fillPath();
    }
}
}  // namespace

void addPatternAndMapDrawings(std::vector<Drawing>& d) {
    d.push_back({"images/darklinen.png", kLinen, kLinen, darkLinen});
    d.push_back({"images/mapgradient.png", 16, 25, mapGradient});
    d.push_back({"images/103-map.png", 24, 24, mapIcon});
    d.push_back({"images/reticle.png", 22, 22, reticle});
    d.push_back({"images/header_background.png", kHeaderWidth, kHeaderHeight, headerBackground});
    d.push_back({"images/acbg.png", kStrip, kStrip, stripDark});
    d.push_back({"images/acbg_lite.png", kStrip, kStrip, stripLight});
}

}  // namespace corvana::artwork
