#pragma once
// One entry of the activity list: the avatar of whoever acted, a line saying what they did, the
// tweet it was about on one line, and when.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Passkey.h"
#include "kit/ui/TableViewCell.h"
#include "model/TWNotification.h"

class QMBRNotificationCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QMBRNOTIFICATIONCELL_REUSE_ID";
    static constexpr int64_t kAvatarTag = 123;

    explicit QMBRNotificationCell(kit::Passkey<QMBRNotificationCell>);
    static std::shared_ptr<QMBRNotificationCell> init();
    std::string className() const override { return "QMBRNotificationCell"; }

    void updateCell(const std::shared_ptr<TWNotification>& notification);
    const std::shared_ptr<TWNotification>& notification() const { return m_notification; }

    // The picture of whoever acted: the first user of a follow, the liker's own picture for a
    // like that recorded one, else the tweet's author.
    static std::string avatarUrlFor(const TWNotification& entry);

    const std::shared_ptr<kit::ImageView>& avatar() const { return m_avatar; }
    const std::string& avatarUrl() const { return m_avatarUrl; }
    const std::shared_ptr<kit::Label>& notificationSender() const { return m_sender; }
    const std::shared_ptr<kit::Label>& notificationContent() const { return m_content; }
    const std::shared_ptr<kit::Label>& notificationDate() const { return m_date; }

    void layoutSubviews() override;

private:
    void createCell();

    std::shared_ptr<TWNotification> m_notification;
    std::shared_ptr<kit::ImageView> m_avatar;
    std::string m_avatarUrl;
    std::shared_ptr<kit::Label> m_sender, m_content, m_date;
};
