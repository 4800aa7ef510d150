#pragma once
// "Signed in against a fake Twitter": a fresh home, a FakeServer that every Twitter host
// (API, upload, stream) points at, the application's consumer, and a current account whose token
// key sits in the defaults and whose secret sits in the keychain, as sign-in leaves them. The
// server checks signatures against that account. Undone on destruction.
#include <string>

#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

namespace corvana::testing {

class SignedInFixture {
public:
    static constexpr const char* kConsumerKey = "consumer-key";
    static constexpr const char* kConsumerSecret = "consumer-secret";
    static constexpr const char* kToken = "current-token";
    static constexpr const char* kTokenSecret = "current-secret";
    static constexpr const char* kScreenName = "me";

    SignedInFixture();
    ~SignedInFixture();
    SignedInFixture(const SignedInFixture&) = delete;
    SignedInFixture& operator=(const SignedInFixture&) = delete;

    // What the current account signs with.
    static OAuthCredentials credentials() { return {kConsumerSecret, kTokenSecret, kConsumerKey, kToken}; }

    TempHome home;      // first: everything below lives in it
    FakeServer server;
};

}  // namespace corvana::testing
