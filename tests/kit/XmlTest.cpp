/*
 * Runs documents through XmlReader and compares what its delegate is told, written down as text,
 * with the expected list of events. A complete document goes through parse, which returns a
 * result; pieces go through feed and then finish, where error() and stopped() tell why a call
 * returned false. Both routes must give the same events for the same document. The remaining tests
 * cover attribute lookup, errors and their lines, a delegate that stops the reader, and limits on
 * entity expansion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/Xml.h"
#include "tests/support/TestData.h"

using kit::XmlReader;

namespace {

// Records events as text; consecutive character pieces are joined, since where a parser
// splits text is its own business.
class Recorder : public kit::XmlDelegate {
public:
    std::vector<std::string> events;
    std::string stopAtStartOf;

    // Attributes are written in the order received and without quotes, so b="x&quot;y" shows up as
    // b=x"y. Names and values are copied into strings because a string_view does not own its text
    // and the events are compared after parsing.
    void xmlStartElement(XmlReader& reader, std::string_view name, const kit::XmlAttributes& attributes) override {
        std::string e = "<" + std::string(name);
        for (size_t i = 0; i < attributes.size(); ++i) {
            e += " " + std::string(attributes[i].first) + "=" + std::string(attributes[i].second);
        }
        events.push_back(e + ">");
        // Stopping comes after the event is stored, so the element that stops the reader is itself
        // the last event recorded.
        if (name == stopAtStartOf) reader.stop();
    }
    void xmlCharacters(XmlReader&, std::string_view text) override {
        // Only a text event directly before this one is extended. A tag or CDATA section in
        // between starts a new text event.
        if (!events.empty() && events.back().starts_with("text:")) {
            events.back() += text;
        } else {
            events.push_back("text:" + std::string(text));
        }
    }
    void xmlEndElement(XmlReader&, std::string_view name) override { events.push_back("</" + std::string(name) + ">"); }
    void xmlCdata(XmlReader&, std::string_view text) override { events.push_back("cdata:" + std::string(text)); }
};

// One document with a declaration, named and numeric character references, CDATA holding markup,
// an empty element, multi-byte text and both kinds of attribute quotes. The elements follow each
// other without whitespace, which would otherwise be reported as text.
const char* const kUsers =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<users_list>"
    "<users type=\"array\">"
    "<user><id>12</id><name>Ann &amp; Bo &lt;3 &#x1F600;&#233;</name>"
    "<description><![CDATA[<b>bold</b> & raw]]></description>"
    "<status><text>hi</text></status></user>"
    "<user><id>13</id><screen_name>日本</screen_name><profile_image_url/></user>"
    "</users>"
    "<next_cursor a=\"1\" b=\"x&quot;y\" c='z'>1300794057949944903</next_cursor>"
    "</users_list>";

// The declaration and the line break after it leave no event. The empty element gives both a start
// and an end, and the CDATA text keeps its tags and its bare ampersand.
const std::vector<std::string> kUsersEvents = {
    "<users_list>",
    "<users type=array>",
    "<user>",
    "<id>", "text:12", "</id>",
    "<name>", "text:Ann & Bo <3 😀é", "</name>",
    "<description>", "cdata:<b>bold</b> & raw", "</description>",
    "<status>", "<text>", "text:hi", "</text>", "</status>",
    "</user>",
    "<user>", "<id>", "text:13", "</id>", "<screen_name>", "text:日本", "</screen_name>",
    "<profile_image_url>", "</profile_image_url>", "</user>",
    "</users>",
    "<next_cursor a=1 b=x\"y c=z>", "text:1300794057949944903", "</next_cursor>",
    "</users_list>",
};

}  // namespace

TEST(XmlReader, EventsInDocumentOrderWithAttributesEntitiesAndCdata) {
    Recorder whole;
    auto result = XmlReader::parse(kUsers, whole);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(whole.events, kUsersEvents);

    // Fed a byte at a time (splitting UTF-8 sequences and entity references), nothing changes.
    Recorder chunked;
    // The three bytes of 日 arrive in three calls and the five of &amp; in five, so the reader has
    // to keep unfinished pieces from one feed to the next.
    XmlReader reader(chunked);
    const std::string_view doc = kUsers;
    for (size_t i = 0; i < doc.size(); ++i) ASSERT_TRUE(reader.feed(doc.substr(i, 1))) << i;
    EXPECT_TRUE(reader.finish());
    EXPECT_FALSE(reader.error().has_value());
    EXPECT_EQ(chunked.events, kUsersEvents);
}

TEST(XmlReader, AttributeLookup) {
    // Overrides the start callback alone and looks at one element. The found value is already
    // decoded, and a name that is not there leaves its optional unset.
    struct Probe : kit::XmlDelegate {
        std::optional<std::string> b, missing;
        void xmlStartElement(XmlReader&, std::string_view name, const kit::XmlAttributes& a) override {
            if (name != "next_cursor") return;
            if (auto v = a.value("b")) b = std::string(*v);
            if (auto v = a.value("missing")) missing = std::string(*v);
        }
    } probe;
    ASSERT_TRUE(XmlReader::parse(kUsers, probe).has_value());
    EXPECT_EQ(probe.b, "x\"y");
    EXPECT_FALSE(probe.missing.has_value());
}

TEST(XmlReader, StopsAtTheFirstErrorKeepingWhatWasRead) {
    struct Case {
        std::string document;
        std::vector<std::string> events;
        uint64_t line;
    };
    const Case cases[] = {
        // Cut short: the events so far, then the error when the end is declared.
        {"<users>\n<user><id>1</id><name>Al", {"<users>", "text:\n", "<user>", "<id>", "text:1", "</id>", "<name>", "text:Al"}, 2},
        // Mismatched tag: nothing after it is delivered.
        {"<a>\n<b>x</a><c/>", {"<a>", "text:\n", "<b>", "text:x"}, 2},
        // An undefined entity.
        {"<a>x &nbsp; y</a>", {"<a>", "text:x "}, 1},
        {"", {}, 1},
    };
    for (const Case& c : cases) {
        Recorder r;
        auto result = XmlReader::parse(c.document, r);
        ASSERT_FALSE(result.has_value()) << c.document;
        EXPECT_EQ(result.error().line, c.line) << c.document;
        EXPECT_FALSE(result.error().message.empty());
        EXPECT_EQ(r.events, c.events) << c.document;
    }

    // Fed in pieces, the reader refuses further input after an error.
    Recorder r;
    XmlReader reader(r);
    EXPECT_TRUE(reader.feed("<a><b>"));
    // The tag closes a while b is still open. From then on even a well-formed piece is refused,
    // finish fails as well, and no event for c is recorded.
    EXPECT_FALSE(reader.feed("</a>"));
    EXPECT_FALSE(reader.feed("<c/>"));
    EXPECT_FALSE(reader.finish());
    ASSERT_TRUE(reader.error().has_value());
    EXPECT_EQ(r.events, (std::vector<std::string>{"<a>", "<b>"}));
}

TEST(XmlReader, StopFromACallbackIsNotAnError) {
    Recorder r;
    r.stopAtStartOf = "status";
    XmlReader reader(r);
    // feed returns false for a stop just as it does for an error, so a caller has to ask stopped()
    // and error() to tell them apart. After a stop finish succeeds, although the document was not
    // read to its end.
    EXPECT_FALSE(reader.feed(kUsers));
    EXPECT_TRUE(reader.stopped());
    EXPECT_FALSE(reader.error().has_value());
    EXPECT_TRUE(reader.finish());
    EXPECT_EQ(r.events.back(), "<status>");
}

TEST(XmlReader, EntityExpansionIsBounded) {
    // Billion laughs: each level multiplies by ten.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    // Each entity refers ten times to the one before it. lol0 has 3 characters, lol1 30 and lol2
    // 300, so lol9 would come to 3,000,000,000.
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&lol" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb += "]><lolz>&lol9;</lolz>";
    Recorder r;
    auto result = XmlReader::parse(bomb, r);
    ASSERT_FALSE(result.has_value());
    size_t delivered = 0;
    for (const std::string& e : r.events) delivered += e.size();
    // The reader may hand over some text before it gives up, so the test sets a ceiling on the
    // recorded size instead of asking for none.
    EXPECT_LT(delivered, 10'000'000u);

    // External entities are never fetched; a small internal one expands normally.
    const std::string path = corvana::testing::fixturePath("xml/secret.txt");
    Recorder external;
    // The brackets make the result visible: &who; becomes "world", while &ext; leaves nothing
    // between them and does not make the document fail.
    auto ok = XmlReader::parse("<!DOCTYPE a [<!ENTITY ext SYSTEM \"file://" + path +
                                   "\"><!ENTITY who \"world\">]><a>hello &who;[&ext;]</a>",
                               external);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(external.events, (std::vector<std::string>{"<a>", "text:hello world[]", "</a>"}));
}
