#pragma once
// The chat model of a direct-message thread: the chat items built from the conversation's rows,
// oldest first, and the two bubble looks. A message with a photo gives a photo item, one with a
// video a video item (played from the video cache, downloaded there when missing), and always a
// text item. Main thread only; the video download reports back on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/components/ChatMessage.h"
#include "kit/components/ChatViewController.h"
#include "kit/foundation/Token.h"

class QMBRMessage;
class QMBRStatus;
namespace kit {
class UrlSession;
}

class DMModelData : public std::enable_shared_from_this<DMModelData> {
public:
    using Items = std::vector<std::shared_ptr<kit::ChatMessage>>;

    static constexpr const char* kVideoDownloadedNotification = "videoDownloaded";
    // Largest video the cache takes; a larger reply is dropped, not stored.
    static constexpr size_t kVideoSizeCap = 64 * 1024 * 1024;

    // The items of the rows (newest first), in display order: oldest message first, and within one
    // message text, video, photo.
    static std::shared_ptr<DMModelData> initWithArray(const std::vector<std::shared_ptr<QMBRStatus>>& rows);
    DMModelData() = default;
    // Downloads still running stop with the model: a rebuilt model starts its own.
    ~DMModelData();
    DMModelData(const DMModelData&) = delete;
    DMModelData& operator=(const DMModelData&) = delete;
    // Appends one message's items in the order photo, video, text.
    void addDirectMessage(const QMBRMessage& message);

    Items& messages() { return m_messages; }
    const Items& messages() const { return m_messages; }
    const kit::ChatBubbleImage& outgoingBubbleImageData() const { return m_outgoing; }
    const kit::ChatBubbleImage& incomingBubbleImageData() const { return m_incoming; }

    // "<Caches>/video/<sha1 of the address>.mp4"; the folder is made when missing.
    static std::string videoCachePath(const std::string& videoUrl);
    // Whether the bytes and reply may go into the video cache: a 2xx reply, a video content type or
    // an MP4/QuickTime signature, and no more than the cap.
    static bool isAcceptableVideo(int32_t status, const std::string& contentType, const std::string& bytes);
    // Video downloads still running.
    size_t pendingDownloads() const { return m_downloads.size(); }

private:
    std::vector<std::shared_ptr<kit::ChatMessage>> itemsOf(const QMBRMessage& message);
    std::shared_ptr<kit::ChatMediaItem> videoItem(const std::string& videoUrl);

    Items m_messages;
    kit::ChatBubbleImage m_outgoing;
    kit::ChatBubbleImage m_incoming;
    std::vector<std::shared_ptr<kit::UrlSession>> m_downloads;
};

namespace DMText {
// A text that is not empty and whose first character lies in U+1D000..U+1F77F (a surrogate pair)
// or U+2100..U+27BF (a single unit).
bool isEmoji(const std::string& text);
// Short emoji texts get room around them in their bubble: "%@   \n   ".
bool needsEmojiPadding(const std::string& text);
std::string emojiPadded(const std::string& text);
}  // namespace DMText
