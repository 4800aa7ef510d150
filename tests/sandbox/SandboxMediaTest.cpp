// The moving pictures the sandbox makes: the MP4s its tweets name are read box by box and every
// frame is decoded again; the GIF is read back with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "tests/sandbox/SandboxTestSupport.h"

namespace {

using corvana::testing::SandboxFixture;
using nlohmann::json;

uint32_t be32(std::string_view data, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
}

// The boxes directly inside `data`; nullopt when a size does not fit what holds it.
std::optional<std::vector<std::pair<std::string, std::string_view>>> boxes(std::string_view data) {
    std::vector<std::pair<std::string, std::string_view>> out;
    size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8) return std::nullopt;
        const size_t size = be32(data, at);
        if (size < 8 || size > data.size() - at) return std::nullopt;
        out.emplace_back(std::string(data.substr(at + 4, 4)), data.substr(at + 8, size - 8));
        at += size;
    }
    return out;
}

// The body of the box at the end of `path` (each step a child of the one before), or nullopt.
std::optional<std::string_view> find(std::string_view data, std::initializer_list<const char*> path) {
    for (const char* type : path) {
        auto list = boxes(data);
        if (!list) return std::nullopt;
        bool found = false;
        for (const auto& [t, body] : *list) {
            if (t == type) {
                data = body;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return data;
}

struct Movie {
    int width = 0, height = 0;
    size_t samples = 0, decoded = 0;
    std::string problem;  // empty when the file reads and every frame decodes
};

// Reads an MP4 as a player would: the track's size, the sample table, the decoder configuration,
// then each sample through an H.264 decoder.
Movie readMovie(const std::string& file) {
    Movie m;
    auto top = boxes(file);
    if (!top || top->size() != 3 || (*top)[0].first != "ftyp" || (*top)[1].first != "moov" || (*top)[2].first != "mdat") {
        m.problem = "not ftyp, moov, mdat";
        return m;
    }
    auto tkhd = find(file, {"moov", "trak", "tkhd"});
    auto stbl = find(file, {"moov", "trak", "mdia", "minf", "stbl"});
    if (!tkhd || !stbl) {
        m.problem = "no track header or sample table";
        return m;
    }
    m.width = static_cast<int>(be32(*tkhd, 76) >> 16);
    m.height = static_cast<int>(be32(*tkhd, 80) >> 16);
    auto stsz = find(*stbl, {"stsz"});
    auto stco = find(*stbl, {"stco"});
    auto stsd = find(*stbl, {"stsd"});
    if (!stsz || !stco || !stsd || stsd->size() < 8) {
        m.problem = "sample table incomplete";
        return m;
    }
    // stsd: version and flags, entry count, then the avc1 entry, whose fields take 78 bytes.
    auto avc1 = find(stsd->substr(8), {"avc1"});
    if (!avc1 || avc1->size() < 78) {
        m.problem = "no avc1 entry";
        return m;
    }
    auto avcC = find(avc1->substr(78), {"avcC"});
    if (!avcC || avcC->size() < 8) {
        m.problem = "no avcC";
        return m;
    }
    const size_t spsLength = static_cast<unsigned char>((*avcC)[6]) << 8 | static_cast<unsigned char>((*avcC)[7]);
    const std::string_view sps = avcC->substr(8, spsLength);
    const size_t ppsAt = 8 + spsLength + 1;
    const size_t ppsLength = static_cast<unsigned char>((*avcC)[ppsAt]) << 8 | static_cast<unsigned char>((*avcC)[ppsAt + 1]);
    const std::string_view pps = avcC->substr(ppsAt + 2, ppsLength);
    const std::string startCode("\0\0\0\1", 4);

    m.samples = be32(*stsz, 8);
    size_t offset = be32(*stco, 8);
    ISVCDecoder* decoder = nullptr;
    WelsCreateDecoder(&decoder);
    SDecodingParam param{};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    decoder->Initialize(&param);
    for (size_t i = 0; i < m.samples && m.problem.empty(); ++i) {
        const size_t size = be32(*stsz, 12 + 4 * i);
        if (offset + size > file.size()) {
            m.problem = "sample past the end";
            break;
        }
        std::string annexB = i == 0 ? startCode + std::string(sps) + startCode + std::string(pps) : "";
        for (size_t at = offset; at + 4 <= offset + size;) {
            const size_t nal = be32(file, at);
            annexB += startCode + file.substr(at + 4, nal);
            at += 4 + nal;
        }
        unsigned char* planes[3] = {};
        SBufferInfo info{};
        const int state = decoder->DecodeFrameNoDelay(reinterpret_cast<const unsigned char*>(annexB.data()),
                                                      static_cast<int>(annexB.size()), planes, &info);
        if (state != dsErrorFree) {
            m.problem = "sample " + std::to_string(i) + " does not decode: " + std::to_string(state);
        } else if (info.iBufferStatus == 1 && info.UsrData.sSystemBuffer.iWidth == m.width &&
                   info.UsrData.sSystemBuffer.iHeight == m.height) {
            ++m.decoded;
        }
        offset += size;
    }
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
    if (m.problem.empty() && offset != file.size()) m.problem = "samples do not fill mdat";
    return m;
}

// The media a tweet of this kind carries, as statuses/show gives it.
json mediaOf(SandboxFixture& f, const std::string& kind) {
    auto rows = f.server().store().rows("SELECT id FROM tweets WHERE media = ? AND deleted = 0 LIMIT 1", {kind});
    if (rows.empty()) return {};
    auto r = f.get("/1.1/statuses/show.json", {{"id", rows[0][0]}, {"tweet_mode", "extended"}});
    if (!r || r->status != 200) return {};
    return json::parse(r->body)["extended_entities"]["media"][0];
}

std::string pathOf(const std::string& url) { return url.substr(url.find('/', std::strlen("http://"))); }

TEST(SandboxMedia, TheVideosTweetsNameArePlayableMp4s) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    struct Case {
        const char* kind;        // the tweet's media
        const char* type;        // its media entity's type
        int width, height, frames;
    };
    for (const Case& c : {Case{"gif", "animated_gif", 480, 360, 24}, Case{"video", "video", 640, 360, 48}}) {
        SCOPED_TRACE(c.kind);
        const json media = mediaOf(f, c.kind);
        ASSERT_EQ(media.value("type", ""), c.type);
        std::string url;
        for (const auto& v : media["video_info"]["variants"]) {
            const std::string u = v["url"];
            if (v["content_type"] == "video/mp4" && (c.width != 640 || u.ends_with("/640x360.mp4"))) url = u;
        }
        ASSERT_FALSE(url.empty());
        auto r = f.client()->Get(pathOf(url).c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "video/mp4");
        const Movie m = readMovie(r->body);
        EXPECT_EQ(m.problem, "");
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.samples, static_cast<size_t>(c.frames));
        EXPECT_EQ(m.decoded, m.samples);
    }
}

TEST(SandboxMedia, AnimatedGifLoopsForEverAndMoves) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const json media = mediaOf(f, "gif");
    const std::string mp4 = media["video_info"]["variants"][0]["url"];
    auto r = f.client()->Get((pathOf(mp4).substr(0, pathOf(mp4).size() - 4) + ".gif").c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/gif");

    struct Reading {
        std::string_view rest;
    } reading{r->body};
    int error = 0;
    GifFileType* gif = DGifOpen(&reading, [](GifFileType* g, GifByteType* into, int length) {
        auto* state = static_cast<Reading*>(g->UserData);
        const size_t n = std::min(state->rest.size(), static_cast<size_t>(length));
        std::memcpy(into, state->rest.data(), n);
        state->rest.remove_prefix(n);
        return static_cast<int>(n);
    }, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 480);
    EXPECT_EQ(gif->SHeight, 360);
    ASSERT_EQ(gif->ImageCount, 24);

    // NETSCAPE2.0 with a loop count of 0, before the first frame; every frame has a delay.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
            next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0) {
            loops = true;
        }
    }
    EXPECT_TRUE(loops);
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 5, &control), GIF_OK);
    EXPECT_GT(control.DelayTime, 0);
    const size_t pixels = 480 * 360;
    EXPECT_NE(std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[12].RasterBits, pixels), 0);
    DGifCloseFile(gif, &error);
}

}  // namespace
