/*
 * Maps the series into view coordinates and draws it, and answers taps from the same mapping.
 * pointPositions is the shared step: drawRect joins and marks its points, and indexOfPointNear
 * searches them, so a tap matches what is drawn. Positions are computed afresh on each call from
 * the bounds, the series and the y range, so the setters only store values and ask for a redraw.
 */
#include "kit/components/LineChartView.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/ui/GestureRecognizer.h"

namespace kit {

namespace {
constexpr double kLeftMargin = 36;   // room for the step labels
constexpr double kRightMargin = 16;
constexpr double kTopMargin = 16;
constexpr double kBottomMargin = 24;  // room for the x labels
constexpr double kPointRadius = 4;
constexpr double kSelectedRadius = 7;
}  // namespace

LineChartView::LineChartView(Rect frame) : View(frame) {}

std::shared_ptr<LineChartView> LineChartView::make(Rect frame) {
    auto v = std::make_shared<LineChartView>(frame);
    // The view holds the recognizer, so a strong reference in its closure would form a cycle and
    // keep the view alive.
    std::weak_ptr<LineChartView> weak = v;
    v->addGestureRecognizer(TapGestureRecognizer::make([weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (!self) return;
        if (auto i = self->indexOfPointNear(g.locationInView(self.get()))) {
            // The selection changes before the callback runs, so the callback can already read it.
            self->setSelectedIndex(*i);
            if (self->m_onSelect) self->m_onSelect(*i);
        }
    }));
    return v;
}

void LineChartView::setSeries(Series s) {
    m_series = std::move(s);
    // A selection that still fits the new series is kept by index, even if that item is now a
    // different one.
    if (m_selected && *m_selected >= m_series.items.size()) m_selected.reset();
    setNeedsDisplay();
}

void LineChartView::setYRange(double minimum, double maximum) {
    m_yMin = minimum;
    // A maximum below the minimum is raised to it, giving a span of zero rather than a negative
    // one.
    m_yMax = std::max(minimum, maximum);
    setNeedsDisplay();
}

Rect LineChartView::plotArea() const {
    const Rect b = bounds();
    return {b.origin.x + kLeftMargin, b.origin.y + kTopMargin, std::max(0.0, b.width() - kLeftMargin - kRightMargin),
            std::max(0.0, b.height() - kTopMargin - kBottomMargin)};
}

std::vector<Point> LineChartView::pointPositions() const {
    std::vector<Point> out;
    const auto& items = m_series.items;
    if (items.empty()) return out;
    const Rect area = plotArea();
    // Items may come in any x order, so the extremes are searched for.
    double xMin = items.front().x, xMax = items.front().x;
    for (const auto& i : items) {
        xMin = std::min(xMin, i.x);
        xMax = std::max(xMax, i.x);
    }
    const double xSpan = xMax - xMin;
    const double ySpan = m_yMax - m_yMin;
    for (const auto& i : items) {
        // A single item, or items that share one x, would divide by zero; they go to the middle
        // instead.
        const double fx = xSpan > 0 ? (i.x - xMin) / xSpan : 0.5;
        // In a range of 0 to 10, a y of 5 gives 0.5 and a y of 12 is held at 1, the top edge.
        const double fy = ySpan > 0 ? std::clamp((i.y - m_yMin) / ySpan, 0.0, 1.0) : 0.0;
        out.push_back({area.minX() + fx * area.width(), area.maxY() - fy * area.height()});
    }
    return out;
}

std::optional<size_t> LineChartView::indexOfPointNear(Point location) const {
    const auto points = pointPositions();
    if (points.empty()) return std::nullopt;
    // Only x counts, however far away the tap is in y. On a tie the earlier point stays.
    size_t best = 0;
    for (size_t i = 1; i < points.size(); ++i)
        if (std::abs(points[i].x - location.x) < std::abs(points[best].x - location.x)) best = i;
    return best;
}

void LineChartView::drawRect(Context& context, Rect) {
    const Rect area = plotArea();
    const Font small = Font::systemFont(11);
    // Grid lines and their labels, bottom to top.
    context.setLineWidth(1);
    for (size_t i = 0; i < m_ySteps.size(); ++i) {
        // Three steps give 0, 0.5 and 1; a lone step sits on the bottom line.
        const double f = m_ySteps.size() > 1 ? double(i) / double(m_ySteps.size() - 1) : 0;
        // The half puts the centre of the one-unit line between two whole coordinates, so it fills
        // one row instead of straddling two.
        const double y = std::round(area.maxY() - f * area.height()) + 0.5;
        context.setStrokeColor(m_gridColor);
        context.beginPath();
        context.moveTo({area.minX(), y});
        context.lineTo({area.maxX(), y});
        context.strokePath();
        context.drawText(m_ySteps[i], Rect(0, y - 8, kLeftMargin - 6, 16), small, m_labelColor, TextAlignment::Right,
                         LineBreakMode::Clip);
    }
    const auto points = pointPositions();
    if (points.empty()) return;
    // The line, then the points over it.
    context.setStrokeColor(m_series.color);
    context.setLineWidth(2);
    context.beginPath();
    context.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) context.lineTo(points[i]);
    context.strokePath();
    context.setFillColor(m_series.color);
    for (size_t i = 0; i < points.size(); ++i) {
        // An empty selection equals no index, so every point then gets the small radius.
        const double r = m_selected == i ? kSelectedRadius : kPointRadius;
        context.fillEllipse(Rect(points[i].x - r, points[i].y - r, 2 * r, 2 * r));
        // Positions are in item order, one per item, so the same index serves both.
        const auto& label = m_series.items[i].xLabel;
        if (!label.empty()) {
            context.drawText(label, Rect(points[i].x - 20, area.maxY() + 6, 40, 16), small, m_labelColor,
                             TextAlignment::Center, LineBreakMode::Clip);
        }
    }
}

}  // namespace kit
