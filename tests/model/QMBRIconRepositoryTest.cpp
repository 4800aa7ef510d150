#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/Crypto.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRCache.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRIconRepository.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> pngOfSize(int w, int h, uint32_t argb = 0xFF3366CC) {
    auto img = kit::Image::blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->setPixel(x, y, argb);
    return img->pngData();
}

class IconRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().attachToCurrentThread();
        kit::RunLoop::main().reset();
        QMBRIconRepository::resetInstance();
    }
    void TearDown() override {
        QMBRIconRepository::resetInstance();
        kit::RunLoop::main().reset();
    }

    int countNotifications(const std::function<void()>& action) {
        int count = 0;
        kit::Token token = QMBRIconRepository::addObserver(this, [&](const auto&) { ++count; });
        action();
        return count;
    }

    corvana::testing::TempHome m_home;
};

}  // namespace

TEST(QMBRIconContainerNames, Md5IsUpperCaseHexOfTheUrlAndCaseSensitive) {
    corvana::testing::TempHome home;
    EXPECT_EQ(QMBRIconContainer::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(QMBRIconContainer::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Only the text up to the first NUL counts.
    EXPECT_EQ(QMBRIconContainer::md5(std::string("abc\0def", 7)), QMBRIconContainer::md5("abc"));
    EXPECT_EQ(QMBRIconContainer::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");

    const std::string a = "http://pbs.example/profile/Avatar.png", b = "http://pbs.example/profile/avatar.png";
    const std::string fa = QMBRIconContainer::cacheFilenameForURL(a);
    EXPECT_EQ(fa, QMBRCache::createIconCacheDirectory() + QMBRIconContainer::md5(a));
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
    QMBRIconContainer::writeAsCacheFileForURL(url, pngOfSize(48, 48));
    auto& repo = QMBRIconRepository::instance();
    std::shared_ptr<QMBRIconContainer> c;
    EXPECT_EQ(countNotifications([&] {
                  c = repo.iconContainerForURL(url);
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

TEST_F(IconRepositoryTest, MissingFileQueuesTheContainerAtEveryLookup) {
    auto& repo = QMBRIconRepository::instance();
    auto c = repo.iconContainerForURL("http://a.example/missing.png");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->iconImage());
    EXPECT_EQ(repo.queuedDownloadCount(), 1u);
    EXPECT_EQ(repo.iconContainerForURL("http://a.example/missing.png"), c);
    EXPECT_EQ(repo.queuedDownloadCount(), 2u);
}

TEST_F(IconRepositoryTest, UndecodableFileIsDeletedAndTheAvatarQueuedAgain) {
    const std::string url = "http://a.example/broken.png";
    for (const std::string& junk : {std::string("<html>not found</html>"), std::string()}) {
        QMBRIconRepository::resetInstance();
        QMBRIconContainer::writeAsCacheFileForURL(url, QMBRCache::Data(junk.begin(), junk.end()));
        auto& repo = QMBRIconRepository::instance();
        auto c = repo.iconContainerForURL(url);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->iconImage());
        EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
        EXPECT_EQ(repo.queuedDownloadCount(), 1u);
    }
}

TEST_F(IconRepositoryTest, LoadFileFromCachePostsOnceWithTheContainer) {
    const std::string url = "http://a.example/post.png";
    auto c = QMBRIconContainer::initWithIconURL(url);
    EXPECT_EQ(countNotifications([&] { EXPECT_FALSE(c->loadFileFromCache()); }), 0);

    QMBRIconContainer::writeAsCacheFileForURL(url, pngOfSize(10, 10));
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
    kit::Token token = QMBRIconRepository::addObserver(this, [&](const auto&) { ++count; });
    QMBRIconRepository::removeObserver(this);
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
    for (const auto& c : cases) {
        kit::DeviceInfo::current().setScreenSize(c.screenWidth, 480);
        kit::DeviceInfo::current().setScreenScale(c.scale);
        ASSERT_EQ(QMBRIconContainer::targetSide(), c.expectedSide);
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
            EXPECT_EQ(container->iconImage()->scale(), 1.0);
        } else {
            EXPECT_EQ(*file, png);
            EXPECT_EQ(container->iconImage()->pixelWidth(), c.w);
            EXPECT_EQ(container->iconImage()->pixelHeight(), c.h);
        }
    }
}

TEST_F(IconRepositoryTest, BytesThatAreNoPictureStoreNothing) {
    const std::string url = "http://a.example/html";
    auto container = QMBRIconContainer::initWithIconURL(url);
    for (const std::string& junk : {std::string("<html><body>404</body></html>"), std::string(),
                                    std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}) {
        EXPECT_FALSE(container->storeDownloadedData(QMBRCache::Data(junk.begin(), junk.end())));
        EXPECT_FALSE(container->iconImage());
        EXPECT_FALSE(QMBRIconContainer::cacheFileExistsForURL(url));
    }
}

TEST_F(IconRepositoryTest, DefaultIconIsTheSharedShapeInDarkGray) {
    const std::string resources = m_home.path() + "/resources";
    fs::create_directories(resources);
    ::setenv("CORVANA_RESOURCES", resources.c_str(), 1);
    EXPECT_EQ(QMBRIconRepository::defaultIcon(), nullptr);

    auto shape = kit::Image::blank(4, 4);
    shape->setPixel(1, 1, 0xFFFF0000);
    const auto bytes = shape->pngData();
    std::ofstream(resources + "/1577-male.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto icon = QMBRIconRepository::defaultIcon();
    ::unsetenv("CORVANA_RESOURCES");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelAt(1, 1), 0xFF555555u);
    EXPECT_EQ(icon->pixelAt(0, 0) >> 24, 0u);
}
