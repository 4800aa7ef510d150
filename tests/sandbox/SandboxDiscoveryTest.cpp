// The sandbox's discovery answers: the moments page with each moment's cover picture on the media
// host, as the service's page carries it, and the user search in pages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "search/QMBRMoment.h"
#include "search/QMBRMomentsPage.h"
#include "tests/sandbox/SandboxTestSupport.h"

namespace {

using corvana::testing::SandboxFixture;

// The width a PNG's header gives, or 0 for anything else.
uint32_t discoveryPngWidth(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return 0;
    uint32_t w = 0;
    for (int i = 16; i < 20; ++i) w = (w << 8) | static_cast<unsigned char>(bytes[size_t(i)]);
    return w;
}

TEST(SandboxDiscovery, EveryMomentHasACoverPictureTheMediaHostServesAtTheSizeAsked) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto page = f.client()->Get("/i/moments");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    const std::string host = "127.0.0.1:" + std::to_string(f.port());
    const auto moments = QMBRMomentsPage::momentsFromHTML(page->body, host, host);
    ASSERT_FALSE(moments.empty());
    // The cover element carries the picture under the service's own class names.
    EXPECT_NE(page->body.find("class=\"MomentMediaItem-entity MomentMediaItem-entity--image\""), std::string::npos);
    const std::string mediaBase = "http://" + host + "/media/";
    for (const auto& m : moments) {
        SCOPED_TRACE(*m->momentId);
        ASSERT_TRUE(m->thumbnail);
        ASSERT_TRUE(m->thumbnail->starts_with(mediaBase)) << *m->thumbnail;
        EXPECT_TRUE(m->thumbnail->ends_with(".jpg:small")) << *m->thumbnail;
    }
    // Drawn on demand at the size after the colon; the same moment draws the same picture.
    const std::string path = moments[0]->thumbnail->substr(std::string("http://" + host).size());
    const std::string stem = path.substr(0, path.rfind(':'));
    const struct {
        std::string size;
        uint32_t width;
    } sizes[] = {{"small", 680}, {"large", 1200}, {"thumb", 150}};
    for (const auto& s : sizes) {
        auto picture = f.client()->Get((stem + ":" + s.size).c_str());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200) << s.size;
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(discoveryPngWidth(picture->body), s.width) << s.size;
    }
    ASSERT_GE(moments.size(), 2u);
    auto again = f.client()->Get(path.c_str());
    auto repeated = f.client()->Get(path.c_str());
    auto other = f.client()->Get(moments.back()->thumbnail->substr(std::string("http://" + host).size()).c_str());
    ASSERT_TRUE(again && repeated && other);
    EXPECT_EQ(again->body, repeated->body);
    EXPECT_NE(again->body, other->body) << "each moment has a picture of its own";
}

TEST(SandboxDiscovery, UserSearchAnswersInPagesOfTwenty) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto ids = [&](const std::string& page) {
        sandbox::oauth::Params params = {{"q", "a"}};
        if (!page.empty()) params.emplace_back("page", page);
        auto r = f.get("/1.1/users/search.json", params);
        std::vector<int64_t> out;
        if (!r || r->status != 200) return out;
        for (const auto& u : nlohmann::json::parse(r->body)) out.push_back(u["id"].get<int64_t>());
        return out;
    };
    const auto first = ids(""), pageOne = ids("1"), second = ids("2"), beyond = ids("99");
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(pageOne, first);
    ASSERT_FALSE(second.empty());
    EXPECT_GT(second.front(), first.back()) << "the second page goes on where the first stopped";
    EXPECT_TRUE(beyond.empty());
}

}  // namespace
