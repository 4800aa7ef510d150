#pragma once
// The tweet a reply or a retweet with comment refers to, under the text being written: the author's
// avatar (or the tweet's first photo) on the left, "@name" on top and the text below, on a themed box.
// Its message and height are fixed when it is made.
#include <memory>
#include <string>

#include "kit/graphics/Context.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

class QMBRMessage;

class QMBRTweetQuoteView final : public kit::View {
public:
    explicit QMBRTweetQuoteView(kit::Rect frame) : kit::View(frame) {}
    static std::shared_ptr<QMBRTweetQuoteView> initWithFrameWithMessage(kit::Rect frame,
                                                                      std::shared_ptr<QMBRMessage> message);
    std::string className() const override { return "QMBRTweetQuoteView"; }

    // Draws "@name" and the text of a message into the rectangle's width, coloured by theme.
    static void drawTexts(kit::Context& context, const QMBRMessage& message, kit::Rect frame, bool disableColorize,
                          bool selected, int32_t theme);
    static kit::Font textFont();
    static kit::Font textAnnotateFont();
    // Height of a text in the 14-point font, at most 10 lines, in a box of the width and 300 high.
    static double getTextboxHeightWidth(const std::string& text, int32_t width);
    // Where the texts start: right of the photo when the tweet has media, else right of the avatar.
    static double textLeft(const QMBRMessage& message);

    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawContentView(kit::Context& context, kit::Rect rect);

    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    double messageHeight() const { return m_messageHeight; }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& previewView() const { return m_previewView; }

private:
    void updateImages();

    std::shared_ptr<QMBRMessage> m_message;
    double m_messageHeight = 0;
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<kit::ImageView> m_previewView;
    std::string m_loadedUrl;  // the picture asked for, so a redraw does not fetch it again
};
