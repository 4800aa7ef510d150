/*
 * Exercises the configuration lookup inside a temporary home, where each test writes the config
 * file, reloads it and then queries by key. An environment variable wins over the file, and the
 * caller's fallback comes last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kit/foundation/Deployment.h"
#include "tests/support/TempHome.h"

namespace dep = kit::deployment;

TEST(Deployment, EnvironmentBeatsFileWhichBeatsTheDefault) {
    corvana::testing::TempHome home;
    dep::reload();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // reload reads it. Spaces around the key and value are trimmed.
    std::ofstream(dep::configPath()) << "# hosts\n twitter.apiHost = 127.0.0.1:8080 \nbroken line\n"
                                        "twitter.consumerKey=from-file\n";
    dep::reload();
    EXPECT_EQ(dep::value("twitter.apiHost", "api.twitter.com"), "127.0.0.1:8080");
    EXPECT_EQ(dep::value("twitter.uploadHost", "upload.twitter.com"), "upload.twitter.com");
    EXPECT_FALSE(dep::has("broken line"));

    // The variable name is the key in capitals with the dot as an underscore. No reload follows,
    // so lookups must notice the environment changing.
    setenv("CORVANA_TWITTER_CONSUMERKEY", "from-env", 1);
    EXPECT_EQ(dep::value("twitter.consumerKey"), "from-env");
    unsetenv("CORVANA_TWITTER_CONSUMERKEY");
    EXPECT_EQ(dep::value("twitter.consumerKey"), "from-file");

    // An override counts as present and hides both the file's "from-file" and the fallback "x".
    dep::setOverride("twitter.consumerKey", "");
    EXPECT_TRUE(dep::has("twitter.consumerKey"));
    EXPECT_EQ(dep::value("twitter.consumerKey", "x"), "");
    dep::clearOverrides();
    dep::reload();
}

// Case is ignored in the file's keys, in queries and in override names alike.
TEST(Deployment, KeysAreMatchedWithoutRegardToCase) {
    corvana::testing::TempHome home;
    std::ofstream(dep::configPath()) << "TWITTER.consumerkey = file-key\nTwitter.ApiBase=http://127.0.0.1:9\n";
    dep::reload();
    EXPECT_EQ(dep::value("twitter.consumerKey"), "file-key");
    EXPECT_EQ(dep::value("twitter.apiBase"), "http://127.0.0.1:9");
    EXPECT_TRUE(dep::has("TWITTER.APIBASE"));
    dep::setOverride("Twitter.ConsumerKey", "override");
    EXPECT_EQ(dep::value("twitter.consumerKey"), "override");
}
