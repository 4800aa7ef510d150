// Which file a named sound is, and that a sound reaches the installed player only when its file is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/media/SystemSound.h"

namespace {

// Stands in as the process-wide player for its own lifetime and notes each path it is handed. The
// installed lambda holds this object's address, so the destructor must clear the player, and a
// copied or moved recorder would not receive the sounds.
struct SoundRecorder {
    std::vector<std::string> played;
    SoundRecorder() {
        kit::SystemSound::setPlayer([this](const std::string& path) { played.push_back(path); });
    }
    ~SoundRecorder() { kit::SystemSound::setPlayer(nullptr); }
};

TEST(SystemSound, NamedSoundsAreTheAppsOwnFilesAndNamesCannotLeaveTheResources) {
    const std::string notify = kit::SystemSound::resourcePath("notify");
    ASSERT_FALSE(notify.empty());
    EXPECT_TRUE(notify.ends_with("/sounds/notify.aiff")) << notify;
    // Some of these could lead to the real notify file if simply joined to a directory, so they
    // must be refused for their form.
    for (const char* name : {"", "nothing-by-this-name", "../sounds/notify", "sounds/notify", ".."})
        EXPECT_EQ(kit::SystemSound::resourcePath(name), "") << name;

    SoundRecorder recorder;
    EXPECT_TRUE(kit::SystemSound::playResource("woosh"));
    EXPECT_FALSE(kit::SystemSound::playResource("nothing-by-this-name"));
    EXPECT_FALSE(kit::SystemSound::play("/no/such/file.aiff"));
    EXPECT_EQ(recorder.played, std::vector<std::string>{kit::SystemSound::resourcePath("woosh")});
}

TEST(SystemSound, WithoutAPlayerNothingPlays) {
    // The player is global, so it is cleared here whatever ran before.
    kit::SystemSound::setPlayer(nullptr);
    EXPECT_FALSE(kit::SystemSound::playResource("notify"));
}

}  // namespace
