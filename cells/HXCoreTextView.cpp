/*
 * Draws a text with marked links and tells its delegate when one is tapped or held. The text and
 * its links go through attributedText and layOut into m_frame, which drawing renews and touch
 * handling uses to turn a point into a character index and then a link. m_touchedLink drives the
 * highlight and the tap, m_pressedLink keeps the link for a long press, and m_heldLink keeps it
 * for the copy menu after the touch has ended. Views should be made through initWithFrame, since
 * the constructor attaches neither gestures nor observers.
 */
#include "cells/HXCoreTextView.h"

#include <atomic>

#include <cmath>

#include "cells/TextHeightCache.h"
#include "kit/components/LinkDetection.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Context.h"
#include "kit/ui/Pasteboard.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"

namespace {

// A touch farther than this from the nearest caret on its line is in the empty part of the line.
constexpr double kCaretTolerance = 10;

kit::Font fontFor(const std::string& name, double size) {
    if (auto f = kit::Font::named(name, size)) return *f;
    // An unknown name falls back to the system face, as the platform falls back to its default.
    return kit::Font::systemFont(size);
}

// Maps the stored number to an alignment; 4 and above give Natural.
kit::TextAlignment alignmentFor(uint8_t a) {
    switch (a) {
        case 0: return kit::TextAlignment::Left;
        case 1: return kit::TextAlignment::Right;
        case 2: return kit::TextAlignment::Center;
        case 3: return kit::TextAlignment::Justified;
        default: return kit::TextAlignment::Natural;
    }
}

// A link may be known without its place in the text. Check this before using range.end(), which
// has no meaning for such a link.
bool hasRange(const kit::MarkedLink& link) {
    return link.range.location != kit::utf16::NotFound && link.range.length != kit::utf16::NotFound;
}

}  // namespace

kit::Value HXCoreTextView::tapNotificationObject(const std::string& link, const std::shared_ptr<QMBRMessage>& message) {
    kit::Value::Dictionary d;
    d["link"] = kit::Value(link);
    d["message"] = kit::Value::object(message);
    return kit::Value(std::move(d));
}

kit::Value HXCoreTextView::holdNotificationObject(const std::string& link, const std::shared_ptr<QMBRMessage>& message,
                                                  const std::shared_ptr<kit::View>& view, kit::Rect rect) {
    kit::Value::Dictionary d;
    d["link"] = kit::Value(link);
    d["message"] = kit::Value::object(message);
    // A null message gives an empty id here, so receivers can read the key either way.
    d["statusId"] = kit::Value(message ? message->statusId() : std::string());
    d["view"] = kit::Value::object(view);
    // Stored as a const Rect because rectFromValue asks for exactly that type.
    d["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(rect));
    return kit::Value(std::move(d));
}

// Reverses the wrapping done in holdNotificationObject. A value holding anything else gives no
// rectangle.
std::optional<kit::Rect> HXCoreTextView::rectFromValue(const kit::Value& value) {
    if (auto r = value.getObject<const kit::Rect>()) return *r;
    return std::nullopt;
}

HXCoreTextView::HXCoreTextView(kit::Rect frame) : kit::View(frame) {}

namespace {
std::atomic<size_t>& liveTextViews() {
    // Created at first use, so it is ready whenever the first view is made. It is atomic so that
    // counting from several threads stays exact.
    static std::atomic<size_t> count{0};
    return count;
}
}  // namespace

HXCoreTextView::~HXCoreTextView() {
    // Only views that went through setUpView were counted, and taking off others would bring the
    // unsigned count below zero.
    if (m_counted) --liveTextViews();
}

size_t HXCoreTextView::liveCount() { return liveTextViews(); }

std::shared_ptr<HXCoreTextView> HXCoreTextView::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<HXCoreTextView>(frame);
    // setUpView calls shared_from_this, which works only once a shared_ptr owns the view, so the
    // constructor cannot do it.
    view->setUpView();
    return view;
}

