// The moving pictures the sandbox makes: the MP4s and the streamed form its tweets name are read box
// by box and every frame is decoded again; the GIF is read back with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <wels/codec_api.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "tests/sandbox/SandboxTestSupport.h"
#include "tools/sandbox/Animation.h"
#include "tools/sandbox/Media.h"

namespace {

using corvana::testing::SandboxFixture;
using nlohmann::json;

// Reads four bytes, most significant first: 00 00 01 02 gives 258. The cast keeps bytes of 0x80
// and above from being sign-extended into the higher bits. The caller makes sure that four bytes
// are there.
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
        // A box starts with a four-byte size and a four-byte type, so fewer than 8 bytes left over
        // cannot be one.
        if (data.size() - at < 8) return std::nullopt;
        const size_t size = be32(data, at);
        // The size counts its own header. Refusing anything below 8 also keeps the loop moving,
        // since a size of 0 would never advance `at`; the special sizes 0 and 1 of the format are
        // therefore not accepted. Comparing with what is left avoids adding to `at`.
        if (size < 8 || size > data.size() - at) return std::nullopt;
        // The body is a view into the caller's bytes without the 8 header bytes, so it can be
        // passed to this function again to read the children.
        out.emplace_back(std::string(data.substr(at + 4, 4)), data.substr(at + 8, size - 8));
        at += size;
    }
    return out;
}

