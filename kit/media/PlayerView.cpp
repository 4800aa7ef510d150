#include "kit/media/PlayerView.h"

#include <algorithm>
#include <cmath>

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
    if (!m_player) return;
    const Size box = bounds().size;
    // The player makes its pictures the size they are drawn at, so that a new one every few tens of
    // milliseconds is copied to the screen rather than scaled here. The size is learnt where it is
    // sure, at drawing: the view's box through the context's scale, whatever changed it.
    const AffineTransform t = context.transform();
    if (t.b == 0 && t.c == 0) {
        m_player->setFrameTarget({int(std::lround(box.width * std::abs(t.a))), int(std::lround(box.height * std::abs(t.d))),
                                  m_mode == FillMode::AspectFill});
    }
    auto frame = m_player->currentFrame();
    if (!frame) return;
    const Size image = frame->size();
    if (image.width <= 0 || image.height <= 0) return;
    const double sx = box.width / image.width, sy = box.height / image.height;
    const double s = m_mode == FillMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const double w = image.width * s, h = image.height * s;
    context.drawImage(frame, Rect((box.width - w) / 2, (box.height - h) / 2, w, h));
}

}  // namespace kit
