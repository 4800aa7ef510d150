/*
 * Checks digests, keyed signatures, Base64 and random identifiers against fixed expected values or
 * required shapes. Hash results are compared as hex text, so letter case is part of what is
 * pinned. The signing checks depend on call order, because a key's prepared state outlives the
 * call that made it. Base64 is checked in both directions, with decoding accepting far more than
 * encoding produces.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "kit/foundation/Crypto.h"

using namespace kit::crypto;

TEST(Crypto, Md5KnownAnswers) {
    // RFC 1321 appendix A.5.
    const std::pair<std::string, std::string> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    // md5Hex gives upper-case digits, while sha1Hex below gives lower-case ones; callers that
    // compare text rely on each. The 80-digit input exceeds one 64-byte block, so it also covers
    // carrying state into a second block.
    for (const auto& [input, digest] : cases) EXPECT_EQ(md5Hex(input), digest) << input;
    EXPECT_EQ(hex(md5("abc"), false), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Crypto, Sha1KnownAnswers) {
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes fit one block, but the padding byte and 8-byte length do not (56 + 1 + 8 = 65
    // > 64), so the padding must spill into a second block.
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(hex(sha1("abc"), true), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Crypto, HmacSha1KnownAnswers) {
    // RFC 2202 section 3.
    struct Case { std::string key; std::string data; std::string digest; };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    // The 80-byte keys are longer than the 64-byte block and must be hashed before use; the
    // shorter ones go in as they are.
    for (const auto& c : cases) EXPECT_EQ(hex(hmacSha1(c.key, c.data), false), c.digest) << c.data;
    EXPECT_EQ(hex(hmacSha1("", ""), false), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    // The key's prepared state is kept between calls: keys that change back and forth, a key that
    // is a prefix of the last one, and the empty key after a long one each sign as their own.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        // Going backwards, the 80-byte key comes twice in a row and is then followed by its own
        // 20-byte prefix. A kept state matched without comparing key lengths would sign that third
        // case wrongly.
        EXPECT_EQ(hex(hmacSha1(it->key, it->data), false), it->digest) << it->data;
    }
    const std::string question = "what do ya want for nothing?";
    EXPECT_EQ(hex(hmacSha1("Jefe", question), false), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    const std::string shorter = hex(hmacSha1("Jef", question), false);
    EXPECT_NE(shorter, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // The explicit length 4 keeps the trailing NUL in the key; built from the bare literal, the
    // string would stop at "Jef" and the check would prove nothing.
    EXPECT_EQ(hex(hmacSha1(std::string("Jef\0", 4), question), false), shorter);  // keys are zero-padded
    EXPECT_EQ(hex(hmacSha1("", ""), false), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(Crypto, Base64EncodesStrictlyAndDecodesLeniently) {
    // RFC 4648 section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), Bytes(plain.begin(), plain.end())) << encoded;
    }
    const std::pair<std::string, std::string> lenient[] = {
        {"Zm9v\r\nYmFy", "foobar"},    // line breaks
        {" Z m\t9 v !", "foo"},        // white space and stray characters
        {"Zm9vYg", "foob"},            // missing padding
        {"Zm9vYmE", "fooba"},
        {"Zm9vY", "foo"},              // a lone final character gives nothing
        {"Zm9v=YmFy", "foo"},          // "=" ends the data
        {"====", ""},
        {"***", ""},
    };
    // Six characters carry 36 bits, so "Zm9vYg" yields four bytes and drops the last four bits.
    // Input with no usable characters gives an empty result, not an error.
    for (const auto& [encoded, plain] : lenient)
        EXPECT_EQ(base64Decode(encoded), Bytes(plain.begin(), plain.end())) << encoded;

    // 256 bytes are 85 groups of three plus one, so the round trip covers each byte value as well
    // as a padded end. At 344 characters, the text would also reveal inserted line breaks.
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    const std::string encoded = base64Encode(all);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64Decode(encoded), all);
}

TEST(Crypto, RandomBytesAndUuids) {
    EXPECT_EQ(randomBytes(0).size(), 0u);
    EXPECT_EQ(randomBytes(33).size(), 33u);
    // The fixed 4 is the version digit of a random UUID, and 8, 9, A or B the variant digit; the
    // other digits are free but must be upper-case.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string uuid = uuidString();
        EXPECT_TRUE(std::regex_match(uuid, shape)) << uuid;
        seen.insert(uuid);
    }
    // The set drops duplicates, so a size of 50 means no identifier came twice.
    EXPECT_EQ(seen.size(), 50u);
}
