/*
 * Builds, lays out and paints the scrolling compose area: the text view with its placeholder, an
 * optional reply title, an optional preview of the tweet answered, and a tip shown once. Title and
 * preview are created only in initWithFrame, from the shared post state, and layout picks its
 * arrangement by which of them exist. A typed letter first passes the should-change method, which
 * may swap it for its capital. The change then reaches textViewDidChange, which forwards it,
 * records the cursor and lays everything out again.
 */
#include "compose/QMBRTweetPostView.h"

#include <algorithm>
#include <cmath>

#include "cells/QMBRStatusAltCell.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRTweetQuoteView.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/components/TwitterText.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Context.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"

namespace {

kit::UserDefaults& postViewDefaults() { return kit::UserDefaults::standardUserDefaults(); }

// Falls back to the system font of the same size when the chosen font is not available.
kit::Font fontOfSize(int32_t size) {
    return QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size));
}

// The tweet the preview shows: a retweet stands for the tweet it carries.
std::shared_ptr<QMBRMessage> previewed(const std::shared_ptr<QMBRMessage>& reply) {
    // Both the id and the carried tweet must be there; otherwise the message itself is shown, and
    // null stays null.
    if (reply && !reply->rtStatusId().empty() && reply->rt()) return reply->rt();
    return reply;
}

}  // namespace

std::shared_ptr<QMBRTweetPostView> QMBRTweetPostView::initWithFrame(kit::Rect frame) {
    // The view must be owned by a shared_ptr before it can hand itself out as the text view's
    // delegate.
    auto view = std::make_shared<QMBRTweetPostView>(frame);
    const double W = frame.width();
    // This frame is provisional; layout() at the end of the method replaces it.
    auto textView = kit::TextView::make(kit::Rect(0, 20, W - 40, 20));
    textView->setFont(fontOfSize(16));
    textView->setAutoresizesSubviews(true);
    textView->setDelegate(std::static_pointer_cast<kit::TextViewDelegate>(view));
    textView->setScrollEnabled(true);
    textView->setAlwaysBounceVertical(true);
    textView->setAccessibilityLabel("Tweet text");
    view->m_textView = textView;
    view->addSubview(textView);
    view->m_autocomplete = QMBRComposeAutocomplete::make(textView);
    // The post state is asked each time the autocomplete needs the answer, so a later change of
    // message kind is seen.
    view->m_autocomplete->setIsNewDirectMessage([] { return QMBRTwitterPost::shardInstance()->isNewDirectMessage(); });
    view->m_autocomplete->loadArchive();
    // The placeholder sits over the empty text and goes as soon as there is any.
    view->m_placeholder = kit::Label::make();
    view->m_placeholder->setText(kPlaceholder);
    view->m_placeholder->setTextColor(kit::Color::lightGrayColor());
    view->m_placeholder->setFont(textView->font());
    // Touches have to fall through to the text view, or a tap on the placeholder would not start
    // editing.
    view->m_placeholder->setUserInteractionEnabled(false);
    textView->addSubview(view->m_placeholder);

    auto state = QMBRTwitterPost::shardInstance();
    // A reply known only by its id can get a title but no preview, since previewed() then returns
    // null.
    if (state->replyMessage() || !state->getReplyId().empty()) {
        if (state->getAutoPopulateReplyMetadata()) {
            auto title = kit::TextView::make();
            title->setFont(fontOfSize(12));
            // The body shrinks from 16 to 12 along with the title. The placeholder was given the
            // larger font above, and layout() copies the new one to it.
            textView->setFont(fontOfSize(12));
            title->setScrollEnabled(false);
            title->setEditable(false);
            title->setBackgroundColor(kit::Color::clearColor());
            title->setAutoresizesSubviews(true);
            title->setTextColor(QMBRColors::instance().textTimeForeground());
            // Must be set before updateReplyCount, which returns at once when there is no title.
            view->m_replyTitle = title;
            view->updateReplyCount(0);
            view->addSubview(title);
        }
        if (auto shown = previewed(state->replyMessage())) {
            // Height 0 is only the starting value: layout() takes whatever height the quote view
            // has by then and sets just its position and width.
            view->m_quoteView = QMBRTweetQuoteView::initWithFrameWithMessage(kit::Rect(0, 0, W, 0), shown);
            view->addSubview(view->m_quoteView);
            view->m_quoteView->setNeedsDisplay();
        }
    }
    view->layout();
    view->setAlwaysBounceVertical(true);
    return view;
}

