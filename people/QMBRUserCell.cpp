/*
 * Builds the row's views once and refills them for each user the row is given. updateByUserFull is
 * the entry point: it hands the user and flags to the content view, sets the badges and starts the
 * avatar load, whose result arrives later through a callback. The cell holds the user strongly and
 * the content view weakly, so the text lasts as long as the cell keeps that user. The unselected
 * text is drawn by the content view, the selected text by the cell's drawBackgroundRect, both
 * through the same static drawText.
 */
#include "people/QMBRUserCell.h"

#include "cells/PreviewImageCache.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageNamed.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "people/QMBRPeopleRows.h"

// Rows have to be made here and not by the constructor alone: createCell makes the subviews that
// updateByUserFull uses without a null check.
std::shared_ptr<QMBRUserCell> QMBRUserCell::initWithFrame(kit::Rect frame, std::string reuseIdentifier) {
    auto cell = std::make_shared<QMBRUserCell>(kit::Passkey<QMBRUserCell>(), frame, std::move(reuseIdentifier));
    cell->installSelectedBackground();
    cell->createCell();
    return cell;
}

void QMBRUserCell::createCell() {
    // The drawing covers the row's content area (the row less its accessory) and follows it as the
    // column widens or narrows, so the badges stay at the edge the reader sees, whatever the column.
    const kit::Rect area = contentView()->bounds();
    const double width = area.size.width;
    m_userContentView = std::make_shared<QMBRUserCellView>(area);
    m_userContentView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_userContentView->setAutoresizesSubviews(true);
    contentView()->addSubview(m_userContentView);

    const kit::Color background = QMBRColors::instance().oddBackground();
    setBackgroundColor(background);
    m_userContentView->setBackgroundColor(background);

    m_iconView = std::make_shared<kit::ImageView>(kit::Rect(7, 7, 30, 30));
    people::styleAvatar(*m_iconView, 30, false);
    m_iconView->setImage(QMBRIconRepository::defaultIcon());

    // On a content area 320 wide this badge spans 290 to 313. The flexible left margin keeps its
    // distance to the right edge when the width changes.
    m_verified = std::make_shared<kit::ImageView>(kit::Rect(width - 30, 10, 23, 23));
    m_verified->setImage(kit::imageNamed("verified.png"));
    m_verified->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_verified->setAccessibilityLabel("Verified Account");

    m_protectedAccount = std::make_shared<kit::ImageView>(kit::Rect(width - 18, 14, 16, 16));
    m_protectedAccount->setImage(kit::imageNamed("1552-locked"));
    m_protectedAccount->setContentMode(kit::ContentMode::ScaleAspectFit);
    m_protectedAccount->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
    m_protectedAccount->setAccessibilityLabel("Protected Account");

    m_userContentView->addSubview(m_verified);
    m_userContentView->addSubview(m_protectedAccount);
    m_userContentView->addSubview(m_iconView);
}

std::string QMBRUserCell::secondLine(const QMBRUser& user, bool following) {
    return "@" + user.screen_name() + (following ? " started following you" : "");
}

// Works from the current user and the content view's current width, so it can be called again at
// will. Both hidden flags are set each time because a re-used row still carries the previous
// user's; a null user hides both badges.
void QMBRUserCell::placeBadges() {
    const double width = m_userContentView->bounds().size.width;
    const bool verified = m_user && m_user->verified();
    const bool locked = m_user && m_user->protected_();
    m_verified->setHidden(!verified);
    m_protectedAccount->setHidden(!locked);
    // Beside the verified badge when both show, else at the edge.
    m_protectedAccount->setFrame(kit::Rect(verified && locked ? width - 43 : width - 18, 14, 16, 16));
}

void QMBRUserCell::updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven) {
    // Comes first because placeBadges below reads its width from this frame.
    m_userContentView->setFrame(contentView()->bounds());
    m_isEven = isEven;
    m_user = user;
    setAccessibilityLabel(user ? user->screen_name() : std::string());
    m_userContentView->setUser(user);
    m_userContentView->setIsEven(isEven);
    // The flag is copied here, so setFollowing has to be called before the update to show in this
    // pass.
    m_userContentView->setFollowing(m_following);
    placeBadges();
    updateIcon();
    m_userContentView->setNeedsLayout();
    m_userContentView->setNeedsDisplay();
    setNeedsDisplay();
}

void QMBRUserCell::updateIcon() {
    // Each call takes a new number. If user A's load took 1 and the row then passes to user B, the
    // counter is 2, and A's late completion finds 1 and leaves the icon alone.
    const int generation = ++*m_iconGeneration;
    // Set before the early return, so a user without a picture address does not keep the previous
    // user's avatar.
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    if (!m_user || m_user->profile_image_url().empty()) return;
    std::weak_ptr<kit::ImageView> weakIcon = m_iconView;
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

void QMBRUserCell::drawRect(kit::Context& context, kit::Rect rect) {
    // The content view covers the row and draws the two lines.
    QMBRCell::drawRect(context, rect);
}

void QMBRUserCell::drawBackgroundRect(kit::Context& context, kit::Rect rect) {
    QMBRCell::drawBackgroundRect(context, rect);
    if (m_user) {
        // Takes the content view's width, not the width of rect, so the name is cut at the same
        // place whether the row is selected or not.
        QMBRUserCellView::drawText(context, secondLine(*m_user, false), m_user->name(), true,
                                   m_userContentView->bounds().size.width);
    }
    placeBadges();
}

void QMBRUserCellView::drawText(kit::Context& context, const std::string& secondLine, const std::string& name,
                                bool selected, double width) {
    auto& palette = QMBRColors::instance();
    // Both boxes start at 43, right of the avatar that ends at 37; for a width of 320 they are 250
    // wide and end at 293.
    context.drawText(name, kit::Rect(43, 5, width - 70, 24), people::boldFont(16),
                     selected ? palette.textSelected() : palette.textForground(), kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
    context.drawText(secondLine, kit::Rect(43, 24, width - 70, 20), people::regularFont(14),
                     selected ? palette.textSelected() : palette.textAnnotateForground(), kit::TextAlignment::Left,
                     kit::LineBreakMode::TruncateTail);
}

void QMBRUserCellView::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    // The weak pointer is empty when no user was set or the row has let go of it; then no text is
    // drawn.
    auto user = m_user.lock();
    if (!user) return;
    drawText(context, QMBRUserCell::secondLine(*user, m_following), user->name(), false, bounds().size.width);
}
