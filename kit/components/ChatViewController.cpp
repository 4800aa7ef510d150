/*
 * Builds the bubble column from the subclass's answers and lays it out by hand. A size change
 * reaches layoutContent through the root view; a new width leads on to reloadData, which drops the
 * old cells and has makeCell build the rows, stacking them downwards through a shared y. Touches
 * and button presses return to the controller's virtual methods through weak references. The
 * subviews are made in loadView, so methods that touch them either call view() first or check for
 * null.
 */
#include "kit/components/ChatViewController.h"

#include <algorithm>

#include "kit/components/PopoverMenu.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

namespace kit {

namespace {

// The screen's root view: lays the column and the input bar out whenever its size changes.
class ChatRootView : public View {
public:
    // Weak because the controller holds this view; a strong reference back would keep both alive
    // for good.
    std::weak_ptr<ChatViewController> owner;
    void layoutSubviews() override {
        View::layoutSubviews();
        if (auto o = owner.lock()) o->layoutContent();
    }
};

}  // namespace

void ChatBubbleView::drawRect(Context& context, Rect) {
    context.setFillColor(bubbleColor);
    context.fillRoundedRect(bounds(), kCornerRadius);
}

ChatBubbleCell::ChatBubbleCell() {
    setOpaque(false);
    cellTopLabel = Label::make();
    cellTopLabel->setTextAlignment(TextAlignment::Center);
    cellTopLabel->setFont(Font::boldSystemFont(11));
    cellTopLabel->setTextColor(Color::grayColor());
    bubbleTopLabel = Label::make();
    bubbleTopLabel->setFont(Font::systemFont(11));
    bubbleTopLabel->setTextColor(Color::grayColor());
    bubble = std::make_shared<ChatBubbleView>();
    avatarView = ImageView::make();
    avatarView->setClipsToBounds(true);
}

std::shared_ptr<ChatBubbleCell> ChatBubbleCell::make() {
    // Added once the cell is owned, so the parts know their superview (and so their window).
    auto cell = std::make_shared<ChatBubbleCell>();
    cell->addSubview(cell->cellTopLabel);
    cell->addSubview(cell->bubbleTopLabel);
    cell->addSubview(cell->bubble);
    cell->addSubview(cell->avatarView);
    return cell;
}

void ChatViewController::loadView() {
    auto root = std::make_shared<ChatRootView>();
    // The controller must already be owned by a shared_ptr here, so its view cannot be loaded from
    // a constructor.
    root->owner = std::static_pointer_cast<ChatViewController>(shared_from_this());
    root->setFrame({0, 0, 768, 1024});
    root->setBackgroundColor(Color::whiteColor());
    setView(root);

    m_collection = std::make_shared<ScrollView>();
    m_collection->setAlwaysBounceVertical(true);
    m_collection->setBackgroundColor(Color::whiteColor());
    root->addSubview(m_collection);

    m_inputBar = std::make_shared<View>();
    m_inputBar->setBackgroundColor(Color::rgb8(247, 247, 247));
    root->addSubview(m_inputBar);

    // The buttons and the field store these closures and belong to the controller, so a strong
    // capture would form a cycle.
    std::weak_ptr<ChatViewController> weak = std::static_pointer_cast<ChatViewController>(shared_from_this());
    m_accessory = Button::make(ButtonType::System);
    m_accessory->setTitle("+");
    m_accessory->setTitleFont(Font::systemFont(26));
    m_accessory->setAccessibilityLabel("Attach");
    m_accessory->addTarget([weak](Control& c) {
        if (auto s = weak.lock()) s->didPressAccessoryButton(static_cast<Button&>(c));
    }, ControlEventTouchUpInside);
    m_inputBar->addSubview(m_accessory);

    m_field = TextField::make();
    m_field->setPlaceholder("New Message");
    m_field->setBackgroundColor(Color::whiteColor());
    m_field->addTarget([weak](Control&) {
        if (auto s = weak.lock()) s->updateSendButtonState();
    }, ControlEventEditingChanged);
    m_inputBar->addSubview(m_field);

    m_send = Button::make(ButtonType::System);
    m_send->setTitle("Send");
    m_send->setTitleFont(Font::boldSystemFont(17));
    m_send->addTarget([weak](Control&) {
        if (auto s = weak.lock()) s->pressSendButton();
    }, ControlEventTouchUpInside);
    m_inputBar->addSubview(m_send);
    updateSendButtonState();
}

void ChatViewController::setCollectionBackgroundColor(Color c) {
    view();
    m_collection->setBackgroundColor(c);
    view()->setBackgroundColor(c);
}

void ChatViewController::layoutContent() {
    if (!m_collection) return;
    const Rect b = view()->bounds();
    // The column takes what the input bar leaves, and no less than zero when the view is shorter
    // than the bar.
    m_collection->setFrame({0, 0, b.size.width, std::max(0.0, b.size.height - kInputBarHeight)});
    m_inputBar->setFrame({0, b.size.height - kInputBarHeight, b.size.width, kInputBarHeight});
    layoutInput();
    // Line breaks and bubble positions depend on the width, so a change of height alone keeps the
    // cells. The stored width starts at -1, which makes the first layout fill the column. The
    // column's frame must be set before this, because reloadData reads its width.
    if (m_laidOutWidth != b.size.width) reloadData();
}

void ChatViewController::layoutInput() {
    const double w = m_inputBar->bounds().size.width;
    m_accessory->setFrame({4, 0, 40, kInputBarHeight});
    m_send->setFrame({w - 64, 0, 60, kInputBarHeight});
    // With a width of 768 the field runs from 48 to 698 and Send starts at 704, leaving a gap of
    // 6.
    m_field->setFrame({48, 7, std::max(0.0, w - 48 - 70), kInputBarHeight - 14});
}

void ChatViewController::updateSendButtonState() {
    if (m_send) m_send->setEnabled(m_field && !m_field->text().empty() && canSend());
}

void ChatViewController::pressSendButton() {
    // Asks again, because canSend may answer differently than at the last edit.
    updateSendButtonState();
    if (!m_send || !m_send->isEnabled()) return;
    // The field keeps its text until the subclass calls finishSendingMessage, so a message it
    // declines stays there to be edited.
    didPressSendButton(m_field->text(), senderId(), senderDisplayName(), Date::now());
}

void ChatViewController::finishSendingMessage() {
    view();
    m_field->setText("");
    updateSendButtonState();
    // Must come before the scroll, which works from the content size set by the reload.
    reloadData();
    if (m_autoScroll) scrollToBottom(true);
}

void ChatViewController::scrollToBottom(bool animated) {
    if (!m_collection) return;
    // Content 1500 high in a column of 980 scrolls to 520; content shorter than the column gives a
    // negative number and stays at 0.
    const double overflow = m_collection->contentSize().height - m_collection->bounds().size.height;
    m_collection->setContentOffset({0, std::max(0.0, overflow)}, animated);
}

// Makes the row for one item at height y and moves y past it. An item without data gives null and
// leaves y alone, so the next row closes the gap.
std::shared_ptr<ChatBubbleCell> ChatViewController::makeCell(size_t index, double width, double& y) {
    auto item = messageDataAt(index);
    if (!item) return nullptr;
    const ChatBubbleImage look = bubbleImageDataAt(index);
    auto cell = ChatBubbleCell::make();
    cell->index = index;
    cell->bubble->bubbleColor = look.color;
    cell->bubble->outgoing = look.outgoing;

    const double cellTop = cellTopLabelHeightAt(index);
    const double bubbleTop = bubbleTopLabelHeightAt(index);
    auto avatar = avatarImageDataAt(index);
    const Size avatarSize = look.outgoing ? m_outgoingAvatar : Size{kAvatarSize, kAvatarSize};
    // A width of 0 turns the avatar off even when the subclass supplies an image.
    const bool showAvatar = avatar && avatarSize.width > 0;
    const double avatarRoom = showAvatar ? avatarSize.width + 8 : 0;
    // A bubble takes at most 70 percent of the width, or less if the avatar and a 40-point margin
    // need the room, but the limit never drops below 60. With a 34-point avatar, a width of 320
    // gives min(224, 238) = 224, and a width of 120 gives min(84, 38), raised to 60.
    const double maxBubble = std::max(60.0, std::min(width * 0.7, width - avatarRoom - 40));

    Size bubbleSize;
    if (item->isMediaMessage()) {
        bubbleSize = {kMediaWidth, kMediaHeight};
        cell->mediaView = ImageView::make(item->mediaItem->image);
        cell->mediaView->setClipsToBounds(true);
        // A photo of any shape fills its bubble, cut to the bubble rather than stretched.
        cell->mediaView->setContentMode(ContentMode::ScaleAspectFill);
        cell->mediaView->setCornerRadius(ChatBubbleView::kCornerRadius);
        cell->mediaView->setFrame({0, 0, kMediaWidth, kMediaHeight});
        cell->bubble->addSubview(cell->mediaView);
    } else {
        const Font font = bubbleFontAt(index);
        const Size text = TextFrame::sizeOfText(item->textValue, font, maxBubble - 2 * kBubblePadding);
        // The label starts 8 from the top, so taking 4 off the height leaves 8 below it as well,
        // against 10 at each side.
        bubbleSize = {text.width + 2 * kBubblePadding, text.height + 2 * kBubblePadding - 4};
        cell->textLabel = Label::make({kBubblePadding, kBubblePadding - 2, text.width, text.height}, item->textValue);
        cell->textLabel->setFont(font);
        cell->textLabel->setNumberOfLines(0);
        cell->bubble->addSubview(cell->textLabel);
    }
    // A short bubble still gets a row as tall as its avatar: a bubble of 28 beside an avatar of 34
    // gives a body of 34.
    const double bodyHeight = std::max(bubbleSize.height, showAvatar ? avatarSize.height : 0.0);
    const double height = cellTop + bubbleTop + bodyHeight + kRowGap;
    cell->setFrame({0, y, width, height});
    y += height;

    cell->cellTopLabel->setText(cellTopLabelTextAt(index));
    cell->cellTopLabel->setFrame({0, 0, width, cellTop});
    cell->cellTopLabel->setHidden(cellTop <= 0);
    const double side = 8 + avatarRoom;
    // Outgoing rows mirror incoming ones. In a width of 320 with a 34-point avatar, side is 50, so
    // an outgoing bubble 100 wide spans 170 to 270 and its avatar 278 to 312.
    const double bubbleX = look.outgoing ? width - side - bubbleSize.width : side;
    cell->bubbleTopLabel->setText(bubbleTopLabelTextAt(index));
    cell->bubbleTopLabel->setTextAlignment(look.outgoing ? TextAlignment::Right : TextAlignment::Left);
    cell->bubbleTopLabel->setFrame({side + 6, cellTop, width - 2 * side - 12, bubbleTop});
    cell->bubbleTopLabel->setHidden(bubbleTop <= 0);
    cell->bubble->setFrame({bubbleX, cellTop + bubbleTop, bubbleSize.width, bubbleSize.height});
    if (showAvatar) {
        const double ax = look.outgoing ? width - 8 - avatarSize.width : 8;
        // The avatar's lower edge sits on the body's lower edge, while the bubble hangs from the
        // top of the body.
        cell->avatarView->setFrame({ax, cellTop + bubbleTop + bodyHeight - avatarSize.height, avatarSize.width,
                                    avatarSize.height});
        cell->avatarView->setImage(avatar);
    } else {
        cell->avatarView->setHidden(true);
    }

    // The gesture closures keep the item's index, not the item. After items are inserted or
    // removed, reloadData must run before touches reach the right ones again.
    std::weak_ptr<ChatViewController> weak = std::static_pointer_cast<ChatViewController>(shared_from_this());
    cell->bubble->addGestureRecognizer(TapGestureRecognizer::make([weak, index](GestureRecognizer&) {
        if (auto s = weak.lock()) s->didTapMessageBubbleAt(index);
    }));
    cell->bubble->addGestureRecognizer(LongPressGestureRecognizer::make([weak, index](GestureRecognizer& g) {
        auto s = weak.lock();
        // A long press reports further states as it goes on, and only its beginning may open the
        // menu.
        if (s && g.state() == GestureState::Began) s->showEditMenuAt(index);
    }));
    cell->avatarView->setUserInteractionEnabled(true);
    cell->avatarView->addGestureRecognizer(TapGestureRecognizer::make([weak, index](GestureRecognizer&) {
        if (auto s = weak.lock()) s->didTapAvatarAt(index);
    }));
    // Runs last, so the subclass can override what was set above. The row's height is already
    // added to y, so making the cell taller here would not move the rows below.
    configureCell(*cell, index);
    return cell;
}

void ChatViewController::reloadData() {
    view();
    for (const auto& c : m_cells) c->removeFromSuperview();
    m_cells.clear();
    const double width = m_collection->bounds().size.width;
    // Noted before the rows are made, so a layout pass at the same width does not start another
    // reload.
    m_laidOutWidth = view()->bounds().size.width;
    double y = 8;
    const size_t n = numberOfItems();
    for (size_t i = 0; i < n; ++i) {
        if (auto cell = makeCell(i, width, y)) {
            m_collection->addSubview(cell);
            m_cells.push_back(cell);
        }
    }
    // The column begins and ends with a margin of 8, so an empty conversation is 16 high.
    m_collection->setContentSize({width, y + 8});
    updateSendButtonState();
}

std::vector<std::string> ChatViewController::editMenuActionsAt(size_t index) const {
    auto item = messageDataAt(index);
    if (!item || item->isMediaMessage()) return {};
    return {"Copy"};
}

void ChatViewController::performEditMenuActionAt(const std::string& action, size_t index) {
    auto item = messageDataAt(index);
    // Looks the item up again, since the conversation may have changed while the menu was open.
    if (action == "Copy" && item && !item->isMediaMessage()) Pasteboard::generalPasteboard().setString(item->textValue);
}

bool ChatViewController::showEditMenuAt(size_t index) {
    const auto actions = editMenuActionsAt(index);
    if (actions.empty() || index >= numberOfItems()) return false;
    auto menu = PopoverMenu::make();
    for (const auto& a : actions) menu->addEntry(a, a == "Delete");
    View* source = nullptr;
    Rect rect;
    // Searches by stored index, because items without data get no cell and positions in m_cells
    // can then differ from item indexes. Without a match, source stays null and rect keeps its
    // default.
    for (const auto& cell : m_cells) {
        if (cell->index == index) {
            source = cell->bubble.get();
            rect = cell->bubble->bounds();
        }
    }
    std::weak_ptr<ChatViewController> weak = std::static_pointer_cast<ChatViewController>(shared_from_this());
    // The chosen title comes back as the action, so titles in one menu must differ, and an
    // override that adds an entry must handle the same string in performEditMenuActionAt.
    return menu->showFrom(*this, source, rect, [weak, index](PopoverMenu&, const std::string& title) {
        if (auto s = weak.lock()) s->performEditMenuActionAt(title, index);
    });
}

}  // namespace kit
