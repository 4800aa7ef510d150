/*
 * Lays tappable buttons over the links of a label's text. A change of text, status or link switch
 * asks for layout, where layoutSubviews compares a key of its inputs and, if it differs, drops the
 * old buttons and has createButtons cut the text into lines, match the patterns in each and place
 * buttons by measured widths. A tap returns to handleButton, which finds the link in the whole
 * text and posts it as a notification. Since matching goes line by line, a button may carry just
 * the beginning of a wrapped link.
 */
#include "cells/RUTweetLabel.h"

#include <cmath>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/TextFrame.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

const std::vector<kit::Regex>& compiledPatterns() {
    // Compiled once, on first use; a pattern that does not compile is left out of the list.
    static const std::vector<kit::Regex> compiled = [] {
        std::vector<kit::Regex> out;
        for (const auto& p : RUTweetLabel::patterns())
            if (auto r = kit::Regex::compile(p)) out.push_back(*r);
        return out;
    }();
    return compiled;
}

// Byte offsets of the code points of the text, followed by its size.
std::vector<size_t> codePointOffsets(const std::string& s) {
    std::vector<size_t> out;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: "é!" takes three
    // bytes and gives 0, 2 and the final size 3.
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(s.size());
    return out;
}

// The characters at which a line may wrap. They are ASCII, and no byte of a longer UTF-8 character
// has such a value, so testing the first byte of a code point is enough.
bool isBreak(char c) { return c == ' ' || c == '?' || c == '-'; }

// The message inside rt() wins over the outer one, so text, reply type and author are read from
// the same message. Null when there is no status or it has no message.
std::shared_ptr<QMBRMessage> shownMessage(const std::shared_ptr<QMBRStatus>& status) {
    if (!status || !status->message()) return nullptr;
    auto m = status->message();
    if (auto rt = m->rt()) return rt;
    return m;
}

// The test for an empty account name keeps a message without an author name from counting as one's
// own.
bool authorIsCurrentAccount(const QMBRMessage& m) {
    const std::string& me = QMBRAccount::sharedInstance().screenName();
    return !me.empty() && kit::text::equals(m.screenName(), me, kit::text::CaseInsensitive);
}

}  // namespace

const std::vector<std::string>& RUTweetLabel::patterns() {
    static const std::vector<std::string> list = {
        "(@[a-zA-Z0-9_]+)",
        "(#[a-zA-Z0-9_-]+)",
        R"(([hH][tT][tT][pP][sS]?:\/\/[^ ,'">\]\)]*[^\. ,'">\]\)]))",
    };
    return list;
}

RUTweetLabel::RUTweetLabel(kit::Rect frame) : kit::View(frame) { setClipsToBounds(true); }

// Labels must be created through this function: m_label is made here, not in the constructor, and
// setText, layout and measuring rely on it.
std::shared_ptr<RUTweetLabel> RUTweetLabel::initWithFrame(kit::Rect frame) {
    auto view = std::make_shared<RUTweetLabel>(frame);
    view->m_label = kit::Label::make(kit::Rect(0, 0, frame.width(), frame.height()));
    view->m_label->setBackgroundColor(kit::Color::whiteColor());
    view->addSubview(view->m_label);
    return view;
}

void RUTweetLabel::setText(std::string text) {
    m_label->setText(std::move(text));
    setNeedsLayout();
}

void RUTweetLabel::setBackgroundColor(std::optional<kit::Color> color) {
    kit::View::setBackgroundColor(std::move(color));
    m_label->setBackgroundColor(kit::Color::whiteColor());
}

// The message's text takes precedence over the label's. Buttons are placed from this text, so they
// match the drawn words as long as setText was given the same text.
std::string RUTweetLabel::tweetText() const {
    if (auto m = shownMessage(m_status)) return m->text();
    return m_label->text();
}

