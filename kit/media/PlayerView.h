#pragma once
// Shows a media player's current picture, filling its bounds (cropped) or fitting them.
#include <memory>

#include "kit/media/MediaPlayer.h"
#include "kit/ui/View.h"

namespace kit {

class PlayerView : public View {
public:
    enum class FillMode { AspectFill, AspectFit };
    explicit PlayerView(Rect frame = {}) : View(frame) { setClipsToBounds(true); }
    static std::shared_ptr<PlayerView> make(Rect frame = {}) { return std::make_shared<PlayerView>(frame); }
    std::string className() const override { return "PlayerView"; }

    std::shared_ptr<MediaPlayer> player() const { return m_player; }
    // The view redraws with every new picture of the player.
    void setPlayer(std::shared_ptr<MediaPlayer> player);
    FillMode videoFillMode() const { return m_mode; }
    void setVideoFillMode(FillMode mode) {
        m_mode = mode;
        setNeedsDisplay();
    }
    void drawRect(Context& context, Rect rect) override;

private:
    std::shared_ptr<MediaPlayer> m_player;
    FillMode m_mode = FillMode::AspectFit;
};

}  // namespace kit
