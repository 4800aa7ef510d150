#pragma once
// The row of a moment: a large cover card. The cover picture spans the width with the moment's title
// in white over its lower edge, then a line with the category and context, then the description.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/View.h"
#include "model/QMBRCell.h"

class QMBRMoment;

// The card's own view: it draws nothing and only carries the card's parts.
class QMBRLargeCoverImageCellView : public kit::View {
public:
    explicit QMBRLargeCoverImageCellView(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "QMBRLargeCoverImageCellView"; }
    const std::shared_ptr<QMBRMoment>& moment() const { return m_moment; }
    void setMoment(std::shared_ptr<QMBRMoment> m) { m_moment = std::move(m); }

private:
    std::shared_ptr<QMBRMoment> m_moment;
};

class QMBRLargeCoverImageCell : public QMBRCell {
public:
    static constexpr double kCoverHeight = 325;
    static constexpr double kSubtitleTop = 325;
    static constexpr double kDescriptionTop = 352;
    static constexpr double kDescriptionFontSize = 16;
    static constexpr double kDescriptionPadding = 25;
    // The card's height above the description's text, and the gap left below it.
    static constexpr double kHeightAboveText = 355;
    static constexpr double kHeightBelowText = 40;
    // Text views keep this much space between their edges and their lines, as the platform's do.
    static constexpr double kLinePadding = 5;

    QMBRLargeCoverImageCell(kit::Passkey<QMBRLargeCoverImageCell>, kit::Rect frame, std::string reuseIdentifier)
        : QMBRCell(frame, std::move(reuseIdentifier)) {}
    static std::shared_ptr<QMBRLargeCoverImageCell> initWithFrame(kit::Rect frame,
                                                                  std::string reuseIdentifier = "MomentCell");
    std::string className() const override { return "QMBRLargeCoverImageCell"; }

    // The height of a moment's card as wide as the list (the screen's width when not given): its
    // description wrapped in the card, plus the picture, the category line and a gap.
    static double frameHeightForMoment(const QMBRMoment& moment, double width = 0);
    // The height the description's text takes in a card of that width.
    static double descriptionHeight(const std::string& description, double width = 0);
    // The line under the picture: the category and the context, whichever the page gave.
    static std::string subtitleLine(const QMBRMoment& moment);

    // Shows the moment; the cover picture loads in the background (a re-used card never shows the
    // picture of the moment it showed before).
    void updateByMoment(const std::shared_ptr<QMBRMoment>& moment);

    const std::shared_ptr<QMBRMoment>& moment() const { return m_moment; }
    const std::shared_ptr<QMBRLargeCoverImageCellView>& cardView() const { return m_cardView; }
    const std::shared_ptr<kit::ImageView>& thumbnail() const { return m_thumbnail; }
    const std::shared_ptr<kit::TextView>& title() const { return m_title; }
    const std::shared_ptr<kit::Label>& subtitle() const { return m_subtitle; }
    const std::shared_ptr<kit::TextView>& descriptionView() const { return m_description; }

private:
    // The card spans the row it is in.
    double cardWidth() const;
    void createCard();
    void loadCover();

    std::shared_ptr<QMBRMoment> m_moment;
    std::shared_ptr<QMBRLargeCoverImageCellView> m_cardView;
    std::shared_ptr<kit::ImageView> m_thumbnail;
    std::shared_ptr<kit::TextView> m_title;
    std::shared_ptr<kit::Label> m_subtitle;
    std::shared_ptr<kit::TextView> m_description;
    // Picture loads that finish check it, so a re-used card keeps its new moment's picture.
    std::shared_ptr<int> m_coverGeneration = std::make_shared<int>(0);
};
