/*
 * Paints the selected background of a row by filling it whole and then laying the theme's artwork
 * over the top.
 */
#include "model/QMBRSelectedCellBackgroundView.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRColors.h"
#include "model/QMBRStatus.h"

std::string QMBRSelectedCellBackgroundView::imageNameForTheme(int32_t theme) {
    switch (theme) {
    case QMBRColors::Light: return "subtle_selected.png";
    case QMBRColors::Dark: return "subtle_carbon_selected.png";
    case QMBRColors::Dusk:
    case QMBRColors::PitchBlack: return "dusk_selected.png";
    // A view whose theme was never set holds 0 and also lands here.
    default: return QMBRColors::instance().themeIsDark() ? "subtle_carbon_selected.png" : "subtle_selected.png";
    }
}

void QMBRSelectedCellBackgroundView::drawRect(kit::Context& context, kit::Rect rect) {
    const double w = rect.width(), h = rect.height();
    // Whatever fill the context carries: the artwork covers the top, this the rest of a tall row.
    context.fillRect(kit::Rect(0, 0, w, h));
    auto image = kit::imageNamed(imageNameForTheme(m_theme));
    // Only the width stretches: artwork 44 high in a row of 80 leaves 36 of plain fill below.
    if (image) context.drawImage(image, kit::Rect(0, 0, w, image->size().height));
}