void QMBRTweetPostView::becomeResponder() { m_textView->becomeFirstResponder(); }

// Counts the people answered besides the author from the mentions in the tweet's text, less the
// user and those excluded. With three mentions, one of them the user, and excluded 1, the count is
// 3 - 1 - 1 = 1 and the title ends in "and 1 other". The result never drops below 0, and
// showMentionTip relies on it.
void QMBRTweetPostView::updateReplyCount(int64_t excluded) {
    if (!m_replyTitle) return;
    auto state = QMBRTwitterPost::shardInstance();
    const auto reply = state->replyMessage();
    // A reply known only by its id has no author to name: the title says it is a reply.
    const std::string name = reply ? reply->screenName() : std::string();
    if (state->isRetweetWithComment()) {
        m_replyTitle->setText("Commenting on Tweet from @" + name);
        return;
    }
    const std::string text = reply ? reply->text() : std::string();
    int64_t users = int64_t(kit::twittertext::extractMentionedScreenNames(text).size());
    const std::string me = QMBRAccount::sharedInstance().screenName();
    // An empty account name skips the test, because a lone "@" would match any mention.
    if (!me.empty() && text.find("@" + me) != std::string::npos) --users;
    if (excluded >= 1) users -= excluded;
    m_repliedUsers = std::max<int64_t>(users, 0);
    const int64_t n = m_repliedUsers;
    std::string title;
    // Editing is tested before the missing name, since its titles do not need the author.
    if (state->isEdit()) {
        title = n == 0 ? "Editing Tweet"
                       : n == 1 ? "Editing Tweet to 1 person" : "Editing Tweet to " + std::to_string(n) + " people";
    } else if (name.empty()) {
        title = "Replying";
    } else {
        title = n == 0 ? "Replying to @" + name
                       : n == 1 ? "Replying to @" + name + " and 1 other"
                                : "Replying to @" + name + " and " + std::to_string(n) + " others";
    }
    m_replyTitle->setText(title);
}

void QMBRTweetPostView::layoutSubviews() {
    kit::ScrollView::layoutSubviews();
    layout();
}

