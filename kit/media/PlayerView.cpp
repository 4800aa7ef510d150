#include "kit/media/PlayerView.h"

#include <algorithm>

#include "kit/graphics/Context.h"

namespace kit {

void PlayerView::setPlayer(std::shared_ptr<MediaPlayer> player) {
    if (m_player) m_player->onFrame = nullptr;
    m_player = std::move(player);
    if (m_player) {
        std::weak_ptr<View> weak = shared_from_this();
        m_player->onFrame = [weak] {
            if (auto v = weak.lock()) v->setNeedsDisplay();
        };
    }
    setNeedsDisplay();
}

void PlayerView::drawRect(Context& context, Rect) {
    auto frame = m_player ? m_player->currentFrame() : nullptr;
    if (!frame) return;
    const Size image = frame->size(), box = bounds().size;
    if (image.width <= 0 || image.height <= 0) return;
    const double sx = box.width / image.width, sy = box.height / image.height;
    const double s = m_mode == FillMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const double w = image.width * s, h = image.height * s;
    context.drawImage(frame, Rect((box.width - w) / 2, (box.height - h) / 2, w, h));
}

}  // namespace kit
