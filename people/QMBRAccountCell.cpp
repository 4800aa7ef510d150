/*
 * Builds and fills an account row whose text is drawn by hand, while the avatar and badges are
 * image views on top of the drawing. The row holds the user, and the drawn view reads it back
 * through a weak link each time it paints, so a change of user has to be followed by a redraw.
 * Frames follow the content area: the drawn view is resized first and the badges are then placed
 * from its width. Avatars arrive later through the image cache, and a counter decides whether an
 * arriving image still belongs to the row.
 */
#include "people/QMBRAccountCell.h"

#include "cells/PreviewImageCache.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRColors.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "people/QMBRPeopleRows.h"

// Rows have to be made here and not by the constructor alone. The frame is set first because the
// subviews are sized from it, and the subviews are built only once a shared pointer owns the row,
// which shared_from_this needs. Layout and updates use those subviews without a null check.
std::shared_ptr<QMBRAccountCell> QMBRAccountCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRAccountCell>(std::move(reuseIdentifier));
    cell->setFrame(frame);
    cell->createCell();
    return cell;
}

void QMBRAccountCell::createCell() {
    // The drawing covers the row's content area (the row less its accessory) and follows it as the
    // column widens or narrows, so the badges and the lines end where the row does.
    const kit::Rect area = contentView()->bounds();
    const double width = area.size.width;
    m_accountContentView = std::make_shared<QMBRAccountCellView>(area);
    m_accountContentView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_accountContentView->setAutoresizesSubviews(true);
    // The drawn view keeps only a weak reference to the row, so the two do not keep each other
    // alive.
    m_accountContentView->setCell(std::static_pointer_cast<QMBRAccountCell>(shared_from_this()));
    contentView()->addSubview(m_accountContentView);
    const kit::Color background = QMBRColors::instance().oddBackground();
    setBackgroundColor(background);
    m_accountContentView->setBackgroundColor(background);

    m_iconView = std::make_shared<kit::ImageView>(kit::Rect(4, 6, 48, 48));
    people::styleAvatar(*m_iconView, 48, true);
    m_iconView->setImage(QMBRIconRepository::defaultIcon());

    m_verified = std::make_shared<kit::ImageView>(kit::Rect(width - 30, 10, 23, 23));
    m_verified->setImage(kit::imageNamed("verified.png"));
    // The flexible left margin keeps the distance to the right edge. In an area 320 wide the badge
    // spans 290 to 313, and at 400 wide it spans 370 to 393.
    m_verified->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_verified->setAccessibilityLabel("Verified Account");
    m_protectedAccount = std::make_shared<kit::ImageView>(kit::Rect(width - 18, 14, 16, 16));
    m_protectedAccount->setImage(kit::imageNamed("1552-locked"));
    m_protectedAccount->setContentMode(kit::ContentMode::ScaleAspectFit);
    m_protectedAccount->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_protectedAccount->setAccessibilityLabel("Protected Account");
    m_accountContentView->addSubview(m_verified);
    m_accountContentView->addSubview(m_protectedAccount);
    m_accountContentView->addSubview(m_iconView);
}

void QMBRAccountCell::placeBadges() {
    const double width = m_accountContentView->bounds().size.width;
    // With no user both flags are false, so both badges are hidden.
    const bool verified = m_user && m_user->verified(), locked = m_user && m_user->protected_();
    m_verified->setHidden(!verified);
    m_protectedAccount->setHidden(!locked);
    // Beside the verified badge when both show, else at the edge.
    m_protectedAccount->setFrame(kit::Rect(verified && locked ? width - 43 : width - 18, 14, 16, 16));
}

void QMBRAccountCell::layoutSubviews() {
    // The base class goes first because it settles the content view's bounds, which the next line
    // copies; the badges then use the width of the resized drawing.
    kit::TableViewCell::layoutSubviews();
    m_accountContentView->setFrame(contentView()->bounds());
    placeBadges();
}

