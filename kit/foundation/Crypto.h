#pragma once
// Digests, HMAC, Base64, random bytes and UUIDs (GLib's checksums and the kernel's random generator underneath).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit::crypto {

using Bytes = std::vector<uint8_t>;  // the same as kit::Value::Data

// Byte views of text, so that strings and byte vectors both go in.
inline std::span<const uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string hex(std::span<const uint8_t> bytes, bool upperCase);

std::array<uint8_t, 16> md5(std::span<const uint8_t> data);
inline std::array<uint8_t, 16> md5(std::string_view data) { return md5(bytesOf(data)); }
// 32 upper-case hex digits.
std::string md5Hex(std::string_view data);

std::array<uint8_t, 20> sha1(std::span<const uint8_t> data);
inline std::array<uint8_t, 20> sha1(std::string_view data) { return sha1(bytesOf(data)); }
// 40 lower-case hex digits.
std::string sha1Hex(std::string_view data);

std::array<uint8_t, 20> hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data);
inline std::array<uint8_t, 20> hmacSha1(std::string_view key, std::string_view data) {
    return hmacSha1(bytesOf(key), bytesOf(data));
}

// Standard alphabet with "=" padding, no line breaks.
std::string base64Encode(std::span<const uint8_t> data);
inline std::string base64Encode(std::string_view data) { return base64Encode(bytesOf(data)); }
// Lenient: characters outside the alphabet (white space, line breaks, anything else) are skipped,
// the first "=" ends the data, and a final group of two or three characters gives one or two
// bytes (a lone final character gives none). Never fails; nothing decodable gives empty bytes.
Bytes base64Decode(std::string_view text);

// Cryptographically strong random bytes.
Bytes randomBytes(size_t count);
// A random (version 4) UUID, upper-case: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string uuidString();

}  // namespace kit::crypto
