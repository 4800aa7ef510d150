#pragma once
// A short text drawn through kit::TextFrame with its links found, coloured and hit-tested: a touched
// link shows a rounded highlight, taps and holds on links go to the delegate, and the class measures
// the height a text needs at a width. HXTwitterCoreTextView adds mentions and hashtags as links.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/UriScanner.h"
#include "kit/foundation/Token.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextFrame.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

class HXCoreTextView;
class QMBRMessage;

// Receives the view's taps and holds. The two link reports are optional: the view asks the
// answers...() queries first and sends nothing to a delegate that does not take them. The share
// request is sent without asking, so every delegate must answer it.
class HXCoreTextViewDelegate {
public:
    virtual ~HXCoreTextViewDelegate() = default;
    virtual bool answersTextViewLinkTapped() const { return false; }
    virtual bool answersTextViewLinkHeld() const { return false; }
    virtual void textViewLinkTapped(HXCoreTextView&, const kit::MarkedLink&) {}
    virtual void textViewLinkHeldRectInView(HXCoreTextView&, const kit::MarkedLink&, kit::Rect, kit::View&) {}
    virtual void menuShare(kit::GestureRecognizer& gesture) = 0;
};

class HXCoreTextView : public kit::View {
public:
    // The notifications that carry a tapped or held link of a tweet to the visible screen. Their
    // object (not their userInfo) is a dictionary: "link" and "message" for a tap; "link",
    // "message", "statusId", "view" and "rect" for a held link.
    static constexpr const char* kURLNotification = "RUTweetLabelURLNotification";
    static constexpr const char* kURLLongPressNotification = "RUTweetLabelURLLongPressNotification";
    // The platform's notification when the edit menu goes away; the held link is forgotten then.
    static constexpr const char* kMenuDidHideNotification = "UIMenuControllerDidHideMenuNotification";
    static constexpr double kLongPressDuration = 0.4;

    static kit::Value tapNotificationObject(const std::string& link, const std::shared_ptr<QMBRMessage>& message);
    static kit::Value holdNotificationObject(const std::string& link, const std::shared_ptr<QMBRMessage>& message,
                                             const std::shared_ptr<kit::View>& view, kit::Rect rect);
    // The rectangle a "rect" entry holds (null when the value carries none).
    static std::optional<kit::Rect> rectFromValue(const kit::Value& value);

    explicit HXCoreTextView(kit::Rect frame);
    ~HXCoreTextView() override;
    static std::shared_ptr<HXCoreTextView> initWithFrame(kit::Rect frame);
    // Text views alive and set up: each holds two registrations on the notification centre (the menu
    // hiding, the font size), so the centre's count moves with the rows alive.
    static size_t liveCount();

    std::string className() const override { return "HXCoreTextView"; }

    // The height the text needs at the width: 0 for an empty text, else 2 x paddingTop + the laid-out
    // height + 1, cut to whole points. paddingLeft is not used.
    static double measureFrameHeightForText(const std::string& text, const std::string& fontName, double fontSize,
                                            double width, double paddingTop, double paddingLeft);

    HXCoreTextViewDelegate* delegate() const { return m_delegate.lock().get(); }
    void setDelegate(std::weak_ptr<HXCoreTextViewDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::string& text() const { return m_text; }
    // Copies the text and finds its links at once (no window needed), then redraws.
    void setText(const std::string& text);
    // Takes the text with links found earlier; nothing is detected.
    void setTextLinks(const std::string& text, std::vector<kit::MarkedLink> links);
    // Null before the first text.
    const std::optional<std::vector<kit::MarkedLink>>& getLinks() const { return m_links; }
    virtual void detectLinks();

    // The first link under the point (view coordinates), or null.
    std::optional<kit::MarkedLink> linkAtPoint(kit::Point point) const;

    // Core Text alignment numbering: 0 left, 1 right, 2 centre, 3 justified, 4 natural.
    uint8_t textAlignment() const { return m_textAlignment; }
    void setTextAlignment(uint8_t a) { m_textAlignment = a; textChanged(); }
    const std::string& fontName() const { return m_fontName; }
    void setFontName(std::string name) { m_fontName = std::move(name); textChanged(); }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; textChanged(); }
    const std::optional<kit::Color>& textColor() const { return m_textColor; }
    // The row sets both colours each time it draws: only a new colour asks for another drawing.
    void setTextColor(std::optional<kit::Color> c) {
        if (c == m_textColor) return;
        m_textColor = c;
        setNeedsDisplay();
    }
    const std::optional<kit::Color>& linkColor() const { return m_linkColor; }
    void setLinkColor(std::optional<kit::Color> c) {
        if (c == m_linkColor) return;
        m_linkColor = c;
        setNeedsDisplay();
    }
    const std::optional<kit::Color>& highlightedLinkColor() const { return m_highlightedLinkColor; }
    void setHighlightedLinkColor(std::optional<kit::Color> c) { m_highlightedLinkColor = c; setNeedsDisplay(); }
    const kit::Color& backgroundHighlightColor() const { return m_backgroundHighlightColor; }
    void setBackgroundHighlightColor(kit::Color c) { m_backgroundHighlightColor = c; setNeedsDisplay(); }
    // Kept for the callers; the drawing does not use it.
    const kit::Color& highlightColor() const { return m_highlightColor; }
    void setHighlightColor(kit::Color c) {
        if (c == m_highlightColor) return;
        m_highlightColor = c;
        setNeedsDisplay();
    }
    bool underlined() const { return m_underlined; }
    void setUnderlined(bool u) { m_underlined = u; }
    double paddingTop() const { return m_paddingTop; }
    void setPaddingTop(double p) { m_paddingTop = p; setNeedsDisplay(); }
    double paddingLeft() const { return m_paddingLeft; }
    void setPaddingLeft(double p) { m_paddingLeft = p; textChanged(); }
    const std::shared_ptr<kit::Image>& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(std::shared_ptr<kit::Image> image) { m_backgroundImage = std::move(image); setNeedsDisplay(); }
    double bgImageTopStretchCap() const { return m_bgImageTopStretchCap; }
    void setBgImageTopStretchCap(double v) { m_bgImageTopStretchCap = v; setNeedsDisplay(); }
    double bgImageLeftStretchCap() const { return m_bgImageLeftStretchCap; }
    void setBgImageLeftStretchCap(double v) { m_bgImageLeftStretchCap = v; }

