#pragma once
// The app's short sounds, made from tones and noise: the alert sounds the push settings offer, the
// whoosh of a sent tweet and the timeline's pull sounds. Written as AIFF (16-bit mono PCM).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvana::artwork {

constexpr int kSoundRate = 22050;

struct Sound {
    std::string path;  // under resources/
    std::function<std::vector<int16_t>()> make;
};

const std::vector<Sound>& sounds();

// An AIFF file of mono 16-bit samples at kSoundRate.
std::string aiff(const std::vector<int16_t>& samples);
// The samples of a file aiff() wrote; nullopt when it is not one.
std::optional<std::vector<int16_t>> aiffSamples(const std::string& bytes);

}  // namespace corvana::artwork
