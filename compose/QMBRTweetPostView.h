#pragma once
// The compose screen's text area: a scrolling view holding the text view, for a reply, an edit or a
// retweet with comment a one-line title above the text ("Replying to @ann"), and for a reply or a
// retweet with comment a preview of the tweet referred to below it. It paints the themed background
// and shows, once, a tip about managing the users a reply mentions.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"

class QMBRComposeAutocomplete;
class QMBRTweetPostViewController;
class QMBRTweetQuoteView;

class QMBRTweetPostView final : public kit::ScrollView, public kit::TextViewDelegate {
public:
    static constexpr const char* kPlaceholder = "What's Happening?";
    static constexpr const char* kMentionTip = "Manage mentioned users from here";

    explicit QMBRTweetPostView(kit::Rect frame) : kit::ScrollView(frame) {}
    // Builds the text view, the title line and the preview for the shared compose state.
    static std::shared_ptr<QMBRTweetPostView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "QMBRTweetPostView"; }

    void layout();
    void layoutSubviews() override;
    void drawRect(kit::Context& context, kit::Rect rect) override;
    void becomeResponder();
    // Recomputes the title line with n mentioned users left out of the reply.
    void updateReplyCount(int64_t excluded);
    // Drops the preview once the compose state answers nothing any more.
    void updateQuoteView();

    void textViewDidChange(kit::TextView& textView) override;
    void textViewDidChangeSelection(kit::TextView& textView) override;
    // Every edit passes the autocomplete first; none is refused.
    bool textViewShouldChangeTextInRangeReplacementText(kit::TextView& textView, kit::utf16::Range range,
                                                        const std::string& text) override;
    const std::shared_ptr<QMBRComposeAutocomplete>& autocomplete() const { return m_autocomplete; }

    const std::shared_ptr<kit::TextView>& textView() const { return m_textView; }
    const std::shared_ptr<kit::TextView>& replyTitle() const { return m_replyTitle; }
    const std::shared_ptr<QMBRTweetQuoteView>& quoteView() const { return m_quoteView; }
    // The tip bubble while it is shown.
    const std::shared_ptr<kit::Label>& popTip() const { return m_popTip; }
    int64_t repliedUsers() const { return m_repliedUsers; }
    kit::utf16::Range cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(kit::utf16::Range r) { m_cursorPosition = r; }
    void setTextViewDelegate(std::weak_ptr<kit::TextViewDelegate> d) { m_textViewDelegate = std::move(d); }
    void setPostViewController(std::weak_ptr<QMBRTweetPostViewController> c) { m_postViewController = std::move(c); }
    void setOrientation(std::string o) { m_orientation = std::move(o); }

private:
    void showMentionTip();

    std::shared_ptr<kit::TextView> m_textView;
    std::shared_ptr<kit::TextView> m_replyTitle;
    std::shared_ptr<QMBRTweetQuoteView> m_quoteView;
    std::shared_ptr<kit::Label> m_popTip;
    std::shared_ptr<kit::Label> m_placeholder;
    std::weak_ptr<kit::TextViewDelegate> m_textViewDelegate;
    std::weak_ptr<QMBRTweetPostViewController> m_postViewController;
    std::shared_ptr<QMBRComposeAutocomplete> m_autocomplete;
    std::string m_orientation;
    kit::utf16::Range m_cursorPosition{};
    int64_t m_repliedUsers = 0;
    bool m_capitalizing = false;
    kit::Token m_tipTimer;
};