void RUTweetLabel::layoutSubviews() {
    m_label->setFrame(kit::Rect(0, 0, bounds().width(), bounds().height()));
    // Adding and removing the buttons asks for another layout; rebuilding them only when what they
    // are made from changed keeps a button under a finger alive across those passes.
    const std::string key = std::to_string(bounds().width()) + "x" + std::to_string(bounds().height()) + "|" +
                            std::to_string(m_linksEnabled) + "|" + m_label->font().pangoDescription() + "|" +
                            tweetText();
    // Colours, images and root are not part of the key: a change to these alone reaches the
    // buttons at the next rebuild.
    if (key == m_builtFor) return;
    // Stored before the subviews change, so that the layout passes those changes ask for stop at
    // the test above.
    m_builtFor = key;
    // Collected first and removed afterwards, because removing a view changes the list being
    // walked.
    std::vector<std::shared_ptr<kit::View>> buttons;
    for (const auto& v : subviews())
        if (std::dynamic_pointer_cast<RUTweetButton>(v)) buttons.push_back(v);
    for (const auto& b : buttons) b->removeFromSuperview();
    if (m_linksEnabled) createButtons();
}

// Repeats the label's wrapping one code point at a time: it measures from the line's start to the
// current character and, once that is too wide, ends the line at the last run of break characters
// or, failing that, just before the current character. Indexes count code points; piece() turns
// them into bytes, so no character is split.
std::vector<RUTweetLabel::Line> RUTweetLabel::cutLines() const {
    std::vector<Line> lines;
    const std::string text = tweetText();
    const kit::Font font = m_label->font();
    const double width = bounds().width();
    double top = 0;
    const double textHeight = kit::TextFrame::sizeOfText(text, font, width).height;
    // Text lower than the view is centred: a height of 40 in 100 starts at ceil(50 - 20) = 30.
    // Taller text starts at 0.
    if (textHeight < bounds().height()) top = std::ceil(bounds().height() / 2 - textHeight / 2);

    const auto offsets = codePointOffsets(text);
    const size_t count = offsets.size() - 1;
    auto piece = [&](size_t from, size_t to) { return text.substr(offsets[from], offsets[to] - offsets[from]); };
    auto endLine = [&](size_t from, size_t to) {
        Line line{piece(from, to), top};
        top += kit::TextFrame::sizeOfText(line.text, font).height;
        lines.push_back(std::move(line));
    };
    size_t start = 0;
    constexpr size_t kNoRun = static_cast<size_t>(-1);
    size_t runStart = kNoRun;  // the last run of break characters on the line
    size_t runLength = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[offsets[i]];
        if (c == '\r' || c == '\n') {
            // The line break belongs to neither line, and the remembered run is dropped because it
            // lies on the finished one.
            endLine(start, i);
            start = i + 1;
            runStart = kNoRun;
            continue;
        }
        if (isBreak(c)) {
            // Neighbouring break characters count as one run, so that wrapping can skip them
            // together.
            if (runStart != kNoRun && runStart + runLength == i) {
                ++runLength;
            } else {
                runStart = i;
                runLength = 1;
            }
        }
        // The first character of a line is accepted whatever its width; otherwise a very narrow
        // view would produce lines without text.
        if (i == start || kit::TextFrame::sizeOfText(piece(start, i + 1), font).width <= width) continue;
        if (runStart != kNoRun && runStart >= 6 && runStart > start) {
            endLine(start, runStart);
            // The run belongs to neither line: one of length 2 at index 10 ends the line at 10 and
            // starts the next at 12. When the overflowing character is itself the end of the run,
            // start becomes i + 1, which the next pass meets as i == start.
            start = runStart + runLength;
        } else {
            endLine(start, i);
            start = i;
        }
        runStart = kNoRun;
        // A run that began at the character now starting the line stays remembered.
        if (isBreak(c) && start <= i) {
            runStart = i;
            runLength = 1;
        }
    }
    // Adds what is left after the last cut; empty text, or text ending in a line break, leaves
    // nothing to add.
    if (start < count) endLine(start, count);
    return lines;
}

void RUTweetLabel::createButtons() {
    if (bounds().width() == 0 || bounds().height() == 0) return;
    const kit::Font font = m_label->font();
    for (const auto& line : cutLines()) {
        for (const auto& pattern : compiledPatterns()) {
            for (const auto& match : pattern.allMatches(line.text)) {
                // Match ranges count UTF-16 units, not bytes, so the text is taken out with the
                // kit::utf16 helper and not with substr.
                const std::string found = kit::utf16::substring(line.text, match.range());
                const std::string before = line.text.substr(0, line.text.find(found));
                const kit::Size size = kit::TextFrame::sizeOfText(found, font);
                // The button reaches 3 beyond the words on each side: a link 50 wide after 40 of
                // text gets x = 37 and width 56. At the start of a line x is -3, and the view
                // clips the overhang.
                const double x = kit::TextFrame::sizeOfText(before, font).width - 3;
                addSubview(createButtonWithTextWithFrame(found, kit::Rect(x, line.top, size.width + 6, size.height)));
            }
        }
    }
}

