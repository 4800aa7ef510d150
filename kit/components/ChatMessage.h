#pragma once
// One item of a chat-bubble conversation: who sent it, when, and either a text or a media item
// (a photo with its address, or a video file that may still be on its way). Items also carry the
// sender's avatar address, so a conversation view can load the avatar beside the bubble.
#include <memory>
#include <string>

#include "kit/foundation/Date.h"

namespace kit {

class Image;

class ChatMediaItem {
public:
    enum class Kind { Photo, Video };
    static std::shared_ptr<ChatMediaItem> photo(std::shared_ptr<Image> placeholder, std::string url) {
        auto m = std::make_shared<ChatMediaItem>();
        m->kind = Kind::Photo;
        m->image = std::move(placeholder);
        m->url = std::move(url);
        return m;
    }
    static std::shared_ptr<ChatMediaItem> video(std::string fileUrl, bool ready) {
        auto m = std::make_shared<ChatMediaItem>();
        m->kind = Kind::Video;
        m->fileUrl = std::move(fileUrl);
        m->ready = ready;
        return m;
    }
    // Only a ready video with a file can be played.
    bool isPlayable() const { return kind == Kind::Video && ready && !fileUrl.empty(); }

    Kind kind = Kind::Photo;
    std::shared_ptr<Image> image;  // the photo, or its placeholder until it arrives
    std::string url;               // the photo's address
    bool loaded = false;           // the photo itself arrived
    std::string fileUrl;           // the video's local file, empty until it is stored
    bool ready = false;
};

class ChatMessage {
public:
    static std::shared_ptr<ChatMessage> text(std::string senderId, std::string displayName, Date date,
                                             std::string text, std::string avatarUrl = {}) {
        auto m = std::make_shared<ChatMessage>();
        m->senderId = std::move(senderId);
        m->senderDisplayName = std::move(displayName);
        m->date = date;
        m->textValue = std::move(text);
        m->avatarUrl = std::move(avatarUrl);
        return m;
    }
    static std::shared_ptr<ChatMessage> media(std::string senderId, std::string displayName, Date date,
                                              std::shared_ptr<ChatMediaItem> item, std::string avatarUrl = {}) {
        auto m = std::make_shared<ChatMessage>();
        m->senderId = std::move(senderId);
        m->senderDisplayName = std::move(displayName);
        m->date = date;
        m->mediaItem = std::move(item);
        m->avatarUrl = std::move(avatarUrl);
        return m;
    }
    bool isMediaMessage() const { return mediaItem != nullptr; }

    std::string senderId;
    std::string senderDisplayName;
    Date date;
    std::string textValue;
    std::shared_ptr<ChatMediaItem> mediaItem;
    std::string avatarUrl;
    // The id of the message the item belongs to (several items may share it), so the screen can
    // act on that message; empty when the item stands alone.
    std::string messageId;
};

}  // namespace kit