void HXCoreTextView::setUpView() {
    // The observers live as long as the view does, and a strong pointer in them would keep it
    // alive for good.
    std::weak_ptr<HXCoreTextView> weak = std::static_pointer_cast<HXCoreTextView>(shared_from_this());
    m_longPress = kit::LongPressGestureRecognizer::make();
    m_longPress->setMinimumPressDuration(kLongPressDuration);
    m_longPress->addTarget(weak, &HXCoreTextView::handleLongPress);
    addGestureRecognizer(m_longPress);
    auto& center = kit::NotificationCenter::defaultCenter();
    m_menuObserver = center.addObserver(this, kMenuDidHideNotification, [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->handleMenuControllerDidHideMenuNotification();
    });
    m_fontObserver = center.addObserver(this, "fontSizeChanged", [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->fontSizeChanged();
    });
    // The flag keeps a second call from counting the same view twice.
    if (!m_counted) ++liveTextViews(), m_counted = true;
}

double HXCoreTextView::measureFrameHeightForText(const std::string& text, const std::string& fontName, double fontSize,
                                                 double width, double paddingTop, double paddingLeft) {
    (void)paddingLeft;
    // Empty text takes no room at all, not even its padding.
    if (text.empty()) return 0;
    // A row's text is measured for the table's height and again when the row is filled: the layout is
    // done once.
    const kit::Font font = fontFor(fontName, fontSize);
    // The width is used as given. Drawing lays out in the view's width less paddingLeft on both
    // sides, so a caller has to pass that narrowed width for the height to fit.
    const double textHeight =
        text_height_cache::heightFor(text, font.pangoDescription(), width, [&] {
            return kit::TextFrame(kit::AttributedString(text, font), width).size().height;
        });
    // Adding 1 before cutting off the fraction keeps the result above the exact height: padding 5
    // and text 33.4 high make 44.4 and give 44, where 43.4 is needed.
    return std::trunc(2 * paddingTop + textHeight + 1);
}

double HXCoreTextView::fontSizeForTextSize(int32_t textSize) {
    // Sizes outside 1 to 3, 0 among them, get the default of 14.
    switch (textSize) {
        case 1: return 15;
        case 2: return 16;
        case 3: return 18;
        default: return 14;
    }
}

void HXCoreTextView::fontSizeChanged() {
    setFontSize(fontSizeForTextSize(QMBRConfiguration::instance().textSize()));
}

void HXCoreTextView::setText(const std::string& text) {
    m_text = text;
    // Link ranges are positions in m_text, so the links are renewed before textChanged is told of
    // the new text.
    detectLinks();
    textChanged();
}

// Takes the caller's links as they are and runs no detection. Their ranges must fit this text.
void HXCoreTextView::setTextLinks(const std::string& text, std::vector<kit::MarkedLink> links) {
    m_text = text;
    m_links = std::move(links);
    textChanged();
}

void HXCoreTextView::detectLinks() { m_links = kit::linkdetection::uriLinks(std::make_shared<const std::string>(m_text)); }

kit::AttributedString HXCoreTextView::attributedText() const {
    // Fonts and colours are applied only when all of them are set. Until then the text is plain,
    // in the 12 point system face, with no link marked.
    const bool styled = !m_fontName.empty() && m_fontSize != 0 && m_textColor && m_linkColor && m_highlightedLinkColor;
    if (!styled) return kit::AttributedString(m_text, kit::Font::systemFont(12));
    kit::AttributedString s(m_text, fontFor(m_fontName, m_fontSize), *m_textColor);
    if (!m_links) return s;
    for (const auto& link : *m_links) {
        if (!hasRange(link)) continue;
        if (m_underlined) s.setUnderline(link.range);
        if (*m_linkColor != *m_textColor) s.setColor(link.range, *m_linkColor);
        // Comes after the link colour so that the touched link's colour replaces it.
        if (m_touchedLink && *m_touchedLink == link) s.setColor(link.range, *m_highlightedLinkColor);
    }
    return s;
}

std::unique_ptr<kit::TextFrame> HXCoreTextView::layOut(double width) const {
    // The same test as in attributedText, so unstyled text also gets the natural alignment.
    const bool styled = !m_fontName.empty() && m_fontSize != 0 && m_textColor && m_linkColor && m_highlightedLinkColor;
    return std::make_unique<kit::TextFrame>(attributedText(), width,
                                            styled ? alignmentFor(m_textAlignment) : kit::TextAlignment::Natural);
}

