#pragma once
// The table row of one Twitter list: the owner's avatar, the list's name and "by @owner" below it.
// Used by the lists of a user, the Lists tab and the "Add to List" picker.
#include <memory>
#include <string>

#include "kit/foundation/Token.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Passkey.h"
#include "model/QMBRCell.h"

class QMBRList;
class QMBRListCell;

// The drawn view over the whole row.
class QMBRListCellView : public kit::View {
public:
    explicit QMBRListCellView(kit::Rect frame) : kit::View(frame) {}
    void setCell(const std::weak_ptr<QMBRListCell>& cell) { m_cell = cell; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    static void drawText(kit::Context& context, const QMBRList& list, bool selected);
    static void drawScreenName(kit::Context& context, const QMBRList& list, bool selected);

private:
    std::weak_ptr<QMBRListCell> m_cell;
};

class QMBRListCell : public QMBRCell {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kAvatarSide = 30;

    QMBRListCell(kit::Passkey<QMBRListCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}
    static std::shared_ptr<QMBRListCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier);
    std::string className() const override { return "QMBRListCell"; }

    // Shows a list over the full row width (cell type 10).
    void updateByListFull(const std::shared_ptr<QMBRList>& list, bool isEven);
    // The same in the compact row shape (cell type 1).
    void updateByList(const std::shared_ptr<QMBRList>& list, bool isEven);
    // Loads the list's avatar, the default avatar meanwhile.
    void updateIcon();

    const std::shared_ptr<QMBRList>& list() const { return m_list; }
    bool isEven() const { return m_isEven; }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<QMBRListCellView>& listContentView() const { return m_drawnView; }

private:
    void build();
    void show(const std::shared_ptr<QMBRList>& list, bool isEven, int32_t type);

    std::shared_ptr<QMBRList> m_list;
    bool m_isEven = false;
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<QMBRListCellView> m_drawnView;
    kit::Token m_iconObserver;
};
