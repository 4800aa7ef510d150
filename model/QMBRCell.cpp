/*
 * Paints a table cell's normal and selected backgrounds in a shape picked by m_cellType. drawRect
 * chooses between a solid colour and a gradient, and both painters ask shapeForType for the
 * rectangle, the rounded corners and the pointer before QMBRCellShape traces the outline. The
 * selected look is a separate background view that has the cell as its delegate. setSelected and
 * setHighlighted both end in updateSelectedBackground, which adds or removes that view.
 */
#include "model/QMBRCell.h"

#include "kit/graphics/Context.h"
#include "model/QMBRCellShape.h"
#include "model/QMBRColors.h"

std::shared_ptr<QMBRCell> QMBRCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRCell>(kit::Passkey<QMBRCell>(), frame, std::move(reuseIdentifier));
    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // cell.
    cell->installSelectedBackground();
    return cell;
}

QMBRCell::QMBRCell(kit::Rect frame, std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setFrame(frame);
}

QMBRCell::QMBRCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {}

void QMBRCell::installSelectedBackground() {
    // A weak pointer is handed over because the cell holds the background view; a strong one back
    // to the cell could keep both alive.
    std::weak_ptr<QMBRCell> self = std::static_pointer_cast<QMBRCell>(shared_from_this());
    auto background = QMBRCellBackground::initWithDelegate(self);
    background->setBackgroundColor(kit::Color::clearColor());
    background->setOpaque(false);
    setSelectedBackgroundView(background);
    // Any type set before this call is lost, so cellType has to be set after the cell is built.
    m_cellType = 0;
}

// For a 320 by 44 row at the origin, type 2 gives (3, 3, 314, 38), a box with a gap on every side.
// Type 4 gives (3, 3, 314, 41), which ends at the row's bottom edge, and type 7 gives (3, 0, 314,
// 44), which fills the full height, so such rows join up.
std::optional<QMBRCell::Shape> QMBRCell::shapeForType(int32_t t, kit::Rect r) {
    const double x = r.origin.x, y = r.origin.y, w = r.width(), h = r.height();
    switch (t) {
    case 1: return Shape{{x + 3, y, w - 6, h}, false, false, false};
    case 2: return Shape{{x + 3, y + 3, w - 6, h - 6}, true, true, false};
    case 3: return Shape{{x + 3, y + 5, w - 6, h - 4}, true, false, true};
    case 4:
    case 5: return Shape{{x + 3, y + 3, w - 6, h - 3}, true, false, false};
    case 6: return Shape{{x + 3, y + 3, w - 6, h - 3}, true, true, false};
    case 7: return Shape{{x + 3, y, w - 6, h}, false, true, false};
    case 8:
    case 10: return Shape{{x, y, w, h}, false, false, false};
    case 9: return Shape{{x, y + 5, w, h - 4}, false, false, true};
    default: return std::nullopt;
    }
}

void QMBRCell::drawRect(kit::Context& context, kit::Rect rect) {
    auto& palette = QMBRColors::instance();
    switch (m_cellType) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 10: drawBackgroundImpl(context, rect, m_bgcolor); break;
    case 8: drawBackgroundImpl(context, rect, palette.tweetNameBackground()); break;
    // Types 0 and 11 and above land here too, but shapeForType has no shape for them and the
    // gradient painter returns without drawing.
    default: drawBackgroundGradientImpl(context, rect, palette.linkBackgroundGradient()); break;
    }
}

void QMBRCell::drawBackgroundRect(kit::Context& context, kit::Rect rect) { drawSelectedBackgroundRect(context, rect); }

void QMBRCell::drawSelectedBackgroundRect(kit::Context& context, kit::Rect rect) {
    // Goes through the gradient painter for every type, so a selected type 8 cell gets a separator
    // outline that its normal background does not have.
    drawBackgroundGradientImpl(context, rect, QMBRColors::instance().linkSelectedBackgroundGradient());
}

void QMBRCell::drawBackgroundImpl(kit::Context& context, kit::Rect rect, const std::optional<kit::Color>& color) {
    if (m_cellType == 8) {
        // The name strip covers the whole row and has no outline.
        if (color) context.fillRect(kit::Rect(0, 0, rect.width(), rect.height()), *color);
        return;
    }
    auto shape = shapeForType(m_cellType, rect);
    if (!shape) return;
    context.save();
    if (color) {
        QMBRCellShape::addOutline(context, shape->rect, shape->roundTop, shape->roundBottom, shape->pointer);
        context.setFillColor(*color);
        context.fillPath();
    }
    // Traced again outside the colour test, so a cell with no bgcolor still gets its separator
    // line.
    QMBRCellShape::addOutline(context, shape->rect, shape->roundTop, shape->roundBottom, shape->pointer);
    context.setStrokeColor(QMBRColors::instance().separator2());
    context.setLineWidth(1);
    context.strokePath();
    context.restore();
}

void QMBRCell::drawBackgroundGradientImpl(kit::Context& context, kit::Rect rect, const kit::Gradient& gradient) {
    auto shape = shapeForType(m_cellType, rect);
    if (!shape) return;
    context.save();
    // The inner save and restore confine the clip to the gradient. A stroke is centred on its
    // path, so with the clip still in force the outer half of the outline would be cut off.
    context.save();
    QMBRCellShape::addOutline(context, shape->rect, shape->roundTop, shape->roundBottom, shape->pointer);
    context.clipToPath();
    // The gradient runs over the shape's own height from the top of the cell, not from the shape's top.
    context.drawLinearGradient(gradient, {0, 0}, {0, shape->rect.height()});
    context.restore();
    QMBRCellShape::addOutline(context, shape->rect, shape->roundTop, shape->roundBottom, shape->pointer);
    context.setStrokeColor(QMBRColors::instance().separator2());
    context.setLineWidth(1);
    context.strokePath();
    context.restore();
}

void QMBRCell::setSelected(bool selected, bool animated) {
    kit::TableViewCell::setSelected(selected, animated);
    updateSelectedBackground();
}

void QMBRCell::setHighlighted(bool highlighted, bool animated) {
    kit::TableViewCell::setHighlighted(highlighted, animated);
    updateSelectedBackground();
}

void QMBRCell::updateSelectedBackground() {
    auto background = selectedBackgroundView();
    if (!background) return;
    // The view stays while either state holds, so ending a highlight on a selected row does not
    // remove it.
    const bool show = isSelected() || isHighlighted();
    // The superview test makes repeated calls harmless: a row highlighted and then selected
    // inserts the view once.
    if (show && background->superview().get() != this) {
        background->setFrame(bounds());
        // Index 1 puts it just above the normal background view when there is one; otherwise it
        // goes to the very bottom. Either way the content stays on top.
        insertSubviewAtIndex(background, backgroundView() ? 1 : 0);
    } else if (!show && background->superview().get() == this) {
        background->removeFromSuperview();
    }
}

void QMBRCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    auto background = selectedBackgroundView();
    // Keeps the view at the cell's size when the row is resized while selected; a view not in the
    // tree gets its frame when it is next inserted.
    if (background && background->superview().get() == this) background->setFrame(bounds());
}