void HXCoreTextView::drawRect(kit::Context& context, kit::Rect rect) {
    kit::View::drawRect(context, rect);
    if (m_backgroundImage) {
        // The stretch caps only matter to a nine-part image; the image fills the area either way.
        context.drawImage(m_backgroundImage, m_bgImageLeftStretchCap > 0 || m_bgImageTopStretchCap > 0 ? bounds() : rect);
    }
    const kit::Rect b = bounds();
    // The width loses the left padding on both sides: 100 wide with padding 5 is laid out at 90.
    // indexAtPoint uses the same width when it has to lay out itself, so touches match what is
    // drawn.
    drawInContextBounds(context, kit::Rect(b.origin.x + m_paddingLeft, b.origin.y - m_paddingTop, b.width() - 2 * m_paddingLeft,
                                           b.height() + 2 * m_paddingTop));
}

void HXCoreTextView::drawInContextBounds(kit::Context& context, kit::Rect bounds) {
    // Laid out anew at each drawing, so m_frame has the present colours and width when the next
    // touch is looked up.
    m_frame = layOut(bounds.width());
    if (m_text.empty()) return;
    if (m_touchedLink && hasRange(*m_touchedLink)) {
        const auto& link = *m_touchedLink;
        for (const auto& run : m_frame->runs()) {
            const size_t start = run.utf16Location, end = run.utf16Location + run.utf16Length;
            // A box is drawn only for runs that lie wholly inside the link. With a link from 10 to
            // 20, the run 10 to 15 gets one and the run 18 to 24 does not.
            if (start < link.range.location || start >= link.range.end() || end > link.range.end()) continue;
            const double h = run.rect.height() + m_fontSize / 4;
            // Widens the box by a quarter of the font size on each side: at size 16 it starts 4 to
            // the left and is 8 wider than the run.
            kit::Rect r(m_paddingLeft + run.rect.origin.x - m_fontSize / 4, run.baseline - 3 - m_fontSize - m_fontSize / 8,
                        run.rect.width() + m_fontSize / 2, h);
            context.save();
            context.setFillColor(m_backgroundHighlightColor);
            context.fillRoundedRect(r, h / 6);
            context.setShadow({});
            context.restore();
        }
    }
    m_frame->draw(context, kit::Point(bounds.origin.x, bounds.origin.y));
}

// Finds the line under the point, then the nearest caret on it, and reports whether the point is
// really close to that caret. Gives nothing when the point is left of or above all lines.
std::optional<HXCoreTextView::Hit> HXCoreTextView::indexAtPoint(kit::Point point) const {
    // A touch can come before the first drawing, when there is no layout yet.
    if (!m_frame) m_frame = layOut(bounds().width() - 2 * m_paddingLeft);
    const double x = point.x - m_paddingLeft;
    // Adding the font size lets a touch above a baseline reach its line, and the loop keeps the
    // last line that fits. At size 14 with baselines 12 and 30, a touch at 10 becomes 24 and finds
    // the first line; one at 20 becomes 34 and finds the second.
    const double y = point.y + m_fontSize;
    const kit::TextFrame::Line* hit = nullptr;
    for (const auto& line : m_frame->lines())
        if (x >= line.rect.origin.x && y >= line.baseline) hit = &line;
    if (!hit) return std::nullopt;
    // Asks at the middle of the chosen line, so the touch's own height cannot lead to a
    // neighbouring one. The index is then held within the line's range.
    const double lineY = hit->rect.origin.y + hit->rect.height() / 2;
    size_t index = m_frame->caretIndexAtPoint(kit::Point(x, lineY));
    if (index < hit->range.location) index = hit->range.location;
    if (index > hit->range.end()) index = hit->range.end();
    // The caret's x: the left edge of the character at the index, or the right edge of the line's
    // last character when the index ends the line.
    double caretX = hit->rect.origin.x;
    if (index < hit->range.end()) {
        auto rects = m_frame->rectsForRange({index, 1});
        if (!rects.empty()) caretX = rects.front().origin.x;
    } else if (index > hit->range.location) {
        auto rects = m_frame->rectsForRange({index - 1, 1});
        if (!rects.empty()) caretX = rects.front().maxX();
    }
    // A line ending at x 100 and touched at 120 still yields its last index, but the distance of
    // 20 marks it as not near, so empty space after a link does not count as the link.
    return Hit{index, std::fabs(x - caretX) < kCaretTolerance};
}

