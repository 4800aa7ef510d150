/*
 * Builds and fills the one-line row shown in place of a muffled tweet, using the spacing and fonts
 * of ordinary tweet rows. initWithStyle creates the cell and its two labels once; updateFull then
 * puts a status into it, sizes the name label to its text and gives the rest of the width to the
 * tweet. Drawing picks the even or odd stripe, fills the row with it and lets the base cell draw
 * on top. The metrics source is shared by all these rows and guarded by a lock.
 */
#include "cells/QMBRStatusMuffledCell.h"

#include <array>
#include <mutex>

#include "cells/QMBRStatusAltCell.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRSelectedCellBackgroundView.h"
#include "model/QMBRStatus.h"

namespace {

// Guards g_metricsSource, which is replaced and copied under it but called outside it.
std::mutex g_lock;
std::function<QMBRStatusMuffledCell::RowMetrics()> g_metricsSource;

// Points by text size 0 to 7; any other size takes the last column.
template <class T>
T bySize(int32_t size, const std::array<T, 9>& column) {
    // The range test comes before the cast, so a negative size cannot turn into a huge index.
    return size >= 0 && size <= 7 ? column[static_cast<size_t>(size)] : column[8];
}

}  // namespace

// Existing rows are not touched: they take new fonts at their next updateFull, but the spacing was
// read when their labels were made.
void QMBRStatusMuffledCell::setRowMetricsSource(std::function<RowMetrics()> source) {
    std::lock_guard lock(g_lock);
    g_metricsSource = std::move(source);
}

// Copies the source under the lock and calls the copy after releasing it. The mutex is not
// recursive, so a source that itself called setRowMetricsSource would otherwise block on it.
QMBRStatusMuffledCell::RowMetrics QMBRStatusMuffledCell::rowMetrics() {
    std::function<RowMetrics()> source;
    {
        std::lock_guard lock(g_lock);
        source = g_metricsSource;
    }
    if (source) return source();
    // The collapsed row lines up with the tweet rows around it.
    RowMetrics m;
    m.spacing = QMBRStatusAltCell::spacingForFontSize();
    m.nameFont = QMBRStatusAltCell::nameFont();
    m.metaFont = QMBRStatusAltCell::metaFont();
    return m;
}

double QMBRStatusMuffledCell::selectedFontSizeForTextSize(int32_t textSize) {
    // Size 0 gives 12 and size 7 gives 22, while 8 or -1 takes the last entry, 14.
    return bySize<double>(textSize, {12, 13, 14, 15, 16, 18, 20, 22, 14});
}

QMBRStatusMuffledCell::QMBRStatusMuffledCell(kit::Passkey<QMBRStatusMuffledCell>, kit::TableViewCellStyle style,
                                             std::string reuseIdentifier)
    : QMBRCell(style, std::move(reuseIdentifier)) {}

std::shared_ptr<QMBRStatusMuffledCell> QMBRStatusMuffledCell::initWithStyle(kit::TableViewCellStyle style,
                                                                            std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRStatusMuffledCell>(kit::Passkey<QMBRStatusMuffledCell>(), style,
                                                        std::move(reuseIdentifier));
    // The subviews are built after make_shared has returned, not in the constructor, where the
    // cell has no shared owner yet.
    cell->installSelectedBackground();
    cell->createCell();
    return cell;
}