// The body of the box at the end of `path` (each step a child of the one before), or nullopt.
std::optional<std::string_view> find(std::string_view data, std::initializer_list<const char*> path) {
    // Each step narrows `data` to the body of the box just found, so the next type is looked for
    // only among its direct children.
    for (const char* type : path) {
        auto list = boxes(data);
        if (!list) return std::nullopt;
        bool found = false;
        for (const auto& [t, body] : *list) {
            // The first box of a type wins; a second track, for example, would not be looked at.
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

// The views point into the strings given to readMovie or readFragmented, so those reply bodies
// have to outlive the Movie.
struct Movie {
    int width = 0, height = 0;
    std::string_view sps, pps;
    std::vector<std::string_view> samples;  // each a run of length-prefixed NAL units
    // Counts only frames that came out in the size the header states, which is why tests compare
    // it with the number of samples.
    size_t decoded = 0;
    std::string problem;  // empty when the file reads and every frame decodes
};

// The track's size and decoder configuration from a movie header; false with the problem set.
bool readHeader(std::string_view moov, Movie& m) {
    auto tkhd = find(moov, {"trak", "tkhd"});
    auto stsd = find(moov, {"trak", "mdia", "minf", "stbl", "stsd"});
    if (!tkhd || !stsd || stsd->size() < 8) {
        m.problem = "no track header or sample description";
        return false;
    }
    // Width and height are 16.16 fixed-point numbers, at 76 and 80 in a version 0 header. The
    // shift drops the fraction: 0x02800000 becomes 640.
    m.width = static_cast<int>(be32(*tkhd, 76) >> 16);
    m.height = static_cast<int>(be32(*tkhd, 80) >> 16);
    // stsd: version and flags, entry count, then the avc1 entry, whose fields take 78 bytes.
    auto avc1 = find(stsd->substr(8), {"avc1"});
    // The boxes inside the avc1 entry start after its fixed fields, so those are skipped before
    // the search for avcC goes on.
    auto avcC = avc1 && avc1->size() >= 78 ? find(avc1->substr(78), {"avcC"}) : std::nullopt;
    if (!avcC || avcC->size() < 8) {
        m.problem = "no avcC";
        return false;
    }
    // The parameter set's 16-bit length is at bytes 6 and 7 and its data starts at 8. Only the
    // first set of each kind is read.
    const size_t spsLength = static_cast<unsigned char>((*avcC)[6]) << 8 | static_cast<unsigned char>((*avcC)[7]);
    m.sps = avcC->substr(8, spsLength);
    // The extra byte is the count of picture parameter sets. With an SPS of 10 bytes, ppsAt is 19,
    // the length takes bytes 19 and 20 and the PPS starts at 21.
    const size_t ppsAt = 8 + spsLength + 1;
    const size_t ppsLength = static_cast<unsigned char>((*avcC)[ppsAt]) << 8 | static_cast<unsigned char>((*avcC)[ppsAt + 1]);
    m.pps = avcC->substr(ppsAt + 2, ppsLength);
    return true;
}

// Every sample through an H.264 decoder, as a player would feed it.
void decodeAll(Movie& m) {
    // The length is given because a string built from the bare literal would end at its first zero
    // byte.
    const std::string startCode("\0\0\0\1", 4);
    // One decoder takes all the samples in order, since later frames may be coded as changes to
    // earlier ones.
    ISVCDecoder* decoder = nullptr;
    WelsCreateDecoder(&decoder);
    SDecodingParam param{};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    decoder->Initialize(&param);
    // Stops at the first failure, so `problem` names the sample that failed first and not one that
    // suffered from it.
    for (size_t i = 0; i < m.samples.size() && m.problem.empty(); ++i) {
        const std::string_view sample = m.samples[i];
        // An MP4 keeps the parameter sets in its header and not in the samples, so they are put
        // before the first one; the decoder cannot start without them.
        std::string annexB = i == 0 ? startCode + std::string(m.sps) + startCode + std::string(m.pps) : "";
        for (size_t at = 0; at + 4 <= sample.size();) {
            // Samples carry a four-byte length before each NAL unit, where the decoder expects
            // start codes. A prefix of 5 and its 5 bytes become a start code and the same 5 bytes,
            // and `at` moves on by 9.
            const size_t nal = be32(sample, at);
            annexB += startCode + std::string(sample.substr(at + 4, nal));
            at += 4 + nal;
        }
        unsigned char* planes[3] = {};
        SBufferInfo info{};
        const int state = decoder->DecodeFrameNoDelay(reinterpret_cast<const unsigned char*>(annexB.data()),
                                                      static_cast<int>(annexB.size()), planes, &info);
        if (state != dsErrorFree) {
            // A frame that is missing or of another size sets no problem; it is just not counted,
            // and shows as `decoded` falling short of the samples.
            m.problem = "sample " + std::to_string(i) + " does not decode: " + std::to_string(state);
        } else if (info.iBufferStatus == 1 && info.UsrData.sSystemBuffer.iWidth == m.width &&
                   info.UsrData.sSystemBuffer.iHeight == m.height) {
            ++m.decoded;
        }
    }
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
}

// A whole MP4: ftyp, moov with the sample table, mdat.
Movie readMovie(const std::string& file) {
    Movie m;
    auto top = boxes(file);
    // The order matters as well as the names: the check at the end takes mdat for the last box, so
    // that its end is the end of the file.
    if (!top || top->size() != 3 || (*top)[0].first != "ftyp" || (*top)[1].first != "moov" || (*top)[2].first != "mdat") {
        m.problem = "not ftyp, moov, mdat";
        return m;
    }
    if (!readHeader((*top)[1].second, m)) return m;
    // Can be dereferenced without a check, because readHeader has already found stsd inside this
    // same box.
    auto stbl = find((*top)[1].second, {"trak", "mdia", "minf", "stbl"});
    auto stsz = find(*stbl, {"stsz"});
    auto stco = find(*stbl, {"stco"});
    if (!stsz || !stco) {
        m.problem = "sample table incomplete";
        return m;
    }
    // The first chunk offset, after the version and the entry count. It counts from the start of
    // the file, so it indexes `file` directly; the samples are then expected one after another
    // from there.
    size_t offset = be32(*stco, 8);
    // The sample count is at 8 and the sizes follow from 12, four bytes each, so the size of
    // sample 2 is read at 20.
    for (size_t i = 0, count = be32(*stsz, 8); i < count; ++i) {
        const size_t size = be32(*stsz, 12 + 4 * i);
        if (offset + size > file.size()) {
            m.problem = "sample past the end";
            return m;
        }
        m.samples.push_back(std::string_view(file).substr(offset, size));
        offset += size;
    }
    // The sizes must add up to exactly the end of the file; bytes left over mean that the table
    // and the data disagree.
    if (offset != file.size()) m.problem = "samples do not fill mdat";
    // Decoding waits until the whole table has proved consistent, so a decode failure is not just
    // the result of wrong sample bounds.
    if (m.problem.empty()) decodeAll(m);
    return m;
}

// The streamed form: a header without samples (and with mvex), and a fragment whose run gives
// each sample's size, its data counted from the fragment's start.
Movie readFragmented(const std::string& init, const std::string& segment) {
    Movie m;
    auto moov = find(init, {"moov"});
    // mvex tells a player that the samples come in fragments, and trex holds their defaults; a
    // header without them would describe a movie with no samples.
    if (!moov || !find(*moov, {"mvex", "trex"})) {
        m.problem = "no moov with mvex";
        return m;
    }
    if (!readHeader(*moov, m)) return m;
    auto top = boxes(segment);
    auto trun = find(segment, {"moof", "traf", "trun"});
    // Two boxes with mdat second, together with a run found under moof, leave moof as the first
    // box.
    if (!top || top->size() != 2 || (*top)[1].first != "mdat" || !trun) {
        m.problem = "not moof with a run, then mdat";
        return m;
    }
    // The top byte is the version and is masked off. These flags say that a data offset is present
    // and that each sample has a duration, a size and flags of its own, which fixes the 12-byte
    // entries read below.
    const uint32_t flags = be32(*trun, 0) & 0xFFFFFF;
    if (flags != 0x000701) {
        m.problem = "unexpected run flags";
        return m;
    }
    // The data offset counts from the start of moof. As moof opens the segment, it can be used as
    // a position in the segment.
    size_t offset = be32(*trun, 8);
    for (size_t i = 0, count = be32(*trun, 4); i < count; ++i) {
        // The entries start at 12, and the size is the second of the three fields. For sample 1
        // that is 12 + 12 + 4 = 28.
        const size_t size = be32(*trun, 12 + 12 * i + 4);
        if (offset + size > segment.size()) {
            m.problem = "sample past the end";
            return m;
        }
        m.samples.push_back(std::string_view(segment).substr(offset, size));
        offset += size;
    }
    if (offset != segment.size()) m.problem = "samples do not fill mdat";
    if (m.problem.empty()) decodeAll(m);
    return m;
}

// The media a tweet of this kind carries, as statuses/show gives it.
json mediaOf(SandboxFixture& f, const std::string& kind) {
    // The store only supplies the id of a tweet with such media; the entity itself is read through
    // the API, in the form a client gets.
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
    // The frame counts are those the files must hold; at 12 frames a second the video's 48 make 4
    // seconds.
    for (const Case& c : {Case{"gif", "animated_gif", 480, 360, 24}, Case{"video", "video", 640, 360, 48}}) {
        SCOPED_TRACE(c.kind);
        const json media = mediaOf(f, c.kind);
        ASSERT_EQ(media.value("type", ""), c.type);
        std::string url;
        for (const auto& v : media["video_info"]["variants"]) {
            const std::string u = v["url"];
            // For the video only the 640x360 variant will do, as the size is checked below. The
            // GIF case has a width of 480 and takes an MP4 variant whatever its name.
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
        EXPECT_EQ(m.samples.size(), static_cast<size_t>(c.frames));
        // Holds only if each sample gave a frame of the stated size, which an empty `problem`
        // alone does not show.
        EXPECT_EQ(m.decoded, m.samples.size());
    }
}

// Window tests post the tweet they need: through the control route, a tweet can carry a GIF, a video
// or pictures drawn as the seeded tweets' are, in the same shapes; a kind it cannot draw is refused.
TEST(SandboxMedia, TheControlRoutePostsTweetsWithDrawnMedia) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    // The media kind is also written into the text, so each post has a status of its own.
    auto posted = [&](const std::string& media) {
        return f.client()->Post("/sandbox/tweet", httplib::Params{{"as", "bob"}, {"status", "look " + media}, {"media", media}});
    };
    auto gif = posted("gif");
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->status, 200) << gif->body;
    const json loop = json::parse(gif->body)["extended_entities"]["media"][0];
    EXPECT_EQ(loop.value("type", ""), "animated_gif");
    const std::string mp4Url = loop["video_info"]["variants"][0]["url"];
    auto mp4 = f.client()->Get(pathOf(mp4Url).c_str());
    ASSERT_TRUE(mp4);
    ASSERT_EQ(mp4->status, 200);
    const Movie m = readMovie(mp4->body);
    EXPECT_EQ(m.problem, "");
    EXPECT_EQ(m.samples.size(), 24u);

    auto photos = posted("photo:3");
    ASSERT_TRUE(photos && photos->status == 200);
    EXPECT_EQ(json::parse(photos->body)["extended_entities"]["media"].size(), 3u);

    // Counted before the refused posts, to show that a refusal leaves no tweet behind and is not
    // just an error status after the insert.
    const int64_t before = f.server().store().scalar("SELECT COUNT(*) FROM tweets");
    // One is a known kind with a count that is too high, the other a kind that does not exist.
    for (const std::string bad : {"photo:5", "sticker"}) {
        auto refused = posted(bad);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << bad;
    }
    EXPECT_EQ(f.server().store().scalar("SELECT COUNT(*) FROM tweets"), before);
}

// A player asks for parts of a video to seek in it (a looping GIF goes back to its start): a ranged
// request gets those bytes as partial content, as media servers answer; a plain one gets the whole.
TEST(SandboxMedia, ARangedRequestGetsPartialContent) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    auto gif = f.client()->Post("/sandbox/tweet", httplib::Params{{"as", "bob"}, {"status", "loop"}, {"media", "gif"}});
    ASSERT_TRUE(gif && gif->status == 200);
    const std::string path =
        pathOf(json::parse(gif->body)["extended_entities"]["media"][0]["video_info"]["variants"][0]["url"]);
    auto whole = f.client()->Get(path.c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    // The range asked for next ends at byte 99, so the file has to be longer than that for the
    // whole range to be served.
    ASSERT_GT(whole->body.size(), 100u);
    auto part = f.client()->Get(path.c_str(), httplib::Headers{{"Range", "bytes=10-99"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of a range are included, so 10-99 is 99 - 10 + 1 = 90 bytes.
    EXPECT_EQ(part->body, whole->body.substr(10, 90));
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 10-99/" + std::to_string(whole->body.size()));
}

TEST(SandboxMedia, TheStreamedVideoIsAPlaylistOfFragments) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const json media = mediaOf(f, "video");
    std::string playlistUrl;
    for (const auto& v : media["video_info"]["variants"]) {
        // The playlist is one more variant beside the MP4s, told apart by its content type.
        if (v["content_type"] == "application/x-mpegURL") playlistUrl = v["url"];
    }
    ASSERT_FALSE(playlistUrl.empty());
    auto client = f.client();
    auto playlist = client->Get(pathOf(playlistUrl).c_str());
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->status, 200);
    EXPECT_EQ(playlist->get_header_value("Content-Type"), "application/x-mpegURL");
    const std::string& text = playlist->body;
    ASSERT_TRUE(text.starts_with("#EXTM3U\n")) << text;
    EXPECT_NE(text.find("#EXT-X-ENDLIST"), std::string::npos);
    // The header file from EXT-X-MAP, the fragment from the first line that is not a tag; both
    // named relative to the playlist.
    const size_t map = text.find("#EXT-X-MAP:URI=\"");
    ASSERT_NE(map, std::string::npos);
    // 16 is the length of the tag up to and including the opening quote, so the name runs from
    // there to the closing quote.
    const std::string initName = text.substr(map + 16, text.find('"', map + 16) - map - 16);
    std::string segmentName;
    for (size_t at = 0; at < text.size() && segmentName.empty();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#') segmentName = line;
        // A last line without a newline ends the loop here; adding 1 to npos would wrap round to 0
        // and start again.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    // Keeps everything up to the last slash, the slash included, so a relative name can be
    // appended: /a/b/list gives /a/b/.
    const std::string folder = pathOf(playlistUrl).substr(0, pathOf(playlistUrl).rfind('/') + 1);
    auto init = client->Get((folder + initName).c_str());
    auto segment = client->Get((folder + segmentName).c_str());
    ASSERT_TRUE(init && segment);
    ASSERT_EQ(init->status, 200);
    ASSERT_EQ(segment->status, 200);
    // The fragment cannot be decoded alone: frame size and parameter sets come from the header
    // file, the samples from the segment.
    const Movie m = readFragmented(init->body, segment->body);
    EXPECT_EQ(m.problem, "");
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.height, 360);
    EXPECT_EQ(m.samples.size(), 48u);
    EXPECT_EQ(m.decoded, m.samples.size());
    // The playlist's duration is what the fragment holds: 48 frames at 12 a second.
    EXPECT_NE(text.find("#EXTINF:4.000,"), std::string::npos);
}

// A posted tweet shows its media as what was uploaded: a photo with the alt text its poster set
// (or none), an animated GIF as a looping video made from the GIF's own frames.
TEST(SandboxMedia, PostedMediaShowAsWhatWasUploaded) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const std::string upload = "/1.1/media/upload.json";
    // Sends the file in a single request. The authorization is made from the method and path
    // alone, without the multipart fields. A failure gives an empty id, which the caller asserts
    // against.
    auto simple = [&](const std::string& bytes) {
        auto r = f.client()->Post(upload.c_str(), {{"Authorization", f.authorization("POST", upload)}},
                                  httplib::MultipartFormDataItems{{"media", bytes, "picture", "application/octet-stream"}});
        return r && r->status == 200 ? json::parse(r->body)["media_id_string"].get<std::string>() : "";
    };
    // The return type is spelled out because the lambda returns both a literal and a string, which
    // could not be deduced as one type.
    auto chunked = [&](const std::string& bytes, const std::string& type, const std::string& category) -> std::string {
        auto init = f.post(upload, {{"command", "INIT"}, {"total_bytes", std::to_string(bytes.size())},
                                    {"media_type", type}, {"media_category", category}});
        if (!init || init->status != 202) return "";
        const std::string id = json::parse(init->body)["media_id_string"];
        // The whole file goes as segment 0, and INIT has already announced its total size. The id
        // from INIT ties the three commands together.
        auto append = f.client()->Post(upload.c_str(), {{"Authorization", f.authorization("POST", upload)}},
                                       httplib::MultipartFormDataItems{{"command", "APPEND", "", ""},
                                                                       {"media_id", id, "", ""},
                                                                       {"segment_index", "0", "", ""},
                                                                       {"media", bytes, "blob", "application/octet-stream"}});
        auto finalize = f.post(upload, {{"command", "FINALIZE"}, {"media_id", id}});
        // Each command has its own success status, 202, 204 and 201 in turn; any other answer
        // gives an empty id.
        return append && append->status == 204 && finalize && finalize->status == 201 ? id : "";
    };
    auto mediaOfPost = [&](const std::string& text, const std::string& id) {
        auto r = f.post("/1.1/statuses/update.json", {{"status", text}, {"media_ids", id}});
        return r && r->status == 200 ? json::parse(r->body)["extended_entities"]["media"][0] : json();
    };

    const std::string png = sandbox::Media::draw(32, 24, 3, "");
    // The same bytes are uploaded twice to get two ids. Only the first gets a description, so the
    // second shows that alt text belongs to the upload and not to the picture's content.
    const std::string described = simple(png);
    const std::string plain = simple(png);
    ASSERT_FALSE(described.empty() || plain.empty());
    const std::string metadata = "/1.1/media/metadata/create.json";
    // The description is set on the media id before the tweet that uses it is posted.
    auto alt = f.client()->Post(metadata.c_str(), {{"Authorization", f.authorization("POST", metadata)}},
                                json{{"media_id", described}, {"alt_text", {{"text", "A red square"}}}}.dump(),
                                "application/json");
    ASSERT_TRUE(alt);
    ASSERT_EQ(alt->status, 200) << alt->body;
    EXPECT_EQ(mediaOfPost("with words", described)["ext_alt_text"], "A red square");
    const json bare = mediaOfPost("without words", plain);
    EXPECT_EQ(bare["type"], "photo");
    // The key has to be there with a null value; leaving it out is not the same answer.
    EXPECT_TRUE(bare.contains("ext_alt_text") && bare["ext_alt_text"].is_null());
    // The uploaded photo at its address and under each size a client asks for it in.
    const std::string photo = pathOf(bare["media_url_https"].get<std::string>());
    for (const std::string& asked : {photo, photo + ":large", photo + ":small", photo + "?name=small", photo + "?name=orig"}) {
        SCOPED_TRACE(asked);
        auto got = f.client()->Get(asked.c_str());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, 200);
        // Every form of the address gives the uploaded bytes unchanged, so nothing is scaled or
        // encoded again.
        EXPECT_EQ(got->body, png);
    }

    // Six frames of 64 by 48, the numbers the converted MP4 is checked against below.
    const std::string gif = sandbox::animation::gif(sandbox::animation::draw(64, 48, 9, 6), 10);
    const std::string loopId = chunked(gif, "image/gif", "tweet_gif");
    ASSERT_FALSE(loopId.empty());
    const json loop = mediaOfPost("a loop", loopId);
    EXPECT_EQ(loop["type"], "animated_gif");
    const std::string variant = loop["video_info"]["variants"][0]["url"];
    auto mp4 = f.client()->Get(pathOf(variant).c_str());
    ASSERT_TRUE(mp4);
    ASSERT_EQ(mp4->status, 200);
    EXPECT_EQ(mp4->get_header_value("Content-Type"), "video/mp4");
    const Movie m = readMovie(mp4->body);
    EXPECT_EQ(m.problem, "");
    EXPECT_EQ(m.width, 64);
    EXPECT_EQ(m.height, 48);
    EXPECT_EQ(m.samples.size(), 6u);
    EXPECT_EQ(m.decoded, 6u);
}

// A new picture or banner gets a new address (clients cache pictures by address) that serves the
// bytes sent, in each size the address can be asked in; what is not a picture is refused.
TEST(SandboxMedia, NewProfilePicturesGetNewAddresses) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    // Asks the server again on each call, so a change is seen as another client would see it.
    auto profile = [&] { return json::parse(f.get("/1.1/users/show.json", {{"screen_name", "alice"}})->body); };
    auto send = [&](const std::string& what, const std::string& bytes) {
        // The same word names the route and the multipart field that carries the picture.
        const std::string path = "/1.1/account/update_profile_" + what + ".json";
        return f.client()->Post(path.c_str(), {{"Authorization", f.authorization("POST", path)}},
                                httplib::MultipartFormDataItems{{what, bytes, "picture.png", "image/png"}});
    };
    auto served = [&](const std::string& url) { return f.client()->Get(pathOf(url).c_str()); };
    const json before = profile();

    const std::string avatar = sandbox::Media::draw(40, 40, 77, "N");
    auto changed = send("image", avatar);
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 200) << changed->body;
    const std::string url = json::parse(changed->body)["profile_image_url_https"];
    EXPECT_NE(url, before["profile_image_url_https"]);
    EXPECT_EQ(profile()["profile_image_url_https"], url);
    for (const char* size : {"_normal", "_bigger", "_400x400"}) {
        std::string sized = url;
        // Swaps the size part of the name and keeps the rest, so x_normal.png becomes
        // x_bigger.png. The 7 is the length of "_normal"; the first round puts back what was
        // there.
        sized.replace(sized.rfind("_normal"), 7, size);
        auto r = served(sized);
        ASSERT_EQ(r->status, 200) << sized;
        EXPECT_EQ(r->body, avatar) << sized;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    }
    // A second change must not fall back on the first one's address, or a client would go on
    // showing its cached picture.
    auto again = send("image", sandbox::Media::draw(40, 40, 78, "M"));
    EXPECT_NE(json::parse(again->body)["profile_image_url_https"], url);

    const std::string banner = sandbox::Media::draw(150, 50, 5, "");
    auto bannerReply = send("banner", banner);
    // A banner is answered with 201, where the profile picture above gets 200.
    ASSERT_EQ(bannerReply->status, 201) << bannerReply->body;
    const std::string bannerUrl = profile()["profile_banner_url"];
    EXPECT_NE(bannerUrl, before["profile_banner_url"]);
    EXPECT_EQ(served(bannerUrl)->body, banner);
    // A banner's size is added to the address as a further path segment, not put into the name as
    // for profile pictures.
    EXPECT_EQ(served(bannerUrl + "/600x200")->body, banner);

    // The two refusals share the status 400 and differ in the code: 324 for bytes that are no
    // picture, 38 when none was sent.
    auto notPicture = send("image", "plain words");
    EXPECT_EQ(notPicture->status, 400);
    EXPECT_EQ(json::parse(notPicture->body)["errors"][0]["code"], 324);
    auto none = f.post("/1.1/account/update_profile_image.json");
    EXPECT_EQ(none->status, 400);
    EXPECT_EQ(json::parse(none->body)["errors"][0]["code"], 38);
}

