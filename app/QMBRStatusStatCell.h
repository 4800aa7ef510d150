#pragma once
// A tweet of the activity screen's Stats tab: the tweet row without its media, and beneath the text
// the tweet's retweets and likes, each as an icon, a count and a bar on the scale of the list's
// highest count.
#include <memory>
#include <string>

#include "cells/QMBRStatusAltCell.h"
#include "kit/graphics/Font.h"
#include "kit/ui/Passkey.h"

class QMBRMessage;
namespace kit {
class ProgressView;
}

class QMBRStatusStatCell : public QMBRStatusAltCell {
public:
    static constexpr const char* kReuseIdentifier = "QMBRSTATUSALTSTATCELL_REUSE_ID_3";
    // What the statistics views carry, so a reused row can find and drop the ones it showed before.
    static constexpr int64_t kStatTag = 111;
    // Bars carrying this tag are not the row's own and stay.
    static constexpr int64_t kKeptBarTag = 999;
    // A bar is a thin line under its count; the statistics end with the like bar, this far below
    // the content bottom.
    static constexpr double kBarHeight = 4;
    static constexpr double kStatsBlockHeight = 70 + kBarHeight;
    static kit::Color retweetBarColor() { return kit::Color::rgb8(65, 141, 231); }
    static kit::Color likeBarColor() { return kit::Color::rgb8(232, 28, 79); }

    QMBRStatusStatCell(kit::Passkey<QMBRStatusStatCell>, bool isEven)
        : QMBRStatusAltCell(kReuseIdentifier, isEven, false) {}
    static std::shared_ptr<QMBRStatusStatCell> initWithIsEven(bool isEven);
    std::string className() const override { return "QMBRStatusStatCell"; }
    static kit::Font statFont();

    int32_t maxValue() const { return m_maxValue; }
    void setMaxValue(int32_t v) { m_maxValue = v; }
    void updateCell(const std::shared_ptr<QMBRStatus>& status, bool isEven) override;

    // Where the statistics start below the tweet: the text, a media allowance, the reply line, the
    // popular line and the quoted box.
    static double contentBottom(const QMBRMessage& m);
    // The Stats tab's row height for a tweet.
    static double rowHeight(const QMBRMessage& m);

    // The bars as placed by the last update (null before).
    std::shared_ptr<kit::ProgressView> retweetBar() const { return m_retweetBar.lock(); }
    std::shared_ptr<kit::ProgressView> likeBar() const { return m_likeBar.lock(); }

protected:
    bool showsMediaPreviews() const override { return false; }

private:
    void removeStatViews();

    int32_t m_maxValue = 0;
    std::weak_ptr<kit::ProgressView> m_retweetBar, m_likeBar;
};
