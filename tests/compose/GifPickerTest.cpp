// The GIF picker: the exact requests it sends to each service, the renditions it takes from their
// answers, and the picker screen from the reaction index to a chosen GIF.
#include <gtest/gtest.h>

#include "compose/QMBRGifSearch.h"
#include "compose/QMBRGifSearchViewController.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

using namespace corvana::testing;
using QMBRGifSearch::Provider;

namespace {

// Each test gets a fresh fixture that points both GIF services at one local FakeServer through
// deployment overrides, so the production request code runs unchanged. The first three tests call
// the static QMBRGifSearch functions directly: URL building, reply parsing and title formatting.
// The last joins them through the picker screen, where choosing a reaction runs a search, the
// reply fills the cells and a chosen cell reaches the post controller. Overrides live outside the
// fixture, so they are set before each test body and cleared after it.
class GifPickerTest : public ::testing::Test {
protected:
    // The path prefixes let one server tell the two services apart, and the different keys would
    // expose a request built with the other service's key.
    void SetUp() override {
        kit::deployment::setOverride("giphy.apiBase", server.url("/giphy"));
        kit::deployment::setOverride("giphy.apiKey", "gk");
        kit::deployment::setOverride("tenor.apiBase", server.url("/tenor"));
        kit::deployment::setOverride("tenor.apiKey", "tk");
    }
    void TearDown() override { kit::deployment::clearOverrides(); }

    TempHome home;
    FakeServer server;
};

TEST_F(GifPickerTest, RequestsCarryEachServicesParametersExactly) {
    struct Case {
        Provider provider;
        bool trending;
        std::string search;
        std::string pathAndQuery;
    };
    // The services differ in key name, limit and search parameter. Search text must be
    // percent-encoded: left raw, the ampersand in "a&b" would end q at "a" and begin another
    // parameter.
    const std::vector<Case> cases{
        {Provider::Tenor, true, "", "/tenor/v1/trending?key=tk&limit=50"},
        {Provider::Tenor, false, "thumbs up", "/tenor/v1/search?key=tk&limit=50&tag=thumbs%20up"},
        {Provider::Giphy, true, "", "/giphy/v1/gifs/trending?api_key=gk&limit=80"},
        {Provider::Giphy, false, "cat", "/giphy/v1/gifs/search?api_key=gk&limit=80&q=cat"},
        {Provider::Giphy, false, "a&b", "/giphy/v1/gifs/search?api_key=gk&limit=80&q=a%26b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QMBRGifSearch::requestURL(c.provider, c.trending, c.search), server.url(c.pathAndQuery));
    }
    // No key is built in.
    kit::deployment::clearOverrides();
    EXPECT_TRUE(QMBRGifSearch::requestURL(Provider::Giphy, true).starts_with("https://api.giphy.com/v1/gifs/trending?api_key=&"));
}

TEST_F(GifPickerTest, RenditionHandedBackIsTheFirstBelowTheCap) {
    // Tenor sizes are numbers. In the first entry 2000000 is over the cap, so m1 at 250000 wins,
    // although t1 at 90000 would also fit. The two entries without usable media are dropped,
    // leaving two items from four. In the last, 300000 already counts as too big, and t2, having
    // no size, is not picked as the main GIF.
    const std::string tenor = R"({"results":[
        {"media":[{"gif":{"url":"g1","size":2000000,"preview":"p1"},"mediumgif":{"url":"m1","size":250000},
                   "tinygif":{"url":"t1","size":90000},"mp4":{"url":"v1"}}]},
        {"id":"no media"},
        {"media":[]},
        {"media":[{"gif":{"url":"g2","size":300000},"mediumgif":{"url":"m2","size":300001},"tinygif":{"url":"t2"}}]}]})";
    auto items = QMBRGifSearch::parseReply(Provider::Tenor, tenor);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].gif, "m1");
    EXPECT_EQ((*items)[0].smallGif, "t1");
    EXPECT_EQ((*items)[0].thumbnail, "p1");
    EXPECT_EQ((*items)[0].video, "v1");
    EXPECT_EQ((*items)[1].gif, "g2");  // none below the cap: the "gif" rendition

    // Giphy sends sizes as strings, so they have to be converted before comparing. 900000 and
    // 400000 fail, then fh at 120000 is taken ahead of the smaller fw.
    const std::string giphy = R"({"data":[{"images":{
        "original":{"url":"o","size":"900000","mp4":"o.mp4"},"downsized_medium":{"url":"dm","size":"400000"},
        "fixed_height":{"url":"fh","size":"120000"},"fixed_width":{"url":"fw","size":"100000"},
        "original_still":{"url":"still"}}}]})";
    items = QMBRGifSearch::parseReply(Provider::Giphy, giphy);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].gif, "fh");
    EXPECT_EQ((*items)[0].smallGif, "fw");
    EXPECT_EQ((*items)[0].thumbnail, "still");
    EXPECT_EQ((*items)[0].video, "o.mp4");

    // Valid JSON with the wrong top-level type fails just as unparsable text does.
    EXPECT_FALSE(QMBRGifSearch::parseReply(Provider::Giphy, "[1,2]"));
    EXPECT_FALSE(QMBRGifSearch::parseReply(Provider::Tenor, "not json"));
}

