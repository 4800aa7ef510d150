#include "kit/foundation/Crypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kit::crypto {
namespace {

template <size_t N>
std::array<uint8_t, N> digest(const EVP_MD* md, std::span<const uint8_t> data) {
    std::array<uint8_t, N> out{};
    unsigned int length = 0;
    // EVP_Digest only fails on allocation failure, which the rest of the process would not survive either.
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 || length != N) std::abort();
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

std::array<uint8_t, 16> md5(std::span<const uint8_t> data) { return digest<16>(EVP_md5(), data); }
std::string md5Hex(std::string_view data) { return hex(md5(data), true); }

// The digest fetched from the provider once: a lookup by name for every use (the legacy EVP_sha1()
// pointer and HMAC() both do one) costs more than hashing a request's few hundred bytes.
namespace {
const EVP_MD* sha1Method() {
    static EVP_MD* const method = [] {
        EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        if (!md) std::abort();
        return md;
    }();
    return method;
}
}  // namespace

std::array<uint8_t, 20> sha1(std::span<const uint8_t> data) { return digest<20>(sha1Method(), data); }
std::string sha1Hex(std::string_view data) { return hex(sha1(data), false); }

std::array<uint8_t, 20> hmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    // HMAC as RFC 2104 builds it on the digest: H((K ^ opad) | H((K ^ ipad) | data)), K padded to
    // SHA-1's 64-byte block, or first hashed when longer. A signer signs every request with one key:
    // each thread keeps the digest's state after the two padded keys of the last key it used, and
    // starts each message from copies of them.
    constexpr size_t kBlock = 64;
    struct ContextFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;
    struct Keyed {
        std::vector<uint8_t> key;
        Context inner{EVP_MD_CTX_new()}, outer{EVP_MD_CTX_new()}, work{EVP_MD_CTX_new()};
        bool ready = false;
    };
    thread_local Keyed keyed;
    // Digests only fail on allocation failure, which the rest of the process would not survive either.
    if (!keyed.inner || !keyed.outer || !keyed.work) std::abort();

    if (!keyed.ready || !std::equal(key.begin(), key.end(), keyed.key.begin(), keyed.key.end())) {
        std::array<uint8_t, kBlock> padded{};
        if (key.size() > kBlock) {
            const auto hashed = sha1(key);
            std::copy(hashed.begin(), hashed.end(), padded.begin());
        } else {
            std::copy(key.begin(), key.end(), padded.begin());
        }
        std::array<uint8_t, kBlock> pad{};
        for (size_t i = 0; i < kBlock; ++i) pad[i] = padded[i] ^ 0x36;
        bool ok = EVP_DigestInit_ex(keyed.inner.get(), sha1Method(), nullptr) == 1 &&
                  EVP_DigestUpdate(keyed.inner.get(), pad.data(), kBlock) == 1;
        for (size_t i = 0; i < kBlock; ++i) pad[i] = padded[i] ^ 0x5c;
        ok = ok && EVP_DigestInit_ex(keyed.outer.get(), sha1Method(), nullptr) == 1 &&
             EVP_DigestUpdate(keyed.outer.get(), pad.data(), kBlock) == 1;
        if (!ok) std::abort();
        keyed.key.assign(key.begin(), key.end());
        keyed.ready = true;
    }

    std::array<uint8_t, 20> inner{}, out{};
    unsigned int innerLength = 0, outLength = 0;
    EVP_MD_CTX* c = keyed.work.get();
    const bool ok = EVP_MD_CTX_copy_ex(c, keyed.inner.get()) == 1 && EVP_DigestUpdate(c, data.data(), data.size()) == 1 &&
                    EVP_DigestFinal_ex(c, inner.data(), &innerLength) == 1 &&
                    EVP_MD_CTX_copy_ex(c, keyed.outer.get()) == 1 &&
                    EVP_DigestUpdate(c, inner.data(), inner.size()) == 1 &&
                    EVP_DigestFinal_ex(c, out.data(), &outLength) == 1;
    if (!ok || innerLength != inner.size() || outLength != out.size()) std::abort();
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
