// The app's own sounds decoded and played to their end through GStreamer (into a sink that
// discards them), and files that are not sounds refused without hanging.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "kit/foundation/RunLoop.h"
#include "kit/host/GStreamerSound.h"
#include "kit/media/SystemSound.h"
#include "tests/support/TempHome.h"

namespace {

std::optional<bool> playedToTheEnd(const std::string& path) {
    std::optional<bool> played;
    if (!kit::host::playSoundFile(path, "fakesink", [&](bool p) { played = p; })) return std::nullopt;
    kit::RunLoop::main().runUntil([&] { return played.has_value(); }, 20);
    return played;
}

TEST(GStreamerSound, EveryShippedSoundPlaysToItsEnd) {
    for (const char* name : {"notify", "n2", "n3", "n4", "n5", "woosh", "pulldown", "release"}) {
        const std::string path = kit::SystemSound::resourcePath(name);
        ASSERT_FALSE(path.empty()) << name;
        EXPECT_EQ(playedToTheEnd(path), std::optional<bool>(true)) << name;
    }
}

TEST(GStreamerSound, FilesThatAreNoSoundNeverStartOrEndUnplayed) {
    corvana::testing::TempHome home;
    const std::string text = home.path() + "/not a sound \"'; rm -rf.aiff";
    std::ofstream(text) << "FORM but nothing a decoder can read";
    EXPECT_EQ(playedToTheEnd(text), std::nullopt);
    // A WAVE header with no sound after it: the parser gives up.
    const std::string wave = home.path() + "/empty.wav";
    std::ofstream(wave, std::ios::binary) << std::string("RIFF\x04\0\0\0WAVEdata", 16);
    EXPECT_EQ(playedToTheEnd(wave), std::optional<bool>(false));
    // An AIFF header whose sound chunk claims more bytes than the file has.
    const std::string cut = home.path() + "/cut.aiff";
    std::ofstream(cut, std::ios::binary) << std::string("FORM\0\0\0\x30" "AIFFSSND\x7f\xff\xff\xff", 20) << "abcd";
    EXPECT_EQ(playedToTheEnd(cut), std::nullopt);
    EXPECT_EQ(playedToTheEnd(home.path() + "/missing.aiff"), std::nullopt);
    EXPECT_EQ(playedToTheEnd(home.path()), std::nullopt);  // a folder
}

}  // namespace
