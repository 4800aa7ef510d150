#pragma once
// The row that stands in for a gap marker in the tweet lists and direct-message lists: a plain
// striped row with a refresh icon in its middle, and a spinner in the icon's place while the missing
// tweets load (the owning screen switches the two).
#include <cstdint>
#include <memory>
#include <string>

#include "kit/graphics/Color.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "model/QMBRCell.h"

class QMBRStatus;

// What a gap or muffled row tells its owning screen: VoiceOver reached the row at this index.
class QMBRRowFocusListener {
public:
    virtual ~QMBRRowFocusListener() = default;
    virtual void voiceOverFocusedIndex(int32_t index) = 0;
};

class QMBRGapCell : public QMBRCell {
public:
    static constexpr const char* kRefreshImageName = "01-refresh.png";

    QMBRGapCell(kit::Passkey<QMBRGapCell>, kit::TableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<QMBRGapCell> initWithStyle(kit::TableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<QMBRGapCell> initWithFrame(kit::Rect frame, std::string reuseIdentifier);
    std::string className() const override { return "QMBRGapCell"; }

    // Binds the gap row; the icon and spinner stay as the screen left them.
    void updateFull(const std::shared_ptr<QMBRStatus>& status, bool isEven);
    void update(const std::shared_ptr<QMBRStatus>& status, bool isEven) { updateFull(status, isEven); }
    void updateTL() {}
    void updateBackgroundColor() {}

    // The stripe colour into bgcolor, the row filled with it, then the base cell's drawing.
    void drawRect(kit::Context& context, kit::Rect rect) override;
    // Only picks the stripe colour: a gap row has no selected look of its own.
    void drawBackgroundRect(kit::Context& context, kit::Rect rect) override;
    void accessibilityElementDidBecomeFocused();
    // Fills the rect with the colour and draws the image across its width, one point above and below.
    static void drawImageRectColorSelected(kit::Context& context, const std::shared_ptr<kit::Image>& image,
                                           kit::Rect rect, kit::Color color, bool selected);

    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    const std::shared_ptr<kit::ActivityIndicatorView>& activityView() const { return m_activityView; }
    const std::shared_ptr<kit::ImageView>& reloadIcon() const { return m_reloadIcon; }
    bool isEven() const { return m_isEven; }
    // Whether the spinner is the light one of the dark themes.
    bool activityViewIsWhite() const { return m_whiteSpinner; }

    int32_t index = 0;
    // The owning screen, not owned: the screen holds the table that holds this row.
    std::weak_ptr<QMBRRowFocusListener> root;

private:
    // Builds the row's subviews; the factories call it once the cell has an owner.
    void createCell();
    std::shared_ptr<QMBRStatus> m_status;
    std::shared_ptr<kit::ActivityIndicatorView> m_activityView;
    std::shared_ptr<kit::ImageView> m_reloadIcon;
    bool m_isEven = false;
    bool m_whiteSpinner = false;
};