    // The link under the finger now, and the link kept by a hold for copying.
    const std::optional<kit::MarkedLink>& touchedLink() const { return m_touchedLink; }
    const std::optional<kit::MarkedLink>& heldLink() const { return m_heldLink; }

    // The text-size setting changed: 1 gives 15 pt, 2 gives 16, 3 gives 18, anything else 14.
    void fontSizeChanged();
    static double fontSizeForTextSize(int32_t textSize);

    void touchesBegan(const kit::Touch& touch) override;
    void touchesMoved(const kit::Touch& touch) override;
    void touchesEnded(const kit::Touch& touch) override;
    void touchesCancelled(const kit::Touch& touch) override;
    void handleLongPress(kit::GestureRecognizer& gesture);

    bool canBecomeFirstResponder() const override { return true; }
    // "copy:" only while no link is touched; "copyLink:" only while a held link is kept.
    bool canPerformAction(const std::string& action) const;
    // The whole text, or the held link's URL, onto the general pasteboard.
    void copy();
    void copyLink();
    void handleMenuControllerDidHideMenuNotification() { m_heldLink.reset(); }

    void layoutSubviews() override { textChanged(); }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void drawInContextBounds(kit::Context& context, kit::Rect bounds);

protected:
    // What every factory does after construction: the long press and the two observers.
    void setUpView();
    // Subclasses fill the links from the text.
    std::optional<std::vector<kit::MarkedLink>> m_links;
    std::string m_text;

private:
    // The laid-out frame no longer fits: hit tests lay out afresh until the next drawing.
    void textChanged() {
        m_frame.reset();
        setNeedsDisplay();
    }
    kit::AttributedString attributedText() const;
    // The UTF-16 index under the point and whether the point is within the caret tolerance.
    struct Hit {
        size_t index = 0;
        bool nearCaret = false;
    };
    std::optional<Hit> indexAtPoint(kit::Point point) const;
    std::optional<kit::MarkedLink> lastLinkContaining(size_t index) const;
    std::unique_ptr<kit::TextFrame> layOut(double width) const;

    std::weak_ptr<HXCoreTextViewDelegate> m_delegate;
    uint8_t m_textAlignment = 4;
    std::string m_fontName = "HelveticaNeue";
    double m_fontSize = 17;
    std::optional<kit::Color> m_textColor = kit::Color::blackColor();
    std::optional<kit::Color> m_linkColor = kit::Color::blueColor();
    std::optional<kit::Color> m_highlightedLinkColor = kit::Color::blueColor();
    kit::Color m_backgroundHighlightColor = kit::Color::lightGrayColor();
    kit::Color m_highlightColor = kit::Color::grayColor();
    bool m_underlined = false;
    double m_paddingTop = 0;
    double m_paddingLeft = 0;
    std::shared_ptr<kit::Image> m_backgroundImage;
    double m_bgImageTopStretchCap = 0;
    double m_bgImageLeftStretchCap = 0;

    // The frame of the last drawing (or of the last hit test before any drawing), rebuilt each time.
    mutable std::unique_ptr<kit::TextFrame> m_frame;
    std::optional<kit::MarkedLink> m_touchedLink;
    // The link the current touch sequence went down on: a hold reports it even after the long
    // press has cancelled the view's touches.
    std::optional<kit::MarkedLink> m_pressedLink;
    std::optional<kit::MarkedLink> m_heldLink;
    kit::Point m_touchPoint;
    std::shared_ptr<kit::LongPressGestureRecognizer> m_longPress;
    kit::Token m_fontObserver;
    bool m_counted = false;
    kit::Token m_menuObserver;
};
