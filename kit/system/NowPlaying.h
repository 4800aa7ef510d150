#pragma once
// What the desktop's media players are playing, for a "#NowPlaying" tweet: the title and artist of
// the first player that is playing, else of the first one that is paused. The app installs the
// source that asks the players on the session bus (kit/host); until one is installed, and in tests,
// a scripted source answers what it was told (nothing, by default).
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

struct NowPlayingItem {
    std::string title;
    std::string artist;  // several artists joined with ", "
    bool operator==(const NowPlayingItem&) const = default;
};

class NowPlayingSource {
public:
    using Answer = std::function<void(std::optional<NowPlayingItem>)>;
    virtual ~NowPlayingSource() = default;
    // Answers once, on the main thread: the item, or nullopt when no player plays or is paused.
    virtual void currentItem(Answer answer) = 0;

    static std::shared_ptr<NowPlayingSource> shared();
    static void setShared(std::shared_ptr<NowPlayingSource> source);
};

// Answers at once with the item it holds; counts the questions.
class ScriptedNowPlaying : public NowPlayingSource {
public:
    void currentItem(Answer answer) override {
        ++m_asked;
        answer(item);
    }
    int asked() const { return m_asked; }
    std::optional<NowPlayingItem> item;

private:
    int m_asked = 0;
};

}  // namespace kit