void QMBRStatusMuffledCell::createCell() {
    // Fixes the label height for the life of the cell, since updateFull keeps the heights it
    // finds.
    const double s = rowMetrics().spacing;
    auto content = contentView();
    m_screenNameLabel = kit::Label::make(kit::Rect(8, 0, 200, s + 44));
    content->addSubview(m_screenNameLabel);
    // The x and width are placeholders; updateFull sets both once the name's width is known.
    m_statusLabel = kit::Label::make(kit::Rect(200, 0, 200, s + 44));
    m_statusLabel->setNumberOfLines(1);
    m_statusLabel->setLineBreakMode(kit::LineBreakMode::TruncateTail);
    content->addSubview(m_statusLabel);

    const auto& colors = QMBRColors::instance();
    const auto& config = QMBRConfiguration::instance();
    content->setBackgroundColor(colors.evenBackground());
    setBackgroundColor(colors.evenBackground());
    m_statusLabel->setTextColor(colors.textForground());
    // The name has a colour of its own only under theme 9, and only if one is set; otherwise it
    // matches the tweet text.
    m_screenNameLabel->setTextColor(config.theme() == 9 && colors.nameColor() ? *colors.nameColor()
                                                                              : colors.textForground());
    setAccessoryType(kit::TableViewCellAccessoryType::None);

    m_selectedFontSize = selectedFontSizeForTextSize(config.textSize());
    auto selected = QMBRSelectedCellBackgroundView::initWithFrame(kit::Rect());
    selected->setStatus(m_status);
    selected->setTheme(config.theme());
    selected->setFontSize(int32_t(m_selectedFontSize));
    setSelectedBackgroundView(selected);
}

// Can be called again for another status on the same cell. Without a message the name is just "@".
void QMBRStatusMuffledCell::updateFull(const std::shared_ptr<QMBRStatus>& status, bool isEven) {
    setAccessoryType(kit::TableViewCellAccessoryType::None);
    m_isEven = isEven;
    m_status = status;
    const auto message = status ? status->message() : nullptr;
    const std::string screenName = message ? message->screenName() : std::string();
    const auto metrics = rowMetrics();

    const std::string name = "@" + screenName;
    m_screenNameLabel->setFont(metrics.nameFont);
    m_screenNameLabel->setText(name);
    m_statusLabel->setFont(metrics.metaFont);
    if (message)
        m_statusLabel->setText(QMBRConfiguration::instance().showHiddenMetadata() ? message->text()
                                                                                 : message->textDisplay());

    // Measured with the same font the label was given above; another font would cut the name or
    // leave a gap.
    const double w = kit::TextFrame::sizeOfText(name, metrics.nameFont).width;
    const auto nameFrame = m_screenNameLabel->frame();
    m_screenNameLabel->setFrame(kit::Rect(nameFrame.origin.x, nameFrame.origin.y, w + 7, nameFrame.height()));
    const auto statusFrame = m_statusLabel->frame();
    // Starts where the name label ends and stops 27 points short of the screen's right edge. On a
    // 320-point screen with the name at 8 and 60 wide, it starts at 75 and is 320 - 67 - 8 - 27 =
    // 218 wide. The name's x is never changed, so repeated updates do not drift.
    m_statusLabel->setFrame(kit::Rect(nameFrame.origin.x + w + 7, statusFrame.origin.y,
                                      QMBRConfiguration::getScreenWidth() - (w + 7) - nameFrame.origin.x - 7 - 20,
                                      statusFrame.height()));
    setAccessibilityLabel("Muffled tweet for " + name);
    setNeedsDisplay();
}

void QMBRStatusMuffledCell::drawBackgroundRect(kit::Context&, kit::Rect) {
    const auto& colors = QMBRColors::instance();
    setBgcolor(m_isEven ? colors.evenBackground() : colors.oddBackground());
}

void QMBRStatusMuffledCell::drawRect(kit::Context& context, kit::Rect rect) {
    // Must come first: it sets bgcolor, which the fill below dereferences.
    drawBackgroundRect(context, rect);
    // The row keeps the base's type 0, whose background is the subclass's own to paint: the stripe.
    context.fillRect(bounds(), *bgcolor());
    QMBRCell::drawRect(context, rect);
}

// This class sets neither root nor index, so the list has to set both and keep index current for
// the right row to be reported. With root gone nothing happens.
void QMBRStatusMuffledCell::accessibilityElementDidBecomeFocused() {
    if (auto r = root.lock()) r->voiceOverFocusedIndex(index);
}
