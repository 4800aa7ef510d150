#pragma once
// The row of "Recently Liked": the avatar, "<name> liked your tweet" on the first line and the liked
// tweet's text word-wrapped below it (at most 25 lines). Its height follows the measured text.
#include <memory>
#include <string>

#include "kit/graphics/Font.h"
#include "kit/ui/Passkey.h"
#include "model/QMBRCell.h"
#include "people/QMBRRoundedIconViewNoShadow.h"

class QMBRUser;

class QMBRUserFavoriteCell : public QMBRCell {
public:
    static constexpr int kMaxTextLines = 25;

    QMBRUserFavoriteCell(kit::Passkey<QMBRUserFavoriteCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}
    static std::shared_ptr<QMBRUserFavoriteCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier = "fuga");
    std::string className() const override { return "QMBRUserFavoriteCell"; }

    // By the text-size setting: the tweet text's font, and the name line's (bold with "boldUser").
    static kit::Font textFont();
    static kit::Font nameFont();
    // The height the text needs word-wrapped in a row of the rectangle's width, at most 25 lines.
    static double getTextboxHeight(const std::string& text, kit::Rect rect);
    // "Ann liked your tweet" with the display-name setting 1, else "@ann liked your tweet".
    static std::string firstLine(const QMBRUser& user);
    // Both lines into the context, in the selected text colour when selected.
    void drawText(kit::Context& context, kit::Rect rect, bool selected) const;

    void updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven);
    void updateByUser(const std::shared_ptr<QMBRUser>& user, bool isEven);
    // Shows the user's avatar once loaded, the default avatar until then or when there is none.
    void updateIcon();

    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;

    const std::shared_ptr<QMBRUser>& user() const { return m_user; }
    bool isEven() const { return m_isEven; }
    const std::shared_ptr<QMBRRoundedIconViewNoShadow>& iconView() const { return m_iconView; }
    void setIconView(std::shared_ptr<QMBRRoundedIconViewNoShadow> v) { m_iconView = std::move(v); }

private:
    void createCell();
    void update(const std::shared_ptr<QMBRUser>& user, bool isEven, int32_t cellType);

    std::shared_ptr<QMBRUser> m_user;
    bool m_isEven = false;
    std::shared_ptr<QMBRRoundedIconViewNoShadow> m_iconView;
    std::shared_ptr<int> m_iconGeneration = std::make_shared<int>(0);
};