void QMBRAccountCell::updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven) {
    // The accessory is set before the layout below, since it takes room from the content area that
    // the badges and text are measured against.
    setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    m_isEven = isEven;
    m_user = user;
    // The names are painted, not held in labels, so the row has to state its own accessibility
    // label.
    setAccessibilityLabel(user ? user->screen_name() : std::string());
    layoutIfNeeded();
    m_accountContentView->setFrame(contentView()->bounds());
    placeBadges();

    // Each update takes a new number, and a load remembers the one it started with. If the row
    // moves from user A (1) to user B (2) and A's image arrives late, 1 no longer equals 2 and the
    // image is dropped.
    const int generation = ++*m_iconGeneration;
    // The default avatar goes in before the load starts, so the last user's face does not linger
    // and an image delivered at once is not overwritten.
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    if (user && !user->profile_image_url().empty()) {
        std::weak_ptr<kit::ImageView> weakIcon = m_iconView;
        std::weak_ptr<int> current = m_iconGeneration;
        PreviewImageCache::sharedInstance()->loadImage(
            user->profile_image_url(), [weakIcon, current, generation](std::shared_ptr<kit::Image> image, bool) {
                auto icon = weakIcon.lock();
                auto gen = current.lock();
                // Does nothing when the row is gone, has moved on to another user, or the load
                // gave no image; the default avatar then stays.
                if (icon && gen && *gen == generation && image) icon->setImage(std::move(image));
            });
    }
    m_accountContentView->setNeedsLayout();
    // The drawn view does not notice a new user by itself; without this it would keep showing the
    // old names and counts.
    m_accountContentView->setNeedsDisplay();
    setNeedsDisplay();
}

void QMBRAccountCell::updateIcon() {
    std::shared_ptr<kit::Image> image;
    if (m_user && m_user->iconContainer()) image = m_user->iconContainer()->iconImage();
    m_iconView->setImage(image ? image : QMBRIconRepository::defaultIcon());
}

void QMBRAccountCellView::drawText(kit::Context& context, const std::string& secondLine, const QMBRUser& user,
                                   bool selected, double width) {
    auto& palette = QMBRColors::instance();
    // A selected row uses one colour for all its text, whatever colour the part normally has.
    auto pick = [&](const kit::Color& c) { return selected ? palette.textSelected() : c; };
    context.drawText(user.name(), kit::Rect(60, 5, width - 88, 24), people::boldFont(16), pick(palette.textForground()),
                     kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    context.drawText(secondLine, kit::Rect(60, 24, width - 88, 20), people::regularFont(14),
                     pick(palette.textAnnotateForground()), kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    // A record without a user id gets just the two name lines.
    if (user.user_id().empty()) return;

    const bool dark = palette.themeIsDark();
    std::shared_ptr<kit::Image> icon;
    double x = 60;
    if (kit::DeviceInfo::current().systemVersionNumber() >= 11) {
        icon = kit::tintedImage(kit::imageNamed("1703-user-group"),
                                dark ? kit::Color::whiteColor() : kit::Color::gray(0.33));
        // The icon is 29 wide, so from 70 it ends at 99, exactly where the labels begin; from 60
        // it ends at 89.
        if (dark) x = 70;
    } else {
        icon = kit::imageNamed(dark ? "895-user-groupi" : "895-user-group");
    }
    if (icon) context.drawImage(icon, kit::Rect(x, 46, 29, 20));
    const kit::Color labels = pick(palette.textTimeForeground());
    const kit::Color numbers = pick(palette.textAnnotateForground());
    context.drawText("Followers", kit::Rect(99, 44, 100, 20), people::boldFont(11), labels, kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
    context.drawText("Following", kit::Rect(99, 58, 100, 20), people::boldFont(11), labels, kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
    // Each count shares the top of its label, 44 or 58, and starts at 162, which leaves 63 points
    // for the label's word.
    context.drawText(std::to_string(user.followers_count()), kit::Rect(162, 44, 100, 20), people::regularFont(11),
                     numbers, kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
    context.drawText(std::to_string(user.friends_count()), kit::Rect(162, 58, 100, 20), people::regularFont(11),
                     numbers, kit::TextAlignment::Left, kit::LineBreakMode::TruncateTail);
}

void QMBRAccountCellView::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    auto owner = m_cell.lock();
    // Nothing is drawn once the row is gone or before it has been given a user.
    if (!owner || !owner->user()) return;
    drawText(context, "@" + owner->user()->screen_name(), *owner->user(), false, bounds().size.width);
}