// The end counts as inside, because the caret after the last character still belongs to the link.
// Where links meet, as 0 to 5 and 5 to 9 do at index 5, the later one wins; linkAtPoint returns
// the earlier.
std::optional<kit::MarkedLink> HXCoreTextView::lastLinkContaining(size_t index) const {
    std::optional<kit::MarkedLink> found;
    if (!m_links) return found;
    for (const auto& link : *m_links)
        if (hasRange(link) && link.range.location <= index && index <= link.range.end()) found = link;
    return found;
}

std::optional<kit::MarkedLink> HXCoreTextView::linkAtPoint(kit::Point point) const {
    auto hit = indexAtPoint(point);
    if (!hit || !hit->nearCaret || !m_links) return std::nullopt;
    for (const auto& link : *m_links)
        if (hasRange(link) && link.range.location <= hit->index && hit->index <= link.range.end()) return link;
    return std::nullopt;
}

void HXCoreTextView::touchesBegan(const kit::Touch& touch) {
    m_touchPoint = touch.locationInView(this);
    auto hit = indexAtPoint(m_touchPoint);
    m_touchedLink = hit && hit->nearCaret ? lastLinkContaining(hit->index) : std::nullopt;
    m_pressedLink = m_touchedLink;
    setNeedsDisplay();
    // A touch beside the links belongs to the row underneath.
    if (!m_touchedLink) kit::View::touchesBegan(touch);
}

void HXCoreTextView::touchesMoved(const kit::Touch& touch) {
    kit::View::touchesMoved(touch);
    auto hit = indexAtPoint(touch.locationInView(this));
    // Follows the finger from link to link. Unlike touchesBegan, this does not ask for the point
    // to be near a caret.
    m_touchedLink = hit ? lastLinkContaining(hit->index) : std::nullopt;
    m_pressedLink = m_touchedLink;
    setNeedsDisplay();
}

void HXCoreTextView::touchesCancelled(const kit::Touch& touch) {
    // Only the highlight goes. m_pressedLink stays, so a long press handled after the cancellation
    // still knows its link.
    m_touchedLink.reset();
    kit::View::touchesCancelled(touch);
    setNeedsDisplay();
}

void HXCoreTextView::touchesEnded(const kit::Touch& touch) {
    auto delegate = m_delegate.lock();
    if (m_touchedLink && delegate && delegate->answersTextViewLinkTapped()) {
        // Copied first, so the link handed over stays valid even if the delegate's answer changes
        // m_touchedLink.
        const auto link = *m_touchedLink;
        delegate->textViewLinkTapped(*this, link);
    }
    kit::View::touchesEnded(touch);
    m_touchedLink.reset();
    m_pressedLink.reset();
    setNeedsDisplay();
}

void HXCoreTextView::handleLongPress(kit::GestureRecognizer& gesture) {
    becomeFirstResponder();
    // The handler is called for other states of the gesture too, and acting only on Began gives
    // one menu or callback per press.
    if (gesture.state() != kit::GestureState::Began) return;
    auto delegate = m_delegate.lock();
    if (!m_pressedLink) {
        if (delegate) delegate->menuShare(gesture);
        return;
    }
    // Kept apart from m_pressedLink, which touchesEnded clears, so that "copyLink:" still has its
    // link when the menu is used.
    m_heldLink = m_pressedLink;
    if (delegate && delegate->answersTextViewLinkHeld()) {
        const auto link = *m_heldLink;
        // The anchor is a single point 10 above the touch: a touch at (40, 60) gives a 1 by 1
        // rectangle at (40, 50).
        delegate->textViewLinkHeldRectInView(*this, link, kit::Rect(m_touchPoint.x, m_touchPoint.y - 10, 1, 1), *this);
    }
}

bool HXCoreTextView::canPerformAction(const std::string& action) const {
    // Copying the whole text is not offered while a link is touched; copying a link needs one that
    // was held.
    if (action == "copy:") return !m_touchedLink;
    if (action == "copyLink:") return m_heldLink.has_value();
    return false;
}

void HXCoreTextView::copy() {
    if (!m_text.empty()) kit::Pasteboard::generalPasteboard().setString(m_text);
}

void HXCoreTextView::copyLink() {
    if (!m_heldLink) return;
    kit::Pasteboard::generalPasteboard().setString(m_heldLink->url);
    // Forgotten once copied, so "copyLink:" is offered again only after another hold.
    m_heldLink.reset();
}
