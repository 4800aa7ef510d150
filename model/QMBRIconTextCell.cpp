/*
 * Builds themed text rows and paints their two looks: drawRect the normal one, drawBackgroundRect
 * the selected one. Both let QMBRCell paint first and then hand the stored text and icon to the
 * static drawText, which picks colours and layout and passes an icon on to drawImage. The
 * factories all go through create, and nothing changes the text or icon afterwards. Colours and
 * the screen width are read at draw time, not kept in the cell.
 */
#include "model/QMBRIconTextCell.h"

#include <algorithm>

#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"

namespace {

// Falls back to the system font of the same size when QMBRFonts has none, so callers always get a
// usable font.
kit::Font preferredFont(int32_t size) {
    return QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size));
}
kit::Font preferredBoldFont(int32_t size) {
    return QMBRFonts::sharedInstance().boldFontOfSize(size).value_or(kit::Font::boldSystemFont(size));
}

// The icon's alpha as a mask filled with the colour, its colours multiplied over the fill.
std::shared_ptr<kit::Image> tinted(const kit::Image& image, kit::Color overlay) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    auto out = kit::Image::blank(w, h);
    if (!out) return nullptr;
    // Converted once, outside the loops, so that red, green and blue can be read for each pixel.
    const kit::Color c = overlay.toRGB();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = image.pixelAt(x, y);
            const uint32_t a = p >> 24;
            // A fully transparent pixel is left as blank() made it, so only the icon's shape takes
            // the colour.
            if (a == 0) continue;
            auto channel = [&](int shift, double tint) {
                // The pixel holds alpha in its top byte, then red, green and blue. Each colour
                // byte is scaled by the tint and rounded: 200 with a tint of 0.5 gives 100. A
                // white icon therefore takes the overlay colour exactly, and darker parts stay
                // darker.
                const double v = ((p >> shift) & 0xff) / 255.0 * tint;
                return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
            };
            const uint32_t alpha = static_cast<uint32_t>(a * std::clamp(c.alpha(), 0.0, 1.0) + 0.5);
            out->setPixel(x, y, alpha << 24 | channel(16, c.red()) << 16 | channel(8, c.green()) << 8 | channel(0, c.blue()));
        }
    // The copy has the source's pixel dimensions, so it needs the source's scale as well.
    out->setScale(image.scale());
    return out;
}

}  // namespace

std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::create(std::string text, std::shared_ptr<kit::Image> icon,
                                                           bool isEven, int32_t type, bool disclosure) {
    // make_shared needs a public constructor; the Passkey argument is what keeps construction in
    // this class's hands.
    auto cell = std::make_shared<QMBRIconTextCell>(kit::Passkey<QMBRIconTextCell>(), kit::Rect(0, 0, 320, 44),
                                                   "QMBRIconTextCell");
    cell->installSelectedBackground();
    cell->m_text = std::move(text);
    cell->m_icon = std::move(icon);
    cell->m_isEven = isEven;
    cell->setCellType(type);
    if (disclosure) cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

// The number in each factory goes to setCellType and the closing flag decides the disclosure
// indicator.
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithText(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 1, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextFull(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 10, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextRoundTop(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 4, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextRoundTopPlain(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 5, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextRounded(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 6, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextRoundBottom(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 7, true); }
std::shared_ptr<QMBRIconTextCell> QMBRIconTextCell::createCellWithTextNoAccessory(std::string t, std::shared_ptr<kit::Image> i, bool e) { return create(std::move(t), std::move(i), e, 1, false); }

void QMBRIconTextCell::drawRect(kit::Context& context, kit::Rect rect) {
    auto& palette = QMBRColors::instance();
    // Set before the base class draws and looked up on each draw, so the row follows the palette's
    // present colours. The text comes last, over whatever the base has painted.
    setBgcolor(m_isEven ? palette.evenBackground() : palette.oddBackground());
    QMBRCell::drawRect(context, rect);
    drawText(context, m_text, m_icon, false);
}

void QMBRIconTextCell::drawBackgroundRect(kit::Context& context, kit::Rect rect) {
    QMBRCell::drawBackgroundRect(context, rect);
    drawText(context, m_text, m_icon, true);
}

void QMBRIconTextCell::drawText(kit::Context& context, const std::string& text, const std::shared_ptr<kit::Image>& icon,
                                bool selected) {
    auto& palette = QMBRColors::instance();
    const double screenWidth = QMBRConfiguration::getScreenWidth();
    const kit::Color color = selected ? palette.textSelected() : palette.textForground();
    if (!selected) palette.textShadowBegin(context);
    if (icon) {
        // The left edge leaves room for the icon drawn at x 13. Both layouts end at the same right
        // edge, screenWidth - 27: at 320 this box runs from 43 to 293, and the one without an icon
        // from 13 to 293.
        context.drawText(text, kit::Rect(43, 10, screenWidth - 40 - 30, 24), preferredBoldFont(18), color,
                         kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
        palette.textShadowEnd(context);
        drawImage(context, icon, {13, 10}, selected ? palette.selectedIconOverlayColor() : palette.iconOverlayColor());
    } else {
        const double width = screenWidth - 40;
        // The box is as tall as the text measured at this width, but at most 400, so a very long
        // text is cut off rather than growing without limit.
        const double height = std::min(400.0, kit::TextFrame::sizeOfText(text, preferredFont(12), width).height);
        context.drawText(text, kit::Rect(13, 10, width, height), preferredBoldFont(12), color, kit::TextAlignment::Left,
                         kit::LineBreakMode::TruncateTail);
        palette.textShadowEnd(context);
    }
}

void QMBRIconTextCell::drawImage(kit::Context& context, const std::shared_ptr<kit::Image>& image, kit::Point point,
                                 kit::Color overlay) {
    if (!image) return;
    const kit::Size size = image->size();
    // The icon is recoloured pixel by pixel on each call; nothing is cached between draws.
    auto shape = tinted(*image, overlay);
    context.save();
    // Moving the origin lets the image be drawn at (0, 0); restore() undoes the move for whatever
    // is drawn next.
    context.translate(point.x, point.y);
    QMBRColors::instance().textShadowBegin(context);
    context.drawImage(shape, kit::Rect(0, 0, size.width, size.height));
    QMBRColors::instance().textShadowEnd(context);
    context.restore();
}
