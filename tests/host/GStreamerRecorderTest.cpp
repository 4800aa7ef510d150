// The audio recorder on GStreamer with a test tone instead of a microphone: the WAVE file it leaves
// (16-bit PCM, its sizes filled in) and the level meter's readings of the tone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/foundation/RunLoop.h"
#include "kit/host/GStreamerRecorder.h"
#include "tests/support/TempHome.h"

namespace {

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GStreamerRecorder, TestToneBecomesA16BitWaveFileAndMovesTheMeter) {
    corvana::testing::TempHome home;
    const std::string path = home.path() + "/audioTweet.wav";
    // A loud sine (about -9 dB RMS) for 50 buffers of 1024 samples at 44.1 kHz, then the end.
    auto recorder = kit::host::GStreamerRecorder::make(
        "audiotestsrc num-buffers=50 samplesperbuffer=1024 volume=0.5 wave=sine ! audio/x-raw,rate=44100,channels=1");
    std::vector<kit::AudioLevels> levels;
    bool ended = false, failed = true;
    recorder->setLevelHandler([&](const kit::AudioLevels& l) { levels.push_back(l); });
    recorder->setEndHandler([&](bool f) {
        ended = true;
        failed = f;
    });
    ASSERT_TRUE(recorder->start(path));
    EXPECT_TRUE(recorder->isRunning());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return ended; }, 30));
    EXPECT_FALSE(failed);
    EXPECT_FALSE(recorder->isRunning());

    const std::string wav = readAll(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le16(wav, 20), 1);       // PCM
    EXPECT_EQ(le16(wav, 22), 1);       // channels
    EXPECT_EQ(le32(wav, 24), 44100u);  // sample rate
    EXPECT_EQ(le16(wav, 32), 2);       // bytes per frame
    EXPECT_EQ(le16(wav, 34), 16);      // bits per sample
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(le32(wav, data + 4), 50u * 1024u * 2u);
    EXPECT_EQ(recorder->format().sampleRate, 44100);
    EXPECT_EQ(recorder->format().channels, 1);

    ASSERT_FALSE(levels.empty());
    for (const auto& l : levels) {
        ASSERT_EQ(l.averageDb.size(), 1u);
        // A sine at half scale: RMS about -9 dB, peak about -6 dB.
        EXPECT_NEAR(l.averageDb[0], -9.03, 0.5);
        EXPECT_NEAR(l.peakDb[0], -6.02, 0.5);
    }
}

TEST(GStreamerRecorder, StoppingAnEndlessSourceKeepsWhatWasRecorded) {
    corvana::testing::TempHome home;
    const std::string path = home.path() + "/audioTweet.wav";
    auto recorder = kit::host::GStreamerRecorder::make("audiotestsrc is-live=true wave=silence ! audio/x-raw,rate=8000,channels=2");
    int readings = 0;
    recorder->setLevelHandler([&](const kit::AudioLevels&) { ++readings; });
    ASSERT_TRUE(recorder->start(path));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return readings >= 2; }, 30));
    recorder->stop();
    EXPECT_FALSE(recorder->isRunning());
    const std::string wav = readAll(path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le16(wav, 22), 2);
    EXPECT_EQ(le32(wav, 24), 8000u);
    EXPECT_GT(wav.size(), 44u + 8000u * 2u * 2u / 10u);  // at least the two readings' worth of sound
}

}  // namespace
