// The list client against the sandbox (its JSON replies, its faults) and against canned replies for
// the forms the sandbox does not serve (XML, an HTML page).
#include <gtest/gtest.h>

#include "kit/system/DeviceInfo.h"
#include "model/QMBRUser.h"
#include "net/QMBRTwitterListXMLReader.h"
#include "tests/net/NetTestSupport.h"
#include "tests/people/ListTestSupport.h"
#include "tools/sandbox/Faults.h"

using namespace peopletest;

namespace {

class ListClientSandbox : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Avatar addresses depend on the screen size, and the "_bigger." check below needs a wide
        // one. DeviceInfo::current() is shared, so TearDown resets it before the base fixture is
        // torn down.
        kit::DeviceInfo::current().setScreenSize(1024, 768);
    }
    void TearDown() override {
        kit::DeviceInfo::current().reset();
        SandboxTest::TearDown();
    }
    // Runs one operation to its callback; the client must be back in the pool afterwards.
    RecordingListDelegate::Call run(const std::function<void(QMBRTwitterListClient&)>& op) {
        // The delegate is held here for the whole run, so its recorded calls can still be read
        // once the operation has ended.
        auto d = std::make_shared<RecordingListDelegate>();
        op(*borrowList(d));
        EXPECT_TRUE(waitForIdle(QMBRTwitterListClient::kPoolType));
        // Each operation must report exactly once, whether it succeeds or fails. This is EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value; without
        // a call, the empty Call below lets the caller's own checks fail instead of reading back()
        // of an empty vector.
        EXPECT_EQ(d->calls.size(), 1u);
        return d->calls.empty() ? RecordingListDelegate::Call{} : d->calls.back();
    }
    // First means lowest id, which is also the order in which the page test expects the lists to
    // arrive. Empty if alice owns none.
    std::string slugOfAlicesFirstList() {
        auto rows = server().store().rows("SELECT slug FROM lists WHERE owner = ? ORDER BY id LIMIT 1", {alice});
        return rows.empty() ? "" : rows[0][0];
    }
};

