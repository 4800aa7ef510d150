#pragma once
// A player of one video (or sound) at a time: its current item, play and pause, back to the start,
// muted, and what the item reports (ready to play, played to its end, failed, a new picture). What
// plays it is a MediaEngine chosen once for the process: GStreamer in the app (installed by the
// window host), a recording stand-in everywhere else that keeps what it was asked and lets tests
// play readiness, ends and failures. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"

namespace kit {

class MediaPlayer;

// The pictures a player's view wants, in device pixels: each frame scaled to fit inside the box or to
// cover it, and when covering cut to the box's centre. A picture that arrives this size is drawn
// without scaling. An empty box asks for the item's own size.
struct FrameTarget {
    int width = 0, height = 0;
    bool fill = false;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const FrameTarget&) const = default;
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual void load(const std::string& url) = 0;  // empty: no item (the picture goes blank)
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;
    virtual void setMuted(bool muted) = 0;
    // Where the pictures go from now on (any item, this one and the next).
    virtual void setFrameTarget(FrameTarget) {}
};

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
public:
    using EngineFactory = std::function<std::unique_ptr<MediaEngine>(MediaPlayer&)>;
    enum class Status { Unknown, ReadyToPlay, Failed };

    static std::shared_ptr<MediaPlayer> make();
    ~MediaPlayer();
    // Every player made afterwards gets its engine from `factory`; null restores the stand-in.
    static void setEngineFactory(EngineFactory factory);

    // The item: replacing it starts preparing the new one; an empty URL removes it.
    void replaceCurrentItem(const std::string& url);
    const std::string& currentItemURL() const { return m_url; }
    Status status() const { return m_status; }
    void play();
    void pause();
    void seekToStart();
    bool isPlaying() const { return m_playing; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    // The latest picture of the item (null before the first, and without an item).
    std::shared_ptr<Image> currentFrame() const { return m_frame; }
    // The size its view draws the pictures at; the engine hears only of a change.
    void setFrameTarget(FrameTarget target);
    FrameTarget frameTarget() const { return m_frameTarget; }

    // What the owner hears (each may be empty).
    std::function<void()> onReadyToPlay;
    std::function<void()> onPlayedToEnd;
    std::function<void()> onFailed;
    std::function<void()> onFrame;

    MediaEngine& engine() { return *m_engine; }

    // --- Reports from the engine (main thread).
    void engineReady();
    void engineEnded();
    void engineFailed();
    void engineFrame(std::shared_ptr<Image> frame);

private:
    MediaPlayer() = default;
    std::unique_ptr<MediaEngine> m_engine;
    std::string m_url;
    Status m_status = Status::Unknown;
    std::shared_ptr<Image> m_frame;
    FrameTarget m_frameTarget;
    bool m_playing = false;
    bool m_muted = false;
};

// The stand-in engine: keeps what it was asked, in order.
class RecordingMediaEngine : public MediaEngine {
public:
    explicit RecordingMediaEngine(MediaPlayer& player) : m_player(player) {}
    static RecordingMediaEngine* of(MediaPlayer& player) { return dynamic_cast<RecordingMediaEngine*>(&player.engine()); }
    // "load <url>", "play", "pause", "seek", "muted 1" / "muted 0".
    const std::vector<std::string>& calls() const { return m_calls; }

    void load(const std::string& url) override { m_calls.push_back("load " + url); }
    void play() override { m_calls.push_back("play"); }
    void pause() override { m_calls.push_back("pause"); }
    void seekToStart() override { m_calls.push_back("seek"); }
    void setMuted(bool muted) override { m_calls.push_back(muted ? "muted 1" : "muted 0"); }
    // Kept apart from the calls: a view asks for its size whenever it is drawn somewhere new.
    void setFrameTarget(FrameTarget target) override { m_frameTargets.push_back(target); }
    const std::vector<FrameTarget>& frameTargets() const { return m_frameTargets; }

private:
    MediaPlayer& m_player;
    std::vector<std::string> m_calls;
    std::vector<FrameTarget> m_frameTargets;
};

}  // namespace kit
