#pragma once
// The older tweet label: a plain label of a tweet's text with a button laid over each @mention,
// #hashtag and web link, found line by line the way the label wraps.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/RUTweetButton.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class QMBRStatus;

class RUTweetLabel : public kit::View {
public:
    static constexpr const char* kURLNotification = "RUTweetLabelURLNotification";
    static constexpr const char* kLocalURLNotification = "RUTweetLabelLocalURLNotification";

    explicit RUTweetLabel(kit::Rect frame);
    static std::shared_ptr<RUTweetLabel> initWithFrame(kit::Rect frame);
    std::string className() const override { return "RUTweetLabel"; }

    // The plain label under the buttons; what the tweet label does not do itself goes to it.
    const std::shared_ptr<kit::Label>& label() const { return m_label; }
    void setText(std::string text);

    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    void setStatus(std::shared_ptr<QMBRStatus> status) { m_status = std::move(status); setNeedsLayout(); }
    bool linksEnabled() const { return m_linksEnabled; }
    void setLinksEnabled(bool enabled) { m_linksEnabled = enabled; setNeedsLayout(); }
    // The label's background stays white whatever is asked.
    void setBackgroundColor(std::optional<kit::Color> color);

    kit::Color normalColor = kit::Color::blueColor();
    kit::Color highlightColor = kit::Color::grayColor();
    std::shared_ptr<kit::Image> normalImage, highlightImage;
    bool isLocal = false;
    bool disableColorize = false;
    std::weak_ptr<RUTweetButtonRoot> root;

    // The three link patterns: mentions, hashtags, web links.
    static const std::vector<std::string>& patterns();

    void layoutSubviews() override;
    void createButtons();
    std::shared_ptr<RUTweetButton> createButtonWithTextWithFrame(const std::string& text, kit::Rect frame);
    void handleButton(kit::Control& button);

    // The lines the text is cut into for the width, each with its top.
    struct Line {
        std::string text;
        double top = 0;
    };
    std::vector<Line> cutLines() const;
    kit::Color buttonBackgroundColor() const;
    kit::Color buttonTextColor() const;

private:
    std::string tweetText() const;

    std::shared_ptr<kit::Label> m_label;
    std::shared_ptr<QMBRStatus> m_status;
    bool m_linksEnabled = false;
    std::string m_builtFor;  // what the current buttons were made from
};
