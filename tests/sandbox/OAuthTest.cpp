#include <gtest/gtest.h>

#include "tools/sandbox/OAuth.h"

namespace {

using sandbox::oauth::Params;

// RFC 5849 section 3.4.1.1: the base string of its worked request (query, form body and
// header parameters, with a repeated name and encoded values).
TEST(SandboxOAuth, BaseStringOfTheRfcExample) {
    Params params = sandbox::oauth::parseForm("b5=%3D%253D&a3=a&c%40=&a2=r%20b");
    for (auto& p : sandbox::oauth::parseForm("c2&a3=2+q")) params.push_back(p);
    for (auto& p : sandbox::oauth::parseAuthorization(
             "OAuth realm=\"Example\", oauth_consumer_key=\"9djdj82h48djs9d2\", oauth_token=\"kkk9d7dh3k39sjv7\", "
             "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
             "oauth_signature=\"djosJKDKJSD8743243%2Fjdk33klY%3D\"")) {
        params.push_back(p);
    }
    EXPECT_EQ(sandbox::oauth::baseString("POST", "http://example.com/request", params),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
              "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1"
              "%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
}

// RFC 5849 section 1.2: the temporary-credentials request and its published signature, checked
// the way the server checks a request.
TEST(SandboxOAuth, VerifiesTheRfcTemporaryCredentialsRequest) {
    sandbox::oauth::SignedRequest request;
    request.method = "POST";
    request.baseUrl = "https://photos.example.net/initiate";
    request.authorization =
        "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"137131200\", oauth_nonce=\"wIjqoS\", oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\", "
        "oauth_signature=\"74KNZJeDHnMBp0EMJ9ZHt%2FXKycU%3D\"";
    auto consumer = [](const std::string& key) -> std::optional<std::string> {
        if (key == "dpf43f3p2l4k3l03") return std::string("kd94hf93k423kf44");
        return std::nullopt;
    };
    auto noTokens = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    auto verdict = sandbox::oauth::verify(request, consumer, noTokens, 137131200 + 10, false);
    EXPECT_TRUE(verdict.ok) << verdict.message;
    EXPECT_EQ(verdict.callback, "http://printer.example.com/ready");

    // The same request is refused once its time is more than five minutes away, or when touched.
    EXPECT_EQ(sandbox::oauth::verify(request, consumer, noTokens, 137131200 + 301, false).code, 135);
    request.baseUrl = "https://photos.example.net/initiate2";
    EXPECT_EQ(sandbox::oauth::verify(request, consumer, noTokens, 137131200, false).code, 32);
}

TEST(SandboxOAuth, EncodingAndDecoding) {
    EXPECT_EQ(sandbox::oauth::encode("a b+c/~é"), "a%20b%2Bc%2F~%C3%A9");
    EXPECT_EQ(sandbox::oauth::decode("a%20b+c%zz%4", true), "a b c%zz%4");
    EXPECT_EQ(sandbox::oauth::decode("a+b", false), "a+b");
    EXPECT_TRUE(sandbox::oauth::parseAuthorization("Basic abc").empty());
}

}  // namespace
