/*
 * Checks the way an avatar goes from URL to picture: a lookup in the repository answers a shared
 * container, which takes its image from a cache file named by the MD5 of the URL or else joins the
 * download queue. Tests on IconRepositoryTest work on cache files, the queue and the memory limit
 * without a server. Tests on AvatarDownloadTest add a local server, where queued containers
 * download once the run loop turns, at most five at a time. The repository and the colours are
 * process-wide singletons, so a test that needs a fresh one resets it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "kit/foundation/Crypto.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRCache.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRColors.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRIconDownloader.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Encodes a w by h picture of a single colour. The default colour has alpha 0xFF, so the picture
// is opaque, and since PNG is lossless the bytes can be compared or decoded without a tolerance.
std::vector<uint8_t> pngOfSize(int w, int h, uint32_t argb = 0xFF3366CC) {
    auto img = kit::Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->setPixel(x, y, argb);
    return img->pngData();
}

class IconRepositoryTest : public ::testing::Test {
protected:
    void TearDown() override {
    }

    // Runs the action with an observer registered and returns how many notifications came before
    // the action returned. One that is delivered later goes uncounted, so an action that expects
    // deferred delivery has to turn the run loop itself.
    int countNotifications(const std::function<void()>& action) {
        int count = 0;
        // Declared after count, so the token is destroyed first and the callback's reference to
        // count does not outlive the variable.
        kit::Token token = QMBRIconRepository::addObserver(this, [&](const auto&) { ++count; });
        action();
        return count;
    }

    // A member of the fixture, so gtest makes a new one for each test. As part of the base class
    // it is built before the server of AvatarDownloadTest and destroyed after it.
    corvana::testing::TempHome m_home;
};

}  // namespace

TEST(QMBRIconContainerNames, Md5IsUpperCaseHexOfTheUrlAndCaseSensitive) {
    corvana::testing::TempHome home;
    // The digests here are the published test values for the empty string and "abc", so they check
    // the algorithm as well as the letter case.
    EXPECT_EQ(QMBRIconContainer::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(QMBRIconContainer::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Only the text up to the first NUL counts.
    EXPECT_EQ(QMBRIconContainer::md5(std::string("abc\0def", 7)), QMBRIconContainer::md5("abc"));
    // SHA-1 comes out in lower case, MD5 in upper case. Cache files are named by the MD5 form, so
    // changing its case would orphan the files already on a case-sensitive disk.
    EXPECT_EQ(QMBRIconContainer::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The two URLs differ in one letter's case, "Avatar" against "avatar", and must not share a
    // file.
    const std::string a = "http://pbs.example/profile/Avatar.png", b = "http://pbs.example/profile/avatar.png";
    const std::string fa = QMBRIconContainer::cacheFilenameForURL(a);
    // The name is appended with no separator, so the directory string has to end in one. If it did
    // not, the file name checked next would be longer than 32 characters.
    EXPECT_EQ(fa, QMBRCache::createIconCacheDirectory() + QMBRIconContainer::md5(a));
    // An MD5 digest has 16 bytes, which makes 32 hex digits, and the URL's extension is not
    // carried over.
    EXPECT_EQ(fs::path(fa).filename().string().size(), 32u);
    EXPECT_NE(fa, QMBRIconContainer::cacheFilenameForURL(b));
}

TEST_F(IconRepositoryTest, EmptyUrlGivesNullAndQueuesNothing) {
    auto& repo = QMBRIconRepository::instance();
    EXPECT_EQ(repo.iconContainerForURL(""), nullptr);
    EXPECT_EQ(repo.queuedDownloadCount(), 0u);
    EXPECT_EQ(repo.iconCacheRootPath(), QMBRCache::createIconCacheDirectory());
}

TEST_F(IconRepositoryTest, CachedFileLoadsAtOnceWithoutNotificationOrQueue) {
    const std::string url = "http://a.example/cached.png";
    // The file has to be there before the first lookup, because the lookup decides between loading
    // and queueing.
    QMBRIconContainer::writeAsCacheFileForURL(url, pngOfSize(48, 48));
    auto& repo = QMBRIconRepository::instance();
    std::shared_ptr<QMBRIconContainer> c;
    EXPECT_EQ(countNotifications([&] {
                  c = repo.iconContainerForURL(url);
                  // Turning the run loop inside the counted action also catches a notification
                  // that is posted late, not just one sent during the lookup.
                  kit::RunLoop::main().runUntilIdle();
              }),
              0);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->iconImage());
    EXPECT_EQ(c->iconImage()->pixelWidth(), 48);
    EXPECT_EQ(c->url(), url);
    EXPECT_EQ(repo.queuedDownloadCount(), 0u);
    // One shared container per URL.
    EXPECT_EQ(repo.iconContainerForURL(url), c);
}

// A long session meets thousands of avatar URLs: the decoded images stay within the byte limit,
// dropping the least recently looked-up ones that no row holds, and a dropped one comes back from
// its file.
TEST_F(IconRepositoryTest, DecodedAvatarsStayWithinTheByteLimit) {
    auto& repo = QMBRIconRepository::instance();
    // A decoded pixel takes four bytes: 48 * 48 * 4 = 9216 bytes for one avatar, so the limit set
    // next is 92160 bytes, or ten of them.
    const size_t oneAvatar = 48 * 48 * 4;
    repo.setMemoryLimitBytes(10 * oneAvatar);
    auto url = [](int i) { return "http://a.example/many/" + std::to_string(i) + ".png"; };
    // With all 40 files in place beforehand, each lookup below can decode from disk and none has
    // to be queued.
    for (int i = 0; i < 40; ++i) QMBRIconContainer::writeAsCacheFileForURL(url(i), pngOfSize(48, 48));

    auto held = repo.iconContainerForURL(url(0));  // a row on screen keeps this one
    // Weak pointers watch the two containers without keeping them alive, so expiry shows what the
    // repository itself let go.
    std::weak_ptr<QMBRIconContainer> recent = repo.iconContainerForURL(url(1));
    std::weak_ptr<QMBRIconContainer> old = repo.iconContainerForURL(url(2));
    for (int i = 3; i < 40; ++i) {
        // The returned pointer is dropped at once, so after this statement no one but the
        // repository can be holding the container.
        repo.iconContainerForURL(url(i));
        // The second avatar is looked at again and again, so it is never the oldest.
        repo.iconContainerForURL(url(1));
        EXPECT_LE(repo.memoryCost(), repo.memoryLimitBytes()) << "after " << i;
    }
    EXPECT_LE(repo.containerCount(), 10u);
    // URL 0 was looked up once, at the very start, which makes it the oldest of all. It is still
    // the same object because held kept it, not because of its place in the order.
    EXPECT_EQ(repo.iconContainerForURL(url(0)), held);
    EXPECT_FALSE(recent.expired());
    EXPECT_TRUE(old.expired());

    // The dropped avatar has its image again right after the lookup while the queue stays empty,
    // so it was decoded from its file and not asked for over the network.
    auto again = repo.iconContainerForURL(url(2));
    ASSERT_TRUE(again && again->iconImage());
    EXPECT_EQ(repo.queuedDownloadCount(), 0u);
}

TEST_F(IconRepositoryTest, MissingFileQueuesTheContainerAtEveryLookup) {
    auto& repo = QMBRIconRepository::instance();
    auto c = repo.iconContainerForURL("http://a.example/missing.png");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->iconImage());
    EXPECT_EQ(repo.queuedDownloadCount(), 1u);
    EXPECT_EQ(repo.iconContainerForURL("http://a.example/missing.png"), c);
    // The queue counts entries and not distinct containers: two lookups of the same missing avatar
    // give the same container and a count of 2. The run loop is not turned in between.
    EXPECT_EQ(repo.queuedDownloadCount(), 2u);
}

TEST_F(IconRepositoryTest, UndecodableFileIsDeletedAndTheAvatarQueuedAgain) {
    const std::string url = "http://a.example/broken.png";
    // Two kinds of content that do not decode: text, and a file of zero bytes. The empty file must
    // not pass for a cached avatar merely because it exists.
    for (const std::string& junk : {std::string("<html>not found</html>"), std::string()}) {
        // Each round needs a fresh repository. Otherwise the container and queue entry of the
        // first round would still be there and the count of 1 below would not hold.
        QMBRIconRepository::resetInstance();
        QMBRIconContainer::writeAsCacheFileForURL(url, QMBRCache::Data(junk.begin(), junk.end()));
        auto& repo = QMBRIconRepository::instance();
        auto c = repo.iconContainerForURL(url);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->iconImage());
        // The bad file is gone after the lookup, so a later lookup does not trip over it again and
        // a download can take its place.
        EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
        EXPECT_EQ(repo.queuedDownloadCount(), 1u);
    }
}

TEST_F(IconRepositoryTest, LoadFileFromCachePostsOnceWithTheContainer) {
    const std::string url = "http://a.example/post.png";
    // Made directly and not through a repository lookup, so the test alone decides when the file
    // is read.
    auto c = QMBRIconContainer::initWithIconURL(url);
    // With no file yet, loading reports false and tells no observer.
    EXPECT_EQ(countNotifications([&] { EXPECT_FALSE(c->loadFileFromCache()); }), 0);

    QMBRIconContainer::writeAsCacheFileForURL(url, pngOfSize(10, 10));
    // Keeps the containers themselves and not just a count, so the test can check that the
    // notification carries the very object that was loaded.
    std::vector<std::shared_ptr<QMBRIconContainer>> seen;
    {
        kit::Token token = QMBRIconRepository::addObserver(this, [&](const auto& got) { seen.push_back(got); });
        EXPECT_TRUE(c->loadFileFromCache());
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c);
}

TEST_F(IconRepositoryTest, RemoveObserverStopsDelivery) {
    const std::string url = "http://a.example/observer.png";
    QMBRIconContainer::writeAsCacheFileForURL(url, pngOfSize(4, 4));
    int count = 0;
    // The token stays alive to the end of the test, so it is removeObserver, matching on the
    // observer, that has to stop the delivery.
    kit::Token token = QMBRIconRepository::addObserver(this, [&](const auto&) { ++count; });
    QMBRIconRepository::removeObserver(this);
    // This load finds a decodable file and would post a notification if the observer were still
    // registered.
    QMBRIconContainer::initWithIconURL(url)->loadFileFromCache();
    EXPECT_EQ(count, 0);
}

// The stored avatar is a square of the target side only when the picture is wider AND taller than it.
TEST_F(IconRepositoryTest, DownloadedPicturesAreStoredAtTheTargetSide) {
    struct Case {
        double screenWidth, scale;
        int w, h;
        bool squared;
        int expectedSide;
    } cases[] = {
        {320, 1, 48, 48, false, 48},   // not larger than 48: stored as received
        {320, 1, 49, 60, true, 48},
        {1024, 2, 100, 60, false, 73},  // 60 is not taller than 73
        {1024, 2, 100, 80, true, 73},
        {1024, 2, 73, 500, false, 73},
    };
    // For each row the screen is set first, because the target side follows from it: 320 wide at
    // scale 1 gives 48, 1024 wide at scale 2 gives 73. A 49x60 picture exceeds 48 both ways and
    // becomes 48x48, while 73x500 is stored as received because 73 is not wider than 73.
    for (const auto& c : cases) {
        kit::DeviceInfo::current().setScreenSize(c.screenWidth, 480);
        kit::DeviceInfo::current().setScreenScale(c.scale);
        ASSERT_EQ(QMBRIconContainer::targetSide(), c.expectedSide);
        // The picture sizes differ from row to row, so each case gets a URL, and therefore a cache
        // file, of its own.
        const std::string url = "http://a.example/" + std::to_string(c.w) + "x" + std::to_string(c.h);
        auto container = QMBRIconContainer::initWithIconURL(url);
        const auto png = pngOfSize(c.w, c.h);
        ASSERT_TRUE(container->storeDownloadedData(png));
        auto file = QMBRIconContainer::readFromCacheFileForURL(url);
        ASSERT_TRUE(file);
        auto stored = kit::Image::decode(*file);
        ASSERT_TRUE(stored);
        if (c.squared) {
            EXPECT_EQ(stored->pixelWidth(), c.expectedSide);
            EXPECT_EQ(stored->pixelHeight(), c.expectedSide);
            EXPECT_EQ((*file)[0], 0xFF);  // a JPEG
            EXPECT_EQ((*file)[1], 0xD8);
            EXPECT_EQ(container->iconImage()->pixelWidth(), c.expectedSide);
            // The squared image counts in plain pixels: its scale stays 1.0 even in the row where
            // the screen scale is 2.
            EXPECT_EQ(container->iconImage()->scale(), 1.0);
        } else {
            // A picture that is not squared is written byte for byte, with no second encoding that
            // could lose quality or change its format.
            EXPECT_EQ(*file, png);
            EXPECT_EQ(container->iconImage()->pixelWidth(), c.w);
            EXPECT_EQ(container->iconImage()->pixelHeight(), c.h);
        }
    }
}

TEST_F(IconRepositoryTest, BytesThatAreNoPictureStoreNothing) {
    const std::string url = "http://a.example/html";
    // The same container goes through all rounds, so a failed store must not leave an image behind
    // for the next one to see.
    auto container = QMBRIconContainer::initWithIconURL(url);
    // The last sample is the eight-byte PNG signature and three zero bytes. Its length of 11 is
    // given explicitly because a plain C string would end at the first zero. A right signature
    // alone does not make a picture.
    for (const std::string& junk : {std::string("<html><body>404</body></html>"), std::string(),
                                    std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}) {
        EXPECT_FALSE(container->storeDownloadedData(QMBRCache::Data(junk.begin(), junk.end())));
        EXPECT_FALSE(container->iconImage());
        EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
    }
}

TEST_F(IconRepositoryTest, DefaultIconIsTheSharedShapeInDarkGrayAndOnATileInDarkThemes) {
    const std::string resources = m_home.path() + "/resources";
    fs::create_directories(resources);
    ::setenv("CORVANA_RESOURCES", resources.c_str(), 1);
    // The folder is still empty, so there is no icon. The same call has to succeed once the file
    // is written below, which means that a miss must not be remembered.
    EXPECT_EQ(QMBRIconRepository::defaultIcon(), nullptr);

    auto shape = kit::Image::blank(4, 4);
    // One opaque red pixel on a transparent ground. Red is in neither expected result, so the
    // checks show that just the shape is used and its colour is replaced.
    shape->setPixel(1, 1, 0xFFFF0000);
    const auto bytes = shape->pngData();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the icon is asked for.
    std::ofstream(resources + "/1577-male.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto icon = QMBRIconRepository::defaultIcon(false);
    auto dark = QMBRIconRepository::defaultIcon(true);
    // Without an argument the icon follows the current theme, so the dark colours have to be set
    // up before the next call.
    QMBRColors::instance().setupColors(QMBRColors::Dark);
    auto themed = QMBRIconRepository::defaultIcon();
    // The theme and the environment variable are put back before the first ASSERT, which could
    // leave the test early and carry them into later tests.
    QMBRColors::resetInstance();
    ::unsetenv("CORVANA_RESOURCES");
    // The themed call answers the same object as the explicit dark one, not an equal copy. Two
    // null pointers would pass here as well, and the ASSERT on dark further down rules that out.
    EXPECT_EQ(themed, dark);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelAt(1, 1), 0xFF555555u);
    EXPECT_EQ(icon->pixelAt(0, 0) >> 24, 0u);
    // A dark gray shape vanishes on a dark background: there it is light on an opaque tile.
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->pixelAt(1, 1), 0xFFAEAEB2u);
    EXPECT_EQ(dark->pixelAt(0, 0), 0xFF3A3A3Cu);
}

// ---- Downloads against a local server ----

namespace {

using corvana::testing::ChunkFeed;
using corvana::testing::FakeServer;
using corvana::testing::Reply;

// Copies by iterator range, so zero bytes inside a picture are kept.
std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Answers with status 200; a test that wants a picture under another status changes the reply
// afterwards.
Reply pictureReply(const std::vector<uint8_t>& bytes, const std::string& type) {
    return Reply::text(200, asString(bytes), type);
}

// Adds a local server and a count of notifications per container to the repository fixture. A
// lookup just queues a download, so tests have to turn the run loop through runUntil before they
// look at results.
class AvatarDownloadTest : public IconRepositoryTest {
protected:
    // Fetched anew at each call and not kept as a member, so it still names the current repository
    // after a reset.
    QMBRIconRepository& repo() { return QMBRIconRepository::instance(); }
    QMBRHttpClientPool& pool() { return QMBRHttpClientPool::sharedInstance(); }
    int64_t activeDownloads() { return pool().activeClientCountWithType(QMBRIconDownloader::kPoolType); }

    // Counts ICON_FETCH_NOTIFICATION per container for the life of the test.
    void SetUp() override {
        IconRepositoryTest::SetUp();
        m_observer = QMBRIconRepository::addObserver(this, [this](const auto& c) { ++m_posts[c.get()]; });
    }
    // Looks before indexing, because operator[] would add an entry of 0 for a container that was
    // never announced.
    int posts(const std::shared_ptr<QMBRIconContainer>& c) { return m_posts.count(c.get()) ? m_posts[c.get()] : 0; }

    bool runUntil(const std::function<bool()>& pred) { return kit::RunLoop::main().runUntil(pred, 20); }
    // Turns the run loop until the container's download has ended, one way or the other.
    bool runUntilSettled(const std::shared_ptr<QMBRIconContainer>& c) {
        // The flag alone is not enough, since a container still waiting in the queue is not
        // downloading either. The queue and active client counts cover the whole repository, so
        // this also waits for the downloads of other containers.
        return runUntil([&] { return !c->downloading() && repo().queuedDownloadCount() == 0 && activeDownloads() == 0; });
    }

    FakeServer m_server;
    // The address serves as a key and nothing more: the map does not keep a container alive, so
    // tests hold their own shared pointer while they count.
    std::map<const QMBRIconContainer*, int> m_posts;
    // Declared last and therefore destroyed first, before the map that its callback writes to.
    kit::Token m_observer;
};

}  // namespace

TEST_F(AvatarDownloadTest, PngAndJpegRepliesBecomeFilesNamedByTheUrl) {
    // The default screen is wider than 320 pixels: the stored side is 73.
    const auto bigPng = pngOfSize(100, 80);
    auto small = kit::Image::blank(48, 48);
    // At 48x48 this picture is below the side of 73, so its JPEG bytes must reach the cache
    // unchanged.
    const auto smallJpeg = small->jpegData(0.9);
    m_server.route("GET", "/big.png", pictureReply(bigPng, "image/png"));
    m_server.route("GET", "/small.jpg", pictureReply(smallJpeg, "image/jpeg"));

    auto big = repo().iconContainerForURL(m_server.url("/big.png"));
    auto little = repo().iconContainerForURL(m_server.url("/small.jpg"));
    // The pictures show as soon as they are decoded; their files are written off the main thread.
    ASSERT_TRUE(runUntil([&] {
        return big->iconImage() && little->iconImage() &&
               QMBRIconContainer::readFromCacheFileForURL(m_server.url("/small.jpg")) &&
               QMBRIconContainer::readFromCacheFileForURL(m_server.url("/big.png"));
    }));

    // The path is built here from the root and the MD5, to check the real file name and not just
    // that the container can find its own file.
    const std::string bigFile = repo().iconCacheRootPath() + QMBRIconContainer::md5(m_server.url("/big.png"));
    auto stored = kit::paths::readFile(bigFile);
    ASSERT_TRUE(stored);
    auto decoded = kit::Image::decode(*stored);
    ASSERT_TRUE(decoded);
    // 100x80 is larger than 73 both ways, so the stored picture is 73x73 and the proportions are
    // not kept.
    EXPECT_EQ(decoded->pixelWidth(), 73);
    EXPECT_EQ(decoded->pixelHeight(), 73);
    EXPECT_EQ(big->iconImage()->pixelWidth(), 73);

    EXPECT_EQ(QMBRIconContainer::readFromCacheFileForURL(m_server.url("/small.jpg")), smallJpeg);
    EXPECT_EQ(little->iconImage()->pixelWidth(), 48);

    EXPECT_EQ(posts(big), 1);
    EXPECT_EQ(posts(little), 1);
    // Later lookups answer the loaded container without a request or a notification.
    EXPECT_EQ(repo().iconContainerForURL(m_server.url("/big.png")), big);
    // Gives a stray request or notification the chance to arrive before the counts are compared.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(posts(big), 1);

    // A new run (a fresh repository) finds the files on disk and asks the server for nothing.
    QMBRIconRepository::resetInstance();
    auto again = QMBRIconRepository::instance().iconContainerForURL(m_server.url("/big.png"));
    ASSERT_TRUE(again->iconImage());
    EXPECT_EQ(QMBRIconRepository::instance().queuedDownloadCount(), 0u);
}

TEST_F(AvatarDownloadTest, RepliesThatAreNoPictureLeaveNoFileAndAreAskedForAgain) {
    // A PNG starts with 8 signature bytes and a 25-byte header chunk, 33 in all. The 40 bytes used
    // for the truncated case therefore hold the size of the picture but end just inside the
    // following chunk.
    const auto fullPng = pngOfSize(60, 60);
    struct Case {
        std::string name;
        Reply reply;
    } cases[] = {
        {"/html404", Reply::text(404, "<html><body>Not found</body></html>", "text/html")},
        {"/png404", pictureReply(pngOfSize(10, 10), "image/png")},
        {"/html200", Reply::text(200, "<html>login</html>", "text/html")},
        {"/empty200", Reply::text(200, "", "image/png")},
        {"/truncated", pictureReply(std::vector<uint8_t>(fullPng.begin(), fullPng.begin() + 40), "image/png")},
    };
    cases[1].reply.status = 404;  // a picture sent with an error status does not count either
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.route("GET", c.name, c.reply);
        const std::string url = m_server.url(c.name);
        // One server serves all cases, so requests are counted from where the previous case left
        // off.
        const size_t before = m_server.requestCount();
        auto container = repo().iconContainerForURL(url);
        ASSERT_TRUE(runUntilSettled(container));
        EXPECT_EQ(m_server.requestCount(), before + 1);
        EXPECT_FALSE(container->iconImage());
        EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
        EXPECT_EQ(posts(container), 0);

        // The server mends itself: the next lookup fetches the avatar.
        m_server.route("GET", c.name, pictureReply(pngOfSize(30, 30), "image/png"));
        // The failed container is kept and reused: the lookup answers the same object and puts it
        // back in the queue.
        EXPECT_EQ(repo().iconContainerForURL(url), container);
        ASSERT_TRUE(runUntil([&] { return container->iconImage() != nullptr; }));
        ASSERT_TRUE(runUntilSettled(container));
        EXPECT_TRUE(QMBRIconContainer::cacheFileExistsForURL(url));
        EXPECT_EQ(posts(container), 1);
    }
}

TEST_F(AvatarDownloadTest, SixthDownloadWaitsForAFreeSlot) {
    std::vector<std::shared_ptr<ChunkFeed>> feeds;
    std::vector<std::shared_ptr<QMBRIconContainer>> containers;
    const std::string png = asString(pngOfSize(20, 20));
    for (int i = 0; i < 6; ++i) {
        // Each reply stays open until its feed is finished, so the test decides when a download
        // ends and its slot becomes free.
        feeds.push_back(std::make_shared<ChunkFeed>());
        const std::string path = "/slow" + std::to_string(i);
        m_server.route("GET", path, Reply::streamed({}, feeds.back(), "image/png"));
    }
    for (int i = 0; i < 6; ++i) containers.push_back(repo().iconContainerForURL(m_server.url("/slow" + std::to_string(i))));
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount() == 5; }));
    // Five requests have arrived. Running until idle gives a sixth the chance to start, so the
    // checks below do not pass merely by being early.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(activeDownloads(), 5);
    EXPECT_EQ(repo().queuedDownloadCount(), 1u);
    EXPECT_FALSE(containers[5]->downloading());
    // Asking the queue again starts nothing while five run.
    repo().processDownloadQueue();
    EXPECT_EQ(repo().queuedDownloadCount(), 1u);

    // One download ends: exactly one more starts.
    feeds[2]->send(png);
    feeds[2]->finish();
    ASSERT_TRUE(runUntil([&] { return containers[2]->iconImage() && m_server.requestCount() == 6; }));
    EXPECT_EQ(repo().queuedDownloadCount(), 0u);
    EXPECT_TRUE(containers[5]->downloading());
    // Five less the finished one, plus the sixth that took its place.
    EXPECT_EQ(activeDownloads(), 5);

    // Feed 2 is left out because it has already been finished.
    for (int i : {0, 1, 3, 4, 5}) {
        feeds[size_t(i)]->send(png);
        feeds[size_t(i)]->finish();
    }
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(containers.begin(), containers.end(), [](const auto& c) { return c->iconImage() != nullptr; });
    }));
    for (const auto& c : containers) EXPECT_EQ(posts(c), 1);
    EXPECT_EQ(m_server.requestCount(), 6u);
}

TEST_F(AvatarDownloadTest, RepeatedLookupsWhileDownloadingFetchAndNotifyOnce) {
    auto feed = std::make_shared<ChunkFeed>();
    m_server.route("GET", "/one.png", Reply::streamed({}, feed, "image/png"));
    auto c = repo().iconContainerForURL(m_server.url("/one.png"));
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount() == 1; }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(repo().iconContainerForURL(m_server.url("/one.png")), c);
    // Lets the repository work through what the three extra lookups asked for while the first
    // request is still open. None of it may lead to a second request.
    kit::RunLoop::main().runUntilIdle();
    feed->send(asString(pngOfSize(12, 12)));
    feed->finish();
    ASSERT_TRUE(runUntilSettled(c));
    ASSERT_TRUE(c->iconImage());
    EXPECT_EQ(m_server.requestCount(), 1u);
    EXPECT_EQ(posts(c), 1);
}

TEST_F(AvatarDownloadTest, ServerThatHangsThenGivesUpLeavesTheCacheConsistent) {
    auto feed = std::make_shared<ChunkFeed>();
    m_server.route("GET", "/hang.png", Reply::streamed({}, feed, "image/png"));
    const std::string url = m_server.url("/hang.png");
    auto c = repo().iconContainerForURL(url);
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount() == 1; }));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(c->downloading());
    // Half a picture, then the connection ends as a time-out would end it.
    const std::string png = asString(pngOfSize(40, 40));
    // The first half of the bytes arrives and then the connection is dropped. What has been
    // received so far must not be stored or announced.
    feed->send(png.substr(0, png.size() / 2));
    feed->drop();
    ASSERT_TRUE(runUntilSettled(c));
    EXPECT_FALSE(c->iconImage());
    EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
    EXPECT_EQ(posts(c), 0);
    // The client of the failed download is back in the pool as idle, so a broken connection does
    // not use up a slot for good.
    EXPECT_EQ(pool().idleClientCount(), 1u);

    m_server.route("GET", "/hang.png", Reply::text(200, png, "image/png"));
    repo().iconContainerForURL(url);
    ASSERT_TRUE(runUntil([&] { return c->iconImage() != nullptr; }));
    EXPECT_TRUE(QMBRIconContainer::cacheFileExistsForURL(url));
}

// The avatar files are bounded: what a long use left beyond the limit goes, oldest first, once the
// repository starts.
TEST_F(IconRepositoryTest, StartingTrimsTheAvatarFilesToTheirLimitOldestFirst) {
    const std::string folder = QMBRCache::createIconCacheDirectory();
    // Three files of half the limit make one and a half times the limit. Removing one leaves
    // exactly the limit, and a folder of that size is allowed to stay.
    const uint64_t part = QMBRCache::kIconCacheLimitBytes / 2;
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(3);
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder + "avatar" + std::to_string(i);
        // Creates an empty file, since resize_file needs one that exists.
        std::ofstream(path).close();
        fs::resize_file(path, part);  // sparse: the size counts, no disk is spent
        // Set after resizing, which itself changes the modification time. The files are three, two
        // and one hours old, so avatar0 is the oldest.
        fs::last_write_time(path, base + std::chrono::hours(i));
    }
    QMBRIconRepository::instance();
    // The trimming runs in the background once the repository exists, so the test waits for it
    // before looking at the folder.
    kit::dispatch::waitUntilIdle();
    EXPECT_FALSE(fs::exists(folder + "avatar0"));
    EXPECT_TRUE(fs::exists(folder + "avatar1"));
    EXPECT_TRUE(fs::exists(folder + "avatar2"));
}
