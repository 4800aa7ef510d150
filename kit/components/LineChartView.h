#pragma once
// A line chart of one series: its points joined by a line over horizontal grid lines at the y
// steps, with the x labels under the points and the step labels at the left. A tap picks the
// nearest point; the picked point is drawn larger.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

class LineChartView : public View {
public:
    explicit LineChartView(Rect frame = {});
    static std::shared_ptr<LineChartView> make(Rect frame = {});

    struct Item {
        double x = 0;
        double y = 0;
        std::string xLabel;
        std::string dataLabel;
    };
    struct Series {
        std::string title;
        Color color = Color::blackColor();
        std::vector<Item> items;
    };
    void setSeries(Series s);
    const Series& series() const { return m_series; }
    // The vertical range; the maximum 0 draws every point on the bottom line.
    void setYRange(double minimum, double maximum);
    double yMin() const { return m_yMin; }
    double yMax() const { return m_yMax; }
    // Labels of the horizontal grid lines, bottom to top, spread evenly over the range.
    void setYSteps(std::vector<std::string> steps) { m_ySteps = std::move(steps); setNeedsDisplay(); }
    const std::vector<std::string>& ySteps() const { return m_ySteps; }
    void setLabelColor(Color c) { m_labelColor = c; setNeedsDisplay(); }
    void setGridColor(Color c) { m_gridColor = c; setNeedsDisplay(); }

    // Where each point sits in the view (empty series: none).
    std::vector<Point> pointPositions() const;
    // The point nearest to a location in the view by x, or none.
    std::optional<size_t> indexOfPointNear(Point location) const;
    std::optional<size_t> selectedIndex() const { return m_selected; }
    void setSelectedIndex(std::optional<size_t> i) { m_selected = i; setNeedsDisplay(); }
    // Called with the index of a tapped point.
    void setOnSelect(std::function<void(size_t)> fn) { m_onSelect = std::move(fn); }

    void drawRect(Context& context, Rect rect) override;

private:
    Rect plotArea() const;
    Series m_series;
    double m_yMin = 0, m_yMax = 0;
    std::vector<std::string> m_ySteps;
    Color m_labelColor = Color::grayColor();
    Color m_gridColor = Color::rgb(0.5, 0.5, 0.5, 0.25);
    std::optional<size_t> m_selected;
    std::function<void(size_t)> m_onSelect;
};

}  // namespace kit
