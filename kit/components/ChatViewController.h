#pragma once
// A chat-bubble conversation screen: the items as bubbles in a scrolling column (outgoing on the
// right, incoming on the left with an avatar), optional texts above a cell and above a bubble, and
// an input bar with an accessory button, a text field and a Send button. Subclasses answer for the
// content (the data-source and delegate operations below) and hear Send and the accessory button.
// Cells are made anew on every reload: a conversation holds tens of items, not thousands.
// Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kit/components/ChatMessage.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ViewController.h"

namespace kit {

class Button;
class Image;
class ImageView;
class Label;
class ScrollView;
class TextField;

// A bubble: its colour and which side it hangs on.
struct ChatBubbleImage {
    Color color;
    bool outgoing = false;
};

// The bubble itself: a rounded shape in the bubble colour holding the text or the media view.
class ChatBubbleView : public View {
public:
    static constexpr double kCornerRadius = 14;
    ChatBubbleView() { setOpaque(false); }
    void drawRect(Context& context, Rect rect) override;
    Color bubbleColor;
    bool outgoing = false;
};

// One row of the column.
class ChatBubbleCell : public View {
public:
    ChatBubbleCell();
    static std::shared_ptr<ChatBubbleCell> make();
    std::shared_ptr<Label> cellTopLabel;
    std::shared_ptr<Label> bubbleTopLabel;
    std::shared_ptr<ChatBubbleView> bubble;
    std::shared_ptr<Label> textLabel;        // text items
    std::shared_ptr<ImageView> mediaView;    // media items
    std::shared_ptr<ImageView> avatarView;   // null avatar: hidden
    size_t index = 0;
};

class ChatViewController : public ViewController {
public:
    static constexpr double kInputBarHeight = 44;
    static constexpr double kAvatarSize = 34;
    static constexpr double kMediaWidth = 210, kMediaHeight = 150;
    static constexpr double kBubblePadding = 10;
    static constexpr double kRowGap = 6;

    // ---- What the subclass answers ----
    virtual std::string senderId() const = 0;
    virtual std::string senderDisplayName() const = 0;
    virtual size_t numberOfItems() const = 0;
    virtual std::shared_ptr<ChatMessage> messageDataAt(size_t index) const = 0;
    virtual ChatBubbleImage bubbleImageDataAt(size_t index) const = 0;
    // Null: no avatar beside the bubble.
    virtual std::shared_ptr<Image> avatarImageDataAt(size_t index) const { (void)index; return nullptr; }
    virtual std::string cellTopLabelTextAt(size_t index) const { (void)index; return {}; }
    virtual double cellTopLabelHeightAt(size_t index) const { (void)index; return 0; }
    virtual std::string bubbleTopLabelTextAt(size_t index) const { (void)index; return {}; }
    virtual double bubbleTopLabelHeightAt(size_t index) const { (void)index; return 0; }
    // The font of a text item's bubble (default: the bubble font).
    virtual Font bubbleFontAt(size_t index) const { (void)index; return m_bubbleFont; }
    // After the cell was made: colours, fonts, images.
    virtual void configureCell(ChatBubbleCell& cell, size_t index) { (void)cell; (void)index; }
    virtual void didTapAvatarAt(size_t index) { (void)index; }
    virtual void didTapMessageBubbleAt(size_t index) { (void)index; }
    // Send pressed with text in the field.
    virtual void didPressSendButton(const std::string& text, const std::string& senderId,
                                    const std::string& senderDisplayName, Date date) = 0;
    virtual void didPressAccessoryButton(Button& sender) { (void)sender; }
    // The bubble's edit menu, opened by a long press: its entries for an item (default "Copy" for a
    // text item; none: no menu) and what a chosen entry does (default: "Copy" puts the text on the
    // general pasteboard).
    virtual std::vector<std::string> editMenuActionsAt(size_t index) const;
    virtual void performEditMenuActionAt(const std::string& action, size_t index);
    // Shows the edit menu of an item from its bubble, as a long press does; false when it has none.
    bool showEditMenuAt(size_t index);

    // ---- What the subclass calls ----
    void loadView() override;
    // Lays the column and the input bar out for the view's size (the view calls it on every layout).
    void layoutContent();
    void reloadData();
    // Empties the input field, updates Send, reloads, and scrolls to the newest item when
    // automatic scrolling is on.
    void finishSendingMessage();
    void scrollToBottom(bool animated);
    // The sent sound; counted so the sound can be told apart from silence.
    void playMessageSentSound() { ++m_sentSounds; }
    size_t messageSentSoundCount() const { return m_sentSounds; }
    // Presses Send as the button does: nothing while the field is empty or Send is off.
    void pressSendButton();
    // Send is offered only while the field holds text and the subclass allows sending.
    void updateSendButtonState();
    virtual bool canSend() const { return true; }

    bool automaticallyScrollsToMostRecentMessage() const { return m_autoScroll; }
    void setAutomaticallyScrollsToMostRecentMessage(bool v) { m_autoScroll = v; }
    bool showLoadEarlierMessagesHeader() const { return m_loadEarlier; }
    void setShowLoadEarlierMessagesHeader(bool v) { m_loadEarlier = v; }
    bool springinessEnabled() const { return m_springy; }
    void setSpringinessEnabled(bool v) { m_springy = v; }
    // Room beside own bubbles for an avatar (0 x 0: none).
    void setOutgoingAvatarSize(Size s) { m_outgoingAvatar = s; }
    void setBubbleFont(Font f) { m_bubbleFont = std::move(f); }
    const Font& bubbleFont() const { return m_bubbleFont; }
    void setCollectionBackgroundColor(Color c);

    const std::shared_ptr<ScrollView>& collectionView() const { return m_collection; }
    const std::shared_ptr<View>& inputToolbar() const { return m_inputBar; }
    const std::shared_ptr<TextField>& inputField() const { return m_field; }
    const std::shared_ptr<Button>& sendButton() const { return m_send; }
    const std::shared_ptr<Button>& accessoryButton() const { return m_accessory; }
    const std::vector<std::shared_ptr<ChatBubbleCell>>& cells() const { return m_cells; }

private:
    std::shared_ptr<ChatBubbleCell> makeCell(size_t index, double width, double& y);
    void layoutInput();

    std::shared_ptr<ScrollView> m_collection;
    std::shared_ptr<View> m_inputBar;
    std::shared_ptr<TextField> m_field;
    std::shared_ptr<Button> m_send;
    std::shared_ptr<Button> m_accessory;
    std::vector<std::shared_ptr<ChatBubbleCell>> m_cells;
    Font m_bubbleFont = Font::systemFont(15);
    Size m_outgoingAvatar{kAvatarSize, kAvatarSize};
    size_t m_sentSounds = 0;
    double m_laidOutWidth = -1;
    bool m_autoScroll = true;
    bool m_loadEarlier = false;
    bool m_springy = true;
};

}  // namespace kit
