/*
 * Shows a user who liked a tweet, with a headline and the user's description below it. The two
 * public update methods go through update, which stores the user, restarts the avatar load and
 * asks for a redraw. The text is drawn straight into the cell by drawText, for the normal state
 * from drawRect and for the selected state from drawBackgroundRect. Fonts and wording are read
 * from the configuration at drawing time, so a changed setting shows at the next redraw.
 */
#include "people/QMBRUserFavoriteCell.h"

#include <algorithm>

#include "cells/PreviewImageCache.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "people/QMBRPeopleRows.h"

namespace {

// The text box sits right of the avatar and keeps 4 pt to the right edge.
constexpr double kTextX = 42, kTextInset = 46;

// Maps the text size setting to points. Name and body differ at setting 3 alone, 16 against 15; a
// value outside 0 to 5 gives 14, the same as setting 2.
int textSizeFor(int32_t setting, bool name) {
    switch (setting) {
        case 0: return 12;
        case 1: return 13;
        case 2: return 14;
        case 3: return name ? 16 : 15;
        case 4: return 16;
        case 5: return 18;
        default: return 14;
    }
}

}  // namespace

std::shared_ptr<QMBRUserFavoriteCell> QMBRUserFavoriteCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRUserFavoriteCell>(kit::Passkey<QMBRUserFavoriteCell>(), frame,
                                                       std::move(reuseIdentifier));
    cell->installSelectedBackground();
    // Makes the icon view, which updateIcon and drawRect use without a null check.
    cell->createCell();
    return cell;
}

void QMBRUserFavoriteCell::createCell() {
    m_iconView = QMBRRoundedIconViewNoShadow::initWithFrame(kit::Rect(7, 7, 30, 30), QMBRIconRepository::defaultIcon(), 5);
    contentView()->addSubview(m_iconView);
}

kit::Font QMBRUserFavoriteCell::textFont() {
    return people::regularFont(textSizeFor(QMBRConfiguration::instance().textSize(), false));
}

kit::Font QMBRUserFavoriteCell::nameFont() {
    const int size = textSizeFor(QMBRConfiguration::instance().textSize(), true);
    return QMBRConfiguration::instance().boldUser() ? people::boldFont(size) : people::regularFont(size);
}

// Measures with the font, width and wrapping that drawText uses; change them in both places or the
// box will not fit the text. A row 320 wide leaves 274 for the text, and a row narrower than the
// inset gives 0, not a negative width. The result is capped at 1000 points.
double QMBRUserFavoriteCell::getTextboxHeight(const std::string& text, kit::Rect rect) {
    if (text.empty()) return 0;
    const double width = std::max(0.0, rect.size.width - kTextInset);
    kit::TextFrame frame(text, textFont(), width, kit::TextAlignment::Left, kit::LineBreakMode::WordWrap, kMaxTextLines);
    return std::min(frame.fittingSize().height, 1000.0);
}

std::string QMBRUserFavoriteCell::firstLine(const QMBRUser& user) {
    // The at sign goes before screen names only, as in the tweet rows.
    if (QMBRConfiguration::instance().displayName() == 1 && !user.name().empty()) return user.name() + " liked your tweet";
    return "@" + user.screen_name() + " liked your tweet";
}

void QMBRUserFavoriteCell::update(const std::shared_ptr<QMBRUser>& user, bool isEven, int32_t cellType) {
    setAccessoryType(kit::TableViewCellAccessoryType::None);
    setCellType(cellType);
    m_isEven = isEven;
    m_user = user;
    setAccessibilityLabel(user ? user->screen_name() : std::string());
    updateIcon();
    setNeedsDisplay();
}

// The two entry points differ in the cell type alone, 10 here and 1 below.
void QMBRUserFavoriteCell::updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven) { update(user, isEven, 10); }
void QMBRUserFavoriteCell::updateByUser(const std::shared_ptr<QMBRUser>& user, bool isEven) { update(user, isEven, 1); }

void QMBRUserFavoriteCell::updateIcon() {
    // Taking a new number makes earlier loads stale: a completion that carries 4 while the counter
    // stands at 5 is ignored.
    const int generation = ++*m_iconGeneration;
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    if (!m_user || m_user->profile_image_url().empty()) return;
    // Weak pointers let the row go while a load is still running; the completion then finds
    // nothing to update.
    std::weak_ptr<QMBRRoundedIconViewNoShadow> weakIcon = m_iconView;
    std::weak_ptr<int> current = m_iconGeneration;
    PreviewImageCache::sharedInstance()->loadImage(
        m_user->profile_image_url(), [weakIcon, current, generation](std::shared_ptr<kit::Image> image, bool) {
            auto icon = weakIcon.lock();
            auto gen = current.lock();
            // A failed load keeps the default avatar; a row re-used meanwhile keeps its new user's.
            if (!icon || !gen || *gen != generation || !image) return;
            icon->setImage(std::move(image));
        });
}

void QMBRUserFavoriteCell::drawRect(kit::Context& context, kit::Rect rect) {
    auto& palette = QMBRColors::instance();
    // The stripe colour is set before the base class draws, and the text goes on top afterwards.
    setBgcolor(m_isEven ? palette.evenBackground() : palette.oddBackground());
    QMBRCell::drawRect(context, rect);
    drawText(context, rect, false);
    // The icon view is created with a white background; clearing it lets the stripe show where the
    // image leaves it uncovered.
    m_iconView->setBackgroundColor(kit::Color::clearColor());
}

void QMBRUserFavoriteCell::drawBackgroundRect(kit::Context& context, kit::Rect rect) {
    QMBRCell::drawBackgroundRect(context, rect);
    drawText(context, rect, true);
}

void QMBRUserFavoriteCell::drawText(kit::Context& context, kit::Rect rect, bool selected) const {
    // Returns before textShadowBegin, so that the begin and end calls stay paired.
    if (!m_user) return;
    auto& palette = QMBRColors::instance();
    const auto& config = QMBRConfiguration::instance();
    palette.textShadowBegin(context);
    kit::Color nameColor = palette.textForground();
    // Selection wins over the theme: the palette's own name colour applies to unselected rows of
    // theme 9, and only if the palette has one.
    if (selected) nameColor = palette.textSelected();
    else if (config.theme() == 9 && palette.nameColor()) nameColor = *palette.nameColor();
    context.drawText(firstLine(*m_user), kit::Rect(43, 5, QMBRConfiguration::getScreenWidth() - 30, 24), nameFont(),
                     nameColor, kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    const std::string text = m_user->description();
    if (!text.empty()) {
        // Has to match the width in getTextboxHeight, which supplies the height of this box.
        const double width = std::max(0.0, rect.size.width - kTextInset);
        // The box is as high as 25 lines at most: what does not fit is not drawn.
        context.drawText(text, kit::Rect(kTextX, 26, width, getTextboxHeight(text, rect)), textFont(),
                         selected ? palette.textSelected() : palette.textForground(), kit::TextAlignment::Left,
                         kit::LineBreakMode::WordWrap);
    }
    palette.textShadowEnd(context);
}
