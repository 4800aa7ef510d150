#pragma once
// The quoted tweet inside a tweet row: a rounded box with the quoted author's avatar (or the quoted
// tweet's first picture), the quoted screen name and the quoted text. The row places it and opens
// the quoted tweet on a tap; the box draws itself from the row's fields.
#include <memory>
#include <string>

#include "kit/foundation/Token.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Passkey.h"
#include "kit/ui/View.h"

class QMBRStatus;
class QMBRStatusAltCell;

class QMBRStatusAltCellEmbeddedView : public kit::View {
public:
    QMBRStatusAltCellEmbeddedView(kit::Passkey<QMBRStatusAltCellEmbeddedView>, kit::Rect frame) : View(frame) {}
    static std::shared_ptr<QMBRStatusAltCellEmbeddedView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "QMBRStatusAltCellEmbeddedView"; }

    // Screen name and text of the quoted tweet (font, mode and title are not used).
    static void drawTexts(kit::Context& context, const std::shared_ptr<QMBRStatus>& status, kit::Rect frame,
                          bool disableColorize, bool selected, int32_t theme);
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawContentView(kit::Context& context, kit::Rect rect);
    // Shows the quoted tweet's first picture, or else its author's avatar. The row calls it when it
    // places the box, so that drawing never changes the view tree.
    void updateImages();

    std::shared_ptr<QMBRStatusAltCell> cell() const { return m_cell.lock(); }
    void setCell(std::weak_ptr<QMBRStatusAltCell> cell) { m_cell = std::move(cell); }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& previewView() const { return m_previewView; }
    // The URL the avatar or picture view was last pointed at.
    const std::string& loadedUrl() const { return m_loadedUrl; }

private:
    std::weak_ptr<QMBRStatusAltCell> m_cell;
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<kit::ImageView> m_previewView;
    std::string m_loadedUrl;
    // Waits for the quoted author's avatar while the placeholder shows; dropped when the box is
    // given another quote or goes.
    kit::Token m_iconObserver;
};
