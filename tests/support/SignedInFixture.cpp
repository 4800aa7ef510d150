/*
 * Builds the signed-in state in dependency order: deployment overrides first, then the account and
 * consumer singletons dropped so that their next use sees them, then the token stored and the
 * server given the same credentials. Teardown drops both singletons before clearing the overrides.
 */
#include "tests/support/SignedInFixture.h"

#include <stdexcept>

#include "kit/foundation/Deployment.h"
#include "model/QMBRAccount.h"
#include "net/QMBROAuthConsumer.h"

namespace corvana::testing {

SignedInFixture::SignedInFixture() {
    kit::deployment::setOverride("twitter.consumerKey", kConsumerKey);
    kit::deployment::setOverride("twitter.consumerSecret", kConsumerSecret);
    for (const char* host : {"twitter.apiBase", "twitter.uploadBase", "twitter.streamBase"}) {
        kit::deployment::setOverride(host, server.url(""));
    }
    QMBRAccount::resetSharedInstance();
    QMBROAuthConsumer::resetSharedInstance();
    if (!QMBRAccount::storeToken({kToken, kTokenSecret})) {
        throw std::runtime_error("SignedInFixture: the account's token could not be stored");
    }
    // Read back from the store, as a launch after sign-in would.
    QMBRAccount::resetSharedInstance();
    QMBRAccount& account = QMBRAccount::sharedInstance();
    account.setScreenName(kScreenName);
    server.setOAuthCredentials(credentials());
}

// This body runs before the members are destroyed, so the server and then the home outlive it.
SignedInFixture::~SignedInFixture() {
    QMBROAuthConsumer::resetSharedInstance();
    QMBRAccount::resetSharedInstance();
    kit::deployment::clearOverrides();
}

}  // namespace corvana::testing
