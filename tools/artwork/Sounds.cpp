#include "tools/artwork/Sounds.h"

#include <algorithm>
#include <cmath>

namespace corvana::artwork {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> silence(double seconds) { return std::vector<double>(size_t(seconds * kSoundRate), 0.0); }

// A sine gliding from f0 to f1 Hz, shaped by a quick attack and an exponential fall.
std::vector<double> glide(double f0, double f1, double seconds, double decay = 6) {
    std::vector<double> out(size_t(seconds * kSoundRate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / out.size();
        phase += 2 * kPi * (f0 + (f1 - f0) * t) / kSoundRate;
        const double attack = std::min(1.0, double(i) / (0.004 * kSoundRate));
        out[i] = std::sin(phase) * attack * std::exp(-decay * t);
    }
    return out;
}

// A struck bell: a few partials, each fading at its own pace.
std::vector<double> bell(double f, double seconds) {
    std::vector<double> out(size_t(seconds * kSoundRate));
    const double partials[][3] = {{1.0, 1.0, 4}, {2.0, 0.45, 7}, {2.76, 0.25, 10}, {5.4, 0.12, 16}};
    for (size_t i = 0; i < out.size(); ++i) {
        const double s = double(i) / kSoundRate, t = double(i) / out.size();
        const double attack = std::min(1.0, double(i) / (0.002 * kSoundRate));
        for (const auto& p : partials) out[i] += p[1] * std::sin(2 * kPi * f * p[0] * s) * std::exp(-p[2] * t) * attack;
    }
    return out;
}

// Noise through a low-pass filter whose cutoff rises and falls, under a swelling envelope: air.
std::vector<double> whoosh(double seconds) {
    std::vector<double> out(size_t(seconds * kSoundRate));
    uint32_t state = 0x2545F491u;
    double low = 0, band = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = double(state >> 8) / double(1u << 24) * 2 - 1;
        const double t = double(i) / out.size();
        const double cutoff = 300 + 2600 * std::sin(kPi * t);
        const double f = 2 * std::sin(kPi * cutoff / kSoundRate);
        // A state-variable filter: its band output sounds like rushing air.
        low += f * band;
        band += f * (noise - low - 0.5 * band);
        out[i] = band * std::pow(std::sin(kPi * t), 2);
    }
    return out;
}

std::vector<double> join(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Scaled so the loudest sample sits at `peak` of full scale.
std::vector<int16_t> pcm(const std::vector<double>& wave, double peak = 0.7) {
    double most = 0;
    for (double v : wave) most = std::max(most, std::abs(v));
    std::vector<int16_t> out(wave.size());
    const double scale = most > 0 ? peak * 32767 / most : 0;
    for (size_t i = 0; i < wave.size(); ++i) out[i] = int16_t(std::lround(wave[i] * scale));
    return out;
}

void be16(std::string& s, uint16_t v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
}
void be32(std::string& s, uint32_t v) {
    be16(s, uint16_t(v >> 16));
    be16(s, uint16_t(v & 0xFFFF));
}
uint32_t readBe32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

}  // namespace

std::string aiff(const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "FORM";
    be32(out, 4 + (8 + 18) + (8 + 8 + dataBytes));
    out += "AIFF";
    out += "COMM";
    be32(out, 18);
    be16(out, 1);                          // channels
    be32(out, uint32_t(samples.size()));  // sample frames
    be16(out, 16);                         // bits per sample
    // 22050 as an 80-bit extended float: exponent 16383 + 14, then the mantissa with its leading one.
    be16(out, 16383 + 14);
    be32(out, uint32_t(kSoundRate) << 17);
    be32(out, 0);
    out += "SSND";
    be32(out, 8 + dataBytes);
    be32(out, 0);  // offset
    be32(out, 0);  // block size
    for (int16_t v : samples) be16(out, uint16_t(v));
    return out;
}

std::optional<std::vector<int16_t>> aiffSamples(const std::string& bytes) {
    if (bytes.size() < 54 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "AIFF") != 0) return std::nullopt;
    const size_t ssnd = bytes.find("SSND", 12);
    if (ssnd == std::string::npos || ssnd + 16 > bytes.size()) return std::nullopt;
    const uint32_t size = readBe32(bytes, ssnd + 4);
    if (size < 8 || ssnd + 8 + size > bytes.size()) return std::nullopt;
    std::vector<int16_t> out((size - 8) / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t at = ssnd + 16 + 2 * i;
        out[i] = int16_t(uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])));
    }
    return out;
}

const std::vector<Sound>& sounds() {
    static const std::vector<Sound> all = {
        // The alert sounds, in the order the push settings list them ("default" is the system's own).
        {"sounds/notify.aiff", [] { return pcm(join({glide(2200, 3400, 0.07), silence(0.03), glide(2400, 3800, 0.09)})); }},
        {"sounds/n2.aiff", [] { return pcm(glide(2300, 3600, 0.08)); }},
        {"sounds/n3.aiff",
         [] {
             return pcm(join({glide(2200, 3400, 0.07), silence(0.03), glide(2400, 3600, 0.07), silence(0.03),
                              glide(2200, 3400, 0.07), silence(0.03), glide(2600, 4000, 0.12)}));
         }},
        {"sounds/n4.aiff",
         [] {
             std::vector<double> ring;
             for (int i = 0; i < 8; ++i) {
                 auto burst = glide(i % 2 ? 1250 : 1000, i % 2 ? 1250 : 1000, 0.06, 1);
                 ring.insert(ring.end(), burst.begin(), burst.end());
                 if (i == 3) {
                     auto gap = silence(0.15);
                     ring.insert(ring.end(), gap.begin(), gap.end());
                 }
             }
             return pcm(ring);
         }},
        {"sounds/n5.aiff", [] { return pcm(bell(1568, 0.9)); }},
        // A tweet or a retweet sent.
        {"sounds/woosh.aiff", [] { return pcm(whoosh(0.4), 0.6); }},
        // The timeline pulled far enough to refresh, and let go.
        {"sounds/pulldown.aiff", [] { return pcm(glide(900, 600, 0.06, 3), 0.5); }},
        {"sounds/release.aiff", [] { return pcm(glide(600, 1100, 0.07, 3), 0.5); }},
    };
    return all;
}

}  // namespace corvana::artwork