// Three arrangements: text alone fills the view without outer scrolling, a title pushes the text
// down by 25, and a preview goes below the text and turns scrolling on. The large font setting
// starts the text 10 lower.
void QMBRTweetPostView::layout() {
    const double W = bounds().width(), H = bounds().height();
    const bool large = postViewDefaults().integerForKey("composeFontSize") >= 5;
    const double content = m_textView->contentSize().height;
    if (!m_quoteView && !m_replyTitle) {
        m_textView->setFrame(large ? kit::Rect(53, 30, W - 53, H - 30) : kit::Rect(53, 20, W - 53, H - 20));
        setScrollEnabled(false);
    } else if (!m_quoteView) {
        // At least 50 for the text plus 16 of room: content 40 gives 66, content 120 gives 136.
        // The large layout starts 10 lower and is 10 shorter, so the bottom edge is the same in
        // both.
        const double h = std::max(content, 50.0) + 16;
        m_textView->setFrame(large ? kit::Rect(53, 55, W - 53, h - 10) : kit::Rect(53, 45, W - 53, h));
        m_replyTitle->setFrame(kit::Rect(53, 20, W - 65, 25));
        m_replyTitle->setNeedsDisplay();
    } else {
        const auto& shown = m_quoteView->message();
        const std::string text = QMBRStatusAltCell::shownText(*shown);
        // Height of the previewed tweet's text at the width W - 72, plus 20; it serves only to
        // limit the text view below.
        const double c = std::floor(QMBRStatusAltCell::getTextboxHeightWithWidth(text, float(W - 72))) + 20;
        double d = std::max(content, 50.0);
        // Keeps room for the preview under a long text: with H 500 and c 100, content 400 is cut
        // to 340. The limit comes after the minimum of 50, so it wins when the two clash.
        if (d > H - c - 60) d = H - c - 60;
        const double quoteHeight = m_quoteView->frame().height();
        if (m_replyTitle) {
            // For d = 100 the text ends at 161 with either font setting, and the preview starts at
            // 165, four points below. Without a title the same sums give 136 and 140.
            m_textView->setFrame(large ? kit::Rect(53, 55, W - 53, d + 6) : kit::Rect(53, 45, W - 53, d + 16));
            m_replyTitle->setFrame(kit::Rect(53, 20, W - 65, 25));
            m_replyTitle->setNeedsDisplay();
            m_quoteView->setFrame(kit::Rect(0, d + 65, W, quoteHeight));
        } else {
            m_textView->setFrame(large ? kit::Rect(53, 30, W - 53, d + 6) : kit::Rect(53, 20, W - 53, d + 16));
            m_quoteView->setFrame(kit::Rect(0, d + 40, W, quoteHeight));
        }
        setScrollEnabled(true);
        // Read after the preview has been placed, so that scrolling reaches its bottom edge.
        setContentSize(kit::Size(W, m_quoteView->frame().maxY()));
        m_quoteView->setNeedsDisplay();
    }
    const auto inset = m_textView->textContainerInset();
    m_placeholder->setFont(m_textView->font());
    // Follows the text view's final width, so it has to come after the branches above; the lower
    // bound of 0 keeps a very narrow view from giving a negative width.
    m_placeholder->setFrame(kit::Rect(inset.left + 5, inset.top, std::max(0.0, m_textView->bounds().width() - 10),
                                      m_textView->font().lineHeight()));
    m_placeholder->setHidden(!m_textView->text().empty());

    // The tip hangs from the title's frame, which must be set by now.
    showMentionTip();

    const auto& colors = QMBRColors::instance();
    if (postViewDefaults().integerForKey(QMBRColors::kThemeUseKey) == QMBRColors::Custom) {
        // A custom theme may have no compose colour, and then its general text colour is used.
        m_textView->setTextColor(colors.composeColor().value_or(colors.textForground()));
    } else {
        m_textView->setTextColor(colors.themeIsDark() ? kit::Color::whiteColor() : kit::Color::blackColor());
    }
    m_textView->setBackgroundColor(kit::Color::clearColor());
    setNeedsDisplay();
}

void QMBRTweetPostView::showMentionTip() {
    if (m_repliedUsers < 1 || !m_replyTitle || postViewDefaults().boolForKey("tipMentionManage")) return;
    // The flag is stored before the tip is built, because layout() comes here again on every
    // keystroke and would otherwise add another tip.
    postViewDefaults().setBool(true, "tipMentionManage");
    postViewDefaults().synchronize();
    auto tip = kit::Label::make();
    tip->setText(kMentionTip);
    tip->setFont(kit::Font::systemFont(12, kit::FontWeight::Medium));
    tip->setTextColor(kit::Color::whiteColor());
    tip->setTextAlignment(kit::TextAlignment::Center);
    tip->setBackgroundColor(kit::Color::rgb(0.31, 0.57, 0.87));
    tip->setOpaque(true);
    tip->setCornerRadius(5);
    const kit::Rect t = m_replyTitle->frame();
    // At most 200 wide: the line wraps rather than being cut.
    const double width = std::min(200.0, bounds().width() - t.minX() - 5);
    tip->setNumberOfLines(0);
    tip->setFrame(kit::Rect(t.minX(), t.maxY() + 2, width, 40));
    addSubview(tip);
    m_popTip = tip;
    // The waiting timer must not keep a closed compose view alive.
    std::weak_ptr<QMBRTweetPostView> weak = std::static_pointer_cast<QMBRTweetPostView>(shared_from_this());
    m_tipTimer = kit::RunLoop::main().after(5, [weak] {
        if (auto self = weak.lock(); self && self->m_popTip) {
            self->m_popTip->removeFromSuperview();
            self->m_popTip.reset();
        }
    });
}

