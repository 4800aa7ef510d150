/*
 * Makes a request to a server that is gone, then reads the log file to check that the line names
 * the path and the cause but leaves out the query.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/foundation/Log.h"
#include "tests/net/NetTestSupport.h"

using namespace corvana::testing;

namespace {

class HttpFailureLog : public NetTest {};

}  // namespace

TEST_F(HttpFailureLog, ATransportFailureLeavesALineWithoutTheRequestsSecrets) {
    std::string url;
    {
        // The server ends with this block, so its address is well formed but nothing listens
        // there.
        FakeServer gone;
        url = gone.url("/1.1/account.json?oauth_token=tk");
    }
    auto client = std::make_shared<RecordingClient>();
    client->requestGET(url);
    ASSERT_TRUE(client->runUntilFinished());
    ASSERT_EQ(client->failures.size(), 1u);

    std::ifstream in(kit::log::path());
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find(" WARNING http: "), std::string::npos) << all.str();
    EXPECT_NE(all.str().find("/1.1/account.json failed: Could not connect to the server."), std::string::npos) << all.str();
    EXPECT_EQ(all.str().find("oauth_token=tk"), std::string::npos) << all.str();
}