TEST_F(ListClientSandbox, OwnershipsPageBecomesRecordsWithOwnerAndCursors) {
    // Cursor "-1" asks for the first page, and a next cursor of "0" says nothing follows. That is
    // why the number of records can be compared with the count of all of alice's lists.
    auto call = run([](auto& c) { c.getListsWithScreenName("alice", "-1"); });
    ASSERT_TRUE(call.succeeded);
    EXPECT_EQ(call.returnText, "");
    EXPECT_EQ(call.nextCursor, "0");
    ASSERT_EQ(int64_t(call.lists.size()), scalar("SELECT COUNT(*) FROM lists WHERE owner = ?", {alice}));
    ASSERT_FALSE(call.lists.empty());
    const auto& l = *call.lists[0];
    EXPECT_EQ(l.slug(), slugOfAlicesFirstList());
    // In this JSON form both names agree. The XML form differs: there list_name comes from
    // full_name, as XmlPageIsReadIncludingFieldsAfterTheOwner shows.
    EXPECT_EQ(l.name(), l.list_name());
    EXPECT_FALSE(l.list_id().empty());
    EXPECT_EQ(l.screen_name(), "alice");
    EXPECT_EQ(l.user()->screen_name(), "alice");
    EXPECT_EQ(l.user()->user_id(), std::to_string(alice));
    EXPECT_EQ(l.member_count(), scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ?", {std::stoll(l.list_id())}));
    // A wide display asks for the larger avatar.
    EXPECT_NE(l.profile_image_url().find("_bigger."), std::string::npos) << l.profile_image_url();
    // The JSON form gives the record its owner's avatar as well, whereas the XML form leaves the
    // record's own address empty.
    EXPECT_EQ(l.profile_image_url(), l.user()->profile_image_url());
}

TEST_F(ListClientSandbox, SubscribeShowAndUnsubscribeFollowTheServersState) {
    // A list of someone else that alice does not subscribe to yet.
    auto rows = server().store().rows(
        "SELECT l.slug, u.screen_name FROM lists l JOIN users u ON u.id = l.owner WHERE l.owner != ? AND l.id NOT IN "
        "(SELECT list_id FROM list_subscribers WHERE user_id = ?) ORDER BY l.id LIMIT 1",
        {alice, alice});
    // The seeded data must contain such a list; stopping here keeps rows[0] below from being read
    // out of an empty result.
    ASSERT_EQ(rows.size(), 1u);
    const std::string slug = rows[0][0], owner = rows[0][1];
    const std::string me = std::to_string(alice);

    EXPECT_EQ(run([&](auto& c) { c.listInfo(owner, slug, me); }).returnText, "NOTSUB");
    auto sub = run([&](auto& c) { c.subscribeToList(owner, slug); });
    EXPECT_TRUE(sub.succeeded);
    EXPECT_EQ(sub.returnText, "SUB");
    EXPECT_EQ(run([&](auto& c) { c.listInfo(owner, slug, me); }).returnText, "SUB");
    // Unsubscribing reports "SUB" just as subscribing does, so this text does not tell the new
    // state. Only the listInfo call that follows shows that the subscription is gone.
    EXPECT_EQ(run([&](auto& c) { c.unsubscribeToList(owner, slug); }).returnText, "SUB");
    EXPECT_EQ(run([&](auto& c) { c.listInfo(owner, slug, me); }).returnText, "NOTSUB");
}

// The service's 404 says there is no such list: a failure, not a list one is not subscribed to.
TEST_F(ListClientSandbox, UnknownListIsAFailure) {
    auto call = run([&](auto& c) { c.listInfo("alice", "no-such-list", std::to_string(alice)); });
    EXPECT_FALSE(call.succeeded);
    EXPECT_EQ(call.returnText, "");
    EXPECT_TRUE(call.lists.empty());
}

TEST_F(ListClientSandbox, RefusalsAndRateLimitsAreFailures) {
    for (int32_t status : {401, 429}) {
        SCOPED_TRACE(status);
        // The fault applies once, so the first request of each round is refused and the second,
        // after the same call, goes through. The reset time is set for 429 alone.
        sandbox::Fault f;
        f.path = "/1.1/lists/ownerships.json";
        f.status = status;
        if (status == 429) f.rateLimitReset = 60;
        f.times = 1;
        server().faults().add(f);
        auto call = run([](auto& c) { c.getListsWithScreenName("alice", "-1"); });
        EXPECT_FALSE(call.succeeded);
        EXPECT_TRUE(call.lists.empty());
        // The client is idle again and serves the next request.
        EXPECT_TRUE(run([](auto& c) { c.getListsWithScreenName("alice", "-1"); }).succeeded);
    }
}

TEST_F(ListClientSandbox, MembersAreAddedByNameOrIdAndRemovedByListId) {
    auto list = server().store().rows("SELECT id, slug FROM lists WHERE owner = ? ORDER BY id LIMIT 1", {alice});
    ASSERT_EQ(list.size(), 1u);
    const int64_t listId = std::stoll(list[0][0]);
    const std::string slug = list[0][1];
    // Two users who are not yet members: the first is added by name, the second by id. Removing
    // only the second later shows that the first stays untouched.
    auto target = server().store().rows(
        "SELECT id, screen_name FROM users WHERE id != ? AND id NOT IN (SELECT user_id FROM list_members WHERE list_id = ?) "
        "ORDER BY id LIMIT 2",
        {alice, listId});
    ASSERT_EQ(target.size(), 2u);
    // Reads the store, not the reply, because adding and removing both report "DONT HIDE" and the
    // text cannot tell them apart.
    auto isMember = [&](const std::string& id) {
        return scalar("SELECT COUNT(*) FROM list_members WHERE list_id = ? AND user_id = ?", {listId, std::stoll(id)});
    };

    auto byName = run([&](auto& c) { c.subscribeUserToListScreen_nameUserName(slug, "alice", target[0][1]); });
    EXPECT_TRUE(byName.succeeded);
    EXPECT_EQ(byName.returnText, "DONT HIDE");
    // A membership change hands over no records and reports both cursors as "0", so a delegate
    // cannot take the empty list for a failure; succeeded decides that.
    EXPECT_TRUE(byName.lists.empty());
    EXPECT_EQ(byName.nextCursor, "0");
    EXPECT_EQ(byName.previousCursor, "0");
    EXPECT_EQ(isMember(target[0][0]), 1);

    EXPECT_EQ(run([&](auto& c) { c.subscribeUserToListScreen_nameUserid(slug, "alice", target[1][0]); }).returnText,
              "DONT HIDE");
    EXPECT_EQ(isMember(target[1][0]), 1);

    // Removal takes the list's numeric id where adding takes its slug. The first argument is sent
    // as list_id, so the two are not interchangeable.
    EXPECT_EQ(run([&](auto& c) { c.unsubscribeUserToList(list[0][0], "alice", target[1][0]); }).returnText, "DONT HIDE");
    EXPECT_EQ(isMember(target[1][0]), 0);
    EXPECT_EQ(isMember(target[0][0]), 1);
}

TEST_F(ListClientSandbox, CreatedListKeepsReservedCharactersAndDeleteRemovesIt) {
    auto created = run([](auto& c) {
        // Each reserved character would damage a form body if sent raw: & would start a new field,
        // + would be read as a space, and % would begin an escape. The stored description must
        // come back unchanged. The flag true makes the list private.
        c.createListWithNameAndTypeAndDescription("Q&A lab", "alice", true, "a&b=c+d 100%");
    });
    EXPECT_EQ(created.returnText, "SUB");
    auto rows = server().store().rows("SELECT slug, description, mode FROM lists WHERE owner = ? AND name = ?",
                                      {alice, std::string("Q&A lab")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "a&b=c+d 100%");
    EXPECT_EQ(rows[0][2], "private");

    // Deletion goes by slug, despite the method's name, so the slug is read back from the store
    // and not guessed from "Q&A lab".
    auto deleted = run([&](auto& c) { c.deleteListWithNameAndType(rows[0][0], "alice"); });
    EXPECT_EQ(deleted.returnText, "DONT HIDE");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM lists WHERE owner = ? AND name = ?", {alice, std::string("Q&A lab")}), 0);
}

// ---- Canned replies ----

using namespace corvana::testing;

class ListClientCanned : public SignedInNetTest {
protected:
    // Same contract as the sandbox fixture's run, one callback and then an idle client, but
    // against the canned routes. The delegate is set before op starts the request, so the callback
    // has a receiver.
    RecordingListDelegate::Call run(const std::function<void(QMBRTwitterListClient&)>& op) {
        auto d = std::make_shared<RecordingListDelegate>();
        auto c = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterListClient>();
        c->setDelegate(d);
        op(*c);
        EXPECT_TRUE(waitForIdle(QMBRTwitterListClient::kPoolType));
        EXPECT_EQ(d->calls.size(), 1u);
        return d->calls.empty() ? RecordingListDelegate::Call{} : d->calls.back();
    }
};

TEST_F(ListClientCanned, RequestsEncodeNamesAndSlugsButNotCursorsOrIds) {
    struct Case {
        std::function<void(QMBRTwitterListClient&)> op;
        std::string method, path, query, body;
    };
    // Query and body are compared as whole strings, so the order of parameters counts too. A space
    // becomes %20, not +, as in "a b&c" giving a%20b%26c. A name of blanks is sent as it is, while
    // an empty description is left out altogether. Creating a list and removing a member do not
    // send the owner's name.
    const std::vector<Case> cases = {
        {[](auto& c) { c.getListsWithScreenName("a b&c", "-1"); }, "GET", "/1.1/lists/ownerships.json",
         "screen_name=a%20b%26c&cursor=-1", ""},
        {[](auto& c) { c.getListsSubscribedWithScreenName("me", "123"); }, "GET", "/1.1/lists/subscriptions.json",
         "screen_name=me&cursor=123", ""},
        {[](auto& c) { c.getListMentionsWithScreenName("me", "-1"); }, "GET", "/1.1/lists/memberships.json",
         "screen_name=me&cursor=-1", ""},
        {[](auto& c) { c.listInfo("o&o", "s/l", "42"); }, "GET", "/1.1/lists/show.json",
         "slug=s%2Fl&owner_screen_name=o%26o&user_id=42", ""},
        {[](auto& c) { c.subscribeToList("team", "news"); }, "POST", "/1.1/lists/subscribers/create.json", "",
         "slug=news&owner_screen_name=team"},
        {[](auto& c) { c.unsubscribeToList("team", "news"); }, "POST", "/1.1/lists/subscribers/destroy.json", "",
         "slug=news&owner_screen_name=team"},
        {[](auto& c) { c.createListWithNameAndType("  ", "me", false); }, "POST", "/1.1/lists/create.json", "",
         "name=%20%20&mode=public"},
        {[](auto& c) { c.createListWithNameAndTypeAndDescription("n", "me", false, ""); }, "POST",
         "/1.1/lists/create.json", "", "name=n&mode=public"},
        {[](auto& c) { c.createListWithNameAndTypeAndDescription("n", "me", true, "x"); }, "POST",
         "/1.1/lists/create.json", "", "name=n&mode=private&description=x"},
        {[](auto& c) { c.deleteListWithNameAndType("news", "team"); }, "POST", "/1.1/lists/destroy.json", "",
         "slug=news&owner_screen_name=team"},
        {[](auto& c) { c.subscribeUserToListScreen_nameUserName("news", "team", "bob"); }, "POST",
         "/1.1/lists/members/create.json", "", "slug=news&owner_screen_name=team&screen_name=bob"},
        {[](auto& c) { c.subscribeUserToListScreen_nameUserid("news", "team", "77"); }, "POST",
         "/1.1/lists/members/create.json", "", "slug=news&owner_screen_name=team&user_id=77"},
        {[](auto& c) { c.unsubscribeUserToList("555", "team", "77"); }, "POST", "/1.1/lists/members/destroy.json", "",
         "list_id=555&user_id=77"},
    };
    // An empty object is enough for each of these operations to succeed, page reads and listInfo
    // included, so one reply serves the whole table. Some cases share a path, which is then simply
    // registered again.
    for (const auto& c : cases) server.route(c.method, c.path, Reply::json("{}"), true);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path + " " + cases[i].body);
        EXPECT_TRUE(run(cases[i].op).succeeded);
        auto reqs = server.requests();
        // The server's record grows across the loop, so after case i it must hold i + 1 requests.
        // This proves that each operation sends exactly one, and it guards the reqs[i] accesses
        // below.
        ASSERT_EQ(reqs.size(), i + 1);
        EXPECT_EQ(reqs[i].method, cases[i].method);
        EXPECT_EQ(reqs[i].path, cases[i].path);
        EXPECT_EQ(reqs[i].query, cases[i].query);
        EXPECT_EQ(reqs[i].body, cases[i].body);
    }
}

