#pragma once
// A themed row with an optional icon and one line of text, in one of the cell shapes (no screen
// builds one today; kept for list screens that want a plain themed row).
#include <memory>
#include <string>

#include "kit/graphics/Image.h"
#include "model/QMBRCell.h"

class QMBRIconTextCell : public QMBRCell {
public:
    QMBRIconTextCell(kit::Passkey<QMBRIconTextCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}
    // Each stores text, icon and row parity; the shape and the disclosure indicator differ.
    static std::shared_ptr<QMBRIconTextCell> createCellWithText(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);              // type 1
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextFull(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);          // type 10
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextRoundTop(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);      // type 4
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextRoundTopPlain(std::string text, std::shared_ptr<kit::Image> icon, bool isEven); // type 5
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextRounded(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);       // type 6
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextRoundBottom(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);   // type 7
    static std::shared_ptr<QMBRIconTextCell> createCellWithTextNoAccessory(std::string text, std::shared_ptr<kit::Image> icon, bool isEven);   // type 1, no indicator

    // The text (and icon) as the row shows it, in the selected or normal colours.
    static void drawText(kit::Context& context, const std::string& text, const std::shared_ptr<kit::Image>& icon, bool selected);
    // The icon's shape filled with the colour (under the text shadow), with the icon's own shading
    // multiplied over it.
    static void drawImage(kit::Context& context, const std::shared_ptr<kit::Image>& image, kit::Point point, kit::Color overlay);

    std::string className() const override { return "QMBRIconTextCell"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;

    const std::string& text() const { return m_text; }
    const std::shared_ptr<kit::Image>& icon() const { return m_icon; }
    bool isEven() const { return m_isEven; }

private:
    static std::shared_ptr<QMBRIconTextCell> create(std::string text, std::shared_ptr<kit::Image> icon, bool isEven,
                                                    int32_t type, bool disclosure);
    std::string m_text;
    std::shared_ptr<kit::Image> m_icon;
    bool m_isEven = false;
};