TEST_F(GifPickerTest, ReactionTitlesAndTheSearchTheyRun) {
    EXPECT_EQ(QMBRGifSearch::reactionIndex().size(), 45u);
    // The prefix goes, whatever its case, and underscores become spaces; passing false skips the
    // capitals.
    EXPECT_EQ(QMBRGifSearch::displayTitle("giphy_mic_drop"), "Mic Drop");
    EXPECT_EQ(QMBRGifSearch::displayTitle("GIPHY_thumbs_up", false), "thumbs up");
    EXPECT_EQ(QMBRGifSearch::displayTitle("giphy_trending"), "Trending");
}

TEST_F(GifPickerTest, PickerGoesFromTheIndexToResultsAndHandsBackTheChosenGif) {
    std::string items;
    for (int i = 0; i < 14; ++i) {
        // The size of 1000 is below the cap, so the "gif" address is kept, and its differing from
        // the tiny one shows which rendition is handed back.
        items += std::string(i ? "," : "") + R"({"media":[{"gif":{"url":"https://gif/)" + std::to_string(i) +
                 R"(","size":1000},"tinygif":{"url":"https://tiny/)" + std::to_string(i) + R"("}}]})";
    }
    server.route("GET", "/tenor/v1/search", Reply::json(R"({"results":[)" + items + "]}"));
    kit::UserDefaults::standardUserDefaults().setInteger(1, "gifProvider");
    auto picker = QMBRGifSearchViewController::init();
    std::vector<std::string> chosen;
    picker->setPostController([&](const std::string& url) { chosen.push_back(url); });
    auto window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(picker);
    window->makeKeyAndVisible();
    ASSERT_EQ(picker->gifProvider(), Provider::Tenor);
    EXPECT_TRUE(picker->isIndex());
    EXPECT_EQ(picker->collectionView()->subviews().size(), 45u);

    const auto& names = QMBRGifSearch::reactionIndex();
    const size_t thumbsUp = size_t(std::find(names.begin(), names.end(), "giphy_thumbs_up") - names.begin());
    // selectImage depends on the mode: on the index it starts that reaction's search, on results
    // it hands back a GIF.
    picker->selectImage(thumbsUp);
    EXPECT_FALSE(picker->isIndex());
    EXPECT_EQ(picker->searchBar()->text(), "Thumbs Up");
    // The reply arrives through the run loop, so it must be pumped before the cells are checked.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return picker->results().size() == 14; }, 20));
    // A single request also proves that showing the index sent none.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "key=tk&limit=50&tag=thumbs%20up");
    EXPECT_TRUE(picker->isBigCell(0));
    EXPECT_FALSE(picker->isBigCell(1));
    EXPECT_TRUE(picker->isBigCell(12));
    const auto& cells = picker->collectionView()->subviews();
    ASSERT_EQ(cells.size(), 14u);
    // Big cells, here 0 and 12, span the window's full 540 points; cell 1 stays under 300.
    EXPECT_EQ(cells[0]->frame().width(), 540);
    EXPECT_LT(cells[1]->frame().width(), 300);
    EXPECT_EQ(cells[12]->frame().width(), 540);

    picker->selectImage(13);
    EXPECT_EQ(chosen, (std::vector<std::string>{"https://gif/13"}));
}

}  // namespace