TEST_F(ListClientCanned, XmlPageIsReadIncludingFieldsAfterTheOwner) {
    // The wide screen turns the owner's x_normal.png into x_bigger.png. It is reset right after
    // the run, ahead of the first ASSERT, since a failing ASSERT leaves the test at once and would
    // otherwise leave the size set for later tests.
    kit::DeviceInfo::current().setScreenSize(1024, 768);
    // The tags id and name occur both in the list and in its user, so the reader has to know which
    // element it is in: 9 belongs to the list, 5 to the owner. member_count and description come
    // after the closing user tag and must go to the list again.
    server.route("GET", "/1.1/lists/ownerships.json",
                 Reply::text(200,
                             "<?xml version=\"1.0\"?><lists_list><lists>"
                             "<list><id>9</id><name>News</name><full_name>@team/news</full_name><slug>news</slug>"
                             "<mode>private</mode><subscriber_count>3</subscriber_count>"
                             "<user><id>5</id><name>Team</name><screen_name>team</screen_name>"
                             "<profile_image_url>http://a/x_normal.png</profile_image_url></user>"
                             "<member_count>12</member_count><description>after the owner</description></list>"
                             "<list><id>10</id><name>Other</name><slug>other</slug></list>"
                             "</lists><next_cursor>77</next_cursor><previous_cursor>0</previous_cursor></lists_list>",
                             "application/xml; charset=utf-8"));
    auto call = run([](auto& c) { c.getListsWithScreenName("team", "-1"); });
    kit::DeviceInfo::current().reset();
    ASSERT_TRUE(call.succeeded);
    EXPECT_EQ(call.returnText, "");
    EXPECT_EQ(call.nextCursor, "77");
    EXPECT_EQ(call.previousCursor, "0");
    ASSERT_EQ(call.lists.size(), 2u);
    const auto& l = *call.lists[0];
    EXPECT_EQ(l.list_id(), "9");
    EXPECT_EQ(l.name(), "News");
    EXPECT_EQ(l.list_name(), "@team/news");
    EXPECT_EQ(l.mode(), "private");
    EXPECT_EQ(l.subscriber_count(), 3);
    EXPECT_EQ(l.member_count(), 12);
    // The description is optional; "-" turns a missing one into an ordinary mismatch.
    EXPECT_EQ(l.description().value_or("-"), "after the owner");
    EXPECT_EQ(l.screen_name(), "team");
    EXPECT_EQ(l.user()->user_id(), "5");
    EXPECT_EQ(l.user()->name(), "Team");
    EXPECT_EQ(l.user()->profile_image_url(), "http://a/x_bigger.png");
    // The XML form leaves the record's own avatar to the owner.
    EXPECT_EQ(l.profile_image_url(), "");
    // The second list has no user element and is still delivered as a record.
    EXPECT_EQ(call.lists[1]->slug(), "other");
}

