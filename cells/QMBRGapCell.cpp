/*
 * Builds the timeline gap row: a reload icon and a spinner centred on the same spot over a striped
 * background. Both factories install the selected background and call createCell, which takes the
 * theme's colours once for the icon and the spinner. updateFull then gives the row its status and
 * stripe and asks for a redraw, and drawing reads the stripe colour from QMBRColors each time.
 */
#include "cells/QMBRGapCell.h"

#include "kit/components/ImageTinting.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRColors.h"
#include "model/QMBRStatus.h"

// Adds no subviews: a cell has its spinner and icon only after createCell, which the factories
// call.
QMBRGapCell::QMBRGapCell(kit::Passkey<QMBRGapCell>, kit::TableViewCellStyle style, std::string reuseIdentifier)
    : QMBRCell(style, std::move(reuseIdentifier)) {}

std::shared_ptr<QMBRGapCell> QMBRGapCell::initWithStyle(kit::TableViewCellStyle style, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRGapCell>(kit::Passkey<QMBRGapCell>(), style, std::move(reuseIdentifier));
    cell->installSelectedBackground();
    cell->createCell();
    return cell;
}

std::shared_ptr<QMBRGapCell> QMBRGapCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRGapCell>(kit::Passkey<QMBRGapCell>(), kit::TableViewCellStyle::Default,
                                              std::move(reuseIdentifier));
    // The frame comes before createCell, which measures the content view to centre its parts.
    cell->setFrame(frame);
    cell->installSelectedBackground();
    cell->createCell();
    return cell;
}

void QMBRGapCell::createCell() {
    const auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    auto content = contentView();
    m_activityView = kit::ActivityIndicatorView::make(dark ? kit::ActivityIndicatorView::Style::White
                                                           : kit::ActivityIndicatorView::Style::Gray);
    if (dark) {
        m_whiteSpinner = true;
        setBackgroundColor(colors.oddBackground());
        content->setBackgroundColor(colors.oddBackground());
    }
    const double w = content->bounds().width(), h = content->bounds().height();
    // In a content view of 320 by 60 the spinner sits at (150, 20) and the 24 by 26 icon at (148,
    // 17), both centred on (160, 30). The flexible side margins keep them centred when the width
    // changes; the vertical position stays as computed here.
    m_activityView->setFrame(kit::Rect(w / 2 - 10, h / 2 - 10, 20, 20));
    m_activityView->setHidesWhenStopped(true);
    m_activityView->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
    // Together with hidesWhenStopped this leaves a new row showing only the reload icon.
    m_activityView->stopAnimating();
    content->addSubview(m_activityView);

    auto icon = kit::imageNamed(kRefreshImageName);
    m_reloadIcon = kit::ImageView::make(dark ? kit::tintedImage(icon, kit::Color::whiteColor()) : icon,
                                        kit::Rect(w / 2 - 12, h / 2 - 13, 24, 26));
    m_reloadIcon->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
    m_reloadIcon->setOpaque(false);
    content->addSubview(m_reloadIcon);
}

void QMBRGapCell::updateFull(const std::shared_ptr<QMBRStatus>& status, bool isEven) {
    setAccessoryType(kit::TableViewCellAccessoryType::None);
    m_isEven = isEven;
    m_status = status;
    setAccessibilityLabel("Load timeline gap");
    // The stripe is painted in drawRect, so a reused row would keep its old colour without a
    // redraw.
    setNeedsDisplay();
}

// Only chooses the colour and paints nothing; the fill happens in drawRect.
void QMBRGapCell::drawBackgroundRect(kit::Context&, kit::Rect) {
    const auto& colors = QMBRColors::instance();
    setBgcolor(m_isEven ? colors.evenBackground() : colors.oddBackground());
}

void QMBRGapCell::drawRect(kit::Context& context, kit::Rect rect) {
    // Must come first, because the fill below dereferences the colour set here.
    drawBackgroundRect(context, rect);
    // The row keeps the base's type 0, whose background is the subclass's own to paint: the stripe.
    context.fillRect(bounds(), *bgcolor());
    // The base draws after the fill, since the stripe would cover anything painted earlier.
    QMBRCell::drawRect(context, rect);
}

void QMBRGapCell::accessibilityElementDidBecomeFocused() {
    // root is a weak reference, so a row that outlives its owner reports nothing.
    if (auto r = root.lock()) r->voiceOverFocusedIndex(index);
}

void QMBRGapCell::drawImageRectColorSelected(kit::Context& context, const std::shared_ptr<kit::Image>& image,
                                             kit::Rect rect, kit::Color color, bool selected) {
    (void)selected;
    context.fillRect(rect, color);
    // The image is stretched to the width of rect but placed from x 0 and y -1, not from the
    // origin of rect. An image 10 high is drawn 12 high, from -1 to 11. Without an image only the
    // colour is painted.
    if (image) context.drawImage(image, kit::Rect(0, -1, rect.width(), image->size().height + 2));
}
