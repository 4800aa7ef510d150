/*
 * Turns direct messages into chat items and fills the video cache those items play from. Each
 * message passes through itemsOf, whether it comes from a whole conversation or is appended alone,
 * and a video whose file is not cached starts a download on the way. That download holds the model
 * and the chat item weakly. On success it writes the file, marks the item ready and posts a
 * notification. The model keeps its running sessions in a list, which completion shrinks and
 * destruction cancels.
 */
#include "messages/DMModelData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/net/UrlSession.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

namespace {

// The hue is a fraction of the full circle, split into six sectors; f is the position inside one.
// For hue 130/360, saturation 0.68 and brightness 0.84, h * 6 is about 2.17, so sector 2 gives
// roughly (0.27, 0.84, 0.36), a green.
kit::Color hsb(double h, double s, double b) {
    const double i = std::floor(h * 6), f = h * 6 - i;
    const double p = b * (1 - s), q = b * (1 - f * s), t = b * (1 - (1 - f) * s);
    switch (int(i) % 6) {
    case 0: return kit::Color::rgb(b, t, p);
    case 1: return kit::Color::rgb(q, b, p);
    case 2: return kit::Color::rgb(p, b, t);
    case 3: return kit::Color::rgb(p, q, b);
    case 4: return kit::Color::rgb(t, p, b);
    default: return kit::Color::rgb(b, p, q);
    }
}

// A message without a timestamp counts as sent at the moment its item is built.
kit::Date messageDate(const QMBRMessage& m) { return m.timestamp().value_or(kit::Date::now()); }

}  // namespace

namespace DMText {

bool isEmoji(const std::string& text) {
    if (text.empty()) return false;
    const std::u16string u = kit::utf16::fromUtf8(text);
    if (u.empty()) return false;
    const char16_t first = u[0];
    if (first >= 0xD800 && first <= 0xDBFF && u.size() >= 2 && u[1] >= 0xDC00 && u[1] <= 0xDFFF) {
        // Joins the two surrogates into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, which is in range. Only the first character is tested, whatever follows it.
        const char32_t cp = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(u[1]) - 0xDC00);
        return cp >= 0x1D000 && cp <= 0x1F77F;
    }
    return first >= 0x2100 && first <= 0x27BF;
}

// The length counts UTF-16 units, so one surrogate-pair emoji (2) qualifies and two of them (4) do
// not.
bool needsEmojiPadding(const std::string& text) { return kit::utf16::length(text) <= 2 && isEmoji(text); }

std::string emojiPadded(const std::string& text) { return text + "   \n   "; }

}  // namespace DMText

DMModelData::~DMModelData() {
    // The weak pointers to this model have already expired here, so a completion that runs during
    // cancel cannot erase from the list being walked.
    for (const auto& download : m_downloads) download->cancel();
}

std::string DMModelData::videoCachePath(const std::string& videoUrl) {
    const std::string folder = kit::paths::caches() + "/video";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder + "/" + QMBRIconContainer::sha1(videoUrl) + ".mp4";
}

bool DMModelData::isAcceptableVideo(int32_t status, const std::string& contentType, const std::string& bytes) {
    if (status < 200 || status > 299 || bytes.empty() || bytes.size() > kVideoSizeCap) return false;
    std::string type = contentType;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (type.starts_with("video/")) return true;
    // An MP4 or QuickTime file starts with a box whose type is "ftyp".
    return bytes.size() >= 8 && bytes.compare(4, 4, "ftyp") == 0;
}

