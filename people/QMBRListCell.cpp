/*
 * Shows one Twitter list as a table row, with the text painted by a drawn view and the avatar in
 * an image view on top of it. A cell is made through initWithFrame() and then filled by one of the
 * update methods, which both end in show(). That stores the list, starts the avatar and asks for a
 * redraw, during which the drawn view reads the list back from the cell. An avatar that is not
 * loaded yet is awaited through an observer, which is dropped when the row gets another list.
 */
#include "people/QMBRListCell.h"

#include "kit/graphics/Context.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "model/QMBRList.h"

namespace {

// Falls back to the system's bold font when QMBRFonts has none to give for the size.
kit::Font boldFont(int32_t size) {
    return QMBRFonts::sharedInstance().boldFontOfSize(size).value_or(kit::Font::boldSystemFont(size));
}

}  // namespace

std::shared_ptr<QMBRListCell> QMBRListCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRListCell>(kit::Passkey<QMBRListCell>(), frame, std::move(reuseIdentifier));
    // build() calls shared_from_this(), which needs an existing shared owner, so this work cannot
    // move into the constructor.
    cell->installSelectedBackground();
    cell->build();
    return cell;
}

void QMBRListCell::build() {
    QMBRColors& colors = QMBRColors::instance();
    const kit::Rect f = frame();
    // The screen's width is only a starting size; show() fits the view to the cell each time the
    // row is filled.
    m_drawnView = std::make_shared<QMBRListCellView>(
        kit::Rect(f.origin.x, f.origin.y, QMBRConfiguration::getScreenWidth(), f.size.height));
    m_drawnView->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin | kit::AutoresizingFlexibleBottomMargin);
    m_drawnView->setBackgroundColor(colors.oddBackground());
    setBackgroundColor(colors.oddBackground());
    // The cell owns this view, so the view keeps just a weak pointer back; a strong one would keep
    // both alive for good.
    m_drawnView->setCell(std::static_pointer_cast<QMBRListCell>(shared_from_this()));
    contentView()->addSubview(m_drawnView);

    // A 30-point avatar with 7 above and below fills the 44-point row. It ends at x 37, and the
    // text starts at 43.
    m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(7, 7, kAvatarSide, kAvatarSide));
    m_iconView->setClipsToBounds(true);
    // Style 1 gives a round avatar, since the radius of 15 is half its side, with a border that
    // takes the navigation bar's colour on a dark theme if there is one. Other styles get slightly
    // rounded corners and no border.
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        m_iconView->setCornerRadius(kAvatarSide / 2);
        m_iconView->setBorderWidth(2);
        m_iconView->setBorderColor(colors.themeIsDark() && colors.navBarBackgroundColor() ? *colors.navBarBackgroundColor()
                                                                                          : kit::Color::gray(1));
    } else {
        m_iconView->setCornerRadius(5);
        m_iconView->setBorderWidth(0);
    }
    m_drawnView->addSubview(m_iconView);
}

void QMBRListCell::updateByListFull(const std::shared_ptr<QMBRList>& list, bool isEven) { show(list, isEven, 10); }
void QMBRListCell::updateByList(const std::shared_ptr<QMBRList>& list, bool isEven) { show(list, isEven, 1); }

void QMBRListCell::show(const std::shared_ptr<QMBRList>& list, bool isEven, int32_t type) {
    m_drawnView->setFrame(kit::Rect(0, 0, frame().size.width, frame().size.height));
    setCellType(type);
    m_isEven = isEven;
    // Has to be set before updateIcon(), which reads the avatar address from m_list.
    m_list = list;
    m_iconView->setBackgroundColor(std::nullopt);
    if (list) setAccessibilityLabel(list->screen_name() + " " + list->name());
    setIsAccessibilityElement(true);
    if (list && !list->profile_image_url().empty()) {
        // A reused row may have been made transparent by a list without an avatar.
        m_iconView->setAlpha(1);
        updateIcon();
    } else {
        // No avatar address: no avatar at all, not the placeholder.
        m_iconView->setAlpha(0);
        // Ends any wait for the avatar of the list shown before.
        m_iconObserver = {};
    }
    setNeedsDisplay();
    // The text is painted by the drawn view, so redrawing the cell alone would leave the old
    // list's name.
    m_drawnView->setNeedsDisplay();
}

void QMBRListCell::updateIcon() {
    // The default avatar goes in first, so a reused row does not show the previous owner's picture
    // while the new one loads.
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    m_iconObserver = {};
    if (!m_list) return;
    auto container = QMBRIconRepository::instance().iconContainerForURL(m_list->profile_image_url());
    if (!container) return;
    // An avatar that is already loaded is shown at once, and no observer is needed.
    if (auto image = container->iconImage()) {
        m_iconView->setImage(image);
        return;
    }
    // Shown when it arrives, unless the row has been given another list meanwhile.
    std::weak_ptr<kit::ImageView> icon = m_iconView;
    const std::weak_ptr<QMBRIconContainer> awaited = container;
    auto self = weak_from_this();
    // The observer hears of other avatars too, so it compares the arrived container with the
    // awaited one. Everything is captured weakly, so a waiting row can be destroyed. Clearing the
    // token comes last because it may destroy this very lambda.
    m_iconObserver = QMBRIconRepository::addObserver(this, [icon, awaited, self](const auto& arrived) {
        auto view = icon.lock();
        if (!view || arrived != awaited.lock()) return;
        view->setImage(arrived->iconImage());
        // Heard once: the row stops listening.
        if (auto cell = std::static_pointer_cast<QMBRListCell>(self.lock())) cell->m_iconObserver = {};
    });
}

void QMBRListCellView::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    auto cell = m_cell.lock();
    // With the cell gone or no list set, the row stays without text.
    if (!cell || !cell->list()) return;
    drawText(context, *cell->list(), false);
    drawScreenName(context, *cell->list(), false);
}

void QMBRListCellView::drawText(kit::Context& context, const QMBRList& list, bool selected) {
    QMBRColors& colors = QMBRColors::instance();
    // The name's box runs from y 5 to 29 and the owner's from 25 to 41, so both lines fit the
    // 44-point row. A name wider than 250 points is cut at its end.
    context.drawText(list.displayName(), kit::Rect(43, 5, 250, 24), boldFont(18),
                     selected ? colors.textSelected() : colors.textForground(), kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
}

void QMBRListCellView::drawScreenName(kit::Context& context, const QMBRList& list, bool selected) {
    QMBRColors& colors = QMBRColors::instance();
    // A list without a user object falls back to the screen name it carries itself.
    const std::string owner = list.user() ? list.user()->screen_name() : list.screen_name();
    context.drawText("by @" + owner, kit::Rect(43, 25, 250, 16), boldFont(12),
                     selected ? colors.textSelected() : colors.textAnnotateForground(), kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
}