// A direct message has its own colour only when the current account wrote it; a received one gets
// the same background as a message of no special kind.
kit::Color RUTweetLabel::buttonBackgroundColor() const {
    const auto& colors = QMBRColors::instance();
    auto m = shownMessage(m_status);
    if (!m || disableColorize) return colors.oddBackground();
    switch (m->replyType()) {
        case QMBRMessage::ReplyTypeDirectMessage:
            return authorIsCurrentAccount(*m) ? colors.directMessageBackground() : colors.oddBackground();
        case QMBRMessage::ReplyTypeReplyToMe: return colors.replyBackground();
        case QMBRMessage::ReplyTypeMentionsMe: return colors.probableReplyBackground();
        case QMBRMessage::ReplyTypeMine: return colors.myPostBackground();
        default: return colors.oddBackground();
    }
}

// The order decides: the theme setting comes before the kind of message, and that before the dark
// or light default. A received direct message matches neither kind and falls through to the
// default.
kit::Color RUTweetLabel::buttonTextColor() const {
    if (kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse") == 1) return kit::Color::rgb8(221, 188, 119);
    auto m = shownMessage(m_status);
    if (m && !disableColorize) {
        const int32_t type = m->replyType();
        if (type == QMBRMessage::ReplyTypeMine || (type == QMBRMessage::ReplyTypeDirectMessage && authorIsCurrentAccount(*m)))
            return kit::Color::rgb8(39, 74, 120);
        if (type == QMBRMessage::ReplyTypeReplyToMe || type == QMBRMessage::ReplyTypeMentionsMe)
            return kit::Color::rgb8(133, 105, 70);
    }
    return QMBRColors::instance().themeIsDark() ? kit::Color::rgb8(147, 157, 170) : kit::Color::rgb8(46, 58, 144);
}

std::shared_ptr<RUTweetButton> RUTweetLabel::createButtonWithTextWithFrame(const std::string& text, kit::Rect frame) {
    auto button = RUTweetButton::make(frame);
    button->root = root;
    // The images are used only as a pair; with one missing, the button keeps its plain background
    // colour in both states.
    if (normalImage && highlightImage) {
        button->setBackgroundImage(normalImage, kit::ControlState::Normal);
        button->setBackgroundImage(highlightImage, kit::ControlState::Highlighted);
    }
    button->setBackgroundColor(buttonBackgroundColor());
    button->setTitleFont(m_label->font());
    button->setTitle(text);
    button->setTitleColor(buttonTextColor(), kit::ControlState::Normal);
    button->setTitleColor(highlightColor, kit::ControlState::Highlighted);
    // The label owns the button as a subview and the button owns this action, so a strong pointer
    // here would keep both alive for ever.
    std::weak_ptr<RUTweetLabel> weak = std::static_pointer_cast<RUTweetLabel>(shared_from_this());
    button->addTarget(
        [weak](kit::Control& sender) {
            if (auto self = weak.lock()) self->handleButton(sender);
        },
        kit::ControlEventTouchUpInside);
    return button;
}

// Recovers the whole link from a button that may show just its first part: the title "#sunf" finds
// "#sunflower" in the full text, and that is what is posted.
void RUTweetLabel::handleButton(kit::Control& sender) {
    auto* button = dynamic_cast<kit::Button*>(&sender);
    if (!button) return;
    const std::string title = button->titleForState(kit::ControlState::Normal);
    const std::string text = tweetText();
    for (const auto& pattern : compiledPatterns())
        for (const auto& match : pattern.allMatches(text)) {
            const std::string found = kit::utf16::substring(text, match.range());
            if (found.starts_with(title))
                kit::NotificationCenter::defaultCenter().post(isLocal ? kLocalURLNotification : kURLNotification,
                                                              kit::Value(found));
        }
}
