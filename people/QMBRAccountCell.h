#pragma once
// The larger row of a signed-in account on the accounts screen: avatar, names and, when the record
// carries a user id, the follower and following counts.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"

class QMBRUser;
class QMBRAccountCell;

// The drawn part of the account row; it reads the account through the row that owns it.
class QMBRAccountCellView : public kit::View {
public:
    explicit QMBRAccountCellView(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "QMBRAccountCellView"; }

    // The two name lines at x 60, ending 28 short of width, and, when the user has a user id, the
    // people icon and the counts.
    static void drawText(kit::Context& context, const std::string& secondLine, const QMBRUser& user, bool selected,
                         double width);
    void drawRect(kit::Context& context, kit::Rect rect) override;

    std::shared_ptr<QMBRAccountCell> cell() const { return m_cell.lock(); }
    void setCell(const std::shared_ptr<QMBRAccountCell>& c) { m_cell = c; }

private:
    std::weak_ptr<QMBRAccountCell> m_cell;
};

class QMBRAccountCell : public kit::TableViewCell {
public:
    explicit QMBRAccountCell(std::string reuseIdentifier)
        : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
    static std::shared_ptr<QMBRAccountCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier = "fuga");

    std::string className() const override { return "QMBRAccountCell"; }

    void updateByUserFull(const std::shared_ptr<QMBRUser>& user, bool isEven);
    void updateByUser(const std::shared_ptr<QMBRUser>& user, bool isEven) { updateByUserFull(user, isEven); }
    // The avatar from the user's avatar container, or the default avatar.
    void updateIcon();

    const std::shared_ptr<QMBRUser>& user() const { return m_user; }
    bool isEven() const { return m_isEven; }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& verified() const { return m_verified; }
    const std::shared_ptr<kit::ImageView>& protectedAccount() const { return m_protectedAccount; }
    const std::shared_ptr<QMBRAccountCellView>& accountContentView() const { return m_accountContentView; }

    void layoutSubviews() override;

private:
    void createCell();
    // The badges at the right edge of the row's content area.
    void placeBadges();

    std::shared_ptr<QMBRUser> m_user;
    bool m_isEven = false;
    std::shared_ptr<QMBRAccountCellView> m_accountContentView;
    std::shared_ptr<kit::ImageView> m_iconView, m_verified, m_protectedAccount;
    std::shared_ptr<int> m_iconGeneration = std::make_shared<int>(0);
};
