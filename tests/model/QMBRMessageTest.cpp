/*
 * Checks the tweet record in two parts: its archive form and the questions asked of its text. The
 * archive tests turn a record into bytes and back, often replacing the root value in between, and
 * compare fields, nested retweets and quotes, and the links that decoding works out again. The
 * classification tests set the fields first and then call the method that derives the reply type,
 * because it reads what is set at that moment. Settings, the signed-in account and the device
 * language are inputs too.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kit/components/LinkDetection.h"
#include "kit/foundation/Paths.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using corvana::testing::ModelTest;

// A record with every archived field set to a value of its own, so a field written under the wrong
// key or not read back shows.
std::shared_ptr<QMBRMessage> fullMessage(const std::string& id, const std::string& tag) {
    auto m = QMBRMessage::init();
    m->setStatusId(id);
    m->setName("Name " + tag);
    m->setScreenName("sn_" + tag);
    m->setScreenNameRecipient("rcpt_" + tag);
    m->setGeoEnabled(true);
    m->setNsfw(true);
    m->setGeo("1.5,2.5");
    m->setGeoCoord("3.5,4.5");
    m->setPlaceName("place " + tag);
    m->setPlaceFullName("full place " + tag);
    m->setPlaceCountry("country " + tag);
    m->setPlaceId("pid" + tag);
    m->setVerified(true);
    m->setFollowing(true);
    m->setText("@bob full text " + tag + " #tag https://t.co/" + tag + " 😀");
    m->setTextOriginal("original " + tag);
    // The shown text carries other links than the full text, so a test can tell from "#shown" and
    // "@carol" which of the two was searched.
    m->setTextDisplay("shown " + tag + " #shown @carol");
    m->setTextOriginalDisplay("shown original " + tag);
    m->setLocation("location " + tag);
    m->setSource("source " + tag);
    m->setSourceLink("https://source/" + tag);
    m->setRetweetCount("12");
    m->setFavoriteCount("34");
    m->setReplyCount("56");
    m->setUserId(9007199254740993LL);  // beyond a double's exact range
    // A negative id checks that the sign survives as well.
    m->setUserIdRecipient(-7);
    m->setIn_reply_to_status_id("77" + id);
    m->setIn_reply_to_screen_name("reply_" + tag);
    m->setTimestamp(kit::Date(1700000000.0));
    m->setReplyType(3);
    m->setStatus(1);
    m->setFavorited(true);
    m->setRetweeted(true);
    // This value is not archived: the round trip below expects 0 in its place.
    m->setIdentifierId(42);
    m->setTl("https://tl/" + tag);
    m->setTm("https://tm/" + tag);
    m->setPopularCount("");  // present though empty: still marks a popular tweet
    // Empties the media lists, so it has to come before they are filled.
    m->loadMedia();
    m->setMedia({"https://img/" + tag + "/1.jpg", "https://img/" + tag + "/2.jpg"});
    // The second description is empty on purpose: it must keep its place so that descriptions
    // still line up with the two pictures.
    m->setMediaDescriptions({"first " + tag, ""});
    m->setProfile_image_url("https://avatar/" + tag);
    m->setVideo_url("https://video/" + tag);
    m->setGif_thumbnail("https://gif/" + tag);
    m->setVideo_thumbnail("https://vthumb/" + tag);
    m->setLang("en");
    m->setContainsImage(true);
    m->setEmbeddedStatusId("555" + id);
    m->setRepliedUserCount(2);
    // Does not fit in 32 bits, so reading it back through a narrower integer would show.
    m->setVideoDuration(123456789012LL);
    return m;
}

// Compares field by field and, while nested is true, goes on into the retweeted and quoted
// records. The links and identifierId are left out, as neither is stored. A newly archived field
// has to be added here too, or losing it would go unnoticed.
void expectSameArchivedFields(const QMBRMessage& a, const QMBRMessage& b, bool nested = true) {
    EXPECT_EQ(a.statusId(), b.statusId());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.screenName(), b.screenName());
    EXPECT_EQ(a.rtScreenName(), b.rtScreenName());
    EXPECT_EQ(a.rtStatusId(), b.rtStatusId());
    EXPECT_EQ(a.screenNameRecipient(), b.screenNameRecipient());
    EXPECT_EQ(a.geoEnabled(), b.geoEnabled());
    EXPECT_EQ(a.nsfw(), b.nsfw());
    EXPECT_EQ(a.geo(), b.geo());
    EXPECT_EQ(a.geoCoord(), b.geoCoord());
    EXPECT_EQ(a.placeName(), b.placeName());
    EXPECT_EQ(a.placeFullName(), b.placeFullName());
    EXPECT_EQ(a.placeCountry(), b.placeCountry());
    EXPECT_EQ(a.placeId(), b.placeId());
    EXPECT_EQ(a.verified(), b.verified());
    EXPECT_EQ(a.following(), b.following());
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(a.textOriginal(), b.textOriginal());
    EXPECT_EQ(a.textDisplay(), b.textDisplay());
    EXPECT_EQ(a.textOriginalDisplay(), b.textOriginalDisplay());
    EXPECT_EQ(a.location(), b.location());
    EXPECT_EQ(a.source(), b.source());
    EXPECT_EQ(a.sourceLink(), b.sourceLink());
    EXPECT_EQ(a.retweetCount(), b.retweetCount());
    EXPECT_EQ(a.favoriteCount(), b.favoriteCount());
    EXPECT_EQ(a.replyCount(), b.replyCount());
    EXPECT_EQ(a.userId(), b.userId());
    EXPECT_EQ(a.userIdRecipient(), b.userIdRecipient());
    EXPECT_EQ(a.in_reply_to_status_id(), b.in_reply_to_status_id());
    EXPECT_EQ(a.in_reply_to_screen_name(), b.in_reply_to_screen_name());
    EXPECT_EQ(a.timestamp(), b.timestamp());
    EXPECT_EQ(a.replyType(), b.replyType());
    EXPECT_EQ(a.status(), b.status());
    EXPECT_EQ(a.favorited(), b.favorited());
    EXPECT_EQ(a.retweeted(), b.retweeted());
    EXPECT_EQ(a.tl(), b.tl());
    EXPECT_EQ(a.tm(), b.tm());
    EXPECT_EQ(a.popularCount(), b.popularCount());
    EXPECT_EQ(a.media(), b.media());
    EXPECT_EQ(a.mediaDescriptions(), b.mediaDescriptions());
    EXPECT_EQ(a.profile_image_url(), b.profile_image_url());
    EXPECT_EQ(a.video_url(), b.video_url());
    EXPECT_EQ(a.gif_thumbnail(), b.gif_thumbnail());
    EXPECT_EQ(a.video_thumbnail(), b.video_thumbnail());
    EXPECT_EQ(a.lang(), b.lang());
    EXPECT_EQ(a.containsImage(), b.containsImage());
    EXPECT_EQ(a.embeddedStatusId(), b.embeddedStatusId());
    EXPECT_EQ(a.repliedUserCount(), b.repliedUserCount());
    EXPECT_EQ(a.videoDuration(), b.videoDuration());
    const auto ai = a.iconContainer(), bi = b.iconContainer();
    // No container counts the same as a container with an empty URL.
    EXPECT_EQ(ai ? ai->url() : "", bi ? bi->url() : "");
    if (!nested) return;
    // Both records must have the nested tweet or both lack it. ASSERT returns from this helper
    // before the lines below could follow a null pointer on one side.
    ASSERT_EQ(!a.rt(), !b.rt());
    ASSERT_EQ(!a.qt(), !b.qt());
    if (a.rt()) expectSameArchivedFields(*a.rt(), *b.rt(), true);
    if (a.qt()) expectSameArchivedFields(*a.qt(), *b.qt(), true);
}

// A failed encoding is reported here and gives an empty vector, so the caller goes on and meets
// the failure again when decoding.
std::vector<uint8_t> archive(const std::shared_ptr<QMBRMessage>& m) {
    auto bytes = kit::KeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const kit::Archivable>(m));
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<uint8_t>{});
}

std::shared_ptr<QMBRMessage> unarchive(std::span<const uint8_t> bytes) {
    return kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRMessage>(bytes);
}

// Keeps the order of the links, so comparisons with the result check the order too.
std::vector<std::string> linkUrls(const std::vector<kit::MarkedLink>& links) {
    std::vector<std::string> out;
    for (const auto& l : links) out.push_back(l.url);
    return out;
}

class QMBRMessageArchive : public ModelTest {};

TEST_F(QMBRMessageArchive, RetweetWithQuoteKeepsEveryArchivedFieldDropsScratchAndRebuildsLinks) {
    auto rt = fullMessage("200", "rt");
    auto qt = fullMessage("300", "qt");
    auto m = fullMessage("100", "wrapper");
    m->setRtStatusId("200");
    m->setRtScreenName("sn_rt");
    m->setRt(rt);
    m->setQt(qt);
    m->setMedia(rt->media());  // a reader gives a retweet the retweeted tweet's media

    // Give every level an avatar container the way a file does: through its "iconURL".
    kit::Value root = rootOf(archive(m));
    root.mutableDictionary()["iconURL"] = "https://avatar/wrapper";
    root.mutableDictionary()["rt"].mutableDictionary()["iconURL"] = "https://avatar/rt";
    root.mutableDictionary()["qt"].mutableDictionary()["iconURL"] = "https://avatar/qt";
    // Replaces the root value in a real archive, so the three icon URLs reach the decoder just as
    // they would from a file.
    auto withIcons = unarchive(withRoot(archive(m), root));
    ASSERT_TRUE(withIcons);
    ASSERT_TRUE(withIcons->iconContainer());
    EXPECT_EQ(withIcons->iconContainer()->url(), "https://avatar/wrapper");
    // Decoding asks the repository for the container, so the record shares it with every other
    // user of that URL.
    EXPECT_EQ(withIcons->iconContainer(), QMBRIconRepository::instance().iconContainerForURL("https://avatar/wrapper"));

    // 52 keys at every level, with the kinds of the table.
    const auto bytes = archive(withIcons);
    const kit::Value written = rootOf(bytes);
    EXPECT_EQ(written.size(), 53u);  // the 52 keys and "$class"
    for (const kit::Value* level : {&written, &written["rt"], &written["qt"]}) {
        // The level pointers are compared by address: the one that is not the root itself is a
        // nested tweet.
        const bool nested = level != &written;  // a plain tweet: no retweet or quote of its own
        for (const auto& key : QMBRMessage::archiveKeys()) {
            // These four keys are written by the wrapper and left out of the nested tweets, which
            // have no values for them.
            const bool own = key == "rt" || key == "qt" || key == "rtStatusId" || key == "rtScreenName";
            EXPECT_EQ(level->contains(key), !(nested && own)) << key;
        }
        EXPECT_EQ((*level)["$class"].string(), "QMBRMessage");
        EXPECT_FALSE(level->contains("identifierId"));
        EXPECT_FALSE(level->contains("links"));
        EXPECT_TRUE((*level)["replied_user_count"].isInt());
        EXPECT_TRUE((*level)["videoDuration"].isInt());
        EXPECT_TRUE((*level)["nsfw"].isBool());
        EXPECT_TRUE((*level)["timestamp"].isDate());
        EXPECT_TRUE((*level)["media"].isArray());
    }
    EXPECT_EQ(QMBRMessage::archiveKeys().size(), 52u);

    auto back = unarchive(bytes);
    ASSERT_TRUE(back);
    expectSameArchivedFields(*withIcons, *back);
    EXPECT_EQ(back->iconContainer()->url(), "https://avatar/wrapper");
    EXPECT_EQ(back->rt()->iconContainer()->url(), "https://avatar/rt");
    EXPECT_EQ(back->identifierId(), 0);
    // The wrapper's links come from the retweeted tweet's shown text; nested records detect their own.
    EXPECT_EQ(linkUrls(back->links()), (std::vector<std::string>{"@carol", "#shown"}));
    EXPECT_EQ(back->links().front().text(), "@carol");
    EXPECT_EQ(*back->links().front().parent, "shown rt #shown @carol");
    EXPECT_EQ(linkUrls(back->qt()->links()), (std::vector<std::string>{"@carol", "#shown"}));
}

TEST_F(QMBRMessageArchive, FileWithoutShownTextShowsTheFullText) {
    // The record has no key for the shown text or its original, unlike one where they are present
    // but empty.
    kit::Value::Dictionary record = {{"$class", "QMBRMessage"},
                                     {"statusId", "1"},
                                     {"text", "hello @anna"},
                                     {"textOriginal", "hello @anna (orig)"}};
    // Start from a real archive so the envelope is ours, then put the hand-made record in.
    auto m = unarchive(withRoot(archive(QMBRMessage::init()), kit::Value(record)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->textDisplay(), "hello @anna");
    EXPECT_EQ(m->textOriginalDisplay(), "hello @anna (orig)");
    EXPECT_EQ(linkUrls(m->links()), std::vector<std::string>{"@anna"});
}

TEST_F(QMBRMessageArchive, EmptyShownTextStaysEmpty) {
    auto m = QMBRMessage::init();
    m->setText("@bob https://t.co/x");
    m->setTextDisplay("");
    auto back = unarchive(archive(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textDisplay(), "");
    EXPECT_TRUE(back->links().empty());
}

TEST_F(QMBRMessageArchive, DecodedRetweetTakesRetweetedMediaAndLinksByHiddenMetadataSetting) {
    auto rt = QMBRMessage::init();
    rt->setStatusId("2");
    rt->setText("@me hi #a https://t.co/p");
    rt->setTextDisplay("hi #a");
    rt->setMedia({"https://img/rt.jpg"});
    auto m = QMBRMessage::init();
    m->setStatusId("1");
    m->setRtStatusId("2");
    m->setRt(rt);
    // The wrapper uses "#b" and the retweeted tweet "#a", so the links found tell whose text was
    // searched.
    m->setText("RT @x: something else #b");
    m->setTextDisplay("something else #b");
    m->setMedia({"https://img/own.jpg", "https://img/own2.jpg"});
    const auto bytes = archive(m);

    auto shown = unarchive(bytes);
    ASSERT_TRUE(shown);
    // Of the wrapper's own two pictures none is left: decoding replaces them with the retweeted
    // tweet's list.
    EXPECT_EQ(shown->media(), std::vector<std::string>{"https://img/rt.jpg"});
    EXPECT_EQ(linkUrls(shown->links()), std::vector<std::string>{"#a"});

    // The setting is read while decoding, so the same bytes now give the links of the full text
    // instead of the shown one.
    setSetting("showHiddenMetadata", true);
    auto full = unarchive(bytes);
    ASSERT_TRUE(full);
    // Web links come first, then mentions, then hashtags, although the text has the mention at its
    // start and the web link at its end.
    EXPECT_EQ(linkUrls(full->links()), (std::vector<std::string>{"https://t.co/p", "@me", "#a"}));

    // Not a retweet: its own text, shown or full.
    m->setRtStatusId("");
    EXPECT_EQ(linkUrls(unarchive(archive(m))->links()), (std::vector<std::string>{"@x", "#b"}));
    setSetting("showHiddenMetadata", false);
    EXPECT_EQ(linkUrls(unarchive(archive(m))->links()), std::vector<std::string>{"#b"});
}

TEST_F(QMBRMessageArchive, BadInputDecodesToDefaultsOrNothing) {
    const auto good = archive(fullMessage("1", "x"));
    // Wrong kinds under keys, absurd numbers, a wrapper whose retweeted tweet is not a record.
    kit::Value root = rootOf(good);
    auto& d = root.mutableDictionary();
    // From here on each field gets a value its reader cannot use. A bad value must cost that one
    // field and not the whole record.
    d["text"] = 12;
    d["media"] = "not a list";
    // Just the string is kept: a list of "ok", 3 and a dictionary is read as a list of one.
    d["mediaDescriptions"] = kit::Value::Array{"ok", 3, kit::Value::Dictionary{}};
    d["status"] = "1";
    // 2 to the power of 40 lies outside the 32-bit range of this field, so 0 is expected instead.
    d["replyType"] = int64_t(1) << 40;
    d["replied_user_count"] = int64_t(1) << 40;
    d["timestamp"] = "yesterday";
    // Far beyond a 64-bit integer. The result is not compared; decoding has to get past it and
    // return the record.
    d["userId"] = 1e300;
    d["verified"] = kit::Value::Array{};
    d["rtStatusId"] = "9";
    d["rt"] = "not a record";
    // A class name that is not known leaves the quoted tweet null, and the record around it still
    // decodes.
    d["qt"] = kit::Value::Dictionary{{"$class", "NoSuchClass"}};
    d["embeddedStatusId"] = 5;
    auto m = unarchive(withRoot(good, root));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "");
    EXPECT_TRUE(m->media().empty());
    EXPECT_EQ(m->mediaDescriptions(), std::vector<std::string>{"ok"});
    EXPECT_EQ(m->status(), 0);
    EXPECT_EQ(m->replyType(), 0);
    EXPECT_EQ(m->repliedUserCount(), 0);
    EXPECT_FALSE(m->timestamp());
    EXPECT_FALSE(m->verified());
    EXPECT_EQ(m->rt(), nullptr);
    EXPECT_EQ(m->qt(), nullptr);
    EXPECT_FALSE(m->embeddedStatusId());
    // A good field among the bad ones keeps its value.
    EXPECT_EQ(m->statusId(), "1");
    // The wrapper without its retweeted tweet keeps its own shown text's links.
    EXPECT_EQ(linkUrls(m->links()), (std::vector<std::string>{"@carol", "#shown"}));

    // Every truncation of a real file, and bytes that are no archive at all.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::span<const uint8_t> cut(good.data(), n);
        (void)unarchive(cut);
    }
    // Begins with the marker of a binary property list and then breaks off into bytes that make no
    // valid content, so a check of the marker alone would let it through.
    const std::vector<uint8_t> junk = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(unarchive(junk), nullptr);
    EXPECT_EQ(unarchive({}), nullptr);
}

TEST_F(QMBRMessageArchive, BrokenTextSurvivesAndStillFindsLinks) {
    auto m = QMBRMessage::init();
    m->setStatusId("1");
    // Two kinds of broken UTF-8: 0xC3 opens a two-byte character but "(" cannot continue it, and
    // ED A0 BD spells half of a surrogate pair. The mention and the hashtag stand after the broken
    // bytes and still have to be found.
    m->setTextDisplay(std::string("bad \xC3\x28 @anna \xED\xA0\xBD #t"));
    auto back = unarchive(archive(m));
    ASSERT_TRUE(back);
    EXPECT_TRUE(kit::text::isValidUtf8(back->textDisplay()));
    EXPECT_EQ(linkUrls(back->links()), (std::vector<std::string>{"@anna", "#t"}));
}

// A save reads the record on the main thread into plain values; only those cross to the thread that
// writes the file, so the main thread may go on setting fields meanwhile.
TEST_F(QMBRMessageArchive, BackgroundSaveWritesValuesTakenBeforeTheMainThreadSetsFields) {
    auto m = fullMessage("1", "x");
    const std::string path = kit::paths::temporary() + "/message.plist";
    for (int i = 0; i < 20; ++i) {
        // Long and short text take turns, so a file left over from the round before could not pass
        // for the new one.
        const std::string taken = i % 2 ? std::string(300, 'a') : std::string("short");
        m->setText(taken);
        // All reading of the record happens here, on this thread and before the writer starts. The
        // thread then gets the finished tree and not the message.
        auto tree = kit::KeyedArchiver::archiveTreeWithRootObject(kit::Value::object(std::shared_ptr<const kit::Archivable>(m)));
        ASSERT_TRUE(tree);
        bool written = false;
        // The flag is captured by reference, so it may not be read until the thread has been
        // joined.
        std::thread writer([&] { written = kit::KeyedArchiver::archiveTree(*tree, path); });
        for (int j = 0; j < 20; ++j) {
            m->setText("@bob " + std::to_string(j));
            m->setMedia({std::to_string(j)});
        }
        // Nothing between the start of the thread and this join may return early: destroying a
        // thread that can still be joined ends the process. That is why the ASSERTs come after it.
        writer.join();
        ASSERT_TRUE(written);
        auto back = kit::KeyedUnarchiver::unarchiveRootObjectWithFile<QMBRMessage>(path);
        ASSERT_TRUE(back);
        // The file must hold the text from before the save, not one of the "@bob 0" to "@bob 19"
        // set meanwhile.
        EXPECT_EQ(back->text(), taken);
    }
}

// ---- Classification ----

class QMBRMessageClassification : public ModelTest {};

TEST_F(QMBRMessageClassification, ReplyTypeTable) {
    signInAs("anna");
    struct Case {
        const char* description;
        const char* author;
        const char* text;
        const char* rtScreenName;
        bool directMessage;
        int32_t expected;
    };
    // In these rows 1 is a direct message, 2 a reply to the user, 3 a mention or a retweet of the
    // user, 4 the user's own tweet that starts with that mention, and 0 none of them. The direct
    // message would be a 4 by its text, so 1 goes first. With empty text even a retweet of the
    // user gives 0.
    const Case cases[] = {
        {"own tweet starting with a mention of the user", "anna", "@anna note to self", "", false, 4},
        {"reply to the user, any case", "bob", "@Anna hello", "", false, 2},
        {"mention in the middle", "bob", "hello @anna!", "", false, 3},
        {"mention at the end", "bob", "hello @ANNA", "", false, 3},
        {"retweet of the user's own tweet", "bob", "RT something", "anna", false, 3},
        {"direct message whatever its text", "anna", "@anna hi", "", true, 1},
        {"a longer name is no reply", "bob", "@annabel hello", "", false, 0},
        {"a longer name in the middle is no mention", "bob", "hi @annabel and @anna_b", "", false, 0},
        {"longer name first, the user later", "bob", "@annabel and @anna", "", false, 3},
        {"a name followed by a non-ASCII letter is a mention", "bob", "@annaé", "", false, 2},
        {"nothing", "bob", "plain text", "", false, 0},
        {"no text", "bob", "", "anna", false, 0},
    };
    for (const auto& c : cases) {
        auto m = QMBRMessage::init();
        m->setScreenName(c.author);
        m->setText(c.text);
        m->setRtScreenName(c.rtScreenName);
        // Called last, since it works out the type from the author, text and retweeted name set
        // above.
        m->finishedToSetProperties(c.directMessage);
        EXPECT_EQ(m->replyType(), c.expected) << c.description;
    }
}

TEST_F(QMBRMessageClassification, NoAccountClassifiesNothing) {
    auto m = QMBRMessage::init();
    // This mention would make a reply if anna were signed in; with no account there is no name to
    // compare it with.
    m->setText("@anna hi");
    m->finishedToSetProperties(false);
    EXPECT_EQ(m->replyType(), 0);
    EXPECT_FALSE(m->isMyUpdate());  // no screen name on either side
}

TEST_F(QMBRMessageClassification, HighlightNeedsTheWholeNameCaseSensitive) {
    signInAs("anna");
    struct Case {
        const char* text;
        const char* name;
        const char* rtScreenName;
        int32_t expected;
    };
    // An underscore can be part of a name, so "@Bob_" is someone else, while the dot in "@Bob."
    // ends the name. The rows with text "x" match through the retweeted name, which is compared
    // with the signed-in account "anna" and, unlike in the table above, with exact case.
    const Case cases[] = {
        {"hi @Bob", "Bob", "", 3},     {"hi @bob", "Bob", "", 0},        {"hi @Bobby", "Bob", "", 0},
        {"hi @Bob_", "Bob", "", 0},    {"hi @Bob.", "Bob", "", 3},       {"x", "Bob", "anna", 3},
        {"x", "Bob", "Anna", 0},
    };
    for (const auto& c : cases) {
        auto m = QMBRMessage::init();
        m->setText(c.text);
        m->setRtScreenName(c.rtScreenName);
        m->hilightUserReplyWithScreenName(c.name);
        EXPECT_EQ(m->replyType(), c.expected) << c.text << " / " << c.name;
    }
    // A highlight never lowers a type.
    auto own = QMBRMessage::init();
    // The own-tweet type 4 is higher than the 3 a highlight gives, and it must stay.
    own->setReplyType(4);
    own->hilightUserReplyWithScreenName("Bob");
    EXPECT_EQ(own->replyType(), 4);
}

TEST_F(QMBRMessageClassification, DeviceLanguage) {
    struct Case {
        std::vector<std::string> preferred;
        const char* lang;
        bool expected;
    };
    // The first preferred language decides, and just its part before the hyphen: "zh-Hant" matches
    // "zh", while "en" in second place after "pt-BR" does not count. With no tweet language or no
    // preference there is nothing to contradict, so the answer is true.
    const Case cases[] = {
        {{"en-GB"}, "en", true}, {{"en-GB"}, "de", false}, {{"en-GB"}, "", true},
        {{}, "de", true},        {{"pt-BR", "en"}, "en", false}, {{"zh-Hant"}, "zh", true},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each row starts from its own locale.
        kit::ScopedLocale scoped({.preferredLanguages = c.preferred});
        auto m = QMBRMessage::init();
        m->setLang(c.lang);
        EXPECT_EQ(m->isDeviceLanguage(), c.expected) << c.lang;
    }
}

// The photo hosts are matched in the text lower-cased as Unicode does it: any ASCII case, the Kelvin sign
// as "k"; a dotted capital I lowers to "i" and a combining dot, so it names no host.
TEST_F(QMBRMessageClassification, PhotoHostsAreFoundWhateverTheirCase) {
    // The scheme belongs to the match, so the https row is false for a host that counts with http.
    // The row with several colons shows that the search goes on past text and hosts that do not
    // match.
    const struct {
        const char* text;
        bool photo;
    } cases[] = {
        {"see http://flic.kr/p/1", true},
        {"SEE HTTP://FLIC.KR/P/1", true},
        {"see http://flic.\u212Ar/p/1", true},
        {"see http://lOC\u212AERZ.COM/s/1", true},
        {"see http://\u0130mgur.com/1", false},
        {"see https://flic.kr/p/1", false},
        {"http://img.l", false},  // cut short at the end
        {"a: b: http://example.com http://i.imgur.com/x", true},
        {"", false},
    };
    for (const auto& c : cases) {
        auto m = QMBRMessage::init();
        m->setText(c.text);
        EXPECT_EQ(m->containsPhoto(), c.photo) << c.text;
    }
}

TEST_F(QMBRMessageClassification, QueriesOverRelatedRecords) {
    auto rt = QMBRMessage::init();
    rt->setScreenName("orig");
    rt->setName("Original");
    rt->setProfile_image_url("https://a/orig");
    rt->setText("look HTTP://Twitpic.com/abc");
    auto m = QMBRMessage::init();
    m->setScreenName("bob");
    m->setName("Bob");
    m->setProfile_image_url("https://a/bob");
    // The wrapper's own text names no host, so a photo found later can come from the retweeted
    // tweet alone.
    m->setText("no photo here");

    EXPECT_FALSE(m->containsPhoto());
    EXPECT_EQ(m->userFromRetweet(), nullptr);
    m->setRt(rt);
    EXPECT_EQ(m->userFromRetweet(), nullptr);  // not a wrapper without rtStatusId
    m->setRtStatusId("5");
    EXPECT_TRUE(m->containsPhoto());
    auto u = m->userFromRetweet();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->screen_name(), "orig");
    EXPECT_EQ(u->name(), "Original");
    EXPECT_EQ(u->profile_image_url(), "https://a/orig");
    // The wrapper's own author is still available next to the retweeted one.
    EXPECT_EQ(m->userFromStatus()->screen_name(), "bob");

    EXPECT_FALSE(m->containsEmbeddedTweet());
    EXPECT_EQ(m->userFromQuotedTweet(), nullptr);
    auto qt = QMBRMessage::init();
    qt->setScreenName("quoted");
    // The literal text "(null)" stands for no quoted tweet, even with the record and its id both
    // set.
    qt->setText("(null)");
    m->setQt(qt);
    m->setEmbeddedStatusId("7");
    EXPECT_FALSE(m->containsEmbeddedTweet());
    qt->setText("real");
    EXPECT_TRUE(m->containsEmbeddedTweet());
    EXPECT_EQ(m->userFromQuotedTweet()->screen_name(), "quoted");
    // The quoted record is still attached, but an empty id is enough to make the quoted user null.
    m->setEmbeddedStatusId("");
    EXPECT_EQ(m->userFromQuotedTweet(), nullptr);

    m->setMedia({"a"});
    m->setMediaDescriptions({"b"});
    // Clears both lists together, so no description is left without its picture.
    m->loadMedia();
    EXPECT_TRUE(m->media().empty());
    EXPECT_TRUE(m->mediaDescriptions().empty());
}

TEST(QMBRMessageEquality, SameNonEmptyIdOnly) {
    // Two separate objects, so the final check can succeed through the id alone and not because
    // both are the same record.
    auto a = QMBRMessage::init(), b = QMBRMessage::init();
    EXPECT_FALSE(a->isEqual(*a));  // no id: equal to nothing, not even itself
    a->setStatusId("10");
    b->setStatusId("010");
    EXPECT_FALSE(a->isEqual(*b));  // string equality, not numeric
    b->setStatusId("10");
    EXPECT_TRUE(a->isEqual(*b));
}

}  // namespace