TEST(SandboxMedia, AnimatedGifLoopsForEverAndMoves) {
    SandboxFixture f;
    ASSERT_TRUE(f.started) << f.server().error();
    const json media = mediaOf(f, "gif");
    const std::string mp4 = media["video_info"]["variants"][0]["url"];
    // Takes off the 4 characters of ".mp4", so the GIF is asked for under the same name as the
    // video made for the tweet.
    auto r = f.client()->Get((pathOf(mp4).substr(0, pathOf(mp4).size() - 4) + ".gif").c_str());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/gif");

    struct Reading {
        std::string_view rest;
    } reading{r->body};
    int error = 0;
    // giflib keeps the pointer given here in UserData and calls back for each piece it needs, so
    // `reading` and the reply body must live until the file is closed.
    GifFileType* gif = DGifOpen(&reading, [](GifFileType* g, GifByteType* into, int length) {
        auto* state = static_cast<Reading*>(g->UserData);
        // At the end of the data fewer bytes are copied than asked for; giflib takes the short
        // count as a read error, so a truncated file fails in DGifSlurp.
        const size_t n = std::min(state->rest.size(), static_cast<size_t>(length));
        std::memcpy(into, state->rest.data(), n);
        state->rest.remove_prefix(n);
        return static_cast<int>(n);
    }, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 480);
    EXPECT_EQ(gif->SHeight, 360);
    // Has to stop the test on failure, because frames 0, 5 and 12 are used below.
    ASSERT_EQ(gif->ImageCount, 24);

    // NETSCAPE2.0 with a loop count of 0, before the first frame; every frame has a delay.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    // Looks at blocks in pairs, since the loop count sits in the data block after the one with the
    // name; the bound keeps `next` inside the array.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = first.ExtensionBlocks[i];
        const ExtensionBlock& next = first.ExtensionBlocks[i + 1];
        // The 3 bytes after the name are a 1 and the count, low byte first. Zero means repeat
        // without end, where 1, 5, 0 would mean five times.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
            next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0) {
            loops = true;
        }
    }
    EXPECT_TRUE(loops);
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 5, &control), GIF_OK);
    EXPECT_GT(control.DelayTime, 0);
    // giflib keeps one byte of palette index for each pixel, so the frame takes 172800 bytes.
    // Frames 0 and 12 are half a loop apart.
    const size_t pixels = 480 * 360;
    EXPECT_NE(std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[12].RasterBits, pixels), 0);
    // Frees the saved frames too, so the comparison has to come first.
    DGifCloseFile(gif, &error);
}

}  // namespace