// Themes below 7 paint one gradient over the full height. The others paint the image first and the
// gradient over it, so the image shows only where the gradient lets it through.
void QMBRTweetPostView::drawRect(kit::Context& context, kit::Rect) {
    const double w = bounds().width(), h = bounds().height();
    const auto& colors = QMBRColors::instance();
    const int64_t theme = postViewDefaults().integerForKey(QMBRColors::kThemeUseKey);
    context.save();
    if (theme < 7) {
        context.drawLinearGradient(colors.linkBackgroundGradient(), kit::Point(0, 0), kit::Point(0, h));
    } else {
        if (const auto& image = colors.defaultBackgroundImage()) {
            const double ih = image->size().height;
            // Stretched to the full width and set near the bottom: with h 480 and an image 200
            // high it covers 279 to 479.
            context.drawImage(image, kit::Rect(0, h - 1 - ih, w, ih));
        }
        const kit::Gradient& gradient = theme == QMBRColors::Custom && colors.composeGradient()
                                            ? *colors.composeGradient()
                                            : colors.timelineMainGradient();
        context.drawLinearGradient(gradient, kit::Point(0, 0), kit::Point(0, h));
    }
    context.restore();
}

// Only takes the preview away, once the post state has no reply message. The pointer is cleared
// before layout(), which then picks an arrangement without it.
void QMBRTweetPostView::updateQuoteView() {
    if (m_quoteView && !QMBRTwitterPost::shardInstance()->replyMessage()) {
        m_quoteView->removeFromSuperview();
        m_quoteView.reset();
        layout();
    }
}

void QMBRTweetPostView::textViewDidChange(kit::TextView& textView) {
    // The outer delegate goes first, so the cursor and the layout reflect any change it makes to
    // the text.
    if (auto d = m_textViewDelegate.lock()) d->textViewDidChange(textView);
    m_cursorPosition = textView.selectedRange();
    layout();
}

namespace {

// Where a sentence starts: at the beginning, on a new line, or after a full stop, question or
// exclamation mark and a space.
bool startsSentence(const std::string& before) {
    // Walks back over the trailing spaces: "Hi. " and "Hi.   " start a sentence, "Hi." and "Hi, "
    // do not. Looking at single bytes works in UTF-8 because the characters compared are all
    // ASCII.
    size_t i = before.size();
    if (i == 0 || before[i - 1] == '\n') return true;
    if (before[i - 1] != ' ') return false;
    while (i > 0 && before[i - 1] == ' ') --i;
    // Nothing but spaces so far still counts as the beginning, and the test keeps the next read
    // inside the string.
    if (i == 0) return true;
    const char c = before[i - 1];
    return c == '.' || c == '!' || c == '?' || c == '\n';
}

}  // namespace

// One character has two grapheme boundaries, its start and its end, which tells a key from a
// paste. Typing over a selection has a range length above 0 and is left as typed.
bool QMBRTweetPostView::textViewShouldChangeTextInRangeReplacementText(kit::TextView& textView, kit::utf16::Range range,
                                                                      const std::string& text) {
    // Auto-capitalisation by sentences: a letter typed (one key, not a paste) where a sentence
    // starts goes in as its capital. The capital takes the place of the key's letter.
    if (!m_capitalizing && range.length == 0 && kit::utf16::graphemeBoundaries(text).size() == 2 &&
        kit::UserDefaults::standardUserDefaults().boolForKey("autoCapital") &&
        startsSentence(kit::utf16::substringTo(textView.text(), range.location))) {
        const std::string capital = kit::text::uppercase(text);
        // Digits, signs and letters already capital equal their capital and take the normal path.
        // A capital of another length, as when "ß" becomes "SS", is not used, so the inserted text
        // is as long as the typed one.
        if (capital != text && kit::utf16::length(capital) == kit::utf16::length(text)) {
            // If insertText asks this method again, the flag sends that call past this block to
            // the autocomplete, which then gets the capital.
            m_capitalizing = true;
            textView.insertText(capital);
            m_capitalizing = false;
            // Refuses the original key; otherwise "h" would follow the "H" just inserted.
            return false;
        }
    }
    m_autocomplete->textViewShouldChangeTextInRangeReplacementText(text);
    return true;
}

// Covers cursor moves that change no text; nothing shifts, so no layout is needed.
void QMBRTweetPostView::textViewDidChangeSelection(kit::TextView& textView) {
    m_cursorPosition = textView.selectedRange();
}
