/*
 * Checks who hears a post, using a center local to each test, so no registration carries over to
 * the next. Observers are identified by the address of a local counter, and the tokens are kept in
 * variables because a token that goes out of scope takes its registration with it. The handlers
 * capture locals by reference, so the tokens are declared after those locals and go first.
 */
#include <gtest/gtest.h>

#include "kit/foundation/NotificationCenter.h"

using kit::Notification;
using kit::NotificationCenter;

TEST(NotificationCenter, DeliversByNameWithSenderFilterAndUserInfo) {
    NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    int a = 0, b = 0;
    std::string seen;
    auto t1 = center.addObserver(&a, "addFilter", [&](const Notification& n) {
        ++a;
        seen = n.userInfo["filter"].toString();
    });
    auto t2 = center.addObserver(&b, "addFilter", [&](const Notification&) { ++b; }, sender.get());

    center.post("addFilter", kit::Value::object(other), kit::Value::Dictionary{{"filter", "spoiler"}});
    // The one post that passes the sender filter of b. It has no user info, so the first handler
    // overwrites the "spoiler" it stored from the previous post.
    center.post("addFilter", kit::Value::object(sender));
    center.post("removeTweet");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(seen, "");
}

TEST(NotificationCenter, RemovalDuringDeliveryTakesEffectAtOnce) {
    NotificationCenter center;
    int first = 0, second = 0, added = 0;
    int observer2 = 0;
    kit::Token late;
    auto t1 = center.addObserver(&first, "x", [&](const Notification&) {
        ++first;
        center.removeObserver(&observer2);  // the next registration must not be called any more
        late = center.addObserver(&added, "x", [&](const Notification&) { ++added; });
    });
    auto t2 = center.addObserver(&observer2, "x", [&](const Notification&) { ++second; });
    // The check relies on delivery in registration order: the first handler has to run before the
    // second to remove it in time.
    center.post("x");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(added, 0);  // added during delivery: from the next post on
    late = kit::Token();
    center.post("x");
    EXPECT_EQ(first, 2);
}

TEST(NotificationCenter, RemoveOneNameOrEveryRegistrationAndTokensRemoveTheirs) {
    NotificationCenter center;
    int obs = 0, hits = 0;
    auto a = center.addObserver(&obs, "a", [&](const Notification&) { ++hits; });
    auto b = center.addObserver(&obs, "b", [&](const Notification&) { ++hits; });
    auto every = center.addObserver(&hits, "", [](const Notification&) {});
    EXPECT_EQ(center.observerCount(), 3u);
    // This registration is keyed by the address of hits, so the removals by &obs below would not
    // reach it. Count: 3, then 2 here, then 1 once "a" is removed.
    every.cancel();
    center.removeObserver(&obs, "a");
    EXPECT_EQ(center.observerCount(), 1u);
    center.post("a");
    center.post("b");
    EXPECT_EQ(hits, 1);
    center.removeObserver(&obs);
    center.post("b");
    EXPECT_EQ(hits, 1);

    {
        auto c = center.addObserver(&obs, "c", [&](const Notification&) { ++hits; });
        EXPECT_EQ(center.observerCount("c"), 1u);
    }
    EXPECT_EQ(center.observerCount("c"), 0u);
    EXPECT_EQ(center.observerCount(), 0u);
}
