#pragma once
// The row of a person in every list of people: a small avatar, the display name in bold and the
// "@name" line drawn into a plain view that covers the row, with the verified and lock badges at
// the right edge.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"
#include "model/QMBRCell.h"

class QMBRUser;

// The drawn part of the user row. The row owns the user; this view only reads it.
class QMBRUserCellView : public kit::View {
public:
    explicit QMBRUserCellView(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "QMBRUserCellView"; }

    // Both lines into the context: the name in bold 16 at (43, 5) and the second line in 14 at
    // (43, 24), each cut with an ellipsis 70 points before the right edge of a row `width` wide.
    static void drawText(kit::Context& context, const std::string& secondLine, const std::string& name, bool selected,
                         double width);
    void drawRect(kit::Context& context, kit::Rect rect) override;

    std::shared_ptr<QMBRUser> user() const { return m_user.lock(); }
    void setUser(const std::shared_ptr<QMBRUser>& u) { m_user = u; }
    bool isEven() const { return m_isEven; }
    void setIsEven(bool e) { m_isEven = e; }
    bool following() const { return m_following; }
    void setFollowing(bool f) { m_following = f; }

private:
    std::weak_ptr<QMBRUser> m_user;
    bool m_isEven = false;
    bool m_following = false;
};

class QMBRUserCell : public QMBRCell {
public:
    QMBRUserCell(kit::Passkey<QMBRUserCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}
    // Rows of the lists are made with the identifier "fuga".
    static std::shared_ptr<QMBRUserCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier = "fuga");

    std::string className() const override { return "QMBRUserCell"; }

    // Shows the user: badges, the lock's place, the texts and the avatar; replaces whatever the
    // previous user of a re-used row left.
    void updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven);
    void updateByUser(const std::shared_ptr<QMBRUser>& user, bool isEven) { updateByUserFull(user, isEven); }
    // (Re)starts loading the avatar; the default avatar stays while it loads or when it fails.
    void updateIcon();

    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;

    const std::shared_ptr<QMBRUser>& user() const { return m_user; }
    bool isEven() const { return m_isEven; }
    // The "started following you" wording of the second line, read at the next update.
    bool following() const { return m_following; }
    void setFollowing(bool f) { m_following = f; }

    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& verified() const { return m_verified; }
    const std::shared_ptr<kit::ImageView>& protectedAccount() const { return m_protectedAccount; }
    // The drawn content; it covers the row and holds the three image views.
    const std::shared_ptr<QMBRUserCellView>& userContentView() const { return m_userContentView; }

    // The second line of a user: "@name", or "@name started following you".
    static std::string secondLine(const QMBRUser& user, bool following);

private:
    void createCell();
    void placeBadges();

    std::shared_ptr<QMBRUser> m_user;
    bool m_isEven = false;
    bool m_following = false;
    std::shared_ptr<QMBRUserCellView> m_userContentView;
    std::shared_ptr<kit::ImageView> m_iconView, m_verified, m_protectedAccount;
    // Completions of avatar loads check it, so a re-used row never shows the previous user's face.
    std::shared_ptr<int> m_iconGeneration = std::make_shared<int>(0);
};
