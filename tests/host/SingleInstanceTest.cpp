// One app per home folder: the first start holds it, later starts hand their message over and end,
// and the folder is free again once the holder is gone.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kit/host/SingleInstance.h"
#include "tests/support/TempHome.h"

namespace {

using kit::host::SingleInstance;

// Runs the default main context until `count` messages have come (or a generous guard ends the wait,
// so a fault fails the test instead of hanging it).
std::vector<std::string> receive(SingleInstance& holder, size_t count) {
    std::vector<std::string> got;
    holder.listen([&](const std::string& message) { got.push_back(message); });
    bool gaveUp = false;
    const unsigned guard = g_timeout_add_seconds(60, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &gaveUp);
    while (got.size() < count && !gaveUp) g_main_context_iteration(nullptr, TRUE);
    if (!gaveUp) g_source_remove(guard);
    return got;
}

TEST(SingleInstance, LaterStartsHandTheirMessagesToTheHolderUntilItEnds) {
    corvana::testing::TempHome home;
    auto first = SingleInstance::claim(home.path(), "");
    ASSERT_EQ(first.error, "");
    ASSERT_TRUE(first.instance);

    // Sent before the holder listens: they wait in the socket, in order.
    const std::vector<std::string> sent{"corvana:///post?Hello%20there", "", "corvana:///post?%E2%98%95"};
    for (const auto& message : sent) {
        auto later = SingleInstance::claim(home.path(), message);
        EXPECT_FALSE(later.instance) << message;
        EXPECT_EQ(later.error, "") << message;
    }
    EXPECT_EQ(receive(*first.instance, sent.size()), sent);
    // The socket is the owner's alone.
    const auto socket = std::filesystem::status(home.path() + "/" + SingleInstance::kSocketFileName);
    EXPECT_EQ(socket.type(), std::filesystem::file_type::socket);
    EXPECT_EQ(socket.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Ended (or crashed: the lock goes with the process), the folder is free for the next start,
    // which takes hand-overs of its own.
    first.instance.reset();
    auto next = SingleInstance::claim(home.path(), "");
    ASSERT_EQ(next.error, "");
    ASSERT_TRUE(next.instance);
    EXPECT_FALSE(SingleInstance::claim(home.path(), "again").instance);
    EXPECT_EQ(receive(*next.instance, 1), std::vector<std::string>{"again"});
}

TEST(SingleInstance, AMessageLargerThanTheSocketHoldsArrivesWholeAndAnOversizedOneCut) {
    corvana::testing::TempHome home;
    auto holder = SingleInstance::claim(home.path(), "");
    ASSERT_TRUE(holder.instance);
    const std::string large(SingleInstance::kMaxMessageBytes, 'a');
    const std::string oversized(SingleInstance::kMaxMessageBytes + 5000, 'b');
    std::vector<std::string> errors(2, "unset");
    // The sender waits for the holder to read, as a second process would.
    std::thread sender([&] {
        errors[0] = SingleInstance::claim(home.path(), large).error;
        errors[1] = SingleInstance::claim(home.path(), oversized).error;
    });
    const auto got = receive(*holder.instance, 2);
    sender.join();
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], large);
    EXPECT_EQ(got[1], oversized.substr(0, SingleInstance::kMaxMessageBytes));
}

TEST(SingleInstance, AHomeFolderTooDeepForASocketAddressStillHandsOver) {
    corvana::testing::TempHome base;
    // Longer than a socket address holds (108 bytes).
    std::string deep = base.path();
    while (deep.size() < 200) deep += "/a-folder-of-some-length";
    std::filesystem::create_directories(deep);
    auto holder = SingleInstance::claim(deep, "");
    ASSERT_EQ(holder.error, "");
    ASSERT_TRUE(holder.instance);
    EXPECT_TRUE(std::filesystem::exists(deep + "/" + SingleInstance::kSocketFileName));
    auto later = SingleInstance::claim(deep, "corvana:///post?deep");
    EXPECT_EQ(later.error, "");
    EXPECT_FALSE(later.instance);
    EXPECT_EQ(receive(*holder.instance, 1), std::vector<std::string>{"corvana:///post?deep"});
}

TEST(SingleInstance, AHomeFolderThatCannotBeOpenedIsAnError) {
    corvana::testing::TempHome base;
    auto claim = SingleInstance::claim(base.path() + "/missing", "");
    EXPECT_FALSE(claim.instance);
    EXPECT_NE(claim.error.find("missing"), std::string::npos) << claim.error;
}

}  // namespace