TEST_F(ListClientCanned, RepliesByStatusAndKind) {
    struct Case {
        std::string name;
        Reply reply;
        std::function<void(QMBRTwitterListClient&)> op;
        bool succeeded;
        std::string returnText;
    };
    // Three cases answer 404, but only the subscriber check takes it as a successful "NOTSUB"; for
    // listInfo and a page it is a failure. Nor does status 200 settle everything: an HTML body
    // fails a page read, while a deletion succeeds with an XML body.
    const std::vector<Case> cases = {
        // Only the list's own flag counts, not the same words inside its description.
        {"show, description quotes the flag",
         Reply::json(R"({"description":"\"FOLLOWING\":TRUE","following":false,"user":{"following":true}})"),
         [](auto& c) { c.listInfo("t", "s", "1"); }, true, "NOTSUB"},
        {"show, subscribed", Reply::json(R"({"following":true})"), [](auto& c) { c.listInfo("t", "s", "1"); }, true,
         "SUB"},
        {"show, 404: no such list", Reply::json(R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})", 404),
         [](auto& c) { c.listInfo("t", "s", "1"); }, false, ""},
        {"a page, 404", Reply::json(R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})", 404),
         [](auto& c) { c.getListsWithScreenName("t", "-1"); }, false, ""},
        {"subscriber check, 404: not subscribed",
         Reply::json(R"({"errors":[{"code":109,"message":"The specified user is not a subscriber of this list."}]})", 404),
         [](auto& c) { c.getSubscribedToListWithScreenName("t", "s", "1"); }, true, "NOTSUB"},
        {"page, an HTML body", Reply::text(200, "<html><body>lists</body></html>", "text/html"),
         [](auto& c) { c.getListsWithScreenName("t", "-1"); }, false, ""},
        {"delete, 500", Reply::json("{}", 500), [](auto& c) { c.deleteListWithNameAndType("s", "t"); }, false, ""},
        {"delete, XML", Reply::text(200, "<list/>", "text/xml"), [](auto& c) { c.deleteListWithNameAndType("s", "t"); },
         true, "DONT HIDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The operation chooses the path, so all four routes get the case's reply. Registering a
        // route again has to replace the previous case's reply, or the later listInfo cases would
        // see the first one.
        server.route("GET", "/1.1/lists/show.json", c.reply, true);
        server.route("GET", "/1.1/lists/ownerships.json", c.reply, true);
        server.route("POST", "/1.1/lists/destroy.json", c.reply, true);
        server.route("GET", "/1.1/lists/subscribers/show.json", c.reply, true);
        auto call = run(c.op);
        EXPECT_EQ(call.succeeded, c.succeeded);
        EXPECT_EQ(call.returnText, c.returnText);
    }
}

