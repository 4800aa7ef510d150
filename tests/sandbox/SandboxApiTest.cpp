/*
 * Runs the sandbox server in-process and checks it over HTTP as a client would meet it:
 * signatures, timelines, seeded data, sign-in, errors, uploads, pictures, scripted faults, rate
 * limits and side services. Nearly all tests start a SandboxFixture of their own, so stored data,
 * rate-limit counts and the clock begin afresh. The fixture's get, post and authorization calls
 * sign requests, while its plain client sends exactly what the test writes. Some tests also reach
 * into the server's store to plant rows or to learn what the answer should be.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <nlohmann/json.hpp>

#include "net/QMBRSchedulerXMLReader.h"
#include "tests/sandbox/SandboxTestSupport.h"
#include "tools/sandbox/Faults.h"
#include "tools/sandbox/Seed.h"

namespace {

using corvana::testing::SandboxFixture;
using nlohmann::json;
using sandbox::oauth::Params;

// Returns the code of the first error, or 0 when the body is not JSON or has no errors, so a wrong
// kind of reply fails a comparison and does not throw. The result must hold a response, because it
// is dereferenced unchecked.
int errorCode(const httplib::Result& r) {
    auto doc = json::parse(r->body, nullptr, false);
    if (doc.is_discarded() || !doc.contains("errors")) return 0;
    return doc["errors"][0].value("code", 0);
}

// Keeps the order of the reply, which the paging tests depend on. A body that is not JSON throws
// here, unlike in errorCode.
std::vector<std::string> idsOf(const std::string& body) {
    std::vector<std::string> out;
    for (const auto& t : json::parse(body)) out.push_back(t["id_str"]);
    return out;
}

// The same request is sent with its signature in different places and then with faulty ones. In
// the refusals the URL stays the same and the header varies, so the header alone accounts for the
// answer.
TEST(SandboxSignatures, HeaderQueryAndFormSignaturesAndTheirRefusals) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const std::string home = "/1.1/statuses/home_timeline.json";
    const Params page = {{"count", "3"}, {"tweet_mode", "extended"}};
    auto client = f.client();
    auto withHeader = [&](const std::string& header) {
        return client->Get((home + "?" + SandboxFixture::query(page)).c_str(), {{"Authorization", header}});
    };

    auto good = withHeader(f.authorization("GET", home, page));
    // A result is false when no HTTP reply came at all; reading the status without this check
    // would dereference nothing.
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(idsOf(good->body).size(), 3u);
    EXPECT_EQ(good->get_header_value("x-rate-limit-limit"), "180");
    // 180 less this one request: the window belongs to a server just started.
    EXPECT_EQ(good->get_header_value("x-rate-limit-remaining"), "179");

    // The protocol parameters in the query instead of the header.
    Params inQuery = page;
    // Moves the pieces of a valid header into the URL, and the request below carries no
    // Authorization header. The signature still holds because it covers the same parameters
    // wherever they travel.
    for (auto& p : sandbox::oauth::parseAuthorization(f.authorization("GET", home, page))) inQuery.push_back(p);
    auto queryForm = client->Get((home + "?" + SandboxFixture::query(inQuery)).c_str());
    EXPECT_EQ(queryForm->status, 200);

    // A form body is signed; a multipart body is not.
    const Params status = {{"status", "Signed form body & more"}};
    EXPECT_EQ(f.post("/1.1/statuses/update.json", status)->status, 200);
    // The header is made with no parameters at all, although the body has a status and a file, and
    // it must still verify.
    auto multipart = client->Post("/1.1/statuses/update_with_media.json",
                                  {{"Authorization", f.authorization("POST", "/1.1/statuses/update_with_media.json")}},
                                  httplib::MultipartFormDataItems{{"status", "with a photo", "", ""},
                                                                  {"media[]", "\x89PNG fake", "p.png", "image/png"}});
    EXPECT_EQ(multipart->status, 200) << multipart->body;

    struct Refusal {
        const char* name;
        std::string header;
        int status, code;
    };
    // The trailing arguments of authorization are the token secret, the time and the token key,
    // and each row spoils one of them or the signed parameters. Altered content gives 32, an
    // unknown token 89, a time 360 seconds off either way 135, and an absent header 215 with
    // status 400.
    const std::vector<Refusal> refusals = {
        {"wrong token secret", f.authorization("GET", home, page, "wrong", f.now(), f.token.key), 401, 32},
        {"other parameters signed", f.authorization("GET", home, {{"count", "4"}}), 401, 32},
        {"unknown token", f.authorization("GET", home, page, f.token.secret, f.now(), "1001-unknown"), 401, 89},
        {"six minutes old", f.authorization("GET", home, page, f.token.secret, f.now() - 360, f.token.key), 401, 135},
        {"six minutes ahead", f.authorization("GET", home, page, f.token.secret, f.now() + 360, f.token.key), 401, 135},
        {"no credentials", "", 400, 215},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        auto reply = withHeader(r.header);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, r.status);
        EXPECT_EQ(errorCode(reply), r.code);
    }
    // Four minutes off is still inside the window.
    EXPECT_EQ(withHeader(f.authorization("GET", home, page, f.token.secret, f.now() - 240, f.token.key))->status, 200);

    // The log names method, path and status, never a token, secret or signature.
    const std::string log = f.log();
    EXPECT_NE(log.find("GET /1.1/statuses/home_timeline.json 200"), std::string::npos);
    EXPECT_EQ(log.find(f.token.key), std::string::npos);
    EXPECT_EQ(log.find(f.token.secret), std::string::npos);
    EXPECT_EQ(log.find("oauth_"), std::string::npos);
}

// The first 200 ids serve as the reference, and each later page is compared with a slice of them.
TEST(SandboxTimelines, SinceAndMaxIdPageWithoutGapsOrOverlap) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    const std::string home = "/1.1/statuses/home_timeline.json";
    auto first = idsOf(f.get(home, {{"count", "200"}})->body);
    ASSERT_EQ(first.size(), 200u);
    // The ids are strings, so they are compared as numbers: as text, "9" would sort above "10".
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](auto& a, auto& b) { return std::stoll(a) > std::stoll(b); }));

    // max_id includes its own tweet; the next page starts right after the last one seen.
    auto older = idsOf(f.get(home, {{"count", "50"}, {"max_id", first[99]}})->body);
    // max_id is first[99], so the 50 results are first[99] to first[148]. A client that already
    // holds the last tweet has to drop the repeated one.
    ASSERT_EQ(older.size(), 50u);
    EXPECT_TRUE(std::equal(older.begin(), older.end(), first.begin() + 99));

    // since_id excludes its own tweet and still gives the newest first.
    auto newer = idsOf(f.get(home, {{"count", "20"}, {"since_id", first[10]}})->body);
    // Ten tweets are newer than first[10], so ten come back although 20 were asked for.
    EXPECT_EQ(newer, std::vector<std::string>(first.begin(), first.begin() + 10));

    // A gap: both bounds.
    auto gap = idsOf(f.get(home, {{"since_id", first[30]}, {"max_id", first[20]}, {"count", "100"}})->body);
    // The newer bound is included and the older one is not: first[20] to first[29], ten tweets.
    EXPECT_EQ(gap, std::vector<std::string>(first.begin() + 20, first.begin() + 30));

    // Only what the user follows (and the user's own).
    auto followed = f.server().store().friends(f.token.userId);
    // The user's own tweets appear on Home too, and the friends list does not name the user.
    followed.push_back(f.token.userId);
    for (const auto& t : json::parse(f.get(home, {{"count", "40"}})->body)) {
        EXPECT_NE(std::find(followed.begin(), followed.end(), std::stoll(t["user"]["id_str"].get<std::string>())),
                  followed.end());
    }
}

// Two separate servers are built from the same seed and their tables compared row by row. Sorting
// in the query keeps storage order out of the comparison.
TEST(SandboxData, SameSeedSameData) {
    sandbox::Options options;
    options.seed = 7;
    SandboxFixture a(options), b(options);
    ASSERT_TRUE(a.started && b.started);
    // Creation times are not among the columns, so the test makes no promise about them.
    const std::string sql = "SELECT id, user_id, text, media, quoted_id, retweeted_id FROM tweets ORDER BY id";
    auto rowsA = a.server().store().rows(sql), rowsB = b.server().store().rows(sql);
    EXPECT_EQ(rowsA.size(), 5001u);
    EXPECT_EQ(rowsA, rowsB);
    EXPECT_EQ(a.server().store().rows("SELECT src, dst FROM follows ORDER BY src, dst"),
              b.server().store().rows("SELECT src, dst FROM follows ORDER BY src, dst"));
    // Every kind of tweet the readers must handle is there.
    for (const char* where : {"media LIKE 'photo:4'", "media = 'gif'", "media = 'video'", "quoted_id != 0",
                              "retweeted_id != 0", "reply_to_id != 0", "place != ''", "lat IS NOT NULL",
                              "text LIKE '%#%'", "text LIKE '%https://t.co/L%'"}) {
        // Asks for more than ten of each kind, so that a kind does not hang on one or two lucky
        // rows. The condition is printed on failure to show which kind is short.
        EXPECT_GT(a.server().store().scalar(std::string("SELECT COUNT(*) FROM tweets WHERE ") + where), 10) << where;
    }
}

// Whatever the seed, alice's Home starts with a tweet whose mention, hashtag and likes lead
// somewhere: the mention and hashtag as entities, and the liked-by page listing as many people as
// its count says.
TEST(SandboxData, HomeStartsWithATweetWithAMentionAHashtagAndItsLikers) {
    // Two seeds are tried so that the opening tweet cannot be an accident of one of them.
    for (uint64_t seed : {uint64_t(1), uint64_t(7)}) {
        SCOPED_TRACE(seed);
        sandbox::Options options;
        options.seed = seed;
        SandboxFixture f(options);
        ASSERT_TRUE(f.started);
        const json home = json::parse(f.get("/1.1/statuses/home_timeline.json", {{"count", "1"}})->body);
        ASSERT_EQ(home.size(), 1u);
        const json& t = home[0];
        EXPECT_NE(t["user"]["screen_name"], "alice");
        ASSERT_EQ(t["entities"]["user_mentions"].size(), 1u);
        ASSERT_EQ(t["entities"]["hashtags"].size(), 1u);
        const std::string text = t["text"];
        const std::string mentioned = t["entities"]["user_mentions"][0]["screen_name"];
        // The mention and the hashtag must stand side by side in the text, separated by one space,
        // as well as being listed as entities.
        EXPECT_NE(text.find("@" + mentioned + " #"), std::string::npos) << text;
        EXPECT_EQ(text.find("http"), std::string::npos) << "no links beside the mention and hashtag: " << text;
        // The name has to belong to a stored user, otherwise following the mention would lead
        // nowhere.
        EXPECT_TRUE(f.server().store().userByName(mentioned));
        EXPECT_EQ(t["retweet_count"], 0);

        auto page = f.client()->Get("/i/activity/favorited_popup?id=" + t["id_str"].get<std::string>());
        ASSERT_TRUE(page);
        const std::string users = json::parse(page->body)["htmlUsers"];
        size_t likers = 0;
        // Each match is counted and the search resumes one character further on, so the same match
        // is not found twice. The likers are counted from the HTML because the page is what a
        // reader of the list would see.
        for (size_t at = 0; (at = users.find("data-user-id=", at)) != std::string::npos; ++at) ++likers;
        EXPECT_EQ(likers, t["favorite_count"].get<size_t>());
        EXPECT_GE(likers, 3u);
    }
}

// Walks one sign-in from request token to page to access token, trying a wrong input before the
// right one at the later steps. The order matters, since each step uses what the one before
// returned.
TEST(SandboxAuthorize, PageFormCancelAndTheThreeSteps) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto client = f.client();
    const std::string callback = "http://app.example/oauth_callback";
    // A callback beside the signature is not taken: the token's page would cancel to nowhere.
    auto unsigned_ = client->Post("/oauth/request_token",
                                  {{"Authorization", f.authorization("POST", "/oauth/request_token", {}, "", f.now(), "")},
                                   {"oauth_callback", sandbox::oauth::encode(callback)}},
                                  "", "application/x-www-form-urlencoded");
    ASSERT_EQ(unsigned_->status, 200) << unsigned_->body;
    const std::string unsignedToken = sandbox::oauth::parseForm(unsigned_->body).at(0).second;
    auto oobPage = client->Get(("/oauth/authorize?force_login=true&oauth_token=" + unsignedToken).c_str());
    ASSERT_EQ(oobPage->status, 200);
    EXPECT_EQ(oobPage->body.find(callback), std::string::npos);

    // The callback is a signed protocol parameter.
    const std::string signedHeader = sandbox::oauth::authorizationHeader(
        "POST", "http://127.0.0.1:" + std::to_string(f.port()) + "/oauth/request_token", {}, "sandbox-consumer-key",
        "sandbox-consumer-secret", "", "", std::to_string(static_cast<int64_t>(f.now())), "callback-nonce",
        {{"oauth_callback", callback}});
    auto requestToken = client->Post("/oauth/request_token", {{"Authorization", signedHeader}}, "",
                                     "application/x-www-form-urlencoded");
    ASSERT_EQ(requestToken->status, 200) << requestToken->body;
    auto fields = sandbox::oauth::parseForm(requestToken->body);
    ASSERT_EQ(fields.size(), 3u);
    const std::string token = fields[0].second, secret = fields[1].second;

    auto page = client->Get(("/oauth/authorize?force_login=true&oauth_token=" + token).c_str());
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(">Authorize app</button>"), std::string::npos);
    // Cancelling returns to the callback with the token marked as denied, so the app can tell
    // which sign-in was given up.
    EXPECT_NE(page->body.find("href=\"" + callback + "?denied=" + token + "\" id=\"cancel\">Cancel</a>"),
              std::string::npos);

    // Posts the form as a browser would, unsigned. The hidden link to the sign-in under way is the
    // request token in the body.
    auto submit = [&](const std::string& name, const std::string& password) {
        return client->Post("/oauth/authorize",
                            SandboxFixture::query({{"oauth_token", token},
                                                   {"session[username_or_email]", name},
                                                   {"session[password]", password}}),
                            "application/x-www-form-urlencoded");
    };
    auto wrong = submit("bob", "guess");
    EXPECT_EQ(wrong->status, 401);
    EXPECT_NE(wrong->body.find("did not match"), std::string::npos);
    // A name that does not exist gets the same status as a wrong password. Neither failure uses up
    // the request token, as the successful attempt below shows.
    auto unknown = submit("nobody", "sandbox");
    EXPECT_EQ(unknown->status, 401);

    auto right = submit("bob", "sandbox");
    // The redirect itself is inspected and not followed, because its target is a made-up host.
    ASSERT_EQ(right->status, 302);
    const std::string location = right->get_header_value("Location");
    ASSERT_TRUE(location.starts_with(callback + "?oauth_token=" + token + "&oauth_verifier=")) << location;
    // 15 is the length of "oauth_verifier=", so this takes everything after it. The verifier has
    // to be the last parameter of the address.
    const std::string verifier = location.substr(location.find("oauth_verifier=") + 15);

    // The verifier must be the one the page gave, signed with the request token's secret.
    auto accessWith = [&](const std::string& v) {
        // The verifier travels in the query string and is passed to the signing call as well; if
        // it were left out there, the signature would not match the request.
        Params protocol = {{"oauth_verifier", v}};
        return client->Post("/oauth/access_token?oauth_verifier=" + v,
                            {{"Authorization", f.authorization("POST", "/oauth/access_token", protocol, secret, f.now(), token)}},
                            "", "application/x-www-form-urlencoded");
    };
    // A wrong verifier is refused without spending the request token, or the exchange that follows
    // could not succeed.
    EXPECT_EQ(accessWith("not-it")->status, 401);
    auto access = accessWith(verifier);
    ASSERT_EQ(access->status, 200) << access->body;
    auto granted = sandbox::oauth::parseForm(access->body);
    // The fields are read by position, so their order is part of what is checked: the screen name
    // comes fourth.
    ASSERT_EQ(granted.size(), 4u);
    EXPECT_EQ(granted[3], (std::pair<std::string, std::string>("screen_name", "bob")));
    // The request token is spent.
    EXPECT_EQ(accessWith(verifier)->status, 401);
    EXPECT_EQ(client->Get(("/oauth/authorize?oauth_token=" + token).c_str())->status, 400);
}

TEST(SandboxErrors, ServiceShapedErrorsAndBodyLimits) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    // A reply cannot be copied, which is why the cases sit in a plain array and not in a vector
    // filled from a list. All the requests are sent, in order, while that array is being built.
    struct Case {
        const char* name;
        httplib::Result reply;
        int status, code;
    };
    // Ten bytes over 5 MB before the form adds its field name, so the body limit answers with 413
    // before the length of the status can matter.
    const std::string big(5 * 1024 * 1024 + 10, 'x');
    // Any tweet by someone else would do; taking the lowest id makes the choice the same on each
    // run.
    const std::string others = std::to_string(
        f.server().store().scalar("SELECT MIN(id) FROM tweets WHERE user_id != ?", {f.token.userId}));
    Case cases[] = {
        {"unknown route", f.get("/1.1/nothing/here.json"), 404, 34},
        {"missing status", f.post("/1.1/statuses/update.json"), 400, 170},
        {"too long", f.post("/1.1/statuses/update.json", {{"status", std::string(281, 'a')}}), 403, 186},
        {"no such tweet", f.get("/1.1/statuses/show.json", {{"id", "12"}}), 404, 144},
        {"retweets of no tweet", f.get("/1.1/statuses/retweets/12.json"), 404, 144},
        {"no such user", f.get("/1.1/users/show.json", {{"screen_name", "nobody_here"}}), 404, 50},
        {"delete another's tweet", f.post("/1.1/statuses/destroy/" + others + ".json"), 403, 183},
        {"over 5 MB", f.post("/1.1/statuses/update.json", {{"status", big}}), 413, 324},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.reply);
        EXPECT_EQ(c.reply->status, c.status);
        EXPECT_EQ(errorCode(c.reply), c.code);
    }
    // 280 characters of CJK and emoji are fine: the limit counts characters, not bytes.
    std::string wide;
    // Even places take four bytes and odd ones three, so the text is 140 * 4 + 140 * 3 = 980 bytes
    // for 280 characters. A limit counted in bytes would refuse it.
    for (int i = 0; i < 280; ++i) wide += i % 2 ? "\xE6\x97\xA5" : "\xF0\x9F\x98\x82";
    EXPECT_EQ(f.post("/1.1/statuses/update.json", {{"status", wide}})->status, 200);
}

// Follows one video from INIT through APPEND and FINALIZE to a tweet, with a refusal tried at each
// stage to show that it does no damage to the upload.
TEST(SandboxUploads, ChunkedVideoMovesThroughItsStates) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    const std::string upload = "/1.1/media/upload.json";
    auto status = [&](const std::string& id) { return f.get(upload, {{"command", "STATUS"}, {"media_id", id}}); };
    // Appends go out as multipart, so the signature covers none of the fields and the header is
    // made from the method and path alone.
    auto append = [&](const std::string& id, const std::string& segment, const std::string& bytes) {
        return f.client()->Post(upload.c_str(), {{"Authorization", f.authorization("POST", upload)}},
                                httplib::MultipartFormDataItems{{"command", "APPEND", "", ""},
                                                                {"media_id", id, "", ""},
                                                                {"segment_index", segment, "", ""},
                                                                {"media", bytes, "blob", "application/octet-stream"}});
    };
    const std::string chunk(6 * 1024 * 1024, 'v');  // over the 5 MB of other bodies, inside 15 MB
    // Announces ten bytes more than the big chunk, so the upload is complete after exactly two
    // segments and one byte more would be too many.
    auto init = f.post(upload, {{"command", "INIT"}, {"total_bytes", std::to_string(chunk.size() + 10)},
                                {"media_type", "video/mp4"}, {"media_category", "tweet_video"}});
    ASSERT_EQ(init->status, 202);
    const std::string id = json::parse(init->body)["media_id_string"];

    EXPECT_EQ(f.post(upload, {{"command", "FINALIZE"}, {"media_id", id}})->status, 400);  // nothing appended yet
    EXPECT_EQ(append(id, "0", chunk)->status, 204);
    auto early = f.post(upload, {{"command", "FINALIZE"}, {"media_id", id}});
    EXPECT_EQ(early->status, 400);  // short of total_bytes
    EXPECT_NE(early->body.find("Segments do not add up"), std::string::npos);
    // Eleven bytes where ten are left. The refused segment must not be kept or counted, because
    // index 1 is used again on the next line with the right size.
    EXPECT_EQ(append(id, "1", std::string(11, 'w'))->status, 400);  // past total_bytes
    EXPECT_EQ(append(id, "1", std::string(10, 'w'))->status, 204);

    auto finalize = f.post(upload, {{"command", "FINALIZE"}, {"media_id", id}});
    ASSERT_EQ(finalize->status, 201);
    EXPECT_EQ(json::parse(finalize->body)["processing_info"]["state"], "pending");
    // Once finalized the upload is closed, even while its processing is still pending.
    EXPECT_EQ(append(id, "2", "late")->status, 400);
    std::vector<std::string> states;
    // Asking is what moves the state along: FINALIZE said pending, the first STATUS says
    // in_progress and the second succeeded, with no waiting in between.
    for (int i = 0; i < 2; ++i) states.push_back(json::parse(status(id)->body)["processing_info"]["state"]);
    EXPECT_EQ(states, (std::vector<std::string>{"in_progress", "succeeded"}));

    // A photo needs no processing; two in a row get ids of their own; unknown ids are refused.
    auto photo = f.post(upload, {{"media_data", "iVBORw0KGgo="}});
    ASSERT_EQ(photo->status, 200);
    EXPECT_FALSE(json::parse(photo->body).contains("processing_info"));
    auto another = f.post(upload, {{"media_data", "iVBORw0KGgo="}});
    ASSERT_EQ(another->status, 200);
    EXPECT_NE(json::parse(another->body)["media_id_string"], json::parse(photo->body)["media_id_string"]);
    EXPECT_EQ(errorCode(status("42")), 324);

    // The uploaded video goes into a tweet as a video: a still, and the bytes as its variant.
    auto tweet = f.post("/1.1/statuses/update.json", {{"status", "clip"}, {"media_ids", id}});
    ASSERT_EQ(tweet->status, 200);
    auto media = json::parse(tweet->body)["extended_entities"]["media"];
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0]["type"], "video");
    // Keeps just the path of the address and asks this fixture's server for it, whatever host the
    // address names.
    auto servedFrom = [&](const std::string& url) { return f.client()->Get(url.substr(url.find("/media/")).c_str()); };
    auto still = servedFrom(media[0]["media_url_https"]);
    ASSERT_EQ(still->status, 200);
    EXPECT_TRUE(still->body.starts_with("\x89PNG"));
    auto served = servedFrom(media[0]["video_info"]["variants"][0]["url"]);
    ASSERT_EQ(served->status, 200);
    EXPECT_EQ(served->get_header_value("Content-Type"), "video/mp4");
    // Both segments must be there, joined: 6 MB plus the ten bytes of the second.
    EXPECT_EQ(served->body.size(), chunk.size() + 10);
}

TEST(SandboxMedia, DrawnPicturesInTheirSizes) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto c = f.client();
    auto png = [&](const std::string& path) { return c->Get(path.c_str()); };
    auto avatar = png("/media/profile_images/1001/avatar_normal.png");
    ASSERT_EQ(avatar->status, 200);
    EXPECT_TRUE(avatar->body.starts_with("\x89PNG"));
    // Width is bytes 16..19 of a PNG.
    auto width = [](const std::string& b) {
        return (uint8_t(b[16]) << 24) | (uint8_t(b[17]) << 16) | (uint8_t(b[18]) << 8) | uint8_t(b[19]);
    };
    EXPECT_EQ(width(avatar->body), 48);
    EXPECT_EQ(width(png("/media/profile_images/1001/avatar_bigger.png")->body), 73);
    const std::string photo = "/media/photo/" + std::to_string(sandbox::kFirstTweetId) + "_0.jpg";
    // The path ends in .jpg but the body is read as a PNG, so the drawn pictures are PNG data
    // under either name. A size may be given as a suffix, as here, or as a name parameter, as in
    // the next line.
    EXPECT_EQ(width(png(photo + ":small")->body), 680);
    EXPECT_EQ(width(png(photo + "?name=thumb")->body), 150);
    EXPECT_EQ(width(png(photo + ":large")->body), 1200);  // never larger than the original
    EXPECT_EQ(width(png("/media/profile_banners/1001/1/600x200")->body), 600);
    EXPECT_EQ(png("/media/nothing/here")->status, 404);
}

TEST(SandboxFaults, ScriptedStatusRateLimitCutAndMalformedReplies) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    const std::string home = "/1.1/statuses/home_timeline.json";
    // Each entry matches on a path, some with a method or a trailing wildcard. "times" says how
    // often it applies; the last entry has none and is not used up.
    ASSERT_TRUE(f.server().faults().load(R"([
        {"path": "/1.1/statuses/home_timeline.json", "status": 503, "code": 130, "message": "Over capacity", "times": 1},
        {"path": "/1.1/users/*", "rateLimitReset": 120, "times": 2},
        {"method": "GET", "path": "/1.1/statuses/show.json", "cutAfterBytes": 40, "times": 1},
        {"path": "/1.1/statuses/lookup.json", "malformed": true}
    ])"));

    auto over = f.get(home);
    EXPECT_EQ(over->status, 503);
    EXPECT_EQ(errorCode(over), 130);
    EXPECT_EQ(f.get(home)->status, 200);  // once only

    auto limited = f.get("/1.1/users/show.json", {{"screen_name", "bob"}});
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(errorCode(limited), 88);
    EXPECT_EQ(limited->get_header_value("x-rate-limit-remaining"), "0");
    // The 120 in the script is a number of seconds from now, and the header gives the resulting
    // moment by the fixture's clock.
    EXPECT_EQ(limited->get_header_value("x-rate-limit-reset"), std::to_string(static_cast<int64_t>(f.now()) + 120));

    // The whole length is announced and 40 bytes come: the client sees a broken reply.
    auto cut = f.get("/1.1/statuses/show.json", {{"id", std::to_string(sandbox::kFirstTweetId)}});
    // How the break shows depends on the HTTP client: no result, another status, or a body that
    // does not parse. The one outcome ruled out is a 200 with valid JSON.
    EXPECT_FALSE(cut && cut->status == 200 && !json::parse(cut->body, nullptr, false).is_discarded());

    auto malformed = f.get("/1.1/statuses/lookup.json", {{"id", std::to_string(sandbox::kFirstTweetId)}});
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 200);
    // The status says success, so a client has to notice the fault in the body.
    EXPECT_TRUE(json::parse(malformed->body, nullptr, false).is_discarded());

    // Through the control route too, and cleared there.
    auto c = f.client();
    // The control route takes a single object as well as the array form used further down, and it
    // needs no signature.
    EXPECT_EQ(c->Post("/sandbox/faults", R"({"path":"/1.1/help/configuration.json","status":500})", "application/json")->status, 200);
    EXPECT_EQ(f.get("/1.1/help/configuration.json")->status, 500);
    EXPECT_EQ(c->Delete("/sandbox/faults")->status, 200);
    EXPECT_EQ(f.get("/1.1/help/configuration.json")->status, 200);
    EXPECT_EQ(c->Post("/sandbox/faults", "[{\"status\":1}]", "application/json")->status, 400);  // no path
}

// A test holds an answer back and then clears the faults; the clear may land after the request took
// its script but before it began to sleep, and must still let the answer go.
TEST(SandboxFaults, AClearBetweenTakingADelayAndSleepingEndsTheSleep) {
    sandbox::Faults faults;
    sandbox::Fault slow;
    slow.path = "/1.1/lists/show.json";
    // Ten minutes is far longer than the 30 seconds allowed below, so finishing in time can only
    // mean that the clear ended the sleep.
    slow.delaySeconds = 600;
    faults.add(slow);
    auto taken = faults.take("GET", "/1.1/lists/show.json");
    ASSERT_TRUE(taken);
    // Clearing before the sleep starts is the whole point: there is no sleeper to wake yet, so
    // delay must find out from the taken script that it has been cancelled.
    faults.clear();
    auto slept = std::async(std::launch::async, [&] { faults.delay(*taken); });
    EXPECT_EQ(slept.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(faults.take("GET", "/1.1/lists/show.json"));
    // A future from std::async waits for its task when it is destroyed. If the sleep is still
    // going, this second clear wakes it so that a failed test does not hang for ten minutes.
    if (slept.wait_for(std::chrono::seconds(0)) != std::future_status::ready) faults.clear();
}

TEST(SandboxRateLimits, AWindowSpentAnswers429UntilItResets) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    const std::string path = "/1.1/users/suggestions.json";  // 15 a window
    // These fifteen use up the window, so the call after the loop is the sixteenth and the first
    // to be refused.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(f.get(path)->status, 200) << i;
    auto spent = f.get(path);
    EXPECT_EQ(spent->status, 429);
    EXPECT_EQ(errorCode(spent), 88);
    // Moves the fixture's clock and does not wait. 901 seconds is one more than the fifteen
    // minutes of a window.
    f.advance(901);
    auto fresh = f.get(path);
    EXPECT_EQ(fresh->status, 200);
    // The new window starts full and this request takes one: 15 - 1 = 14.
    EXPECT_EQ(fresh->get_header_value("x-rate-limit-remaining"), "14");
}

TEST(SandboxServices, RecordWhatTheyAreSentAndKeepReadPositions) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto c = f.client();
    EXPECT_EQ(c->Post("/services/push/reg21ipad.php", "tk=device&u=alice", "application/x-www-form-urlencoded")->status, 200);
    auto recorded = json::parse(c->Get("/sandbox/recorded?service=push")->body);
    ASSERT_EQ(recorded.size(), 1u);
    // The recorded path is relative to the service, so the /services/push part has been dropped.
    // The body is kept exactly as sent.
    EXPECT_EQ(recorded[0]["path"], "/reg21ipad.php");
    EXPECT_EQ(recorded[0]["body"], "tk=device&u=alice");

    c->Get("/services/sync/setSync.php?did=d&u=alice&h=30&n=20&d=10");
    // The reply gives the stored h, n and d in that order, with three different numbers so that a
    // mix-up would show.
    EXPECT_EQ(c->Get("/services/sync/getSync.php?did=d&u=alice")->body, "30,20,10");

    // An Echo that does not verify is refused where the service needs one.
    auto badEcho = c->Post("/services/twitpic/2/upload.xml",
                           {{"X-Auth-Service-Provider", "http://127.0.0.1:" + std::to_string(f.port()) +
                                                            "/1.1/account/verify_credentials.json"},
                            {"X-Verify-Credentials-Authorization", "OAuth oauth_consumer_key=\"x\", oauth_signature=\"y\""}},
                           "x", "application/octet-stream");
    EXPECT_EQ(badEcho->status, 401);
    const std::string provider = "http://127.0.0.1:" + std::to_string(f.port()) + "/1.1/account/verify_credentials.json";
    // The echo is signed as a GET of the credentials address, not as the POST that carries it,
    // because the photo host passes it on to that address to learn who the user is.
    const httplib::Headers echo{{"X-Auth-Service-Provider", provider},
                                {"X-Verify-Credentials-Authorization",
                                 f.authorization("GET", "/1.1/account/verify_credentials.json")}};
    // The photo hosts answer in their own forms, with pages on their own domains; the form may end
    // its lines in a bare line feed, as older clients sent it.
    auto upload = [&](const std::string& path, const std::string& key, bool withMedia) {
        std::string body = "--B\nContent-Disposition: form-data; name=\"key\"\n\n" + key + "\n";
        if (withMedia) body += "--B\nContent-Disposition: form-data; name=\"media\";filename=\"image.jpg\"\nContent-Type: image/jpeg\n\nJPEG\n";
        body += "--B--\n";
        return c->Post(path, echo, body, "multipart/form-data; boundary=B");
    };
    auto twitpic = upload("/services/twitpic/2/upload.xml", sandbox::kPhotoHostKey, true);
    EXPECT_EQ(twitpic->status, 200);
    EXPECT_NE(twitpic->body.find("<image><id>sbx"), std::string::npos) << twitpic->body;
    EXPECT_NE(twitpic->body.find("<url>http://twitpic.com/sbx"), std::string::npos) << twitpic->body;
    auto yfrog = upload("/services/yfrog/api/xauth_upload", sandbox::kPhotoHostKey, true);
    EXPECT_EQ(yfrog->status, 200);
    EXPECT_NE(yfrog->body.find("<rsp stat=\"ok\"><mediaid>sbx"), std::string::npos) << yfrog->body;
    EXPECT_NE(yfrog->body.find("<mediaurl>http://yfrog.com/sbx"), std::string::npos) << yfrog->body;
    auto noFile = upload("/services/yfrog/api/xauth_upload", sandbox::kPhotoHostKey, false);
    // Echo and key are both good here, so the refusal is about the missing file and comes in the
    // host's own XML form.
    EXPECT_EQ(noFile->status, 400);
    EXPECT_NE(noFile->body.find("<rsp stat=\"fail\"><err code=\"1002\""), std::string::npos) << noFile->body;
    // The echo is the one accepted above, so a valid user does not make up for an unknown key.
    EXPECT_EQ(upload("/services/twitpic/2/upload.xml", "made-up", true)->status, 401);
}

TEST(SandboxServices, ReadLaterAndQueueServicesRefuseWhatTheyNeverIssued) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto c = f.client();
    const char* form = "application/x-www-form-urlencoded";
    // The requests are stored as functions and sent one at a time in the loop, so each is checked
    // right after it was made.
    const struct {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    } cases[] = {
        {"a queue token nobody signed in for",
         [&] { return c->Get("/services/buffer/1/profiles.json?access_token=made-up"); }, 401},
        {"an update with no token", [&] { return c->Post("/services/buffer/1/updates/create.json", "text=hi&profile_ids[]=tw1", form); }, 401},
        {"a code the page never handed out",
         [&] {
             return c->Post("/services/buffer/1/oauth2/token.json",
                            "client_id=5a1b0c0ffee5a1b0c0ffee00&client_secret=5a9hu9ecb97oiix46j5nk7nuk11zwlz5"
                            "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&grant_type=authorization_code&code=guess",
                            form);
         },
         400},
        {"the sign-in page for another client",
         [&] { return c->Get("/buffer/oauth2/authorize?client_id=other&redirect_uri=x&response_type=code"); }, 400},
        {"an unsigned bookmark", [&] { return c->Post("/services/readability/api/rest/v1/bookmarks", "url=https%3A%2F%2Fa.example", form); }, 401},
        {"a password sign-in signed by another consumer",
         [&] {
             // The header and the form carry the same user name and password, so the signed
             // parameters match the body. What is wrong is the consumer: the fixture signs with
             // the one it uses for the API.
             return c->Post("/services/readability/api/rest/v1/oauth/access_token/",
                            {{"Authorization", f.authorization("POST", "/services/readability/api/rest/v1/oauth/access_token/",
                                                               {{"x_auth_mode", "client_auth"}, {"x_auth_username", "alice"},
                                                                {"x_auth_password", "sandbox"}},
                                                               "", f.now(), "")}},
                            "x_auth_mode=client_auth&x_auth_username=alice&x_auth_password=sandbox", form);
         },
         401},
    };
    for (const auto& k : cases) {
        auto reply = k.send();
        ASSERT_TRUE(reply) << k.what;
        EXPECT_EQ(reply->status, k.status) << k.what << ": " << reply->body;
    }
    // The password never lands in what the sandbox records.
    EXPECT_EQ(json::parse(c->Get("/sandbox/recorded?service=readability")->body).dump().find("sandbox\""), std::string::npos);
}

// Entries are posted as forms and read back through the app's own XML reader, so the test covers
// the format both sides have to agree on.
TEST(SandboxServices, ScheduledTweetsListAsXmlTheClientReadsAndDeleteForGood) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto c = f.client();
    const char* form = "application/x-www-form-urlencoded";
    // The ampersand and angle brackets are escaped for the form here and must be escaped again for
    // the XML, or the reader would lose part of the text.
    ASSERT_EQ(c->Post("/corvana/addschedule2.php", "status=tea+%26+%3Ccake%3E&time=2026-12-24+10%3A00%3A00&u=alice", form)->status, 200);
    ASSERT_EQ(c->Post("/corvana/addschedule2.php", "status=second&time=2026-12-25+08%3A15%3A00&u=alice", form)->status, 200);
    auto list = [&] { return QMBRSchedulerXMLReader::parseXMLData(c->Post("/corvana/myschedule2.php", "did=d&u=alice", form)->body); };
    auto first = list();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->text, "tea & <cake>");
    // The posted time is taken as UTC: midnight of that day is 1798070400, and ten hours add 36000
    // seconds.
    EXPECT_EQ(first[0]->time.timeIntervalSince1970(), 1798106400.0);
    EXPECT_EQ(first[1]->text, "second");

    // A deleted entry stays gone, and the next entry does not take its id.
    ASSERT_EQ(c->Post("/corvana/deleteschedule2.php", "id=" + first[0]->schedule_id, form)->status, 200);
    ASSERT_EQ(c->Post("/corvana/addschedule2.php", "status=third&time=2026-12-26+08%3A00%3A00&u=alice", form)->status, 200);
    auto after = list();
    // Two entries are left: the one that was not deleted, still first, and the new one after it.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->text, "second");
    EXPECT_EQ(after[1]->text, "third");
    EXPECT_NE(after[1]->schedule_id, after[0]->schedule_id);
}

}  // namespace

namespace {

// Plants its own rows with times far beyond those of the seeded data, so that they must come first
// if the lists are sorted newest first.
TEST(SandboxProfileServer, RecentFollowersAndLikersComeNewestFirstWithTheLikedText) {
    SandboxFixture f;
    ASSERT_TRUE(f.started);
    auto& store = f.server().store();
    const int64_t alice = f.token.userId;
    const int64_t bob = store.userByName("bob")->id, carol = store.userByName("carol")->id;
    store.exec("INSERT INTO tweets(user_id, text, created_at) VALUES(?, ?, ?)", {alice, std::string("liked one"), 1e10});
    // Has to be read before the next insert, which would change the last id.
    const int64_t tweet = store.lastInsertId();
    // The seeded data may already hold such a pair; replacing it updates the time where a plain
    // insert could fail.
    store.exec("INSERT OR REPLACE INTO likes(user_id, tweet_id, created_at) VALUES(?, ?, ?)", {bob, tweet, 2e10});
    // Liking one's own tweet is no news.
    store.exec("INSERT OR REPLACE INTO likes(user_id, tweet_id, created_at) VALUES(?, ?, ?)", {alice, tweet, 3e10});
    store.exec("INSERT OR REPLACE INTO follows(src, dst, created_at) VALUES(?, ?, ?)", {carol, alice, 2e10});

    // Uses EXPECT because the fatal assertions of googletest cannot be used in a function that
    // returns a value. With no reply it returns null JSON, which counts as empty.
    auto users = [&](const std::string& path, const std::string& name) {
        auto reply = f.get("/corvana/profiles/" + path, {{"screen_name", name}});
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? json::parse(reply->body)["users"] : json();
    };
    const json likers = users("favorites.php", "alice");
    ASSERT_FALSE(likers.empty());
    EXPECT_EQ(likers[0]["screen_name"], "bob");
    EXPECT_EQ(likers[0]["tweet"], "liked one");
    for (const auto& u : likers) EXPECT_NE(u["screen_name"], "alice");
    // The list is capped at 20 however many likes there are.
    EXPECT_LE(likers.size(), 20u);

    const json followers = users("follows.php", "alice");
    ASSERT_FALSE(followers.empty());
    EXPECT_EQ(followers[0]["screen_name"], "carol");
    // Followers share the shape of the likers' entries, with the tweet present but null.
    EXPECT_TRUE(followers[0]["tweet"].is_null());
    EXPECT_FALSE(followers[0]["profile_image_url_https"].get<std::string>().empty());

    // An unknown name is not an error: the helper still expects a 200, and the list is simply
    // empty.
    EXPECT_TRUE(users("follows.php", "nobody_here").empty());
}

}  // namespace
