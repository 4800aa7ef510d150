#pragma once
// The themed table cell the list screens build on: its normal background and its selected
// background are painted from the palette in a shape chosen by cellType (see cellType below).
// Subclasses set bgcolor (usually the odd or even row colour) and draw their content after the
// base, and add their selected-state content in drawBackgroundRect after calling the base.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/Gradient.h"
#include "kit/ui/Passkey.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRCellBackground.h"

class QMBRCell : public kit::TableViewCell, public QMBRCellBackgroundDelegate {
public:
    // cellType: 0 and 11 and above paint nothing (the subclass draws everything); 1, 5, 6, 7 and 10
    // a solid bgcolor shape; 2, 3, 4 and 9 the link gradient; 8 the tweet-name colour over the
    // whole cell. Every type from 1 to 10 selects with the link-selected gradient.
    static std::shared_ptr<QMBRCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier);
    QMBRCell(kit::Passkey<QMBRCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}

    std::string className() const override { return "QMBRCell"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;
    virtual void drawSelectedBackgroundRect(kit::Context& context, kit::Rect rect);
    void drawBackgroundImpl(kit::Context& context, kit::Rect rect, const std::optional<kit::Color>& color);
    void drawBackgroundGradientImpl(kit::Context& context, kit::Rect rect, const kit::Gradient& gradient);

    int32_t cellType() const { return m_cellType; }
    void setCellType(int32_t t) { m_cellType = t; setNeedsDisplay(); }
    const std::optional<kit::Color>& bgcolor() const { return m_bgcolor; }
    void setBgcolor(std::optional<kit::Color> c) { m_bgcolor = std::move(c); setNeedsDisplay(); }

    // The platform shows the selected background under the content while the row is selected or
    // highlighted; these put it in the tree for exactly that time.
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void layoutSubviews() override;

    struct Shape {
        kit::Rect rect;
        bool roundTop = false, roundBottom = false, pointer = false;
    };
    // The shape of a type for the rectangle given to the drawing; nullopt for types that have none.
    static std::optional<Shape> shapeForType(int32_t cellType, kit::Rect rect);

protected:
    QMBRCell(kit::Rect frame, std::string reuseIdentifier);
    QMBRCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    // Installs the selected-background view; every factory calls it once the cell has an owner.
    void installSelectedBackground();

private:
    void updateSelectedBackground();
    int32_t m_cellType = 0;
    std::optional<kit::Color> m_bgcolor;
};