std::shared_ptr<kit::ChatMediaItem> DMModelData::videoItem(const std::string& videoUrl) {
    const std::string path = videoCachePath(videoUrl);
    std::error_code ec;
    // A file that exists is taken as complete, which holds because downloads are written
    // atomically.
    if (std::filesystem::exists(path, ec)) return kit::ChatMediaItem::video(path, true);
    auto item = kit::ChatMediaItem::video({}, false);

    kit::UrlRequest request;
    request.url = videoUrl;
    request.timeoutSeconds = 60;
    struct State {
        int32_t status = 0;
        std::string type;
        std::string bytes;
        bool tooLarge = false;
    };
    auto state = std::make_shared<State>();
    // This is empty unless a shared_ptr already owns the model, and completion could then not take
    // the session off the list.
    std::weak_ptr<DMModelData> weak = weak_from_this();
    std::weak_ptr<kit::ChatMediaItem> weakItem = item;
    // The completion callback must know its session, which does not exist yet, so it shares this
    // slot, filled after creation. The slot is weak so that the session does not keep itself alive
    // through its own callback.
    auto session = std::make_shared<std::weak_ptr<kit::UrlSession>>();
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [state](const kit::UrlResponse& r) {
        state->status = r.statusCode;
        state->type = r.headers.value("Content-Type").value_or("");
        if (r.expectedContentLength > int64_t(kVideoSizeCap)) state->tooLarge = true;
    };
    callbacks.didReceiveData = [state](const std::string& chunk) {
        // The announced length may be missing or wrong, so the bytes are counted too. Exactly
        // 67,108,864 bytes pass; one more frees the buffer, and later chunks are ignored.
        if (state->tooLarge || state->bytes.size() + chunk.size() > kVideoSizeCap) {
            state->tooLarge = true;
            state->bytes.clear();
            return;
        }
        state->bytes += chunk;
    };
    callbacks.didComplete = [state, weak, weakItem, path, session](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (self) {
            auto s = session->lock();
            std::erase_if(self->m_downloads, [&](const auto& d) { return d == s; });
        }
        // A failed, refused or oversized reply leaves no file, so the next build tries again.
        if (error || state->tooLarge || !isAcceptableVideo(state->status, state->type, state->bytes)) return;
        const auto* data = reinterpret_cast<const uint8_t*>(state->bytes.data());
        if (!kit::paths::writeFileAtomically(path, std::span<const uint8_t>(data, state->bytes.size()))) return;
        // The item is updated before the notification goes out, so observers find it ready. If the
        // item is gone, the file still serves later builds.
        if (auto it = weakItem.lock()) {
            it->fileUrl = path;
            it->ready = true;
        }
        kit::NotificationCenter::defaultCenter().post(kVideoDownloadedNotification);
    };
    auto s = kit::UrlSession::create(std::move(request), std::move(callbacks));
    if (s) {
        *session = s;
        // Listing the session and filling the slot come before start, so even an immediate
        // completion finds the entry to remove.
        m_downloads.push_back(s);
        s->start();
    }
    return item;
}

std::vector<std::shared_ptr<kit::ChatMessage>> DMModelData::itemsOf(const QMBRMessage& m) {
    std::vector<std::shared_ptr<kit::ChatMessage>> out;  // photo, video, text
    const std::string sender = m.screenName();
    const std::string display = "@" + sender;
    const auto media = m.media();
    if (!media.empty()) {
        // Only the first media address becomes a photo, requested with the ":large" suffix.
        auto photo = kit::ChatMediaItem::photo(QMBRIconRepository::defaultIcon(), media.front() + ":large");
        out.push_back(kit::ChatMessage::media(sender, display, messageDate(m), photo, m.profile_image_url()));
    }
    if (!m.video_url().empty()) {
        out.push_back(kit::ChatMessage::media(sender, display, messageDate(m), videoItem(m.video_url()),
                                              m.profile_image_url()));
    }
    // Room around a lone emoji in its bubble; the shared message keeps its text.
    const std::string text = DMText::needsEmojiPadding(m.text()) ? DMText::emojiPadded(m.text()) : m.text();
    out.push_back(kit::ChatMessage::text(sender, display, messageDate(m), text, m.profile_image_url()));
    // The shared id ties the photo, video and text items back to one message.
    for (auto& item : out) item->messageId = m.statusId();
    return out;
}

std::shared_ptr<DMModelData> DMModelData::initWithArray(const std::vector<std::shared_ptr<QMBRStatus>>& rows) {
    auto data = std::make_shared<DMModelData>();
    for (const auto& row : rows) {
        if (!row || !row->message()) continue;
        for (auto& item : data->itemsOf(*row->message())) data->m_messages.push_back(std::move(item));
    }
    // Reversing the flat list turns both orders at once: rows B (with a photo), A give B photo, B
    // text, A text, and then A text, B text, B photo.
    std::reverse(data->m_messages.begin(), data->m_messages.end());
    data->m_outgoing = {hsb(240.0 / 360, 0.02, 0.92), true};
    data->m_incoming = {hsb(130.0 / 360, 0.68, 0.84), false};
    return data;
}

// Nothing is sorted or checked for duplicates: the message must be newer than those held, and
// adding it twice shows it twice.
void DMModelData::addDirectMessage(const QMBRMessage& message) {
    for (auto& item : itemsOf(message)) m_messages.push_back(std::move(item));
}
