// Read positions on the sandbox: one position per user and timeline, whichever form stored it and
// whichever form reads it.
#include <gtest/gtest.h>

#include "tests/sandbox/SandboxTestSupport.h"

namespace {

using corvana::testing::SandboxFixture;

TEST(SandboxReadPositions, StoredInOneFormReadInTheOther) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto c = f.client();
    // Nothing stored yet: the sync server says "0", the position service has nothing to give.
    EXPECT_EQ(c->Get("/services/sync/getSync.php?tl=timeline,mentions,messages&did=d&u=alice")->body, "0,0,0");
    EXPECT_EQ(c->Get("/services/tweetmarker/v1/lastread?collection=timeline&username=alice")->status, 404);

    // Three at once, read one at a time and all together.
    c->Get("/services/sync/setSync.php?did=d&u=alice&h=30&n=20&d=10");
    EXPECT_EQ(c->Get("/services/sync/getSync.php?did=d&u=alice&tl=mentions")->body, "20");
    EXPECT_EQ(c->Get("/services/sync/getSync.php?tl=timeline,mentions,messages&did=d&u=alice")->body, "30,20,10");

    // One at a time through the position service, read all together; the messages position stays.
    EXPECT_EQ(c->Post("/services/tweetmarker/v1/lastread?collection=timeline&username=alice", "31", "text/plain")->status, 200);
    EXPECT_EQ(c->Post("/services/tweetmarker/v1/lastread?collection=mentions&username=alice", "21", "text/plain")->status, 200);
    EXPECT_EQ(c->Get("/services/tweetmarker/v1/lastread?collection=timeline,mentions,messages&username=alice")->body,
              "31,21,10");
    EXPECT_EQ(c->Get("/services/sync/getSync.php?did=d&u=alice")->body, "31,21,10");

    // Each user keeps their own.
    EXPECT_EQ(c->Get("/services/sync/getSync.php?did=d&u=bob")->body, "0,0,0");
}

}  // namespace
