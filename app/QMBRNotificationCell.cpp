/*
 * Builds the views of one activity row once and refills them each time the row is given another
 * entry. init() creates the avatar and three labels, updateCell() sets picture, texts and the
 * height of the date line, and layoutSubviews() fits the label widths to the row. m_avatarUrl
 * names the picture the row wants now, and a finished download is compared with it before it is
 * shown.
 */
#include "app/QMBRNotificationCell.h"

#include "app/QMBRNotificationsViewController.h"
#include "cells/PreviewImageView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "net/QMBRIconRepository.h"

QMBRNotificationCell::QMBRNotificationCell(kit::Passkey<QMBRNotificationCell>)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, kReuseIdentifier) {}

std::shared_ptr<QMBRNotificationCell> QMBRNotificationCell::init() {
    // Cells must come from here: the constructor makes no subviews, and updateCell() and
    // layoutSubviews() use them without a null check. createCell() is a separate step after it.
    auto cell = std::make_shared<QMBRNotificationCell>(kit::Passkey<QMBRNotificationCell>());
    cell->createCell();
    return cell;
}

void QMBRNotificationCell::createCell() {
    const auto& colors = QMBRColors::instance();
    auto content = contentView();
    content->setBackgroundColor(kit::Color::clearColor());
    content->setOpaque(false);

    m_avatar = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(10, 6, 55, 55));
    m_avatar->setBackgroundColor(kit::Color::clearColor());
    m_avatar->setUserInteractionEnabled(true);
    m_avatar->setTag(kAvatarTag);
    m_avatar->setClipsToBounds(true);
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        // Half the side, 55 / 2 = 27.5, rounds the square into a circle; the clipping set above
        // cuts the picture to that shape.
        m_avatar->setCornerRadius(27.5);
        m_avatar->setBorderWidth(2);
        m_avatar->setBorderColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                                      : kit::Color::whiteColor());
    } else {
        m_avatar->setCornerRadius(5);
    }
    content->addSubview(m_avatar);

    // The width is the one at creation and may change; layoutSubviews() sets the widths again. The
    // labels start at x = 65, where the avatar ends (10 + 55).
    const double w = bounds().width();
    m_sender = kit::Label::make(kit::Rect(65, 0, w - 80, 30));
    m_sender->setFont(kit::Font::boldSystemFont(14));
    m_content = kit::Label::make(kit::Rect(65, 20, w - 90, 30));
    m_content->setFont(kit::Font::systemFont(14));
    m_content->setNumberOfLines(1);
    m_content->setLineBreakMode(kit::LineBreakMode::TruncateTail);
    m_date = kit::Label::make(kit::Rect(65, 40, w - 80, 30));
    m_date->setFont(kit::Font::systemFont(14));
    // The label frames are 30 high but only 20 apart, so they overlap by 10; the clear background
    // keeps one from covering its neighbour's text.
    for (const auto& label : {m_sender, m_content, m_date}) {
        label->setBackgroundColor(kit::Color::clearColor());
        content->addSubview(label);
    }
    m_sender->setTextColor(colors.textForground());
    m_content->setTextColor(colors.textForground());
    m_date->setTextColor(colors.textTimeForeground());

    setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    setBackgroundColor(colors.oddBackground());
    content->setBackgroundColor(colors.oddBackground());
}

// A missing first user, or a like without its own picture, falls through to the tweet's author.
// With no tweet either the result is empty, and updateCell() then keeps the default icon.
std::string QMBRNotificationCell::avatarUrlFor(const TWNotification& entry) {
    if (const auto& users = entry.users(); users && !users->empty() && (*users)[0]) {
        return (*users)[0]->profile_image_url();
    }
    if (entry.type() == "favorite" && entry.fromProfileImageUrl() && !entry.fromProfileImageUrl()->empty()) {
        return *entry.fromProfileImageUrl();
    }
    return entry.message() ? entry.message()->profile_image_url() : std::string();
}

void QMBRNotificationCell::updateCell(const std::shared_ptr<TWNotification>& notification) {
    m_notification = notification;
    if (!notification) return;
    const TWNotification& entry = *notification;

    const std::string url = avatarUrlFor(entry);
    // An unchanged address keeps the picture already shown, so updating a row with the same entry
    // neither flickers nor loads again.
    if (url != m_avatarUrl || !m_avatar->image()) {
        m_avatarUrl = url;
        // The default icon goes in before the load starts; otherwise a reused row would show the
        // former person's face until the new picture arrives, or for good if it fails.
        m_avatar->setImage(QMBRIconRepository::defaultIcon());
        auto loader = PreviewImageView::imageLoader();
        if (loader && !url.empty()) {
            std::weak_ptr<QMBRNotificationCell> weak = std::static_pointer_cast<QMBRNotificationCell>(shared_from_this());
            loader->loadImage(url, [weak, url](std::shared_ptr<kit::Image> image, bool) {
                auto self = weak.lock();
                // A reused row may show another entry by now.
                if (!self || !image || self->m_avatarUrl != url) return;
                self->m_avatar->setImage(image);
            });
        }
    }

    // A follow has no tweet line: the date takes its place.
    const double w = bounds().width();
    // 20 is the y of the tweet line and 40 that of the usual date line. It is set for every entry
    // because a reused row may come from the other kind.
    m_date->setFrame(kit::Rect(65, entry.type() == "follow" ? 20 : 40, w - 90, 30));
    // A type this list does not know shows no texts, rather than those of the row's former entry.
    const auto texts = QMBRNotificationsViewController::textsForEntry(entry);
    m_sender->setText(texts.sender);
    m_content->setText(texts.content);
    m_date->setText(entry.timestamp() ? QMBRExtended::descriptionWithQMBRStyleRelative(*entry.timestamp()) : "");
    setAccessibilityLabel(texts.sender + " " + texts.content);
    setNeedsDisplay();
}

void QMBRNotificationCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    auto frame = [](const std::shared_ptr<kit::Label>& label, double width) {
        // Only the width changes. The y must be kept, because updateCell() moves the date for a
        // follow. In a row 320 wide the sender gets 240 and the other two 230.
        kit::Rect f = label->frame();
        label->setFrame(kit::Rect(f.origin.x, f.origin.y, width, f.height()));
    };
    frame(m_sender, w - 80);
    frame(m_content, w - 90);
    frame(m_date, w - 90);
}
