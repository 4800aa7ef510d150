#include "kit/foundation/Crypto.h"

#include <glib.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kit::crypto {
namespace {

// GLib's digests rather than OpenSSL's: the app signs its first requests and names cached files during
// its launch, and OpenSSL, mapped and relocated at start and setting up its providers at the first
// digest, cost the launch a few milliseconds for a handful of small digests. (The network library
// brings OpenSSL along when the app first goes online, for TLS.)
template <size_t N>
std::array<uint8_t, N> digest(GChecksumType type, std::span<const uint8_t> data) {
    std::array<uint8_t, N> out{};
    GChecksum* checksum = g_checksum_new(type);
    g_checksum_update(checksum, data.data(), static_cast<gssize>(data.size()));
    gsize length = out.size();
    g_checksum_get_digest(checksum, out.data(), &length);
    g_checksum_free(checksum);
    if (length != N) std::abort();
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string hex(std::span<const uint8_t> bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::array<uint8_t, 16> md5(std::span<const uint8_t> data) { return digest<16>(G_CHECKSUM_MD5, data); }
std::string md5Hex(std::string_view data) { return hex(md5(data), true); }

std::array<uint8_t, 20> sha1(std::span<const uint8_t> data) { return digest<20>(G_CHECKSUM_SHA1, data); }
std::string sha1Hex(std::string_view data) { return hex(sha1(data), false); }

std::array<uint8_t, 20> hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    // A signer signs every request with one key: each thread keeps the HMAC set up with the last key
    // it used (the key's two padded blocks already hashed) and starts each message from a copy.
    struct Keyed {
        std::vector<uint8_t> key;
        GHmac* prepared = nullptr;
        ~Keyed() {
            if (prepared) g_hmac_unref(prepared);
        }
    };
    thread_local Keyed keyed;
    if (!keyed.prepared || !std::equal(key.begin(), key.end(), keyed.key.begin(), keyed.key.end())) {
        static const uint8_t kEmpty = 0;
        // A non-null key pointer even for an empty key: the key is copied into the first block.
        const uint8_t* keyBytes = key.empty() ? &kEmpty : key.data();
        if (keyed.prepared) g_hmac_unref(keyed.prepared);
        keyed.prepared = g_hmac_new(G_CHECKSUM_SHA1, keyBytes, key.size());
        keyed.key.assign(key.begin(), key.end());
    }
    std::array<uint8_t, 20> out{};
    GHmac* hmac = g_hmac_copy(keyed.prepared);
    g_hmac_update(hmac, data.data(), static_cast<gssize>(data.size()));
    gsize length = out.size();
    g_hmac_get_digest(hmac, out.data(), &length);
    g_hmac_unref(hmac);
    if (length != out.size()) std::abort();
    return out;
}

std::string base64Encode(std::span<const uint8_t> data) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Bytes base64Decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const int v = base64Value(c);
        if (v < 0) continue;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out;
}

Bytes randomBytes(size_t count) {
    // Straight from the kernel's generator, the one OpenSSL's own seeds from: asking OpenSSL would
    // first set up its generator and providers, a few milliseconds of the launch for one nonce.
    Bytes out(count);
    for (size_t filled = 0; filled < count;) {
        const ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            std::abort();  // no randomness to be had: nothing secret can be made
        }
    }
    return out;
}

std::string uuidString() {
    Bytes b = randomBytes(16);
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string h = hex(b, true);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace kit::crypto
