/*
 * Feeds user lists to QMBRTwitterUserXMLReader and checks the users and paging cursors it holds
 * afterwards. The reader keeps its results between calls, and each parseXMLData replaces those of
 * the call before. The cases cover nested elements, a document that breaks off, invalid bytes and
 * empty input.
 */
#include "net/QMBRTwitterUserXMLReader.h"

#include <gtest/gtest.h>

#include "model/QMBRUser.h"
#include "tests/net/ReaderTestSupport.h"

using readertest::fixture;

namespace {

class UserXMLReader : public readertest::ReaderTest {};

TEST_F(UserXMLReader, UsersAndCursorsOfAList) {
    QMBRTwitterUserXMLReader reader;
    reader.parseXMLData(fixture("users.xml"));
    ASSERT_EQ(reader.users().size(), 2u);  // the user inside "connections" is not one of them
    // Cursors are compared as text, so the minus sign and the digits must come through unchanged.
    EXPECT_EQ(reader.nextCursor(), "1374004777531007833");
    EXPECT_EQ(reader.previousCursor(), "-1374004777531007833");

    const QMBRUser& doug = *reader.users()[0];
    EXPECT_EQ(doug.user_id(), "1401881");  // not the id of the nested status
    EXPECT_EQ(doug.name(), "Doug & Co");
    EXPECT_EQ(doug.screen_name(), "dougw");
    EXPECT_EQ(doug.location(), "San Francisco, CA");
    EXPECT_EQ(doug.url(), "http://example.com/doug");
    EXPECT_EQ(doug.profile_image_url(), "http://a1.twimg.com/profile_images/1/dougw_bigger.jpg");
    EXPECT_EQ(doug.banner_url(), "https://pbs.twimg.com/profile_banners/1401881/1/mobile");
    EXPECT_EQ(doug.followers_count(), 12345);
    EXPECT_EQ(doug.friends_count(), 500);
    EXPECT_EQ(doug.favourites_count(), 88);
    EXPECT_EQ(doug.statuses_count(), 3000);
    EXPECT_EQ(doug.created_at(), "Sun Mar 18 06:42:26 +0000 2007");
    EXPECT_TRUE(doug.verified());
    EXPECT_FALSE(doug.protected_());
    // Fields after the nested status still belong to the user.
    EXPECT_TRUE(doug.following());

    const QMBRUser& second = *reader.users()[1];
    EXPECT_EQ(second.banner_url(), "");
    EXPECT_TRUE(second.protected_());
    // A negative count is not raised to zero.
    EXPECT_EQ(second.followers_count(), -3);
}

TEST_F(UserXMLReader, BrokenXmlKeepsTheUsersCompletedBeforeTheBreak) {
    const std::string xml = fixture("users.xml");
    QMBRTwitterUserXMLReader reader;
    // The cut falls inside the second user, before its closing tag, so that user is dropped whole.
    // Were the marker absent, find would return npos, substr would keep the full text and the
    // count below would be 2.
    reader.parseXMLData(xml.substr(0, xml.find("<screen_name>second")));
    ASSERT_EQ(reader.users().size(), 1u);
    EXPECT_EQ(reader.users()[0]->screen_name(), "dougw");
    EXPECT_EQ(reader.nextCursor(), "");

    // A later call starts afresh; bytes that are not UTF-8 are replaced.
    reader.parseXMLData("<users><user><name>Caf\xC3</name></user><next_cursor>5</next_cursor></users>");
    // The byte C3 starts a two-byte UTF-8 sequence, but a tag follows it. Only that byte becomes
    // U+FFFD, and the closing tag after it must still be recognised.
    ASSERT_EQ(reader.users().size(), 1u);
    EXPECT_EQ(reader.users()[0]->name(), "Caf\uFFFD");
    EXPECT_EQ(reader.nextCursor(), "5");
    // Empty input also clears the users left by the previous call.
    reader.parseXMLData("");
    EXPECT_TRUE(reader.users().empty());
}

}  // namespace