TEST_F(ListClientCanned, ArrayOfListsAndEmptyPage) {
    // A bare array, with no object around it to carry cursors. The owner's id comes as the number
    // 7 and must still be read as the string "7".
    server.route("GET", "/1.1/lists/memberships.json",
                 Reply::json(R"([{"id_str":"1","name":"A","slug":"a","user":{"screen_name":"x","id":7,
                     "profile_image_url_https":null}}])"),
                 true);
    auto call = run([](auto& c) { c.getListMentionsWithScreenName("x", "-1"); });
    ASSERT_EQ(call.lists.size(), 1u);
    EXPECT_EQ(call.lists[0]->user()->user_id(), "7");
    // A null avatar leaves both addresses empty, so the row hides its avatar.
    EXPECT_EQ(call.lists[0]->profile_image_url(), "");
    // No cursor in the reply leaves this empty, which differs from the "0" that a reply sends to
    // mark the last page, as in the second half.
    EXPECT_EQ(call.nextCursor, "");

    server.route("GET", "/1.1/lists/memberships.json",
                 Reply::json(R"({"lists":[],"next_cursor_str":"0","previous_cursor_str":"0"})"), true);
    call = run([](auto& c) { c.getListMentionsWithScreenName("x", "-1"); });
    // An empty page is a success. Failed reads deliver no lists either, so succeeded is what
    // separates the two.
    EXPECT_TRUE(call.succeeded);
    EXPECT_TRUE(call.lists.empty());
    EXPECT_EQ(call.nextCursor, "0");
    EXPECT_EQ(call.returnText, "");
}

TEST_F(ListClientCanned, TransferFailureReachesTheDelegateAndFreesTheClient) {
    // The lambda is called on the spot, because dropAfterBytes is set on a finished Reply. The
    // connection is cut, so the client has to report a failed transfer and not a bad status.
    server.route("GET", "/1.1/lists/ownerships.json", [] {
        Reply r = Reply::json("{}");
        r.dropAfterBytes = 0;
        return r;
    }(), true);
    auto call = run([](auto& c) { c.getListsWithScreenName("t", "-1"); });
    EXPECT_FALSE(call.succeeded);
    // This counts the idle clients of the whole pool, not just of the list type, so it also relies
    // on the test starting with no other idle client there.
    EXPECT_EQ(QMBRHttpClientPool::sharedInstance().idleClientCount(), 1u);
}

}  // namespace
