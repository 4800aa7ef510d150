/*
 * Compares the signer's base string, signature and Authorization header with exact expected text.
 * That works only because the timestamp and nonce are passed to the constructor; the last test
 * leaves them out to see fresh ones made. A request goes through the same path in each case: query
 * and form fields are merged with the oauth_ parameters, encoded, sorted and joined into the base
 * string, which is then signed. Options such as setIncludesVersion and extra parameters change
 * what is signed, so they are set before a signature is asked for.
 */
#include <gtest/gtest.h>

#include "kit/components/OAuthSigner.h"

using kit::HttpMethod;
using kit::OAuthConsumer;
using kit::OAuthSigner;
using kit::OAuthToken;
using kit::UrlRequest;

namespace {

// Sets no Content-Type, which matters to the signer: a body without one is signed as form fields,
// so a test that wants another treatment adds the header itself.
UrlRequest request(std::string url, HttpMethod method = HttpMethod::Get, std::string body = {}) {
    UrlRequest r;
    r.url = std::move(url);
    r.method = method;
    r.body = std::move(body);
    return r;
}

const OAuthConsumer kPrinter{"dpf43f3p2l4k3l03", "kd94hf93k423kf44"};

// The worked examples of RFC 5849 section 1.2 (no oauth_version is sent there).
TEST(OAuthSigner, ReproducesTheRfc5849Examples) {
    OAuthSigner resource(kPrinter, OAuthToken{"nnpp935s01sl7vtp", "pfsferu6ol9j7j98"}, "", "Photos", "137131202", "chapoH");
    // One extra parameter would change the base string and with it the whole signature, so the
    // version has to be off for the expected values to match.
    resource.setIncludesVersion(false);
    auto get = request("http://photos.example.net/photos?file=vacation.jpg&size=original");
    // The query fields are sorted in among the oauth_ ones, file before them and size after. The
    // realm "Photos" appears in the header below but is not part of what is signed.
    EXPECT_EQ(resource.signatureBaseString(get),
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal");
    EXPECT_EQ(resource.signature(get), "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    // The signature is percent-encoded again for the header: its '/' becomes %2F and the closing
    // '=' becomes %3D.
    EXPECT_EQ(resource.authorizationHeader(get),
              "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\", "
              "oauth_timestamp=\"137131202\", oauth_nonce=\"chapoH\"");

    OAuthSigner token(kPrinter, OAuthToken{"hh8y41x9cueuliin", "hdro6908p8h5va26"}, "hftd8co62aka9941", "Photos",
                      "137131201", "walatlh");
    token.setIncludesVersion(false);
    EXPECT_EQ(token.signature(request("https://photos.example.net/token", HttpMethod::Post)),
              "gKgrFCywp7rO0OXSjdot/IHF7IU=");

    OAuthSigner initiate(kPrinter, {}, "", "Photos", "137131200", "wIjqoS");
    initiate.setIncludesVersion(false);
    // There is no token yet at this step. The callback joins the signed parameters, so adding it
    // after signing would leave the signature not covering it.
    initiate.addOAuthParameter("oauth_callback", "http://printer.example.com/ready");
    EXPECT_EQ(initiate.signature(request("https://photos.example.net/initiate", HttpMethod::Post)),
              "74KNZJeDHnMBp0EMJ9ZHt/XKycU=");
}

// RFC 5849 section 3.4.1.1: repeated names, encoded names and values, '+' in a form body,
// a value-less body field, the default port dropped.
TEST(OAuthSigner, BaseStringNormalisesQueryAndFormBody) {
    OAuthSigner signer(OAuthConsumer{"9dagj38o78pch4q4", "j49sk3j29djd"}, OAuthToken{"kkg2d1bg8f75shh5", "dh893hdasih9"},
                       "", "", "137131201", "7d8f3e4a");
    signer.setIncludesVersion(false);
    auto post = request("http://EXAMPLE.com:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", HttpMethod::Post, "c2&a3=2+q");
    post.headers.set("Content-Type", "application/x-www-form-urlencoded");
    // Values are decoded, encoded, then encoded once more as part of the base string: "2+q" is
    // read as "2 q", becomes "2%20q" and ends as "2%2520q". Sorting works on the encoded names,
    // which puts c%40 before c2 ('%' is below '2', while a decoded '@' would be above it). The two
    // a3 fields are ordered by value.
    EXPECT_EQ(signer.signatureBaseString(post),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
              "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

// Escapes that are not UTF-8 stand for their bytes and are encoded once: "caf%E9" signs as
// "caf%E9" (base string "caf%25E9"), not "caf%25E9". A '%' without two hex digits is itself.
TEST(OAuthSigner, NonUtf8EscapesAreEncodedOnce) {
    OAuthSigner signer(OAuthConsumer{"ck", "cs"}, {}, "", "", "1", "n");
    signer.setIncludesVersion(false);
    const std::string tail =
        "%26oauth_consumer_key%3Dck%26oauth_nonce%3Dn%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1";
    struct Case {
        std::string url;
        std::string body;
        std::string params;  // as they appear in the base string; every name sorts before "oauth_"
    } cases[] = {
        {"https://x.example/a", "a=caf%E9", "a%3Dcaf%25E9"},
        {"https://x.example/a?a=%FF%FE", "", "a%3D%25FF%25FE"},
        {"https://x.example/a", "%E9=1&b=100%&c=%4", "%25E9%3D1%26b%3D100%2525%26c%3D%25254"},
    };
    // The third case traced: "100%" has no hex digits after the sign, so it is encoded as "100%25"
    // and appears in the base string as "100%2525"; "%4" likewise becomes "%254" and then
    // "%25254".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.body);
        auto post = request(c.url, HttpMethod::Post, c.body);
        EXPECT_EQ(signer.signatureBaseString(post),
                  "POST&https%3A%2F%2Fx.example%2Fa&" + c.params + tail);
    }
}

TEST(OAuthSigner, MultipartBodyIsNotSignedAndEmptyTokenIsLeftOut) {
    OAuthSigner signer(OAuthConsumer{"ck", "cs"}, {}, "", "", "1", "n");
    auto multipart = request("https://upload.example/1.1/media/upload.json", HttpMethod::Post, "a=1");
    multipart.headers.set("Content-Type", "multipart/form-data; boundary=0194784892923");
    auto base = signer.signatureBaseString(multipart);
    // The base string is optional, so it has to be checked before it is dereferenced below.
    ASSERT_TRUE(base);
    EXPECT_EQ(base->find("a%3D1"), std::string::npos);
    EXPECT_EQ(base->find("oauth_token"), std::string::npos);
    auto header = signer.authorizationHeader(multipart);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->find("oauth_token"), std::string::npos);
    EXPECT_NE(header->find("oauth_version=\"1.0\""), std::string::npos);

    // Same URL and body as above without the multipart header, so the header alone decides whether
    // a=1 is signed.
    auto form = request("https://upload.example/1.1/media/upload.json", HttpMethod::Post, "a=1");
    EXPECT_NE(signer.signatureBaseString(form)->find("a%3D1"), std::string::npos);
}

TEST(OAuthSigner, FreshSignersGetNewNoncesAndAnUnparsableUrlIsNotSigned) {
    OAuthSigner a(OAuthConsumer{"ck", "cs"}, {});
    OAuthSigner b(OAuthConsumer{"ck", "cs"}, {});
    EXPECT_NE(a.nonce(), b.nonce());
    auto bad = request("not a url");
    // A failed prepare must leave the request without an Authorization header, not with a partial
    // one.
    EXPECT_FALSE(a.prepare(bad));
    EXPECT_FALSE(bad.headers.contains("Authorization"));
}

}  // namespace
